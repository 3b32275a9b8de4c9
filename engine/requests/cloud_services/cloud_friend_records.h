// Records of the friend requests of the cloud-service class: one friend of
// a friend-list page (QZWFriendEntry_s, kept beside the friend-list context
// that is filled from it) and one per-friend outcome of a synchronisation.
// Texts are NUL-terminated within their field.
#pragma once
#include <stdint.h>


// A friend-list page holds at most this many friends (the request limit).
#define QZW_FRIEND_PAGE_MAX 64
// A text of the friend list reply (mobile, mail, alias).
#define IPC_FRIEND_REPLY_TEXT_BYTES 256
// A friend's cloud user name as the synchronisation answers it.
#define QZW_FRIEND_USER_NAME_BYTES 256

// One friend of a friend-list page as the cloud-service reply gives it.
struct QZWFriendEntry_s {
  char mobile[IPC_FRIEND_REPLY_TEXT_BYTES];
  char mail[IPC_FRIEND_REPLY_TEXT_BYTES];
  char alias[IPC_FRIEND_REPLY_TEXT_BYTES];
};

struct QZWFriendSyncResult_s {
  int32_t errorCode;  // 0 accepted
  char userName[QZW_FRIEND_USER_NAME_BYTES];
};

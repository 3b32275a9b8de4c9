// IPCOwnerShare: the share a cloud-service request about a device channel
// goes under. A channel shared to the user by its owner is asked about with
// the owner share's id (the request is then addressed with that id and the
// business token as the sharer's); an own device has none.
//
// Threads: any; the share list is read under its own lock and the id
// copied, so nothing of the list is held.
#pragma once
#include <stdint.h>

class IPCAPPCONTEXT;

// The share id of a received share (IPCShareInfo) and its terminating NUL.
#define IPC_OWNER_SHARE_ID_BYTES 65

class IPCOwnerShare {
 public:
  // A negative channel is looked up as 0, as the request names it.
  IPCOwnerShare(IPCAPPCONTEXT* context, const char* cloudDeviceId, int32_t channel);
  // The share's id, or null for an own device.
  const char* Id() const { return acId[0] != '\0' ? acId : nullptr; }

 private:
  char acId[IPC_OWNER_SHARE_ID_BYTES] = {};
};

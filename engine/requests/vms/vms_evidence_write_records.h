// Records of the VMS evidence writes: what an add, an edit and the two
// deletes send and what their replies are read into. Texts are
// NUL-terminated in the capacity named; a longer reply text is cut to it.
#pragma once
#include <stdint.h>

#include <string>

#include "engine/requests/vms/vms_records.h"

#define QZW_EVIDENCE_NAME_SIZE 65
#define QZW_EVIDENCE_FILE_NAME_SIZE 129
#define QZW_EVIDENCE_IDS_MAX 1000

// The values of an evidence to add or edit. deviceId goes only when above
// 0, description and tags only when not empty; id and clearDeviceLink
// only with an edit (the link cleared only when set).
struct QZWEvidenceWrite_s {
  int64_t id = 0;
  std::string name;
  int64_t typeTagId = 0;
  int64_t resultTagId = 0;
  int64_t deviceId = 0;
  bool clearDeviceLink = false;
  int64_t eventTime = 0;
  std::string description;
  std::string tags;
};

// The reply of adding an evidence: the new evidence's id with the status.
struct QZWEvidenceAddResult_s {
  int64_t id;
  char message[QZW_VMS_MESSAGE_SIZE];
  int32_t errorCode;
};

// The result for one deleted evidence, or (another instance) the overall one.
struct QZWEvidenceDeleteMessage {
  int64_t evidenceId = -1;
  char evidenceName[QZW_EVIDENCE_NAME_SIZE] = "";
  char message[QZW_VMS_MESSAGE_SIZE] = "";
  int32_t errorCode = -1;
};

// The result for one deleted file, or (another instance) the overall one.
struct QZWEvidenceFileDeleteMessage {
  int64_t fileId = -1;
  char fileName[QZW_EVIDENCE_FILE_NAME_SIZE] = "";
  char message[QZW_VMS_MESSAGE_SIZE] = "";
  int32_t errorCode = -1;
};

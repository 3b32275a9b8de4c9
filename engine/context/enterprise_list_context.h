// EnterpriseListContext: what the cloud's video-management service said
// about the organisations (VMS instances) the signed-in user may open: the
// list, the one made current by a launch, the user's role in it, a
// temporary key and the outcome of the last current-user request.
//
// The VMS executor tasks write it on the executor thread inside one
// Lock/Unlock pair per reply; the request functions copy out of it on their
// callers' threads. The lock is not re-entrant: an operation that locks by
// itself (the Copy and SetCurrentEnterprise operations, ClearEnterprises
// with takeLock) is never called with the lock held.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/context/ipc_record_list_copy.h"
#include "engine/requests/vms/vms_records.h"

class IPCAPPCONTEXT;

#define IPC_VMS_REQUEST_ERROR_TEXT "VMS service request error. Please try again later."

// One organisation as the context keeps it.
struct IPCAppEnterprise_s {
  char vmsId[QZW_VMS_TEXT_SIZE];
  char vmsName[QZW_VMS_TEXT_SIZE];
  char reserved[QZW_VMS_TEXT_SIZE];  // left empty
  char onlineStatus[QZW_VMS_TEXT_SIZE];
  char ownerAccountId[QZW_VMS_TEXT_SIZE];
  char timeZone[QZW_VMS_TEXT_SIZE];
  char url[QZW_VMS_TEXT_SIZE];
  int32_t local;  // 0 for a "cloud" organisation
  uint8_t dstEnable;
  int64_t dstOffset;
  int32_t dstStartMonth, dstStartSerial, dstStartDay, dstStartHour, dstStartMinute;
  int32_t dstEndMonth, dstEndSerial, dstEndDay, dstEndHour, dstEndMinute;
};

class IPCENTERPRISELIST : public QZArrayList<IPCAppEnterprise_s> {};

// The outcome of a VMS request kept for a caller.
struct IPCVmsRequestError {
  int32_t code = -1;
  std::string message;
};

// The list entry made from a reply's organisation record.
IPCAppEnterprise_s IPCEnterpriseFromReply(const QZWEnterprises_s& from);

class EnterpriseListContext {
 public:
  EnterpriseListContext() = default;
  EnterpriseListContext(const EnterpriseListContext&) = delete;
  EnterpriseListContext& operator=(const EnterpriseListContext&) = delete;

  bool SetContext(IPCAPPCONTEXT* context);
  IPCAPPCONTEXT* GetContext() const { return owner; }
  bool Lock();
  bool Unlock();

  // For a caller that holds the lock.
  IPCENTERPRISELIST* GetEnterpriseList() { return &enterprises; }
  std::string* GetUserRole() { return &userRole; }
  std::string* GetTempKey() { return &tempKey; }
  IPCVmsRequestError* GetRequestError() { return &requestError; }
  // The first listed organisation whose id equals vmsId, or null.
  const IPCAppEnterprise_s* FindEnterprise(const char* vmsId) const;

  bool ClearEnterprises(bool takeLock);
  // Appends a copy of every listed organisation: the number copied.
  int32_t CopyEnterpriseList(std::vector<IPCAppEnterprise_s>* out);
  // The id of the organisation at the current index into out (size bytes,
  // cut to fit); false and out untouched when the list has none there.
  bool CopyCurrentEnterpriseId(char* out, size_t size);
  // The current organisation, the role text, the temp key and the request
  // outcome, each copied under the lock.
  IPCAppEnterprise_s CopyCurrentEnterprise();
  std::string CopyUserRole();
  std::string CopyTempKey();
  IPCVmsRequestError CopyRequestError();

  // -1 for a null record or text (nothing changes), else 0.
  static int32_t SetRequestErrorDefault(IPCVmsRequestError* record);
  static int32_t ResetRequestError(IPCVmsRequestError* record);
  static int32_t ClearText(std::string* text);

  // Under the lock: the ids, name, status, owner and time zone of from, the
  // address (each cut to its field) and the type flag become the current
  // organisation. True.
  bool SetCurrentEnterprise(const QZWEnterprises_s& from, const char* address);

 private:
  std::mutex lock;
  IPCAPPCONTEXT* owner = nullptr;
  IPCENTERPRISELIST enterprises;
  std::string userRole;
  std::string tempKey;
  IPCVmsRequestError requestError;
  int32_t currentIndex = 0;  // no operation moves it
  IPCAppEnterprise_s current{};
};

// Result texts, server error texts, the error stash, the statistics hooks
// and the default cloud object's session texts of the engine context.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The fixed text of an engine result code, or -1 when the caller's ids
// decide.
int32_t FixedTextNumber(int32_t code) {
  // A code listed here wins over the caller's failureId, because SetResultMessage reads that id
  // only after -1. The success, timeout and server codes never arrive from there: it settles them
  // before it asks.
  switch (code) {
    case IPC_ERR_BUSY:
      return ENGINE_TEXT_BUSY;
    case IPC_ERR_BIND_VERSION:
      return ENGINE_TEXT_DEVICE_TOO_OLD_TO_BIND;
    case IPC_ERR_NO_DEVICE:
      return ENGINE_TEXT_DEVICE_NOT_FOUND;
    case IPC_ERR_DEVICE_LIMIT:
      return ENGINE_TEXT_DEVICE_LIMIT;
    case IPC_ERR_DEVICE_EXISTS:
      return ENGINE_TEXT_DEVICE_EXISTS;
    case IPC_ERR_PERMISSION:
      return ENGINE_TEXT_NO_PERMISSION;
    case IPC_ERR_CANCELLED:
      return ENGINE_TEXT_CANCELED;
    case IPC_ERR_VERSION_LOW:
      return ENGINE_TEXT_DEVICE_TOO_OLD;
    case IPC_ERR_NETWORK:
      return ENGINE_TEXT_NO_INTERNET;
    case IPC_ERR_CERTIFICATE:
      return ENGINE_TEXT_CERTIFICATE;
    case IPC_ERR_OFFLINE:
      return ENGINE_TEXT_DEVICE_OFFLINE;
    case IPC_ERR_ACCOUNT_LIMIT:
      return ENGINE_TEXT_ACCOUNT_LIMIT;
    case IPC_ERR_LOGGED_IN:
      return ENGINE_TEXT_ALREADY_LOGGED_IN;
    default:
      return -1;
  }
}

// A negative id (the tasks that have no text of their own pass -1 and -2)
// stands for the generic text; an id above the table reads its last text,
// 708, as GetEngineMessage bounds every number.
int32_t TextIdOr(int32_t id, int32_t generic) { return id >= 0 ? id : generic; }

// The buffer must hold ENGINE_TEXT_BYTES, since no size is passed. The code prints as signed, so a
// server code received as 4294946645 reads "Unknown Error: -20651".
void UnknownErrorText(char* text, int32_t code) {
  snprintf(text, ENGINE_TEXT_BYTES, "Unknown Error: %d", code);
}

}  // namespace

// Gives the stash its capacity and text size, ahead of the first Stash in SetDownloadResult and
// the first Fetch.
int32_t IPCAPPCONTEXT::SetupErrorMessageStash() { return stash.Init(IPC_STASH_CAPACITY, IPC_STASH_TEXT_BYTES); }

// The number is the one SetDownloadResult handed out as stashNumber. The stash takes code, value
// and text in that order, unlike this function, which takes the text first.
int32_t IPCAPPCONTEXT::FetchErrorMessage(char* textOut, int32_t* codeOut, int32_t* valueOut, int32_t number) {
  return stash.Fetch(codeOut, valueOut, textOut, number);
}

// Server codes get their text from the request objects' error tables, all others from the engine's
// message table by number. The buffer must hold ENGINE_TEXT_BYTES. The result is 0 on every path,
// so it tells nothing about whether a text was found. For example, IPC_ERR_TIMEOUT with timeoutId
// -1 reads ENGINE_TEXT_TIMEOUT, while IPC_ERR_BUSY with failureId 12 still reads ENGINE_TEXT_BUSY.
int32_t IPCAPPCONTEXT::SetResultMessage(char* text, int32_t code, int32_t subCode, int32_t successId,
                                        int32_t failureId, int32_t timeoutId, int32_t orderFlag) {
  if (text == nullptr) return 0;
  if (code == IPC_ERR_SERVER) {
    int32_t level = 0;
    // An order code is looked up with the order cloud alone: when that object is absent or does
    // not know the code, the text is the bare number and no other table is tried.
    if (orderFlag) {
      QZWCOMMHL* order = GetCloudOrderComm();
      if (order == nullptr || order->GetServerErrorMessage(subCode, text, &level) != 0) {
        UnknownErrorText(text, subCode);
      }
    } else {
      // The result needs no check, because the function writes the unknown-error text itself when
      // no table has the code.
      GetServerErrorText(static_cast<uint32_t>(subCode), text, &level);
    }
    return 0;
  }
  int32_t number;
  if (code == IPC_OK) {
    number = TextIdOr(successId, ENGINE_TEXT_SUCCESS);
  } else if (code == IPC_ERR_TIMEOUT) {
    number = TextIdOr(timeoutId, ENGINE_TEXT_TIMEOUT);
  } else {
    number = FixedTextNumber(code);
    if (number < 0) number = TextIdOr(failureId, ENGINE_TEXT_FAILED);
  }
  GetEngineMessage(text, number);
  return 0;
}

// Asks the device, default cloud, find-password and message-alarm tables in turn; the first hit
// ends the search, so a code known to two of them gets the earlier one's text. IPC_ERR means that
// no table knew the code, yet the text is filled even then. Both text and level may be null.
int32_t IPCAPPCONTEXT::GetServerErrorText(uint32_t code, char* text, int32_t* level) {
  // The lookups need a buffer to write to, so a caller who wants only the level gets this one.
  char scratch[ENGINE_TEXT_BYTES];
  char* out = text != nullptr ? text : scratch;
  int32_t c = static_cast<int32_t>(code);
  int32_t lvl = 0;
  CommConfig* device = GetIPCCommConfig();
  int32_t found = device != nullptr && device->GetServerErrorMessage(c, out, &lvl) == 0;
  QZWCOMMHL* cloud = GetDefaultCloudComm();
  if (!found && cloud != nullptr) found = cloud->GetServerErrorMessage(c, out, &lvl) == 0;
  CommConfig* findPwd = GetFindPwdCommConfig();
  if (!found && findPwd != nullptr) found = findPwd->GetServerErrorMessage(c, out, &lvl) == 0;
  QZWCOMMHL* alarm = GetMsgAlarmComm();
  if (!found && alarm != nullptr) found = alarm->GetServerErrorMessage(c, out, &lvl) == 0;
  // The level goes back to 0 in case a failed lookup left a value in it.
  if (!found) {
    UnknownErrorText(out, c);
    lvl = 0;
  }
  if (level != nullptr) *level = lvl;
  return found ? 0 : IPC_ERR;
}

// The cast loses nothing: GetServerErrorText turns the code back to signed, so -20651 arrives
// there as -20651.
int32_t IPCAPPCONTEXT::GetDeviceErrorText(int32_t code, char* text, int32_t* level) {
  return GetServerErrorText(static_cast<uint32_t>(code), text, level);
}

// A null userName stands for the signed-in account, while an empty one is passed on as empty. The
// returned value is the module's own, for use as the eventId of AddTrackPhase and EndTrackEvent,
// which both refuse 0.
int32_t IPCAPPCONTEXT::BeginTrackEvent(const char* eventName, const char* userName) {
  char user[QZWCOMM_TEXT_SIZE] = {};
  if (userName != nullptr) {
    UtilCopyText(user, sizeof(user), userName);
  } else {
    // The result can be ignored: user starts as all zeros, so without a cloud object the event
    // begins with an empty name.
    GetCloudUserName(user, sizeof(user));
  }
  // The account name identifies a person: it stays out of the log.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "QZDataStatistics: begin track event:%s, userName:%s\n",
         eventName ? eventName : "", user[0] ? "(set)" : "");
  return QZDataStatisticsModule::BeginEvent(eventName, user);
}

int32_t IPCAPPCONTEXT::AddTrackPhase(int32_t eventId, int32_t replace, const char* phaseName, int64_t durationMs,
                                     int32_t errorCode, const char* ip) {
  if (eventId == 0) return IPC_ERR;
  // The empty strings stand in for null in the log only, as %s must not get a null pointer; the
  // module receives the caller's pointers unchanged.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "QZDataStatistics: add track phase:%s to event:%d, duration:%lld, iError:%d, IP:%s\n",
         phaseName ? phaseName : "", eventId, static_cast<long long>(durationMs), errorCode, ip ? ip : "");
  QZDataStatisticsModule::TrackPhase(eventId, replace, phaseName, durationMs, errorCode, ip);
  return 0;
}

int32_t IPCAPPCONTEXT::EndTrackEvent(int32_t eventId, int32_t errorCode, const QZDataOptionMap* options) {
  if (eventId == 0) return IPC_ERR;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "QZDataStatistics: end track event:%d, iError:%d\n", eventId, errorCode);
  // A static empty map lets the reference below bind without copying the caller's options, and
  // gives the loop and EndEvent a valid map when there are none.
  static const QZDataOptionMap kNone;
  const QZDataOptionMap& map = options != nullptr ? *options : kNone;
  for (const auto& option : map) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "QZDataStatistics: param:%s=%s\n", option.first.c_str(),
           option.second.c_str());
  }
  QZDataStatisticsModule::EndEvent(eventId, errorCode, map, -1);
  return 0;
}

// Stashes the outcome, success included, so that the caller can pass on a small number and
// FetchErrorMessage can later return the text. Either output pointer may be null; the entry is
// stashed regardless.
int32_t IPCAPPCONTEXT::SetDownloadResult(int32_t* resultCode, int32_t* stashNumber, int32_t downloaderResult) {
  int32_t code = IPCUtils::MapDownloadError(downloaderResult);
  // Text 509 serves every failure without a text of its own: a mapped IPC_ERR_STORAGE picks 546,
  // IPC_ERR_NO_DEVICE 510, and any other code but 0 ends at 509.
  int32_t number = code == 0 ? 508 : code == IPC_ERR_STORAGE ? 546 : code == IPC_ERR_NO_DEVICE ? 510 : 509;
  char text[ENGINE_TEXT_BYTES];
  GetEngineMessage(text, number);
  int32_t stashed = stash.Stash(code, 0, text);
  if (resultCode != nullptr) *resultCode = code;
  if (stashNumber != nullptr) *stashNumber = stashed;
  return 0;
}

int32_t IPCAPPCONTEXT::IsCloudLoggedIn() {
  QZWCOMMHL* cloud = GetDefaultCloudComm();
  return cloud != nullptr ? cloud->IsLoggedIn() : 0;
}

// A result of 0 does not prove a sign-in: without a cloud object the copied name is empty and the
// call still succeeds.
int32_t IPCAPPCONTEXT::GetCloudUserName(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  // GetUserName takes no size, so it writes to a full-sized buffer first and the caller's possibly
  // smaller one is checked afterwards.
  char user[QZWCOMM_TEXT_SIZE] = {};
  QZWCOMMHL* cloud = GetDefaultCloudComm();
  if (cloud != nullptr) cloud->GetUserName(user);
  // A cut name is another account's.
  return UtilCopyWholeText(buffer, size, user) == 0 ? 0 : IPC_ERR;
}

// Drops the token and the login flag together but keeps the user name, which ClearCloudUserName
// removes separately.
int32_t IPCAPPCONTEXT::ClearDefaultCloudToken() {
  QZWCOMMHL* cloud = GetDefaultCloudComm();
  if (cloud == nullptr) return 0;
  // The comm passes read these fields: changed between passes.
  const bool held = commExecutor.Lock() == 0;
  cloud->SetToken("");
  cloud->SetLoggedIn(0);
  // Only a lock that was really taken may be released.
  if (held) commExecutor.Unlock();
  return 0;
}

int32_t IPCAPPCONTEXT::ClearCloudUserName() {
  QZWCOMMHL* cloud = GetDefaultCloudComm();
  if (cloud != nullptr) cloud->SetUserName("");
  return 0;
}


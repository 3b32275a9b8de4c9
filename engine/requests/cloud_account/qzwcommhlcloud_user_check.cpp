// The cloud's check of a device's user name and password: the device is
// named by its organization, site and VMS id in the path, the credentials go
// in the body only (never in the path or a log line).
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sends a user name and password for one device to the cloud and later unpacks the answer. The
// request half builds a URL path from the encoded organization and the two numeric ids, stores the
// credentials under a fresh comm id and queues the call. The reply half takes a comm id and reads
// the values back through the same engine and comm name. Both halves work on the engine the object
// holds and give up with -1 when there is none.
const char kCheckUserComm[] = "checkUserInfo";
const char kCheckUserPath[] = "/api/v1/app/vms/%s/sites/%" PRId64 "/devices/%" PRId64;
const char kResultGroup[] = "result";
const size_t kPathBytes = 512;

// Percent-encodes every byte but the unreserved ones, so that a text from a
// reply or a record cannot change the path; false when out is too small.
bool EncodePathPart(char* out, size_t size, const char* text) {
  // The bytes are read as unsigned so that the shift below stays within 0 to 15: 0xE4 becomes
  // "%E4", where a signed char could give a negative index.
  static const char kHex[] = "0123456789ABCDEF";
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    bool plain = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '-' ||
                 *p == '_' || *p == '.' || *p == '~';
    size_t need = plain ? 1 : 3;
    // The comparison is >= because one byte must stay free for the terminator. With size 4 a
    // single "/" fits as "%2F" plus the NUL; a second character is refused.
    if (n + need >= size) return false;
    if (plain) {
      out[n++] = (char)*p;
    } else {
      out[n++] = '%';
      out[n++] = kHex[*p >> 4];
      out[n++] = kHex[*p & 15];
    }
  }
  out[n] = '\0';
  return true;
}

}  // namespace

int QZWCOMMHLCLOUD::CheckUserInfo(const char* organization, int64_t siteId, int64_t deviceId, const char* userName,
                                  const char* password, RecordQueue* outQueue) {
  if (pComm == nullptr || organization == nullptr || userName == nullptr || password == nullptr) return -1;
  // Three bytes for each source byte plus the terminator covers the worst case, where every byte
  // is escaped.
  char encoded[QZWCOMMHL_ORGANIZATION_ID_SIZE * 3 + 1];
  char path[kPathBytes];
  if (!EncodePathPart(encoded, sizeof(encoded), organization)) return -7;
  int len = snprintf(path, sizeof(path), kCheckUserPath, encoded, siteId, deviceId);
  // snprintf returns the length the whole text needs, so 512 already means that the last character
  // was cut. A cut path would name another device, hence nothing is sent.
  if (len < 0 || (size_t)len >= sizeof(path)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s, path too long ********\n",
           kCheckUserComm);
    return -7;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, userName, "username", kCheckUserComm));
  // The password is set only once the user name is in, so the code returned below belongs to the
  // first setter that failed.
  if (!result.Failed()) result.Add(pComm->SetValueChar(id, password, "password", kCheckUserComm));
  if (result.Failed()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to send request to checkUserInfo device %lld  ********\n",
           (long long)deviceId);
    return result.First();
  }
  return pComm->CallMethodUrl(0, path, "username password", QZWCOMMHLCLOUD_CHECK_USER_TIMEOUT_MS,
                              outQueue, kCheckUserComm, id, nullptr);
}

int QZWCOMMHLCLOUD::OnCheckUserInfo(int commId, char* message, int* errorCode, int* remainTime, char* secLeft,
                                    int* remainFound, int* secLeftFound) {
  // Cleared ahead of the engine check, so both hold a defined value even when -1 is returned.
  if (remainFound != nullptr) *remainFound = 0;
  if (secLeftFound != nullptr) *secLeftFound = 0;
  if (pComm == nullptr) return -1;
  int r = 0;
  if (message != nullptr) {
    std::string text;
    int got = pComm->GetValueString(&text, "message", commId, kCheckUserComm);
    // No size comes with the buffer: the caller must provide QZW_CLOUD_CHECK_MESSAGE_SIZE bytes.
    // On a failed read it is left as it was.
    if (got == 0) UtilCopyText(message, QZW_CLOUD_CHECK_MESSAGE_SIZE, text.c_str());
    r |= got;
  }
  if (errorCode != nullptr) r |= pComm->GetValueInt(errorCode, "errorCode", commId, kCheckUserComm);
  if (remainTime != nullptr) {
    // This result goes to remainFound alone and not into r, so a reply without a remaining time
    // does not fail the whole read. secLeft below is treated the same way.
    int got = pComm->GetGroupValueInt(remainTime, "remainTime", kResultGroup, commId, kCheckUserComm);
    if (remainFound != nullptr) *remainFound = got;
  }
  if (secLeft != nullptr) {
    std::string text;
    int got = pComm->GetGroupValueStringAt(&text, -1, "secLeft", kResultGroup, commId, kCheckUserComm);
    if (got == 0) UtilCopyText(secLeft, QZW_CLOUD_SEC_LEFT_SIZE, text.c_str());
    if (secLeftFound != nullptr) *secLeftFound = got;
  }
  // The codes of message and errorCode are OR-ed together: 0 means that each requested one was
  // read, while a non-zero value may be a mixture, as 1 | 2 gives 3.
  return r;
}

// The configuration file fetch: GET into the client's buffer, MD5 check,
// one-step replace of the type's file.
#include "engine/tasks/cloud_account/ipc_config_file_fetch.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "platform/plat_file.h"
#include "platform/plat_socket.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/util/md5.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kConfigFetchLog[] = "IPCAppExecutorCloud:: config file ";
const int kConfigFetchFileMode = 0644;

}  // namespace

IPCConfigFileFetch::~IPCConfigFileFetch() { Stop(); }

// The length test comes first, so 31 or 33 digits fail as surely as a non-hex character. Upper and
// lower case both pass, which is why Finish compares without regard to case.
bool IPCConfigFileFetch::IsMd5Text(const char* text) {
  if (text == nullptr || strlen(text) != 32) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!isxdigit((unsigned char)*p)) return false;
  }
  return true;
}

void IPCConfigFileFetch::SetFetchState(ConfigFetchState next) {
  if (next == eState) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "%sfetch %d -> %d\n", kConfigFetchLog, (int)eState, (int)next);
  eState = next;
}

void IPCConfigFileFetch::Stop() {
  delete pClient;
  pClient = nullptr;
  // The temporary file is only ever written whole and renamed at once; one
  // left by an earlier run (or planted there) never becomes the file.
  if (acTempPath[0] != '\0') unlink(acTempPath);
  SetFetchState(CONFIG_FETCH_IDLE);
}

// Gives every failure the same exit: the reason is logged, Stop frees the client and removes the
// temporary file, and the returned code lets callers write "return Fail(...)".
int32_t IPCConfigFileFetch::Fail(const char* why) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%sfetch failed: %s\n", kConfigFetchLog, why);
  Stop();
  return CONFIG_FETCH_FAILED;
}

int32_t IPCConfigFileFetch::Start(const ConfigFetchTarget& target) {
  // Must run before the paths are cleared, because Stop finds the earlier attempt's temporary file
  // through acTempPath.
  Stop();
  acTempPath[0] = acFinalPath[0] = '\0';
  if (target.url == nullptr || target.tempPath == nullptr || target.finalPath == nullptr ||
      UtilCopyWholeText(acTempPath, sizeof(acTempPath), target.tempPath) != 0 ||
      UtilCopyWholeText(acFinalPath, sizeof(acFinalPath), target.finalPath) != 0) {
    // Emptied again because the temporary path may already be copied when the final one does not
    // fit; Stop, called from Fail, then has no path to unlink.
    acTempPath[0] = '\0';
    return Fail("no usable path");
  }
  // The temporary file of an earlier attempt goes before anything is asked.
  unlink(acTempPath);
  if (!IsMd5Text(target.md5)) return Fail("no MD5 to check the file by");
  UtilCopyText(acMd5, sizeof(acMd5), target.md5);
  bool https = strncasecmp(target.url, "https://", 8) == 0;
  if (!https && strncasecmp(target.url, "http://", 7) != 0) return Fail("not an HTTP address");
  char host[NET_URL_HOST_MAX] = {};
  char path[NET_URL_PATH_MAX] = "/";
  // The scheme's usual port is handed to the parser as the starting value, as is the path "/".
  int port = https ? 443 : 80;
  if (ParseHttpUrl(host, &port, path, target.url) != 0 || host[0] == '\0') return Fail("address unreadable");
  pClient = https ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT();
  // Set before Open, so the demand for a verified peer is in place when the connection starts.
  pClient->SetVerifiedPeerOnly(1);
  if (pClient->Open(host, port, nullptr) < 0) return Fail("cannot open the connection");
  pClient->ClearHeaders(0);
  if (pClient->SendRequest(QZ_HTTP_GET, path, nullptr, 0) != 0) return Fail("cannot send the request");
  SetFetchState(CONFIG_FETCH_TRANSFER);
  QZEXECUTORTHREAD::ContinueWithoutPause();  // the request goes out in the next step
  return CONFIG_FETCH_RUNNING;
}

int32_t IPCConfigFileFetch::Finish() {
  int code = 0;
  // Only 200 to 299 counts as success. A redirect such as 302 fails here, since its body is not
  // the file asked for.
  if (pClient->GetStatusCode(&code, nullptr) != 0 || code < 200 || code > 299) return Fail("HTTP status");
  int length = pClient->GetResponseLength(0);
  const char* data = pClient->GetResponseData(0);
  if (length < 0 || (length > 0 && data == nullptr)) return Fail("no body");
  // A body of exactly 262144 bytes is still accepted; one byte more is refused.
  if (length > IPC_CONFIG_FILE_MAX_BYTES) return Fail("larger than a configuration file may be");
  char hex[IPC_CONFIG_FILE_MD5_BYTES] = {};
  // The checksum is taken over the same memory that is written below, so what was checked is what
  // lands on disk.
  if (Md5Hex(data, length, hex) != 0 || strcasecmp(hex, acMd5) != 0) return Fail("MD5 differs");
  if (PlatFileReplace(acFinalPath, acTempPath, data, (size_t)length, kConfigFetchFileMode) != 0) {
    return Fail("cannot write the file");
  }
  // Released directly instead of through Stop, as the temporary file has already taken the final
  // file's place and there is nothing to unlink.
  delete pClient;
  pClient = nullptr;
  SetFetchState(CONFIG_FETCH_IDLE);
  return CONFIG_FETCH_COMPLETE;
}

int32_t IPCConfigFileFetch::Pass() {
  // Calling this without a running transfer counts as a failure and also resets the object, so a
  // new Start is needed afterwards.
  if (eState != CONFIG_FETCH_TRANSFER || pClient == nullptr) return Fail("no fetch under way");
  // NET_AGAIN or a positive result means the exchange goes on, 0 means the response is complete,
  // and other values are errors.
  int r = pClient->Process(nullptr, 0, nullptr);
  if (r == NET_AGAIN || r > 0) {
    // The pause after this pass ends when the connection has more.
    PlatSocketSet *readSet = nullptr, *writeSet = nullptr, *errorSet = nullptr;
    // The pause is skipped when the wait sets cannot be had or filled, since nothing would then
    // end it early, and when r is positive. The test of r stands last so that the sets are filled
    // in that case too.
    if (QZEXECUTORTHREAD::GetPassWaitSets(&readSet, &writeSet, &errorSet) != 0 ||
        pClient->FillFdSets(readSet, writeSet, errorSet) < 0 || r > 0) {
      QZEXECUTORTHREAD::ContinueWithoutPause();
    }
    return CONFIG_FETCH_RUNNING;
  }
  if (r != 0) return Fail(pClient->CertificateRefused() != 0 ? "certificate refused" : "network");
  return Finish();
}

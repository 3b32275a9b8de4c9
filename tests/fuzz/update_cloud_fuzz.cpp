// Fuzz target: what the update cloud answers to the two requests of the
// tool's update road, read as the update tasks read them: the software
// validation (the update service's address, into a 288-byte record) and
// the newest-installer list (version, address, checksum and notes into the
// newest-version record). The cloud request class sends through a comm
// engine of the built-in cloud schema whose executor never runs: each
// input is put in as the reply of the method the request made and parsed
// there. Every text read lands terminated within its field, a checksum is
// kept only whole.
//
// Input: one byte choosing the request, then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLCLOUD>* g_rig = nullptr;

void CheckNewest(const QZWNewestVersionInfo_s& info) {
  fuzz::Terminated(info.versionName, sizeof(info.versionName));
  fuzz::Terminated(info.fwVer, sizeof(info.fwVer));
  fuzz::Terminated(info.fwUrl, sizeof(info.fwUrl));
  fuzz::Terminated(info.releaseLog, sizeof(info.releaseLog));
  fuzz::Terminated(info.md5, sizeof(info.md5));
  const size_t md5 = strlen(info.md5);
  if (md5 != 0 && md5 != 32) abort();
  for (size_t i = 0; i < md5; ++i) {
    if (!isxdigit(static_cast<unsigned char>(info.md5[i]))) abort();
  }
  if (info.fwType != QZW_FW_TYPE_FORCED && info.fwType != QZW_FW_TYPE_OPTIONAL) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  g_rig = new fuzz::RequestRig<QZWCOMMHLCLOUD>();
  g_rig->Start("cloud", [](CommConfig* schema) { return new QZWCOMMHLCLOUD(schema, "127.0.0.1", 443); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const bool validation = in.Below(2) == 0;
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLCLOUD* cloud = g_rig->request;
  QZWCOMMUNICATION* engine = cloud->GetComm();
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const int commId = validation ? cloud->ValidateForSoftware("HW0123", "OEM4567", &g_rig->q.out)
                                : cloud->GetIntlFwList("HW0123", "OEM4567", "1.0.0", "en_US", &g_rig->q.out);
  fuzz::ParseAsReply(engine, commId, reply);
  if (validation) {
    // Both addresses, one after the other, as a caller may ask again.
    for (int i = 0; i < 3; ++i) {
      char url[QZW_SERVER_URL_SIZE];
      memset(url, 'x', sizeof(url));
      if (cloud->OnValidateForSoftware(commId, url) == 0) fuzz::Terminated(url, sizeof(url));
    }
  } else {
    QZWNewestVersionInfo_s* info = new QZWNewestVersionInfo_s();
    memset(info, 'x', sizeof(*info));
    cloud->OnGetIntlFwList(commId, info);
    CheckNewest(*info);
    delete info;
  }

  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(engine, firstId);
  return 0;
}

// Fuzz target: what a VMS server answers to the device lists of a region
// and to the basic information of played devices. The region's records are
// rows of the reply group the core stores; the played devices' "result" is
// kept whole and walked as JSON by its reader. As in vms_replies, each input
// is put in as the reply of the method the request made and parsed there.
// Every text read lands terminated within its field, the region's count is
// the number of records read, and a deleted played device has no
// permission.
//
// Input: one byte choosing the reader, then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_device_list_records.h"
#include "engine/requests/vms/vms_region_device.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_vms_rig.h"

namespace {

fuzz::RequestRig<QZWCOMMHLCLOUD>* g_rig = nullptr;

void CheckRegion(QZWCOMMHLCLOUD* cloud, int commId) {
  QZArrayList<QZWRegionDevice_s> list;
  int count = -1;
  if (cloud->OnGetDeviceInRegion(commId, &list, &count) != 0) abort();
  if (count != list.Count()) abort();
  for (int32_t i = 0; i < list.Count(); ++i) {
    const QZWRegionDevice_s& d = *list.Get(i);
    fuzz::Terminated(d.devId, sizeof(d.devId));
    fuzz::Terminated(d.deviceName, sizeof(d.deviceName));
    fuzz::Terminated(d.deviceModel, sizeof(d.deviceModel));
    fuzz::Terminated(d.macAddress, sizeof(d.macAddress));
    fuzz::Terminated(d.onlineStatus, sizeof(d.onlineStatus));
    fuzz::Terminated(d.username, sizeof(d.username));
    fuzz::Terminated(d.password, sizeof(d.password));
  }
}

void CheckPlayed(QZWCOMMHLCLOUD* cloud, int commId) {
  QZArrayList<QZWPlayingDeviceBasicInfo_s> list;
  cloud->OnGetBasicInfos(commId, &list, "org");
  for (int32_t i = 0; i < list.Count(); ++i) {
    const QZWPlayingDeviceBasicInfo_s& d = *list.Get(i);
    fuzz::Terminated(d.permission, sizeof(d.permission));
    if (d.isDeleted != 0 && d.permission[0] != '\0') abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartVmsRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(2);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLCLOUD* cloud = g_rig->request;
  QZWCOMMUNICATION* engine = cloud->GetComm();
  RecordQueue* out = &g_rig->q.out;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  static const int64_t kIds[] = {301, 402};
  int commId = kind == 0 ? cloud->GetDeviceInRegion("org", 1, 11, out) : cloud->GetBasicInfos("org", kIds, 2, out);
  fuzz::ParseAsReply(engine, commId, reply);
  if (kind == 0) {
    CheckRegion(cloud, commId);
  } else {
    CheckPlayed(cloud, commId);
  }
  g_rig->q.Forget(engine, firstId);
  return 0;
}

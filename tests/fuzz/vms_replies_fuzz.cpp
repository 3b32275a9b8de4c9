// Fuzz target: what a VMS server answers to the family's requests whose
// "result" is kept whole and walked by its reader: the organisation list,
// the project forest and the site device tree, the real-time alarms, the
// server's components, the temporary-key login and the launch status. The
// cloud request class sends on the VMS REST transport through a comm engine
// of the built-in cloud schema whose executor never runs: each input is put
// in as the reply of the method the request made and parsed there. Every
// text read lands terminated within its field, a tree keeps to its depth
// bound (each node's parent is a node met before it, or 0), and a session
// refused as unfit for a header writes nothing.
//
// Input: one byte choosing the reader, then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=16384
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_vms_rig.h"

namespace {

fuzz::RequestRig<QZWCOMMHLCLOUD>* g_rig = nullptr;

void CheckTree(const QZArrayList<QZWVMSProjectForest_s>& nodes) {
  std::set<int64_t> seen = {0};
  for (int32_t i = 0; i < nodes.Count(); ++i) {
    const QZWVMSProjectForest_s& n = *nodes.Get(i);
    fuzz::Terminated(n.name, sizeof(n.name));
    fuzz::Terminated(n.role, sizeof(n.role));
    if (n.parentId < 0 || seen.count(n.parentId) == 0) abort();
    seen.insert(n.id);
  }
}

void ReadTrees(QZWCOMMHLCLOUD* cloud, int commId, bool forest) {
  QZArrayList<QZWVMSProjectForest_s> nodes;
  std::map<int64_t, std::vector<QZWVMSForestIpc_s>> cameras;
  std::vector<QZWVMSForestNvr_s> recorders;
  if (forest) {
    cloud->OnGetProjectForest(commId, &nodes, &cameras, &recorders);
  } else {
    cloud->OnGetSiteDeviceTree(commId, &nodes, &cameras);
  }
  CheckTree(nodes);
  for (const auto& node : cameras) {
    if (node.second.empty()) abort();
    for (const QZWVMSForestIpc_s& c : node.second) fuzz::Terminated(c.name, sizeof(c.name));
  }
  for (const QZWVMSForestNvr_s& r : recorders) fuzz::Terminated(r.name, sizeof(r.name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartVmsRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(7);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLCLOUD* cloud = g_rig->request;
  QZWCOMMUNICATION* engine = cloud->GetComm();
  RecordQueue* out = &g_rig->q.out;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = -1;
  switch (kind) {
    case 0: {
      commId = cloud->GetUserVmsList(out, nullptr);
      fuzz::ParseAsReply(engine, commId, reply);
      QZArrayList<QZWEnterprises_s> list;
      cloud->OnGetUserVmsList(commId, &list);
      for (int32_t i = 0; i < list.Count(); ++i) {
        const QZWEnterprises_s& e = *list.Get(i);
        fuzz::Terminated(e.vmsId, sizeof(e.vmsId));
        fuzz::Terminated(e.vmsName, sizeof(e.vmsName));
        fuzz::Terminated(e.url, sizeof(e.url));
        if (e.local != 0 && e.local != 1) abort();
      }
      break;
    }
    case 1:
    case 2:
      commId = kind == 1 ? cloud->GetProjectForest("org", "ADMIN", out) : cloud->GetSiteDeviceTree("org", "", out);
      fuzz::ParseAsReply(engine, commId, reply);
      ReadTrees(cloud, commId, kind == 1);
      break;
    case 3: {
      commId = cloud->GetRealtimeAlarmList("org", 0, 0, out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZArrayList<QZWAlarm_s> alarms;
      cloud->OnGetRealtimeAlarmList(commId, &alarms, "org");
      for (int32_t i = 0; i < alarms.Count(); ++i) {
        const QZWAlarm_s& a = *alarms.Get(i);
        fuzz::Terminated(a.fileKey, sizeof(a.fileKey));
        fuzz::Terminated(a.sitePath, sizeof(a.sitePath));
        fuzz::Terminated(a.resource, sizeof(a.resource));
        if (a.storageKind != 0 && a.storageKind != 1) abort();
      }
      break;
    }
    case 4: {
      commId = cloud->GetServerComponent("org", out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZArrayList<QZWServerComponent_s> components;
      cloud->OnGetServerComponent(commId, &components, "org");
      for (int32_t i = 0; i < components.Count(); ++i) {
        const QZWServerComponent_s& c = *components.Get(i);
        fuzz::Terminated(c.name, sizeof(c.name));
        fuzz::Terminated(c.version, sizeof(c.version));
      }
      break;
    }
    case 5: {
      commId = cloud->Tempkeylogin("org", out);
      fuzz::ParseAsReply(engine, commId, reply);
      char cookie[QZW_VMS_COOKIE_SIZE];
      char csrf[QZW_VMS_CSRF_SIZE];
      memset(cookie, 'x', sizeof(cookie));
      memset(csrf, 'x', sizeof(csrf));
      int isQems = 7;
      if (cloud->OnTempkeylogin(commId, cookie, csrf, &isQems) == 0) {
        fuzz::Terminated(cookie, sizeof(cookie));
        fuzz::Terminated(csrf, sizeof(csrf));
        if (strpbrk(cookie, "\r\n,") != nullptr || strpbrk(csrf, "\r\n;,") != nullptr) abort();
        if (isQems != 0 && isQems != 1) abort();
      } else if (isQems != 7 || cookie[0] != 'x') {
        abort();  // a refused session writes nothing
      }
      break;
    }
    default: {
      commId = cloud->GetLaunchStatus("org", out);
      fuzz::ParseAsReply(engine, commId, reply);
      int status = -1;
      int code = 0;
      std::string url;
      cloud->OnGetLaunchStatus(commId, &status, &code, &url);
      if (url.size() >= QZW_VMS_STATUS_URL_SIZE) abort();
      break;
    }
  }
  g_rig->q.Forget(engine, firstId);
  return 0;
}

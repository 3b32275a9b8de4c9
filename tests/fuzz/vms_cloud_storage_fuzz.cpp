// Fuzz target: what a VMS server answers to the cloud-storage lists and the
// evidence deletes, whose "result" is kept whole and walked by its reader:
// the calendar, an event's image, a channel's results of a day, schedule
// images, the local timeline, event thumbnails, the index of one event
// (its playlist and keys Base64-decoded into fixed areas) and the results
// of deleting evidences and their files. The cloud request class sends on
// the VMS REST transport through a comm engine of the built-in cloud
// schema whose executor never runs: each input is put in as the reply of
// the method the request made and parsed there. Every text read lands
// terminated within its field and no decoded value spills past its area.
//
// Input: one byte choosing the reader, then the reply text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=32768
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_evidence_write_records.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_vms_rig.h"

namespace {

fuzz::RequestRig<QZWCOMMHLCLOUD>* g_rig = nullptr;

void CheckDetail(const QZWCSReplayDetail_s& d) {
  fuzz::Terminated(d.uuid, sizeof(d.uuid));
  fuzz::Terminated(d.videoUri, sizeof(d.videoUri));
  fuzz::Terminated(d.videoEncryptionMethod, sizeof(d.videoEncryptionMethod));
  fuzz::Terminated(d.imageUri, sizeof(d.imageUri));
  fuzz::Terminated(d.imageEncryptionMethod, sizeof(d.imageEncryptionMethod));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartVmsRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(9);
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLCLOUD* cloud = g_rig->request;
  QZWCOMMUNICATION* engine = cloud->GetComm();
  RecordQueue* out = &g_rig->q.out;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  int commId = -1;
  switch (kind) {
    case 0: {
      commId = cloud->Calendar("org", 7, 301, 1, 2, out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZArrayList<int64_t> days;
      QZWVMSResult_s status{};
      cloud->OnCalendar(commId, &days, &status, "org");
      fuzz::Terminated(status.message, sizeof(status.message));
      break;
    }
    case 1: {
      commId = cloud->GetVideoReplayDetail("org", 7, 301, "d", "u", out);
      fuzz::ParseAsReply(engine, commId, reply);
      std::string uri;
      cloud->OnGetVideoReplayDetail(commId, &uri);
      break;
    }
    case 2: {
      QZWChannelVideoQuery_s query;
      query.siteId = 7;
      query.deviceId = 301;
      commId = cloud->GetChannelVideoResult("org", query, out);
      fuzz::ParseAsReply(engine, commId, reply);
      int32_t user = 0;
      QZArrayList<CloudIdListReply> list;
      cloud->OnGetChannelVideoResult(commId, &user, &list);
      break;
    }
    case 3: {
      QZWScheduleImagesQuery_s query;
      query.siteId = 7;
      query.deviceId = 301;
      commId = cloud->GetScheduleImagesList("org", query, out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZWScheduleImagePage_s page;
      QZArrayList<QZWScheduleImage_s> images;
      cloud->OnGetScheduleImagesList(commId, &page, &images, "org", 7, 301);
      break;
    }
    case 4: {
      commId = cloud->LocalTimelineQuery("org", 7, 301, 1, 2, out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZArrayList<QZWCSVideo_s> videos;
      int32_t total = 0;
      QZWVMSResult_s status{};
      cloud->OnLocalTimelineQuery(commId, &videos, &total, 301, &status);
      fuzz::Terminated(status.message, sizeof(status.message));
      break;
    }
    case 5: {
      QZWCloudEventThumbnailQuery_s query;
      query.siteId = 7;
      query.deviceId = 301;
      commId = cloud->CloudEventThumbnail("org", query, out);
      fuzz::ParseAsReply(engine, commId, reply);
      std::vector<CloudDeviceDetailReply> events;
      cloud->OnCloudEventThumbnail(commId, &events);
      break;
    }
    case 6: {
      commId = cloud->Detail("org", 7, 301, "u", out);
      fuzz::ParseAsReply(engine, commId, reply);
      std::unique_ptr<QZWCSReplayDetail_s> detail(new QZWCSReplayDetail_s());
      cloud->OnDetail(commId, detail.get(), "org", 301);
      CheckDetail(*detail);
      break;
    }
    case 7: {
      commId = cloud->DeleteEvidences("org", {1, 2}, "p", out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZWEvidenceDeleteMessage overall;
      QZArrayList<QZWEvidenceDeleteMessage> list;
      cloud->OnDeleteEvidences(commId, &overall, &list, "org");
      if (list.AppendCopy(overall) != 0) abort();
      for (int32_t i = 0; i < list.Count(); ++i) {
        const QZWEvidenceDeleteMessage& m = *list.Get(i);
        fuzz::Terminated(m.evidenceName, sizeof(m.evidenceName));
        fuzz::Terminated(m.message, sizeof(m.message));
      }
      break;
    }
    default: {
      commId = cloud->DeleteEvidenceFiles("org", 1, {2}, out);
      fuzz::ParseAsReply(engine, commId, reply);
      QZWEvidenceFileDeleteMessage overall;
      QZArrayList<QZWEvidenceFileDeleteMessage> list;
      cloud->OnDeleteEvidenceFiles(commId, &overall, &list, "org");
      if (list.AppendCopy(overall) != 0) abort();
      for (int32_t i = 0; i < list.Count(); ++i) {
        const QZWEvidenceFileDeleteMessage& m = *list.Get(i);
        fuzz::Terminated(m.fileName, sizeof(m.fileName));
        fuzz::Terminated(m.message, sizeof(m.message));
      }
      break;
    }
  }
  g_rig->q.Forget(engine, firstId);
  return 0;
}

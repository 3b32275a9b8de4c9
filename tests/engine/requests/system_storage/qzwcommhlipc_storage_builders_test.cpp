// The storage, record-plan, upload-strategy, playback-speed and channel
// manager builders: each row a builder's arguments and the body the device
// would receive, or the refusal (a negative code, nothing queued).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Checks the exact JSON text that request methods of the device object produce, so key order and
// the quoting of numbers count as part of the contract. Two helpers at the top make valid records;
// a refusal row then spoils one value, so that the refusal can have no other cause. Each row calls
// one method with the queue and, but for one row that names its own channel, the route it is
// given. The rows share no mutable state and may run in any order. A null body marks a refusal.
RecordPlanChannel StorageBuildersPlan(int enabled, int windowsOnSunday) {
  RecordPlanChannel p;
  // Days that get no windows need a count of 0, and the record has no values of its own until it
  // is cleared.
  memset(&p, 0, sizeof(p));
  p.enabled = enabled;
  p.days[0].count = windowsOnSunday;
  // Window i runs from 8+i:00 to 9+i:30 with plan value 1, so two windows become "0800-0930:1" and
  // "0900-1030:1". They may overlap; the builder still accepts them. The number asked for must fit
  // the day's window array and keep the end hour within 24.
  for (int i = 0; i < windowsOnSunday; ++i) p.days[0].windows[i] = QZWPlan_s{8 + i, 0, 9 + i, 30, 1};
  return p;
}

// Gives a valid camera that differs from others by its address alone. The fields left zero matter
// too: the expected bodies show username "admin", passwd_strength "low" and rtsp_prot "auto", none
// of which is set here. The clear password does not show up in the body; the ciphertext passed
// beside the record does. The address must fit c.ip with its terminator.
QZWChmAddCamera_s Camera(const char* ip) {
  QZWChmAddCamera_s c;
  memset(&c, 0, sizeof(c));
  strcpy(c.password, "clear-pass");
  strcpy(c.port, "80");
  strcpy(c.connectProt, "onvif");
  strcpy(c.uuid, "u-1");
  strcpy(c.ip, ip);
  return c;
}

// Seven windows, one for each entry of idle_hours, in the same order. {22, 30, 23, 45, 0} is
// written as "2230-2345", without the last value, and {0, 0, 24, 0, 0} shows that an end of 24:00
// is accepted.
const QZWPlan_s kIdle[7] = {{1, 0, 5, 0, 0},  {2, 0, 6, 0, 0},  {0, 0, 24, 0, 0}, {0, 0, 0, 0, 0},
                            {22, 30, 23, 45, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};

// Limits are tested from both sides where the table can: a pre-record time of 5 passes and 4 is
// refused, channel 255 passes and 256 is refused. A new refusal row should keep its other
// arguments valid, or it no longer shows which check refused it.
const ipckit::BuilderCase kStorageBuilders[] = {
    {"format a hard disk", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->FormatHarddisk("sda1", q, r); },
     "{\"method\":\"do\",\"harddisk_manage\":{\"format_hd\":\"sda1\"}}"},
    {"format a hard disk with a name too long",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->FormatHarddisk(std::string(32, 'd').c_str(), q, r); },
     nullptr},
    {"format without a disk", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->FormatHarddisk(nullptr, q, r); },
     nullptr},
    {"format a card", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->FormatSDCard("mmc0", q, r); },
     "{\"method\":\"do\",\"sd_manage\":{\"format_sd\":{\"disk_name\":\"mmc0\"}}}"},
    {"format a card with an empty name", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->FormatSDCard("", q, r); },
     nullptr},
    {"format progress", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetHarddiskFormatStatus("sda1", q, r); },
     "{\"method\":\"do\",\"harddisk_manage\":{\"get_format_status\":{\"disk_name\":\"sda1\"}}}"},
    {"hard disks", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetHarddiskInfo(q, r); },
     "{\"method\":\"get\",\"harddisk_manage\":{\"table\":[\"hd_info\"]}}"},
    {"hard disk settings", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetHarddiskConfig(q, r); },
     "{\"method\":\"get\",\"harddisk_manage\":{\"name\":[\"harddisk\"]}}"},
    {"cards", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetSDCardInfo(q, r); },
     "{\"method\":\"get\",\"sd_manage\":{\"table\":[\"sd_info\"]}}"},
    {"card settings", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetSDCardConfig(q, r); },
     "{\"method\":\"get\",\"sd_manage\":{\"name\":[\"sd\"]}}"},
    {"loop on a card only", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetStorageLoopStatus(1, 0, 1, q, r); },
     "{\"method\":\"set\",\"sd_manage\":{\"sd\":{\"loop\":\"on\"}}}"},
    {"loop with both flags goes to the disks",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetStorageLoopStatus(0, 1, 1, q, r); },
     "{\"method\":\"set\",\"harddisk_manage\":{\"harddisk\":{\"loop\":\"off\"}}}"},
    {"loop of 2 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetHarddiskLoop(2, q, r); },
     nullptr},
    {"record plans of the device and channel 3", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Indices count from zero and the section name adds one, so 2 asks for chn3_channel. The
       // index -1 stands for the device itself and asks for chn1_channel, the same section that
       // index 0 gets.
       int idx[] = {-1, 2};
       return d->GetRecordPlan(idx, 2, q, r);
     },
     "{\"method\":\"get\",\"record_plan\":{\"name\":[\"chn1_channel\",\"chn3_channel\"]}}"},
    {"record plans of no channel", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The array is valid; the count of 0 alone causes the refusal.
       int idx[] = {0};
       return d->GetRecordPlan(idx, 0, q, r);
     },
     nullptr},
    {"record plan of two channels", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Plan p[n] belongs to the channel in idx[n]. A day without windows is not sent as an empty
       // list but as the single window "0000-0000:0", which is why the second channel shows it
       // seven times.
       RecordPlanChannel p[2] = {StorageBuildersPlan(1, 2), StorageBuildersPlan(0, 0)};
       int idx[] = {0, 1};
       return d->SetRecordPlan(p, idx, 2, q, r);
     },
     "{\"method\":\"set\",\"record_plan\":{\"chn1_channel\":{\"enabled\":\"on\",\"sunday\":[\"0800-0930:1\",\"0900-1030:1\"],\"monday\":[\"0000-0000:0\"],\"tuesday\":[\"0000-0000:0\"],\"wednesday\":[\"0000-0000:0\"],\"thursday\":[\"0000-0000:0\"],\"friday\":[\"0000-0000:0\"],\"saturday\":[\"0000-0000:0\"]},"
     "\"chn2_channel\":{\"enabled\":\"off\",\"sunday\":[\"0000-0000:0\"],\"monday\":[\"0000-0000:0\"],\"tuesday\":[\"0000-0000:0\"],\"wednesday\":[\"0000-0000:0\"],\"thursday\":[\"0000-0000:0\"],\"friday\":[\"0000-0000:0\"],\"saturday\":[\"0000-0000:0\"]}}}"},
    {"record plan with a window past the day", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       RecordPlanChannel p = StorageBuildersPlan(1, 1);
       // The window was 08:00 to 09:30 and now ends at 25:30, past the last hour of 24. One bad
       // window refuses the whole plan.
       p.days[0].windows[0].endHour = 25;
       int idx[] = {0};
       return d->SetRecordPlan(&p, idx, 1, q, r);
     },
     nullptr},
    {"pre and post recording", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The initialiser order is the pre-record time, then the delay: 10 goes to pre_record and
       // 120 to delay_record.
       PlanAdvanceConfig c{10, 120};
       return d->SetPlanAdvance(&c, q, r);
     },
     "{\"method\":\"set\",\"plan_advance\":{\"plan_advance\":{\"pre_record\":\"10\",\"delay_record\":\"120\"}}}"},
    {"pre and post recording of channel 2", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       PlanAdvanceConfig c{5, 0};
       // The route carries the channel. Channel 2 turns the inner section into chn2_plan_advance,
       // while the route of the row above leaves it as plain plan_advance. The given route is
       // therefore ignored here.
       return d->SetPlanAdvance(&c, q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0));
     },
     "{\"method\":\"set\",\"plan_advance\":{\"chn2_plan_advance\":{\"pre_record\":\"5\",\"delay_record\":\"0\"}}}"},
    {"pre recording of 4 s is refused", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // A delay of 0 is accepted in the row before, so the pre-record time of 4 is what is
       // refused.
       PlanAdvanceConfig c{4, 0};
       return d->SetPlanAdvance(&c, q, r);
     },
     nullptr},
    {"pre and post recording read", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetPlanAdvance(q, r); },
     "{\"method\":\"get\",\"plan_advance\":{\"name\":[\"plan_advance\"]}}"},
    {"playback speeds", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetPlaybackScaleCapability(q, r); },
     "{\"method\":\"get\",\"playback\":{\"table\":[\"scale_capability\"]}}"},
    {"condensed video intervals", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCondenseVideoInterval(q, r); },
     "{\"method\":\"get\",\"download_capability\":{\"name\":[\"condense_video\"]}}"},
    {"playback paused", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->PlaybackSuspend(1, "pb-7", q, r); },
     "{\"method\":\"do\",\"playback\":{\"suspend\":{\"suspend\":\"1\",\"id\":\"pb-7\"}}}"},
    {"playback of a negative switch is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->PlaybackSuspend(-1, "pb-7", q, r); }, nullptr},
    {"playback without a stream id is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->PlaybackSuspend(0, nullptr, q, r); }, nullptr},
    {"playback of a stream id over 63 characters is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->PlaybackSuspend(0, std::string(64, 'p').c_str(), q, r); },
     nullptr},
    {"upload strategy", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetCloudStorageUploadStrategy(q, r); },
     "{\"method\":\"get\",\"cloud_storage\":{\"table\":[\"upload_strategy\"]}}"},
    {"upload strategy set for two channels", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // These channels are written as they are, "0" and "255", with no shift by one as in the
       // record plan names.
       int ch[] = {0, 255};
       return d->SetCloudStorageUploadStrategy(kIdle, 1, ch, 2, q, r);
     },
     "{\"method\":\"do\",\"cloud_storage\":{\"set_upload_strategy\":{\"upload_mode\":\"1\",\"idle_hours\":[\"0100-0500\",\"0200-0600\","
     "\"0000-2400\",\"0000-0000\",\"2230-2345\",\"0000-0000\",\"0000-0000\"],\"video_hours\":[],\"channel\":[\"0\",\"255\"]}}}"},
    {"upload strategy with a channel past 255", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // 256 is the first channel number past the accepted range; windows and mode are the ones
       // that passed above.
       int ch[] = {256};
       return d->SetCloudStorageUploadStrategy(kIdle, 1, ch, 1, q, r);
     },
     nullptr},
    {"upload strategy with a window past the day", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       QZWPlan_s w[7];
       // kIdle is const and shared by the rows, so the window is spoiled in a copy.
       memcpy(w, kIdle, sizeof(w));
       // Entry 3 was 00:00 to 00:00 and now ends at 00:60. Minutes stop at 59 even where the hour
       // is valid.
       w[3].endMinute = 60;
       int ch[] = {1};
       return d->SetCloudStorageUploadStrategy(w, 1, ch, 1, q, r);
     },
     nullptr},
    {"added cameras", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetAddedDevices(q, r); },
     "{\"method\":\"get\",\"chm\":{\"table\":[\"added_dev\"]}}"},
    {"channel report", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetChmChnInfo(q, r); },
     "{\"method\":\"get\",\"chm\":{\"table\":[\"chn_info\"]}}"},
    {"channel report page", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetChnInfoByPage(33, 32, q, r); },
     "{\"method\":\"do\",\"chm\":{\"get_chn_info_by_page\":{\"index\":\"33\",\"count\":\"32\"}}}"},
    {"channel report page past 256", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetChnInfoByPage(257, 32, q, r); },
     nullptr},
    {"channel refresh", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->ChmAutoRefresh(q, r); },
     "{\"method\":\"do\",\"chm\":{\"chm_auto_refresh\":\"null\"}}"},
    {"camera search", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->ChmDeviceDiscovery(q, r); },
     "{\"method\":\"do\",\"chm\":{\"chm_device_discovery\":\"null\"}}"},
    {"add two cameras", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The ciphertexts run parallel to the cameras by index. In the body each "=" is escaped as
       // "%3d", so "Q2lwaA==" arrives as "Q2lwaA%3d%3d", while the text "null" passes through
       // unchanged.
       QZWChmAddCamera_s c[2] = {Camera("127.0.0.2"), Camera("127.0.0.3")};
       const char* cipher[2] = {"Q2lwaA==", "null"};
       return d->ChmAddDevList(2, c, cipher, q, r);
     },
     "{\"method\":\"do\",\"chm\":{\"chm_add_dev_list\":{\"device_list\":["
     "{\"port\":\"80\",\"connect_prot\":\"onvif\",\"uuid\":\"u-1\",\"username\":\"admin\",\"ip\":\"127.0.0.2\",\"ciphertext\":\"Q2lwaA%3d%3d\",\"passwd_strength\":\"low\",\"rtsp_prot\":\"auto\"},"
     "{\"port\":\"80\",\"connect_prot\":\"onvif\",\"uuid\":\"u-1\",\"username\":\"admin\",\"ip\":\"127.0.0.3\",\"ciphertext\":\"null\",\"passwd_strength\":\"low\",\"rtsp_prot\":\"auto\"}]}}}"},
    {"add a camera whose address is too long", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // This address has 17 characters, two more than the longest dotted IPv4 text of 15. The
       // builder has to refuse it rather than send a shortened address.
       QZWChmAddCamera_s c = Camera("127.000.000.002.5");
       const char* cipher[1] = {"x"};
       return d->ChmAddDevList(1, &c, cipher, q, r);
     },
     nullptr},
    {"add without cameras", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->ChmAddDevList(1, nullptr, nullptr, q, r); },
     nullptr},
    {"drop channels 1 and 4", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Ids are the channel numbers themselves, counted from one and sent unchanged, unlike the
       // zero-based indices of the record plans.
       int ids[] = {1, 4};
       return d->ChmDeleteDev(ids, 2, q, r);
     },
     "{\"method\":\"do\",\"chm\":{\"chm_del_dev\":{\"ids\":[\"1\",\"4\"]}}}"},
    {"drop channel 65 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The valid id 1 comes first on purpose of the check: one bad id refuses the whole list,
       // and no request for channel 1 alone is queued.
       int ids[] = {1, 65};
       return d->ChmDeleteDev(ids, 2, q, r);
     },
     nullptr},
};

// The fixture holds no state; a row carries everything its test needs.
class StorageBuilders : public ::testing::TestWithParam<ipckit::BuilderCase> {};

TEST_P(StorageBuilders, BodyTheDeviceReceives) {
  ipckit::RunBuilderCase(GetParam());
}

// The row names reach gtest through CaseName(), since they hold spaces that a test name may not
// have. Two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Requests, StorageBuilders, ::testing::ValuesIn(kStorageBuilders), ipckit::CaseName());

}  // namespace

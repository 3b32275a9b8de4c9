// Replies of the storage, record-plan, upload-strategy, playback-speed and
// channel manager requests through the comm core, read back by their
// parsers: each row a reply and what the parser makes of it.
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

// Feeds canned replies to the OnGet parsers and checks both what they write and what they leave
// untouched. Helpers generate the long replies, whose lists hold objects with a single named row
// inside, such as "hd_info_1". Each table row sends a request, receives its reply and then reads
// it back by the id handed to the check. Outputs are preset to zero, -1, -7 or a marker text, and
// arrays often have a spare slot, so a skipped write or a write too many becomes visible.
std::string Disk(const char* name, const char* type, const char* extra = "") {
  // The row name ends in the disk's name, not a number. extra is pasted right behind the type, so
  // a caller's text must begin with its own comma.
  return std::string("{\"hd_info_") + name + "\":{\"disk_name\":\"" + name +
         "\",\"rw_attr\":\"rw\",\"status\":\"normal\",\"free_space\":\"1.2T\",\"total_space\":\"1.8T\",\"type\":\"" +
         type + "\"" + extra + "}}";
}

// The disks are named d0, d1 and so on and have the type "local", so the storage reader's filter
// drops none of them and its capacity alone limits the result.
std::string Disks(int n) {
  std::string list;
  // The temporary name string lives until the end of the statement, by which time Disk has copied
  // it into its result.
  for (int i = 0; i < n; ++i) list += (i > 0 ? "," : "") + Disk(("d" + std::to_string(i)).c_str(), "local");
  return "{\"error_code\":0,\"harddisk_manage\":{\"hd_info\":[" + list + "]}}";
}

// Modes alternate from "1": i = 0 gives mode 1, i = 1 gives mode 0, i = 254 gives mode 1 again.
// The seven windows are the same in every row, mode 0 rows included, so a test can tell whether a
// mode 0 row's windows were read.
std::string UploadStrategies(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) {
    // The comma is wrapped in std::string because + on two character pointers does not compile.
    list += std::string(i > 0 ? "," : "") + "{\"upload_strategy_" + std::to_string(i + 1) + "\":{\"upload_mode\":\"" +
            (i % 2 == 0 ? "1" : "0") +
            "\",\"idle_hours\":[\"0100-0500\",\"0200-0600\",\"0000-2400\",\"0000-0000\",\"2230-2345\",\"0000-0000\","
            "\"0000-0000\"]}}";
  }
  return "{\"error_code\":0,\"cloud_storage\":{\"upload_strategy\":[" + list + "]}}";
}

// Rows count from 1. Row 7 carries the id "0", which makes the parser fall back on the number in
// "chn_info_7". The last MAC byte is a 0 followed by i % 10, so it stays two digits long for any
// n.
std::string ChannelReport(int n) {
  std::string list;
  for (int i = 1; i <= n; ++i) {
    list += std::string(i > 1 ? "," : "") + "{\"chn_info_" + std::to_string(i) + "\":{\"id\":\"" +
            (i == 7 ? "0" : std::to_string(i)) + "\",\"name\":\"Cam " + std::to_string(i) +
            "\",\"ip\":\"127.0.0.9\",\"online\":\"1\",\"record\":\"on\",\"mac\":\"02-0A-0B-00-01-0" +
            std::to_string(i % 10) + "\",\"capability\":\"536870912\"}}";
  }
  return "{\"error_code\":0,\"chm\":{\"chn_info\":[" + list + "]}}";
}

// The first disk of a reply, its record filled with fill before the read,
// which must give want.
HarddiskInfoEntry FirstDisk(QZWCOMMHLIPC* d, int id, int fill, int want) {
  HarddiskInfoEntry e;
  // A fill other than zero shows whether the parser ends its texts itself; with zeros a missing
  // terminator would go unnoticed.
  memset(&e, fill, sizeof(e));
  EXPECT_EQ(want, d->OnGetHarddiskInfo(id, 0, &e));
  return e;
}

// A storage list read by the disks' (cards false) or the cards' reader into
// one slot more than it may fill.
struct StorageList {
  // The spare slot at the end must still be empty after the read, which shows that the reader
  // stopped at its capacity.
  HarddiskInfoEntry e[QZW_STORAGE_CAPACITY + 1];
  int count = -1;
};
StorageList ReadList(QZWCOMMHLIPC* d, int id, bool cards) {
  StorageList l;
  // The slots have to be cleared first, since the checks take an empty disk name to mean that a
  // slot was not filled.
  memset(l.e, 0, sizeof(l.e));
  // The disks' reader is told its capacity; the cards' reader takes no such argument and has to
  // keep to the limit by itself.
  EXPECT_EQ(0, cards ? d->OnGetSDCardInfo(id, l.e, &l.count)
                    : d->OnGetStorageInfo(id, l.e, &l.count, QZW_STORAGE_CAPACITY));
  return l;
}

// Gives the request shared by the rows that read a hard disk list. The returned lambda captures
// nothing, so it can outlive this call.
ipckit::SendRequest HardDisks() {
  return [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHarddiskInfo(q, kDirect); };
}

// Replies made by helpers are built when the table is initialised. Numbers and switches inside
// them are quoted text, which the parsers turn into integers.
const ipckit::CheckCase kStorageReaders[] = {
    {"hard disk without video spaces takes the spaces", HardDisks(),
     "{\"error_code\":0,\"harddisk_manage\":{\"hd_info\":[" +
         Disk("sda", "local", ",\"detect_status\":\"low_speed\",\"record_duration\":\"86400\","
                              "\"record_start_time\":\"1767254400\",\"loop_record_status\":\"1\"") + "]}}",
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(1, d->GetHarddiskCount(id));
       HarddiskInfoEntry e = FirstDisk(d, id, 0, 0);
       EXPECT_STREQ("sda", e.diskName);
       // The status word "normal" is stored as 2; the other rows show "formatting" as 4 and "full"
       // as 7.
       EXPECT_EQ(2, e.status);
       // The reply has no video_free_space, so the plain free_space of 1.2T takes its place; the
       // total works the same way.
       EXPECT_STREQ("1.2T", e.videoFreeSpace);
       EXPECT_STREQ("1.8T", e.videoTotalSpace);
       // "low_speed" becomes 4, in a numbering separate from that of the status field.
       EXPECT_EQ(4, e.detectStatus);
       EXPECT_EQ(86400, e.recordDuration);
       EXPECT_EQ(1767254400LL, e.recordStartTime);
       EXPECT_EQ(1, e.loopRecordStatus);
     }},
    {"a space text longer than its field is cut and terminated", HardDisks(),
     "{\"error_code\":0,\"harddisk_manage\":{\"hd_info\":[{\"hd_info_1\":{\"disk_name\":\"sda\",\"rw_attr\":\"r\","
     "\"status\":\"full\",\"free_space\":\"0123456789abcdefghij\",\"total_space\":\"2T\",\"video_free_space\":\"1T\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The record is filled with 0x7f, so the terminator the next check relies on can only come
       // from the parser.
       HarddiskInfoEntry e = FirstDisk(d, id, 0x7f, 0);
       // Of the 20 characters sent, the first 15 are kept, followed by the terminator.
       EXPECT_STREQ("0123456789abcde", e.freeSpace);
       // The fallback works field by field: the reply's own video_free_space wins over free_space,
       // while the missing video total is taken from total_space.
       EXPECT_STREQ("1T", e.videoFreeSpace);
       EXPECT_STREQ("2T", e.videoTotalSpace);
       // "r" is stored as 1; the cards' row shows "w" as 2.
       EXPECT_EQ(1, e.rwAttr);
       EXPECT_EQ(7, e.status);
     }},
    {"a disk without its status fails", HardDisks(),
     "{\"error_code\":0,\"harddisk_manage\":{\"hd_info\":[{\"hd_info_1\":{\"disk_name\":\"sda\",\"rw_attr\":\"rw\","
     "\"free_space\":\"1T\",\"total_space\":\"2T\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The status is required, unlike the video spaces, whose absence the rows above accept. The
       // returned record is not looked at.
       FirstDisk(d, id, 0, -1);
       EXPECT_EQ(-1, d->OnGetHarddiskInfo(id, 0, nullptr));
     }},
    {"forty disks are counted so the reader can refuse them", HardDisks(), Disks(40),
     [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(40, d->GetHarddiskCount(id)); }},
    {"storage keeps the local disks only", HardDisks(),
     "{\"error_code\":0,\"harddisk_manage\":{\"hd_info\":[" + Disk("a", "local") + "," + Disk("b", "remote") + "," +
         Disk("c", "local") + "]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The remote disk b is skipped without leaving a gap: c moves up to slot 1, and count gives
       // the slots filled, not the rows in the reply.
       StorageList l = ReadList(d, id, false);
       EXPECT_EQ(2, l.count);
       EXPECT_STREQ("a", l.e[0].diskName);
       EXPECT_STREQ("c", l.e[1].diskName);
       EXPECT_STREQ("", l.e[2].diskName);
     }},
    {"storage of five local disks fills its three slots", HardDisks(), Disks(5),
     [](QZWCOMMHLIPC* d, int id) {
       // Five disks match but three fit. The first three are kept in reply order, the read still
       // returns 0, and count is 3 rather than 5.
       StorageList l = ReadList(d, id, false);
       EXPECT_EQ(3, l.count);
       EXPECT_STREQ("d2", l.e[2].diskName);
       EXPECT_STREQ("", l.e[3].diskName);
     }},
    {"cards stop at three and copy their spaces",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetSDCardInfo(q, kDirect); },
     "{\"error_code\":0,\"sd_manage\":{\"sd_info\":[{\"sd_info_1\":{\"disk_name\":\"mmc0\",\"rw_attr\":\"rw\","
     "\"status\":\"formatting\",\"free_space\":\"3G\",\"total_space\":\"32G\"}},{\"sd_info_2\":{\"disk_name\":\"mmc1\","
     "\"rw_attr\":\"w\",\"status\":\"normal\",\"free_space\":\"1G\",\"total_space\":\"8G\"}},{\"sd_info_3\":{\"disk_name\":"
     "\"mmc2\",\"rw_attr\":\"rw\",\"status\":\"normal\",\"free_space\":\"1G\",\"total_space\":\"8G\"}},{\"sd_info_4\":"
     "{\"disk_name\":\"mmc3\",\"rw_attr\":\"rw\",\"status\":\"normal\",\"free_space\":\"1G\",\"total_space\":\"8G\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       StorageList l = ReadList(d, id, true);
       // The reply lists four cards; the fourth, mmc3, is dropped without an error.
       EXPECT_EQ(3, l.count);
       EXPECT_EQ(4, l.e[0].status);
       // Cards send no video spaces here, so total_space is copied into the video field as for the
       // disks.
       EXPECT_STREQ("32G", l.e[0].videoTotalSpace);
       EXPECT_EQ(2, l.e[1].rwAttr);
       EXPECT_STREQ("", l.e[3].diskName);
     }},
    {"format progress without a result keeps the percent",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHarddiskFormatStatus("sda", q, kDirect); },
     "{\"error_code\":0,\"harddisk_manage\":{\"percent\":\"40\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       // -7 differs from both the error code and the values in the reply, so an output that still
       // holds it was not written.
       int result = -7, percent = -7;
       // A missing result fails the call, yet the percent of 40 is still delivered. A caller must
       // not take -1 to mean that nothing was written.
       EXPECT_EQ(-1, d->OnGetHarddiskFormatStatus(id, &result, &percent));
       EXPECT_EQ(40, percent);
       EXPECT_EQ(-7, result);
     }},
    {"loop switch of the disks", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetHarddiskConfig(q, kDirect); },
     "{\"error_code\":0,\"harddisk_manage\":{\"harddisk\":{\"loop\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The switch arrives as "1" here, whereas the builder that sets it writes "on" or "off".
       int loop = -1;
       EXPECT_EQ(0, d->OnGetHarddiskLoop(id, &loop));
       EXPECT_EQ(1, loop);
     }},
    {"record plan: a listed day, an empty-list day and a missing day",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Index 1 asks for chn2_channel. The check has to pass the same index, as the parser needs
       // it to find the section.
       int idx[] = {1};
       return d->GetRecordPlan(idx, 1, q, kDirect);
     },
     "{\"error_code\":0,\"record_plan\":{\"chn2_channel\":{\"enabled\":\"1\",\"sunday\":[\"0800-1200:1\",\"1300-2400:2\"],"
     "\"monday\":[\"0000-0000:0\"]}}}",
     [](QZWCOMMHLIPC* d, int id) {
       RecordPlanChannel p;
       memset(&p, 0, sizeof(p));
       p.days[2].count = 9;  // Tuesday is not in the reply
       int idx[] = {1};
       // Days missing from the reply are no error, so the read returns 0 although only Sunday and
       // Monday are present.
       EXPECT_EQ(0, d->OnGetRecordPlan(id, idx, 1, &p));
       EXPECT_EQ(1, p.enabled);
       // "1300-2400:2" is split into start hour 13, end hour 24 and plan value 2. The end of 2400
       // stays 24 and does not wrap to 0.
       ASSERT_EQ(2, p.days[0].count);
       EXPECT_EQ(13, p.days[0].windows[1].startHour);
       EXPECT_EQ(24, p.days[0].windows[1].endHour);
       EXPECT_EQ(2, p.days[0].windows[1].planValue);
       // "0000-0000:0" counts as one window. A day sent without windows therefore comes back with
       // a count of 1, not 0.
       EXPECT_EQ(1, p.days[1].count);
       EXPECT_EQ(0, p.days[1].windows[0].endHour);
       // The preset 9 survives, so a caller that reuses a record keeps the old windows of a
       // missing day unless it clears them first.
       EXPECT_EQ(9, p.days[2].count);
     }},
    {"pre and post recording of channel 2",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPlanAdvance(q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0)); },
     "{\"error_code\":0,\"plan_advance\":{\"chn2_plan_advance\":{\"pre_record\":\"15\",\"delay_record\":\"300\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       PlanAdvanceConfig c{0, 0};
       // The parser takes the route as well, because channel 2 decides that chn2_plan_advance is
       // the section to read.
       EXPECT_EQ(0, d->OnGetPlanAdvance(id, &c, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0)));
       EXPECT_EQ(15, c.preRecord);
       EXPECT_EQ(300, c.delayRecord);
     }},
    {"playback speeds stop at sixteen",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetPlaybackScaleCapability(q, kDirect); },
     [] {
       // The lambda is called on the spot to build a list of 20 speeds, from "1/1" to "20/1". Only
       // the fourth has change_pts set, which would expose a flag stored in the wrong slot.
       std::string list;
       for (int i = 0; i < 20; ++i) {
         list += std::string(i > 0 ? "," : "") + "{\"scale_capability_" + std::to_string(i + 1) + "\":{\"value\":\"" +
                 std::to_string(i + 1) + "/1\",\"change_pts\":\"" + (i == 3 ? "1" : "0") + "\"}}";
       }
       return "{\"error_code\":0,\"playback\":{\"scale_capability\":[" + list + "]}}";
     }(),
     [](QZWCOMMHLIPC* d, int id) {
       QZWScaleCapability_s s[QZW_SCALE_CAPACITY + 1];
       memset(s, 0, sizeof(s));
       int count = 0;
       EXPECT_EQ(0, d->OnGetPlaybackScaleCapability(id, s, &count));
       // The last four speeds are dropped without an error. Slot 15 holds the sixteenth, "16/1",
       // and the spare slot 16 stays empty.
       EXPECT_EQ(16, count);
       EXPECT_STREQ("16/1", s[15].value);
       EXPECT_EQ(1, s[3].changePts);
       EXPECT_STREQ("", s[16].value);
     }},
    {"condensed video intervals stop at six",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCondenseVideoInterval(q, kDirect); },
     "{\"error_code\":0,\"download_capability\":{\"condense_video\":{\"interval\":[\"30\",\"60\",\"120\","
     "\"300\",\"600\",\"1200\",\"1800\"]}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Two records lie side by side, so a seventh interval written past the end of the first
       // would show up in the second.
       CondenseVideoIntervals kept[2];
       memset(kept, 0, sizeof(kept));
       EXPECT_EQ(0, d->OnGetCondenseVideoInterval(&kept[0], id));
       EXPECT_EQ(30, kept[0].intervals[0]);
       // Seven intervals are sent; the sixth, 1200, is the last one kept and 1800 is dropped.
       EXPECT_EQ(1200, kept[0].intervals[5]);
       EXPECT_EQ(0, kept[1].intervals[0]);  // nothing past the record
       EXPECT_EQ(-1, d->OnGetCondenseVideoInterval(nullptr, id));
     }},
    {"upload strategies: a mode 0 channel keeps its windows",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudStorageUploadStrategy(q, kDirect); }, UploadStrategies(2),
     [](QZWCOMMHLIPC* d, int id) {
       int modes[QZW_UPLOAD_CHANNELS] = {0};
       // The array is flat, seven windows to a channel: window w of channel c is at c * 7 + w.
       // Being static keeps it off the stack, and the memset is needed because its contents
       // outlive the call.
       static QZWPlan_s plans[QZW_UPLOAD_CHANNELS * 7];
       memset(plans, 0, sizeof(plans));
       // plans[7] is the first window of the second channel (1 * 7 + 0), whose mode is 0.
       plans[7].startHour = 9;
       EXPECT_EQ(0, d->OnGetCloudStorageUploadStrategy(modes, plans, id, QZW_UPLOAD_CHANNELS));
       EXPECT_EQ(1, modes[0]);
       EXPECT_EQ(0, modes[1]);
       EXPECT_EQ(22, plans[4].startHour);
       EXPECT_EQ(45, plans[4].endMinute);
       EXPECT_EQ(24, plans[2].endHour);
       // The reply does hold windows for this channel, starting with "0100-0500". The preset 9 did
       // not become 1, so they were skipped.
       EXPECT_EQ(9, plans[7].startHour);
     }},
    {"upload strategies for 256 channels",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudStorageUploadStrategy(q, kDirect); }, UploadStrategies(256),
     [](QZWCOMMHLIPC* d, int id) {
       static int modes[QZW_UPLOAD_CHANNELS];
       static QZWPlan_s plans[QZW_UPLOAD_CHANNELS * 7];
       memset(modes, 0, sizeof(modes));
       memset(plans, 0, sizeof(plans));
       EXPECT_EQ(0, d->OnGetCloudStorageUploadStrategy(modes, plans, id, QZW_UPLOAD_CHANNELS));
       // Channel 254 is checked rather than 255 because its mode is 1; the last row has mode 0,
       // which could not be told from the cleared array.
       EXPECT_EQ(1, modes[254]);
       // 254 * 7 + 1 is 1779, the second window of that channel, "0200-0600".
       EXPECT_EQ(2, plans[254 * 7 + 1].startHour);
     }},
    {"upload strategies past the caller's room are refused, nothing written",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCloudStorageUploadStrategy(q, kDirect); }, UploadStrategies(4),
     [](QZWCOMMHLIPC* d, int id) {
       // There is room for three channels and the reply has four. The refusal comes before the
       // first write, unlike the disk lists, which are cut to fit.
       int modes[3] = {7, 7, 7};
       QZWPlan_s plans[3 * 7];
       memset(plans, 0, sizeof(plans));
       EXPECT_EQ(-1, d->OnGetCloudStorageUploadStrategy(modes, plans, id, 3));
       EXPECT_EQ(7, modes[0]);
       EXPECT_EQ(0, plans[0].startHour);
     }},
    {"channel report: a row without an id takes its row name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetChmChnInfo(q, kDirect); }, ChannelReport(8),
     [](QZWCOMMHLIPC* d, int id) {
       EXPECT_EQ(8, d->GetChmChnInfoCount(id));
       for (int i = 0; i < 8; ++i) {
         QZWChmChnInfo_s c;
         // Cleared on each pass, so a field the parser skipped cannot pass with the value of the
         // row before.
         memset(&c, 0, sizeof(c));
         EXPECT_EQ(0, d->OnGetChmChnInfo(id, i, &c));
         // For i = 6 the reply says id "0", and the 7 expected here comes from the row name.
         EXPECT_EQ(i + 1, c.id);
         EXPECT_EQ(1, c.record);
         EXPECT_EQ((int32_t)0x7f000009, c.ip);
         EXPECT_EQ(("Cam " + std::to_string(i + 1)), c.name);
         EXPECT_STREQ("536870912", c.capability);
       }
       EXPECT_EQ(-1, d->OnGetChmChnInfo(id, 0, nullptr));
     }},
    {"added cameras", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetAddedDevices(q, kDirect); },
     "{\"error_code\":0,\"chm\":{\"added_dev\":[{\"added_dev_1\":{\"id\":\"3\",\"ip\":\"127.0.0.5\",\"port\":\"8080\","
     "\"online\":\"1\",\"mac\":\"02-0A-0B-00-01-01\",\"name\":\"Door\",\"connect_prot\":\"private\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWChmAddedDev_s a;
       memset(&a, 0, sizeof(a));
       EXPECT_EQ(0, d->OnGetAddedDevices(id, 0, &a));
       EXPECT_EQ(3, a.id);
       EXPECT_EQ(8080, a.port);
       // The six MAC bytes are packed in reading order into one integer, which needs more than 32
       // bits.
       EXPECT_EQ(0x020A0B000101LL, a.mac);
       EXPECT_STREQ("Door", a.name);
       EXPECT_STREQ("private", a.connectProt);
     }},
    {"add reply", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->ChmDeviceDiscovery(q, kDirect); },
     "{\"error_code\":0,\"chm\":{\"result\":[{\"result_1\":{\"error_code\":\"0\",\"chn_id\":\"5\",\"ip\":\"127.0.0.5\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The reply is brought in by a discovery request; the parser looks at the result list in
       // the reply, whichever request fetched it.
       int code = -7, chn = -7;
       char ip[QZW_CHM_ADD_IP_SIZE] = "";
       EXPECT_EQ(0, d->OnChmAddDevList(id, &code, &chn, ip));
       EXPECT_EQ(0, code);
       EXPECT_EQ(5, chn);
       EXPECT_STREQ("127.0.0.5", ip);
     }},
    {"add reply without a result leaves the outputs",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->ChmDeviceDiscovery(q, kDirect); }, "{\"error_code\":0,\"chm\":{}}",
     [](QZWCOMMHLIPC* d, int id) {
       // With no result list the call fails and both the channel and the address keep their preset
       // values.
       int code = -7, chn = -7;
       char ip[QZW_CHM_ADD_IP_SIZE] = "kept";
       EXPECT_EQ(-1, d->OnChmAddDevList(id, &code, &chn, ip));
       EXPECT_EQ(-7, chn);
       EXPECT_STREQ("kept", ip);
       EXPECT_EQ(-1, d->OnChmAddDevList(id, nullptr, &chn, ip));
     }},
    {"discovery state and the found lists",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->ChmAutoRefresh(q, kDirect); },
     "{\"error_code\":0,\"chm\":{\"discover_finished\":\"1\",\"bandwidth\":\"80\",\"added_list\":[{\"added_list_1\":"
     "{\"id\":\"1\",\"name\":\"Gate\",\"ip\":\"127.0.0.6\",\"mac\":\"02-0A-0B-00-01-06\"}}],\"probe_list\":["
     "{\"probe_list_1\":{\"new_device\":\"1\",\"ip\":\"127.0.0.7\",\"uuid\":\"u-7\"}},{\"probe_list_2\":{\"new_device\":"
     "\"0\",\"ip\":\"127.0.0.8\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       int bandwidth = 0, finished = 0;
       // The bandwidth comes before the finished flag in the argument list, the reverse of their
       // order in the reply.
       EXPECT_EQ(0, d->OnGetChmDiscoverStatus(id, &bandwidth, &finished));
       EXPECT_EQ(1, finished);
       EXPECT_EQ(80, bandwidth);
       QZWChmAddedEntry_s added;
       memset(&added, 0, sizeof(added));
       // Both lists come from the same reply and are filled by one call, each with its own
       // capacity.
       static QZWChmProbeEntry_s probed[2];
       memset(probed, 0, sizeof(probed));
       // Fields the reply lacks make the OR negative; what it holds is read.
       EXPECT_EQ(-1, d->OnGetChmAddedList(id, &added, 1, probed, 2));
       EXPECT_STREQ("Gate", added.name);
       EXPECT_EQ(0x020A0B000106LL, added.mac);
       EXPECT_EQ(1, probed[0].newDevice);
       EXPECT_STREQ("u-7", probed[0].uuid);
       // The second row has no uuid, yet its address is read: a gap in one row does not stop the
       // parser from filling the next.
       EXPECT_STREQ("127.0.0.8", probed[1].ip);
       EXPECT_EQ(-1, d->OnGetChmAddedList(id, nullptr, 1, nullptr, 2));
     }},
};

class StorageReaders : public ::testing::TestWithParam<ipckit::CheckCase> {};

// A row holds its request, reply and checks, so a new case needs nothing but a table entry.
TEST_P(StorageReaders, RecordTheParserFills) {
  ipckit::RunCheckCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Replies, StorageReaders, ::testing::ValuesIn(kStorageReaders), ipckit::CaseName());

}  // namespace

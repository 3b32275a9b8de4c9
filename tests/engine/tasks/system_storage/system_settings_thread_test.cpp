// orvex-test-label: tsan
// The device's own settings and its network end to end through the started
// app context against the stand-in device: request function, handler task,
// device request object, comm core, HTTP, the stand-in's document changed
// or read, the device model updated and exactly one result with its text.
// Also a refused value (failure at once, nothing sent), a device error, a
// session expiry (one re-login), no answer (on the engine's clock) and a
// device that left its list.
#include <gtest/gtest.h>
#include <string.h>

#include <stdio.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kSystemCamPassword[] = "Cam-pass-1";
// The WAN status row further down spells this number out again as the camera's macaddr, so a
// change made here does not reach that check.
const int64_t kSystemSettingsCamId = 0x020A0B000001;
const IPCDeviceId kSystemCam{kSystemSettingsCamId, IPC_LIST_LOCAL, -1};

// The peer is an ordinary member, and gtest builds a new fixture object for each test, so recorded
// requests and faults start empty every time. Checks such as "exactly one release_static_ip"
// depend on that; a peer shared by the suite would add up the requests of earlier tests.
class SystemSettingsEndToEnd : public taskkit::StartedEngine {
 protected:
  // The order is fixed by what each step needs: the camera is added before the peer starts, and
  // listing it takes both the context made by StartedEngine::SetUp and the port of the running
  // peer.
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kSystemCam, 0, kSystemCamPassword);
  }
  // gtest runs this even when a test returned early from an ASSERT, so a manual clock never leaks
  // into the next test. The reference to cam is given back while the context still exists, and the
  // peer stops last, so the engine can still reach it while shutting down.
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // Counts every recorded request since the peer started, refused ones and resends included.
  // Quotes inside the part matter: "\"reset\"" matches the JSON name alone and not a longer name
  // that merely contains the word.
  int Count(const std::string& part) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam"))
      if (taskkit::Has(r.body, part)) ++n;
    return n;
  }
  // A copy of the model's firewall record, read under the lock.
  QZWFirewallConfig_s Firewall() {
    // Static storage keeps the record off the stack. Each call overwrites it, but callers get
    // their own copy by value, so an earlier result stays as it was.
    static QZWFirewallConfig_s copy;
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(0, list->Lock());
    memcpy(&copy, cam->GetFirewall(), sizeof(copy));
    list->Unlock();
    return copy;
  }
  // Turns a raw byte block of the model into its struct. T has to be trivially copyable and no
  // larger than the block. Copying instead of casting the pointer avoids any question of
  // alignment, and the result can be checked after the lock is released.
  template <typename T>
  T Block(const uint8_t* bytes) {
    T out;
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    memcpy(&out, bytes, sizeof(out));
    list->Unlock();
    return out;
  }
  // id by reference: the request function that writes it is an argument
  // beside it, and arguments are evaluated in no set order.
  QZMESSAGE Done(int32_t posted, const uint32_t& id) {
    // An EXPECT does not stop here: after a refused post the wait below still runs, with whatever
    // id holds.
    EXPECT_EQ(IPC_OK, posted);
    return OneResult(id);
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;
};

// The steps build on each other: the camera starts with one blacklist entry, the add makes two,
// the switch must leave both, and the delete brings the count back to one. Moving a step changes
// the counts the later ones expect.
TEST_F(SystemSettingsEndToEnd, TheFirewallIsReadChangedAndReadBack) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetFirewall(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  QZWFirewallConfig_s fw = Firewall();
  EXPECT_EQ(1, fw.blacklistCount);
  EXPECT_STREQ("blacklist_1", fw.blacklist[0].name);
  EXPECT_STREQ("127.0.0.19", fw.blacklist[0].endIp);

  QZWFirewallEntry_s entry;
  // Zeroing ends the strings copied in below and leaves entry.name empty. The name blacklist_2
  // found afterwards therefore does not come from the caller's entry.
  memset(&entry, 0, sizeof(entry));
  strcpy(entry.startIp, "127.0.0.1");
  strcpy(entry.endIp, "127.0.0.5");
  strcpy(entry.desc, "office");
  // The section number counts from 1 while the model's array counts from 0: number 2 becomes
  // "blacklist_2" and is found at blacklist[1].
  m = Done(ctx->DevReqAddFirewallSection(&id, &kSystemCam, QZW_FIREWALL_BLACK, 2, &entry), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  fw = Firewall();
  ASSERT_EQ(2, fw.blacklistCount);
  EXPECT_STREQ("blacklist_2", fw.blacklist[1].name);
  EXPECT_STREQ("office", fw.blacklist[1].desc);

  m = Done(ctx->DevReqSetFirewallStatus(&id, &kSystemCam, 1, 1), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  fw = Firewall();
  EXPECT_EQ(1, fw.enabled);
  EXPECT_EQ(1, fw.filterMode);
  EXPECT_EQ(2, fw.blacklistCount);  // the switch's answer leaves the lists

  // Also a section number counted from 1: 2 is the entry just added, and the camera's first entry
  // stays. The last argument of the delete is the length of this array.
  const int32_t gone[] = {2};
  m = Done(ctx->DevReqDeleteFirewallSection(&id, &kSystemCam, gone, QZW_FIREWALL_BLACK, 1), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  fw = Firewall();
  EXPECT_EQ(1, fw.blacklistCount);
  EXPECT_EQ(1, fw.enabled);  // the list read keeps the stored switch

  // A refused entry fails at once: nothing reaches the device.
  int before = Count("\"add\"");
  // Two octets are not a full IPv4 address. The post itself still succeeds, so Done is used and
  // the failure arrives as the task's one result.
  strcpy(entry.startIp, "10.2");
  m = Done(ctx->DevReqAddFirewallSection(&id, &kSystemCam, QZW_FIREWALL_BLACK, 3, &entry), id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed", TextOf(m));
  EXPECT_EQ(before, Count("\"add\""));
  // A count of 17 is refused by the return value, with no message to wait for. The array holds a
  // single number, so the count has to be turned down before the array is read.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqDeleteFirewallSection(&id, &kSystemCam, gone, QZW_FIREWALL_BLACK, 17));
}

// One request function of the system and network settings: what the
// camera received, the result's text and what the model keeps.
struct SettingsRow {
  const char* name;
  // Must write the new id through the pointer it is given, because Check waits on that variable.
  std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
  const char* body;  // nullptr: the task asks nothing of the camera
  const char* text;
  // Called with the list lock held, so it reads the model directly and must not post a request or
  // wait for a result. A row whose function just returns true checks the request and the text, not
  // the model.
  std::function<bool(IPCDEVICE*)> kept;
  bool reread = false;  // the lists may be read again, so that the model follows the camera
};

class SystemSettingsRows : public SystemSettingsEndToEnd {
 protected:
  // Runs one row from post to model. The body is compared whole and not by a part, so a field
  // added to a request, or a changed order of fields, fails the row.
  void Check(const SettingsRow& c) {
    SCOPED_TRACE(c.name);
    // A session first, so each request goes out once.
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, Done(ctx->DevReqGetDeviceClockInfo(&id, &kSystemCam), id).iParam0);
    // Serves as a count and as an index. With 3 requests before and 5 after, 2 were sent: seen[3]
    // is the row's own request and seen.back(), which is seen[4], is the read that followed it.
    const size_t before = peer.RequestsOf("cam").size();
    QZMESSAGE m = Done(c.post(ctx.get(), &id), id);
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.text, TextOf(m));
    std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
    const size_t sent = seen.size() - before;
    // Three cases: a row without a body must send nothing; a reread row may send two, the second
    // being a get; anything else must send exactly one. A reread row that sent only one request is
    // accepted by the last branch, and three requests fail for every row.
    if (c.body == nullptr) {
      EXPECT_EQ(0u, sent);
    } else if (c.reread && sent == 2) {
      EXPECT_TRUE(taskkit::Has(seen.back().body, "\"method\":\"get\""));
    } else {
      EXPECT_EQ(1u, sent);
    }
    // The test on sent keeps seen[before] inside the vector when nothing arrived; the count above
    // has already failed by then.
    if (c.body != nullptr && sent > 0) { EXPECT_TRUE(seen[before].body == c.body); }
    EXPECT_TRUE(taskkit::UnderListLock(ctx.get(), cam, [&](IPCDEVICE* d) { return c.kept(d); }));
  }
};

// Takes no lock of its own. The rows call it from their kept functions, where Check already holds
// the list lock; a call from elsewhere has to take the lock first.
QZWPlatformBind_s Bound(IPCDEVICE* d) {
  QZWPlatformBind_s b;
  memcpy(&b, d->GetSettings()->platformBound, sizeof(b));
  return b;
}
// Same rule as Bound: the caller holds the list lock.
QZWUpnpcInfo_s Upnpc(IPCDEVICE* d) {
  QZWUpnpcInfo_s u;
  memcpy(&u, d->GetSettings()->upnpcInfo, sizeof(u));
  return u;
}

// The third field names the section to overwrite and ends up as the key in the request body. It
// has to be an entry the camera already has, since the row expects the count to stay at 1.
const QZWFirewallEntry_s kEntry = {"127.0.0.12", "127.0.0.18", "blacklist_1", "lab-2"};

// All rows run in this order against one camera in one test, so a row sees what the earlier ones
// left. The UPnP read expects mode 0 and has to stay before the UPnP set, which leaves mode 1.
const SettingsRow kSettingsRows[] = {
    {"UPnP read", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetUpnpcInfo(id, &kSystemCam); },
     "{\"method\":\"get\",\"upnpc\":{\"table\":[\"upnp_status\"],\"name\":[\"upnpc_info\"]}}", "Success",
     [](IPCDEVICE* d) { return Upnpc(d).enabled == 1 && Upnpc(d).mode == 0; }},
    {"UPnP set", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetUpnpcInfo(id, &kSystemCam, 1, 1); },
     "{\"method\":\"set\",\"upnpc\":{\"upnpc_info\":{\"enabled\":\"on\",\"mode\":\"manual\"}}}", "Success",
     [](IPCDEVICE* d) { return Upnpc(d).enabled == 1 && Upnpc(d).mode == 1; }},
    {"uplink read", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetWifiConnectionInfo(id, &kSystemCam); },
     "{\"method\":\"do\",\"network\":{\"get_connection_type\":\"null\"}}", "Success", [](IPCDEVICE* d) {
       QZWConnectionInfo_s w;
       memcpy(&w, d->GetWifiConnectionInfo(), sizeof(w));
       return w.linkType == 1 && strcmp(w.ssid, "office-net") == 0 && w.rssi == 3;
     }},
    {"PPPoE connect", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetDeviceWanPPPoEConnect(id, &kSystemCam, 1); },
     "{\"method\":\"do\",\"network\":{\"change_wan_status\":{\"proto\":\"0\",\"operate\":\"connect\"}}}", "Success",
     [](IPCDEVICE*) { return true; }},
    {"access point password",
     [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetApPassword(id, &kSystemCam, "Ap-key-1234"); },
     "{\"method\":\"set\",\"wlan\":{\"default_ap\":{\"key\":\"Ap-key-1234\"}}}", "Set Wi-Fi password successfully.",
     [](IPCDEVICE*) { return true; }},
    {"firewall entry", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFirewallSection(id, &kSystemCam, &kEntry); },
     "{\"method\":\"set\",\"firewall\":{\"blacklist_1\":{\"start_ip\":\"127.0.0.12\",\"end_ip\":\"127.0.0.18\","
     "\"desc\":\"lab-2\"}}}",
     "Success",
     [](IPCDEVICE* d) {
       static QZWFirewallConfig_s fw;
       memcpy(&fw, d->GetFirewall(), sizeof(fw));
       // The count of 1 shows that the entry was replaced and not appended; desc and startIp show
       // that the new values arrived.
       return fw.blacklistCount == 1 && strcmp(fw.blacklist[0].desc, "lab-2") == 0 &&
              strcmp(fw.blacklist[0].startIp, "127.0.0.12") == 0;
     },
     true},
    {"alias", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqModifyDeviceAlias(id, &kSystemCam, "Porch-2"); },
     "{\"method\":\"set\",\"system\":{\"sys\":{\"dev_alias\":\"Porch-2\"}}}", "Modify device name successfully.",
     [](IPCDEVICE* d) { return strcmp(d->GetAlias(), "Porch-2") == 0; }},
    {"unbind", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqUnbind(id, &kSystemCam); },
     "{\"method\":\"do\",\"cloud_config\":{\"unbind\":\"null\"}}", "Success", [](IPCDEVICE*) { return true; }},
    // A setting of the tool: nothing goes to the camera; of the two
    // channels, the one the camera does not report is hidden.
    {"inactive channels hidden",
     [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetIsHideInactiveChannel(id, &kSystemCam, 1); }, nullptr,
     "Success", [](IPCDEVICE* d) {
       // The hidden flags are characters, '0' or '1', one for each channel. The local list's
       // channels start at index 0, so channel 1 is [1]; the cloud list's are further up in the
       // same string.
       return d->GetHideInactiveFor(IPC_LIST_LOCAL) == 1 && d->GetChannelsHidden()[1] == '1' &&
              d->GetChannelsHidden()[0] == '0';
     }},
};

TEST_F(SystemSettingsRows, EachRequestReachesTheCameraAndTheModelWithOneResult) {
  taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) {
    // Gives the last row something to hide: channel 0 is marked as added and channel 1 is not, so
    // hiding the inactive ones must set the flag of channel 1 alone.
    for (int32_t i = 0; i < 2; ++i) {
      IPCChannel* c = new IPCChannel();
      c->SetChannelId(i);
      c->SetAdded(i == 0 ? 1 : 0);
      // A nonzero answer means the list did not take the channel, so it is still owned here and
      // has to be deleted. After a 0 it belongs to the list.
      if (d->GetChannelList()->Append(c) != 0) delete c;
    }
    return 0;
  });
  for (const SettingsRow& c : kSettingsRows) Check(c);
}

// The binding's switch travels as the device's names "off" and "on".
TEST_F(SystemSettingsRows, ThePlatformBindingIsReadAndSetWithItsSwitchAsOffAndOn) {
  // The rows ask for the module of the same name, so the flag in the device's spec is switched on
  // before they run.
  taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetModuleSpec(-1)->qums_config = 1; });
  // Static because the set row's lambda captures nothing and still takes the address of this
  // record; with an automatic variable it would not compile.
  static const QZWPlatformBind_s bind = {1, "vms.test.example", 7100, "m-2", "site"};
  // The read row has to come first: it expects the camera's starting values, switch off and port
  // 7000, which the set row replaces with on and 7100.
  const SettingsRow rows[] = {
      {"read", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetDevicePlatformBound(id, &kSystemCam, 1); },
       "{\"method\":\"get\",\"qums_config\":{\"name\":[\"qums_info\"]}}", "Success", [](IPCDEVICE* d) {
         QZWPlatformBind_s b = Bound(d);
         return b.enable == 0 && strcmp(b.server, "platform.test.example") == 0 && b.port == 7000 &&
                strcmp(b.mfrsId, "m-1") == 0;
       }},
      {"set", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetDevicePlatformBound(id, &kSystemCam, 1, &bind); },
       "{\"method\":\"set\",\"qums_config\":{\"qums_info\":{\"enable\":\"on\",\"server\":\"vms.test.example\","
       "\"port\":\"7100\",\"mfrs_id\":\"m-2\",\"comment\":\"site\"}}}",
       "Success", [](IPCDEVICE* d) { return Bound(d).enable == 1 && Bound(d).port == 7100; }},
  };
  for (const SettingsRow& c : rows) Check(c);
}

// The camera's network and system documents as the device keeps them, read
// into the model: addresses as numbers, the first octet highest; names by
// their position in the device's list.
TEST_F(SystemSettingsRows, TheDocumentsAreReadBackAsTheDeviceKeepsThem) {
  // The kept functions here check field by field with EXPECT and then return true, so a mismatch
  // names the field instead of just failing the row.
  const SettingsRow rows[] = {
      {"static address",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetDeviceWanType(id, &kSystemCam, QZW_WAN_STATIC); },
       "{\"method\":\"get\",\"protocol\":{\"name\":[\"static\"]}}", "Success", [](IPCDEVICE* d) {
         QZWWanStatic_s w;
         memcpy(&w, d->GetSettings()->wanType, sizeof(w));
         EXPECT_EQ(0x7F000040u, w.ipaddr);
         EXPECT_EQ(0x7F000040u, w.facIpaddr);
         EXPECT_EQ(0xFFFFFF00u, w.netmask);
         EXPECT_EQ(0x7F000001u, w.gateway);
         EXPECT_EQ(0x7F000035u, w.priDns);
         EXPECT_EQ(0x7F000036u, w.sndDns);
         // proto and wanType number the same choice differently: static is 2 in one and 1 in the
         // other, DHCP is 3 and 2. A value of one must not be compared with the other.
         EXPECT_EQ(2, w.proto);    // static
         EXPECT_EQ(1, w.wanType);  // static
         EXPECT_EQ(1500, w.mtu);
         return true;
       }},
      {"DHCP", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetDeviceWanType(id, &kSystemCam, QZW_WAN_DHCP); },
       "{\"method\":\"get\",\"protocol\":{\"name\":[\"dhcp\"]}}", "Success", [](IPCDEVICE* d) {
         QZWWanDhcp_s w;
         // The static, DHCP and PPPoE structs are all read from this one block, so it has to be
         // taken as the struct of the last read. After this row the static values are no longer
         // there.
         memcpy(&w, d->GetSettings()->wanType, sizeof(w));
         EXPECT_EQ(1, w.dnsMode);  // dynamic
         EXPECT_STREQ("camera", w.hostname);
         EXPECT_EQ(3, w.proto);    // dhcp
         EXPECT_EQ(2, w.wanType);  // dhcp
         EXPECT_EQ(1500, w.mtu);
         return true;
       }},
      {"WAN status", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetDeviceNetStatus(id, &kSystemCam); },
       "{\"method\":\"get\",\"network\":{\"name\":[\"wan_status\"]}}", "Success", [](IPCDEVICE* d) {
         QZWWanStatus_s w;
         memcpy(&w, d->GetSettings()->wanStatus, sizeof(w));
         // Yet another numbering: DHCP is 0 in the status, but 3 in the proto of the DHCP block
         // above.
         EXPECT_EQ(0, w.proto);  // dhcp
         EXPECT_EQ(1, w.linkStatus);
         EXPECT_EQ(0, w.pppoeLinkStatus);
         // The octets 02-0A-0B-00-00-01 as one number, the first octet highest like the addresses.
         // It takes 48 bits, hence the LL constant.
         EXPECT_EQ(0x020A0B000001LL, w.macaddr);
         EXPECT_EQ(0x7F000001u, w.ipaddr);
         EXPECT_EQ(0xFF000000u, w.netmask);
         EXPECT_EQ(0x7F000035u, w.priDns);
         EXPECT_EQ(86400, w.upTime);
         EXPECT_EQ(1, w.phyLinkStatus);
         return true;
       }},
      {"timed reboot", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetRebootInfo(id, &kSystemCam); },
       "{\"method\":\"get\",\"timing_reboot\":{\"name\":[\"reboot\"]}}", "Get scheduled reboot information successfully. ",
       [](IPCDEVICE* d) {
         QZWTimingReboot_s r;
         memcpy(&r, d->GetSettings()->timingReboot, sizeof(r));
         EXPECT_EQ(0, r.enabled);
         EXPECT_EQ(0, r.day);
         EXPECT_STREQ("03:00", r.time);
         return true;
       }},
  };
  for (const SettingsRow& c : rows) Check(c);
}

TEST_F(SystemSettingsEndToEnd, TheTimedRebootIsSetAndReadBackAndARefusedDaySendsNothing) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqTimingReboot(&id, &kSystemCam, 1, 6, "04:30"), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Set scheduled reboot successfully.", TextOf(m));
  m = Done(ctx->DevReqGetRebootInfo(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWTimingReboot_s plan = Block<QZWTimingReboot_s>(cam->GetSettings()->timingReboot);
  EXPECT_EQ(1, plan.enabled);
  EXPECT_EQ(6, plan.day);
  EXPECT_STREQ("04:30", plan.time);

  // Taken after the set and the read, both of which carry this name, so an unchanged count means
  // the refused day sent nothing.
  int sets = Count("timing_reboot");
  // Day 8 passes the request function and is turned down later, so the failure comes as a message
  // with its text.
  m = Done(ctx->DevReqTimingReboot(&id, &kSystemCam, 1, 8, "04:30"), id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to set scheduled reboot.", TextOf(m));
  EXPECT_EQ(sets, Count("timing_reboot"));
  // The overlong time is refused earlier than the day was: the return value tells it and no
  // message follows, so Done is not used.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqTimingReboot(&id, &kSystemCam, 1, 1, "a time far too long"));
}

TEST_F(SystemSettingsEndToEnd, ClockUpnpAndWanAreReadIntoTheModel) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetDeviceClockInfo(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Get device time information successfully.", TextOf(m));
  QZWClockInfo_s clock = Block<QZWClockInfo_s>(cam->GetClockInfo());
  // 1767254400 is 2026-01-01 08:00:00 UTC: midnight of that day is 1767225600, and eight hours add
  // 28800.
  EXPECT_EQ(1767254400, clock.secondsFrom1970);
  EXPECT_STREQ("Europe/London", clock.zoneId);
  EXPECT_STREQ("time.test.example", clock.server);

  m = Done(ctx->DevReqSetUpnpPort(&id, &kSystemCam, 19000, 3), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  m = Done(ctx->DevReqGetUpnpcStatus(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWUpnpStatus_s upnp = Block<QZWUpnpStatus_s>(reinterpret_cast<const uint8_t*>(cam->GetSettings()->upnpStatus));
  EXPECT_EQ(8080, upnp.mappings[0].extPort);
  EXPECT_EQ(8000, upnp.mappings[2].innerPort);  // the device's fourth mapping
  // Mapping 3 was taken above, while 2 is refused before anything is posted. These numbers are not
  // indexes into the model's array, where index 2 holds the device's fourth mapping.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetUpnpPort(&id, &kSystemCam, 19000, 2));

  m = Done(ctx->DevReqGetDeviceNetStatus(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWWanStatus_s wan = Block<QZWWanStatus_s>(cam->GetSettings()->wanStatus);
  EXPECT_EQ(1, wan.linkStatus);
  EXPECT_EQ(0, wan.proto);
}

TEST_F(SystemSettingsEndToEnd, TheWanAddressAndTheAccessPointAreReadOnceFromARun) {
  // A read from a run does not log in again: a task's request logs in first.
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetRebootInfo(&id, &kSystemCam), id);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "reply", "nth": 1, "times": 1, "match": "wan_status",
                                   "reply": {"error_code": 0, "network": {"wan_status": {"ipaddr": "127.0.0.9"}}}}])"));
  // Starts as an error, so that a 0 afterwards must have been written by the call. It is set back
  // before the second call for the same reason.
  int32_t status = IPC_ERR;
  // Works without an id or a message: the call returns when the read is finished, and the outcome
  // is in the return value and in status.
  EXPECT_EQ(IPC_OK, ctx->DoGetWanStatus(&status, cam, kSystemCam));
  EXPECT_EQ(0, status);
  status = IPC_ERR;
  EXPECT_EQ(IPC_OK, ctx->DoGetWlanApInfo(&status, cam, kSystemCam));
  EXPECT_EQ(0, status);
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  // Compared before Unlock because the strings belong to the device and could be rewritten once
  // the lock is gone.
  EXPECT_STREQ("127.0.0.9", cam->GetIP());
  EXPECT_STREQ("camera-ap", cam->GetSSID());
  list->Unlock();
  EXPECT_EQ(1, Count("wan_status"));
  EXPECT_EQ(1, Count("default_ap"));
}

TEST_F(SystemSettingsEndToEnd, HiddenChannelThreeOfTheCloudListIsSaved) {
  const IPCDeviceId cloudKey{0x020A0B000077, IPC_LIST_CLOUD, -1};
  IPCDEVICE* d = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), cloudKey, 1, kSystemCamPassword);
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqSetIsHideChannel(&id, &cloudKey, 1, 3), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  // The cloud list's flags start at 256, so its channel 3 is at 256 + 3 = 259. Index 3 is the
  // local list's channel 3 and must stay '0'.
  EXPECT_EQ('1', d->GetChannelsHidden()[259]);
  EXPECT_EQ('0', d->GetChannelsHidden()[3]);
  list->Unlock();
  // A channel outside the list's half is refused, not reported done.
  m = Done(ctx->DevReqSetIsHideChannel(&id, &cloudKey, 1, 300), id);
  EXPECT_NE(IPC_OK, m.iParam0);
  IPCDEVICE::Release(d);
}

TEST_F(SystemSettingsEndToEnd, ADeviceErrorAnExpiredSessionAndAResetOfTheLocalList) {
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40101, "match": "config_recovery"}])"));
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqRecoverIPCConfig(&id, &kSystemCam, 5), id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  // The result code says only that the device refused; the camera's own code travels beside it in
  // llParam.
  EXPECT_EQ(-40101, m.llParam);

  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "\"reset\""}])"));
  m = Done(ctx->DevReqReset(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Reset to factory settings successfully.", TextOf(m));
  EXPECT_EQ(2, Count("\"reset\""));  // the refused one and one resend
  // A device of the local list keeps its password.
  EXPECT_EQ(kSystemCamPassword, taskkit::LockedPassword(ctx.get(), cam));
}

TEST_F(SystemSettingsEndToEnd, NoAnswerIsATimeoutOnTheEnginesClock) {
  uint32_t id = 0;
  // A session first, so the wait is the request's own.
  ASSERT_EQ(IPC_OK, Done(ctx->DevReqGetDeviceClockInfo(&id, &kSystemCam), id).iParam0);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "timing_reboot"}])"));
  // Stopped only after the session exists, so the login above still runs on the real clock.
  PlatClockSetManual(1);
  ASSERT_EQ(IPC_OK, ctx->DevReqGetRebootInfo(&id, &kSystemCam));
  // Time may move only once the camera has the request; otherwise the clock could run ahead of the
  // wait being tested.
  EXPECT_TRUE(kit::Eventually([&] { return Count("timing_reboot") > 0; }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: get the scheduled reboot information.", TextOf(m));
}

TEST_F(SystemSettingsEndToEnd, ADeviceThatLeftItsListIsNotFound) {
  // Nothing is listed under this id, so both functions fail at the lookup with a return value, and
  // there is no result to wait for.
  const IPCDeviceId gone{0x020A0B0000FF, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetFirewall(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqReset(&id, &gone));
}

}  // namespace

namespace {

// The executor's clock tasks, against the same camera (the reboot has its
// own suite: system_reboot_progress_thread_test.cpp).
using SystemClockEndToEnd = SystemSettingsEndToEnd;

TEST_F(SystemClockEndToEnd, AClockFarOffIsSetAndAManualClockTakesItsDate) {
  uint32_t id = 0;
  // The stand-in's clock reads 2026-01-01 08:00: far from this computer's.
  // Its callers are tasks: the result comes on internal-appout.
  ASSERT_EQ(IPC_OK, ctx->DevReqUpdateTime(&id, &kSystemCam));
  QZMESSAGE m;
  QZMessageClear(&m);
  // Done would not find this result, as it comes on the internal queue, chosen by the 1. The wait
  // therefore names that queue and has a limit of its own.
  ASSERT_EQ(IPC_OK, IPCUtils::WaitForResult(id, 20000, &m, ctx->GetAppOutQueue(1)));
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, Count("timing_mode"));
  EXPECT_EQ(1, Count("set_date"));

  QZWClockInfo_s clock;
  memset(&clock, 0, sizeof(clock));
  clock.timingMode = 1;
  // 1767300000 is 2026-01-01 20:40:00 UTC, different from the camera's starting time, so finding
  // it in a request shows that the caller's date was sent.
  clock.secondsFrom1970 = 1767300000;
  m = Done(ctx->DevReqSetDeviceClockInfo(&id, &kSystemCam, &clock), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  // The count runs over the whole test: one from the update above and one from this set.
  EXPECT_EQ(2, Count("timing_mode"));
  EXPECT_EQ(1, Count("1767300000"));
}

}  // namespace

namespace {

// The DHCP change: set, the device's address asked for until it has one, the
// request object rebound on the handler thread, the static address released.
using SystemWanEndToEnd = SystemSettingsEndToEnd;

TEST_F(SystemWanEndToEnd, DhcpAsksUntilTheDeviceHasAnAddressThenRebindsAndReleases) {
  // The first two questions are answered "still waiting".
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "reply", "nth": 1, "times": 2, "match": "get_dhcp_ip",
                                   "reply": {"error_code": 0, "network": {"result": "waiting"}}}])"));
  QZWWanDhcp_s dhcp;
  memset(&dhcp, 0, sizeof(dhcp));
  dhcp.mtu = 1500;
  dhcp.wanType = 1;
  uint32_t id = 0;
  // Set before the post, so the pauses between the questions pass on the manual clock, which the
  // helper below moves on, and not in real time.
  PlatClockSetManual(1);
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceWanDHCP(&id, &kSystemCam, &dhcp));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 80));
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // Two questions get the "waiting" reply and the third reaches the camera's normal answer: 2 + 1
  // = 3.
  EXPECT_EQ(3, Count("get_dhcp_ip"));
  EXPECT_EQ(1, Count("release_static_ip"));
  // The release came after the last question, through the new request object.
  std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
  // Both start at 0 and the loop keeps the last match of each. If neither request was sent, 0 < 0
  // is false and the check below still fails.
  size_t lastAsk = 0, release = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (taskkit::Has(seen[i].body, "get_dhcp_ip")) lastAsk = i;
    if (taskkit::Has(seen[i].body, "release_static_ip")) release = i;
  }
  EXPECT_LT(lastAsk, release);
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_EQ(0, list->Lock());
  EXPECT_EQ(1, cam->IsOnline(IPC_LIST_LOCAL));
  list->Unlock();
}

TEST_F(SystemWanEndToEnd, APppoeSetCarriesItsPasswordToTheDeviceAndNowhereElse) {
  const char kSecret[] = "Dsl-Secret-93";
  kit::LogCapture engineLog("orvex-pppoe-log-", QZWLOG_MOD_ENGINE);
  // The comm core builds and sends the request, so its log is switched on as well; with the
  // engine's log alone the check at the end would miss it.
  QZWLogSetModule(1, QZWLOG_MOD_COMM);
  ASSERT_TRUE(engineLog.Opened());
  QZWWanPppoe_s pppoe;
  memset(&pppoe, 0, sizeof(pppoe));
  // Copies at most size - 1 bytes into a zeroed field, so the string always ends inside it.
  strncpy(pppoe.username, "dsl-user", sizeof(pppoe.username) - 1);
  strncpy(pppoe.password, kSecret, sizeof(pppoe.password) - 1);
  pppoe.dialMode = 1;
  pppoe.mtu = 1480;
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqSetDeviceWanPPPoE(&id, &kSystemCam, &pppoe), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(std::string::npos, TextOf(m).find(kSecret));
  // The device took it (the set is sent again after the one re-login), and
  // a read gives the user back.
  int carried = 0;
  for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam"))
    if (taskkit::Has(r.body, "\"pppoe\"") && taskkit::Has(r.body, kSecret)) ++carried;
  EXPECT_GE(carried, 1);
  m = Done(ctx->DevReqGetDeviceWanType(&id, &kSystemCam, QZW_WAN_PPPOE), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWWanPppoe_s read = Block<QZWWanPppoe_s>(cam->GetSettings()->wanType);
  EXPECT_STREQ("dsl-user", read.username);
  EXPECT_EQ(1480, read.mtu);
  EXPECT_EQ(1, read.dialMode);
  // The block read back also has a password field. explicit_bzero is used because the compiler may
  // drop a plain memset on a variable that is not read again.
  explicit_bzero(&read, sizeof(read));
  // Neither the engine's nor the comm core's log saw it.
  const std::string text = engineLog.Text();
  // Without this an empty capture would pass the next check and prove nothing.
  EXPECT_FALSE(text.empty());
  EXPECT_TRUE(text.find(kSecret) == std::string::npos);
}

// No request carries a batch change: nothing is sent, and the caller gets
// the one result of the task, a failure with the text of one device or of
// several.
TEST_F(SystemWanEndToEnd, ABatchNetworkChangeSendsNothingAndIsNotASuccess) {
  const char macs[2][33] = {"02-0A-0B-00-00-01", "02-0A-0B-00-00-02"};
  struct Case {
    // The count picks the text: 1 gives the message for a single device, 2 the one for a batch.
    int32_t count;
    const char* text;
  } cases[] = {{1, "Failed to set up the network."}, {2, "Failed to set network in batches."}};
  for (const Case& c : cases) {
    const size_t before = peer.RequestsOf("cam").size();
    uint32_t id = 0;
    QZMESSAGE m = Done(ctx->DevReqBatchSetNetConfig(&id, macs, c.count, "127.0.0.2", "255.0.0.0", "127.0.0.1"), id);
    EXPECT_EQ(IPC_ERR, m.iParam0) << c.count;
    EXPECT_EQ(c.text, TextOf(m));
    EXPECT_EQ(before, peer.RequestsOf("cam").size());
  }
  // Set to 7 beforehand so that the 0 expected below shows the refused call cleared it.
  uint32_t id = 7;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqBatchSetNetConfig(&id, macs, 0, "127.0.0.2", "255.0.0.0", "127.0.0.1"));
  EXPECT_EQ(0u, id);
}

}  // namespace

namespace {

// The device's logs: cleared, a download address into the caller's buffer,
// one page of lines into the device model.
using SystemLogsEndToEnd = SystemSettingsEndToEnd;

TEST_F(SystemLogsEndToEnd, TheLogIsClearedADownloadAddressGivenAndAPageRead) {
  uint32_t id = 0;
  // A session first, so each request below is sent once.
  ASSERT_EQ(IPC_OK, Done(ctx->DevReqGetDeviceClockInfo(&id, &kSystemCam), id).iParam0);
  QZMESSAGE m = Done(ctx->DevReqCleanLog(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, Count("syslog_clean"));

  char url[QZW_LOG_URL_SIZE];
  // Filled without a terminator, so the comparison below holds only if the task wrote both the
  // address and its closing zero.
  memset(url, 'x', sizeof(url));
  m = Done(ctx->DevReqDownloadLog(&id, &kSystemCam, 100, 200, 1, url), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_STREQ("/logs/syslog.tar", url);
  EXPECT_EQ(1, Count("\"start_time\":\"100\""));

  QZWLogPage_s record;
  memset(&record, 0, sizeof(record));
  const QZWLogQuery_s query = {100, 200, 1, 8, 0};
  // The query goes in through the record's caller bytes. The page stored in the model must carry
  // the same bytes, which ties the lines to the question asked.
  memcpy(record.caller, &query, sizeof(query));
  m = Done(ctx->DevReqGetDeviceLog(&id, &kSystemCam, &record), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWLogPage_s stored = Block<QZWLogPage_s>(cam->GetDeviceLog());
  EXPECT_EQ(0, memcmp(stored.caller, &query, sizeof(query)));
  EXPECT_EQ(3, stored.total);
  EXPECT_EQ(2, stored.entries[0].level);
  EXPECT_STREQ(" disk full", stored.entries[0].text);
  EXPECT_EQ(0, stored.entries[2].level);
  EXPECT_STREQ(" boot", stored.entries[2].text);
  // The total is 3, so index 3 is the first one past the last line and must be empty.
  EXPECT_STREQ("", stored.entries[3].text);
}

TEST_F(SystemLogsEndToEnd, ADownloadWithoutABufferIsRefusedAndSendsNothing) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqDownloadLog(&id, &kSystemCam, 100, 200, 1, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetDeviceLog(&id, &kSystemCam, nullptr));
  EXPECT_EQ(0, Count("download_logs"));
}

}  // namespace

namespace {

// Daylight saving read into the model and written, the time zone set.
using SystemZoneEndToEnd = SystemSettingsEndToEnd;

TEST_F(SystemZoneEndToEnd, DaylightSavingIsReadAndWrittenAndTheZoneSet) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetDSTInfo(&id, &kSystemCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  QZWDstConfig_s dst = Block<QZWDstConfig_s>(cam->GetDSTInfo());
  EXPECT_EQ(0, dst.enabled);
  EXPECT_EQ(60, dst.savings);
  EXPECT_EQ(10, dst.endMonth);

  // Changes two fields of the copy just read, so the others keep values that came from the camera.
  dst.enabled = 1;
  dst.startMonth = 4;
  m = Done(ctx->DevReqSetDSTInfo(&id, &kSystemCam, &dst), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1, Count("\"start_month\":\"4\""));
  m = Done(ctx->DevReqGetDSTInfo(&id, &kSystemCam), id);
  EXPECT_EQ(4, Block<QZWDstConfig_s>(cam->GetDSTInfo()).startMonth);

  std::string zone = "Europe/Paris", text = "UTC+01:00";
  // Done is not used here, because the caller's string has to be overwritten between the post and
  // the wait.
  ASSERT_EQ(IPC_OK, ctx->DevReqSetTimeZone(&id, &kSystemCam, zone.c_str(), text.c_str()));
  zone.assign(40, 'q');  // the task has its own copy
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // The slash travels percent-encoded as %2f. Had the task kept the caller's pointer, the body
  // could show the q's written above instead.
  EXPECT_EQ(1, Count("Europe%2fParis"));
}

TEST_F(SystemZoneEndToEnd, ARefusedMonthFailsAtOnceAndATooLongZoneIsNotCut) {
  uint32_t id = 0;
  // Reading first gives a complete record in which only the month is then wrong, so the refusal
  // can be put down to the 13.
  ASSERT_EQ(IPC_OK, Done(ctx->DevReqGetDSTInfo(&id, &kSystemCam), id).iParam0);
  QZWDstConfig_s dst = Block<QZWDstConfig_s>(cam->GetDSTInfo());
  dst.startMonth = 13;
  QZMESSAGE m = Done(ctx->DevReqSetDSTInfo(&id, &kSystemCam, &dst), id);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_EQ(0, Count("\"method\":\"set\""));
  // The zone is one run of the same letter, so even a shortened one would show up in the search
  // for "zzzz" below.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetTimeZone(&id, &kSystemCam, std::string(129, 'z').c_str(), "UTC"));
  EXPECT_EQ(0, Count("zzzz"));
}

}  // namespace

// orvex-test-label: tsan
// The onboarding context: the reply timing rounded to whole seconds, the
// Wi-Fi texts, the scanned list's order and bound, the broadcast sender
// aimed at a loopback port, and the app context's onboarding code rules
// (each field both ways), its code store and its first-use creation.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/udp_client.h"

namespace {

// Fields not set here stay zero from the empty braces. snprintf cuts a name that does not fit and
// still terminates it.
QZWOnboardWifiInfo OnbAp(const char* ssid, int64_t bssid, int32_t rssi) {
  QZWOnboardWifiInfo a{};
  snprintf(a.ssid, sizeof(a.ssid), "%s", ssid);
  a.bssid = bssid;
  a.rssi = rssi;
  return a;
}

TEST(OnboardContext, TheReplyTimeGivesWholeWaitSecondsRoundedUp) {
  struct Case {
    // The seconds are the milliseconds rounded up: 1000 stays 1, 1001 gives 2 and 20500 gives 21.
    // Zero and negative waits give 0, not a negative count.
    int32_t ms, seconds;
  } cases[] = {{1, 1}, {1000, 1}, {1001, 2}, {20500, 21}, {0, 0}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    IPCONBOARDCONTEXT onboard;
    // Six different bytes, so a swapped or dropped byte would show in the MAC text below.
    WifiConnectResult reply{c.ms, 1, 0x0A0B0C0D0E0FLL};
    ASSERT_EQ(0, onboard.SetWaitTime(&reply));
    EXPECT_EQ(c.seconds, onboard.GetWaitSeconds());
    // No row expects -1, so a getter that returns without writing its argument fails here.
    int32_t ms = -1, word = -1;
    onboard.GetReplyWaitTime(&ms);
    onboard.GetReplyWord(&word);
    // A negative wait already reads as 0 in milliseconds, not just after the conversion to
    // seconds.
    EXPECT_EQ(c.ms > 0 ? c.ms : 0, ms);
    EXPECT_EQ(1, word);
    char mac[IPC_MAC_TEXT_BYTES] = {};
    onboard.GetDeviceMacText(mac);
    EXPECT_STREQ("0A-0B-0C-0D-0E-0F", mac);
  }
}

TEST(OnboardContext, WifiTextsNullReadsEmptyAndLongOnesAreCut) {
  IPCONBOARDCONTEXT onboard;
  // The arrays start non-empty, so an empty result further down has to come from the getter
  // writing it.
  char ssid[IPC_ONBOARD_SSID_BYTES] = "x", key[IPC_ONBOARD_KEY_BYTES] = "x";
  onboard.SetWifiTexts("home", "secret-key-1");
  onboard.GetWifiTexts(ssid, key);
  EXPECT_STREQ("home", ssid);
  EXPECT_STREQ("secret-key-1", key);
  onboard.SetWifiTexts(nullptr, nullptr);
  onboard.GetWifiTexts(ssid, key);
  EXPECT_STREQ("", ssid);
  EXPECT_STREQ("", key);
  // Both texts are longer than their fields. The name is cut to 32 characters, the longest SSID
  // Wi-Fi allows, and the key to 63, the longest WPA passphrase.
  const std::string longName(40, 'n'), longKey(80, 'k');
  onboard.SetWifiTexts(longName.c_str(), longKey.c_str());
  onboard.GetWifiTexts(ssid, key);
  EXPECT_EQ(std::string(32, 'n'), ssid);
  EXPECT_EQ(std::string(63, 'k'), key);
}

// Each single getter gives its own stored text and leaves the other
// field of the caller alone.
TEST(OnboardContext, SsidAndKeyGettersReadOneStoredTextEach) {
  IPCONBOARDCONTEXT onboard;
  const std::string longName(40, 'n');
  // The wanted texts are std::string so that EXPECT_EQ compares characters; two char pointers
  // would be compared as addresses.
  struct Row {
    const char* ssid;
    const char* key;
    std::string wantSsid;
    std::string wantKey;
  } rows[] = {
      {"home", "secret-key-1", "home", "secret-key-1"},
      {nullptr, nullptr, "", ""},
      {longName.c_str(), "k", std::string(32, 'n'), "k"},
  };
  for (const Row& row : rows) {
    // One context serves every row, so the null row also shows that the texts of the row before it
    // are cleared.
    onboard.SetWifiTexts(row.ssid, row.key);
    char ssid[IPC_ONBOARD_SSID_BYTES] = "x", key[IPC_ONBOARD_KEY_BYTES] = "x";
    EXPECT_EQ(0, onboard.GetWifiSsid(ssid));
    EXPECT_EQ(row.wantSsid, ssid);
    EXPECT_EQ(0, onboard.GetWifiKey(key));
    EXPECT_EQ(row.wantKey, key);
  }
}

TEST(OnboardContext, TheScannedListIsOrderedByStrengthAndBounded) {
  IPCONBOARDCONTEXT onboard;
  // The weaker one comes first, so the order read back below must come from sorting and not from
  // insertion.
  QZWOnboardWifiInfo two[] = {OnbAp("weak", 1, -70), OnbAp("strong", 2, -40)};
  // The list is changed between Lock and Unlock, and the getters are called after the lock is
  // released.
  onboard.Lock();
  // The result is the size of the whole list, not the number added: the second call passes one
  // known entry and still gets 2.
  EXPECT_EQ(2, onboard.AddScannedWifiList(2, two));
  // The same access point again is no new entry.
  EXPECT_EQ(2, onboard.AddScannedWifiList(1, &two[0]));
  onboard.Unlock();
  QZWOnboardWifiInfo out[IPC_ONBOARD_SCAN_CAPACITY + 8] = {};
  int32_t n = -1;
  ASSERT_EQ(0, onboard.GetScannedWifiList(out, IPC_ONBOARD_SCAN_CAPACITY + 8, &n));
  ASSERT_EQ(2, n);
  EXPECT_EQ(-40, out[0].rssi);
  EXPECT_EQ(-70, out[1].rssi);
  // More than the list holds: the list stops at its capacity.
  static QZWOnboardWifiInfo many[IPC_ONBOARD_SCAN_CAPACITY + 6];
  // The names are all equal but the bssids differ, so these count as separate access points. The
  // strength runs from -90 to -41 and starts over every 50 entries.
  for (int i = 0; i < IPC_ONBOARD_SCAN_CAPACITY + 6; ++i) many[i] = OnbAp("ap", 100 + i, -90 + i % 50);
  onboard.Lock();
  // Without this the two entries from above would still be in the list and take up room.
  onboard.ClearScannedWifiList();
  EXPECT_EQ(IPC_ONBOARD_SCAN_CAPACITY, onboard.AddScannedWifiList(IPC_ONBOARD_SCAN_CAPACITY + 6, many));
  onboard.Unlock();
  EXPECT_EQ(IPC_ONBOARD_SCAN_CAPACITY, onboard.GetScannedWifiCount());
  // A caller's smaller array gets no more than it holds.
  ASSERT_EQ(0, onboard.GetScannedWifiList(out, 3, &n));
  EXPECT_EQ(3, n);
  // Equal strengths may stand side by side because the values repeat, so the order is checked with
  // "not weaker than".
  EXPECT_GE(out[0].rssi, out[1].rssi);
  EXPECT_GE(out[1].rssi, out[2].rssi);
  // A null array is refused even though a capacity and a count pointer are given.
  EXPECT_EQ(-1, onboard.GetScannedWifiList(nullptr, 3, &n));
}

TEST(OnboardContext, TheBroadcastGoesToItsTargetAtMostOnceIn14Ms) {
  UDPCLIENT listener;
  ASSERT_EQ(0, listener.Open(0, 0x7F000001u));
  char ip[48] = {};
  int port = 0;
  ASSERT_EQ(0, listener.GetLocalAddress(ip, sizeof(ip), &port));
  // With the manual clock the 14 and 15 ms gaps are exact, however slowly the test runs.
  PlatClockSetManual(1);
  {
    // The inner scope destroys the context before the real clock is switched back on.
    IPCONBOARDCONTEXT onboard;
    ASSERT_EQ(0, onboard.SetBroadcastTarget("127.0.0.1", port));
    // No lengths: nothing to send.
    EXPECT_EQ(-1, onboard.SendBroadcast());
    // The lengths are used in turn and start over: the three accepted sends carry 10, then 5000
    // cut to 4096, then 10 again.
    const int32_t lengths[] = {10, 5000};
    ASSERT_EQ(0, onboard.SetBroadcastLengths(lengths, 2));
    EXPECT_EQ(0, onboard.SendBroadcast());
    // Within 14 ms of the last: refused, nothing sent.
    PlatClockAdvanceMs(14);
    EXPECT_EQ(-1, onboard.SendBroadcast());
    // Now 15 ms have passed since the last accepted send, the first gap that lets another one out.
    // The refused call used up no length, so this one takes the second.
    PlatClockAdvanceMs(1);
    EXPECT_EQ(0, onboard.SendBroadcast());
    PlatClockAdvanceMs(15);
    EXPECT_EQ(0, onboard.SendBroadcast());
    EXPECT_EQ(-1, onboard.SetBroadcastTarget("not-an-address", port));
    EXPECT_EQ(-1, onboard.SetBroadcastTarget("127.0.0.1", 0));
  }
  PlatClockSetManual(0);
  // Zero bytes of each length in turn, the longest cut to 4096.
  const int expected[] = {10, 4096, 10};
  // The datagrams wait in the listener's socket buffer, so they can be read after the sends, one
  // per Recv.
  for (int want : expected) {
    char buffer[8192];
    // Filled with ones, so the zeros found below must have come from the datagram. The buffer is
    // larger than 4096, so the cut is the sender's and not the receiver's.
    memset(buffer, 1, sizeof(buffer));
    int got = listener.Recv(buffer, sizeof(buffer));
    ASSERT_EQ(want, got);
    for (int i = 0; i < got; ++i) ASSERT_EQ(0, buffer[i]);
  }
}

TEST(OnboardContext, ThePackedBandKey) {
  // The first argument picks the base, 20 for 1 and 24 for 0; the other two are added and the sum
  // is shifted by 12 bits. Here 23 << 12 is 94208, and the next line gives 31 << 12, which is
  // 126976.
  EXPECT_EQ((20 + 1 + 2) << 12, IPCONBOARDCONTEXT::PackBandKey(1, 1, 2));
  EXPECT_EQ((24 + 3 + 4) << 12, IPCONBOARDCONTEXT::PackBandKey(0, 3, 4));
  EXPECT_EQ((24 + 0 + 0) << 12, IPCAPPCONTEXT::ComputeOnboardValue(2, 0, 0));
  IPCAPPCONTEXT ctx;
  EXPECT_EQ(0, ctx.CheckOnboardCodeChecksum(1, 2, 3, "QZ10123456789ABCDEF6000"));
  EXPECT_EQ(-1, ctx.CheckOnboardCodeChecksum(1, 2, 3, nullptr));
}

TEST(OnboardContext, TheRouterIdIsKeptAndNoRouterObjectIsMadeWithoutACloudSession) {
  IPCAPPCONTEXT ctx;
  IPCONBOARDCONTEXT* onboard = ctx.GetOnboardContext();
  ASSERT_NE(nullptr, onboard);
  // Null is accepted and reads back as an empty id, not as a null pointer.
  EXPECT_EQ(0, onboard->SetRouterAddress(nullptr));
  EXPECT_STREQ("", onboard->GetRouterDeviceId());
  ASSERT_EQ(0, onboard->SetRouterAddress("8000000000000000000000000000000000000401"));
  EXPECT_STREQ("8000000000000000000000000000000000000401", onboard->GetRouterDeviceId());
  // Signed out: the router is reached through the cloud only, so no
  // request object for it.
  EXPECT_EQ(nullptr, onboard->GetRouterComm());
  const std::string longId(80, '7');
  // The id is cut to its field less the terminator.
  onboard->SetRouterAddress(longId.c_str());
  EXPECT_EQ(std::string(IPC_ONBOARD_ROUTER_ID_BYTES - 1, '7'), onboard->GetRouterDeviceId());
}

// ---- the app context's onboarding codes ----

struct OnbCodeCase {
  // An expected -1 means that the code gives no answer for that field.
  const char* code;
  int32_t brand, bandClass, modelDigit, kind, needsPassword;
};

TEST(OnboardCodes, EachFieldOfTheOnboardingDevicesCode) {
  // "QZ1" + 16-character id + model digit, kind letter, band, flag.
  const OnbCodeCase cases[] = {
      {"QZ10123456789ABCDEF6000", 1, 0, 6, 1, -1},
      {"QZ10123456789ABCDEF7x5x", 1, 1, 7, 4, 0},
      {"QZ10123456789ABCDEF8x9x", 1, 2, 8, 3, 0},
      {"QZ10123456789ABCDEF9BAx", 1, 2, -1, 1, 0},
      {"QZ10123456789ABCDEF2AD0", 1, 0, 2, 1, 1},
      {"QZ10123456789ABCDEF0xBx", 1, 2, 0, 0, 1},
      {"QZ10123456789ABCDEF0xZx", 1, -1, 0, 0, 1},
      {"QZ10123456789ABCDEF0x1x", 1, 0, 0, 0, 0},
      {"QZ20123456789ABCDEF6000", -1, -1, -1, -1, -1},
      {"QZ10123456789ABCDEF600", -1, -1, -1, -1, -1},
  };
  IPCAPPCONTEXT ctx;
  // The same device takes one code after another. The last two rows are no codes, and their -1
  // answers show that nothing of the earlier valid code is kept.
  for (const OnbCodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    ctx.GetOnboardContext()->GetOnboardDevice()->SetQRCode(c.code);
    EXPECT_EQ(c.brand, ctx.GetOnboardBrand());
    EXPECT_EQ(c.bandClass, ctx.GetOnboardBandClass());
    EXPECT_EQ(c.modelDigit, ctx.GetOnboardModelDigit());
    // A or B as the kind letter gives 1 whatever the model digit is; with x the model digit
    // decides, so 7 gives 4 and 8 gives 3.
    EXPECT_EQ(c.kind, ctx.GetOnboardDeviceKind());
    // In these rows the answer follows the band character: 5, 9, A and 1 give 0, while D, B and Z
    // give 1 and 0 gives -1.
    EXPECT_EQ(c.needsPassword, ctx.GetOnboardPasswordFlag());
  }
}

TEST(OnboardCodes, TheCodeTextCheckAndTheWifiTypeMap) {
  IPCAPPCONTEXT ctx;
  EXPECT_EQ(1, ctx.CheckOnboardCodeText(("QZ1" + std::string(20, 'A')).c_str()));
  // 256 characters give the separate answer 2, and one fewer that is no code either gives -1.
  EXPECT_EQ(2, ctx.CheckOnboardCodeText(std::string(256, 'x').c_str()));
  EXPECT_EQ(-1, ctx.CheckOnboardCodeText(std::string(255, 'x').c_str()));
  EXPECT_EQ(-1, ctx.CheckOnboardCodeText(nullptr));
  struct {
    int32_t type, mapped;
  } types[] = {{5, 0}, {15, 0}, {6, 1}, {16, 1}, {7, -1}, {0, -1}};
  for (const auto& t : types) EXPECT_EQ(t.mapped, ctx.MapWifiType(t.type)) << t.type;
}

TEST(OnboardCodes, TheStoredCodeFromATextOrAnIdAndItsRefusal) {
  IPCAPPCONTEXT ctx;
  char code[IPC_ONBOARD_CODE_TEXT_BYTES] = {};
  int32_t mode = -1;
  // Mode 0 takes the text as a finished code; mode 1, used below, takes a bare id and builds the
  // code from it.
  ASSERT_EQ(0, ctx.SetOnboardCode("QZ10123456789ABCDEF6000", 0));
  ctx.GetOnboardCodeAndMode(code, &mode);
  EXPECT_STREQ("QZ10123456789ABCDEF6000", code);
  EXPECT_EQ(0, mode);
  // From an id: upper-cased, made into a code, the mode set.
  ASSERT_EQ(0, ctx.SetOnboardCode("0123456789abcdef", 1));
  ctx.GetOnboardCodeAndMode(code, &mode);
  EXPECT_STREQ("QZ10123456789ABCDEF0000", code);
  EXPECT_EQ(1, mode);
  // Refused: the stored code stays.
  EXPECT_EQ(-1, ctx.SetOnboardCode("not a code", 0));
  EXPECT_EQ(-1, ctx.SetOnboardCode(nullptr, 0));
  ctx.GetOnboardCodeAndMode(code, &mode);
  EXPECT_STREQ("QZ10123456789ABCDEF0000", code);
}

TEST(OnboardCodes, TheContextIsMadeOnFirstUseAndHoldsItsDevice) {
  IPCAPPCONTEXT ctx;
  IPCDEVICE* held = nullptr;
  // Before first use there is no onboarding device.
  EXPECT_NE(0, ctx.HoldOnboardDevice(&held));
  EXPECT_EQ(nullptr, held);
  IPCONBOARDCONTEXT* onboard = ctx.GetOnboardContext();
  ASSERT_NE(nullptr, onboard);
  // A second call returns the same object and does not make a new one.
  EXPECT_EQ(onboard, ctx.GetOnboardContext());
  // A successful hold hands the caller a reference, which has to be given back with Release.
  ASSERT_EQ(0, ctx.HoldOnboardDevice(&held));
  EXPECT_EQ(onboard->GetOnboardDevice(), held);
  IPCDEVICE::Release(held);
  // The address and port go to the device the context already has, so the pointer fetched earlier
  // still leads to it.
  ASSERT_EQ(0, ctx.StartOnboard("127.0.0.1", 8080, 0));
  ASSERT_NE(nullptr, onboard->GetOnboardDevice()->GetComm());
  EXPECT_EQ(8080, onboard->GetOnboardDevice()->GetHttpPort());
  // After the cleanup the state is as before first use and holding fails again. The onboard
  // pointer is not used past this point.
  EXPECT_EQ(0, ctx.CleanupOnboardContext());
  EXPECT_NE(0, ctx.HoldOnboardDevice(&held));
}

}  // namespace

// The app config store on a real appconfig.db: life, cached values, the
// window scope and its prefix, window sets and entries, the deletion and
// saving of window keys, and key parts taken from outside text.
#include <gtest/gtest.h>

#include "engine/context/app_config_store.h"

#include <string.h>

#include <string>

#include "tests/engine/context/nvram_fixture_kit.h"
#include "tests/kit/temp_dir.h"

namespace {

// Every test gets its own store on a database in a fresh temporary directory, so keys written by
// one test never reach another.
class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IPCNVRAM::SetKeyPair("", ""), 0);
    ASSERT_EQ(store.OpenWithDatabase(path.c_str(), nullptr), 0);
    // Load is a separate step after opening: opening sets the cached values to their defaults, and
    // only Load reads the stored ones.
    ASSERT_EQ(store.Load(), 0);
  }
  void TearDown() override { store.Close(); }

  std::string Prefix() {
    char out[APP_CONFIG_SCOPE_BYTES];
    store.GetScopePrefix(out);
    return out;
  }
  // Tells only whether the key can be read; the value is thrown away.
  bool Has(const std::string& key) {
    int64_t v = 0;
    return store.GetInt64(&v, key.c_str()) == 0;
  }
  // Fills an entry of the first list, the one that the saving and deleting tests look at. A device
  // other than -1 makes a preview or playback window count as used.
  void UseWindow(WindowSet* set, int index, int64_t device, int channel) {
    set->lists[0][index].deviceId = device;
    set->lists[0][index].channel = channel;
  }

  // The order of these members matters: path is built from tmp, and the store is destroyed before
  // the directory it works in.
  kit::TempDir tmp{"orvex-appcfg-"};
  std::string path = tmp.Path() + "/appconfig.db";
  AppConfigStore store;
};

TEST_F(ConfigStore, ClosedStoreRefusesEveryKey) {
  ASSERT_EQ(store.SetInt(2, "/ExitMode"), 0);
  ASSERT_EQ(store.Close(), 0);
  // These values are set beforehand to show that a failed read leaves the caller's variable and
  // buffer alone.
  int32_t v = 7;
  char text[16] = "kept";
  EXPECT_EQ(store.GetInt(&v, "/ExitMode"), -1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(store.SetInt(1, "/ExitMode"), -1);
  EXPECT_EQ(store.GetString(text, sizeof(text), "/externalDataPath"), -1);
  EXPECT_STREQ(text, "kept");
  EXPECT_EQ(store.SetDownloadMode(3), -1);
  EXPECT_EQ(store.GetDownloadMode(), 0);  // the cache follows only a stored value
  // A second open (a start after a failed one) works on the same object.
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), nullptr), 0);
  // Opening an already open store must succeed and still find the 2 written before the close.
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), nullptr), 0);
  EXPECT_EQ(store.GetInt(&v, "/ExitMode"), 0);
  EXPECT_EQ(v, 2);
}

TEST_F(ConfigStore, DefaultsAfterOpenAndLoad) {
  EXPECT_EQ(store.GetPlaybackWindowsFlag(), 0);
  EXPECT_EQ(store.GetPreviewWindowsFlag(), 1);
  EXPECT_EQ(store.GetVipWindowsFlag(), 1);
  EXPECT_EQ(store.GetCachedValue(), 0);
  EXPECT_EQ(store.GetScope(), APP_CONFIG_SCOPE_OFFLINE);
  EXPECT_EQ(Prefix(), "/offline");
  // All five sets start alike, so one loop covers them.
  WindowSet* sets[] = {store.GetPlaybackWindows(), store.GetPreviewWindows(), store.GetVipPreviewWindows(),
                       store.GetExtraWindows(0), store.GetExtraWindows(1)};
  for (WindowSet* set : sets) {
    for (int l = 0; l < WINDOW_SET_LISTS; l++) EXPECT_EQ(set->counts[l], WINDOW_SET_ENTRIES);
    EXPECT_EQ(set->selected, -1);
    // The last entry of the last list stands for the rest: a reset that stopped early would leave
    // this one behind.
    EXPECT_TRUE(set->lists[3][63].IsUnused());
  }
}

TEST_F(ConfigStore, LoadCachesDownloadModeAndTrackTip) {
  EXPECT_EQ(store.GetDownloadMode(), 0);
  EXPECT_EQ(store.GetFirstTrackTipShown(), 0);
  // The setter stores the value and updates the cache together, so the getter is right without
  // another Load.
  ASSERT_EQ(store.SetDownloadMode(2), 0);
  EXPECT_EQ(store.GetDownloadMode(), 2);
  // Written through its key, not through a setter, so the getter can only be expected to show it
  // after the next Load.
  ASSERT_EQ(store.SetInt(1, "/firstTrackTipShown"), 0);
  ASSERT_EQ(store.Close(), 0);
  ASSERT_EQ(store.OpenWithDatabase(path.c_str(), nullptr), 0);
  EXPECT_EQ(store.GetDownloadMode(), 0);  // Open sets the defaults
  ASSERT_EQ(store.Load(), 0);
  EXPECT_EQ(store.GetDownloadMode(), 2);
  EXPECT_EQ(store.GetFirstTrackTipShown(), 1);
}

TEST_F(ConfigStore, ScopePrefixes) {
  // The rows run in order on one store. A refused scope such as 3 or -1 leaves the prefix of the
  // row before it, here "/direct", so moving rows changes what is expected. In "a/b%c" the slash
  // becomes %2F and the percent sign %25.
  struct Case {
    const char* account;
    int scope;
    int result;
    const char* prefix;
  } cases[] = {
      {"", 0, 0, "/online/"},
      {"jo@example.com", 0, 0, "/online/jo@example.com"},
      {"a/b%c", 0, 0, "/online/a%2Fb%25c"},
      {"tab\there", 0, 0, "/online/tab%09here"},
      {"jo@example.com", 1, 0, "/offline"},
      {"jo@example.com", 2, 0, "/direct"},
      {"jo@example.com", 3, -1, "/direct"},
      {"jo@example.com", -1, -1, "/direct"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(store.SetAccount(c.account), 0);
    EXPECT_EQ(store.SetScope(c.scope), c.result) << c.account << " " << c.scope;
    EXPECT_EQ(Prefix(), c.prefix) << c.account << " " << c.scope;
  }
  // An account that does not fit a key leaves no prefix: window keys fail
  // rather than land under a shortened name.
  ASSERT_EQ(store.SetAccount(std::string(200, 'a').c_str()), 0);
  // An account of 200 characters is accepted by SetAccount; the failure comes only when the scope
  // has to build a prefix from it.
  EXPECT_EQ(store.SetScope(0), -1);
  EXPECT_EQ(Prefix(), "");
  char key[APP_CONFIG_KEY_BYTES];
  // With no prefix the key cannot be formed, which keeps a window from being stored outside any
  // account.
  EXPECT_EQ(store.FormatScopeKey(key, sizeof(key), "previewwindow%d", 0), -1);
  EXPECT_EQ(store.SetAccount(std::string(APP_CONFIG_ACCOUNT_MAX + 1, 'a').c_str()), -1);
}

TEST_F(ConfigStore, NewPrefixResetsEveryWindowSet) {
  // Marks the first entry of one set and the last entry of another, so that a reset which skips a
  // set or stops short shows up.
  auto mark = [this] {
    UseWindow(store.GetPlaybackWindows(), 0, 5, 0);
    UseWindow(store.GetExtraWindows(1), 63, 5, 0);
  };
  auto reset = [this] {
    return store.GetPlaybackWindows()->lists[0][0].IsUnused() && store.GetExtraWindows(1)->lists[0][63].IsUnused();
  };
  mark();
  // The store starts offline, so this is a real change of prefix. Window state belongs to a
  // prefix, and keeping it would carry one account's windows into another.
  ASSERT_EQ(store.SetScope(0), 0);  // "/online/"
  EXPECT_TRUE(reset());
  mark();
  ASSERT_EQ(store.SetScope(1), 0);  // "/offline"
  EXPECT_TRUE(reset());
  mark();
  ASSERT_EQ(store.SetScope(1), 0);  // the same: nothing changes
  EXPECT_FALSE(reset());
  ASSERT_EQ(store.SetAccount("jo"), 0);
  EXPECT_FALSE(reset());  // the account applies at the next online scope
  // Only now does the prefix become "/online/jo", and the marks go with the old one.
  ASSERT_EQ(store.SetScope(0), 0);
  EXPECT_TRUE(reset());
  mark();
  ASSERT_EQ(store.SetScope(0), 0);  // same online prefix
  EXPECT_FALSE(reset());
}

TEST_F(ConfigStore, UnusedWindowKeysGoPerFlag) {
  WindowSet* preview = store.GetPreviewWindows();
  WindowSet* playback = store.GetPlaybackWindows();
  WindowSet* vip = store.GetVipPreviewWindows();
  // The keys are written straight into the default scope, "/offline", without touching the window
  // sets. What survives is decided by the sets in memory, not by the stored values.
  for (const char* window : {"previewwindow0", "previewwindow1", "previewwindow10", "playbackwindow2",
                             "vippreviewwindow3", "vippreviewwindow4"}) {
    ASSERT_EQ(store.SetInt64(7, ("/offline/" + std::string(window) + "/deviceId").c_str()), 0);
  }
  UseWindow(preview, 0, 7, 0);
  UseWindow(preview, 10, 7, 1);  // window 1 is unused; its removal must spare window 10
  // VIP windows go by their used mark alone: window 3 is kept without a device, and window 4 goes
  // although it has one.
  vip->lists[0][3].used = 1;
  vip->lists[0][4].deviceId = 7;  // a device, but not marked used
  ASSERT_EQ(store.DeleteEmptyWindowKeys(), 0);
  EXPECT_TRUE(Has("/offline/previewwindow0/deviceId"));
  EXPECT_FALSE(Has("/offline/previewwindow1/deviceId"));
  EXPECT_TRUE(Has("/offline/previewwindow10/deviceId"));
  EXPECT_TRUE(Has("/offline/playbackwindow2/deviceId"));  // playback flag off
  EXPECT_TRUE(Has("/offline/vippreviewwindow3/deviceId"));
  EXPECT_FALSE(Has("/offline/vippreviewwindow4/deviceId"));
  ASSERT_EQ(store.SetPlaybackWindowsFlag(1), 0);
  // Device -1 means unused even with channel 0 set. With the flag now on, playback keys are
  // cleaned up as well.
  UseWindow(playback, 2, -1, 0);
  ASSERT_EQ(store.DeleteEmptyWindowKeys(), 0);
  EXPECT_FALSE(Has("/offline/playbackwindow2/deviceId"));
}

TEST_F(ConfigStore, SavedWindowsReadBackUnderTheScope) {
  ASSERT_EQ(store.SetAccount("jo"), 0);
  ASSERT_EQ(store.SetScope(0), 0);
  // The device id is larger than 32 bits can hold, so a save or read that narrowed it would give a
  // different number.
  UseWindow(store.GetPreviewWindows(), 3, 123456789012345LL, 2);
  // A VIP window is treated as used only with this mark, so the device alone would not make this a
  // window in use.
  store.GetVipPreviewWindows()->lists[0][1].used = 1;
  store.GetVipPreviewWindows()->lists[0][1].deviceId = 9;
  ASSERT_EQ(store.SaveWindowSets(), 0);
  int64_t id = 0;
  int32_t channel = 0;
  EXPECT_EQ(store.GetInt64(&id, "/online/jo/previewwindow3/deviceId"), 0);
  EXPECT_EQ(id, 123456789012345LL);
  EXPECT_EQ(store.GetInt(&channel, "/online/jo/previewwindow3/channelId"), 0);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(store.GetInt64(&id, "/online/jo/vippreviewwindow1/deviceId"), 0);
  // Window 4 was never filled, and saving writes no key for a window that is unused.
  EXPECT_FALSE(Has("/online/jo/previewwindow4/deviceId"));
  EXPECT_FALSE(Has("/online/jo/playbackwindow3/deviceId"));  // playback flag off
}

TEST_F(ConfigStore, AccountTextStaysOnePartOfTheKey) {
  // Account "x" and an account whose name reads like a window of "x".
  ASSERT_EQ(store.SetAccount("x/previewwindow0"), 0);
  // The slash in the account is escaped, so the prefix is "/online/x%2Fpreviewwindow0". Unescaped,
  // its keys would lie below "/online/x/previewwindow0" and go when account "x" is cleaned up.
  ASSERT_EQ(store.SetScope(0), 0);
  UseWindow(store.GetPreviewWindows(), 0, 42, 0);
  ASSERT_EQ(store.SaveWindowSets(), 0);
  // Accounts that differ only where LIKE would see wildcards.
  ASSERT_EQ(store.SetInt64(1, "/online/aXb/previewwindow0/deviceId"), 0);
  // In a LIKE pattern the underscore matches any one character, so an unescaped pattern for "a_b"
  // would also match "aXb" and delete another account's keys.
  ASSERT_EQ(store.SetInt64(1, "/online/a_b/previewwindow0/deviceId"), 0);
  for (const char* account : {"x", "a_b"}) {
    ASSERT_EQ(store.SetAccount(account), 0);
    // The change of prefix resets the sets, so each account starts the deletion with no window in
    // use.
    ASSERT_EQ(store.SetScope(0), 0);
    ASSERT_EQ(store.DeleteEmptyWindowKeys(), 0);  // every window of this account is unused
  }
  EXPECT_TRUE(Has("/online/x%2Fpreviewwindow0/previewwindow0/deviceId"));
  EXPECT_TRUE(Has("/online/aXb/previewwindow0/deviceId"));
  EXPECT_FALSE(Has("/online/a_b/previewwindow0/deviceId"));
}

TEST_F(ConfigStore, ScopeWidePlaybackKeysGoWhenAsked) {
  for (const char* key : {"/online/playbackwindow/layout", "/offline/playbackwindow/layout",
                          "/direct/playbackwindow/layout", "/offline/previewwindow0/deviceId"}) {
    ASSERT_EQ(store.SetInt64(1, key), 0);
  }
  ASSERT_EQ(store.ClearScopePlaybackWindows(0), 0);
  EXPECT_TRUE(Has("/direct/playbackwindow/layout"));
  // With 1 the playback keys of all three scopes go at once, whatever the current scope is; with 0
  // the "/direct" key was kept. Preview keys are not touched either way.
  ASSERT_EQ(store.ClearScopePlaybackWindows(1), 0);
  EXPECT_FALSE(Has("/online/playbackwindow/layout"));
  EXPECT_FALSE(Has("/offline/playbackwindow/layout"));
  EXPECT_FALSE(Has("/direct/playbackwindow/layout"));
  EXPECT_TRUE(Has("/offline/previewwindow0/deviceId"));
}

TEST_F(ConfigStore, LayoutAndSelectionOfThePreviewSet) {
  ASSERT_EQ(store.SetWindowLayout(4, 9), 0);
  ASSERT_EQ(store.SetSelectedWindow(5), 0);
  EXPECT_EQ(store.GetPreviewWindows()->layoutFirst, 4);
  EXPECT_EQ(store.GetPreviewWindows()->layoutSecond, 9);
  EXPECT_EQ(store.GetPreviewWindows()->selected, 5);
  // Entries run from 0 to 63, so 64 is the first index to be refused.
  EXPECT_EQ(store.SetSelectedWindow(64), -1);
  int32_t out = 0;
  EXPECT_EQ(AppConfigStore::WriteInt(3, &out), 0);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(AppConfigStore::WriteInt(3, nullptr), -1);
  // Folds a result into the two values callers expect: a positive one becomes 0 and a negative one
  // -1.
  EXPECT_EQ(AppConfigStore::MapResult(1), 0);
  EXPECT_EQ(AppConfigStore::MapResult(-2), -1);
}

// The copies are taken at different moments on purpose: b holds the four bytes "abcd" and the
// later ones the two bytes "zz", so the blob length tells which state an entry came from.
TEST(WindowEntryTest, CopiesOwnTheirBlob) {
  WindowEntry a;
  EXPECT_EQ(a.deviceId, -1);
  EXPECT_EQ(a.layout[3], -1);
  EXPECT_EQ(a.GetBlobLength(), 0);
  a.windowIndex = 1;
  a.deviceId = 10;
  a.channel = 2;
  a.layout[0] = 3;
  a.used = 1;
  a.value = 99;
  ASSERT_EQ(a.SetBlob("abcd", 4), 0);

  WindowEntry b;
  b.Assign(a);
  ASSERT_EQ(a.SetBlob("zz", 2), 0);  // the copy keeps its own bytes
  char buffer[8] = {};
  // Returns the number of bytes copied. The blob is plain bytes, so the length is needed to read
  // it back.
  EXPECT_EQ(b.CopyBlob(buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  // Three bytes cannot hold the four, and the copy fails instead of giving a part.
  EXPECT_EQ(b.CopyBlob(buffer, 3), -1);
  EXPECT_TRUE(b.SameDeviceChannel(a));

  WindowEntry c;
  // Set to a value that differs from the 1 in a, so that a copied flag would be noticed.
  c.used = 0;
  c.AssignAllButFlag(a);
  EXPECT_EQ(c.used, 0);
  EXPECT_EQ(c.deviceId, 10);
  EXPECT_EQ(c.GetBlobLength(), 2);

  WindowEntry d;
  // Takes over the layout, the used mark, the value and the blob, but not the device, which keeps
  // its default of -1.
  d.AssignLayout(a);
  EXPECT_EQ(d.deviceId, -1);  // the device stays
  EXPECT_EQ(d.layout[0], 3);
  EXPECT_EQ(d.used, 1);
  EXPECT_EQ(d.value, 99);
  EXPECT_EQ(d.GetBlobLength(), 2);

  // The same device with channel 5 against 2: the two comparisons have to disagree here.
  d.channel = 5;
  d.deviceId = 10;
  EXPECT_TRUE(d.SameDevice(a));
  EXPECT_FALSE(d.SameDeviceChannel(a));
  // Blobs move along with the fields: d gets the four bytes of b, and b gets channel 5 and the two
  // bytes.
  d.Swap(b);
  EXPECT_EQ(d.GetBlobLength(), 4);
  EXPECT_EQ(b.channel, 5);

  // A null pointer empties the blob and is no error, whatever length comes with it; b held two
  // bytes until here. A length of 0 does the same.
  EXPECT_EQ(b.SetBlob(nullptr, 4), 0);
  EXPECT_EQ(b.GetBlobLength(), 0);
  EXPECT_EQ(b.SetBlob("x", 0), 0);
  EXPECT_EQ(b.GetBlobLength(), 0);
  d.Reset();
  EXPECT_TRUE(d.IsUnused());
  EXPECT_EQ(d.value, -1);
  EXPECT_EQ(d.GetBlobLength(), 0);
}

TEST(WindowSetTest, AssignAndResets) {
  WindowSet a;
  a.counts[2] = 7;
  a.layoutFirst = 4;
  a.selected = 3;
  a.lists[2][5].deviceId = 11;
  ASSERT_EQ(a.lists[2][5].SetBlob("q", 1), 0);
  WindowSet b;
  // Blobs are copied too, so the two sets can be reset or destroyed independently.
  b.Assign(a);
  EXPECT_EQ(b.counts[2], 7);
  EXPECT_EQ(b.layoutFirst, 4);
  EXPECT_EQ(b.selected, 3);
  EXPECT_EQ(b.lists[2][5].deviceId, 11);
  EXPECT_EQ(b.lists[2][5].GetBlobLength(), 1);
  // Reset(0) clears the entries and the selection but keeps counts and layout, while Reset(1) puts
  // those back to their defaults as well.
  b.Reset(0);
  EXPECT_EQ(b.counts[2], 7);
  EXPECT_EQ(b.layoutFirst, 4);
  EXPECT_EQ(b.selected, -1);
  EXPECT_TRUE(b.lists[2][5].IsUnused());
  b.Reset(1);
  EXPECT_EQ(b.counts[2], WINDOW_SET_ENTRIES);
  EXPECT_EQ(b.layoutFirst, 0);
  // The first argument is the list, 0 to 3, and the second the entry, 0 to 63. Outside these
  // ranges the result is null, so callers must check it.
  EXPECT_EQ(b.GetEntry(4, 0), nullptr);
  EXPECT_EQ(b.GetEntry(0, 64), nullptr);
  EXPECT_EQ(b.GetEntry(3, 63), &b.lists[3][63]);
}

TEST(AppConfigKeyText, OutsideTextIsEscapedAsOnePart) {
  struct Case {
    const char* text;
    int result;
    const char* out;
  } cases[] = {
      {"", 0, ""},
      {"jo@example.com", 0, "jo@example.com"},
      {"a_b\\c*?[", 0, "a_b\\c*?["},  // the store escapes its own wildcards
      {"a/b", 0, "a%2Fb"},
      {"100%", 0, "100%25"},
      {"\x01\x7f", 0, "%01%7F"},
      {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    // Starts as "x", so that the empty text in the first row has to write its terminator to pass.
    char out[32] = "x";
    EXPECT_EQ(AppConfigEscapeKeyPart(c.text, out, sizeof(out)), c.result) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
  char small[4] = "x";
  // The escaped text "a%2Fb" needs 6 bytes and only 4 are there. The buffer is emptied, since a
  // cut escape such as "a%2" would be a different key.
  EXPECT_EQ(AppConfigEscapeKeyPart("a/b", small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");
  char key[APP_CONFIG_KEY_BYTES];
  // Only the inserted part is escaped: the slashes of the format still divide the key, and the one
  // inside the text becomes %2F.
  EXPECT_EQ(AppConfigFormatPartKey(key, sizeof(key), "/bssid%s/password", "0a:1b/x"), 0);
  EXPECT_STREQ(key, "/bssid0a:1b%2Fx/password");
  // The key "/bssid0a/password" takes 18 bytes with its terminator, more than the 12 allowed. The
  // key of the call before is wiped, so a caller that misses the -1 does not write under it.
  EXPECT_EQ(AppConfigFormatPartKey(key, 12, "/bssid%s/password", "0a"), -1);
  EXPECT_STREQ(key, "");
}

}  // namespace

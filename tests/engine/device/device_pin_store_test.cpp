// The pinned device keys beside dev.db: trust on first use, kept across a
// restart, a file of mode 0600 rewritten whole by rename, lines that are
// malformed or too long skipped, a missing file read as no pins, and a
// device's pin dropped with its dev.db rows.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/device/device_pin_store.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_pin_store_test {

// Drives DevicePinStore through real files in a temporary folder and checks both its answers and
// the exact text it writes. LineOf builds the expected line from KeyOf and HexOf, apart from the
// store's own writer, so a change of the file format shows up here. A restart is played by a
// second store given the same path with SetPath. The last test reaches the store through
// IPCSqlite, where saving the device list or deleting a device's rows also drops pins.
const int64_t kCam = 0x020A0B000001;
const int64_t kNvr = 0x020A0B000100;

// The bytes count up from the seed and wrap at 256: KeyOf(1) is 01 02 03 and so on, KeyOf(2) is 02
// 03 04. Different seeds therefore differ in every byte.
DevicePinStore::Hash KeyOf(unsigned char seed) {
  DevicePinStore::Hash h;
  for (size_t i = 0; i < h.size(); ++i) h[i] = static_cast<unsigned char>(seed + i);
  return h;
}

// High half first and in lower case, so the byte 0x1a gives "1a". The file comparisons depend on
// this case.
std::string HexOf(const DevicePinStore::Hash& h) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : h) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::string LineOf(int64_t id, const DevicePinStore::Hash& h) { return std::to_string(id) + " " + HexOf(h) + "\n"; }

// Returns void because ASSERT_NE needs it; a failed open leaves this helper only, and the calling
// test runs on. The text is written by its size, so a NUL inside it reaches the file.
void WriteText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Gives an empty list for a folder that cannot be opened. Names come in the order of readdir,
// which is not sorted, so compare whole lists only where at most one name is expected.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (d != nullptr) {
    dirent* e = readdir(d);
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (d != nullptr) closedir(d);
  return names;
}

struct Folder {
  kit::TempDir tmp{"orvex-pins-"};
  // Must stay below tmp: members are initialised in the order of declaration, and this one uses
  // tmp.Path().
  std::string pins = tmp.Path() + "/" DEVICE_PIN_FILE;
};

TEST(DevicePinStoreTest, AFirstKeyIsPinnedAndOnlyItPassesAlsoAfterARestart) {
  Folder f;
  {
    // The inner block ends this store's life before the second one starts, so the second can know
    // the pins only from the file.
    DevicePinStore store;
    store.SetPath(f.pins);
    EXPECT_EQ(0, store.Count());  // no file yet: no pins, no failure
    DevicePinStore::Hash got;
    // Find returns 1 for a device without a pin and 0 for one that has it.
    EXPECT_EQ(1, store.Find(kCam, got.data()));
    EXPECT_EQ(DEVICE_PIN_RECORDED, store.Check(kCam, KeyOf(1).data()));
    EXPECT_EQ(DEVICE_PIN_MATCHED, store.Check(kCam, KeyOf(1).data()));
    EXPECT_EQ(DEVICE_PIN_MISMATCH, store.Check(kCam, KeyOf(2).data()));
    EXPECT_EQ(DEVICE_PIN_RECORDED, store.Check(kNvr, KeyOf(2).data()));
    EXPECT_EQ(DEVICE_PIN_ERR, store.Check(0, KeyOf(1).data()));
    EXPECT_EQ(DEVICE_PIN_ERR, store.Check(-1, KeyOf(1).data()));
    EXPECT_EQ(DEVICE_PIN_ERR, store.Check(kCam, nullptr));
  }
  struct stat st;
  ASSERT_EQ(0, stat(f.pins.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // The refused calls and the mismatch left no line. kCam comes first both by id and by time of
  // recording.
  EXPECT_EQ(LineOf(kCam, KeyOf(1)) + LineOf(kNvr, KeyOf(2)), kit::ReadFile(f.pins));

  DevicePinStore again;
  again.SetPath(f.pins);
  EXPECT_EQ(2, again.Count());
  // This key is pinned, but for kNvr: a match counts only under the same id.
  EXPECT_EQ(DEVICE_PIN_MISMATCH, again.Check(kCam, KeyOf(2).data()));
  EXPECT_EQ(DEVICE_PIN_MATCHED, again.Check(kNvr, KeyOf(2).data()));
}

TEST(DevicePinStoreTest, MalformedAndOverLongLinesAreSkippedWhole) {
  const std::string good = HexOf(KeyOf(9));
  const struct {
    const char* name;
    // A std::string and not a char pointer, because one case carries a NUL byte, which would end a
    // plain C string early.
    std::string line;
  } cases[] = {
      {"no blank", "12" + good},
      {"no key", "12"},
      {"id zero", "0 " + good},
      {"negative id", "-5 " + good},
      {"id not decimal", "1x2 " + good},
      {"id of 20 digits", "10000000000000000000 " + good},
      {"id above int64", "9223372036854775808 " + good},
      {"two blanks", "12  " + good},
      {"key too short", "12 " + good.substr(1)},
      {"key too long", "12 " + good + "0"},
      {"key not hexadecimal", "12 " + good.substr(2) + "zz"},
      {"carriage return", "12 " + good + "\r"},
      {"trailing blank", "12 " + good + " "},
      {"over-long", std::string(10000, '7') + " " + good},
      {"over-long blank run", "12 " + std::string(DEVICE_PIN_LINE_BYTES, ' ') + good},
      {"NUL inside", std::string("12\0", 3) + good},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folder f;
    // The bad line stands between two good ones, so the reader must drop exactly that line and
    // pick up again at the next.
    WriteText(f.pins, LineOf(kCam, KeyOf(1)) + c.line + "\n" + LineOf(kNvr, KeyOf(2)));
    DevicePinStore store;
    store.SetPath(f.pins);
    EXPECT_EQ(2, store.Count());
    EXPECT_EQ(DEVICE_PIN_MATCHED, store.Check(kCam, KeyOf(1).data()));
    EXPECT_EQ(DEVICE_PIN_MATCHED, store.Check(kNvr, KeyOf(2).data()));
    DevicePinStore::Hash got;
    EXPECT_EQ(1, store.Find(12, got.data()));
    DevicePinStore::Table table;
    std::string text = c.line;
    // ParseText returns the number of lines it did not take, here 1.
    EXPECT_EQ(1, DevicePinStore::ParseText(text.data(), text.size(), &table));
    EXPECT_TRUE(table.empty());
  }
}

// With five lines more than the maximum, the table fills up and the call returns 5. The key seed
// wraps above 255, so keys may repeat, but the ids do not.
TEST(DevicePinStoreTest, TheReaderTakesAtMostItsCountAndALastLineWithoutItsEnd) {
  std::string text;
  for (int64_t id = 1; id <= DEVICE_PIN_COUNT_MAX + 5; ++id) text += LineOf(id, KeyOf(static_cast<unsigned char>(id)));
  DevicePinStore::Table table;
  EXPECT_EQ(5, DevicePinStore::ParseText(text.data(), text.size(), &table));
  EXPECT_EQ(static_cast<size_t>(DEVICE_PIN_COUNT_MAX), table.size());
  // A line without its line end (a file cut short) is still a whole line.
  text = LineOf(kCam, KeyOf(1));
  text.pop_back();
  EXPECT_EQ(0, DevicePinStore::ParseText(text.data(), text.size(), &table));
  EXPECT_EQ(1u, table.count(kCam));
  // A cut line is no line.
  text = LineOf(kCam, KeyOf(1)).substr(0, 40);
  // The 40 characters are the 13 digits of kCam, a blank and only 26 key digits. The table still
  // held a pin from the call before, so its being empty now shows that ParseText starts it afresh.
  EXPECT_EQ(1, DevicePinStore::ParseText(text.data(), text.size(), &table));
  EXPECT_TRUE(table.empty());
}

TEST(DevicePinStoreTest, EachWriteReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  Folder f;
  DevicePinStore store;
  store.SetPath(f.pins);
  ASSERT_EQ(DEVICE_PIN_RECORDED, store.Check(kCam, KeyOf(1).data()));
  struct stat before;
  ASSERT_EQ(0, stat(f.pins.c_str(), &before));
  ASSERT_EQ(DEVICE_PIN_RECORDED, store.Check(kNvr, KeyOf(2).data()));
  struct stat after;
  ASSERT_EQ(0, stat(f.pins.c_str(), &after));
  // The old file still holds its inode while the new one is written beside it, so a rename must
  // bring another number.
  EXPECT_NE(before.st_ino, after.st_ino) << "rewritten in place, not renamed over";
  EXPECT_EQ(0600u, after.st_mode & 0777);
  EXPECT_EQ(0, store.Forget(kCam));
  EXPECT_EQ(0, store.Forget(kCam));  // none: nothing to do
  EXPECT_EQ(LineOf(kNvr, KeyOf(2)), kit::ReadFile(f.pins));
  EXPECT_EQ(std::vector<std::string>{DEVICE_PIN_FILE}, FolderNames(f.tmp.Path()));
}

TEST(DevicePinStoreTest, AFileThatCannotBeWrittenKeepsThePinForTheRun) {
  Folder f;
  DevicePinStore store;
  store.SetPath(f.tmp.Path() + "/missing-folder/" DEVICE_PIN_FILE);
  // The write fails as the folder does not exist, yet the result is the same as for a stored pin.
  // The next check shows that the key is held in memory.
  EXPECT_EQ(DEVICE_PIN_RECORDED, store.Check(kCam, KeyOf(1).data()));
  EXPECT_EQ(DEVICE_PIN_MISMATCH, store.Check(kCam, KeyOf(2).data()));
  EXPECT_TRUE(FolderNames(f.tmp.Path()).empty());
  // A folder in the file's place reads as no pins.
  ASSERT_EQ(0, mkdir(f.pins.c_str(), 0700));
  DevicePinStore other;
  other.SetPath(f.pins);
  EXPECT_EQ(0, other.Count());
}

TEST(DevicePinStoreTest, APinGoesWithTheDevicesRowsAndStaysWhileAListHoldsIt) {
  Folder f;
  const std::string db = f.tmp.Path() + "/dev.db";
  // An ASSERT inside the lambda leaves only the lambda, so the file check after WithDb runs in any
  // case.
  dbkit::WithDb(db, [&](IPCSqlite& sql) {
    EXPECT_EQ(f.pins, sql.DevicePins()->Path());
    ASSERT_EQ(DEVICE_PIN_RECORDED, sql.DevicePins()->Check(kCam, KeyOf(1).data()));
    ASSERT_EQ(DEVICE_PIN_RECORDED, sql.DevicePins()->Check(kNvr, KeyOf(2).data()));
    IPCDEVICELIST list;
    IPCDEVICE* cam = new IPCDEVICE();
    cam->SetDeviceID(kCam);
    cam->SetListOnline(1, IPC_LIST_LOCAL);
    IPCDEVICE* nvr = new IPCDEVICE();
    nvr->SetDeviceID(kNvr);
    nvr->SetListOnline(1, IPC_LIST_DIRECT);
    list.Append(cam);
    list.Append(nvr);
    ASSERT_EQ(0, sql.SaveDeviceList(&list));
    EXPECT_EQ(2, sql.DevicePins()->Count());
    // Out of every stored list (a transient one is not stored): unpinned.
    cam->SetListOnline(-1, IPC_LIST_LOCAL);
    cam->SetListOnline(1, IPC_LIST_TRANSIENT_A);
    ASSERT_EQ(0, sql.SaveDeviceList(&list));
    DevicePinStore::Hash got;
    EXPECT_EQ(1, sql.DevicePins()->Find(kCam, got.data()));
    EXPECT_EQ(0, sql.DevicePins()->Find(kNvr, got.data()));
    // The recorder is still in the list in memory; deleting its stored rows is enough to drop the
    // pin.
    ASSERT_EQ(0, sql.DeleteDeviceRows(kNvr));
    EXPECT_EQ(0, sql.DevicePins()->Count());
  });
  EXPECT_EQ("", kit::ReadFile(f.pins));
}

}  // namespace device_pin_store_test

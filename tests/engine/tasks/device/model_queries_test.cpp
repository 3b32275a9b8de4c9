// The app context's device-model accessors over records put in its device
// list: what each answers for a listed device and for one that is not
// there; texts handed out as copies; the list copies; the recording-time
// texts; the picture paths and which files RemoveFile refuses.
// orvex-test-label: tsan
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/cloud_storage_device_entry.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_group_tree.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/kit/temp_dir.h"

namespace {

// The tests call the app context with a device id and list type and compare both the returned code
// and what was written to the output. The fixture puts a camera in the local list and a recorder
// in the cloud list, and keeps raw pointers to both, so a test can change a record directly and
// see the next answer follow. The context's data path is a temporary folder, which lets the
// picture and removal tests work on real files, folders and symbolic links. The device list
// context must be set up before the records are appended, and the cloud service test adds a second
// context that it ends itself.
constexpr int64_t kCamera = 0x11;
constexpr int64_t kRecorder = 0x22;

// Uses lstat, so a symbolic link counts as existing in its own right, wherever it points. The
// removal test relies on this to see that cover/link.jpg itself is still there.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder must exist already, since fopen does not create it. A failed ASSERT here leaves this
// helper only and not the calling test, which then goes on with the failure recorded.
void WriteFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  fputs("picture", f);
  fclose(f);
}

// The two records differ in list type, kind and online state, so a lookup that mixed up the lists
// would give a visibly different answer.
class ModelQueries : public ::testing::Test {
 protected:
  // A failed ASSERT in here makes gtest skip the test body, so the tests can use lists, camera and
  // recorder without null checks. TearDown runs even then.
  void SetUp() override {
    ASSERT_EQ(ctx.SetDataPath(tmp.Path().c_str()), 0);
    ASSERT_EQ(ctx.SetupDeviceListContext(nullptr), 0);
    lists = ctx.GetDeviceListContext();
    // The list keeps this very record and not a copy: tests later change it through the camera
    // pointer and read the change back through the context, and the other way round.
    camera = dlkit::NewDevice(kCamera, IPC_LIST_LOCAL, 1, "CLOUD-CAMERA-11");
    camera->SetDeviceType(IPC_KIND_CAMERA);
    camera->SetOfflineTime("2026-12-01 10:00:00");
    // Playback, preview and the firmware code below get three different numbers (3, 5 and 7), so
    // an accessor that reads a neighbouring field fails its case.
    camera->GetOwnModuleSpec()->playback = 3;
    camera->GetOwnModuleSpec()->preview = 5;
    camera->GetOwnModuleSpec()->media_encrypt = 1;
    camera->SetMediaEncryptSwitch(1);
    camera->GetSettings()->checkFwVersionResult.code = 7;
    ASSERT_EQ(lists->GetDeviceList()->Append(camera), 0);
    recorder = dlkit::NewDevice(kRecorder, IPC_LIST_CLOUD, 0, "CLOUD-RECORDER-22");
    recorder->SetDeviceType(IPC_KIND_RECORDER);
    // The recorder gets channels 0, 1 and 2. The tests dereference FindChannel's result for 1 and
    // 2 directly, and take 7 and 9 as channels that are not there, so changing the count means
    // checking those numbers too.
    dlkit::AddChannels(recorder, 3, 0x7);
    recorder->GetChannelList()->FindChannel(1)->SetCloudStorageUploadStrategy(4);
    ASSERT_EQ(lists->GetDeviceList()->Append(recorder), 0);
  }
  void TearDown() override { ctx.CleanupDeviceListContext(); }

  // Joins with a slash of its own, so the argument is relative to the data path and does not start
  // with one.
  std::string Data(const char* rest) const { return tmp.Path() + "/" + rest; }

  // Declared before ctx and therefore destroyed after it: members go in reverse order, so the data
  // folder outlives the context that uses it.
  kit::TempDir tmp{"orvex-model-"};
  IPCAPPCONTEXT ctx;
  IPCDeviceListContext* lists = nullptr;
  IPCDEVICE* camera = nullptr;
  IPCDEVICE* recorder = nullptr;
  const IPCDeviceId cameraId{kCamera, IPC_LIST_LOCAL, -1};
  const IPCDeviceId recorderId{kRecorder, IPC_LIST_CLOUD, -1};
  // Listed, but not in this list type; and not listed at all.
  const IPCDeviceId otherList{kCamera, IPC_LIST_CLOUD, -1};
  // 0x99 is the id of neither record, so it fails in whichever list it is looked up.
  const IPCDeviceId absent{0x99, IPC_LIST_LOCAL, -1};
};

// A row asks one accessor about the camera and then about two ids that must not match: an unlisted
// one, and the camera's own id under the cloud list type.
TEST_F(ModelQueries, AccessorsAnswerForTheListedDeviceOnly) {
  struct Case {
    const char* name;
    // Folds an answer into one number: the return code if it is not 0, otherwise the value
    // written. The value starts at -9, so an accessor that returned 0 without writing its output
    // would show up as -9.
    std::function<int32_t(const IPCDeviceId*)> ask;
    int32_t listed;
    // Expected for both unmatched ids. The yes/no accessors answer 0 here instead of an error
    // code, and the null output row expects IPC_ERR in both columns, so a missing output is
    // reported ahead of a missing device.
    int32_t missing;
  } cases[] = {
      {"kind", [&](const IPCDeviceId* id) { int32_t v = -9; int32_t rc = ctx.GetDeviceKind(id, &v); return rc != 0 ? rc : v; }, IPC_KIND_CAMERA, IPC_ERR_NO_DEVICE},
      {"playback", [&](const IPCDeviceId* id) { int32_t v = -9; int32_t rc = ctx.GetPlaybackSupport(id, &v); return rc != 0 ? rc : v; }, 3, IPC_ERR_NO_DEVICE},
      {"preview", [&](const IPCDeviceId* id) { int32_t v = -9; int32_t rc = ctx.GetPreviewSupport(id, &v); return rc != 0 ? rc : v; }, 5, IPC_ERR_NO_DEVICE},
      {"null output", [&](const IPCDeviceId* id) { return ctx.GetDeviceKind(id, nullptr); }, IPC_ERR, IPC_ERR},
      {"check-firmware state", [&](const IPCDeviceId* id) { return ctx.GetCheckFwVersionState(id); }, 7, 0},
      {"comm status without a request object", [&](const IPCDeviceId* id) { return ctx.DevGetCommStatus(id); }, IPC_ERR, IPC_ERR_NO_DEVICE},
      {"plan state of an empty plan", [&](const IPCDeviceId* id) { return ctx.GetPlanState(id); }, 5, IPC_ERR_NO_DEVICE},
      {"media encryption on", [&](const IPCDeviceId* id) { return ctx.IsMediaEncryptOn(id) ? 1 : 0; }, 1, 0},
      {"online", [&](const IPCDeviceId* id) { return ctx.GetDeviceFlag(id) ? 1 : 0; }, 1, 0},
      {"exists", [&](const IPCDeviceId* id) { return ctx.IsDeviceExist(id) ? 1 : 0; }, 1, 0},
      {"relay comparison", [&](const IPCDeviceId* id) { return ctx.CompareRelaySupportVersion(id, "1.0"); }, -1, 0},
      {"relay comparison without a version", [&](const IPCDeviceId* id) { return ctx.CompareRelaySupportVersion(id, nullptr); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.listed, c.ask(&cameraId));
    EXPECT_EQ(c.missing, c.ask(&absent));
    // The id alone does not identify a device: 0x11 is listed as local, and the same number with
    // the cloud list type has to count as missing.
    EXPECT_EQ(c.missing, c.ask(&otherList));
  }
  // The switch alone is not enough: the capability must be there.
  camera->GetOwnModuleSpec()->media_encrypt = 0;
  EXPECT_FALSE(ctx.IsMediaEncryptOn(&cameraId));
  // The recorder is in the cloud list, but offline there.
  EXPECT_TRUE(ctx.IsDeviceExist(&recorderId));
  EXPECT_FALSE(ctx.GetDeviceFlag(&recorderId));
  EXPECT_EQ(ctx.GetCloudStorageUploadStrategy(&recorderId, 1), 4);
  // The recorder is listed but has no channel 9, and an unknown channel gives the same code as an
  // unknown device.
  EXPECT_EQ(ctx.GetCloudStorageUploadStrategy(&recorderId, 9), IPC_ERR_NO_DEVICE);
}

TEST_F(ModelQueries, UpdateDeviceCopiesTheRecordIntoTheListedOne) {
  IPCDEVICE fresh;
  // The source comes first and the destination second. Starting from a full copy leaves the alias
  // as the one difference, so the update back does not disturb the record's id or list type.
  IPCDEVICE::CopyFrom(camera, &fresh);
  fresh.SetAlias("front door");
  EXPECT_EQ(ctx.UpdateDevice(&fresh, &cameraId), 0);
  // Read through the fixture's old pointer, which shows that the listed record is changed in place
  // and not replaced by a new object.
  EXPECT_STREQ(camera->GetAlias(), "front door");
  fresh.SetAlias("back door");
  EXPECT_EQ(ctx.CopyIntoDevice(&fresh, &cameraId), 0);
  EXPECT_STREQ(camera->GetAlias(), "back door");
  EXPECT_EQ(ctx.UpdateDevice(&fresh, &absent), IPC_ERR_NO_DEVICE);
  EXPECT_EQ(ctx.UpdateDevice(nullptr, &cameraId), IPC_ERR);
}

TEST_F(ModelQueries, TextsAreCopiedIntoTheCallersBuffer) {
  char id[IPCAPPCONTEXT::kModelCloudIdBytes];
  // This accessor takes the id and list type as separate arguments and not as an IPCDeviceId.
  ASSERT_EQ(ctx.GetCloudDeviceId(id, sizeof(id), kCamera, IPC_LIST_LOCAL), 0);
  EXPECT_STREQ(id, "CLOUD-CAMERA-11");
  // The caller's copy is its own: the record changing (or going) after the
  // lock was released leaves it alone.
  camera->SetCloudDeviceID("CHANGED");
  EXPECT_STREQ(id, "CLOUD-CAMERA-11");
  // A buffer too small gets nothing rather than a cut id (another device's).
  char small[4] = "xxx";
  // The record now says CHANGED, which needs 8 bytes with its terminator, and 4 are offered. The
  // old "xxx" must be gone as well, so the buffer ends up as an empty text and not as "CHA".
  EXPECT_EQ(ctx.GetCloudDeviceId(small, sizeof(small), kCamera, IPC_LIST_LOCAL), IPC_ERR);
  EXPECT_STREQ(small, "");
  // Old text is put in first so that the empty result below proves the failed lookup cleared the
  // buffer.
  strcpy(id, "stale");
  EXPECT_EQ(ctx.GetCloudDeviceId(id, sizeof(id), 0x99, IPC_LIST_LOCAL), IPC_ERR_NO_DEVICE);
  EXPECT_STREQ(id, "");
  EXPECT_EQ(ctx.GetCloudDeviceId(nullptr, 0, kCamera, IPC_LIST_LOCAL), IPC_ERR);

  char offline[IPCAPPCONTEXT::kModelOfflineTimeBytes];
  ASSERT_EQ(ctx.GetOfflineTime(offline, sizeof(offline), &cameraId), 0);
  EXPECT_STREQ(offline, "2026-12-01 10:00:00");
  EXPECT_EQ(ctx.GetOfflineTime(offline, sizeof(offline), &absent), IPC_ERR_NO_DEVICE);
}

TEST_F(ModelQueries, ListsAreCopiedEntryByEntry) {
  QZWChmAddedDevice_s added{};
  added.id = 2;
  added.mac = 0x0a0b0c0d0e0fULL;
  strcpy(added.ip, "192.0.2.7");
  recorder->GetChmAddedDeviceList()->AppendCopy(added);
  QZWPTZPLAN_s plan{};
  plan.weekdays = 0x7f;
  camera->GetPtzPlanList()->AppendCopy(plan);
  QZWPlan_s upload{};
  upload.endHour = 24;
  // The plan list is a local of this test; it is filled before it is handed to channel 2 and stays
  // alive until the test ends.
  QZArrayList<QZWPlan_s> week;
  week.AppendCopy(upload);
  recorder->GetChannelList()->FindChannel(2)->SetCloudStorageUploadPlan(&week);

  QZArrayList<QZWChmAddedDevice_s> addedOut;
  ASSERT_EQ(ctx.GetChmAddedDevices(&addedOut, &recorderId), 0);
  ASSERT_EQ(addedOut.Count(), 1);
  // Equal contents at a different address: the caller can keep the entry without holding the
  // list's lock.
  EXPECT_NE(addedOut.Get(0), recorder->GetChmAddedDeviceList()->Get(0));  // a copy
  EXPECT_EQ(addedOut.Get(0)->mac, added.mac);
  EXPECT_STREQ(addedOut.Get(0)->ip, "192.0.2.7");
  EXPECT_EQ(ctx.GetChmAddedDevices(nullptr, &recorderId), IPC_ERR);
  EXPECT_EQ(ctx.GetChmAddedDevices(&addedOut, &absent), IPC_ERR_NO_DEVICE);

  QZArrayList<QZWPTZPLAN_s> plans;
  ASSERT_EQ(ctx.GetPtzPlans(&plans, &cameraId), 0);
  ASSERT_EQ(plans.Count(), 1);
  EXPECT_EQ(plans.Get(0)->weekdays, 0x7f);

  QZArrayList<QZWPlan_s> uploads;
  ASSERT_EQ(ctx.GetCloudStorageUploadPlans(&uploads, &recorderId, 2), 0);
  ASSERT_EQ(uploads.Count(), 1);
  EXPECT_EQ(uploads.Get(0)->endHour, 24);
  // The recorder has a plan on channel 2 and no channel 7, so this shows that the channel number
  // takes part in the lookup.
  EXPECT_EQ(ctx.GetCloudStorageUploadPlans(&uploads, &recorderId, 7), IPC_ERR_NO_DEVICE);

  QZArrayList<IPCPRESET_s> presets;
  EXPECT_EQ(ctx.GetPresets(&presets, &recorderId, 9), IPC_ERR_NO_DEVICE);

  IPCDEVICELIST copies;
  // The return value is the number of devices copied, not a status code. The local list holds the
  // camera alone, hence 1.
  EXPECT_EQ(ctx.GetDevicesByKind(&copies, IPC_LIST_LOCAL, 0), 1);
  ASSERT_EQ(copies.Count(), 1);
  EXPECT_NE(copies.Get(0), camera);
  EXPECT_EQ(copies.Get(0)->GetDeviceID(), kCamera);
}

TEST_F(ModelQueries, GroupNamesAreLookedUpUnderTheRootOfTheTree) {
  // The tree is changed under the groups' lock, and the lock is given back before the queries
  // start.
  ASSERT_EQ(lists->LockGroups(), 0);
  // A pointer to the root pointer, so that CreateRoot can fill the empty slot in place.
  // AppendChild needs the root to be there, which is why it is created first when absent.
  IPCGroupTreeNode** root = lists->GetGroupTreeRoot(1);
  if (*root == nullptr) IPCGroupTreeNode::CreateRoot(root);
  (*root)->AppendChild(dlkit::GroupNode("g-1", "Lobby"));
  lists->UnlockGroups();
  // The text is the group's name, the second argument of GroupNode, not a device's. Root 1 turns
  // out to be the local list's tree, as the same name is not found for the cloud list.
  EXPECT_TRUE(ctx.IsDeviceInGroup("Lobby", IPC_LIST_LOCAL));
  EXPECT_FALSE(ctx.IsDeviceInGroup("Garage", IPC_LIST_LOCAL));
  EXPECT_FALSE(ctx.IsDeviceInGroup("Lobby", IPC_LIST_CLOUD));
  EXPECT_FALSE(ctx.IsDeviceInGroup(nullptr, IPC_LIST_LOCAL));
}

TEST_F(ModelQueries, RecordTimeTextsAndTheUnknownRates) {
  char hour[ENGINE_TEXT_BYTES], day[ENGINE_TEXT_BYTES];
  // The unit texts are fetched from the engine's messages, so the expected strings follow the
  // wording in use instead of fixing it here.
  GetEngineMessage(hour, 531);
  GetEngineMessage(day, 530);
  // Each case sets the main stream's and the audio's rates and the disk's
  // video total and free space, and expects the total and the free text.
  struct Case {
    const char* name;
    // The two rates are added up. In the first case video is 0 and audio 100, so one known rate is
    // enough: 4320000 kilobits at 100 a second last 43200 seconds, which is 12.0 hours.
    int64_t video;
    int32_t audio;
    int32_t rc;
    // Index 0 is the total and 1 the free space, here and in text. The days case covers both units
    // at once: its total gives 63.6 days, while its free space gives 23.8, still under a day and
    // so written in hours.
    const char* space[2];
    std::string text[2];
  } cases[] = {
      // 552960000 bytes are 4320000 kilobits: at 100 kbit/s half a day.
      {"half a day is written in hours", 0, 100, 0, {"552960000", "552960000"},
       {std::string("12.0") + hour, std::string("12.0") + hour}},
      {"days", 2048, 512, 0, {"1024G", "16G"}, {std::string("63.6") + day, std::string("23.8") + hour}},
      // No rate known: a division by zero would print "inf" or "nan".
      {"unknown rates", 0, 0, 0, {"16G", "1G"}, {"--", "--"}},
      {"a space that is no size", 2048, 512, IPC_ERR, {"", ""}, {"", ""}},
  };
  using TextOf = int32_t (IPCAPPCONTEXT::*)(const IPCDeviceId*, int32_t, char*, size_t);
  // In the order of space and text above, so one index picks the method, its input and its
  // expected result.
  const TextOf texts[2] = {&IPCAPPCONTEXT::GetDiskRecordTimeText, &IPCAPPCONTEXT::GetDiskFreeRecordTimeText};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy of the stream info and writes it back with a new bitrate, which keeps the
    // stream's other values as they were.
    IPCVideoStreamInfo info = camera->GetMainStreamInfo();
    info.bitrate = c.video;
    camera->SetMainStreamInfo(&info);
    camera->SetAudioBitRate(c.audio);
    // Points into the record itself, so the two writes below need no setter. The storage count set
    // after them is what makes disk 0 a valid index.
    IPCDiskEntry* disk = camera->GetStorage(0);
    snprintf(disk->videoTotalSpace, sizeof(disk->videoTotalSpace), "%s", c.space[0]);
    snprintf(disk->videoFreeSpace, sizeof(disk->videoFreeSpace), "%s", c.space[1]);
    camera->SetStorageCount(1);
    for (int which = 0; which < 2; which++) {
      char out[64] = "stale";
      // Unknown rates return 0 with "--" as the text, whereas a space that cannot be read returns
      // IPC_ERR with an empty one.
      EXPECT_EQ((ctx.*texts[which])(&cameraId, 0, out, sizeof(out)), c.rc) << which;
      EXPECT_EQ(c.text[which], out) << which;
    }
  }
  char out[64] = "stale";
  // One disk is counted, so index 3 is out of range, and the old text is cleared as it is for an
  // unreadable size.
  EXPECT_EQ(ctx.GetDiskRecordTimeText(&cameraId, 3, out, sizeof(out)), IPC_ERR);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(ctx.GetDiskRecordTimeText(&absent, 0, out, sizeof(out)), IPC_ERR_NO_DEVICE);
}

TEST_F(ModelQueries, PicturePathsComeFromTheFixedKinds) {
  struct Case {
    const char* name;
    // These methods take the size before the buffer, the reverse of GetCoverPicturePath. The file
    // name is the device id in decimal and the channel: 0x11 and channel 2 give 17_2, and channel
    // -5 is written as -1.
    std::function<int32_t(int64_t, int32_t, int32_t, char*)> make;
    int32_t channel;
    const char* rest;
  } cases[] = {
      {"heat map", [&](int64_t d, int32_t c, int32_t n, char* p) { return ctx.GetHeatMapPicturePath(d, c, n, p); }, 2, "heatMap/17_2.jpg"},
      {"temporary panorama", [&](int64_t d, int32_t c, int32_t n, char* p) { return ctx.GetTempPanoramaPath(d, c, n, p); }, -5, "panorama/17_-1.temp"},
      {"settings", [&](int64_t d, int32_t c, int32_t n, char* p) { return ctx.GetSettingPicturePath(d, c, n, p); }, -1, "setting/17_-1.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char path[512];
    ASSERT_EQ(c.make(kCamera, c.channel, sizeof(path), path), 0);
    EXPECT_EQ(Data(c.rest), path);
    // Cuts the expected path at its last slash. The folder was not made by the test, so finding it
    // shows that asking for the path creates it.
    std::string folder = Data(c.rest);
    folder.resize(folder.rfind('/'));
    EXPECT_TRUE(Exists(folder));
    // A path that does not fit is not cut into another file's name.
    const int32_t exact = static_cast<int32_t>(strlen(path));
    // The length without the terminator is one byte short and must fail with an empty path; one
    // byte more is just enough.
    EXPECT_EQ(c.make(kCamera, c.channel, exact, path), IPC_ERR);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(c.make(kCamera, c.channel, exact + 1, path), 0);
  }
  char path[512];
  // Kind 7 is not among the fixed kinds, so there is no folder to build a path from.
  EXPECT_EQ(ctx.MakeDevicePicturePath(kCamera, 0, sizeof(path), path, 7),
            IPC_ERR);
}

TEST_F(ModelQueries, CoverPathsNameOnlyPicturesThatExist) {
  char path[512] = "stale";
  EXPECT_EQ(ctx.GetCoverPicturePath(path, sizeof(path), -1, 0), IPC_ERR_ARGUMENT);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(ctx.GetCoverPicturePath(nullptr, 0, kCamera, 0), IPC_ERR_ARGUMENT);
  strcpy(path, "stale");
  // The arguments are valid this time and the picture is what is missing, so the code is IPC_ERR
  // and not IPC_ERR_ARGUMENT.
  EXPECT_EQ(ctx.GetCoverPicturePath(path, sizeof(path), kCamera, -5), IPC_ERR);
  EXPECT_STREQ(path, "");
  // This mkdir would fail on an existing folder, so it also shows that the lookup above did not
  // create cover, unlike the path methods of the previous test.
  ASSERT_EQ(mkdir(Data("cover").c_str(), 0700), 0);
  WriteFile(Data("cover/17_-1.jpg"));
  // Channel -5 is looked up as -1, which finds the file just written.
  ASSERT_EQ(ctx.GetCoverPicturePath(path, sizeof(path), kCamera, -5), 0);
  EXPECT_EQ(Data("cover/17_-1.jpg"), path);
  EXPECT_EQ(ctx.GetPanoramaPicturePath(path, sizeof(path), kCamera, -5), IPC_ERR);

  ASSERT_EQ(ctx.MakeSnapshotPath(path, sizeof(path)), 0);
  const std::string snapshot = path;
  // The snapshot's name is not fixed, so the test checks the folder before it and the ending after
  // it.
  EXPECT_EQ(snapshot.compare(0, Data("preset/").size(), Data("preset/")), 0);
  EXPECT_EQ(snapshot.substr(snapshot.size() - 4), ".jpg");
  EXPECT_TRUE(Exists(Data("preset")));
}

TEST_F(ModelQueries, RemoveFileRemovesOnlyTheEnginesOwnPictures) {
  // Parents come before their subfolders, because mkdir creates a single level.
  for (const char* folder : {"cover", "cache", "outside", "outside/cover", "cover/sub"}) {
    ASSERT_EQ(mkdir(Data(folder).c_str(), 0700), 0) << folder;
  }
  WriteFile(Data("outside/victim.jpg"));
  WriteFile(Data("top.jpg"));
  WriteFile(Data("cover/sub/inner.jpg"));
  ASSERT_EQ(symlink(Data("outside/victim.jpg").c_str(), Data("cover/link.jpg").c_str()), 0);
  // A picture folder that is itself a link to somewhere else.
  ASSERT_EQ(symlink(Data("outside").c_str(), Data("setting").c_str()), 0);
  // A path to refuse, and what must still be there afterwards. For a link or a path with ".." in
  // it, kept names the file it leads to, since that is where a wrong removal would do its damage.
  struct Refused {
    std::string path;
    std::string kept;
  } refused[] = {
      {Data("outside/victim.jpg"), Data("outside/victim.jpg")},
      {Data("top.jpg"), Data("top.jpg")},
      {Data("cover/../top.jpg"), Data("top.jpg")},
      {Data("cover/../outside/victim.jpg"), Data("outside/victim.jpg")},
      {Data("cover/sub/inner.jpg"), Data("cover/sub/inner.jpg")},
      {Data("cover/sub"), Data("cover/sub")},
      {Data("cover/link.jpg"), Data("outside/victim.jpg")},
      {Data("setting/victim.jpg"), Data("outside/victim.jpg")},
      {Data("coverx/../top.jpg"), Data("top.jpg")},
      {Data("cover/"), Data("cover")},
      {"cover/../top.jpg", Data("top.jpg")},
      {"", Data("top.jpg")},
  };
  // Being under a picture folder by its text is not enough: cover/../top.jpg leaves the folder
  // again, cover/sub/inner.jpg lies one level too deep, and setting/victim.jpg passes through a
  // folder that is a link.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(ctx.RemoveFile(r.path.c_str()), IPC_ERR);
    EXPECT_TRUE(Exists(r.kept));
  }
  // The link is refused as a whole: its target was checked in the loop, and the link itself must
  // not have been unlinked either.
  EXPECT_TRUE(Exists(Data("cover/link.jpg")));
  EXPECT_EQ(ctx.RemoveFile(nullptr), IPC_ERR);

  // The second name ends in .tmp, so removal goes by folder and is not limited to .jpg files.
  for (const char* own : {"cover/17_0.jpg", "cache/upload.tmp"}) {
    SCOPED_TRACE(own);
    WriteFile(Data(own));
    EXPECT_EQ(ctx.RemoveFile(Data(own).c_str()), 0);
    EXPECT_FALSE(Exists(Data(own)));
    EXPECT_EQ(ctx.RemoveFile(Data(own).c_str()), IPC_ERR);  // gone already
  }
}

TEST_F(ModelQueries, ClearCoverFolderRemovesThePicturesOnly) {
  EXPECT_EQ(ctx.ClearCoverFolder(), IPC_ERR);  // no folder yet
  ASSERT_EQ(mkdir(Data("cover").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Data("cover/sub").c_str(), 0700), 0);
  WriteFile(Data("cover/17_0.jpg"));
  WriteFile(Data("cover/34_1.jpg"));
  WriteFile(Data("cover/sub/inner.jpg"));
  WriteFile(Data("kept.jpg"));
  ASSERT_EQ(symlink(Data("kept.jpg").c_str(), Data("cover/link.jpg").c_str()), 0);
  // A subfolder that stays behind does not make the call fail.
  EXPECT_EQ(ctx.ClearCoverFolder(), 0);
  EXPECT_FALSE(Exists(Data("cover/17_0.jpg")));
  EXPECT_FALSE(Exists(Data("cover/34_1.jpg")));
  EXPECT_TRUE(Exists(Data("cover/sub/inner.jpg")));
  // Reached through a link inside the folder, so clearing must not follow links to the files they
  // point to.
  EXPECT_TRUE(Exists(Data("kept.jpg")));
}

TEST_F(ModelQueries, CloudStorageChannelsByServiceStateAndCompanyOrder) {
  // The cloud service context is separate from the fixture's device lists and must exist before
  // states can be stored.
  ASSERT_EQ(ctx.SetupCloudServiceContext(), 0);
  CloudServiceContext* services = ctx.GetCloudServiceContext();
  ASSERT_NE(services, nullptr);
  recorder->GetOwnModuleSpec()->video_share = 1;
  // Channel 0: expired (3, shown); 1: in use (1, not shown); 2: unpaid (5,
  // shown) but the company's share shows it.
  const int32_t states[] = {3, 1, 5};
  for (int32_t ch = 0; ch < 3; ch++) {
    QZWCloudServiceInfo_s info{};
    info.state = states[ch];
    ASSERT_EQ(services->SetChannelServiceInfo("CLOUD-RECORDER-22", ch, &info, 0, 0, 1, 0), 0);
  }
  // Channel 2 is put before channel 1 on purpose: the order test at the end could not tell stored
  // order from channel order otherwise.
  QZWCompanyShareDevice_s shared[2] = {};
  strcpy(shared[0].deviceId, "CLOUD-RECORDER-22");
  shared[0].channelId = 2;
  strcpy(shared[1].deviceId, "CLOUD-RECORDER-22");
  shared[1].channelId = 1;
  ASSERT_EQ(services->SetValidDevicesOfCompanyShare(shared, 2, 1), 0);

  // Compares the low byte of the result alone, as the mask drops the higher bits.
  EXPECT_EQ(ctx.IsCloudServiceActive("CLOUD-RECORDER-22", 0) & 0xFF, 1);
  EXPECT_EQ(ctx.IsCloudServiceActive("CLOUD-RECORDER-22", 1) & 0xFF, 0);
  EXPECT_EQ(ctx.IsCloudServiceActive(nullptr, 1), 0);

  std::vector<CloudStorageDeviceEntry> active, inactive;
  // The result counts both outputs together: channel 0 as active and channel 1 as inactive.
  // Channel 2 is in neither.
  EXPECT_EQ(ctx.CollectCloudStorageChannels(&active, &inactive), 2);
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0].channelId, 0);
  EXPECT_EQ(active[0].deviceId, kRecorder);
  ASSERT_EQ(inactive.size(), 1u);
  EXPECT_EQ(inactive[0].channelId, 1);
  // Without video sharing the device has no cloud-storage channels.
  recorder->GetOwnModuleSpec()->video_share = 0;
  active.clear();
  EXPECT_EQ(ctx.CollectCloudStorageChannels(&active, nullptr), 0);
  recorder->GetOwnModuleSpec()->video_share = 1;
  // The company's devices in their stored order, whatever their state.
  std::vector<CloudStorageDeviceEntry> ordered(3);
  // The vector starts with three blank entries, yet the two results are expected at its front, so
  // they do not go behind what was there.
  ASSERT_EQ(ctx.GetCloudStorageChannelsInOrder(&ordered), 2);
  EXPECT_EQ(ordered[0].channelId, 2);
  EXPECT_EQ(ordered[1].channelId, 1);
  EXPECT_STREQ(ordered[0].cloudDeviceId, "CLOUD-RECORDER-22");
  // TearDown ends the device list context alone, so the one set up here is ended here.
  ctx.CleanupCloudServiceContext();
}

}  // namespace

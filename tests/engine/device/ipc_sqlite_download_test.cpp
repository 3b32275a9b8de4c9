// Download tasks with their detail rows, downloaded files with paging, the
// local album and message rows.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

using dbkit::OpenDb;
using dbkit::RawDb;

// Writes download tasks, downloaded files, album entries and messages to dev.db and checks them by
// loading them back or by raw SQL on a second connection to the same file. A task is a row in the
// shared task table plus a detail row in the evidence or video table, and loads and deletes need
// just the task's id. A successful add puts the new id into the caller's record, and the later
// calls rely on it. Tests that use the database open their own in a fresh folder, so ids and
// counts start from nothing.
TEST(IPCSqliteDownloadTest, TasksKeepTheirDetailRowsOrNothing) {
  OpenDb db;
  EvidenceDownloadTaskInfo evidence;
  evidence.account = "me";
  evidence.fileName = "clip's.mp4";
  evidence.size = 12.5f;
  evidence.filePath = "/downloads";
  evidence.fileType = 2;
  evidence.vmsId = "vms";
  evidence.fileKey = "key";
  evidence.evidenceId = 1LL << 40;
  evidence.downloadFileName = "clip.mp4";
  ASSERT_EQ(0, db.sql.AddEvidenceDownloadTask(&evidence));
  EXPECT_GT(evidence.id, 0);
  VideoDownloadTaskInfo video;
  video.account = "me";
  video.fileName = "v.mp4";
  video.startTime = 1700000000000LL;
  video.endTime = 1700000060000LL;
  video.fileId = "f1";
  video.deviceId = 0x0A1B2C3D4E5FLL;
  video.channel = 3;
  video.eventType = "motion";
  video.format = 1;
  video.speedPriority = 1;
  ASSERT_EQ(0, db.sql.AddVideoDownloadTask(&video));
  // Both kinds take their ids from one sequence, that of the shared task table, so a video task
  // added right after an evidence task gets the next number.
  EXPECT_EQ(evidence.id + 1, video.id);

  EvidenceDownloadTaskInfo e2;
  ASSERT_EQ(0, db.sql.LoadEvidenceDownloadTask(evidence.id, &e2));
  EXPECT_EQ("clip's.mp4", e2.fileName);
  EXPECT_FLOAT_EQ(12.5f, e2.size);
  EXPECT_EQ(1LL << 40, e2.evidenceId);
  EXPECT_EQ("/downloads", e2.filePath);
  VideoDownloadTaskInfo v2;
  ASSERT_EQ(0, db.sql.LoadVideoDownloadTask(video.id, &v2));
  EXPECT_EQ(1700000060000LL, v2.endTime);
  EXPECT_EQ(0x0A1B2C3D4E5FLL, v2.deviceId);
  EXPECT_EQ("motion", v2.eventType);
  EXPECT_EQ(-1, db.sql.LoadVideoDownloadTask(evidence.id, &v2));  // no video detail row
  std::vector<IPCDownloadTaskInfo> tasks;
  ASSERT_EQ(0, db.sql.LoadDownloadTasks(&tasks, "me"));
  EXPECT_EQ(2u, tasks.size());
  // An account without tasks gives -1, not success with an empty list.
  EXPECT_EQ(-1, db.sql.LoadDownloadTasks(&tasks, "nobody"));

  // A failing detail insert leaves no task row and the id unchanged.
  RawDb raw(db.path);
  raw.Exec("CREATE TRIGGER refuse BEFORE INSERT ON IPCVIDEODOWNLOADTASKINFO WHEN NEW.Channel = 99 BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END;");
  VideoDownloadTaskInfo bad = video;
  // 4242 is a marker that no insert here hands out, so finding it afterwards shows that a failed
  // add does not write to the caller's id.
  bad.id = 4242;
  bad.channel = 99;
  EXPECT_EQ(-1, db.sql.AddVideoDownloadTask(&bad));
  EXPECT_EQ(4242, bad.id);
  EXPECT_EQ("2", raw.One("SELECT COUNT(*) FROM IPCDOWNLOADTASKINFO"));
  EXPECT_EQ(-1, db.sql.AddVideoDownloadTask(nullptr));

  ASSERT_EQ(0, db.sql.DeleteDownloadTask(evidence.id));
  ASSERT_EQ(0, db.sql.DeleteDownloadTask(video.id));
  // The deletes were given only the task id, yet the detail tables must be empty as well; rows
  // left there would have no task to reach them by.
  for (const char* t : {"IPCDOWNLOADTASKINFO", "IPCEVIDENCEDOWNLOADTASKINFO", "IPCVIDEODOWNLOADTASKINFO"})
    EXPECT_EQ("0", raw.One(std::string("SELECT COUNT(*) FROM ") + t)) << t;
}

TEST(IPCSqliteDownloadTest, RecordsOwnTheirTextsAndATaskGoesWithItsKind) {
  DownloadTaskRecord file;
  file.account = "me";
  file.fileName = "clip.mp4";
  file.size = 2.5e9;
  file.downloadLocation = "/downloads";
  DownloadTaskRecord copy(file);
  // Changing and then clearing the source must not show in the copy, as it would if both used one
  // text buffer.
  file.fileName[0] = 'X';
  file.DestroyStrings();
  EXPECT_EQ("", file.account);
  EXPECT_EQ("clip.mp4", copy.fileName);
  EXPECT_EQ("/downloads", copy.downloadLocation);
  // Sizes past a float's exact range keep every byte.
  EXPECT_EQ(2.5e9, copy.size);

  IPCDownloadTaskInfo* task = new VideoDownloadTaskInfo();
  task->fileName = "v.mp4";
  // Copying through the base reference takes the base part alone, so the video fields are not in
  // taskCopy.
  IPCDownloadTaskInfo taskCopy(*task);
  task->DestroyStrings();
  EXPECT_EQ("v.mp4", taskCopy.fileName);
  EXPECT_EQ("", task->fileName);
  // Deleted through the base as its own kind (the sanitizer tree sees the
  // video fields freed).
  static_cast<VideoDownloadTaskInfo*>(task)->eventType = std::string(100, 'e');
  // The object was created as a VideoDownloadTaskInfo but is held by a base pointer, so this
  // delete needs a virtual destructor in the base; without one the behaviour is undefined.
  delete task;
  EXPECT_EQ("", ToStdString(nullptr));
  EXPECT_EQ("", ToStdString(""));
  EXPECT_EQ("abc", ToStdString("abc"));

  // An empty file name is read back empty.
  OpenDb db;
  DownloadTaskRecord unnamed;
  unnamed.account = "me";
  unnamed.downloadTime = 5;
  ASSERT_EQ(0, db.sql.AddDownloadedFile(&unnamed));
  std::vector<DownloadTaskRecord> read;
  // After the account come the page, counted from 1, the page size, and the order: 0 for oldest
  // first, 1 for newest first.
  ASSERT_EQ(0, db.sql.LoadDownloadedFiles(&read, "me", 1, 10, 0));
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ("", read[0].fileName);
  EXPECT_EQ(unnamed.id, read[0].id);
}

TEST(IPCSqliteDownloadTest, DownloadedFilesPageByTime) {
  OpenDb db;
  for (int i = 0; i < 45; i++) {
    DownloadTaskRecord f;
    // i = 8, 17, 26, 35 and 44 go to the other account, which leaves 40 of the 45 files for "me".
    f.account = i % 9 == 8 ? "other" : "me";
    f.fileName = "file" + std::to_string(i);
    f.size = 1.5f;
    // 7 and 45 have no common factor, so all 45 times differ: i = 6 gives 1042 and i = 7 gives
    // 1004. The strict comparisons of neighbours below depend on that.
    f.downloadTime = 1000 + (i * 7) % 45;  // not in insert order
    f.downloadLocation = "/d";
    ASSERT_EQ(0, db.sql.AddDownloadedFile(&f));
    EXPECT_EQ(i + 1, f.id);
  }
  int32_t count = 0;
  ASSERT_EQ(0, db.sql.CountDownloadedFiles(&count, "me"));
  EXPECT_EQ(40, count);
  std::vector<DownloadTaskRecord> page1, page2, page3;
  ASSERT_EQ(0, db.sql.LoadDownloadedFiles(&page1, "me", 1, 20, 0));
  ASSERT_EQ(0, db.sql.LoadDownloadedFiles(&page2, "me", 2, 20, 0));
  // 40 files fill exactly two pages of 20, so page 3 has no rows and the load reports -1.
  EXPECT_EQ(-1, db.sql.LoadDownloadedFiles(&page3, "me", 3, 20, 0));
  ASSERT_EQ(20u, page1.size());
  ASSERT_EQ(20u, page2.size());
  for (size_t i = 1; i < 20; i++) EXPECT_LT(page1[i - 1].downloadTime, page1[i].downloadTime);
  EXPECT_LT(page1.back().downloadTime, page2.front().downloadTime);
  std::vector<DownloadTaskRecord> newest;
  ASSERT_EQ(0, db.sql.LoadDownloadedFiles(&newest, "me", 1, 5, 1));
  EXPECT_EQ(page2.back().downloadTime, newest.front().downloadTime);
  EXPECT_EQ(-1, db.sql.LoadDownloadedFiles(&newest, "me", 0, 5, 1));
  ASSERT_EQ(0, db.sql.DeleteDownloadedFile(page1[0].id));
  ASSERT_EQ(0, db.sql.DeleteDownloadedFilesOfAccount("other"));
  ASSERT_EQ(0, db.sql.CountDownloadedFiles(&count, "me"));
  EXPECT_EQ(39, count);
  // Counting an account without files succeeds with 0, whereas loading a page without rows fails.
  ASSERT_EQ(0, db.sql.CountDownloadedFiles(&count, "other"));
  EXPECT_EQ(0, count);
}

TEST(IPCSqliteDownloadTest, AlbumAndMessageRows) {
  OpenDb db;
  RawDb raw(db.path);
  raw.Exec("INSERT INTO IPCLOCALALBUM (Name) VALUES ('a'), ('b'), ('c')");
  QZArrayList<IPCLocalAlbumEntry> entries;
  entries.AppendCopy(IPCLocalAlbumEntry{"a"});
  entries.AppendCopy(IPCLocalAlbumEntry{"c"});
  ASSERT_EQ(0, db.sql.DeleteLocalAlbumEntries(&entries));
  EXPECT_EQ("b", raw.One("SELECT Name FROM IPCLOCALALBUM"));
  EXPECT_EQ(0, db.sql.LoadLocalAlbum(nullptr));

  raw.Exec("INSERT INTO IPCMESSAGE (ID, DeviceID, ChannelNum, DevTime, Resources) VALUES "
           "(1, 'dev1', '2', 1700000000123, 'r1#r2 trailing#  r3'), (2, 'dev1', '3', 5, ''), "
           "(3, 'dev2', '0', 6, '" + std::string(80, 'x') + "#a#b#c#d#e#f#g#h#i')");
  ASSERT_EQ(0, db.sql.SetMessageImagePath(1, "/img/1.jpg"));
  EXPECT_EQ("/img/1.jpg", raw.One("SELECT ImagePath FROM IPCMESSAGE WHERE ID = 1"));

  // The message cache reads its rows with this reader under the mutex.
  QZArrayList<IPCCacheDeviceForMessage> cache;
  db.sql.Lock();
  ASSERT_EQ(0, db.sql.Query("SELECT * FROM IPCMESSAGE ORDER BY ID", {}, IPCSqlite::ReadMessageRow, &cache));
  db.sql.Unlock();
  // Three rows give two entries, because rows of one device are joined even when their channels
  // differ. The dev1 rows have channels 2 and 3, and the entry ends up with 3, that of the later
  // row.
  ASSERT_EQ(2, cache.Count());
  const IPCCacheDeviceForMessage* d1 = cache.Get(0);
  EXPECT_STREQ("dev1", d1->deviceId);
  EXPECT_EQ(3, d1->channel);
  ASSERT_EQ(2, d1->messages.Count());
  const IPCCacheMessage* m = d1->messages.Get(0);
  // The cached message id is the DevTime value; the ID column of this row holds 1.
  EXPECT_EQ(1700000000123LL, m->messageId);
  ASSERT_EQ(3, m->resourceCount);
  // Resources are split at '#', leading blanks are skipped and a piece ends at its next blank: "r2
  // trailing" becomes "r2" and "  r3" becomes "r3".
  EXPECT_STREQ("r2", m->resources[1]);
  EXPECT_STREQ("r3", m->resources[2]);
  const IPCCacheMessage* capped = cache.Get(1)->messages.Get(0);
  // The 80 x's and the nine letters make ten pieces, of which eight are kept; the first is cut to
  // 63 characters.
  EXPECT_EQ(8, capped->resourceCount);
  EXPECT_EQ(63u, strlen(capped->resources[0]));
}

TEST(IPCSqliteDownloadTest, ACachedMessageDropsItsResourcesWhole) {
  IPCCacheMessage message;
  const char* const texts[] = {"a.jpg", "b.ts"};
  message.SetResources(texts, 2);
  ASSERT_EQ(2, message.resourceCount);
  EXPECT_EQ(0, message.ClearResources());
  EXPECT_EQ(0, message.resourceCount);
  // Resetting the count alone would not do: the old texts must be gone from every slot too.
  for (const char* text : message.resources) EXPECT_STREQ("", text);
  // A second clear of an empty message, and a new set after a clear.
  EXPECT_EQ(0, message.ClearResources());
  // texts + 1 starts at "b.ts", so the new set must fill slot 0 and leave slot 1 empty.
  message.SetResources(texts + 1, 1);
  ASSERT_EQ(1, message.resourceCount);
  EXPECT_STREQ("b.ts", message.resources[0]);
  EXPECT_STREQ("", message.resources[1]);
}

}  // namespace

// The device file's move from the old-named installation folder beside the
// current one: copied and verified before anything is removed, nothing
// lost when the copy fails, nothing done from the old-named folder itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "shell/startup/device_file_migration.h"
#include "tests/kit/temp_dir.h"

namespace {

// No leading slash, so the tests join it to a parent folder with "/" in between.
const char kOld[] = "Orvex Configuration Tools";
// Starts with a slash, so it is appended directly to a folder path.
const char kDevice[] = "/server/data/dev.dat";

QString QPath(const std::string& s) { return QString::fromStdString(s); }

// Creates the missing parent folders first, so a test can name a deep path at once. The ASSERT
// macros need a function that returns void, and a failing one leaves this helper while the calling
// test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as "<missing>", so a comparison tells it apart from an empty
// file.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Bytes of every value, and more than one read's worth.
QByteArray DeviceBytes() {
  QByteArray b;
  // As 7 is odd, 256 consecutive values of i give all 256 byte values. Adding i / 256 shifts each
  // following block by one: i = 0 gives 0, i = 256 gives 1793, which is 1 as a byte. A copy that
  // repeated or swapped neighbouring blocks would therefore compare unequal.
  for (int i = 0; i < 200000; ++i) b.append((char)(i * 7 + i / 256));
  return b;
}

// Makes the current installation folder, but keeps the old one as a path only: a test that wants
// it creates it by writing into it, or puts a link there.
class DeviceFileMigrationTest : public ::testing::Test {
 protected:
  DeviceFileMigrationTest() : tmp_("orvex-devmig-") {
    parent_ = QPath(tmp_.Path()) + QStringLiteral("/Program Files");
    app_ = parent_ + QStringLiteral("/Orvex Config Tool");
    old_ = parent_ + QStringLiteral("/") + QLatin1String(kOld);
    // Makes parent_ as well, which the symlink in the link test relies on.
    QDir().mkpath(app_);
  }
  kit::TempDir tmp_;
  QString parent_, app_, old_;
};

TEST_F(DeviceFileMigrationTest, CopiesToAMissingTargetThenRemovesTheOldFolder) {
  const QByteArray bytes = DeviceBytes();
  WriteFile(old_ + QLatin1String(kDevice), bytes);
  // A second file, so the old folder is not empty once the device file is dealt with and has to go
  // with its contents.
  WriteFile(old_ + QStringLiteral("/server/app.pid"), "99\n");
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), bytes);
  EXPECT_FALSE(QFileInfo::exists(old_));
  // Once done, a second start has nothing to do.
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  // The source is gone by now, so the second call must not have emptied or replaced the target.
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), bytes);
}

TEST_F(DeviceFileMigrationTest, AnExistingDeviceFileIsKeptAndTheOldFolderGoes) {
  WriteFile(old_ + QLatin1String(kDevice), "old devices");
  // Different bytes on the two sides, so a copy over the current file would show.
  WriteFile(app_ + QLatin1String(kDevice), "current devices");
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), QByteArray("current devices"));
  EXPECT_FALSE(QFileInfo::exists(old_));
}

TEST_F(DeviceFileMigrationTest, AnOldFolderWithoutADeviceFileIsRemoved) {
  WriteFile(old_ + QStringLiteral("/readme.txt"), "x");
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  EXPECT_FALSE(QFileInfo::exists(old_));
  // With nothing to copy, no empty device file may appear in its place.
  EXPECT_FALSE(QFileInfo::exists(app_ + QLatin1String(kDevice)));
}

TEST_F(DeviceFileMigrationTest, NoOldFolderChangesNothing) {
  WriteFile(app_ + QLatin1String(kDevice), "current devices");
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), QByteArray("current devices"));
  // Listing the parent also catches something newly created beside the installation, which
  // checking single paths would miss.
  EXPECT_EQ(QDir(parent_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Orvex Config Tool")});
}

TEST_F(DeviceFileMigrationTest, AToolInstalledInTheOldNamedFolderMigratesNothing) {
  WriteFile(old_ + QLatin1String(kDevice), "its own devices");
  EXPECT_EQ(MigrateDeviceFile(old_), DEVICE_FILE_MIGRATION_OK);
  // The same folder spelled with a trailing slash: compared as plain text it would differ from its
  // own path, and the folder could be taken for an old one and removed.
  EXPECT_EQ(MigrateDeviceFile(old_ + QStringLiteral("/")), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(old_ + QLatin1String(kDevice)), QByteArray("its own devices"));
  EXPECT_TRUE(QFileInfo::exists(app_));
}

TEST_F(DeviceFileMigrationTest, AFailedCopyLosesNothing) {
  WriteFile(old_ + QLatin1String(kDevice), "old devices");
  // server/ is a file, so the target's folder cannot be made.
  WriteFile(app_ + QStringLiteral("/server"), "not a folder");
  // The copy has its own error code, distinct from a failed removal, and the old folder still
  // holds the sole copy of the devices.
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_ERR_COPY);
  EXPECT_EQ(ReadAll(old_ + QLatin1String(kDevice)), QByteArray("old devices"));
  // The obstacle is left in place too, not cleared away to make room.
  EXPECT_EQ(ReadAll(app_ + QStringLiteral("/server")), QByteArray("not a folder"));
  // Mended, the next start migrates.
  QFile::remove(app_ + QStringLiteral("/server"));
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), QByteArray("old devices"));
  EXPECT_FALSE(QFileInfo::exists(old_));
}

TEST_F(DeviceFileMigrationTest, TheOldNameElsewhereInThePathIsNeverTouched) {
  // The installation folder's name also names its parent: making the old
  // folder by replacing that name in the path would point one level up,
  // at a folder of the old name that is not the sibling.
  const QString outer = QPath(tmp_.Path()) + QStringLiteral("/Tool");
  // The sibling looked for is <tmp>/Tool/Orvex Configuration Tools, which does not exist here.
  // Replacing "Tool" throughout the path would instead give <tmp>/Orvex Configuration Tools/Orvex
  // Configuration Tools, so device files are planted both there and one level up.
  const QString app = outer + QStringLiteral("/Tool");
  const QString unrelated = QPath(tmp_.Path()) + QStringLiteral("/") + QLatin1String(kOld);
  QDir().mkpath(app);
  WriteFile(unrelated + QLatin1String(kDevice), "someone else's");
  WriteFile(unrelated + QStringLiteral("/") + QLatin1String(kOld) + QLatin1String(kDevice), "someone else's too");
  EXPECT_EQ(MigrateDeviceFile(app), DEVICE_FILE_MIGRATION_OK);
  EXPECT_EQ(ReadAll(unrelated + QLatin1String(kDevice)), QByteArray("someone else's"));
  EXPECT_EQ(ReadAll(unrelated + QStringLiteral("/") + QLatin1String(kOld) + QLatin1String(kDevice)),
            QByteArray("someone else's too"));
  // Neither planted file may be copied in, even if both stay where they are.
  EXPECT_FALSE(QFileInfo::exists(app + QLatin1String(kDevice)));
}

TEST_F(DeviceFileMigrationTest, AnOldFolderThatIsALinkIsNotEmptied) {
  const QString elsewhere = QPath(tmp_.Path()) + QStringLiteral("/elsewhere");
  WriteFile(elsewhere + QLatin1String(kDevice), "devices");
  WriteFile(elsewhere + QStringLiteral("/precious.txt"), "keep");
  ASSERT_EQ(symlink(elsewhere.toStdString().c_str(), old_.toStdString().c_str()), 0);
  // The device file is read through the link and copied, but the removal is refused: the result is
  // an error although the devices have arrived, and the link's target keeps its files.
  EXPECT_EQ(MigrateDeviceFile(app_), DEVICE_FILE_MIGRATION_ERR_REMOVE);
  EXPECT_EQ(ReadAll(app_ + QLatin1String(kDevice)), QByteArray("devices"));
  EXPECT_EQ(ReadAll(elsewhere + QStringLiteral("/precious.txt")), QByteArray("keep"));
  EXPECT_EQ(ReadAll(elsewhere + QLatin1String(kDevice)), QByteArray("devices"));
}

// A null path has no parent to look beside, and its code differs from those for copying and
// removing.
TEST(DeviceFileMigrationArgs, EmptyFolderIsRefused) { EXPECT_EQ(MigrateDeviceFile(QString()), DEVICE_FILE_MIGRATION_ERR_FAILED); }

}  // namespace

// Moving the device file of the tool's old-named installation folder.
//
// An older release was installed in a folder named "Orvex Configuration
// Tools"; its device file is brought to the current application folder once.
// The old folder is the sibling of that name beside appDir (never a path
// made by replacing text in appDir). The file is copied and the copy
// verified (size and bytes) before the old folder is removed, so a failed
// copy loses nothing.
#pragma once
#include <QString>

#define DEVICE_FILE_OLD_FOLDER_NAME "Orvex Configuration Tools"

enum DeviceFileMigrationResult {
  DEVICE_FILE_MIGRATION_OK = 0,           // migrated, or nothing to migrate
  DEVICE_FILE_MIGRATION_ERR_FAILED = -1,  // bad argument
  DEVICE_FILE_MIGRATION_ERR_COPY = -2,    // the copy failed or did not verify; the old file kept
  DEVICE_FILE_MIGRATION_ERR_REMOVE = -3   // copied, but the old folder could not be removed
};

// 0 when the file was migrated or there was nothing to migrate (no old
// folder, no device file there, or appDir itself is the old-named folder);
// <0 as above.
int MigrateDeviceFile(const QString& appDir);

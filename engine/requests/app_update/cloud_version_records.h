// Reply records of the update cloud's software and version requests. The app
// context keeps one of each and the version tasks hand them to the parsers;
// a parser overwrites what its reply carries and, unless it says otherwise,
// leaves the other fields as the previous reply left them.
#pragma once
#include <stdint.h>

#define QZW_VERSION_TEXT_SIZE 256
#define QZW_VERSION_LOG_SIZE 16384
#define QZW_APP_VERSION_LOG_SIZE 1024
#define QZW_NEWEST_MD5_SIZE 33
#define QZW_APP_MD5_SIZE 36
#define QZW_SERVER_URL_SIZE 288
#define QZW_RELEASE_NOTE_SIZE 16384

// fwType of an update the tool must install before it can be used again.
#define QZW_FW_TYPE_FORCED 4

// The newest installer of this tool (the first entry of "fwList").
struct QZWNewestVersionInfo_s {
  int32_t errorCode;                        // the entry's own code; -1 when it has none
  int32_t fwType;                           // QZW_FW_TYPE_FORCED, 1 otherwise
  char versionName[QZW_VERSION_TEXT_SIZE];  // fwVer before its first " Build"
  char fwVer[QZW_VERSION_TEXT_SIZE];
  char fwUrl[QZW_VERSION_TEXT_SIZE];        // the installer's download address
  char releaseLog[QZW_VERSION_LOG_SIZE];
  char md5[QZW_NEWEST_MD5_SIZE];            // 32 hex digits
};

// One app version as the app-version requests report it.
struct QZWAppVersionInfo_s {
  int32_t versionCode;
  char versionName[QZW_VERSION_TEXT_SIZE];
  char versionLog[QZW_APP_VERSION_LOG_SIZE];
  char appUrl[QZW_VERSION_TEXT_SIZE];
  char md5[QZW_APP_MD5_SIZE];
  int32_t size;
  int32_t upgradeLevel;  // 1000 normal, 2000 (see each parser)
};

#define QZW_UPGRADE_LEVEL_NORMAL 1000
#define QZW_UPGRADE_LEVEL_OTHER 2000
#define QZW_FW_TYPE_FORCED 4
#define QZW_FW_TYPE_OPTIONAL 1

// A VMS organisation's latest software and latest forced upgrade.
struct QZWLatestSoftwareInfo_s {
  int32_t versionCode;       // of "latestSoftware"
  int32_t forceVersionCode;  // "versionCode" of "latestForceUpgradeSoftware"
  int32_t fileSize;
  char version[QZW_VERSION_TEXT_SIZE];
  char forceVersion[QZW_VERSION_TEXT_SIZE];  // "version" of "latestForceUpgradeSoftware"
  char releaseNote[QZW_RELEASE_NOTE_SIZE];
  char releaseDate[QZW_VERSION_TEXT_SIZE];
  char downloadUrl[QZW_VERSION_TEXT_SIZE];
};

// One configuration file entry of the multi-version query (request and
// reply).
struct QZWVersionConfig_s {
  char type[QZW_VERSION_TEXT_SIZE];
  int32_t version;
  char name[QZW_VERSION_TEXT_SIZE];
  char url[QZW_VERSION_TEXT_SIZE];
  char md5[QZW_APP_MD5_SIZE];
};

#define QZW_SOFTWARE_KIND_PLUGIN 0
#define QZW_SOFTWARE_KIND_PC_CLIENT 1

// Reply records of the cloud's firmware and plug-in requests: the newest
// firmware offered for a bound device, the device's plug-in counts and one
// plug-in of a plug-in list. Every text field is NUL-terminated within its
// size; ids that do not fit are left out, other texts are cut to fit.
#pragma once

#define QZW_FW_TEXT_SIZE 256
#define QZW_FW_LOG_SIZE 1024
#define QZW_FW_LOG_URL_SIZE 512
#define QZW_FW_SPEC_SIZE 1024

#define QZW_PLUGIN_TEXT_SIZE 256
#define QZW_PLUGIN_LOG_SIZE 1024

// The highest plug-in list index a request may name.
#define QZW_PLUGIN_INDEX_MAX 65535

// The newest firmware offered for a device (entry 0 of "fwList").
struct QZWFwInfo_s {
  int fwType;
  char fwVer[QZW_FW_TEXT_SIZE];
  char fwReleaseDate[QZW_FW_TEXT_SIZE];
  char fwReleaseLog[QZW_FW_LOG_SIZE];
  char fwReleaseLogUrl[QZW_FW_LOG_URL_SIZE];
  int fwLocation;
  char fwId[QZW_FW_TEXT_SIZE];
  // A JSON object as text; "cloudStorage" true in it announces future
  // cloud-storage support.
  char spec[QZW_FW_SPEC_SIZE];
};

// One plug-in of a plug-in list.
struct QZWPluginInfo_s {
  char pluginId[QZW_PLUGIN_TEXT_SIZE];
  char name[QZW_PLUGIN_TEXT_SIZE];
  char version[QZW_PLUGIN_TEXT_SIZE];
  char size[QZW_PLUGIN_TEXT_SIZE];
  char author[QZW_PLUGIN_TEXT_SIZE];
  char tag[QZW_PLUGIN_TEXT_SIZE];
  char updateLog[QZW_PLUGIN_LOG_SIZE];
  char webZipForAppUrl[QZW_PLUGIN_TEXT_SIZE];
  char descForAppUrl[QZW_PLUGIN_TEXT_SIZE];
  char icoForAppUrl[QZW_PLUGIN_TEXT_SIZE];
  char releaseTime[QZW_PLUGIN_TEXT_SIZE];
  char components[QZW_PLUGIN_TEXT_SIZE];
  int property;   // 0 or 1
  int canUpdate;  // 0 or 1
  char goodIcoUrl[QZW_PLUGIN_TEXT_SIZE];
  char excellentImgUrl[QZW_PLUGIN_TEXT_SIZE];
};

// A device's plug-in counts, at the reply's top level.
struct QZWPluginCounts_s {
  int installedNum;
  int canUpdateNum;
  int notInstalledNum;
  int goodNum;
  int excellentNum;
};

// The plug-in lists a device has, each read by its own form of the
// plug-in reader (which keys an entry carries).
enum QZWPluginListKind {
  QZW_PLUGINS_INSTALLED = 0,
  QZW_PLUGINS_CAN_UPDATE,
  QZW_PLUGINS_NOT_INSTALLED,
  QZW_PLUGINS_CATALOGUE,
  QZW_PLUGIN_LIST_KINDS
};

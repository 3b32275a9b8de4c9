// What the stand-in update cloud answers: one set of modes, given on the
// command line ("--name value") and changed later over the control channel
// ("set name value"). The names are the same in both places:
//
//   service        self | none | v1 | error:<code> | <https URL>
//                  the validation reply's service address: this instance
//                  (default), none at all, this instance in "serverUrl"
//                  only, the cloud's own error code, or another address
//                  (a second instance)
//   fwlist         optional | forced | empty | uptodate | nomd5 | missing
//                  the newest-installer reply: one optional or forced
//                  installer, an empty list, the up-to-date error -23001,
//                  an installer without an MD5, or a result without a list
//   version        the installer's version text (fwVer is "<v> Build <date>")
//   name           the installer's file name in its URL
//   size           the installer's size in bytes
//   md5            right | wrong: the MD5 the installer list names
//   framing        sized | chunked: Content-Length or chunked body
//   status         the HTTP status of the installer download (200, 404, ...)
//   cut            sized body: close the connection after this many bytes
//                  (-1: never)
//   stall          pause the body after this many bytes until "release"
//                  (-1: never)
//   pace           <bytes>:<ms>: after each <bytes> of body wait <ms>
//   appversions    getAppVersions entries: <code>[:<appUpdateType>],...
//   newesttype     getNewestAppVersion's appUpdateType (absent: none sent)
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace updatecloud {

struct AppVersionEntry {
  int code = 0;
  int updateType = -1;  // -1: the entry carries no "appUpdateType"
};

struct Config {
  std::string service = "self";
  std::string fwlist = "optional";
  std::string version = "9.9.9";
  std::string name = "OrvexConfigTool_Setup.exe";
  int64_t size = 1 << 20;
  bool rightMd5 = true;
  bool chunked = false;
  int status = 200;
  int64_t cut = -1;
  int64_t stall = -1;
  int64_t paceBytes = 0;
  int paceMs = 0;
  std::vector<AppVersionEntry> appVersions{{30, 1}, {41, 1}, {30, 2}, {12, 1}};
  std::string newestType = "1";
};

// Applies one mode; false with *error set for an unknown name or a value it
// cannot take (the configuration is then unchanged).
bool ApplyOption(const std::string& name, const std::string& value, Config* config, std::string* error);

}  // namespace updatecloud

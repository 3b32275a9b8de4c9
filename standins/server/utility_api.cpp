// The utility API of the local server.
#include "standins/server/utility_api.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QString>

namespace localserver {

namespace {

// Answers utility requests as a small JSON API over a few stored settings. Handle is the way in:
// it checks path, method and mode in that order, parses the body and passes it to one handler. The
// handlers check a whole body before they change a member, so a refused request leaves the state
// as it was. The two setters then call Save and the constructor calls Load, so the scope and the
// folder outlive a restart, while the mode and the forwarded messages do not. Nothing here takes a
// lock, so calls on one object must not overlap.
const char kPrefix[] = "/api/v1/utility/";

std::string CompactJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The code goes both into the body and into the result, so a caller can read it without parsing
// JSON. The fields in extra are kept beside it, but an "errorCode" or "msg" among them would be
// overwritten.
ApiResult Reply(int status, int errorCode, const char* message, const char* outcome,
                QJsonObject extra = QJsonObject()) {
  extra["errorCode"] = errorCode;
  extra["msg"] = message;
  ApiResult r;
  r.answer.status = status;
  r.answer.body = CompactJson(extra);
  r.outcome = outcome;
  r.errorCode = errorCode;
  return r;
}

// A bad body is still HTTP 200: the refusal shows only in errorCode, unlike a wrong path or
// method, which also changes the HTTP status.
ApiResult Invalid(const char* what) { return Reply(200, UtilityApi::kInvalidParameter, what, "refused"); }

// An IPv4 address as a JSON number: integral, 0 to 4294967295.
bool AddressOf(const QJsonValue& value, int64_t* out) {
  if (!value.isDouble()) return false;
  double d = value.toDouble();
  // The range is tested before the cast, because converting a double that int64_t cannot hold is
  // undefined. The negated form also turns away NaN; 10.5 passes the range but fails the floor
  // test.
  if (!(d >= 0.0 && d <= 4294967295.0) || floor(d) != d) return false;
  *out = (int64_t)d;
  return true;
}

// Expects a path that IsUtilityPath accepted, since it skips the prefix by length alone. Empty
// parts are kept: "<id>/messageForward/" gives three parts, the last one empty, and so matches no
// command in Handle.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = strlen(kPrefix);
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

UtilityApi::UtilityApi(std::string vmsId, std::string statePath)
    : vmsId_(std::move(vmsId)), statePath_(std::move(statePath)) {
  Load();
}

bool UtilityApi::IsUtilityPath(const std::string& path) { return path.compare(0, strlen(kPrefix), kPrefix) == 0; }

void UtilityApi::SetMode(Mode mode, int errorCode) {
  mode_ = mode;
  modeErrorCode_ = errorCode;
}

ApiResult UtilityApi::Handle(const HttpRequest& request) {
  // <id>/devices/<comm> or <id>/messageForward
  std::vector<std::string> parts = Split(request.path);
  std::string comm;
  if (parts.size() == 3 && parts[1] == "devices" &&
      (parts[2] == "getDiscoverConfig" || parts[2] == "setDiscoverConfig" || parts[2] == "setDownloadPath")) {
    comm = parts[2];
  } else if (parts.size() == 2 && parts[1] == "messageForward") {
    comm = parts[1];
  }
  // An empty comm is tested first, which guards parts[0]: comm is set only when there are two or
  // three parts. Path and method are judged before the mode, so a 404 or 405 is answered even in
  // silent or error mode.
  if (comm.empty() || parts[0] != vmsId_) return Reply(404, kUnknownPath, "Not Found", "refused");
  if (request.method != "POST") return Reply(405, kWrongMethod, "Method Not Allowed", "refused");
  if (mode_ == Mode::kSilent) {
    ApiResult r;
    r.answer.silent = true;
    r.outcome = "silent";
    return r;
  }
  if (mode_ == Mode::kError) return Reply(200, modeErrorCode_, "Error", "error-mode");

  QJsonObject body;
  if (!request.body.empty()) {
    QJsonParseError error;
    QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(request.body.data(), (int)request.body.size()), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return Invalid("body is not a JSON object");
    body = doc.object();
  } else if (comm != "getDiscoverConfig") {
    // Only getDiscoverConfig may come without a body; a body it does send must still be a JSON
    // object, though its fields are not read.
    return Invalid("body is empty");
  }
  if (comm == "getDiscoverConfig") return GetDiscoverConfig();
  if (comm == "setDiscoverConfig") return SetDiscoverConfig(body);
  if (comm == "setDownloadPath") return SetDownloadPath(body);
  return MessageForward(body);
}

ApiResult UtilityApi::GetDiscoverConfig() {
  QJsonArray list;
  // QJsonValue holds numbers as double here, which is exact for every value up to 4294967295.
  for (const auto& s : segments_) list.append(QJsonObject{{"start", (double)s.first}, {"end", (double)s.second}});
  QJsonObject result{{"isDefault", scopeIsDefault_}, {"segmentList", list}};
  return Reply(200, 0, "Success", "answered", QJsonObject{{"result", result}});
}

ApiResult UtilityApi::SetDiscoverConfig(const QJsonObject& body) {
  if (!body.value("isDefault").isBool()) return Invalid("isDefault is not a boolean");
  QJsonValue listValue = body.value("segmentList");
  // A missing segmentList passes and counts as an empty list, so such a request clears the stored
  // ranges; a null one is refused.
  if (!listValue.isUndefined() && !listValue.isArray()) return Invalid("segmentList is not a list");
  std::vector<std::pair<int64_t, int64_t>> segments;
  int64_t addresses = 0;
  for (const QJsonValue& entry : listValue.toArray()) {
    int64_t start = 0;
    int64_t end = 0;
    if (!entry.isObject() || !AddressOf(entry.toObject().value("start"), &start) ||
        !AddressOf(entry.toObject().value("end"), &end) || start > end) {
      return Invalid("segment is not a range of two addresses");
    }
    // Both ends count: 0 to 2047 is 2048 addresses and just fits, 0 to 2048 is 2049 and is refused
    // below. Overlapping ranges are counted once for each range.
    addresses += end - start + 1;
    segments.emplace_back(start, end);
  }
  if (addresses > kMaxScopeAddresses) {
    // The outcome is "answered", not "refused": the body was well formed and only the limit turned
    // it down.
    return Reply(200, kTooManyAddresses, "All IP segments can contain up to 2048 IP addresses.", "answered");
  }
  scopeIsDefault_ = body.value("isDefault").toBool();
  segments_ = std::move(segments);
  Save();
  return Reply(200, 0, "Success", "answered");
}

ApiResult UtilityApi::SetDownloadPath(const QJsonObject& body) {
  if (!body.value("isDefault").isBool()) return Invalid("isDefault is not a boolean");
  if (!body.value("downloadPath").isString()) return Invalid("downloadPath is not a text");
  std::string folder = body.value("downloadPath").toString().toStdString();
  bool isDefault = body.value("isDefault").toBool();
  // The limit is in UTF-8 bytes, not characters, so 300 two-byte letters are 600 bytes and too
  // long. An empty folder is accepted only together with isDefault.
  if (folder.size() > kMaxFolderBytes || folder.find('\0') != std::string::npos || (!isDefault && folder.empty())) {
    return Invalid("downloadPath is not a folder");
  }
  folderIsDefault_ = isDefault;
  folder_ = folder;
  Save();
  return Reply(200, 0, "Success", "answered");
}

ApiResult UtilityApi::MessageForward(const QJsonObject& body) {
  QJsonValue message = body.value("message");
  if (!message.isObject() || !message.toObject().value("openModal").isBool()) {
    return Invalid("message.openModal is not a boolean");
  }
  QJsonValue to = body.value("messageTo");
  QJsonValue type = body.value("messageType");
  if (!to.isString() || to.toString().isEmpty() || !type.isString() || type.toString().isEmpty()) {
    return Invalid("messageTo and messageType must be texts");
  }
  messages_.push_back(
      Message{to.toString().toStdString(), type.toString().toStdString(), message.toObject().value("openModal").toBool()});
  while (messages_.size() > kKeptMessages) messages_.pop_front();
  return Reply(200, 0, "Success", "answered");
}

// Serves as the state report and as the source of the saved file, so renaming a key here also
// changes what Load must look for.
QJsonObject UtilityApi::StateJson() const {
  QJsonArray list;
  for (const auto& s : segments_) list.append(QJsonObject{{"start", (double)s.first}, {"end", (double)s.second}});
  QJsonArray messages;
  for (const Message& m : messages_) {
    messages.append(QJsonObject{{"messageTo", QString::fromStdString(m.to)},
                                {"messageType", QString::fromStdString(m.type)},
                                {"openModal", m.openModal}});
  }
  const char* mode = mode_ == Mode::kNormal ? "normal" : mode_ == Mode::kError ? "error" : "silent";
  return QJsonObject{{"mode", mode},
                     {"errorCode", modeErrorCode_},
                     {"isDefault", scopeIsDefault_},
                     {"segmentList", list},
                     {"downloadPath", QString::fromStdString(folder_)},
                     {"downloadPathIsDefault", folderIsDefault_},
                     {"messages", messages}};
}

void UtilityApi::Load() {
  QFile file(QString::fromStdString(statePath_));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Text that is not valid JSON gives an empty object; the loop below then has nothing to do and
  // the fallbacks yield the defaults.
  QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
  // A state the server did not write (or a damaged one) is not taken in
  // part: the defaults stay.
  std::vector<std::pair<int64_t, int64_t>> segments;
  // Ranges are gathered in a local list, so one bad entry returns before any member has been
  // touched.
  for (const QJsonValue& entry : state.value("segmentList").toArray()) {
    int64_t start = 0;
    int64_t end = 0;
    if (!AddressOf(entry.toObject().value("start"), &start) || !AddressOf(entry.toObject().value("end"), &end)) {
      return;
    }
    segments.emplace_back(start, end);
  }
  scopeIsDefault_ = state.value("isDefault").toBool(true);
  segments_ = std::move(segments);
  folderIsDefault_ = state.value("downloadPathIsDefault").toBool(true);
  folder_ = state.value("downloadPath").toString().toStdString();
}

void UtilityApi::Save() const {
  QJsonObject state = StateJson();
  // These three last only for the run. A key added to StateJson is written to disk unless it is
  // removed here as well.
  state.remove("mode");
  state.remove("errorCode");
  state.remove("messages");
  QSaveFile file(QString::fromStdString(statePath_));
  bool ok = file.open(QIODevice::WriteOnly);
  // The permissions are narrowed before the first byte is written, so the content never lies in a
  // file with wider access.
  ok = ok && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Only commit puts the new file in place of the old one; after an earlier failure the chain
  // skips it and the previous state file remains.
  ok = ok && file.write(QJsonDocument(state).toJson()) >= 0 && file.commit();
  // The change holds for this run either way; only a restart would lose it.
  if (!ok) fprintf(stderr, "local server: cannot save its state to %s\n", statePath_.c_str());
}

}  // namespace localserver

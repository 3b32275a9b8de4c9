// The stand-in VMS server (cloud_vms.py, the fixture "vms") driven by
// libcurl alone: the session it asks of every call, the routes and the
// values their replies carry, how a path names its route and its ids, what
// the record keeps of a secret.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/peer_digest.h"
#include "tests/peers/cloud/cloud_curl.h"
#include "tests/peers/cloud/cloud_vms_suite.h"

namespace {

using namespace cloudtest;
using vmstest::At;
using vmstest::CloudPeerVmsTest;
using vmstest::Sized;

// The tests here send single requests to the VMS peer and compare three things: the HTTP status,
// values picked out of the reply by dotted path, and the entry the peer logs for the request. Most
// are tables of rows run by one loop, so a new route or value is usually a new row. Call sends
// with the suite's session, while Send is used where the headers themselves are under test. At
// turns whatever it finds into text: "[3]" for an array of three, "null" for a JSON null and
// "<absent>" for a path that is not there. The log is read with Requests().back(), which has to
// happen before the next request adds an entry.
TEST_F(CloudPeerVmsTest, EveryRouteWantsTheSessionAndTheSessionsCsrfToken) {
  const std::string path = "/api/v1/app/vms/org-1/sites/get-roots";
  const struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::string query;
    // HTTP status and reply code are separate answers. A missing or unknown session is still a 200
    // with -20651 in the body, whereas a CSRF token that does not belong to the session is a 403.
    long status;
    const char* code;
  } cases[] = {
      {"cookie, token and source", Session(), "", 200, "0"},
      {"cookie alone", {"Cookie: VMS_SID=" + token_}, "", 200, "0"},
      {"session as the query token", {}, "?token=VMS_SID=" + token_, 200, "0"},
      {"no session", {}, "", 200, "-20651"},
      {"an unknown session", {"Cookie: VMS_SID=0123456789abcdef0123456789abcdef"}, "", 200, "-20651"},
      {"another session's CSRF token", {"Cookie: VMS_SID=" + token_, "CSRF-TOKEN: " + token_}, "", 403, "-40103"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Send takes exactly the headers of the row. Call would add the session of the suite and hide
    // the difference between the rows.
    Answer a = Send(cloud_, "POST", cloud_.Url() + path + c.query, "{}", c.headers);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(At(a.body, "errorCode"), c.code);
    const kit::CloudRequest r = cloud_.Requests().back();
    EXPECT_EQ(r.api, "vms");
    EXPECT_EQ(r.comm, "get-roots");
    // The log keeps the reply's code as a number, so it is turned into text to compare with the
    // row.
    EXPECT_EQ(std::to_string(r.code), c.code);
  }
  // Entry 0 was logged before the loop ran, so entry 1 is the first row of the table, the only one
  // sent with all the headers of Session(). Putting another row first, or sending a request before
  // the loop, breaks this index.
  const kit::CloudRequest first = cloud_.Requests()[1];
  EXPECT_EQ(first.Header("SourceType"), "vms_pc_client");
  EXPECT_EQ(first.Header("CSRF-TOKEN"), csrf_);

  // Strict, the server wants both headers with a cookie; the query token
  // (another request object's) stays enough.
  std::string strict = kit::CloudPeer::FixtureText("vms");
  // The switch goes in right behind the opening brace of the fixture. Its trailing comma joins it
  // to the members that follow, so the text stays valid JSON.
  strict.insert(strict.find('{') + 1, "\"vmsStrictHeaders\": true,");
  // The switch is part of the fixture a peer starts with, so strict mode needs a peer of its own.
  kit::CloudPeer other;
  ASSERT_TRUE(other.Start(strict)) << other.Error();
  const std::string login = std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword + "\"}";
  Answer signedIn = Post(other, other.Url() + "/api/v1/app/vms/login", login);
  // The token and CSRF token come from the strict peer's own login; those of the suite belong to
  // sessions of the other peer.
  const std::string t = At(signedIn.body, "result.token"), x = At(signedIn.body, "result.csrfToken");
  const struct Strict {
    std::vector<std::string> headers;
    std::string query;
    // Two rows leave out one header each, so either one missing is enough for a 403. The last row
    // sends no header at all and passes on the query token.
    long status;
  } strictCases[] = {
      {{"Cookie: VMS_SID=" + t, "CSRF-TOKEN: " + x, "SourceType: vms_pc_client"}, "", 200},
      {{"Cookie: VMS_SID=" + t, "CSRF-TOKEN: " + x}, "", 403},
      {{"Cookie: VMS_SID=" + t, "SourceType: vms_pc_client"}, "", 403},
      {{}, "?token=VMS_SID=" + t, 200},
  };
  for (const Strict& c : strictCases) {
    SCOPED_TRACE(c.headers.size());
    EXPECT_EQ(Send(other, "POST", other.Url() + path + c.query, "{}", c.headers).status, c.status);
  }

  // After the logout the same cookie opens nothing.
  EXPECT_EQ(At(Call("POST", "/api/v1/app/vms/logout").body, "errorCode"), "0");
  // The test still holds its old token and sends it again, so the refusal shows that the server
  // ended the session. The logout stands last because nothing sent with that session works after
  // it.
  EXPECT_EQ(At(Call("POST", path).body, "errorCode"), "-20651");
}

// Each route answers at the URL its request builder forms (path, "/", comm
// name) with the verb of its row; the values are those of the reply tables.
TEST_F(CloudPeerVmsTest, EachRouteAnswersItsRequestWithTheReplyTablesValues) {
  const struct Case {
    // The verb is part of the match: the loop also compares it with the method in the log, and a
    // wrong verb on a known path is refused with a 405, as a later test shows.
    const char* verb;
    const char* path;
    // The body can choose the reply. For get-children, siteId 7 gives two sites and siteId 8 an
    // empty list; for getViewPage, page number 9 gives a reply without its page object. Paging
    // counts from 0: getIpcPage at size 10 gives 10 elements for page 0 and the last 3 for page 1.
    const char* body;
    // The name the log must show, which is not always the last path segment. It may include a
    // query, as in "regionRoots?hideEmpty=true", or several segments: the replay detail is logged
    // as "detail" under /api/v1/app/vms and as "video/replay/detail" under /api/v1/vms.
    const char* comm;
    // Pairs of a dotted path and the text At must give for it. "null", "<absent>" and "" are three
    // different outcomes: a JSON null, a missing key and an empty text. Numbers are compared as
    // digits, which keeps wide ones exact: a fileSize of 4294967296 is 2^32 and would read as 0 if
    // cut to 32 bits. Sized gives the expected text of a key at a given length, and an index
    // counts from 0, so result.309 is the last of 310 sites.
    std::vector<std::pair<std::string, std::string>> values;
  } cases[] = {
      {"POST", "/api/v1/app/vms/getUserVmsList", "{}", "getUserVmsList",
       {{"result.vmsInfoList", "[5]"}, {"result.vmsInfoList.0.vmsType", "cloud"},
        {"result.vmsInfoList.0.dst.enable", "true"}, {"result.vmsInfoList.0.dst.end.minute", "30"},
        {"result.vmsInfoList.1.vmsName", Sized("vmsName", 127)}, {"result.vmsInfoList.1.dst", "<absent>"},
        {"result.vmsInfoList.2.vmsType", "CLOUD"}, {"result.vmsInfoList.2.dst.start.serial", "<absent>"},
        {"result.vmsInfoList.3.vmsId", "4004"}, {"result.vmsInfoList.3.vmsType", "5"},
        {"result.vmsInfoList.4.url", Sized("url", 128)}}},
      {"GET", "/api/v1/app/vms/org-1/users/currentUser", "", "currentUser",
       {{"errorCode", "0"}, {"message", "success"}, {"result.roleName", "Administrator"}}},
      {"GET", "/api/v1/app/vms/org-edge/users/currentUser", "", "currentUser", {{"result.roleName", "null"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/12/users/get-permissions", "{}", "get-permissions",
       {{"result.roleName", "Viewer"}, {"result.roleId", "<absent>"}}},
      {"GET", "/api/v1/vms/korvatIds/info", "", "info", {{"errorCode", "0"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/get-roots", "{}", "get-roots",
       {{"result", "[3]"}, {"result.0.siteId", "7"}, {"result.0.hasChildren", "true"},
        {"result.1.siteName", Sized("siteName", 127)}, {"result.1.roleType", Sized("roleType", 399)},
        {"result.1.timeZone", Sized("timeZone", 447)}, {"result.2.siteId", "9000000000001"}}},
      {"POST", "/api/v1/app/vms/org-edge/sites/get-roots", "{}", "get-roots", {{"result.1.roleType", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/get-children", "{\"siteId\":7}", "get-children",
       {{"result", "[2]"}, {"result.1.siteId", "72"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/get-children", "{\"siteId\":8}", "get-children", {{"result", "[0]"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/get-forest", "{\"role\":\"ADMIN\"}", "get-forest",
       {{"result.subs", "[4]"}, {"result.subs.0.ipcs.1.name", Sized("name", 127)},
        {"result.subs.0.subs.1.ipcs.0.pid", "<absent>"}, {"result.subs.1.id", "<absent>"},
        {"result.subs.2.id", "7"}, {"result.subs.3.nvrs.0.name", Sized("name", 128)}}},
      {"POST", "/api/v1/app/vms/org-1/video/siteDeviceTree", "{}", "siteDeviceTree",
       {{"result.subs.0.devNum", "12"}, {"result.subs.0.subs.1.devNum", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/video/siteDeviceTree", "{\"searchValue\":\"nothing\"}", "siteDeviceTree",
       {{"result", "null"}}},
      {"POST", "/api/v1/app/vms/org-1/projects/1/regions/regionRoots?hideEmpty=true", "{}",
       "regionRoots?hideEmpty=true", {{"result", "[3]"}, {"result.2.regionName", Sized("regionName", 127)}}},
      {"POST", "/api/v1/app/vms/org-1/projects/1/regions/12/regionChildren?hideEmpty=true", "{}",
       "regionChildren?hideEmpty=true", {{"result.0.parentId", "12"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/deviceNumInRegionList", "{\"ids\":[1,11,12]}", "deviceNumInRegionList",
       {{"result", "[3]"}, {"result.1.deviceNum", "4"}}},
      {"POST", "/api/v1/app/vms/org-1/favorites/getRootFavorites", "{}", "getRootFavorites",
       {{"result.1.name", Sized("name", 127)}, {"result.2.id", "9000000000103"}}},
      {"POST", "/api/v1/app/vms/org-1/favoritesDevice/addFavoritesDevice", "{\"favoritesId\":101}",
       "addFavoritesDevice",
       {{"totalNum", "3"}, {"failNum", "1"}, {"list.1.name", Sized("name", 131)}, {"list.2.errorCode", "-30103"}}},
      {"POST", "/api/v1/app/vms/org-1/favoritesDevice/getDeviceInFavoritesToJson", "{\"id\":101}",
       "getDeviceInFavoritesToJson",
       {{"result.0.parentOnlineStatus", "ONLINE"}, {"result.1.onlineStatus", "online"},
        {"result.1.parentOnlineStatus", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/views/getViewPage", "{\"page\":{\"size\":2,\"number\":1}}", "getViewPage",
       {{"result.page.number", "1"}, {"result.page.totalElements", "3"}, {"result.page.totalPages", "2"},
        {"result.content.0.id", "503"}}},
      {"POST", "/api/v1/app/vms/org-1/views/getViewPage", "{\"page\":{\"number\":9}}", "getViewPage",
       {{"result.page", "<absent>"}, {"result.content.0.type", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/evidences/getEvidenceDetail", "{\"id\":5002}", "getEvidenceDetail",
       {{"result.name", Sized("name", 64)}, {"result.tags", Sized("tags", 511)},
        {"result.fileList.0.fileKey", Sized("fileKey", 255)}, {"result.fileList.0.fileSize", "4294967296"}}},
      {"POST", "/api/v1/app/vms/org-1/evidences/getEvidencePage", "{\"page\":{\"size\":2,\"number\":0}}",
       "getEvidencePage",
       {{"result.page.first", "true"}, {"result.page.last", "false"}, {"result.page.totalElements", "3"},
        {"result.content", "[2]"}}},
      {"POST", "/api/v1/app/vms/org-1/evidences/getEvidencePage", "{\"page\":{\"number\":9}}", "getEvidencePage",
       {{"result.page", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-edge/evidences/getPredefinedTag", "{}", "getPredefinedTag",
       {{"result.1.type", "type"}}},
      {"POST", "/api/v1/app/vms/org-1/alarm-messages/alarm-messages-page", "{\"page\":{\"size\":2,\"number\":0}}",
       "alarm-messages-page",
       {{"result.content.0.id", "9007199254740993"}, {"result.content.1.time", "1000"},
        {"result.content.1.startTime", "<absent>"}, {"result.content.1.resources.0", "null"},
        {"result.page.totalElements", "5"}, {"result.page.first", "true"}}},
      {"POST", "/api/v1/app/vms/org-1/alarm-messages/unread-num", "{}", "unread-num", {{"result", "12884901890"}}},
      {"POST", "/api/v1/app/vms/org-empty/alarm-events/get-types", "{}", "get-types", {{"result", "[0]"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/7/video/replay/localTimelineQuery",
       "{\"page\":{\"size\":7000,\"number\":0},\"query\":{\"deviceId\":301}}", "localTimelineQuery",
       {{"result.page.totalElements", "2"}, {"result.content.0.eventTypeList.1", "4097"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/7/video/replay/detail", "{\"deviceId\":999,\"uuid\":\"x\"}", "detail",
       {{"result.deviceId", "999"}}},
      {"POST", "/api/v1/vms/org-1/sites/7/video/replay/detail", "{\"uuid\":\"clip-empty\"}", "video/replay/detail",
       {{"result.index", "[0]"}}},
      {"POST", "/api/v1/vms/org-1/sites/7/devices/301/get-channel-video-result", "{}", "get-channel-video-result",
       {{"result.userId", "77"}, {"result.resultList.0.vedio_types.1", "2"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/7/devices/301/getScheduleImagesList", "{}", "getScheduleImagesList",
       {{"result.Index", "5"}, {"result.imageList.2.startTime", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/configs/getRelayServerUrl", "{\"serverType\":\"STUN\",\"deviceId\":301}",
       "getRelayServerUrl", {{"result.port", "3478"}, {"result.ssl", "false"}, {"result.deviceUrl", "true"}}},
      {"GET", "/api/v1/app/vms/org-1/configs/getServerComponent?isPersonal=true", "",
       "getServerComponent?isPersonal=true",
       {{"result.componentList.1.name", Sized("name", 255)}, {"result.componentList.2.version", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/configs/getLatestSoftwareVersion", "{\"type\":\"PC_CLIENT\"}",
       "getLatestSoftwareVersion",
       {{"latestSoftware.versionCode", "520"}, {"latestForceUpgradeSoftware.version", "5.0.0"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/7/video/replay/detail", "{\"deviceId\":312}", "detail",
       {{"result.indexData.uuid", Sized("uuid", 255)}, {"result.indexData.video.0.uri", Sized("uri", 1023)},
        {"result.indexData.image.0.length", "4294967296"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/deviceInRegion", "{\"regionId\":11,\"projectId\":1}",
       "deviceInRegion",
       {{"result", "[4]"}, {"result.1.id", "9000000000402"}, {"result.1.macAddress", Sized("macAddress", 447)},
        {"result.2.username", "<absent>"}, {"result.3.devId", "<absent>"}, {"result.3.username", "admin"}}},
      {"POST", "/api/v1/app/vms/org-1/sites/7/devices/getSiteDeviceList", "{\"deviceTypes\":[\"IPC\"]}",
       "getSiteDeviceList",
       {{"result.deviceList.0.capability", "4294967297"}, {"result.deviceList.1.onlineStatus", "online"},
        {"result.deviceList.2.id", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/getDeviceDetails", "{\"deviceId\":303}", "getDeviceDetails",
       {{"result.id", "<absent>"}, {"result.newDeviceName", ""}, {"result.deviceName", "Door"},
        {"result.siteId", "7"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/getDeviceDetails", "{\"deviceId\":302}", "getDeviceDetails",
       {{"result.siteId", "<absent>"}, {"result.ssl", "true"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/getIpcPage",
       "{\"query\":{\"siteId\":7},\"page\":{\"size\":10,\"number\":1}}", "getIpcPage",
       {{"content", "[3]"}, {"page.last", "true"}, {"page.number", "1"}, {"content.0.capability", "4294967307"},
        {"content.0.parentSiteId", "7"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/getIpcPage", "{\"page\":{\"size\":10,\"number\":0}}",
       "getIpcPage", {{"content", "[10]"}, {"page.last", "false"}}},
      {"POST", "/api/v1/app/vms/org-1/alarm-messages/alarm-messages-page", "{\"page\":{\"number\":3}}",
       "alarm-messages-page",
       {{"result.page.number", "3"}, {"result.page.first", "<absent>"}, {"result.page.totalPages", "<absent>"}}},
      {"POST", "/api/v1/app/vms/org-many/sites/get-roots", "{}", "get-roots",
       {{"result", "[310]"}, {"result.309.siteId", "1310"}, {"result.309.siteName", "Site 310"}}},
      {"POST", "/api/v1/app/vms/org-many/alarm-messages/alarm-messages-list", "{}", "alarm-messages-list",
       {{"result", "[310]"}, {"result.0.id", "70001"}, {"result.0.time", "1765000000001"},
        {"result.0.resources.0", "res-1"}}},
      {"POST", "/api/v1/app/vms/org-1/devices/getBasicInfos", "{\"deviceIds\":[301,402]}", "getBasicInfos",
       {{"result", "[5]"}, {"result.1.isDeleted", "1"}, {"result.2.permission", "<absent>"},
        {"result.4.isDeleted", "<absent>"}}},
  };
  for (const Case& c : cases) {
    // Several rows share one path and differ in the body alone, so the trace needs verb, path and
    // body to tell which row failed.
    SCOPED_TRACE(std::string(c.verb) + " " + c.path + " " + c.body);
    Answer a = Call(c.verb, c.path, c.body);
    EXPECT_EQ(a.status, 200);
    // EXPECT rather than ASSERT, so one wrong value does not hide the others of its row; the path
    // is printed with the failure.
    for (const auto& v : c.values) EXPECT_EQ(At(a.body, v.first), v.second) << v.first;
    // Checking the log as well as the reply shows that the request was matched to the intended
    // route and not to another one with similar values.
    const kit::CloudRequest r = cloud_.Requests().back();
    EXPECT_EQ(r.comm, c.comm);
    EXPECT_EQ(r.method, c.verb);
  }
}

// A device's capability sections travel as texts, each holding the JSON
// object the device's own API gives for it: the detail reply and the page
// elements carry them whole, odd ones included, at their sizes and over.
TEST_F(CloudPeerVmsTest, DeviceRepliesCarryTheirCapabilitySectionsAsJsonTexts) {
  const std::string details = "/api/v1/app/vms/org-1/devices/getDeviceDetails";
  const std::string page = "/api/v1/app/vms/org-1/devices/getIpcPage";
  const struct Case {
    // "d" asks for the details of one device and "p" for a page of devices; the letter picks both
    // the URL and the shape of the body.
    const char* path;
    int id;          // device id, or page number
    const char* at;  // the reply value
    // Used for a second lookup. For device 601, "result.module_spec" first gives a text, and
    // "app_version" is then looked up inside that text and gives 1.2. Null compares the first
    // value as it stands, which the odd sections need: the module_spec of device 606 is the text
    // "not json", with nothing to look into.
    const char* in;  // path inside the value's JSON text, or null for the value itself
    // Devices 608 and 609 form pairs around a limit: an app_version of 15 and 16 characters, and 8
    // and 9 exstreams. Changing one side means changing the other, or the edge is no longer
    // covered.
    std::string expected;
  } cases[] = {
      {"d", 601, "result.siteId", nullptr, "7"},
      {"d", 601, "result.module_spec", "app_version", "1.2"},
      {"d", 601, "result.module_spec", "network", "[2]"},
      {"d", 601, "result.module_spec", "exstreams.4", "single_stream"},
      {"d", 601, "result.module_spec", "ai_enhance_range", "[3]"},
      {"d", 601, "result.device_info", "basic_info.manufacturer_name", "Korvat"},
      {"d", 601, "result.device_info", "info.roi_reg_num", "8"},
      {"d", 601, "result.audio_capability", "device_microphone.bitrate.1", "AAC_32"},
      {"d", 601, "result.smart_detection", "capability.regionexiting_detection", "1"},
      {"d", 601, "result.ptz", "capability.position_pan_range.0", "-170.0"},
      {"d", 601, "result.motor", "capability.y_coord_max", "900"},
      {"d", 601, "result.fish_eye", "capability.top_display_mode", "[5]"},
      {"d", 601, "result.image_capability", "supplement_lamp.night_vision_mode_range", "[4]"},
      {"d", 601, "result.ai_enhance_capability", "face_enhance.family_face_max_num", "8"},
      {"d", 601, "result.switch", "rotate_type", "2"},
      {"d", 601, "result.cet", "media_encrypt.enabled", "on"},
      {"d", 602, "result.deviceType", nullptr, "RORIR.NVR"},
      {"d", 602, "result.module_spec", "max_channels", "4"},
      {"d", 603, "result.parentId", nullptr, "602"},
      {"d", 603, "result.module_spec", "playback", "[1]"},
      {"d", 603, "result.nvr_scale_capability", "scale_capability", "[4]"},
      {"d", 604, "result.module_spec", nullptr, "<absent>"},
      {"d", 605, "result.ptz", nullptr, "<absent>"},
      {"d", 606, "result.module_spec", nullptr, "not json"},
      {"d", 606, "result.cet", nullptr, "{}"},
      {"d", 606, "result.playback", nullptr, "5"},
      {"d", 607, "result.module_spec", "network.wifi", "{}"},
      {"d", 607, "result.module_spec", "led", "1"},
      {"d", 607, "result.device_info", "basic_info.mac", "x5489"},
      {"d", 608, "result.module_spec", "app_version", Sized("app_version", 15)},
      {"d", 608, "result.module_spec", "exstreams", "[8]"},
      {"d", 609, "result.module_spec", "app_version", Sized("app_version", 16)},
      {"d", 609, "result.module_spec", "exstreams", "[9]"},
      {"d", 609, "result.device_info", "basic_info.device_name", Sized("device_name", 321)},
      {"d", 610, "result.device_info", "basic_info.manufacturer_name", "Test maker"},
      {"d", 611, "result.deviceUrl", nullptr, "true"},
      {"d", 611, "result.url", nullptr, "127.0.0.1"},
      {"p", 3, "content", nullptr, "[6]"},
      {"p", 3, "content.0.capability", nullptr, "4294967297"},
      {"p", 3, "content.0.siteId", nullptr, "<absent>"},
      {"p", 3, "content.1.parentId", nullptr, "602"},
      {"p", 3, "content.5.macAddress", nullptr, ""},
      {"p", 4, "page.last", nullptr, "true"},
      {"p", 4, "content.4.module_spec", "multi_sensor", "2"},
      {"p", 5, "content", nullptr, "[20]"},
      {"p", 5, "content.19.id", nullptr, "720"},
      {"p", 5, "content.19.module_spec", "app_version", "1.2"},
      {"p", 6, "content", nullptr, "[19]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + std::to_string(c.id) + " " + c.at + " " + (c.in ? c.in : ""));
    // Only the first character is looked at, so a path other than "p" counts as a device request.
    const bool isPage = c.path[0] == 'p';
    // The size of 10 does not bound these replies: page 3 holds 6 devices, page 5 holds 20 and
    // page 6 holds 19. The page number selects the reply, so the counts in the table cannot be
    // worked out from the size.
    const std::string body = isPage ? "{\"query\":{\"siteId\":7},\"page\":{\"size\":10,\"number\":" +
                                          std::to_string(c.id) + "}}"
                                    : "{\"deviceId\":" + std::to_string(c.id) + "}";
    Answer a = Call("POST", isPage ? page : details, body);
    // Without a good reply the lookups below would only report "<absent>", so the row stops the
    // test here with the status.
    ASSERT_EQ(a.status, 200);
    const std::string value = At(a.body, c.at);
    // At works on JSON text, so the text found in the reply can be passed to it again. For the
    // roi_reg_num row the first lookup gives the whole device_info section and the second gives 8
    // from it.
    EXPECT_EQ(c.in ? At(value, c.in) : value, c.expected);
  }

  // The sections written at their readers' buffers (one character short of
  // them, room for the terminator) and one over.
  const struct Length {
    int id;
    const char* at;
    // The count is taken from the section's own text after the reply has been parsed, so the
    // escaping of its quotes inside the reply does not count. The limit is 2048 for ptz and
    // playback and 1024 for the other three sections.
    size_t size;
  } lengths[] = {
      {608, "result.ptz", 2047},
      {609, "result.ptz", 2048},
      {608, "result.playback", 2047},
      {609, "result.playback", 2048},
      {608, "result.image_capability", 1023},
      {609, "result.image_capability", 1024},
      {608, "result.motor", 1023},
      {609, "result.motor", 1024},
      {608, "result.smart_detection", 1023},
      {609, "result.smart_detection", 1024},
  };
  for (const Length& l : lengths) {
    SCOPED_TRACE(std::to_string(l.id) + " " + l.at);
    const std::string text = At(Call("POST", details, "{\"deviceId\":" + std::to_string(l.id) + "}").body, l.at);
    EXPECT_EQ(text.size(), l.size);
    // The length alone would not show that the section is still usable. Finding a key in it shows
    // that the text parses as JSON, which a text cut off at the limit would not.
    EXPECT_NE(At(text, "filler"), "<absent>");
  }
}

TEST_F(CloudPeerVmsTest, AnUnexpectedVerbOrATwiceUsedPathIsNoRoute) {
  // The status request is a GET: a POST to it is refused as such.
  Answer wrong = Call("POST", "/api/v1/vms/cloud-access/org-1/getLaunchStatus");
  // The 405 means that the path is known but not for this verb. The log still names the route, so
  // a test can tell which request went out with the wrong verb.
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(cloud_.Requests().back().comm, "getLaunchStatus");
  // The path alone names the launch (one POST route has it); it does not
  // name the site requests, three routes of one path.
  EXPECT_EQ(At(Call("POST", "/api/v1/vms/cloud-access/org-5/launch").body, "errorCode"), "-30001");
  // The path ends in "launch" and the log says "startLaunch", so the name was taken from the
  // route. The launch test reaches the same route by the longer path, with the name written out.
  EXPECT_EQ(cloud_.Requests().back().comm, "startLaunch");
  Call("POST", "/api/v1/app/vms/org-1/sites");
  // As no single route can be chosen, the log falls back on the last segment of the path.
  EXPECT_EQ(cloud_.Requests().back().comm, "sites");
  // The comm's own query is part of its URL.
  Call("POST", "/api/v1/app/vms/org-1/projects/1/regions/regionRoots");
  // Without "?hideEmpty=true" this is not the route from the table above, and the log shows the
  // bare segment instead of the name with its query.
  EXPECT_EQ(cloud_.Requests().back().comm, "regionRoots");
}

// An id is read from its one path segment, percent-decoded: an encoded "/"
// or "?" stays inside it and re-targets nothing.
TEST_F(CloudPeerVmsTest, APercentEncodedIdStaysOneSegment) {
  // Decoded, the id is "org/..?1". If it were decoded before the path is split, the "/" would add
  // segments and the "?" would start a query, and the request would end at another route or none.
  Answer a = Call("GET", "/api/v1/app/vms/org%2F..%3F1/users/currentUser");
  // "Operator" belongs to this id alone among the rows here; org-1 answers "Administrator" to the
  // same request. So the decoded id was looked up and was not reduced to org-1.
  EXPECT_EQ(At(a.body, "result.roleName"), "Operator");
  EXPECT_EQ(cloud_.Requests().back().comm, "currentUser");
  // Matching decodes the id, but the log keeps the path as it was sent, so a test can check the
  // encoding done by the sender.
  EXPECT_EQ(cloud_.Requests().back().path, "/api/v1/app/vms/org%2F..%3F1/users/currentUser");
  // Unencoded, a "/" in the id makes another path, which no route has.
  EXPECT_EQ(At(Call("GET", "/api/v1/app/vms/org/1/users/currentUser").body, "result.roleName"), "<absent>");
}

// A secret of a VMS body never reaches the record; its digest does.
TEST_F(CloudPeerVmsTest, TheRecordKeepsADigestOfEachPasswordNotThePassword) {
  const struct Case {
    const char* path;
    // The field that holds the secret differs by route: one of them uses devicePassword, so
    // masking has to cover more than a single name.
    const char* key;
    const char* secret;
  } cases[] = {
      {"/api/v1/app/vms/org-1/sites/7/devices/302/checkUserInfo", "password", "Device-pass-9"},
      {"/api/v1/app/vms/org-1/sites/7/devices/302/cloud/reset", "password", "New-pass-10"},
      {"/api/v1/app/vms/org-1/sites/7/devices/updateDevicePassword", "devicePassword", "Kept-pass-11"},
      {"/api/v1/app/vms/org-1/evidences/deleteEvidences", "password", "Account-pass-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Every route gets the same extra fields, whether it needs them or not, so that the username
    // check below has a field that must stay readable.
    const std::string body = std::string("{\"username\":\"admin\",\"deviceId\":302,\"") + c.key + "\":\"" + c.secret +
                             "\"}";
    Answer a = Call("POST", c.path, body);
    EXPECT_EQ(a.status, 200);
    const kit::CloudRequest r = cloud_.Requests().back();
    // Searches the whole logged body and not just the one field, so a copy of the secret elsewhere
    // in it would be found as well.
    EXPECT_EQ(r.body.find(c.secret), std::string::npos);
    EXPECT_EQ(r.BodyValue(c.key), "***");
    // Masking replaces the secret's value only; the other fields stay as sent, so tests can still
    // check them.
    EXPECT_EQ(r.BodyValue("username"), "admin");
    // The digest lets a test confirm which password was sent without the log holding it. It is
    // stored by field name, and at() throws if there is no entry for that field, which fails the
    // test instead of comparing with an empty text.
    EXPECT_EQ(r.masked.at(c.key), "sha256:" + kit::PeerSha256Hex(c.secret));
  }
}

}  // namespace

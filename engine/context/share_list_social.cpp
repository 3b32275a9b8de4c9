// The request record of a new social share: the device, the relay and
// local stream addresses a viewer of the link is served through, the
// expiry and the platforms.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

namespace {

// The extra stream a device serves small pictures on.
const int32_t kSmallExStream = 4;

// "<scheme>://host:port[/...]" of a server table entry, host into out.
// false (outputs as they were) for another scheme, an empty or too long
// host or a port outside 1..65535.
bool ParseHostPort(const char* text, const char* scheme, char* host, size_t hostSize, int32_t* port) {
  // The scheme is passed with its "://", so the host starts right after it.
  size_t n = strlen(scheme);
  if (strncmp(text, scheme, n) != 0) return false;
  const char* start = text + n;
  const char* colon = strchr(start, ':');
  // A host as long as the buffer is refused too, because its terminator needs one byte.
  if (colon == nullptr || colon == start || static_cast<size_t>(colon - start) >= hostSize) return false;
  char* end = nullptr;
  // Parsing stops at the first character that is no digit, so "8080/path" gives 8080 and the path
  // is ignored.
  long value = strtol(colon + 1, &end, 10);
  // An end that did not move means no digits. A number too large for long comes back as LONG_MAX
  // and fails the range test.
  if (end == colon + 1 || value < 1 || value > 65535) return false;
  // Both outputs are written only after every test has passed, which lets callers keep their
  // defaults on false.
  UtilCopyTextN(host, hostSize, start, static_cast<size_t>(colon - start));
  *port = static_cast<int32_t>(value);
  return true;
}

bool HasExStream(IPCDEVICE* d, int32_t type) {
  const ModuleSpecInfo* spec = d->GetOwnModuleSpec();
  int32_t n = spec->exstreams_count;
  // The count comes from the device record, so it is capped to the slots of the array before the
  // loop.
  if (n > MODULE_SPEC_VERSION_SLOTS) n = MODULE_SPEC_VERSION_SLOTS;
  for (int32_t i = 0; i < n; i++)
    if (spec->exstreams[i] == type) return true;
  return false;
}

void Append(char* out, size_t size, const char* text) {
  size_t used = strnlen(out, size);
  // Needs room for at least one character and the terminator: with size 10 and 9 used, nothing is
  // added.
  if (used + 1 < size) UtilCopyText(out + used, size - used, text);
}

}  // namespace

int32_t ShareListContext::BuildSocialShareInfo(QZWShareInfo_s* request, const IPCShareInfo* share) {
  if (request == nullptr || share == nullptr || context == nullptr) return IPC_ERR;
  IPCDeviceListContext* lists = context->GetDeviceListContext();
  const ServiceUrlTable* table = context->GetServiceUrlTable(IPC_REGION_DEFAULT);
  // The lock is the last condition, so a missing list or table returns with nothing to unlock.
  if (lists == nullptr || table == nullptr || lists->Lock() != 0) return IPC_ERR;
  IPCDeviceId id{share->deviceId, IPC_LIST_CLOUD, -1};
  IPCDEVICE* d = lists->FindDevice(nullptr, &id, 0);
  if (d == nullptr) {
    lists->Unlock();
    return IPC_ERR;
  }
  // Cleared only once the device is found. Fields skipped below, such as the relay version or a
  // port that does not parse, then stay empty or 0.
  memset(request, 0, sizeof(*request));
  QZWShareSocialData_s& s = request->social;
  // Devices whose streams are picked by channel. A device that is neither this nor a plain camera
  // gets no relay address.
  const bool channels = d->GetDeviceType() == IPC_KIND_RECORDER || d->IsMultiSensor() != 0;
  const bool camera = d->GetDeviceType() == IPC_KIND_CAMERA && d->IsMultiSensor() == 0;
  const bool smallStream = HasExStream(d, kSmallExStream);
  UtilCopyText(request->deviceId, sizeof(request->deviceId), d->GetCloudDeviceID());
  UtilCopyText(request->alias, sizeof(request->alias), d->GetAlias());
  // The higher version is tested first, because a device that supports 2.0 also passes the test
  // for 1.3. Below 1.3 the field stays empty.
  if (d->CompareRelaySupportVersion("2.0") >= 0)
    UtilCopyText(s.relayVersion, sizeof(s.relayVersion), "2.0");
  else if (d->CompareRelaySupportVersion("1.3") >= 0)
    UtilCopyText(s.relayVersion, sizeof(s.relayVersion), "1.3");
  snprintf(request->subDevice, sizeof(request->subDevice), "%d", channels ? share->channel : 0);
  UtilCopyText(request->category, sizeof(request->category), "ipc");
  UtilCopyText(request->version, sizeof(request->version), "1.0.0");
  request->type = IPC_SHARE_SOCIAL;
  MakeUuidText(s.uploaderKey, sizeof(s.uploaderKey), 0);
  UtilCopyText(s.tokenType, sizeof(s.tokenType), "socialTokenForPost");
  s.streamType = 0;
  UtilCopyText(request->name, sizeof(request->name), "social share");
  // The source size is given as well, so the copy reads no further than the share's password
  // field.
  UtilCopyTextN(s.password, sizeof(s.password), share->password, sizeof(share->password));

  // The relay servers; a table entry that is not a host and port is left out.
  const bool newCa = d->CompareSslCerVersion("1.0") >= 0;
  char tls[SERVICE_URL_SIZE];
  char plain[SERVICE_URL_SIZE];
  UtilCopyTextN(tls, sizeof(tls), newCa ? table->newCaRelays : table->relays, SERVICE_URL_SIZE);
  UtilCopyTextN(plain, sizeof(plain), newCa ? table->newCaRelay : table->relay, SERVICE_URL_SIZE);
  char ignored[QZW_SHARE_TEXT_BYTES];
  // Only the port of the TLS entry is kept. The host sent to the viewer is the one of the plain
  // entry on the next line.
  ParseHostPort(tls, "https://", ignored, sizeof(ignored), &s.relaysPort);
  ParseHostPort(plain, "http://", s.relayServer, sizeof(s.relayServer), &s.relayPort);

  // Percent-encoding turns one byte into up to three, such as "/" into "%2F".
  char cloudId[3 * IPC_SHARE_TEXT_SIZE];
  UrlEncodeUpper(d->GetCloudDeviceID(), cloudId, sizeof(cloudId));  // "" when it does not fit
  char number[24];
  if (channels || camera) {
    // A cloud id too long for the address gives no address, not a cut one.
    int n = snprintf(s.relayRequestUrl, sizeof(s.relayRequestUrl), "/relayservice?deviceid=%s&type=%s", cloudId,
                     channels ? "nvr" : "video");
    // snprintf returns the length the whole text needs, so a value at or above the buffer size
    // means it was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(s.relayRequestUrl)) {
      s.relayRequestUrl[0] = '\0';
    } else {
      // VGA is asked for only when the device has no extra stream for small pictures. For channel
      // 2 of such a recorder the address ends in "&type=nvr&resolution=VGA&channel=2".
      if (!smallStream) Append(s.relayRequestUrl, sizeof(s.relayRequestUrl), "&resolution=VGA");
      if (channels) {
        snprintf(number, sizeof(number), "&channel=%d", share->channel);
        Append(s.relayRequestUrl, sizeof(s.relayRequestUrl), number);
      }
    }
  }
  // The relay version also selects the local path: below 1.3 the stream options go into the
  // address, from 1.3 on it is the bare "/stream".
  if (d->CompareRelaySupportVersion("1.3") < 0) {
    UtilCopyText(s.localRequestUrl, sizeof(s.localRequestUrl), "/stream/video/h264");
    if (!smallStream) Append(s.localRequestUrl, sizeof(s.localRequestUrl), "?resolution=VGA");
    if (channels) {
      // The channel is the first parameter when no resolution was added and the second otherwise:
      // "?channel=2" or "?resolution=VGA&channel=2".
      snprintf(number, sizeof(number), "%cchannel=%d", smallStream ? '?' : '&', share->channel);
      Append(s.localRequestUrl, sizeof(s.localRequestUrl), number);
    }
  } else {
    UtilCopyText(s.localRequestUrl, sizeof(s.localRequestUrl), "/stream");
  }
  // The device record is not used past this point; the rest comes from the share alone.
  lists->Unlock();

  const int32_t* e = share->expiry;
  // Expiry holds year, month, day, hour and minute; seconds count as 0.
  int64_t expires = MakeTime(e[0], e[1], e[2], e[3], e[4], 0) - GetTimeSeconds();
  // Clamped before narrowing to 32 bits: an expiry one hour ahead gives 3600, one already past
  // gives 0 instead of a negative number.
  request->shareExpiresIn = static_cast<int32_t>(expires > INT32_MAX ? INT32_MAX : (expires < 0 ? 0 : expires));
  // Fixed widths with leading zeros, so 5 January 2030 at 08:00 reads "203001050800".
  snprintf(s.datetime, sizeof(s.datetime), "%04d%02d%02d%02d%02d", e[0], e[1], e[2], e[3], e[4]);
  const struct {
    int32_t bit;
    const char* name;
  } platforms[] = {{IPC_SHARE_PLATFORM_WECHAT, "wechat"},
                   {IPC_SHARE_PLATFORM_MOMENTS, "moments"},
                   {IPC_SHARE_PLATFORM_WEIBO, "weibo"},
                   {IPC_SHARE_PLATFORM_QQ, "qq"}};
  for (const auto& p : platforms) {
    // Platforms is a bit set, so several names can be added; they follow the table's order and the
    // count starts at 0 from the memset.
    if (share->platforms & p.bit) UtilCopyText(s.platforms[s.platformCount++], QZW_SHARE_TEXT_BYTES, p.name);
  }
  return IPC_OK;
}

// The engine context's request objects as their own classes, the routing of
// a device to its region's cloud object, the client's query string, tokens
// and forward mode, and the address settings the objects are made with.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Objects put in through CommObjects() may be of another class (tests put
// stand-ins there): a typed accessor hands out only what it is.
template <class T>
T* As(QZWCOMMHL* object) {
  // The cast gives null both for an empty slot and for an object of another class, so every caller
  // of the accessors below has to be ready for null.
  return dynamic_cast<T*>(object);
}

// Appends "<name><encoded value>" when it fits in the 2048-byte text.
bool AppendEncoded(std::string* out, const char* name, const char* value) {
  // Percent encoding turns one byte into at most three characters, and one more is needed for the
  // terminator: a value of 3 bytes gets room for 10.
  std::string encoded(strlen(value) * 3 + 1, '\0');
  if (UrlEncode(value, &encoded[0]) != 0) return false;
  // The buffer is sized for the worst case; without this cut the unused zero bytes would count in
  // the size check and be appended to the query.
  encoded.resize(strlen(encoded.c_str()));
  // The >= keeps one byte for the terminator, so the text holds at most QZWCOMM_QUERY_SIZE - 1
  // characters. The check comes before both appends, so a part that does not fit leaves no bare
  // name behind.
  if (out->size() + strlen(name) + encoded.size() >= QZWCOMM_QUERY_SIZE) return false;
  *out += name;
  *out += encoded;
  return true;
}

// Accepts 1 to IPC_SERVICE_TOKEN_BYTES - 1 characters of printable ASCII. The pointer must not be
// null, as strlen reads it at once.
bool IsServiceToken(const char* token) {
  size_t n = strlen(token);
  if (n == 0 || n >= IPC_SERVICE_TOKEN_BYTES) return false;
  for (const char* p = token; *p != '\0'; ++p) {
    // Refuses space, control characters such as line breaks, DEL and every byte above it.
    if ((unsigned char)*p <= ' ' || (unsigned char)*p >= 0x7f) return false;
  }
  return true;
}

}  // namespace

QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetDeviceApiComm() { return As<QZWCOMMHLCLOUD>(commObjects.deviceApiCloud); }
QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetVMSCloudComm() { return As<QZWCOMMHLCLOUD>(commObjects.vmsCloud); }
QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetCloudCommAps1() { return As<QZWCOMMHLCLOUD>(commObjects.cloudAps1); }
QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetCloudCommEuw1() { return As<QZWCOMMHLCLOUD>(commObjects.cloudEuw1); }
QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetCloudCommUse1() { return As<QZWCOMMHLCLOUD>(commObjects.cloudUse1); }
QZWCOMMHLIPCDM* IPCAPPCONTEXT::GetDMComm() { return As<QZWCOMMHLIPCDM>(commObjects.dm); }
QZWCOMMHLVMS* IPCAPPCONTEXT::GetVMSComm() { return As<QZWCOMMHLVMS>(commObjects.vms); }

// The region is worked out anew on each call from the device's current server address. A null
// device and an address of no known region both end at the default object; the result is null when
// the chosen slot is empty or holds another class.
QZWCOMMHLCLOUD* IPCAPPCONTEXT::GetCloudCommForDevice(const IPCDEVICE* device) {
  int32_t region = device != nullptr ? IPCRegionOfServerUrl(device->GetAppServerUrl(), commSettings.regionalHosts)
                                     : IPC_REGION_DEFAULT;
  switch (region) {
    case IPC_REGION_APS1:
      return GetCloudCommAps1();
    case IPC_REGION_EUW1:
      return GetCloudCommEuw1();
    case IPC_REGION_USE1:
      return GetCloudCommUse1();
    default:
      return As<QZWCOMMHLCLOUD>(commObjects.defaultCloud);
  }
}

ServiceUrlTable* IPCAPPCONTEXT::GetServerUrlTable(const IPCDEVICE* device) {
  int32_t region = device != nullptr ? IPCRegionOfServerUrl(device->GetAppServerUrl(), commSettings.regionalHosts)
                                     : IPC_REGION_DEFAULT;
  // The region is used directly as an index, so the values IPCRegionOfServerUrl returns must stay
  // within serviceUrls. The pointer leads into the context itself: the caller must not free it,
  // and changes made through it are seen by everyone else.
  return &serviceUrls[region];
}

// Hands the address to the one cloud object of its region. The result is 0 on every path, so a
// caller cannot learn from it whether the address was taken.
int32_t IPCAPPCONTEXT::SetAppServerUrl(const char* url) {
  int32_t region = IPCRegionOfServerUrl(url, commSettings.regionalHosts);
  QZWCOMMHLCLOUD* chosen = nullptr;
  switch (region) {
    case IPC_REGION_APS1:
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "###### get Server url APSL.\n");
      chosen = GetCloudCommAps1();
      break;
    case IPC_REGION_EUW1:
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "###### get Server url EUWL.\n");
      chosen = GetCloudCommEuw1();
      break;
    case IPC_REGION_USE1:
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "###### get Server url USEL.\n");
      chosen = GetCloudCommUse1();
      break;
    default:
      // Also an address of a host the deployment does not allow: the
      // account's token never follows it.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "Find appServerUrl error.\n");
      return 0;
  }
  // The region's slot may be empty, in which case the address is dropped. The allow list goes
  // along with the address, the same one that chose the region.
  if (chosen != nullptr) chosen->SetHostFromReply(url, commSettings.regionalHosts);
  return 0;
}

// Applies the mode to the default, device API and three regional objects. The result is that of
// the last call made; it stays IPC_ERR when all five slots are empty.
int32_t IPCAPPCONTEXT::SetCloudForwardMode(int32_t mode, const char* vmsId, int32_t forwardFlag) {
  QZWCOMMHL* const objects[] = {commObjects.defaultCloud, commObjects.deviceApiCloud, commObjects.cloudAps1,
                                commObjects.cloudEuw1, commObjects.cloudUse1};
  int32_t r = IPC_ERR;
  for (QZWCOMMHL* object : objects) {
    if (object != nullptr) r = object->SetForwardMode(mode, forwardFlag);
  }
  // A null vmsId leaves the objects' ids alone, while an empty text is passed on like any other
  // id.
  if (vmsId != nullptr) {
    for (QZWCOMMHL* object : objects) {
      if (object != nullptr) r = object->SetVmsId(vmsId);
    }
  }
  return r;
}

int32_t IPCAPPCONTEXT::SetCommToken(const char* token) {
  // These four take their token from here; the default and regional cloud objects are not touched.
  for (QZWCOMMHL* object : {commObjects.dm, commObjects.msgAlarm, commObjects.cloudOrder, commObjects.cloudService}) {
    if (object != nullptr) object->SetToken(token);
  }
  return 0;
}

int32_t IPCAPPCONTEXT::BuildCloudQueryString() {
  IPCCommObjects& o = commObjects;
  // The client's query is built only when the default and all three regional objects exist;
  // otherwise these objects keep the query they had. vmsCloud is not part of the condition and is
  // tested on its own in the loop.
  if (o.defaultCloud != nullptr && o.cloudAps1 != nullptr && o.cloudEuw1 != nullptr && o.cloudUse1 != nullptr) {
    std::string query;
    // This part has to come first, since it alone has no leading "&". The results of AppendEncoded
    // are not looked at: a part too long for the query is left out, and a shorter one after it can
    // still go in.
    AppendEncoded(&query, "appType=", acAppType);
    if (acTerminalId[0] != '\0') AppendEncoded(&query, "&termID=", acTerminalId);
    if (acOsType[0] != '\0' && acOsVersion[0] != '\0') {
      // Type and version are joined before encoding so that they travel as one value, and the part
      // is sent only when both are known.
      std::string ospf = std::string(acOsType) + " " + acOsVersion;
      AppendEncoded(&query, "&ospf=", ospf.c_str());
    }
    if (acAppVersion[0] != '\0') AppendEncoded(&query, "&appVer=", acAppVersion);
    // Just 0 and 1 leave this part out. The cast makes a negative type a large number, so it is
    // looked up too, and NetworkTypeName must give a text that is not null.
    if ((uint32_t)networkType > 1) AppendEncoded(&query, "&netType=", NetworkTypeName(networkType));
    if (acLocale[0] != '\0') AppendEncoded(&query, "&locale=", acLocale);
    if (acModel[0] != '\0') AppendEncoded(&query, "&model=", acModel);
    for (QZWCOMMHL* object : {o.defaultCloud, o.vmsCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1}) {
      // The pointer is good only while query lives, which ends with the enclosing block.
      if (object != nullptr) object->SetQueryString(query.c_str());
    }
  }
  // The local server and the update cloud are not told who the client is.
  if (o.vms != nullptr) o.vms->SetQueryString("");
  if (o.deviceApiCloud != nullptr) o.deviceApiCloud->SetQueryString("");
  return 0;
}

int32_t IPCAPPCONTEXT::GetCloudToken(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return IPC_ERR;
  // GetToken is given no size, so the array must be the full QZWCOMM_TOKEN_SIZE. Zeroing it makes
  // a missing default object read as an empty token.
  char token[QZWCOMM_TOKEN_SIZE] = {};
  if (commObjects.defaultCloud != nullptr) commObjects.defaultCloud->GetToken(token);
  // A cut token is a wrong one.
  return UtilCopyWholeText(buffer, size, token) == 0 ? 0 : IPC_ERR;
}

// Host and port are split off just to check the address; the whole URL is what is stored. A
// refused URL leaves the old setting in place.
int32_t IPCAPPCONTEXT::SetDeviceApiCloudUrl(const char* url) {
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  if (url == nullptr || strlen(url) >= IPC_SERVICE_URL_BYTES || IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0)
    return IPC_ERR;
  UtilCopyText(commSettings.deviceApiUrl, sizeof(commSettings.deviceApiUrl), url);
  return 0;
}

int32_t IPCAPPCONTEXT::SetMsgAlarmCloudUrl(const char* url) {
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  // The null test must stay first, because strlen and the split read the text.
  if (url == nullptr || strlen(url) >= IPC_SERVICE_URL_BYTES || IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0)
    return IPC_ERR;
  UtilCopyText(commSettings.msgAlarmUrl, sizeof(commSettings.msgAlarmUrl), url);
  return 0;
}

int32_t IPCAPPCONTEXT::SetDmCloudUrl(const char* url) {
  // Only the default region's entry is changed; the tables of the other regions keep their device
  // manager.
  IPCServiceEndpoint& dm = serviceUrls[IPC_REGION_DEFAULT].deviceManager;
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  if (url == nullptr || strlen(url) >= sizeof(dm.url) || IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0)
    return IPC_ERR;
  // All checks are done before the first write, so a refused address cannot leave URL, host and
  // port from different addresses.
  UtilCopyText(dm.url, sizeof(dm.url), url);
  UtilCopyText(dm.host, sizeof(dm.host), host);
  dm.port = port;
  return 0;
}

int32_t IPCAPPCONTEXT::SetLogServerUrl(const char* url) {
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  // The limit is the size of the field itself, so the copy below is not cut.
  if (url == nullptr || strlen(url) >= sizeof(commSettings.logServerUrl) ||
      IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0)
    return IPC_ERR;
  UtilCopyText(commSettings.logServerUrl, sizeof(commSettings.logServerUrl), url);
  return 0;
}

int32_t IPCAPPCONTEXT::SetRegionHost(int32_t which, const char* host) {
  // This fills regionHosts, which is separate from commSettings.regionalHosts, the list the
  // routing above reads.
  return IPCRegionHostsSet(&regionHosts, which, host);
}

int32_t IPCAPPCONTEXT::SetRegionalCloudHosts(const char* allowList) {
  // A list that is too long is refused whole, since cutting it could leave part of a host name as
  // its last entry. The contents are not examined here.
  if (allowList == nullptr || strlen(allowList) >= sizeof(commSettings.regionalHosts)) return IPC_ERR;
  UtilCopyText(commSettings.regionalHosts, sizeof(commSettings.regionalHosts), allowList);
  return 0;
}

int32_t IPCAPPCONTEXT::SetDefaultServiceToken(const char* token) {
  // The token is a secret of the deployment: no line names it.
  if (token == nullptr || !IsServiceToken(token)) return IPC_ERR;
  UtilCopyText(commSettings.serviceToken, sizeof(commSettings.serviceToken), token);
  return 0;
}

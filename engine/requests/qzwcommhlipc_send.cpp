// The send path of the device request object: every builder ends here.
//
// A request goes by one of its routes, decided in this order:
//   forward      (channel >= 0 with a recorder forward, or the bridge flag):
//                the request is written as JSON into content and carried as
//                the "content" of a "forward" request, which then takes the
//                route below itself (never forwarding again);
//   passthrough  (viaCloud 1, or -1 while the cloud comm is logged in): the
//                request is written into content and carried as the
//                "param" of the cloud comm's "passthrough" (or, for a shared
//                device, as the "requestData" of "passthroughForShare");
//   direct       to the device's "/stok=<token>/ds".
// The caller always gets the comm id of its own request back: the comm core
// re-parses a forward's content and a passthrough's result for the inner
// request and posts under the inner id.
//
// Never stale, never without a session: a request whose JSON does not fit
// content is refused (the buffer would still hold the previous request,
// perhaps a password change), and a cloud route without a logged-in cloud
// comm fails at once with nothing sent. A refused request's values are
// dropped from the engine rather than left to expire.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_request_value.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"

namespace {

const char kForwardComm[] = "forward";
const char kForwardEntries[] = "destination channel content";
const char kPassthroughComm[] = "passthrough";
const char kPassthroughEntries[] = "param timeout";
const char kShareComm[] = "passthroughForShare";
const char kShareEntries[] = "deviceId requestData shareList ( shareId subDevice ) timeout";
const char kShareGroup[] = "shareList";
const char kPassthroughPath[] = "/api/v1/app/vms/%s/devices/%lld";
// The longest module word of a combined get ("[module ...").
const size_t kModuleWordSize = 48;

// A method record for a request carried inside another (C allocator: the
// comm core frees it once it is queued).
CommMethod* NewInnerRecord(int method, int timeout, RecordQueue* replyQueue, int commId) {
  CommMethod* m = static_cast<CommMethod*>(calloc(1, sizeof(CommMethod)));
  if (m == nullptr) return nullptr;
  m->iType = QZWCOMM_METHOD_TYPE_COMMAND;
  m->iMethodType = method;
  m->timeout = timeout;
  m->outQueue = replyQueue;
  // As the core does for a direct request: only a positive id is kept.
  m->iCommID = commId > 0 ? commId : QZWCOMMUNICATION::GenCommID();
  return m;
}

void DropValues(QZWCOMMUNICATION* engine, int commId) {
  if (engine != nullptr && commId > 0) engine->requestPage.RemoveComm(commId);
}

}  // namespace

int QZWCOMMHLIPC::SendDeviceRequest(int method, const char* fieldSpec, int timeout, const char* module,
                                    RecordQueue* replyQueue, int commId, DeviceRoute route,
                                    const DevSendOptions& options) {
  CommMethod* innerMethod = options.innerMethod;
  const QZWShareEntry_s* shareList = options.shareList;
  const int shareCount = options.shareCount;
  int* outPassthroughId = options.outPassthroughId;
  if (pComm == nullptr) {
    QZWCOMMUNICATION::FreeInnerMethods(innerMethod);
    return QZWCOMMHLIPC_ERR;
  }
  // 1. The route: follow the cloud comm's session, or as the route says.
  bool cloudUp = cloudComm != nullptr && cloudComm->IsLoggedIn() && cloudComm->token[0] != '\0';
  bool viaCloud = route.viaCloud == DEVICE_ROUTE_FOLLOW_CLOUD ? cloudUp : route.viaCloud != 0;
  if (viaCloud && !cloudUp) {
    // A passthrough without a cloud session could only fail later, or go
    // out without a session token: refused now.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: no cloud session for the cloud route\n",
           module != nullptr ? module : "");
    DropValues(pComm, commId);
    QZWCOMMUNICATION::FreeInnerMethods(innerMethod);
    return QZWCOMMHLIPC_ERR_NETWORK;
  }

  // 2. Forward through the recorder (or the bridge's "cpe" side).
  if ((route.channel >= 0 && route.nvrForward != 0) || options.cpeFlag != 0) {
    CommMethod* inner = NewInnerRecord(method, timeout, replyQueue, commId);
    if (inner == nullptr) {
      DropValues(pComm, commId);
      return QZWCOMMHLIPC_ERR;
    }
    int innerId = inner->iCommID;
    // The recorder addresses the camera by the forward's channel: the
    // inner spec goes as the builder gave it.
    if (pComm->ParseMethod(inner, fieldSpec, module) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: forwarded request refused, its fields do not parse\n",
             module != nullptr ? module : "");
      free(inner);
      DropValues(pComm, innerId);
      return QZWCOMMHLIPC_ERR;
    }
    int outerId = -1;
    {
      UtilMutexHold hold(&contentLock);
      if (CreateJSONRoot(content, inner, pComm) != 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: forwarded request refused, it does not fit\n",
               module != nullptr ? module : "");
        free(inner);
        DropValues(pComm, innerId);
        return QZWCOMMHLIPC_ERR;
      }
      outerId = QZWCOMMUNICATION::GenCommID();
      if (options.cpeFlag != 0) {
        pComm->SetValueChar(outerId, "cpe", "destination", kForwardComm);
      } else {
        pComm->SetValueChar(outerId, "ipc", "destination", kForwardComm);
        pComm->SetValueInt(outerId, route.channel, "channel", kForwardComm);
      }
      if (pComm->SetValueChar(outerId, content, "content", kForwardComm) < 0) {
        free(inner);
        DropValues(pComm, outerId);
        return QZWCOMMHLIPC_ERR;
      }
    }
    DeviceRoute outer = route;
    outer.channel = -1;
    int r = SendDeviceRequest(
        QZWCOMM_METHOD_FORWARD, kForwardEntries, timeout, kForwardComm, replyQueue, outerId, outer,
        DevSendOptions().Inner(inner).Shares(shareList, shareCount).Passthrough(outPassthroughId).AltDeviceId());
    return r < 0 ? r : innerId;
  }

  // 3. The working spec, with the sections named for the route's channel.
  char work[QZWCOMMHLIPC_SPEC_SIZE];
  memset(work, 0, sizeof(work));
  int expanded = 0;
  if (fieldSpec == nullptr) {
    // no fields
  } else if (module != nullptr) {
    expanded = ExpandMethodString(work, sizeof(work), module, fieldSpec, route);
  } else if (const char* bracket = strchr(fieldSpec, '[')) {
    const char* cursor = bracket + 1;
    char word[kModuleWordSize];
    if (ReadToken(&cursor, word, sizeof(word)) != 0) {
      expanded = -1;
    } else {
      snprintf(work, sizeof(work), "[%s ", word);
      expanded = ExpandMethodString(work, sizeof(work), word, cursor, route);
    }
  } else {
    expanded = strlen(fieldSpec) < sizeof(work) ? 0 : -1;
    if (expanded == 0) memcpy(work, fieldSpec, strlen(fieldSpec) + 1);
  }
  if (expanded != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: field spec does not fit\n",
           module != nullptr ? module : "");
    DropValues(pComm, commId);
    QZWCOMMUNICATION::FreeInnerMethods(innerMethod);
    return QZWCOMMHLIPC_ERR;
  }

  // 4. Passthrough by the cloud comm.
  if (viaCloud) {
    bool share = options.noShare == 0 && ((shareId[0] != '\0' && subDevice[0] != '\0') || shareCount > 0);
    const char* comm = share ? kShareComm : kPassthroughComm;
    // The alternate device id names the device only when it has one.
    int64_t deviceNumber = options.useAltDeviceId != 0 && llAltVmsDeviceId > 0 ? llAltVmsDeviceId : llVmsDeviceId;
    std::string organization = CommPercentEncode(acOrganizationId);
    char path[QZWCOMMHLIPC_PATH_SIZE];
    int len = snprintf(path, sizeof(path), kPassthroughPath, organization.c_str(), (long long)deviceNumber);
    CommMethod* inner = NewInnerRecord(method, timeout, replyQueue, commId);
    if (len < 0 || len >= (int)sizeof(path) || inner == nullptr) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: passthrough path does not fit\n",
             module != nullptr ? module : "");
      free(inner);
      DropValues(pComm, commId);
      QZWCOMMUNICATION::FreeInnerMethods(innerMethod);
      return QZWCOMMHLIPC_ERR;
    }
    inner->innerMethod = innerMethod;  // a passthrough may carry a forward that carries the request
    int innerId = inner->iCommID;
    int p = QZWCOMMUNICATION::GenCommID();
    if (share) {
      if (shareCount <= 0 || shareList == nullptr) {
        cloudComm->SetGroupValueCharAt(p, shareId, 0, "shareId", kShareGroup, comm);
        cloudComm->SetGroupValueCharAt(p, subDevice, 0, "subDevice", kShareGroup, comm);
      } else {
        for (int i = 0; i < shareCount; ++i) {
          cloudComm->SetGroupValueCharAt(p, shareList[i].shareId, i, "shareId", kShareGroup, comm);
          cloudComm->SetGroupValueCharAt(p, shareList[i].subDevice, i, "subDevice", kShareGroup, comm);
        }
      }
      cloudComm->SetValueChar(p, acDeviceID, "deviceId", comm);
    }
    int parsed = pComm->ParseMethod(inner, work, module);
    {
      UtilMutexHold hold(&contentLock);
      int set = -1;
      if (parsed == 0 && CreateJSONRoot(content, inner, pComm) == 0) {
        set = cloudComm->SetValueChar(p, content, share ? "requestData" : "param", comm);
        if (set >= 0) set = cloudComm->SetValueInt(p, QZWCOMMHLIPC_PASSTHROUGH_TIMEOUT_MS, "timeout", comm);
      }
      if (set < 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request [%s]: passthrough refused, the request does not fit\n",
               module != nullptr ? module : "");
        DropValues(pComm, innerId);
        DropValues(cloudComm, p);
        QZWCOMMUNICATION::FreeInnerMethods(inner);
        return QZWCOMMHLIPC_ERR;
      }
    }
    if (outPassthroughId != nullptr) *outPassthroughId = p;
    int r = cloudComm->CallMethodWrappedUrl(pComm, inner, share ? kShareEntries : kPassthroughEntries, path, timeout,
                                            replyQueue, comm, p);
    if (r < 0) {
      DropValues(cloudComm, p);
      QZWCOMMUNICATION::FreeInnerMethods(inner);
      return QZWCOMMHLIPC_ERR;
    }
    return innerId;
  }

  // 5. Direct.
  int r = pComm->CallMethodWrapped(nullptr, innerMethod, method, work, timeout, replyQueue, module, commId);
  if (r < 0) {
    DropValues(pComm, commId);
    QZWCOMMUNICATION::FreeInnerMethods(innerMethod);
  }
  return r;
}

// The engine context's comm objects: the seven schemas loaded from the
// built-in tables, the twelve request objects made on them and registered
// with the comm executor, their clean-up, the device-management rebuild and
// the switch of every message table to another language.
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The schemas, by the built-in module that holds each one's tables.
enum SchemaKind { kCloud, kDevice, kDm, kOrder, kService, kFindPwd, kMsgAlarm, kSchemaKinds };

struct SchemaInfo {
  const char* module;
  bool perLanguage;  // false: one message table for every language
};

const SchemaInfo kSchemas[kSchemaKinds] = {
    {"cloud", true}, {"device", true}, {"dm", true}, {"order", false},
    {"service", true}, {"findpwd", true}, {"msgalarm", false},
};

// The current message table of each schema, program-wide as the tables
// are: every context loads and reloads with the language last chosen.
std::atomic<int32_t> schemaLanguage[kSchemaKinds];

int32_t LoadBuiltin(CommConfig** slot, SchemaKind kind) {
  int32_t commWidth = 0;
  int32_t messageWidth = 0;
  const char* module = kSchemas[kind].module;
  const char* commText = CommGetBuiltinCommText(module, &commWidth);
  int32_t language = kSchemas[kind].perLanguage ? schemaLanguage[kind].load(std::memory_order_acquire) : 0;
  const char* messageText = CommGetBuiltinMessageText(module, language, &messageWidth);
  if (IPCAPPCONTEXT::LoadCommSchema(slot, commText, messageText, commWidth, messageWidth) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to load the %s comm schema\n", module);
    return IPC_ERR;
  }
  return 0;
}

// The schema of a view slot: the one there, else the one made before, else
// a new one. 0, or -1 when it cannot be loaded.
int32_t ProvideSchema(CommConfig** view, CommConfig** owned, SchemaKind kind) {
  if (*view != nullptr) return 0;
  if (*owned == nullptr && LoadBuiltin(owned, kind) != 0) return IPC_ERR;
  *view = *owned;
  return 0;
}

// The same for a request object; true when a new one was made.
template <class Make>
bool ProvideObject(QZWCOMMHL** view, QZWCOMMHL** owned, Make make) {
  if (*view != nullptr) return false;
  bool made = false;
  if (*owned == nullptr) {
    *owned = make();
    made = true;
  }
  *view = *owned;
  return made;
}

// Host and port of an address setting; an unusable one gives an empty host.
struct Endpoint {
  char host[IPC_SERVICE_HOST_BYTES] = {};
  int32_t port = 443;
  explicit Endpoint(const char* address) {
    if (IPCSplitCloudAddress(address != nullptr ? address : "", host, sizeof(host), &port) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: a cloud address setting is not an https address\n");
      host[0] = '\0';
      port = 443;
    }
  }
};

bool Registered(QZWCOMMEXECUTOR* executor, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || executor->Lock() != 0) return engine != nullptr;
  bool found = false;
  QZWCOMMUNICATION** slots = executor->GetComms();
  for (int32_t i = 0; slots != nullptr && i < executor->GetMaxComm() && !found; ++i) found = slots[i] == engine;
  executor->Unlock();
  return found;
}

}  // namespace

int32_t IPCAPPCONTEXT::LoadCommSchema(CommConfig** slot, const char* commText, const char* messageText,
                                      int32_t commWidth, int32_t messageWidth) {
  if (slot == nullptr) return IPC_ERR;
  if (*slot != nullptr) return 0;
  if (commText == nullptr) return IPC_ERR;
  CommConfig* schema = new CommConfig();
  if (schema->LoadCommConfig(commText, messageText, commWidth, messageWidth) != 0) {
    delete schema;
    return IPC_ERR;
  }
  *slot = schema;
  return 0;
}

int32_t IPCAPPCONTEXT::SetupComm() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupComm ********\n");
  if (SetupCommExecutor() != 0) return IPC_ERR;
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  int32_t (IPCAPPCONTEXT::*const steps[])() = {
      &IPCAPPCONTEXT::SetupCloudComms,       &IPCAPPCONTEXT::SetupDMComm,      &IPCAPPCONTEXT::SetupCloudOrderComm,
      &IPCAPPCONTEXT::SetupCloudServiceComm, &IPCAPPCONTEXT::SetupFindPwdComm, &IPCAPPCONTEXT::SetupMsgAlarmComm,
  };
  for (auto step : steps) {
    int32_t r = (this->*step)();
    if (r != 0) return r;
  }
  // The objects this context made; one put in from outside is registered
  // by whoever put it there.
  IPCCommObjects& o = commOwned;
  QZWCOMMHL* const order[] = {o.defaultCloud, o.deviceApiCloud, o.vmsCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1,
                              o.dm,           o.findPwd,        o.msgAlarm, o.cloudOrder, o.cloudService, o.vms,
                              o.vmsRest,      o.vmsInstance};
  for (QZWCOMMHL* object : order) {
    // A start whose later step failed left its objects registered.
    if (object != nullptr && !Registered(&commExecutor, object->GetComm())) commExecutor.RegisterComm(object->GetComm());
  }
  return 0;
}

int32_t IPCAPPCONTEXT::SetupCommExecutor() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupCommExecutor ********\n");
  if (commExecutorStarted) return 0;
  // The slots are made once; a later start after a stop reuses them.
  if (commExecutor.GetMaxComm() < 1) commExecutor.SetMaxComm(368);
  commExecutor.SetOutQueue(GetCommOutQueue(0));
  // Without a push channel the comm executor has no ticks, and the
  // executor thread waits without them until a channel brings them back.
  commExecutor.NotifyOnTicksWanted(executor.GetWakeEvent());
  executor.RegisterExecutor(&commExecutor);
  if (commExecutor.Start() != 0) {
    executor.UnregisterExecutor(&commExecutor);
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to start comm executor!\n");
    return IPC_ERR;
  }
  commExecutorStarted = 1;
  return 0;
}

int32_t IPCAPPCONTEXT::SetupCloudComms() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  IPCCommObjects& v = commObjects;
  IPCCommObjects& m = commOwned;
  if (ProvideSchema(&v.cloudSchema, &m.cloudSchema, kCloud) != 0) return IPC_ERR;
  CommConfig* schema = v.cloudSchema;
  Endpoint cloud(GetDefaultCloudUrl());
  Endpoint deviceApi(commSettings.deviceApiUrl);
  auto onCloud = [&] { return new QZWCOMMHLCLOUD(schema, cloud.host, cloud.port); };
  ProvideObject(&v.defaultCloud, &m.defaultCloud, onCloud);
  ProvideObject(&v.deviceApiCloud, &m.deviceApiCloud,
                [&] { return new QZWCOMMHLCLOUD(schema, deviceApi.host, deviceApi.port); });
  ProvideObject(&v.vmsCloud, &m.vmsCloud, onCloud);
  ProvideObject(&v.cloudAps1, &m.cloudAps1, onCloud);
  ProvideObject(&v.cloudEuw1, &m.cloudEuw1, onCloud);
  ProvideObject(&v.cloudUse1, &m.cloudUse1, onCloud);
  ProvideObject(&v.vms, &m.vms, [&] { return new QZWCOMMHLVMS(schema, cloud.host, cloud.port); });
  ProvideObject(&v.vmsRest, &m.vmsRest, [&] { return NewVmsRestObject(schema, cloud.host, cloud.port); });
  ProvideObject(&v.vmsInstance, &m.vmsInstance, [&] { return NewVmsRestObject(schema, cloud.host, cloud.port); });
  return BuildCloudQueryString();
}

int32_t IPCAPPCONTEXT::SetupDMComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (ProvideSchema(&commObjects.dmSchema, &commOwned.dmSchema, kDm) != 0) return IPC_ERR;
  const IPCServiceEndpoint& dm = serviceUrls[IPC_REGION_DEFAULT].deviceManager;
  CommConfig* schema = commObjects.dmSchema;
  int32_t port = dm.port > 0 ? dm.port : 443;
  ProvideObject(&commObjects.dm, &commOwned.dm, [&] { return new QZWCOMMHLIPCDM(schema, dm.host, port); });
  return 0;
}

int32_t IPCAPPCONTEXT::SetupCloudOrderComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (ProvideSchema(&commObjects.cloudOrderSchema, &commOwned.cloudOrderSchema, kOrder) != 0) return IPC_ERR;
  CommConfig* schema = commObjects.cloudOrderSchema;
  Endpoint shop(orderShop.url);
  bool made = ProvideObject(&commObjects.cloudOrder, &commOwned.cloudOrder,
                            [&] { return new QZWCommHLCloudOrder(schema, shop.host, shop.port); });
  // The shop takes only requests signed with the deployment's salt.
  if (made && orderShop.salt[0] != '\0') commObjects.cloudOrder->GetComm()->SetOrderSalt(orderShop.salt);
  return 0;
}

int32_t IPCAPPCONTEXT::SetupCloudServiceComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (ProvideSchema(&commObjects.cloudServiceSchema, &commOwned.cloudServiceSchema, kService) != 0) return IPC_ERR;
  CommConfig* schema = commObjects.cloudServiceSchema;
  ProvideObject(&commObjects.cloudService, &commOwned.cloudService,
                [&] { return new QZWCommHLCloudService(schema, "", 443); });
  return 0;
}

int32_t IPCAPPCONTEXT::SetupFindPwdComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (ProvideSchema(&commObjects.findPwdSchema, &commOwned.findPwdSchema, kFindPwd) != 0) return IPC_ERR;
  CommConfig* schema = commObjects.findPwdSchema;
  Endpoint cloud(GetDefaultCloudUrl());
  bool made = ProvideObject(&commObjects.findPwd, &commOwned.findPwd, [&] {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupFindPwdComm ********\n");
    return new QZWCOMMHLIPCFINDPWD(schema, cloud.host, cloud.port);
  });
  // The service answers before any login only with the deployment's token.
  if (made) commObjects.findPwd->SetToken(commSettings.serviceToken);
  return 0;
}

int32_t IPCAPPCONTEXT::SetupMsgAlarmComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (ProvideSchema(&commObjects.msgAlarmSchema, &commOwned.msgAlarmSchema, kMsgAlarm) != 0) return IPC_ERR;
  CommConfig* schema = commObjects.msgAlarmSchema;
  Endpoint alarm(commSettings.msgAlarmUrl);
  bool made = ProvideObject(&commObjects.msgAlarm, &commOwned.msgAlarm, [&] {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupMsgAlarmComm ********\n");
    return new QZWCommHLIPCMsgAlarm(schema, alarm.host, alarm.port);
  });
  if (made) commObjects.msgAlarm->SetToken(commSettings.serviceToken);
  return 0;
}

int32_t IPCAPPCONTEXT::SetupIPCCommConfig() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  return ProvideSchema(&commObjects.deviceSchema, &commOwned.deviceSchema, kDevice);
}

CommConfig* IPCAPPCONTEXT::GetIPCCommConfig() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (commObjects.deviceSchema == nullptr) SetupIPCCommConfig();
  return commObjects.deviceSchema;
}

CommConfig* IPCAPPCONTEXT::GetFindPwdCommConfig() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (commObjects.findPwdSchema == nullptr) SetupFindPwdComm();
  return commObjects.findPwdSchema;
}

CommConfig* IPCAPPCONTEXT::GetMsgAlarmCommConfig() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  if (commObjects.msgAlarmSchema == nullptr) SetupMsgAlarmComm();
  return commObjects.msgAlarmSchema;
}

int32_t IPCAPPCONTEXT::CleanupDevCommConfig() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupDevCommConfig ########\n");
  FreeCommSchema(&commObjects.deviceSchema, &commOwned.deviceSchema);
  return 0;
}

int32_t IPCAPPCONTEXT::FreeCommObject(QZWCOMMHL** view, QZWCOMMHL** owned) {
  if (*owned != nullptr) {
    commExecutor.UnregisterComm((*owned)->GetComm());
    if (*view == *owned) *view = nullptr;
    delete *owned;
    *owned = nullptr;
  }
  return 0;
}

int32_t IPCAPPCONTEXT::FreeCommSchema(CommConfig** view, CommConfig** owned) {
  if (*owned != nullptr) {
    if (*view == *owned) *view = nullptr;
    delete *owned;
    *owned = nullptr;
  }
  return 0;
}

int32_t IPCAPPCONTEXT::StopCommExecutor() {
  if (!commExecutorStarted) return 0;
  executor.UnregisterExecutor(&commExecutor);
  commExecutor.Stop();
  commExecutor.Join();
  commExecutorStarted = 0;
  return 0;
}

int32_t IPCAPPCONTEXT::CleanupComm() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupComm ########\n");
  StopCommExecutor();
  return FreeCommObjects(0);
}

int32_t IPCAPPCONTEXT::FreeCommObjects(int32_t withDeviceSchema) {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  IPCCommObjects& v = commObjects;
  IPCCommObjects& m = commOwned;
  // The objects go before the schemas they were made on.
  FreeCommObject(&v.defaultCloud, &m.defaultCloud);
  FreeCommObject(&v.vmsCloud, &m.vmsCloud);
  FreeCommObject(&v.cloudAps1, &m.cloudAps1);
  FreeCommObject(&v.cloudEuw1, &m.cloudEuw1);
  FreeCommObject(&v.cloudUse1, &m.cloudUse1);
  FreeCommObject(&v.vms, &m.vms);
  FreeCommObject(&v.vmsRest, &m.vmsRest);
  FreeCommObject(&v.vmsInstance, &m.vmsInstance);
  FreeCommObject(&v.deviceApiCloud, &m.deviceApiCloud);
  FreeCommSchema(&v.cloudSchema, &m.cloudSchema);
  FreeCommObject(&v.dm, &m.dm);
  FreeCommSchema(&v.dmSchema, &m.dmSchema);
  FreeCommObject(&v.cloudOrder, &m.cloudOrder);
  FreeCommSchema(&v.cloudOrderSchema, &m.cloudOrderSchema);
  FreeCommObject(&v.cloudService, &m.cloudService);
  FreeCommSchema(&v.cloudServiceSchema, &m.cloudServiceSchema);
  FreeCommObject(&v.findPwd, &m.findPwd);
  FreeCommSchema(&v.findPwdSchema, &m.findPwdSchema);
  FreeCommObject(&v.msgAlarm, &m.msgAlarm);
  FreeCommSchema(&v.msgAlarmSchema, &m.msgAlarmSchema);
  if (withDeviceSchema) FreeCommSchema(&commObjects.deviceSchema, &commOwned.deviceSchema);
  return 0;
}

int32_t IPCAPPCONTEXT::ResetDMComm() {
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  char token[QZWCOMM_TOKEN_SIZE] = {};
  if (commObjects.dm != nullptr) commObjects.dm->GetToken(token);
  // The object leaves the context as before, but is freed only once the
  // new object exists: on the same server it goes on over the old one's
  // kept connections instead of opening new ones (every sign-in rebuilds
  // this object). The schema stays: it is only read once loaded, and a
  // language change reloads its messages in place (SetLanguage), so
  // loading it again at every sign-in would give the same schema.
  QZWCOMMHL* previous = commOwned.dm;
  if (previous != nullptr) {
    commExecutor.UnregisterComm(previous->GetComm());
    if (commObjects.dm == previous) commObjects.dm = nullptr;
    commOwned.dm = nullptr;
  }
  int32_t made = SetupDMComm();
  if (made == 0 && previous != nullptr && commOwned.dm != nullptr && commOwned.dm->GetComm() != nullptr) {
    commOwned.dm->GetComm()->AdoptConnectionsOf(previous->GetComm());
  }
  delete previous;
  if (made != 0) return IPC_ERR;
  if (commExecutorStarted) commExecutor.RegisterComm(commObjects.dm->GetComm());
  commObjects.dm->SetToken(token);
  return 0;
}

int32_t IPCAPPCONTEXT::SetLanguage(int32_t index) {
  if (index < 0 || index >= COMM_LANGUAGE_COUNT) return IPC_ERR;
  languageIndex.store(index, std::memory_order_release);
  SelectEngineMessageTable(index);
  std::lock_guard<std::recursive_mutex> hold(commMutex);
  for (int32_t kind = 0; kind < kSchemaKinds; ++kind) {
    if (kSchemas[kind].perLanguage) schemaLanguage[kind].store(index, std::memory_order_release);
  }
  // The order and message-alarm schemas have one table for every language.
  struct {
    CommConfig* schema;
    SchemaKind kind;
  } const reloads[] = {
      {commObjects.cloudSchema, kCloud},
      {commObjects.cloudServiceSchema, kService},
      {commObjects.findPwdSchema, kFindPwd},
      {commObjects.dmSchema, kDm},
      // Loaded already, it would keep the old language until the next start.
      {commObjects.deviceSchema, kDevice},
  };
  for (const auto& r : reloads) {
    if (r.schema == nullptr) continue;
    int32_t width = 0;
    const char* text = CommGetBuiltinMessageText(kSchemas[r.kind].module, index, &width);
    if (r.schema->ReloadMessages(text, width) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to reload the %s messages\n",
             kSchemas[r.kind].module);
    }
  }
  return 0;
}

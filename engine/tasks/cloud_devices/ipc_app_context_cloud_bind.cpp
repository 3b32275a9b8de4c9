// Adding a device to the cloud account by its QR code: the LAN connect, the
// status request, the bind in the device's region (tried again on the
// cloud's refusal), the id of a record made from the QR code alone (from
// the cloud's record of the bound device), the cloud-list add, the default group and the service
// information of a cloud-storage camera. A device whose bind or cloud-list
// add fails is left in no list.
#include "engine/context/ipc_app_context.h"

#include <stdlib.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_add_result_texts.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_data_clock_wait.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int32_t kStatisticsIpBytes = 64;
const double kCloudStorageVersion2 = 2.0;
const int32_t kStorageServiceKind = 0;

// What the pause between bind attempts sleeps on; its time is the engine's
// clock, so a test moves it forward instead of waiting.
struct BindPause {
  BindPause() {
    UtilMutexCreate(&lock);
    WaitEventCreate(&event);
  }
  ~BindPause() {
    WaitEventDestroy(&event);
    UtilMutexDestroy(&lock);
  }
  UtilMutex lock{};
  WaitEvent event{};
};

BindPause* Pause() {
  static BindPause pause;
  return &pause;
}

const char* RegionLogName(int32_t region) {
  switch (region) {
    case IPC_REGION_APS1:
      return "APS";
    case IPC_REGION_EUW1:
      return "EUW";
    case IPC_REGION_USE1:
      return "USE";
    default:
      return "Default";
  }
}

bool IsCloudStorageVersion2(IPCDEVICE* device) {
  // A multi-sensor device answers with its common block.
  const ModuleSpecInfo* info = device->IsMultiSensor() != 0 ? device->GetCommonModuleSpec() : device->GetOwnModuleSpec();
  char text[MODULE_SPEC_TEXT_SIZE] = {};
  UtilCopyText(text, sizeof(text), info->cloud_storage_version);
  return text[0] != '\0' && strtod(text, nullptr) >= kCloudStorageVersion2;
}

// ---- the cloud's device requests ----
// The requests of the status, bind and service-information steps, each a
// thin call of its request class: a comm id (>= 1) or a code below 1;
// readers 0 or the reader's code. The bind carries the device's local
// password, which the cloud needs; it goes only to the https objects of the
// account and is never logged.
int32_t RequestDeviceStatus(QZWCOMMHLCLOUD* cloud, const char* code, RecordQueue* answers) {
  return cloud->GetDeviceStatus(code, 1, answers);
}

int32_t ReadDeviceStatus(QZWCOMMHLCLOUD* cloud, int32_t commId, char* appServerUrl) {
  int online = 0, bindStatus = 0, sameRegion = 0;
  return cloud->OnGetDeviceStatus(commId, &online, &bindStatus, appServerUrl, &sameRegion);
}

int32_t RequestBind(QZWCOMMHLCLOUD* cloud, const char* code, const char* user, const char* password,
                    int32_t hasPassword, RecordQueue* answers) {
  return cloud->BindDeviceByQRCode(code, user, password, hasPassword, answers);
}

int32_t ReadBind(QZWCOMMHLCLOUD* cloud, int32_t commId, char* cloudDeviceId) {
  return cloud->OnBindDeviceByQRCode(commId, cloudDeviceId);
}

// A record made from a QR code alone has no device id yet (-1): the list
// keys devices by id, and a cloud request to the device names it in its
// path. The bound device's MAC, as the cloud that now holds it lists it,
// gives the id the account's next list load gives it too. 0, or
// kAddNoIdentity (nothing read in time, refused, no MAC; *sub the cloud's
// code when it refused).
int32_t TakeCloudIdentity(IPCAPPCONTEXT* context, QZWCOMMHLCLOUD* cloud, int32_t* sub, IPCDEVICE* device) {
  RecordQueue* answers = context->GetCommOutQueue(1);
  const int32_t commId = cloud->GetDeviceInfo(device->GetCloudDeviceID(), answers);
  int32_t result = IPC_ERR;
  if (commId >= 1) {
    QZMESSAGE m;
    result = IPCUtils::WaitForTaskResult(sub, (uint32_t)commId, IPCAPPCONTEXT::kCloudStepWaitMs, &m, answers);
  }
  QZWCloudDeviceInfo_s info;
  memset(&info, 0, sizeof(info));
  if (result == IPC_OK) result = IPCUtils::MapCommError(cloud->OnGetDeviceInfo(commId, &info));
  if (result != IPC_OK || info.deviceMac <= 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: ###### AddDeviceToCloudByQRCode no identity (%d)\n",
           result);
    if (result != IPC_ERR_SERVER && sub != nullptr) *sub = 0;
    return IPCAPPCONTEXT::kAddNoIdentity;
  }
  const int64_t id = IPCUtils::MacToKey(info.deviceMac);
  IPCDeviceListContext* list = context->GetDeviceListContext();
  const bool locked = list != nullptr && list->Lock() == 0;
  device->SetDeviceID(id);
  device->SetMacFromDeviceID(info.deviceMac);
  // The request object was made for the id-less record: its cloud route
  // and the key it pins go by the id from now on.
  QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  if (comm != nullptr) {
    comm->SetVmsDeviceId(id);
    comm->SetPinnedDeviceId(id);
  }
  if (device->GetDevModel()[0] == '\0' && info.deviceModel[0] != '\0') device->SetDevModel(info.deviceModel);
  if (locked) list->Unlock();
  return IPC_OK;
}

// The storage service of channel 0 of a bound camera, stored in the
// cloud-service context. 0, or the first failing step's code.
int32_t FetchServiceInfo(IPCAPPCONTEXT* context, const char* cloudDeviceId) {
  QZWCommHLCloudService* service = dynamic_cast<QZWCommHLCloudService*>(context->GetCloudServiceComm());
  CloudServiceContext* services = context->GetCloudServiceContext();
  if (service == nullptr || services == nullptr) return IPC_ERR;
  const int32_t commId = service->GetServiceInfo(cloudDeviceId, 0, kStorageServiceKind, context->GetCommOutQueue(1));
  if (commId < 1) return IPC_ERR;
  QZMESSAGE m;
  int32_t sub = 0;
  int32_t result = IPCUtils::WaitForTaskResult(&sub, (uint32_t)commId, IPCAPPCONTEXT::kCloudStepWaitMs, &m,
                                               context->GetCommOutQueue(1));
  if (result != IPC_OK) return result;
  QZWCloudServiceInfo_s info;
  memset(&info, 0, sizeof(info));
  int64_t remain = 0, end = 0;
  if (service->OnGetServiceInfo(&info, &remain, &end, commId, kStorageServiceKind) != 0) return IPC_ERR;
  return services->SetChannelServiceInfo(cloudDeviceId, 0, &info, remain, end, 1, kStorageServiceKind);
}
// ---- end the cloud's device requests ----

}  // namespace

int32_t IPCAPPCONTEXT::BindRegionOfServerUrl(const char* url) const {
  return IPCRegionOfServerUrl(url, commSettings.regionalHosts);
}

int32_t IPCAPPCONTEXT::HandleAddDeviceToCloud(int32_t* outSubCode, int64_t* outDeviceId, int32_t* outAttempted,
                                              IPCDEVICE* device, int32_t retry, char* text,
                                              int32_t statisticsEventId) {
  int32_t sub = -1;
  int32_t attempted = 0;
  int32_t result = IPC_ERR_NO_DEVICE;
  if (device != nullptr) {
    device->SetListOnline(0, IPC_LIST_LOCAL);
    result = ConnectDeviceForAdd(&sub, device, IPC_LIST_LOCAL, text, statisticsEventId, 0);
    // The device goes to the cloud list with what the connect found (the
    // login over the LAN it just took makes it online and reached there);
    // it is in no local list.
    if (result == IPC_OK) {
      device->SetListOnline(1, IPC_LIST_LOCAL);
      device->SetLocallyReachable(1);
    }
    device->SetListOnline(device->GetListOnline(IPC_LIST_LOCAL), IPC_LIST_CLOUD);
    device->SetListOnline(-1, IPC_LIST_LOCAL);
    if (result == IPC_OK) {
      if (outDeviceId != nullptr) *outDeviceId = device->GetDeviceID();
      attempted = 1;
      result = AddDeviceToCloudByQRCode(&sub, device, retry, statisticsEventId);
      // A record that had no id took the cloud's for the bound device.
      if (outDeviceId != nullptr) *outDeviceId = device->GetDeviceID();
    }
    // A device that is not bound and listed stays in no list: the caller
    // never stores a half-added record.
    if (result != IPC_OK) device->SetListOnline(-1, IPC_LIST_CLOUD);
  }
  if (outSubCode != nullptr) *outSubCode = sub;
  if (outAttempted != nullptr) *outAttempted = attempted;
  SetResultMessage(text, result, sub, IPC_ADD_TEXT_SUCCESS, IPC_ADD_TEXT_FAILURE, IPC_ADD_TEXT_TIMEOUT, 0);
  if (result == IPC_ERR_SERVER && text != nullptr) {
    int32_t level = 0;
    if (attempted != 0) {
      QZWCOMMHL* cloud = GetDefaultCloudComm();
      if (cloud != nullptr) cloud->GetServerErrorMessage(sub, text, &level);
      BroadcastSessionExpired(sub);
    } else {
      CommConfig* schema = GetIPCCommConfig();
      if (schema != nullptr) schema->GetServerErrorMessage(sub, text, &level);
    }
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: HandleAddDeviceToCloud result %d sub %d bind %d\n", result,
         sub, attempted);
  return result;
}

int32_t IPCAPPCONTEXT::AddDeviceToCloudByQRCode(int32_t* outSubCode, IPCDEVICE* device, int32_t retry,
                                                int32_t statisticsEventId) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCDeviceListContext* list = GetDeviceListContext();
  const uint64_t start = PlatClockMonotonicMs();
  int32_t sub = 0;
  int32_t result = IPC_ERR;
  int32_t bindCommId = 0;
  QZWCOMMHLCLOUD* chosen = nullptr;
  for (int32_t attempt = 0; attempt < kBindAttempts; attempt++) {
    sub = 0;
    bindCommId = 0;
    chosen = nullptr;
    if (list == nullptr || list->Lock() != 0) {
      result = IPC_ERR;
      break;
    }
    const int32_t listed = list->CountDevicesInList(IPC_LIST_CLOUD);
    list->Unlock();
    if (listed >= IPC_LIST_DEVICE_LIMIT) {
      result = IPC_ERR_DEVICE_LIMIT;
      break;
    }
    char code[IPC_ONBOARD_ID_BYTES] = {};
    QZWCOMMHLCLOUD* statusCloud = dynamic_cast<QZWCOMMHLCLOUD*>(GetDefaultCloudComm());
    if (OnboardCodeToId(code, device->GetQRCode()) != 0 || statusCloud == nullptr) {
      result = IPC_ERR;
      break;
    }
    int32_t commId = RequestDeviceStatus(statusCloud, code, GetCommOutQueue(1));
    if (commId < 1) {
      result = IPC_ERR;
      break;
    }
    QZMESSAGE m;
    result = IPCUtils::WaitForTaskResult(&sub, (uint32_t)commId, kCloudStepWaitMs, &m, GetCommOutQueue(1));
    if (result != IPC_OK) break;
    char url[QZW_CLOUD_STATUS_URL_SIZE] = {};
    result = IPCUtils::MapCommError(ReadDeviceStatus(statusCloud, commId, url));
    if (result != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: ###### GetDeviceStatusByQRCode error\n");
      break;
    }
    device->SetAppServerUrl(url);
    const int32_t region = BindRegionOfServerUrl(url);
    // The regional object is pointed at the address the cloud named, which
    // the allow-list has vouched for.
    if (region != IPC_REGION_DEFAULT) SetAppServerUrl(url);
    chosen = GetCloudCommForDevice(device);
    if (chosen == nullptr) {
      result = IPC_ERR;
      break;
    }
    const char* password = device->GetPassword();
    bindCommId = RequestBind(chosen, code, device->GetUsername(), password, password[0] != '\0' ? 1 : 0,
                             GetCommOutQueue(1));
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ###### BindByQRCode %s\n", RegionLogName(region));
    if (bindCommId < 1) {
      result = IPC_ERR;
      break;
    }
    result = IPCUtils::WaitForTaskResult(&sub, (uint32_t)bindCommId, kCloudStepWaitMs, &m, GetCommOutQueue(1));
    if (result != IPC_ERR_SERVER || retry == 0 || attempt + 1 >= kBindAttempts) break;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: bind refused (%d), trying again\n", sub);
    QZDataClockWait(kBindRetryPauseMs, &Pause()->event, &Pause()->lock, nullptr, &bindPauseDeadline);
  }
  if (statisticsEventId != 0) {
    char ip[kStatisticsIpBytes] = {};
    if (chosen != nullptr && bindCommId > 0) chosen->GetSuccessMessage(bindCommId, nullptr, 0, ip, sizeof(ip));
    AddTrackPhase(statisticsEventId, 0, "DeviceBind", (int64_t)(PlatClockMonotonicMs() - start),
                  result == IPC_ERR_SERVER ? sub : result, ip);
  }
  if (result == IPC_OK) {
    char cloudId[QZW_CLOUD_DEVICE_ID_TEXT_SIZE] = {};
    result = IPCUtils::MapCommError(ReadBind(chosen, bindCommId, cloudId));
    if (result != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: ###### AddDeviceToCloudByQRCode onbind error\n");
    } else {
      device->SetCloudDeviceID(cloudId);
      if (device->GetDeviceID() < 0) result = TakeCloudIdentity(this, chosen, &sub, device);
    }
    if (result == IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ###### AddDeviceToCloudByQRCode device mac = %s\n",
             device->GetMac());
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
             "IPCAppContext:: ###### AddDeviceToCloudByQRCode device deviceid = %s\n", device->GetCloudDeviceID());
      const IPCDeviceId key{device->GetDeviceID(), IPC_LIST_CLOUD, -1};
      result = AddDeviceToList(&sub, device, &key, 1, 1, retry, statisticsEventId, 1);
      if (result != IPC_OK) {
        // Bound in the cloud but not listed here: no half-added record is
        // left in the list or in dev.db.
        list->WithdrawDevice(&key);
      }
    }
  }
  if (result == IPC_OK) {
    AddDeviceChannelsToDefaultGroup(device);
    list->RebuildCloudPreviewOrder();
    if (IsCloudStorageVersion2(device) && device->GetDeviceType() == IPC_KIND_CAMERA && device->IsMultiSensor() == 0) {
      // Its failure changes nothing and is not reported.
      FetchServiceInfo(this, device->GetCloudDeviceID());
    }
  }
  if (outSubCode != nullptr) *outSubCode = sub;
  return result;
}

// The company share requests of the cloud-service class: the account's
// current company service, its services a page at a time, the device
// channels the share covers, and adding, removing and testing device
// channels. Every request is one form of the list below on the video-share
// service; one builder walks it.
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

// The values a company share request may carry.
struct QZWCompanyArgs {
  int start = 0;
  int limit = 0;
  const int* states = nullptr;
  int stateCount = 0;
  const QZWSimpleDeviceResult_s* devices = nullptr;
  int deviceCount = 0;
  const char* deviceId = nullptr;
  int channelId = 0;
};

// What a form sends, as parts of its entries in this order.
enum QZWCompanyFormPart {
  COMPANY_PART_PAGE = 1,         // "start limit"
  COMPANY_PART_STATES = 2,       // "filterAnd ( state )"
  COMPANY_PART_DEVICE = 4,       // "deviceId channelId"
  COMPANY_PART_DEVICE_LIST = 8,  // "deviceList ( deviceId channelId )"
};

struct QZWCompanyForm {
  const char* comm;
  int parts;      // QZWCompanyFormPart bits
  bool coreDraws;  // queued with comm id -1: the core draws the id
};

namespace {

const char kCompanyPath[] = "qvss/service/v1";

enum CompanyFormIndexOf {
  COMPANY_FORM_SERVICE_INFO,
  COMPANY_FORM_SERVICE_LIST,
  COMPANY_FORM_DEVICE_LIST,
  COMPANY_FORM_ADD_DEVICE,
  COMPANY_FORM_DELETE_DEVICE,
  COMPANY_FORM_IN_SERVICE,
  COMPANY_FORM_COUNT
};

const QZWCompanyForm kCompanyForms[COMPANY_FORM_COUNT] = {
    {"getCompanyServiceInfo", 0, true},
    {"getCompanyServiceListByPage", COMPANY_PART_PAGE | COMPANY_PART_STATES, false},
    {"getDeviceListByPage", COMPANY_PART_PAGE, false},
    {"addDevice", COMPANY_PART_DEVICE_LIST, false},
    {"deleteDevice", COMPANY_PART_DEVICE_LIST, false},
    {"isDeviceInCompanyService", COMPANY_PART_DEVICE, false},
};

const char kCompanyFilterGroup[] = "filterAnd";
const char kCompanyDeviceListGroup[] = "deviceList";

void AddCompanyEntries(std::string* entries, const char* more) {
  if (!entries->empty()) *entries += ' ';
  *entries += more;
}

// The arguments a form needs: a list or id it sends must be given.
bool CompanyArgsUsable(const QZWCompanyForm& form, const QZWCompanyArgs& a) {
  if ((form.parts & COMPANY_PART_STATES) != 0 &&
      (a.stateCount < 0 || a.stateCount > QZW_SERVICE_STATE_FILTER_MAX || (a.stateCount > 0 && a.states == nullptr))) {
    return false;
  }
  if ((form.parts & COMPANY_PART_DEVICE) != 0 && a.deviceId == nullptr) return false;
  if ((form.parts & COMPANY_PART_DEVICE_LIST) != 0 && (a.devices == nullptr || a.deviceCount < 0)) return false;
  return true;
}

}  // namespace

int QZWCommHLCloudService::QueueCompanyForm(const QZWCompanyForm& form, const QZWCompanyArgs& a,
                                            RecordQueue* outQueue) {
  if (pComm == nullptr || !CompanyArgsUsable(form, a)) return -1;
  if (form.coreDraws) return QueueService(kCompanyPath, "", outQueue, form.comm, -1);
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  if ((form.parts & COMPANY_PART_PAGE) != 0) {
    result.Add(pComm->SetValueInt(id, a.start, "start", form.comm));
    result.Add(pComm->SetValueInt(id, a.limit, "limit", form.comm));
    AddCompanyEntries(&entries, "start limit");
  }
  // An empty filter would match no service: without states none is sent.
  if ((form.parts & COMPANY_PART_STATES) != 0 && a.stateCount > 0) {
    for (int i = 0; i < a.stateCount && !result.Failed(); ++i) {
      result.Add(pComm->SetGroupValueIntAt(id, a.states[i], i, "state", kCompanyFilterGroup, form.comm));
    }
    AddCompanyEntries(&entries, "filterAnd ( state )");
  }
  if ((form.parts & COMPANY_PART_DEVICE) != 0) {
    result.Add(pComm->SetValueChar(id, a.deviceId, "deviceId", form.comm));
    result.Add(pComm->SetValueInt(id, a.channelId, "channelId", form.comm));
    AddCompanyEntries(&entries, "deviceId channelId");
  }
  if ((form.parts & COMPANY_PART_DEVICE_LIST) != 0) {
    for (int i = 0; i < a.deviceCount && !result.Failed(); ++i) {
      result.Add(pComm->SetGroupValueCharAt(id, a.devices[i].deviceId, i, "deviceId", kCompanyDeviceListGroup, form.comm));
      result.Add(pComm->SetGroupValueIntAt(id, a.devices[i].channelId, i, "channelId", kCompanyDeviceListGroup, form.comm));
    }
    AddCompanyEntries(&entries, "deviceList ( deviceId channelId )");
  }
  if (result.Failed()) return result.First();
  return QueueService(kCompanyPath, entries.c_str(), outQueue, form.comm, id);
}

int QZWCommHLCloudService::GetCompanyServiceInfo(RecordQueue* outQueue) {
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_SERVICE_INFO], QZWCompanyArgs(), outQueue);
}

int QZWCommHLCloudService::GetCompanyServiceListByPage(int start, int limit, const int* states, int count,
                                                       RecordQueue* outQueue) {
  QZWCompanyArgs a;
  a.start = start;
  a.limit = limit;
  a.states = states;
  a.stateCount = states != nullptr ? count : 0;
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_SERVICE_LIST], a, outQueue);
}

int QZWCommHLCloudService::GetDeviceListByPage(int start, int limit, RecordQueue* outQueue) {
  QZWCompanyArgs a;
  a.start = start;
  a.limit = limit;
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_DEVICE_LIST], a, outQueue);
}

static QZWCompanyArgs CompanyDeviceBatch(const QZWSimpleDeviceResult_s* devices, int count) {
  QZWCompanyArgs a;
  a.devices = devices;
  a.deviceCount = count;
  return a;
}

int QZWCommHLCloudService::AddDevice(const QZWSimpleDeviceResult_s* devices, int count, RecordQueue* outQueue) {
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_ADD_DEVICE], CompanyDeviceBatch(devices, count), outQueue);
}

int QZWCommHLCloudService::DeleteDevice(const QZWSimpleDeviceResult_s* devices, int count, RecordQueue* outQueue) {
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_DELETE_DEVICE], CompanyDeviceBatch(devices, count), outQueue);
}

int QZWCommHLCloudService::IsDeviceInCompanyService(const char* deviceId, int channelId, RecordQueue* outQueue) {
  QZWCompanyArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  return QueueCompanyForm(kCompanyForms[COMPANY_FORM_IN_SERVICE], a, outQueue);
}

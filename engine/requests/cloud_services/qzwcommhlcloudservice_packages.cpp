// The service-package requests of the cloud-service class: the package of a
// channel or of the account, the list of packages, the latest package and
// its predicted end, the probation, starting, enabling, disabling and
// moving a package, and the devices that can take one or have none. Each
// request is one form of the list below; one builder walks it.
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

// The values a package request may carry.
struct QZWServicePackageArgs {
  // Texts are borrowed pointers, and null means not given. QueuePackageForm refuses a null only if
  // the form sends that text for the kind in use, so a request can leave the others alone.
  const char* deviceId = nullptr;
  // Numbers have no "not given" value: one that a form sends but nobody set goes out as 0.
  int channelId = 0;
  const char* serviceId = nullptr;
  int deviceType = 0;
  int start = 0;
  int limit = 0;
  // The two ends of a transfer have their own members because the member name doubles as the key
  // that is sent.
  const char* destDeviceId = nullptr;
  int destChannelId = 0;
  const char* sourceDeviceId = nullptr;
  int sourceChannelId = 0;
  // The array is borrowed and holds stateCount entries; null is accepted only when the count is 0.
  const int* states = nullptr;
  int stateCount = 0;
};

namespace {

// Which kinds send a value, and which path a kind takes.
enum PackageKindClass { KIND_STORAGE = 1, KIND_SHARE = 2, KIND_WINDOW = 4, KIND_ANY = 7, KIND_DEVICE = 3 };

// Gives exactly one bit, which is tested against a field's kinds. KIND_DEVICE is 3, storage plus
// sharing, so for a window request 4 & 3 is 0 and the field is left out. An unknown kind counts as
// sharing.
int KindClass(int kind) {
  if (kind == QZW_SERVICE_KIND_STORAGE) return KIND_STORAGE;
  return kind == QZW_SERVICE_KIND_WINDOW ? KIND_WINDOW : KIND_SHARE;
}

// Storage has two path versions; in the table only getServiceInfo takes v2.
const char kStorageV1[] = "qcss/service/v1";
const char kStorageV2[] = "qcss/service/v2";
const char kSharePath[] = "qvss/service/v1";
const char kWindowPath[] = "qvws/service/v1";

// #key turns the member's name into the key text, so renaming a member of QZWServicePackageArgs
// also changes what is sent. The order of the values must follow QZWServicePackageField.
#define TEXT(key, kinds) \
  { #key, kinds, &QZWServicePackageArgs::key, nullptr }
// Leaves the text pointer null, which is how the builder recognises a number.
#define NUMBER(key, kinds) \
  { #key, kinds, nullptr, &QZWServicePackageArgs::key }

// A form with more fields than this does not compile until the limit is raised; shorter forms
// leave the rest of the array zeroed.
const int kPackageFieldsMax = 4;

}  // namespace

// One field of a package form (the form is named by the class's header,
// so its parts have the same linkage).
struct QZWServicePackageField {
  const char* key;
  int kinds;                                 // PackageKindClass bits that send it
  // Exactly one of the two member pointers is set by the macros, and the builder tests this one to
  // choose the setter.
  const char* QZWServicePackageArgs::*text;  // a text value, or
  int QZWServicePackageArgs::*number;        // a number (an enumeration's index too)
};

struct QZWServicePackageForm {
  // The reply parser looks values up under the same name, so the two must change together.
  const char* comm;
  // A form has one path for each kind class. Where a request ignores the kind, the same path is
  // repeated three times.
  const char* storagePath;
  const char* sharePath;
  const char* windowPath;
  // The order here is the order of the names in the entries text.
  QZWServicePackageField fields[kPackageFieldsMax];
  // Written by hand next to the fields, so it must be updated with them: a count that is too low
  // silently drops the last ones.
  int fieldCount;
  bool stateFilter;  // "filterAnd ( state )" ends the entries
};

namespace {

// The package requests, each a form of the list below.
enum PackageFormIndex {
  // These values index kPackageForms by position, so a new request needs its enumerator and its
  // table row at the same place.
  FORM_SERVICE_INFO,
  FORM_SERVICE_LIST,
  FORM_LATEST_PACKAGE,
  FORM_PREDICT_END,
  FORM_CHECK_PROBATION,
  FORM_OPEN_PROBATION,
  FORM_START_SERVICE,
  FORM_ENABLE_SERVICE,
  FORM_DISABLE_SERVICE,
  FORM_TRANSFER_SERVICE,
  FORM_TRANSFERABLE_DEVICES,
  FORM_UNBIND_DEVICES,
  // Sizes the table and must stay last.
  FORM_COUNT
};

// clang-format off
const QZWServicePackageForm kPackageForms[FORM_COUNT] = {
    {"getServiceInfo", kStorageV2, kSharePath, kWindowPath,
     {TEXT(deviceId, KIND_DEVICE), NUMBER(channelId, KIND_DEVICE)}, 2, false},
    {"getServiceListByPage", kStorageV1, kSharePath, kWindowPath,
     {TEXT(deviceId, KIND_DEVICE), NUMBER(channelId, KIND_DEVICE), NUMBER(start, KIND_ANY), NUMBER(limit, KIND_ANY)},
     4, true},
    {"getLatestPackageInfo", kSharePath, kSharePath, kSharePath,
     {TEXT(deviceId, KIND_ANY), NUMBER(channelId, KIND_ANY)}, 2, false},
    {"getPredictServiceEndTime", kStorageV1, kStorageV1, kStorageV1,
     {TEXT(deviceId, KIND_ANY), NUMBER(channelId, KIND_ANY), TEXT(serviceId, KIND_ANY)}, 3, false},
    {"checkProbation", kStorageV1, kStorageV1, kWindowPath,
     {TEXT(deviceId, KIND_DEVICE)}, 1, false},
    {"openProbationService", kStorageV1, kSharePath, kWindowPath,
     {TEXT(deviceId, KIND_DEVICE), NUMBER(channelId, KIND_DEVICE), NUMBER(deviceType, KIND_STORAGE)}, 3, false},
    {"startService", kStorageV1, kStorageV1, kStorageV1,
     {TEXT(deviceId, KIND_ANY), NUMBER(channelId, KIND_ANY), TEXT(serviceId, KIND_ANY)}, 3, false},
    {"enableService", kStorageV1, kStorageV1, kStorageV1,
     {TEXT(deviceId, KIND_ANY), NUMBER(channelId, KIND_ANY), TEXT(serviceId, KIND_ANY)}, 3, false},
    {"disableService", kStorageV1, kStorageV1, kStorageV1,
     {TEXT(deviceId, KIND_ANY), NUMBER(channelId, KIND_ANY), TEXT(serviceId, KIND_ANY)}, 3, false},
    {"transferService", kStorageV1, kSharePath, kSharePath,
     {TEXT(destDeviceId, KIND_ANY), NUMBER(destChannelId, KIND_ANY), TEXT(sourceDeviceId, KIND_ANY),
      NUMBER(sourceChannelId, KIND_ANY)}, 4, false},
    {"getServiceTransferableDeviceListByPage", kStorageV1, kSharePath, kSharePath,
     {NUMBER(start, KIND_ANY), NUMBER(limit, KIND_ANY)}, 2, false},
    {"getUnbindDeviceListByPage", kStorageV1, kStorageV1, kStorageV1,
     {NUMBER(start, KIND_ANY), NUMBER(limit, KIND_ANY)}, 2, false},
};
// clang-format on

#undef TEXT
#undef NUMBER

// The states are stored under this group, and the entries text below names the same group and key;
// they must stay in step.
const char kFilterGroup[] = "filterAnd";
const char kFilterEntries[] = "filterAnd ( state )";

}  // namespace

// Builds a request in three stages: check the arguments, store each value the kind sends under a
// new comm id while collecting its key, then queue the key list on the path of the kind. Any
// refusal or failed set returns before QueueService, so no partial request is queued.
int QZWCommHLCloudService::QueuePackageForm(const QZWServicePackageForm& form, int kind,
                                            const QZWServicePackageArgs& args, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  const int kindClass = KindClass(kind);
  // Arguments first: a missing text queues nothing and draws no id.
  for (int i = 0; i < form.fieldCount; ++i) {
    const QZWServicePackageField& f = form.fields[i];
    // Only fields this kind sends are checked. A window probation check passes with a null
    // deviceId, while a storage one is refused.
    if ((f.kinds & kindClass) != 0 && f.text != nullptr && args.*f.text == nullptr) return -1;
  }
  // A count of 0 is valid; the upper bound and the null test keep the loop below within the
  // caller's array.
  if (form.stateFilter && (args.stateCount < 0 || args.stateCount > QZW_SERVICE_STATE_FILTER_MAX ||
                           (args.stateCount > 0 && args.states == nullptr))) {
    return -1;
  }
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  // Stops at the first failed set. For getServiceListByPage a storage request collects "deviceId
  // channelId start limit" and a window request only "start limit", before the state filter is
  // added.
  for (int i = 0; i < form.fieldCount && !result.Failed(); ++i) {
    const QZWServicePackageField& f = form.fields[i];
    if ((f.kinds & kindClass) == 0) continue;
    result.Add(f.text != nullptr ? pComm->SetValueChar(id, args.*f.text, f.key, form.comm)
                                 : pComm->SetValueInt(id, args.*f.number, f.key, form.comm));
    // The separator goes in front of each key but the first, so skipped fields leave no double or
    // leading spaces.
    if (!entries.empty()) entries += ' ';
    entries += f.key;
  }
  if (form.stateFilter) {
    for (int i = 0; i < args.stateCount && !result.Failed(); ++i) {
      // Each state gets its own index in the group, in the order given by the caller.
      result.Add(pComm->SetGroupValueIntAt(id, args.states[i], i, "state", kFilterGroup, form.comm));
    }
    if (!entries.empty()) entries += ' ';
    // The filter is named even when no state was given, so the entries text has the same ending
    // for any count.
    entries += kFilterEntries;
  }
  // The first error is returned as it is, so a caller may see an engine code here as well as the
  // -1 of the checks above.
  if (result.Failed()) return result.First();
  // Tests the same class bit as the fields did, so path and fields always belong to the same kind.
  const char* path = kindClass == KIND_STORAGE  ? form.storagePath
                     : kindClass == KIND_WINDOW ? form.windowPath
                                                : form.sharePath;
  return QueueService(path, entries.c_str(), outQueue, form.comm, id);
}

// The kind changes both path and content: storage goes to the v2 path, and a window request sends
// neither device nor channel.
int QZWCommHLCloudService::GetServiceInfo(const char* deviceId, int channelId, int kind, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  return QueuePackageForm(kPackageForms[FORM_SERVICE_INFO], kind, a, outQueue);
}

// For the window kind the device and channel are accepted but not sent, so the list is not
// narrowed to a channel.
int QZWCommHLCloudService::GetServiceListByPage(const char* deviceId, int channelId, int start, int limit,
                                                const int* states, int stateCount, int kind, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  a.start = start;
  a.limit = limit;
  a.states = states;
  a.stateCount = stateCount;
  return QueuePackageForm(kPackageForms[FORM_SERVICE_LIST], kind, a, outQueue);
}

int QZWCommHLCloudService::GetLatestPackageInfo(const char* deviceId, int channelId, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  // The three paths of this form are equal and its fields go with any kind, so the kind passed
  // here does not alter the request.
  return QueuePackageForm(kPackageForms[FORM_LATEST_PACKAGE], QZW_SERVICE_KIND_SHARE, a, outQueue);
}

int QZWCommHLCloudService::GetPredictServiceEndTime(const char* deviceId, int channelId, const char* serviceId,
                                                    RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  a.serviceId = serviceId;
  return QueuePackageForm(kPackageForms[FORM_PREDICT_END], QZW_SERVICE_KIND_STORAGE, a, outQueue);
}

// Sharing uses the storage path for this check, and a window request sends no fields at all.
int QZWCommHLCloudService::CheckProbation(const char* deviceId, int kind, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  return QueuePackageForm(kPackageForms[FORM_CHECK_PROBATION], kind, a, outQueue);
}

// The deviceType is sent for storage only; for sharing the entries are "deviceId channelId" and
// the type is dropped.
int QZWCommHLCloudService::OpenProbationService(const char* deviceId, int channelId, int deviceType, int kind,
                                                RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  a.deviceType = deviceType;
  return QueuePackageForm(kPackageForms[FORM_OPEN_PROBATION], kind, a, outQueue);
}

// Starting, enabling and disabling a package name it on its channel.
static QZWServicePackageArgs PackageOnChannel(const char* deviceId, int channelId, const char* serviceId) {
  QZWServicePackageArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  a.serviceId = serviceId;
  return a;
}

int QZWCommHLCloudService::StartService(const char* deviceId, int channelId, const char* serviceId,
                                        RecordQueue* outQueue) {
  // The form sends all three values for any kind, so a null deviceId or serviceId is refused with
  // -1.
  return QueuePackageForm(kPackageForms[FORM_START_SERVICE], QZW_SERVICE_KIND_STORAGE,
                          PackageOnChannel(deviceId, channelId, serviceId), outQueue);
}

int QZWCommHLCloudService::EnableService(const char* deviceId, int channelId, const char* serviceId,
                                         RecordQueue* outQueue) {
  return QueuePackageForm(kPackageForms[FORM_ENABLE_SERVICE], QZW_SERVICE_KIND_STORAGE,
                          PackageOnChannel(deviceId, channelId, serviceId), outQueue);
}

int QZWCommHLCloudService::DisableService(const char* deviceId, int channelId, const char* serviceId,
                                          RecordQueue* outQueue) {
  return QueuePackageForm(kPackageForms[FORM_DISABLE_SERVICE], QZW_SERVICE_KIND_STORAGE,
                          PackageOnChannel(deviceId, channelId, serviceId), outQueue);
}

// The destination comes before the source in the parameters. Both device ids are required for any
// kind, and a window transfer takes the sharing path.
int QZWCommHLCloudService::TransferService(const char* destDeviceId, int destChannelId, const char* sourceDeviceId,
                                           int sourceChannelId, int kind, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.destDeviceId = destDeviceId;
  a.destChannelId = destChannelId;
  a.sourceDeviceId = sourceDeviceId;
  a.sourceChannelId = sourceChannelId;
  return QueuePackageForm(kPackageForms[FORM_TRANSFER_SERVICE], kind, a, outQueue);
}

int QZWCommHLCloudService::GetServiceTransferableDeviceListByPage(int start, int limit, int selector,
                                                                  RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.start = start;
  a.limit = limit;
  // Any nonzero selector means sharing and 0 means storage, so window packages cannot be asked for
  // here. The choice affects only the path, as start and limit are sent either way.
  return QueuePackageForm(kPackageForms[FORM_TRANSFERABLE_DEVICES],
                          selector != 0 ? QZW_SERVICE_KIND_SHARE : QZW_SERVICE_KIND_STORAGE, a, outQueue);
}

int QZWCommHLCloudService::GetUnbindDeviceListByPage(int start, int limit, RecordQueue* outQueue) {
  QZWServicePackageArgs a;
  a.start = start;
  a.limit = limit;
  // Storage is named only because the builder needs a kind; this form has one path and sends both
  // numbers for any kind.
  return QueuePackageForm(kPackageForms[FORM_UNBIND_DEVICES], QZW_SERVICE_KIND_STORAGE, a, outQueue);
}

// The cloud device requests as data: each row names its comm, how it is
// queued, the keys its arguments fill, its entry list and the list its
// reply holds. One builder (CloudSendDevice) walks a row's keys; the reply
// readers take the comm and the reply list of the same row, so a member of
// the family is a thin named entry.
//
// The builder logs no value: a bind carries a local password, and the
// engine logs the values it sets by their keys, masking those that name a
// password.
#pragma once

class QZWCOMMUNICATION;
struct RecordQueue;

#define CLOUD_DEVICE_TEXTS 3
#define CLOUD_DEVICE_NUMBERS 2

enum CloudDeviceRequestId {
  CLOUD_DEV_LIST = 0,
  CLOUD_DEV_PAGE,
  CLOUD_DEV_PAGE_OF_TYPES,
  CLOUD_DEV_INFO,
  CLOUD_DEV_STATUS_BY_QR_CODE,
  CLOUD_DEV_STATUS_BY_BARCODE,
  CLOUD_DEV_BIND,
  CLOUD_DEV_BIND_NO_CHECK,
  CLOUD_DEV_BIND_BY_QR_CODE,
  CLOUD_DEV_BIND_BY_QR_CODE_NO_CHECK,
  CLOUD_DEV_UNBIND,
  CLOUD_DEV_SET_ALIAS,
  CLOUD_DEV_QR_CODE,
  CLOUD_DEV_OFFLINE_TIMES,
  CLOUD_DEV_STORAGE_SUPPORT,
  CLOUD_DEV_IP_INFO,
  CLOUD_DEV_REQUEST_COUNT
};

// One request: texts[i] is the key of text argument i, which may be null
// when bit i of optional is set (it is then not set; a null required text
// is sent as empty and judged by its key's rule); list is the top-level
// list its list argument fills element by element; numbers[i] the key of
// number i. plain queues by the comm's own schema type, else as a "do"
// call. replyList and rowKey name the reply's list and the key whose values
// count its rows (null when the reply holds no list).
struct CloudDeviceRequest {
  const char* comm;
  bool plain;
  const char* texts[CLOUD_DEVICE_TEXTS];
  unsigned optional;
  const char* list;
  const char* numbers[CLOUD_DEVICE_NUMBERS];
  const char* entries;
  const char* replyList;
  const char* rowKey;
};

// The values of one call of a row.
struct CloudDeviceArgs {
  const char* texts[CLOUD_DEVICE_TEXTS];
  const char* const* list;
  int listCount;  // 0 or less: an empty list
  int numbers[CLOUD_DEVICE_NUMBERS];
};

const CloudDeviceRequest& CloudDeviceRow(CloudDeviceRequestId id);

// Sets the row's values from args and queues the request with the
// family's timeout: the comm id, or the first failing setter's code (-1 for
// no engine, a list longer than QZW_CLOUD_DEVICE_LIST_MAX or a missing list),
// nothing queued then.
int CloudSendDevice(QZWCOMMUNICATION* engine, CloudDeviceRequestId id, const CloudDeviceArgs& args,
                    RecordQueue* outQueue);

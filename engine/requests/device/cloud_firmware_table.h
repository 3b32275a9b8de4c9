// The cloud's firmware and plug-in requests as data: each row names its
// comm, the keys its text and number arguments fill and its entry list.
// One builder (CloudSendFirmware) walks a row's keys; the schema's rules
// judge every value (deviceId 40 characters, fwId 1..32, hwId 32, pluginId
// 1..18, version 1..16, property 0..1, the indexes 0..65535, category up
// to 32), and a value that breaks one sends nothing. One reader
// (CloudReadFields) walks a record's field table at the reply's top level
// or in one row of a reply list.
#pragma once
#include <stddef.h>

class QZWCOMMUNICATION;
struct RecordQueue;

#define CLOUD_FIRMWARE_TEXTS 3
#define CLOUD_FIRMWARE_NUMBERS 2

enum CloudFirmwareRequestId {
  CLOUD_FW_LIST = 0,
  CLOUD_FW_UPDATE,
  CLOUD_FW_DOWNLOAD_PROGRESS,
  CLOUD_PLUGIN_COUNTS,
  CLOUD_PLUGINS_INSTALLED,
  CLOUD_PLUGINS_CAN_UPDATE,
  CLOUD_PLUGINS_NOT_INSTALLED,
  CLOUD_PLUGINS_CATALOGUE,
  CLOUD_PLUGIN_CHECK_UPDATE,
  CLOUD_FIRMWARE_REQUEST_COUNT
};

// One request: texts[i] the key of text argument i, numbers[i] of number
// argument i (null past the row's last); entries the entry list.
struct CloudFirmwareRequest {
  const char* comm;
  const char* texts[CLOUD_FIRMWARE_TEXTS];
  const char* numbers[CLOUD_FIRMWARE_NUMBERS];
  const char* entries;
};

// The values of one call of a row. A null text is sent as empty, which
// every text rule of the family refuses.
struct CloudFirmwareArgs {
  const char* texts[CLOUD_FIRMWARE_TEXTS];
  int numbers[CLOUD_FIRMWARE_NUMBERS];
};

const CloudFirmwareRequest& CloudFirmwareRow(CloudFirmwareRequestId id);

// Sets the row's values and queues the "do" call with the cloud's timeout:
// the comm id, or the first failing setter's code (-1 for no engine or an
// unknown row), nothing queued then.
int CloudSendFirmware(QZWCOMMUNICATION* engine, CloudFirmwareRequestId id, const CloudFirmwareArgs& args,
                      RecordQueue* outQueue);

// How a reply value lands in its record field. Names (ids, versions,
// addresses, dates, the JSON spec) are of no use cut: one that does not
// fit is left out as if the reply lacked it. Display texts are cut.
enum class CloudFieldKind { kText, kWholeText, kInt };

// One record field by its reply key. forms is the mask of reader forms that
// read it (a reader passes its own bit); required fields make up the
// reader's result.
struct CloudRecordField {
  const char* key;
  CloudFieldKind kind;
  size_t offset;
  size_t size;
  unsigned forms;
  bool required;
};

// The field of record type type named name, whose reply key is its name.
#define CLOUD_RECORD_FIELD(type, name, kind, forms, required) \
  { #name, kind, offsetof(type, name), sizeof(((type*)nullptr)->name), forms, required }

// Every field of fields[0..count) whose forms meet form, read from the
// comm's reply (group null: the top level; else row row of group) into
// record. Fields the reply lacks stay as they were. 0, or -1 when a
// required field was not read.
int CloudReadFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                    const CloudRecordField* fields, size_t count, unsigned form, void* record);

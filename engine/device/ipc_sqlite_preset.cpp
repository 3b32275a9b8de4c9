// Preset order rows and the cloud service addresses in dev.db.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Clamps a size to the range 0 to IPC_PRESET_PARAMS_SIZE, so -5 becomes 0 and an oversized value
// becomes the limit. Saving and reading both pass through it, because the result is used as a byte
// count for the blob and for memcpy.
int32_t ParamsSize(int32_t size) { return std::min(std::max(size, 0), IPC_PRESET_PARAMS_SIZE); }

// Lets one row callback serve two loaders: LoadPresetOrder sets list, LoadPresetOrderRows sets
// rows and capacity, and the output left null is skipped. count goes up for every row read,
// including rows that did not fit.
struct PresetRead {
  QZArrayList<IPCPRESET_s>* list;
  PresetOrderRow* rows;
  int32_t capacity;
  int32_t count;
};

// The services in the order they are saved; hostPort marks the ones that
// keep a host and port, parsed with the SSL form when ssl is set.
struct ServiceSlot {
  const char* name;
  size_t offset;  // of the URL text in ServiceUrlTable
  bool hostPort;
  bool ssl;
};

#define URL_SLOT(name, field) {name, offsetof(ServiceUrlTable, field), false, false}
// url is the first member of ServiceUrlHostPort, so the offset of the entry is also the offset of
// its URL text. Saving can therefore treat both kinds of slot as plain text, and url has to stay
// first.
#define HOST_SLOT(name, field, ssl) {name, offsetof(ServiceUrlTable, field), true, ssl}

// The name is the key stored in the Service column, and loading matches on it, so the order here
// does not affect reading. Renaming an entry makes rows stored under the old name go unrecognised.
const ServiceSlot kServices[] = {
    URL_SLOT("stun", stun),          URL_SLOT("new-ca-relay", newCaRelay), URL_SLOT("new-ca-relays", newCaRelays),
    URL_SLOT("relayMaster", relayMaster), URL_SLOT("relay", relay),     URL_SLOT("relays", relays),
    URL_SLOT("storage", storage),    URL_SLOT("hls", hls),                 URL_SLOT("stat", stat),
    HOST_SLOT("deviceManager", deviceManager, false), HOST_SLOT("msg", msg, false),
    HOST_SLOT("msgPush", msgPush, true),             HOST_SLOT("msgAlarm", msgAlarm, false),
    HOST_SLOT("wifi", wifi, true),
};

struct ServiceRead {
  ServiceUrlTable* table;
  int32_t rows;
};

}  // namespace

// Replaces the whole stored set of one device channel: the old rows are deleted and the list is
// inserted within one transaction. A null or empty list therefore clears the channel.
int32_t IPCSqlite::SavePresetOrder(const QZArrayList<IPCPRESET_s>* list, int64_t deviceId, int32_t channelId) {
  return Transaction([&] {
    int32_t failed = Exec("DELETE FROM IPCPRESETORDER WHERE DeviceID = ?1 AND ChannelID = ?2",
                          {IPCSqliteArg::Int(deviceId), IPCSqliteArg::Int(channelId)});
    IPCSqliteStatement insert(this,
                              "INSERT INTO IPCPRESETORDER (DeviceID, ChannelID, PresetID, IDOrder, PresetName, "
                              "DisplayMode, DisplayParamsSize, DisplayParams) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (int32_t i = 0; list != nullptr && i < list->Count(); i++) {
      const IPCPRESET_s* p = list->Get(i);
      // Null entries and ids of 0 or below are skipped without counting as a failure.
      if (p == nullptr || p->id <= 0) continue;
      int32_t size = ParamsSize(p->displayParamsSize);
      // strnlen keeps the read inside the array when the name fills it with no terminator.
      std::string name(p->name, strnlen(p->name, sizeof(p->name)));
      // One failed row does not stop the loop; its error stays in failed, which becomes the result
      // handed to Transaction.
      failed |= insert.Run({IPCSqliteArg::Int(deviceId), IPCSqliteArg::Int(channelId), IPCSqliteArg::Int(p->id),
                            IPCSqliteArg::Int(p->order), IPCSqliteArg::Text(name), IPCSqliteArg::Int(p->displayMode),
                            IPCSqliteArg::Int(size), IPCSqliteArg::Blob(p->displayParams, size)});
    }
    return failed;
  });
}

int32_t IPCSqlite::ReadPresetRow(void* ctx, const IPCSqliteRow& row) {
  PresetRead* read = static_cast<PresetRead*>(ctx);
  if (read->list != nullptr) {
    // When memory runs out the row is left out of the list and the load goes on, so a short list
    // does not by itself show up as an error.
    IPCPRESET_s* p = new (std::nothrow) IPCPRESET_s();
    if (p != nullptr) {
      p->id = static_cast<int32_t>(row.Number("PresetID"));
      p->order = static_cast<int32_t>(row.Number("IDOrder"));
      DEVICE_COPY_TEXT(p->name, row.Get("PresetName"));
      p->displayMode = static_cast<int32_t>(row.Number("DisplayMode"));
      // Never more bytes than the record holds or the column has.
      int32_t length = 0;
      // length receives the byte count of the column, which may differ from the separately stored
      // DisplayParamsSize. The smaller of the two limits the copy: a size of 8 (if within the
      // limit) over a 4-byte blob copies 4 bytes, while displayParamsSize stays 8.
      const char* params = row.Get("DisplayParams", &length);
      p->displayParamsSize = ParamsSize(static_cast<int32_t>(row.Number("DisplayParamsSize")));
      if (params != nullptr && p->displayParamsSize > 0)
        memcpy(p->displayParams, params, static_cast<size_t>(std::min(p->displayParamsSize, length)));
      // A non-zero result means the list did not take the record, so it is still owned here and
      // has to be deleted.
      if (read->list->Append(p) != 0) delete p;
    }
  }
  if (read->rows != nullptr && read->count < read->capacity) {
    PresetOrderRow& r = read->rows[read->count];
    r.presetId = static_cast<int32_t>(row.Number("PresetID"));
    DEVICE_COPY_TEXT(r.fileUrl, row.Get("FileUrl"));
    r.deviceId = row.Number("DeviceID");
    r.channelId = static_cast<int32_t>(row.Number("ChannelID"));
  }
  read->count++;
  return 0;
}

// Appends to the list in IDOrder order and does not empty it first, so a caller that reuses a list
// has to clear it.
int32_t IPCSqlite::LoadPresetOrder(QZArrayList<IPCPRESET_s>* list, int64_t deviceId, int32_t channelId) {
  if (list == nullptr) return -1;
  PresetRead read = {list, nullptr, 0, 0};
  return LockedQuery("SELECT * FROM IPCPRESETORDER WHERE DeviceID = ?1 AND ChannelID = ?2 ORDER BY IDOrder ASC",
                     {IPCSqliteArg::Int(deviceId), IPCSqliteArg::Int(channelId)}, ReadPresetRow, &read);
}

int32_t IPCSqlite::DeletePreset(int32_t presetId, int64_t deviceId, int32_t channelId) {
  if (!IsOpen()) return -1;
  Lock();
  int32_t rc = Exec("DELETE FROM IPCPRESETORDER WHERE DeviceID = ?1 AND ChannelID = ?2 AND PresetID = ?3",
                    {IPCSqliteArg::Int(deviceId), IPCSqliteArg::Int(channelId), IPCSqliteArg::Int(presetId)});
  Unlock();
  return rc;
}

int32_t IPCSqlite::CountPresetOrders(int32_t* count) {
  if (count == nullptr) return -1;
  *count = 0;
  return LockedQuery("SELECT COUNT(*) FROM IPCPRESETORDER", {}, ReadCount, count);
}

// Fills at most capacity rows and reports how many were filled: with 12 rows stored and a capacity
// of 10, read.count ends at 12 and *count at 10. CountPresetOrders gives the total for sizing the
// array. The query sets no order.
int32_t IPCSqlite::LoadPresetOrderRows(PresetOrderRow* rows, int32_t capacity, int32_t* count) {
  if (rows == nullptr || count == nullptr) return -1;
  PresetRead read = {nullptr, rows, capacity, 0};
  int32_t rc = LockedQuery("SELECT DeviceID, ChannelID, PresetID, FileUrl FROM IPCPRESETORDER", {},
                           ReadPresetRow, &read);
  *count = std::min(read.count, capacity);
  return rc;
}

int32_t IPCSqlite::SaveServiceURLs(const ServiceUrlTable* table) {
  if (table == nullptr) return -1;
  const char* base = reinterpret_cast<const char*>(table);
  return Transaction([&] {
    // Rows already as this save would write them (same address, written
    // today) are left alone: every sign-in saves the table, and an unchanged
    // one then costs a read, not a synced write.
    IPCSqliteStatement same(this,
                            "SELECT COUNT(*) FROM ServiceURL WHERE Service = ?1 AND URL = ?2 AND Date = date('now')");
    // If the comparison statement could not be prepared, unchanged starts false, the checks are
    // skipped and the addresses are simply written.
    bool unchanged = same.Ok();
    for (const ServiceSlot& slot : kServices) {
      const char* url = base + slot.offset;
      size_t n = strnlen(url, SERVICE_URL_SIZE);
      // Empty addresses are neither compared nor written, so clearing one in the table leaves its
      // stored row in place. A table with no addresses at all counts as unchanged. After the first
      // difference the remaining slots need no query.
      if (n == 0 || !unchanged) continue;
      const std::string stored(url, n);
      int32_t rows = 0;
      unchanged = same.Run({IPCSqliteArg::Text(slot.name), IPCSqliteArg::Text(stored)}, ReadCount, &rows) == 0 &&
                  rows > 0;
    }
    if (unchanged) return 0;
    // Service names and addresses are bound values, like every other value.
    IPCSqliteStatement insert(this, "INSERT OR REPLACE INTO ServiceURL (Service, URL, Date) VALUES (?1, ?2, date('now'))");
    int32_t failed = 0;
    // One difference rewrites every non-empty address, which gives them all the same Date.
    // SQLite's date('now') is in UTC, so the day changes at UTC midnight rather than local
    // midnight.
    for (const ServiceSlot& slot : kServices) {
      const char* url = base + slot.offset;
      size_t n = strnlen(url, SERVICE_URL_SIZE);
      if (n == 0) continue;
      failed |= insert.Run({IPCSqliteArg::Text(slot.name), IPCSqliteArg::Text(std::string(url, n))});
    }
    return failed;
  });
}

int32_t IPCSqlite::ReadServiceURLRow(void* ctx, const IPCSqliteRow& row) {
  ServiceRead* read = static_cast<ServiceRead*>(ctx);
  // Counted before any check, so a row with a null or unknown service still tells LoadServiceURLs
  // that the table was not empty.
  read->rows++;
  const char* service = row.Get("Service");
  const char* url = row.Get("URL");
  if (service == nullptr) return 0;
  char* base = reinterpret_cast<char*>(read->table);
  for (const ServiceSlot& slot : kServices) {
    if (strcmp(slot.name, service) != 0) continue;
    char* text = base + slot.offset;
    UtilCopyText(text, SERVICE_URL_SIZE, url);
    if (slot.hostPort && url != nullptr) {
      ServiceUrlHostPort* hp = reinterpret_cast<ServiceUrlHostPort*>(text);
      char host[SERVICE_URL_SIZE] = "";
      // Host and port are parsed into locals and copied only on success. A URL that fails to parse
      // still replaces the text, while the earlier host and port stay.
      int port = hp->port;
      int rc = slot.ssl ? ParseSslUrl(host, &port, nullptr, hp->url, sizeof(host))
                        : ParseHttpUrl(host, &port, nullptr, hp->url, sizeof(host));
      if (rc == 0) {
        DEVICE_COPY_TEXT(hp->host, host);
        hp->port = port;
      }
    }
    break;
  }
  return 0;
}

// Returns -1 both when the query fails and when no address is stored. Services without a row keep
// what the caller's table already held, so defaults can be filled in beforehand.
int32_t IPCSqlite::LoadServiceURLs(ServiceUrlTable* table) {
  if (table == nullptr) return -1;
  ServiceRead read = {table, 0};
  int32_t rc = LockedQuery("SELECT Service, URL FROM ServiceURL", {}, ReadServiceURLRow, &read);
  return rc != 0 || read.rows == 0 ? -1 : 0;
}

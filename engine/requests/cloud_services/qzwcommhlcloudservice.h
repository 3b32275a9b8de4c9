// QZWCommHLCloudService: the request class of the value-added cloud
// services (cloud-storage packages, company share services, events, visitors,
// visit and ring history, custom voices, friends and group sharing, the app
// configuration, the business token and decryption keys). Its entries stand
// at the root of the body and the comm name travels in the URL, with the
// business token the cloud hands out for the account.
//
// This is the class frame: construction and re-pointing of the owned engine
// on the cloud-service schema. The request families are members added
// beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcommhl.h"

#include "engine/requests/cloud_services/cloud_friend_records.h"
#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/requests/sharing/cloud_share_records.h"

class CommConfig;
struct ByteRing;
struct RecordQueue;
struct QZWServicePackageForm;
struct QZWServicePackageArgs;
struct QZWEventForm;
struct QZWEventArgs;
struct QZWBizCallArgs;
enum QZWBizFormIndex : int;
struct QZWCompanyForm;
struct QZWCompanyArgs;
struct QZWFriendCallRow;

// A page of a channel's events between two times (limit 1..100).
struct QZWEventListPage {
  const char* deviceId = nullptr;
  int channelId = 0;
  int64_t startTimestamp = 0;
  int64_t endTimestamp = 0;
  int limit = 0;
};

// A page of the frame indexes of one event (timestamp) or alarm
// (alarmTimestamp): start, startTimestamp and, for an alarm, maxOffset are
// sent only when 0 or more.
struct QZWEventIndexPage {
  const char* deviceId = nullptr;
  int channelId = 0;
  int64_t timestamp = 0;
  int start = -1;
  int64_t startTimestamp = -1;
  int maxOffset = -1;
  int limit = 0;
};

// A page of one visitor's visits between two times (limit 1..100), on the
// visit history (historySel not 0) or the face history.
struct QZWSingleVisitorPage {
  int historySel = 0;
  const char* visitorId = nullptr;
  int64_t startTimestamp = 0;
  int64_t endTimestamp = 0;
  int limit = 0;
  const char* deviceId = nullptr;
  int channelId = 0;
};

// At most this many ids or times one visitor, history or voice request
// names.
#define QZW_BIZ_LIST_MAX 100
// The address a recorded voice is posted to, with its query.
#define QZW_VOICE_UPLOAD_URL_BYTES 512

// Business-service calls over the HTTPS pool.
#define QZWCOMMHLCLOUDSERVICE_PROTOCOL 0x40400
#define QZWCOMMHLCLOUDSERVICE_TIMEOUT_MS 5000

#define QZW_BIZ_TOKEN_SIZE 64
#define QZW_BIZ_URL_SIZE 256
#define QZW_DECRYPT_KEY_SIZE 1024
#define QZW_DECRYPT_IV_SIZE 256
// The app configuration names one request asks for.
#define QZW_CONFIG_NAMES_MAX 16
// The package states a list request may filter by (0 unprobation .. 4
// unused), each at most once.
#define QZW_SERVICE_STATE_FILTER_MAX 5

// The service kind selector: it picks a package request's path and the
// kind-specific field its reply fills.
enum QZWServiceKind {
  QZW_SERVICE_KIND_STORAGE = 0,  // fileDuration
  QZW_SERVICE_KIND_SHARE = 1,    // shareUserNum, watchUserNum (so is any other value)
  QZW_SERVICE_KIND_WINDOW = 4    // windowNum; its requests name no device
};

// The device types a probation is opened for ("openProbationService").
enum QZWProbationDeviceType {
  QZW_PROBATION_CAMERA = 0,
  QZW_PROBATION_RECORDER = 1,
  QZW_PROBATION_NVD = 2,
  QZW_PROBATION_DISPLAY = 3,
  QZW_PROBATION_DOORBELL = 4
};

// The key that opens a recording's stream ("getDecryptKey" reply).
struct QZWDecryptKey_s {
  int32_t type;
  char decryptKey[QZW_DECRYPT_KEY_SIZE];
  char iv[QZW_DECRYPT_IV_SIZE];  // "extraParams"."iv"
};

class QZWCommHLCloudService : public QZWCOMMHL {
 public:
  QZWCommHLCloudService(CommConfig* schema, const char* host, int port);
  ~QZWCommHLCloudService() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);

  // ---- Intimate share switches and group shares (engine/requests/sharing/qzwcommhlcloudservice_shares.cpp) ----
  // "changeIntimateShareEnableStatus" on "qvss/share/v1": the ids of each
  // list (at most QZW_SHARE_ENABLE_IDS_MAX, else -1 and nothing queued).
  int ChangeIntimateShareEnableStatus(const char* deviceId, const char* subDevice,
                                      const std::vector<std::string>& disableShareIds,
                                      const std::vector<std::string>& enableShareIds, RecordQueue* outQueue);
  // Each list's results ("shareId", "error_code"), at most its capacity:
  // 0, or -1 for a null list.
  int OnChangeIntimateShareEnableStatus(int commId, QZWShareItemsOut* disableResults, QZWShareItemsOut* enableResults);
  // "shareDeviceListByGroup": the count accounts (1..QZW_SHARE_GROUP_ACCOUNTS_MAX,
  // texts of QZW_SHARE_TEXT_BYTES one after another) and the deviceCount
  // request records (1..QZW_SHARE_GROUP_DEVICES_MAX; "deviceList" entry i
  // and "shareData" entry i beside it) under one share group. The comm id;
  // -1, nothing queued, for a null argument, a count out of range, a text
  // that fills its field or a period or permission join that does not fit.
  int ShareDeviceListByGroup(const char* shareGroupId, const char (*sharerUserNames)[QZW_SHARE_TEXT_BYTES], int count,
                             const QZWShareInfo_s* devices, int deviceCount, RecordQueue* outQueue);
  // One result per "error_code" of the reply's "shareList" ("sharerUserName",
  // "deviceId", "subDevice", "shareId"), at most the buffer's room; no list
  // gives none. 0, or -1 for a null buffer.
  int OnShareDeviceListByGroup(int commId, QZWShareItemsOut* results);

  // ---- Business token, app configuration and decryption keys ----
  // "getBizToken" on "biz/basicService/v1" with the account token in the
  // URL; the comm id is drawn before the value is set, so that the value
  // travels with the request.
  int GetBizToken(const char* bizServiceId, RecordQueue* outQueue);
  // "bizToken" (QZW_BIZ_TOKEN_SIZE), "expireIn" and "url"
  // (QZW_BIZ_URL_SIZE): 0, or -1 when any is missing (those present are
  // still copied). The caller hands the token to the engine (SetBizToken).
  int OnGetBizToken(char* bizToken, int* expireIn, char* url, int commId);
  // "getConfig" on "biz/appConfig/v1": count names (at most
  // QZW_CONFIG_NAMES_MAX, else -1 and nothing queued) as "configNames".
  int GetConfig(const char* ospf, int versionCode, const char* const* configNames, int count,
                RecordQueue* outQueue);
  // "configValues"."showMallConfig" (1 show the mall entry): 0 or -1.
  int OnGetConfig(int* showMallConfig, int commId);
  // "getDecryptKey" on "qcss/skm/v1".
  int GetDecryptKey(const char* secretKeyId, RecordQueue* outQueue);
  // "type", "decryptKey" and "extraParams"."iv" into key: 0, or -1 when any
  // is missing.
  int OnGetDecryptKey(QZWDecryptKey_s* key, int commId);

  // ---- Service packages (qzwcommhlcloudservice_packages.cpp) ----
  // The comm id, or -1 for a missing text argument (nothing queued) or the
  // value check's negative code. The path and the values sent follow the
  // kind: the window kind (4) sends no device, the storage kind (0) has
  // its own paths, any other kind is the sharing kind.
  int GetServiceInfo(const char* deviceId, int channelId, int kind, RecordQueue* outQueue);
  // states: stateCount (0..QZW_SERVICE_STATE_FILTER_MAX) package states.
  int GetServiceListByPage(const char* deviceId, int channelId, int start, int limit, const int* states,
                           int stateCount, int kind, RecordQueue* outQueue);
  int GetLatestPackageInfo(const char* deviceId, int channelId, RecordQueue* outQueue);
  int GetPredictServiceEndTime(const char* deviceId, int channelId, const char* serviceId, RecordQueue* outQueue);
  int CheckProbation(const char* deviceId, int kind, RecordQueue* outQueue);
  // deviceType (QZWProbationDeviceType) is sent for the storage kind only.
  int OpenProbationService(const char* deviceId, int channelId, int deviceType, int kind, RecordQueue* outQueue);
  int StartService(const char* deviceId, int channelId, const char* serviceId, RecordQueue* outQueue);
  int EnableService(const char* deviceId, int channelId, const char* serviceId, RecordQueue* outQueue);
  int DisableService(const char* deviceId, int channelId, const char* serviceId, RecordQueue* outQueue);
  int TransferService(const char* destDeviceId, int destChannelId, const char* sourceDeviceId, int sourceChannelId,
                      int kind, RecordQueue* outQueue);
  // selector 0 asks the storage service, any other the sharing service.
  int GetServiceTransferableDeviceListByPage(int start, int limit, int selector, RecordQueue* outQueue);
  int GetUnbindDeviceListByPage(int start, int limit, RecordQueue* outQueue);

  // ---- Service package replies (qzwcommhlcloudservice_package_replies.cpp) ----
  // 0, or -1 when a value read is missing (what was read is kept). The
  // product name is not sent: the cloud-service context fills it from its
  // product table when it stores the record.
  // The package's state; for a state without a usable package (0, 3, 5)
  // nothing else but, for kind 1, the two user numbers; else the package
  // with its kind's field, and the two times into remainTime and
  // serviceEndTimestamp.
  int OnGetServiceInfo(QZWCloudServiceInfo_s* record, int64_t* remainTime, int64_t* serviceEndTimestamp, int commId,
                       int kind);
  // The list parsers write at most capacity records, one per listed entry,
  // and their number into *count; the reply's total into *total (-1 when
  // the list reply has none). An entry after a failed read gets its state
  // only, and an entry of state 0 nothing but its state.
  int OnGetServiceListByPage(int* total, QZWCloudServiceInfo_s* records, int capacity, int* count, int commId,
                             int kind);
  int OnGetLatestPackageInfo(QZWCloudServiceInfo_s* record, int commId);
  int OnGetPredictServiceEndTime(int64_t* serviceEndTimestamp, int commId);
  // 1 when the device may still open a probation.
  int OnCheckProbation(int* probation, int commId);
  int OnGetServiceTransferableDeviceListByPage(int* total, QZWCloudStorageDeviceForServiceTransfer_s* records,
                                               int capacity, int* count, int commId);
  // The MAC is kept only while every read so far succeeded.
  int OnGetUnbindDeviceListByPage(int* total, QZWCloudStorageUnbindDevice_s* records, int capacity, int* count,
                                  int commId);

  // ---- Visitors and face albums (qzwcommhlcloudservice_visitors.cpp) ----
  // The builders queue their form (qzwcommhlcloudservice_biz_forms.cpp):
  // the comm id, or -1 for a null text or id list, a list of more than
  // QZW_BIZ_LIST_MAX or the value check's negative code (nothing queued).
  // visitorSel: not 0 the visitor service, 0 the face album; historySel:
  // not 0 the visit history, 0 the face history; ringSel: 1 the doorbell's
  // ring service, 0 the visitor service (the visit history for histories).
  // watched 0 or 1 filters the page by the watch flag; any other sends none.
  int GetVisitorListByPage(int visitorSel, const char* deviceId, int channelId, const char* sequenceId, int limit,
                           int watched, RecordQueue* outQueue);
  int GetVisitorListOfComparisonByPage(int visitorSel, int comparisonType, const char* sequenceId, int limit,
                                       const char* deviceId, int channelId, RecordQueue* outQueue);
  int AddVisitorListIntoComparison(int visitorSel, int comparisonType, const char* const* visitorIds, int count,
                                   const char* deviceId, int channelId, RecordQueue* outQueue);
  int DeleteVisitorListFromComparison(int visitorSel, int comparisonType, const char* const* visitorIds, int count,
                                      const char* deviceId, int channelId, RecordQueue* outQueue);
  // Always the face-album service.
  int GetComparisonType(const char* deviceId, int channelId, RecordQueue* outQueue);
  int ModifyComparisonType(int visitorSel, int activeComparisonType, const char* deviceId, int channelId,
                           RecordQueue* outQueue);
  int AddWatchedVisitorList(int visitorSel, const char* deviceId, int channelId, int count,
                            const char* const* visitorIds, RecordQueue* outQueue);
  int CancelWatchedVisitorList(int visitorSel, const char* deviceId, int channelId, int count,
                               const char* const* visitorIds, RecordQueue* outQueue);
  int GetVisitorInfo(int visitorSel, const char* deviceId, int channelId, const char* visitorId,
                     RecordQueue* outQueue);
  int ModifyVisitorComment(int visitorSel, const char* deviceId, int channelId, const char* visitorId,
                           const char* comment, RecordQueue* outQueue);
  // Always the visitor service.
  int DeleteVisitor(const char* deviceId, int channelId, const char* visitorId, RecordQueue* outQueue);
  int GetVisitorListFromHistoryByPage(int historySel, const char* sequenceId, int limit, const char* deviceId,
                                      int channelId, RecordQueue* outQueue);
  int GetVisitorListFromHistoryOfDateByPage(int historySel, const char* date, const char* sequenceId, int limit,
                                            const char* deviceId, int channelId, RecordQueue* outQueue);
  int GetAlarmConfig(int ringSel, const char* deviceId, int channelId, RecordQueue* outQueue);
  int ModifyAlarmConfig(int ringSel, const char* deviceId, int channelId, int isEnabled, RecordQueue* outQueue);
  int GetVisitAlarmConfig(const char* deviceId, int channelId, RecordQueue* outQueue);
  int GetRingAlarmConfig(const char* deviceId, int channelId, RecordQueue* outQueue);
  int ModifyVisitAlarmConfig(int isEnabled, const char* deviceId, int channelId, RecordQueue* outQueue);
  int ModifyRingAlarmConfig(const char* deviceId, int channelId, int isEnabled, RecordQueue* outQueue);

  // The readers (qzwcommhlcloudservice_biz_replies.cpp) write at most
  // capacity records and their number into *count: a reply that lists more
  // than the caller has room for is clamped, never written past. Ids, keys
  // and addresses are of no use cut: one that does not fit its field is
  // left empty and fails the read; names and comments are cut. 0, or -1
  // when a read failed (what was read is kept).
  // A visitor page: "nextSequenceId" (empty when unreadable) and the
  // visitors; a missing comparison list fails nothing.
  int OnGetVisitorListByPage(int commId, int* count, QZWVisitor_s* records, int capacity, char* nextSequenceId);
  int OnGetVisitorListOfComparisonByPage(int commId, char* nextSequenceId, QZWVisitor_s* records, int capacity,
                                         int* count);
  int OnGetVisitorListFromHistoryByPage(int commId, char* nextSequenceId, QZWVisitor_s* records, int capacity,
                                        int* count);
  int OnGetVisitorListFromHistoryOfDateByPage(int commId, char* nextSequenceId, QZWVisitor_s* records, int capacity,
                                              int* count);
  int OnGetVisitorInfo(int commId, QZWVisitor_s* record);
  // "activeComparisonType": 0, or -1 with *activeComparisonType untouched
  // when the reply has none.
  int OnGetComparisonType(int commId, int* activeComparisonType);
  // "maxAddedNum" and, when results is given, each "addResultList" entry.
  int OnAddVisitorListIntoComparison(int commId, QZWVisitorResult_s* results, int capacity, int* count,
                                     int* maxAddedNum);
  int OnDeleteVisitorListFromComparison(int commId, char (*visitorIds)[QZW_VISITOR_ID_BYTES], int capacity,
                                        int* count);
  int OnAddWatchedVisitorList(int commId, QZWVisitorResult_s* results, int capacity, int* count);
  int OnCancelWatchedVisitorList(int commId, QZWVisitorResult_s* results, int capacity, int* count);
  // Both values; the result is that of the comparison type's read.
  int OnGetVisitAlarmConfig(int commId, QZWVisitAlarmConfig_s* config);
  int OnGetRingAlarmConfig(int commId, int* isEnabled);

  // ---- Visit and ring history (qzwcommhlcloudservice_histories.cpp) ----
  int GetHistoryByPage(int historySel, int64_t startTimestamp, int64_t endTimestamp, int limit, const char* deviceId,
                       int channelId, RecordQueue* outQueue);
  int GetHistoryCalendar(int historySel, const char* startDate, const char* endDate, const char* deviceId,
                         int channelId, RecordQueue* outQueue);
  int GetHistoryCountOfDate(int ringSel, const char* date, const char* deviceId, int channelId,
                            RecordQueue* outQueue);
  int DeleteHistoryList(int ringSel, const int64_t* timestamps, int count, const char* deviceId, int channelId,
                        RecordQueue* outQueue);
  int GetSingleVisitorHistoryByPage(const QZWSingleVisitorPage& page, RecordQueue* outQueue);
  int GetSingleVisitorHistoryCalendar(int historySel, const char* visitorId, const char* startDate,
                                      const char* endDate, const char* deviceId, int channelId,
                                      RecordQueue* outQueue);
  int GetSingleVisitorHistoryCount(const char* visitorId, const char* deviceId, int channelId,
                                   RecordQueue* outQueue);
  int GetSingleVisitorHistoryCountOfDate(const char* date, const char* visitorId, const char* deviceId,
                                         int channelId, RecordQueue* outQueue);
  int GetVisitorCountOfDate(int historySel, const char* date, const char* deviceId, int channelId,
                            RecordQueue* outQueue);
  int GetHistoryListByPage(const char* deviceId, int channelId, int64_t startTimestamp, int64_t endTimestamp,
                           int limit, RecordQueue* outQueue);
  int CleanAllHistoryList(const char* deviceId, int channelId, RecordQueue* outQueue);
  int GetVisitHistoryCountOfDate(const char* date, const char* deviceId, int channelId, RecordQueue* outQueue);
  int GetRingHistoryCountOfDate(const char* deviceId, int channelId, const char* date, RecordQueue* outQueue);
  int DeleteVisitHistoryList(const int64_t* timestamps, int count, const char* deviceId, int channelId,
                             RecordQueue* outQueue);
  int DeleteRingHistoryList(const char* deviceId, int channelId, int count, const int64_t* timestamps,
                            RecordQueue* outQueue);

  // A history page: "nextTimestamp" and the entries (keyKind 1, the key id
  // in encryptionKey; a duration below 1 takes maxDuration).
  int OnGetHistoryByPage(int commId, QZWCloudStorageEvent_s* records, int capacity, int* count,
                         int64_t* nextTimestamp);
  int OnGetSingleVisitorHistoryByPage(int commId, int64_t* nextTimestamp, QZWCloudStorageEvent_s* records,
                                      int capacity, int* count);
  // Every "dateList" day appended to dates, cut to QZW_HISTORY_DATE_BYTES.
  int OnGetHistoryCalendar(int commId, std::vector<std::string>* dates);
  int OnGetSingleVisitorHistoryCalendar(int commId, std::vector<std::string>* dates);
  int OnGetVisitHistoryCountOfDate(int commId, int* count);
  int OnGetRingHistoryCountOfDate(int commId, int* count);
  int OnGetSingleVisitorHistoryCount(int commId, int* count);
  int OnGetSingleVisitorHistoryCountOfDate(int commId, int* count);
  int OnGetVisitorCountOfDate(int commId, int* count);
  int OnDeleteHistoryList(int commId, int64_t* timestamps, int capacity, int* count);
  int OnGetHistoryListByPage(int commId, int64_t* nextTimestamp, int* count, QZWRingLog_s* records, int capacity);

  // ---- Custom voices (qzwcommhlcloudservice_voices.cpp) ----
  int Words2Voice(const char* clientId, const char* text, const char* voiceType, const char* tone, int speechRate,
                  const QZWAudioFormat_s* format, RecordQueue* outQueue);
  int GetTransResult(const char* fileId, int retryTimes, RecordQueue* outQueue);
  int UploadNotify(const char* fileId, int state, RecordQueue* outQueue);
  int GetUploadToken(const char* clientId, RecordQueue* outQueue);
  int GetVoiceListByPage(int start, int limit, int type, RecordQueue* outQueue);
  int GetVoiceLocations(const char* const* fileIds, int count, RecordQueue* outQueue);
  int ModifyVoiceText(const char* fileId, const char* text, RecordQueue* outQueue);
  int DeleteVoices(const char* const* fileIds, int count, RecordQueue* outQueue);
  // Posts the recorded voice file in voiceData (the caller's, kept until
  // the result) as the body, with the business token the caller holds and
  // the upload token in the address; every query value percent-encoded.
  // The comm id the core draws, or -1 for a null argument, an empty
  // business token, or an encoded name (QZW_VOICE_TEXT_BYTES) or address
  // (QZW_VOICE_UPLOAD_URL_BYTES) that does not fit (nothing is cut).
  int UploadVoice(const char* clientId, const char* bizToken, const char* uploadToken, const char* text,
                  const QZWAudioFormat_s* format, ByteRing* voiceData, RecordQueue* outQueue);

  int OnWords2Voice(int commId, char* fileId);  // QZW_VOICE_FILE_ID_BYTES
  // Each key whose output is given; the OR of those reads.
  int OnGetTransResult(int commId, char* voiceUrl, int* expireTime, char* fileId, int* retryTimes);
  int OnGetUploadToken(int commId, char* uploadToken, int* expireTime);  // QZW_VOICE_UPLOAD_TOKEN_BYTES
  int OnUploadVoice(int commId, char* fileId, char* voiceUrl, int* expireTime);
  // "total" and the entries; the total's read counts.
  int OnGetVoiceListByPage(int commId, int* total, int* count, QZWCloudVoiceEntry_s* entries, int capacity);
  int OnGetVoiceLocations(int commId, QZWCloudVoice_s* voices, int capacity, int* count);
  int OnDeleteVoices(int commId, char (*fileIds)[QZW_VOICE_FILE_ID_BYTES], int capacity, int* count);

  // ---- Cloud-storage events (qzwcommhlcloudservice_events.cpp) ----
  // The recordings of a camera channel on "qcss/index/v1". The comm id, or
  // -1 for a missing text argument or an out-of-range count (nothing
  // queued), or the value check's negative code. A non-null shareId sends
  // the request as the sharer of the owner's device. Time stamps travel as
  // decimal texts; an optional value below 0 is not sent.
  int GetEventCalendar(const char* deviceId, int channelId, const char* startDate, const char* endDate,
                       const char* shareId, RecordQueue* outQueue);
  int GetEventCountOfDate(const char* deviceId, int channelId, const char* date, const char* shareId,
                          RecordQueue* outQueue);
  int GetEventListByPage(const QZWEventListPage& page, const char* shareId, RecordQueue* outQueue);
  // timestamps[start] .. timestamps[start + n - 1] (n 1..QZW_EVENT_BATCH_MAX).
  int DeleteEvents(const char* deviceId, int channelId, const int64_t* timestamps, int start, int n,
                   RecordQueue* outQueue);
  int GetEventIndexesByPage(const QZWEventIndexPage& page, const char* shareId, RecordQueue* outQueue);
  int GetAlarmIndexesByPage(const QZWEventIndexPage& page, const char* shareId, RecordQueue* outQueue);
  int GetAlarmImages(const char* deviceId, int channelId, int64_t alarmTimestamp, RecordQueue* outQueue);
  // urls: count (1..QZW_EVENT_BATCH_MAX) file addresses.
  int GetFileAuths(const char* deviceId, int channelId, const char* const* urls, int count, const char* shareId,
                   RecordQueue* outQueue);

  // The list readers write at most capacity entries and the number the
  // reply lists into *count (so a caller sees what it did not take); texts
  // longer than their field are cut. 0, or -1 when a value was missing
  // (what was present is copied).
  int OnGetEventCalendar(char (*dates)[QZW_EVENT_DATE_BYTES], int capacity, int* count, int commId);
  int OnGetEventCountOfDate(int* count, int commId);
  // "nextTimestamp" (0 when empty) and the page's events (keyKind 0).
  int OnGetEventListByPage(QZWCloudStorageEvent_s* records, int capacity, int* count, int64_t* nextTimestamp,
                           int commId);
  // The time stamps the cloud could not delete ("failedTimestampList").
  int OnDeleteEvents(char (*failed)[QZW_EVENT_STAMP_TEXT_BYTES], int capacity, int* count, int commId);
  int OnGetEventIndexesByPageNext(int* nextIndex, int commId);
  int OnGetAlarmIndexesByPageNext(int* nextIndex, int commId);
  int OnGetEventIndexesByPageEntries(QZWCloudStorageIndex_s* entries, int capacity, int* count, int commId);
  int OnGetAlarmIndexesByPageEntries(QZWCloudStorageIndex_s* entries, int capacity, int* count, int commId);
  // The alarm's recording: baseUrl, duration, encryptionKey; eventType 0
  // and fileSize -1 whatever the record held.
  int OnGetAlarmIndexesByPage(QZWCloudStorageEvent_s* record, int commId);
  // Each given buffer (QZW_EVENT_SNAPSHOT_URL_BYTES, QZW_ALARM_LIVE_URL_BYTES);
  // 0 when both are null.
  int OnGetAlarmImages(int commId, char* snapshotUrl, char* liveUrl);
  int OnGetFileAuths(char (*auths)[QZW_EVENT_INDEX_AUTH_BYTES], int capacity, int* count, int commId);

  // ---- Company share services (qzwcommhlcloudservice_company.cpp) ----
  // All on the video-share service. The comm id, or -1 for a null list or
  // id or a negative count (nothing queued), or the value check's negative
  // code. states: count states (0..QZW_SERVICE_STATE_FILTER_MAX) as the
  // "filterAnd" group, none when null or empty (an empty filter would match
  // no service).
  int GetCompanyServiceInfo(RecordQueue* outQueue);
  int GetCompanyServiceListByPage(int start, int limit, const int* states, int count, RecordQueue* outQueue);
  int GetDeviceListByPage(int start, int limit, RecordQueue* outQueue);
  int AddDevice(const QZWSimpleDeviceResult_s* devices, int count, RecordQueue* outQueue);
  int DeleteDevice(const QZWSimpleDeviceResult_s* devices, int count, RecordQueue* outQueue);
  int IsDeviceInCompanyService(const char* deviceId, int channelId, RecordQueue* outQueue);

  // The state; a failed read of it is returned, the other fields are read
  // as present and 0 is returned.
  int OnGetCompanyServiceInfo(QZWCompanyShareServiceInfo_s* record, int commId);
  // The list readers write at most capacity records and their number into
  // *count (when count is given), the reply's total into *total; they
  // return the OR of the reads. A service in state 0 gets its state only.
  int OnGetCompanyServiceListByPage(int* total, QZWCompanyShareServiceInfo_s* records, int capacity, int* count,
                                    int commId);
  int OnGetDeviceListByPage(int* total, QZWSimpleDeviceResult_s* records, int capacity, int* count, int commId);
  // The results of the count devices sent, into records (an entry the reply
  // lacks keeps what the caller put there); 0 whatever the reads gave.
  int OnAddDevice(QZWSimpleDeviceResult_s* records, int count, int commId);
  int OnDeleteDevice(QZWSimpleDeviceResult_s* records, int count, int commId);
  // "isInCompanyService" as 1 or 0.
  int OnIsDeviceInCompanyService(int* inService, int commId);
  // ---- Friends (qzwcommhlcloudservice_friends.cpp) ----
  // On "qvss/friend/v1". The comm id, or -1 for a null argument (nothing
  // queued) or the value check's negative code.
  int AddFriend(const char* cloudUserName, const char* alias, RecordQueue* outQueue);
  int DeleteFriend(const char* cloudUserName, RecordQueue* outQueue);
  int ModifyAlias(const char* cloudUserName, const char* alias, RecordQueue* outQueue);
  // start 0..512, limit 1..QZW_FRIEND_PAGE_MAX.
  int GetFriendListByPage(int start, int limit, RecordQueue* outQueue);
  // Each friend as "cloudUserName" (its mail, or its mobile while the mail
  // is empty) and "alias"; count 0 sends an empty list.
  int SynchronizeFriendList(const QZWFriendEntry_s* friends, int count, RecordQueue* outQueue);
  // At most capacity friends of the page (one per listed alias), their
  // number into *count; texts cut to their fields. 0, or -1 for a null
  // argument.
  int OnGetFriendListByPage(QZWFriendEntry_s* friends, int capacity, int* count, int commId);
  // One result per listed "errorCode" of "syncResults", at most capacity.
  int OnSynchronizeFriendList(int commId, QZWFriendSyncResult_s* results, int capacity, int* count);

 protected:
  // The class's builder tail: the service path, DO, 5000 ms, no share id.
  int QueueService(const char* path, const char* entries, RecordQueue* outQueue, const char* comm, int commId);
  // The one builder of the package requests: sets the form's values that
  // the kind sends, names them in the entries and queues the form's comm.
  int QueuePackageForm(const QZWServicePackageForm& form, int kind, const QZWServicePackageArgs& args,
                       RecordQueue* outQueue);
  // The one builder of the event requests.
  int QueueEventForm(const QZWEventForm& form, const QZWEventArgs& args, RecordQueue* outQueue);
  // The one builder of the visitor, history and voice requests.
  int QueueBizForm(QZWBizFormIndex index, const QZWBizCallArgs& args, RecordQueue* outQueue);
  // The one builder of the company share requests.
  int QueueCompanyForm(const QZWCompanyForm& form, const QZWCompanyArgs& args, RecordQueue* outQueue);
  // The one builder of the one-friend requests.
  int QueueFriendCall(const QZWFriendCallRow& row, const char* cloudUserName, const char* alias,
                      RecordQueue* outQueue);
};

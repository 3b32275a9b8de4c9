// QZWCOMMHLCLOUD: the request class of the cloud account module. Every cloud
// account, device, sharing, push, service-address and software-version
// request is one pair of members: a builder that fills typed values into the
// owned engine and queues the request, returning its comm id at once, and a
// parser that the caller runs after the engine has posted the result
// message of that comm id, reading the reply into caller-owned records.
//
// Builders check their arguments first (a log line framed by eight stars and
// -7, no comm id drawn), then draw a comm id, set the values, and queue only
// when no setter failed. Parsers read each reply value once: a second read
// of the same reply finds nothing.
//
// Threads: builders and parsers run on their caller's thread; the class
// takes no lock of its own, the engine guards its queue and value pages.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/requests/vms/vms_region_device.h"
#include "engine/requests/cloud_account/cloud_account_records.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/device/cloud_firmware_records.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_evidence_write_records.h"
#include "engine/requests/vms/vms_device_list_records.h"
#include "engine/requests/vms/vms_region_device.h"
#include "engine/requests/vms/vms_records.h"

class CommConfig;
struct RecordQueue;
struct cJSON;

// HTTPS pool with classic cloud app calls (token in the URL).
#define QZWCOMMHLCLOUD_PROTOCOL 0x40004
// HTTPS pool with the VMS REST calls.
#define QZWCOMMHLCLOUD_VMS_REST_PROTOCOL 0x40800
#define QZWCOMMHLCLOUD_TIMEOUT_MS 5000
#define QZWCOMMHLCLOUD_CHECK_USER_TIMEOUT_MS 10000
#define QZW_CLOUD_CHECK_MESSAGE_SIZE 512
#define QZW_CLOUD_SEC_LEFT_SIZE 65

class QZWCOMMHLCLOUD : public QZWCOMMHL {
 public:
  // Builds the engine and points it at host:port with the shared schema.
  QZWCOMMHLCLOUD(CommConfig* schema, const char* host, int port);
  ~QZWCOMMHLCLOUD() override;

  // ---- Frame ----
  // Re-points the engine (another region): 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);
  // Replaces the host and drops every pooled connection.
  int SetHost(const char* host);
  // The engine's host text, read in place.
  const char* GetHostName();
  // Clears the logged-in flag and the token.
  int ResetLogin();

  // A service address taken from a reply becomes the host only when it is an
  // https URL of a plain host (optionally with a port, no path) that the
  // allow-list names; allowList holds hosts or host:port entries separated
  // by commas or blanks. The host and port (443 when the URL names none)
  // replace the engine's; 0 when set, -1 (nothing changed) else.
  int SetHostFromReply(const char* url, const char* allowList);

  // ---- JSON number items read in their three forms ----
  static double JsonNumberAsDouble(const cJSON* item);
  static int JsonNumberAsInt(const cJSON* item);
  static int64_t JsonNumberAsInt64(const cJSON* item);
  // Index of the first text equal to text (case-sensitive), else -1.
  static int IndexOfString(std::vector<std::string> list, const char* text);
  // Splits text at '|' (empty pieces skipped) into at most capacity entries,
  // each cut to its 256-character field. 0, or -1 for a null argument.
  static int SplitStringList(char out[][QZWCOMMHL_LIST_ENTRY_SIZE], int* count, const char* text, int capacity);
  // The index of the entry with the strictly greatest "versionCode" (absent
  // counts as 0): even codes only with evenOnly, else odd positive ones.
  // -1 for a null array or when none qualifies.
  static int PickLatestVersion(const cJSON* array, int evenOnly);

  // ---- Software validation and version requests ----
  int ValidateForSoftware(const char* hwId, const char* oemId, RecordQueue* outQueue);
  // "result"."serverUrlV2", else "result"."serverUrl", into out (288 bytes).
  int OnValidateForSoftware(int commId, char* out);
  int GetIntlFwList(const char* hwId, const char* oemId, const char* currentVersion, const char* locale,
                    RecordQueue* outQueue);
  int OnGetIntlFwList(int commId, QZWNewestVersionInfo_s* info);
  int GetAppVersions(const char* appPackageName, const char* platform, const char* locale, int versionCode,
                     RecordQueue* outQueue);
  int OnGetAppVersions(int commId, QZWAppVersionInfo_s* info);
  int GetNewestAppVersion(const char* appPackageName, const char* platform, const char* locale,
                          RecordQueue* outQueue);
  int OnGetNewestAppVersion(int commId, QZWAppVersionInfo_s* info);
  // cloudUserName may be null (then not sent).
  int GetNewestAppVersionWithPlatform(const char* appPackageName, int currentVersionCode, const char* platform,
                                      const char* platformVersion, const char* cloudUserName,
                                      RecordQueue* outQueue);
  // As OnGetNewestAppVersion, with "upgradeLevel" as sent (-1 becomes 1000)
  // and "md5".
  int OnGetNewestAppVersionWithPlatform(int commId, QZWAppVersionInfo_s* info);
  // count entries of configs (type, name, version) as "currentConfigs".
  int GetMultiVersionConfig(const char* appType, const char* os, int version, const char* cloudUserName,
                            const QZWVersionConfig_s* configs, int count, RecordQueue* outQueue);
  // The reply's "configs" into at most capacity entries (more are not
  // read); *count the entries written (0 when none). 0, or the first
  // failing read.
  int OnGetMultiVersionConfig(int commId, int* count, QZWVersionConfig_s* configs, int capacity);
  // kind 0 the plug-in, 1 the PC client; any other kind -1, nothing queued.
  int GetLatestSoftwareVersion(const char* vmsId, int kind, RecordQueue* outQueue);
  // 0, or the first failing read of "latestSoftware" (the forced-upgrade
  // reads do not count).
  int OnGetLatestSoftwareVersion(QZWLatestSoftwareInfo_s* info, int commId);

  // ---- VMS login ----
  // "login" on "/api/v1/app/vms": username, password when given (null
  // leaves it out), idmLoginType "IDM" (idm non-zero) or "KORVATID".
  int Login(const char* username, const char* password, int idm, RecordQueue* outQueue);
  // Login with that user name, no password and the default login type.
  int LoginByUserName(const char* username, RecordQueue* outQueue);
  // The context's form: idm as in Login; the app type and terminal id are
  // not sent by this login (the classic calls name the account's
  // terminals) and the two trailing numbers select nothing.
  int Login(int idm, const char* username, const char* password, const char* appType, const char* terminalId,
            RecordQueue* outQueue, int reserved2, int reserved3);
  // "logout" with the user name the engine holds from the last login as
  // "cloudUserName"; without one the account-name rule refuses it and
  // nothing is sent. The engine drops its token once the request is on its
  // way (the request itself still carries it).
  int Logout(RecordQueue* outQueue);
  // "helloCloud" (do, 5000 ms): the protocol version "1.2", the app's type
  // and package name and terminalUUID. The cloud schema carries no such
  // comm, so the first value is refused and nothing is sent: the negative
  // code of that setter (-1 for a null terminalUUID).
  int HelloCloud(const char* terminalUUID, RecordQueue* outQueue);

  // ---- Account requests (classic "do" calls; outcome in the result
  // message unless a parser is named) ----
  // The account-name setter tells an e-mail address from a mobile number;
  // the builders that send "accountType" send 0 or 1 from it, and a name
  // that is neither fails (-6) before anything is sent.
  int Register(const char* email, const char* cloudPassword, const char* countryCode, RecordQueue* outQueue);
  int ResendRegEmail(const char* email, RecordQueue* outQueue);
  int GetRegVeriCode(const char* cloudUserName, const char* appType, const char* terminalUUID,
                     RecordQueue* outQueue);
  int CheckRegVeriCode(const char* cloudUserName, const char* veriCode, RecordQueue* outQueue);
  int GetResetPasswordVeriCode(const char* cloudUserName, const char* appType, const char* terminalUUID,
                               RecordQueue* outQueue);
  int CheckResetPasswordVeriCode(const char* cloudUserName, const char* veriCode, RecordQueue* outQueue);
  int ResetCloudPassword(const char* cloudUserName, const char* cloudPassword, const char* veriCode,
                         RecordQueue* outQueue);
  int GetResetPasswordEmail(const char* email, RecordQueue* outQueue);
  int ModifyCloudPassword(const char* cloudUserName, const char* oldCloudPassword, const char* newCloudPassword,
                          RecordQueue* outQueue);
  int GetCloudAccountStatus(const char* cloudUserName, RecordQueue* outQueue);
  // "status" (0, 1 or 2) into *status: 0, or -1 (status untouched) when the
  // reply holds none or status is null.
  int OnGetCloudAccountStatus(int commId, int* status);
  int GetTerminalLoginLogs(RecordQueue* outQueue);
  // The "loginLogs" entries into logs, which holds QZW_TERMINAL_LOGIN_LOG_MAX
  // records (later entries are not read); *count the entries written. 0, or
  // -1 for a null argument.
  int OnGetTerminalLoginLogs(QZWTerminalLoginLog_s* logs, int* count, int commId);
  int GetResetDeviceLocalPwdVC(const char* secretCode, const char* encryptedEmail, const char* locale,
                               RecordQueue* outQueue);
  int GetSpecDevConfVC(RecordQueue* outQueue);


  // ---- Device requests (qzwcommhlcloud_devices.cpp): the devices bound to
  // the account. Classic calls; the schema's rules judge every value
  // (deviceId exactly 40 characters, index 0..256, limit 0..20), and a
  // value that breaks one returns its code with nothing queued. List
  // arguments hold at most QZW_CLOUD_DEVICE_LIST_MAX texts; a count of 0
  // sends an empty list. Parsers leave what a reply lacks untouched. ----
  // protocol and deviceType may be null (then not sent).
  int GetDeviceList(const char* protocol, const char* deviceType, RecordQueue* outQueue);
  // Entry index of the reply's "deviceList" into *device (the caller counts
  // the entries: GetGroupValueCount("deviceId", "deviceList", ...)). This
  // reply has no "appServerUrl" or "isSameRegion". 0, or -1 for a null
  // record or an index outside the reply.
  int OnGetDeviceList(int commId, int index, QZWCloudDeviceInfo_s* device);
  // protocol may be null; types (typeCount texts) go out as
  // "deviceTypeList" only when typeCount is above 0.
  int GetDeviceListByPage(const char* protocol, const char* const* types, int typeCount, int index, int limit,
                          RecordQueue* outQueue);
  // The page's devices into devices (capacity records; later entries are
  // not read), *count the entries written, then "totalNum" and
  // "currentIndex" (each output may be null). 0, or -1 for a null array or
  // count.
  int OnGetDeviceListByPage(int commId, QZWCloudDeviceInfo_s* devices, int capacity, int* count, int* totalNum,
                            int* currentIndex);
  int GetDeviceInfo(const char* deviceId, RecordQueue* outQueue);
  // The device keys at the reply's top level ("deviceId" is not read). 0, or
  // -1 for a null record.
  int OnGetDeviceInfo(int commId, QZWCloudDeviceInfo_s* device);
  // isQRCode non-zero: "getDeviceStatusByQRCode" with "qrCode", else
  // "getDeviceStatusByBarcode" with "barcode".
  int GetDeviceStatus(const char* code, int isQRCode, RecordQueue* outQueue);
  // "online" and "bindStatus", then "appServerUrl" (QZW_CLOUD_STATUS_URL_SIZE
  // bytes) and "isSameRegion" when those outputs are given: 0, or -1 when a
  // read found nothing (the bar-code reply has neither of the last two).
  int OnGetDeviceStatus(int commId, int* online, int* bindStatus, char* appServerUrl, int* isSameRegion);
  // With hasPassword the local password is required (null: -1, nothing
  // queued) and judged by its rule; without, the no-check marker goes out
  // in its place.
  int Bind(const char* barcode, const char* localUserName, const char* localPassword, int hasPassword,
           RecordQueue* outQueue);
  int BindDeviceByQRCode(const char* qrCode, const char* localUserName, const char* localPassword, int hasPassword,
                         RecordQueue* outQueue);
  // The bound device's "deviceId" (of "bind" or "bindDeviceByQRCode") into
  // deviceId (QZW_CLOUD_DEVICE_ID_TEXT_SIZE bytes). 0, or -1 for a null
  // output, no id, or an id too long for the field (never cut: a cut id
  // names another device).
  int OnBindDeviceByQRCode(int commId, char* deviceId);
  int UnbindDevice(const char* deviceId, const char* cloudUserName, RecordQueue* outQueue);
  // The same for the account the engine signed in with.
  int UnbindDevice(const char* deviceId, RecordQueue* outQueue);
  int SetAlias(const char* deviceId, const char* alias, RecordQueue* outQueue);
  int GetQRCodeByDeviceId(const char* deviceId, RecordQueue* outQueue);
  // "qrCode" into qrCode (QZW_CLOUD_QR_CODE_SIZE bytes): 0, or -1 for a null
  // output or no code.
  int OnGetQRCodeByDeviceId(char* qrCode, int commId);
  int GetLastOfflineTimeByDeviceList(const char* const* deviceIds, int count, RecordQueue* outQueue);
  // The "offlineTimeList" entries, at most capacity of them: *count the
  // entries read; errorCodes[i] each entry's "error_code" and, where that
  // is 0, offlineTimes[i] its "offlineTime". 0, or -1 for a null argument
  // or when a read found nothing.
  int OnGetLastOfflineTimeByDeviceList(int commId, char (*offlineTimes)[QZW_CLOUD_OFFLINE_TIME_SIZE],
                                       int* errorCodes, int capacity, int* count);
  int CheckStorageSupport(const char* const* deviceIds, int count, RecordQueue* outQueue);
  // Entry index of "statusList": "errorCode" and "deviceId"
  // (QZW_CLOUD_DEVICE_ID_TEXT_SIZE bytes); with errorCode 0 also
  // "isSupport", "storageVersion" when supported, and "reportTime" (a
  // decimal text). 0, or -1 for a null output or when one of the first
  // three reads found nothing.
  int OnCheckStorageSupport(char* deviceId, int* isSupport, char* storageVersion, int64_t* reportTime,
                            int* errorCode, int index, int commId);
  // count addresses of ips, each cut to its 48-character field.
  int GetIpInfo(const char (*ips)[QZW_IP_INFO_IP_SIZE], int count, RecordQueue* outQueue);
  // The "ipInfoList" entries into infos (capacity records), *count the
  // entries written. 0, or -1 for a null argument.
  int OnGetIpInfo(QZWIpInfo_s* infos, int capacity, int* count, int commId);

  // ---- VMS login, launch and organisation requests (engine/requests/vms/):
  // rows of vms_request_table.h on the VMS REST transport (URL = path, "/"
  // and comm). Builders return the comm id, or -7 with nothing queued for
  // an organisation id that is null or empty or a path that does not fit.
  // Moves the engine to the VMS REST transport (cookie, CSRF token and
  // source-type header, URL = path "/" comm): 0, or -1 without an engine.
  int UseVmsRest();
  int Tempkeylogin(const char* organization, RecordQueue* outQueue);
  // "sessionId", "csrfToken" and "type" of "result": cookie (at least
  // QZW_VMS_COOKIE_SIZE bytes) "QEMS_SID=<id>" with *isQems 1 for the type
  // "QEMS" exactly, else "VMS_SID=<id>" with 0; csrfToken at least
  // QZW_VMS_CSRF_SIZE bytes. A session id or token that could not go into a
  // header as it is (control characters, ';' or ',') is refused: -1, and
  // nothing written. The failing read's code when either is missing.
  int OnTempkeylogin(int commId, char* cookie, char* csrfToken, int* isQems);
  int StartLaunch(const char* vmsId, RecordQueue* outQueue);
  // The top-level "errorCode" into *errorCode when given: the read's code
  // (0 when no output is given).
  int OnStartLaunch(int commId, int* errorCode);
  int GetLaunchStatus(const char* vmsId, RecordQueue* outQueue);
  // "errorCode" (when the output is given) and "status" of "result"; for
  // status 3 "failedCode" replaces the code; for status 2 and 3
  // "vmsCloudUrl" (up to 127 characters) goes into *vmsCloudUrl. The OR of
  // the reads: a failed launch without its URL reads as a failure, with
  // the status and failed code written all the same.
  int OnGetLaunchStatus(int commId, int* status, int* errorCode, std::string* vmsCloudUrl);
  // prefix may be null; the path is the prefix and "/api/v1/app/vms".
  int GetUserVmsList(RecordQueue* outQueue, const char* prefix);
  // The forwarder prefix of a launched instance for vmsId (its id
  // percent-encoded) into out: 0, or -7 when it is empty or does not fit.
  static int FormatVmsForwardPrefix(char* out, size_t size, const char* vmsId);
  // One record per child of "vmsInfoList" of "result", appended in order.
  // -1 for a JSON-null result or a null list; else the read's code.
  int OnGetUserVmsList(int commId, QZArrayList<QZWEnterprises_s>* list);
  int GetCurrentUser(const char* organization, RecordQueue* outQueue);
  // "errorCode" and "message" into status, "roleName" of "result" into
  // *roleName (empty when missing): the OR of the three reads.
  int OnGetCurrentUser(int commId, std::string* roleName, QZWVMSResult_s* status, const char* organization);
  int GetPermissions(const char* organization, int64_t siteId, RecordQueue* outQueue);
  // "roleId" and "roleName" of "result" appended as one record: 0, or the
  // OR of the reads with nothing appended.
  int OnGetPermissions(int commId, QZArrayList<QZWVMSPermission_s>* list, const char* organization, int64_t siteId);
  // prefix may be null; the path is the prefix and "/api/v1/vms".
  int GetTempkey(RecordQueue* outQueue, const char* prefix);
  // The whole "result" as text: the read's code.
  int OnGetTempkey(int commId, std::string* result);
  // Its reply carries nothing that is read.
  int GetKorvatInfo(RecordQueue* outQueue);
  // ---- end VMS login, launch and organisation requests ----

  // ---- VMS site and region trees (engine/requests/vms/) ----
  int GetRootProjects(const char* organization, RecordQueue* outQueue);
  int GetChildrenProjects(const char* organization, int64_t siteId, RecordQueue* outQueue);
  // role is sent as it is, with isAdminModel "false" and the video points
  // and recorders asked for.
  int GetProjectForest(const char* organization, const char* role, RecordQueue* outQueue);
  // search may be null or empty: then no "searchValue" is sent.
  int GetSiteDeviceTree(const char* organization, const char* search, RecordQueue* outQueue);
  int GetRootRegions(const char* organization, int projectId, RecordQueue* outQueue);
  int GetChildrenRegions(const char* organization, int projectId, int regionId, RecordQueue* outQueue);
  // count ids (at most QZW_VMS_REGION_IDS_MAX; -7 for more) as "ids".
  int DeviceNumInRegionList(const char* organization, const int32_t* regionIds, int count, RecordQueue* outQueue);
  // One record per row of "result", appended in order; a row with a value
  // missing ends the walk there (the rows before it stay): 0, or the OR of
  // that row's reads. -1 for a null list.
  int OnGetRootProjects(int commId, QZArrayList<QZWVMSProject_s>* list, const char* organization);
  int OnGetChildrenProjects(int commId, QZArrayList<QZWVMSProject_s>* list, const char* organization,
                            int64_t parentSiteId);
  // Every row appended whatever its reads gave: the OR of all reads (0 for
  // no rows). -1 for a null list.
  int OnGetRootRegions(int commId, QZArrayList<QZWVMSRegion_s>* list);
  int OnGetChildrenRegions(int commId, QZArrayList<QZWVMSRegion_s>* list);
  int OnDeviceNumInRegionList(int commId, QZArrayList<QZWRegionDeviceNum_s>* list);
  // The devices and channels of one site, of the device kinds named (none:
  // every kind); the reader appends one record per element of the reply's
  // "deviceList", in order, elements that are no objects skipped.
  int GetDeviceInSite(const char* organization, int64_t siteId, const std::vector<std::string>& deviceTypes,
                      RecordQueue* outQueue);
  int OnGetDeviceInSite(int commId, QZArrayList<QZWSiteDevice_s>* list);
  // ---- VMS device lists of regions and sites (engine/requests/vms/) ----
  // The devices of a region of a project.
  int GetDeviceInRegion(const char* organization, int projectId, int regionId, RecordQueue* outQueue);
  // One device by its VMS id (its record: the device-detail reader).
  int GetDeviceByDeviceId(const char* organization, int64_t deviceId, RecordQueue* outQueue);
  // One page (number 0 or more) of a site's devices, QZW_VMS_DEVICE_PAGE_SIZE
  // a page, online devices first, then by recorder and channel.
  int GetDevicePage(const char* organization, int64_t siteId, int pageNumber, RecordQueue* outQueue);
  // The records of the region, in order, count (may be null) the number
  // of "id" values. A record one of whose plain values could not be read
  // has its username emptied; a password that could not be read is empty.
  // 0, or -1 without a list.
  int OnGetDeviceInRegion(int commId, QZArrayList<QZWRegionDevice_s>* list, int* count);
  // The basic information of count played devices (0..QZW_VMS_BASIC_INFO_IDS_MAX;
  // -7 for more or a null list with a count, nothing queued).
  int GetBasicInfos(const char* organization, const int64_t* deviceIds, int count, RecordQueue* outQueue);
  // One record per element of the reply's "result" array, in order,
  // elements that are no objects skipped; the permission only for a device
  // not deleted. The read's code of "result" (0 for a result that is no
  // array: nothing added).
  int OnGetBasicInfos(int commId, QZArrayList<QZWPlayingDeviceBasicInfo_s>* list, const char* organization);
  // ---- end VMS device lists of regions and sites ----
  // The tree of "subs" of "result" walked depth first (each node before its
  // subtree, at most QZW_VMS_TREE_DEPTH_MAX levels): the nodes, the cameras
  // of each node (a node without cameras has no entry; the first of two
  // nodes of one id keeps its cameras) and, for the forest, the recorders
  // met. The read's code of "result"; the device tree also -1 for a JSON
  // null result.
  int OnGetProjectForest(int commId, QZArrayList<QZWVMSProjectForest_s>* nodes,
                         std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras,
                         std::vector<QZWVMSForestNvr_s>* recorders);
  int OnGetSiteDeviceTree(int commId, QZArrayList<QZWVMSProjectForest_s>* nodes,
                          std::map<int64_t, std::vector<QZWVMSForestIpc_s>>* cameras);
  // ---- end VMS site and region trees ----
  // ---- VMS alarm messages and event types (engine/requests/vms/) ----
  // startTime and endTime are sent only when non-zero.
  int GetRealtimeAlarmList(const char* organization, int64_t startTime, int64_t endTime, RecordQueue* outQueue);
  // One page of alarm messages; -7 (nothing queued) for fewer directions
  // than sort names or lists over their bounds.
  int GetAlarmMessagePage(const char* organization, const QZWAlarmPageQuery_s& query, RecordQueue* outQueue);
  // One record per element of "content" of "result", then, when "result"
  // has a "page", one page record (a value it lacks: 0 for first and last,
  // -1 for the others): the read's code of "result".
  int OnGetAlarmMessagePage(int commId, QZArrayList<QZWAlarm_s>* list, QZArrayList<QZWPageInfo_s>* pages,
                            const char* organization);
  int GetUnreadAlarmNum(const char* organization, RecordQueue* outQueue);
  // The ids as "ids" (none: a request without ids); more than
  // QZW_VMS_ALARM_IDS_MAX are refused (-7), never cut.
  int BatchDeleteAlarmMessages(const char* organization, const std::vector<int64_t>& ids, RecordQueue* outQueue);
  int BatchMarkReadAlarmMessages(const char* organization, const std::vector<int64_t>& ids, RecordQueue* outQueue);
  int GetAlarmEventTypes(const char* organization, RecordQueue* outQueue);
  // One record per element of the "result" array, in order (a result that
  // is no array adds nothing): the read's code of "result".
  int OnGetRealtimeAlarmList(int commId, QZArrayList<QZWAlarm_s>* list, const char* organization);
  // One record with the 64-bit "result" (appended also when it is
  // missing, then 0): the read's code.
  int OnGetUnreadAlarmNum(int commId, QZArrayList<QZWUnreadAlarmNum_s>* list);
  // "message" and "errorCode" into status: the OR of the reads.
  int OnBatchDeleteAlarmMessages(int commId, QZWVMSResult_s* status, const char* organization);
  int OnBatchMarkReadAlarmMessages(int commId, QZWVMSResult_s* status, const char* organization);
  // One record per row of "result" ("code", "categories", "name"): -1 for
  // no rows, the OR of a row's reads (that row not kept) when one fails,
  // else 0.
  int OnGetAlarmEventTypes(int commId, QZArrayList<QZWAlarmType_s>* list);
  // ---- end VMS alarm messages and event types ----
  // ---- VMS device passwords and server configuration (engine/requests/vms/) ----
  // The credentials go in the body only, never in a path or a log line.
  int ResetDevicePassword(const char* organization, int64_t siteId, int64_t deviceId, const char* username,
                          const char* password, RecordQueue* outQueue);
  int UpdateDevicePassword(const char* organization, int64_t deviceId, int64_t siteId, const char* devicePassword,
                           RecordQueue* outQueue);
  // serverType "RELAY" for a non-zero relay flag, else "STUN".
  int GetRelayServerUrl(const char* organization, int deviceId, int relay, RecordQueue* outQueue);
  int GetServerComponent(const char* organization, RecordQueue* outQueue);
  // Each output that is given: the OR of their reads (0 when none is).
  int OnResetDevicePassword(int commId, std::string* message, int* errorCode);
  // "message" and "errorCode" into status: the OR of the reads.
  int OnUpdateDevicePassword(int commId, QZWVMSResult_s* status, const char* organization, int64_t deviceId);
  // "url", "port", "ssl" and "deviceUrl" of "result": the OR (0 for a null
  // record).
  int OnGetRelayServerUrl(int commId, QZWRelayServer_s* server);
  // One record per element of "componentList" of "result" (texts cut to
  // their fields, empty when missing): the read's code of "result".
  int OnGetServerComponent(int commId, QZArrayList<QZWServerComponent_s>* list, const char* organization);
  // ---- end VMS device passwords and server configuration ----
  // ---- VMS favorites and views (engine/requests/vms/) ----
  // Id lists of more than QZW_VMS_DEVICE_IDS_MAX are refused (-7); a zero
  // parent, folder or site id is not sent.
  int AddFavorites(const char* organization, const char* name, int64_t parentId,
                   const std::vector<int64_t>& deviceIds, RecordQueue* outQueue);
  int EditFavorites(const char* organization, const char* name, int64_t favoritesId,
                    const std::vector<int64_t>& deviceIds, RecordQueue* outQueue);
  int DeleteFavorites(const char* organization, int64_t favoritesId, RecordQueue* outQueue);
  int GetRootFavorites(const char* organization, RecordQueue* outQueue);
  int GetChildrenFavorites(const char* organization, int64_t favoritesId, RecordQueue* outQueue);
  int AddFavoritesDevice(const char* organization, int64_t siteId, int64_t favoritesId,
                         const std::vector<int64_t>& deviceIds, RecordQueue* outQueue);
  int DeleteFavoritesDevice(const char* organization, int64_t favoritesId, const std::vector<int64_t>& deviceIds,
                            RecordQueue* outQueue);
  int GetDeviceInFavoritesToJson(const char* organization, int64_t favoritesId, RecordQueue* outQueue);
  int DeleteView(const char* organization, int64_t viewId, RecordQueue* outQueue);
  int GetViewDetail(const char* organization, int64_t viewId, RecordQueue* outQueue);
  // "message" and "errorCode" of a write request into status: the OR of
  // the reads.
  int OnAddFavorites(int commId, QZWVMSResult_s* status, const char* organization);
  int OnEditFavorites(int commId, const char* organization, QZWVMSResult_s* status);
  int OnDeleteFavorites(int commId, const char* organization, int64_t favoritesId, QZWVMSResult_s* status);
  int OnDeleteFavoritesDevice(int commId, int64_t favoritesId, QZWVMSResult_s* status);
  int OnDeleteView(int commId, QZWVMSResult_s* status, const char* organization, int64_t viewId);
  // One record per row of "result" (kept whatever its reads): the OR of
  // all reads, 0 for no rows.
  int OnGetRootFavorites(int commId, QZArrayList<QZWFavorites_s>* list, const char* organization);
  int OnGetChildrenFavorites(int commId, QZArrayList<QZWFavorites_s>* list, const char* organization,
                             int64_t favoritesId);
  // The counts, then one record per row of "list": the OR of all reads.
  int OnAddFavoritesDevice(int commId, int64_t favoritesId, QZWFavoritesAddResult_s* result,
                           std::vector<QZWFavoritesDeviceResult_s>* list);
  // One record per element of the "result" array: the read's code.
  int OnGetDeviceInFavoritesToJson(int commId, int64_t favoritesId, QZArrayList<QZWFavoritesDevice_s>* list);
  // One record per element of "deviceList" of "result": the read's code.
  int OnGetViewDetail(int commId, QZArrayList<QZWViewDevice_s>* list, const char* organization, int64_t viewId);
  // Row 0 of "sort" with each text that is not empty, "size" when above 0,
  // "number" when 0 or more, "type" when 0 or more.
  int GetViewPage(const char* organization, const char* sortDirection, const char* sortName, int type, int size,
                  int number, RecordQueue* outQueue);
  // The page of "result" into *page (every value -1 first) and one record
  // per element of "content": the read's code.
  int OnGetViewPage(int commId, QZArrayList<QZWView_s>* list, QZWViewPageInfo_s* page, const char* organization);
  // The windows of a view: row i of "deviceList" from element i of each
  // list (all of windows.size()). A negative screenNum is not sent (logged);
  // the request still goes.
  struct VmsViewWindow {
    int64_t siteId;
    int64_t deviceId;
    int32_t windowNumId;
    std::string devId;
  };
  int AddView(const char* organization, const char* name, int type, const std::vector<VmsViewWindow>& windows,
              int screenNum, RecordQueue* outQueue);
  int ModifyView(const char* organization, int64_t viewId, const char* name, const std::vector<VmsViewWindow>& windows,
                 int screenNum, RecordQueue* outQueue);
  int OnAddView(int commId, QZWVMSResult_s* status, const char* organization);
  int OnModifyView(int commId, QZWVMSResult_s* status, const char* organization, int64_t viewId);
  // ---- end VMS favorites and views ----
  // ---- VMS evidences (engine/requests/vms/) ----
  int GetEvidenceDetail(const char* organization, int64_t id, RecordQueue* outQueue);
  // -7 for fewer directions than sort names.
  int GetEvidencePage(const char* organization, const QZWEvidencePageQuery_s& query, RecordQueue* outQueue);
  int GetEvidenceFilePage(const char* organization, int number, int size, RecordQueue* outQueue);
  int GetPredefinedTag(const char* organization, RecordQueue* outQueue);
  // The evidence of "result" with its files: the read's code.
  int OnGetEvidenceDetail(int commId, QZWEvidenceRecord* record, const char* organization);
  // The page of "result" (every value -1 first, then what it gives) and
  // one record per element of "content": the read's code.
  int OnGetEvidencePage(int commId, QZArrayList<QZWEvidenceRecord>* list, QZWPageInfo_s* page,
                        const char* organization);
  int OnGetEvidenceFilePage(int commId, QZArrayList<QZWEvidenceSimpleRecord>* list, QZWPageInfo_s* page,
                            const char* organization);
  // Tags of type exactly "TYPE" into typeTags, "RESULT" into resultTags;
  // any other tag (or a row with a value missing) is not kept and makes
  // the result -1. 0 for no rows.
  int OnGetPredefinedTag(int commId, QZArrayList<QZWEvidenceTag_s>* typeTags, QZArrayList<QZWEvidenceTag_s>* resultTags);
  // An empty organisation or name is refused (-7); more than
  // QZW_EVIDENCE_IDS_MAX ids too, never cut.
  int AddEvidence(const char* organization, const QZWEvidenceWrite_s& evidence, RecordQueue* outQueue);
  int EditEvidence(const char* organization, const QZWEvidenceWrite_s& evidence, RecordQueue* outQueue);
  int DeleteEvidences(const char* organization, const std::vector<int64_t>& ids, const char* password,
                      RecordQueue* outQueue);
  int DeleteEvidenceFiles(const char* organization, int64_t evidenceId, const std::vector<int64_t>& fileIds,
                          RecordQueue* outQueue);
  // The status and, when it is 0, the new id of "result": the OR of the reads.
  int OnAddEvidence(int commId, const char* organization, QZWEvidenceAddResult_s* result);
  int OnEditEvidence(int commId, const char* organization, QZWVMSResult_s* status);
  // The overall status inside "result" and one record per element of its
  // "list": the read's code of "result".
  int OnDeleteEvidences(int commId, QZWEvidenceDeleteMessage* overall, QZArrayList<QZWEvidenceDeleteMessage>* list,
                        const char* organization);
  // The overall status at the reply's top, one record per element of the
  // "list" of "result": the OR of the three reads.
  int OnDeleteEvidenceFiles(int commId, QZWEvidenceFileDeleteMessage* overall,
                            QZArrayList<QZWEvidenceFileDeleteMessage>* list, const char* organization);
  // ---- end VMS evidences ----
  // ---- VMS cloud-storage lists (engine/requests/vms/) ----
  // Days with recordings of a site's device: deviceId when 1 or more,
  // the span's ends when above 0.
  int Calendar(const char* organization, int64_t siteId, int64_t deviceId, int64_t startLocalTime,
               int64_t endLocalTime, RecordQueue* outQueue);
  int GetVideoReplayDetail(const char* organization, int64_t siteId, int64_t deviceId, const char* devId,
                           const char* uuid, RecordQueue* outQueue);
  int GetChannelVideoResult(const char* organization, const QZWChannelVideoQuery_s& query, RecordQueue* outQueue);
  // More than QZW_VMS_EVENT_TYPES_MAX event types are refused (-7).
  int GetScheduleImagesList(const char* organization, const QZWScheduleImagesQuery_s& query, RecordQueue* outQueue);
  // One "localTimestamp" (0 when missing) per element of "date": the OR of
  // the status and result reads.
  int OnCalendar(int commId, QZArrayList<int64_t>* days, QZWVMSResult_s* status, const char* organization);
  // The first image's "uri" of the first index: -1 when a read fails or
  // any of them is missing, the server's code when it is not 0.
  int OnGetVideoReplayDetail(int commId, std::string* uri);
  int OnGetChannelVideoResult(int commId, int32_t* userId, QZArrayList<CloudIdListReply>* list);
  // The counts ("totalNum", "Index": -1 when missing) and status into
  // page, one image per element of "imageList": the OR of the three reads.
  int OnGetScheduleImagesList(int commId, QZWScheduleImagePage_s* page, QZArrayList<QZWScheduleImage_s>* list,
                              const char* organization, int64_t siteId, int64_t deviceId);
  // The recordings of a span in one page of 7000; the query's values
  // only when non-zero.
  int LocalTimelineQuery(const char* organization, int64_t siteId, int64_t deviceId, int64_t startLocalTime,
                         int64_t endLocalTime, RecordQueue* outQueue);
  int CloudEventThumbnail(const char* organization, const QZWCloudEventThumbnailQuery_s& query, RecordQueue* outQueue);
  // The status, "page"."totalElements" (0 when missing) and one record per
  // element of "content": the OR of the reads, 0 once they are read.
  int OnLocalTimelineQuery(int commId, QZArrayList<QZWCSVideo_s>* list, int32_t* totalElements, int64_t deviceId,
                           QZWVMSResult_s* status);
  // One event per element of "content": -1 for an unread code or a null
  // result, the server's code when it is not 0.
  int OnCloudEventThumbnail(int commId, std::vector<CloudDeviceDetailReply>* list);
  int Detail(const char* organization, int64_t siteId, int64_t deviceId, const char* uuid, RecordQueue* outQueue);
  // The index of "result" into detail when its "deviceId" is the one asked
  // (else -1 and nothing filled); texts and decoded bytes cut to their areas.
  int OnDetail(int commId, QZWCSReplayDetail_s* detail, const char* organization, int64_t deviceId);
  // ---- end VMS cloud-storage lists ----
  // ---- VMS device detail readers (engine/requests/vms/) ----
  // "getDeviceDetails" (one device by its id): appends exactly one record
  // to devices, read from "result" (a reply without it gives the defaults).
  // 0, or negative when the record has no "siteId" (siteId then 0).
  int OnGetDeviceByDeviceId(int commId, QZArrayList<QZWRegionDevice_s>* devices);
  // "getIpcPage" (one page of a site's devices): page from "page", *count
  // the number of elements of "content", one record appended per element
  // in reply order (at most QZW_REGION_DEVICE_PAGE_READ_MAX; the rest are
  // counted, not read). 0 when an element was read; with none, the OR of
  // the two page reads (0 when "last" and "number" were both there).
  int OnGetDevicePage(int commId, QZArrayList<QZWRegionDevice_s>* devices, QZWDevicePageInfo_s* page, int* count);
  // ---- end VMS device detail readers ----
  // ---- the cloud's check of a device's user (qzwcommhlcloud_user_check.cpp) ----
  // POST "/api/v1/app/vms/<organization>/sites/<siteId>/devices/<deviceId>"
  // (the organization percent-encoded) with "username" and "password",
  // 10 s. The comm id, or a negative error (nothing sent) for a path or a
  // text that does not fit. The password is in the body only.
  int CheckUserInfo(const char* organization, int64_t siteId, int64_t deviceId, const char* userName,
                    const char* password, RecordQueue* outQueue);
  // "message" (QZW_CLOUD_CHECK_MESSAGE_SIZE bytes) and "errorCode", and
  // "remainTime" and "secLeft" (QZW_CLOUD_SEC_LEFT_SIZE) of "result", each
  // when its output is given; the found outputs get 0 when that value was
  // read, negative when absent (0 when not asked). The OR of the message
  // and error code reads (0 when neither was asked).
  int OnCheckUserInfo(int commId, char* message, int* errorCode, int* remainTime, char* secLeft, int* remainFound,
                      int* secLeftFound);

  // ---- device firmware and plug-in requests (qzwcommhlcloud_firmware*.cpp) ----
  // firmware and plug-ins of a bound device: classic "do" calls (rows of
  // cloud_firmware_table.h). A value that breaks its rule (deviceId 40
  // characters, fwId 1..32, hwId 32, pluginId 1..18, version 1..16,
  // property 0..1, indexStart and indexEnd 0..65535, category up to 32)
  // returns its code with nothing queued. The replies of updateFw,
  // getFwDownloadProgress and checkPluginUpdate are read from the result
  // message only.
  int GetFwList(const char* deviceId, const char* fwId, const char* hwId, RecordQueue* outQueue);
  int UpdateFw(const char* fwId, const char* deviceId, RecordQueue* outQueue);
  int GetFwDownloadProgress(const char* deviceId, RecordQueue* outQueue);
  int GetDevicePluginsNum(const char* deviceId, RecordQueue* outQueue);
  int GetDeviceInstalledPlugins(const char* deviceId, int indexStart, int indexEnd, RecordQueue* outQueue);
  int GetDeviceCanUpdatePlugins(const char* deviceId, int indexStart, int indexEnd, RecordQueue* outQueue);
  int GetDeviceNotInstalledPlugins(const char* deviceId, int indexStart, int indexEnd, RecordQueue* outQueue);
  int GetPlugins(const char* deviceId, int indexStart, int indexEnd, const char* category, RecordQueue* outQueue);
  int CheckPluginUpdate(const char* deviceId, const char* pluginId, const char* version, int property,
                        RecordQueue* outQueue);
  // Entry 0 of "fwList" into *info: -1 for a null record; 0 and the record
  // untouched for an empty list; else the OR of the fwType, fwVer,
  // fwReleaseDate, fwId, fwReleaseLog and spec reads (fwReleaseLogUrl and
  // fwLocation are optional). Later entries are not read.
  int OnGetFwList(int commId, QZWFwInfo_s* info);
  // The five counts at the reply's top level: 0, or -1 for a null record.
  int OnGetDevicePluginsNum(int commId, QZWPluginCounts_s* counts);
  // Entry index of the reply's "list" into *plugin, each form with its own
  // keys (the can-update list carries the not-installed keys). 0, or -1 for
  // a null record; an index outside the list leaves the record untouched.
  int OnGetDeviceInstalledPlugins(int commId, int index, QZWPluginInfo_s* plugin);
  int OnGetDeviceNotInstalledPlugins(int commId, int index, QZWPluginInfo_s* plugin);
  int OnGetPlugins(int commId, int index, QZWPluginInfo_s* plugin);
  // The entries of the "list" of a reply of kind into plugins, at most
  // capacity of them (later entries are not read): *count the entries
  // read. 0, or -1 for a null argument or an unknown kind.
  int OnGetPluginList(int commId, QZWPluginListKind kind, QZWPluginInfo_s* plugins, int capacity, int* count);
  // ---- end device firmware and plug-in requests ----

  // ---- service address and platform requests ----
  // "requestUrl" of one service type; the named members ask for theirs.
  int RequestUrl(const char* type, RecordQueue* outQueue);
  int GetAllServiceUrls(RecordQueue* outQueue);
  int GetHlsUrl(RecordQueue* outQueue);
  int GetNewCloudUrl(RecordQueue* outQueue);
  int GetRelayMasterUrl(RecordQueue* outQueue);
  int GetRelaysUrl(RecordQueue* outQueue);
  int GetRelayUrl(RecordQueue* outQueue);
  int GetStatUrl(RecordQueue* outQueue);
  int GetStorageUrl(RecordQueue* outQueue);
  int GetStunUrl(RecordQueue* outQueue);
  int GetNewCaRelaysUrl(RecordQueue* outQueue);
  int GetNewCaRelayUrl(RecordQueue* outQueue);
  // The keys of the sharing platforms ("requestPlatformInfo", type "all").
  int RequestPlatformInfo(RecordQueue* outQueue);
  // The host the device-manager, message, push, Wi-Fi and alarm services
  // fall back to when the reply gives them no address (cut to 255).
  void SetFallbackCloudHost(const char* host);
  // The addresses of type "all"; an empty service address gives the
  // fall-back host with the service's default port. -1 for a null record.
  int OnGetAllServiceUrls(int commId, QZWServiceUrls_s* urls);
  // The same and the supported models (modelCount all of them, the first
  // QZW_SERVICE_MODELS_MAX kept).
  int OnGetServiceUrlsWithModels(int commId, QZWServiceUrls_s* urls);
  // "url" and "ip" of a single-type reply, cut to size - 1.
  int OnGetServiceUrl(int commId, char* url, size_t size);
  int OnGetServiceIp(int commId, char* ip, size_t size);
  int OnRequestPlatformInfo(QZWPlatformInfo_s* info, int commId);
  // ---- end service address and platform requests ----

  // ---- push registration, notifications and feedback ----
  // Builders: the comm id or a negative code (nothing sent). An optional
  // text (null, and for the feedback also empty) is left out. Lists hold at
  // most 64 texts.
  int GetPushToken(const char* termId, const char* appId, const char* appVer, const char* appVersionCode,
                   const char* osType, const char* osVer, const char* protocolVersion, const char* signature,
                   RecordQueue* outQueue);
  // Over the push channel.
  int PostAppInfo(const char* packageName, int versionCode, int needBadge, RecordQueue* outQueue);
  // versionCode is sent only when 0 or more.
  int PostPushInfo(const QZWPushRegistration_s* registration, RecordQueue* outQueue);
  // isDeviceType: the texts are device types, else message types. viaPush:
  // over the push channel.
  int SubscribeMsg(const char* const* types, int count, int isDeviceType, int viaPush, RecordQueue* outQueue);
  int SubscribeMsgPush(const char* const* types, int count, int isDeviceType, RecordQueue* outQueue);
  int SubscribeAppMsg(const char* const* msgTypes, int count, const QZWPushRegistration_s* registration, int viaPush,
                      RecordQueue* outQueue);
  // The badge is sent capped at 9999.
  int SetBadge(const QZWPushRegistration_s* registration, int badge, RecordQueue* outQueue);
  // direction 0 "desc", 1 "asc"; limit 0..1024.
  int GetNotificationByPage(int64_t indexTime, int direction, int limit, const QZWPushRegistration_s* registration,
                            const char* const* msgTypes, int count, RecordQueue* outQueue);
  int UploadFeedback(const QZWFeedbackUpload_s* feedback, RecordQueue* outQueue);
  int FetchFeedback(const char* appName, int start, int limit, int backward, RecordQueue* outQueue);
  int CheckUnreadFeedback(const char* appName, RecordQueue* outQueue);
  // Readers. The list readers write at most capacity records and give the
  // number written; -1 for a null output.
  int OnGetPushToken(int commId, char* pushToken, size_t tokenSize, char* pushServerUrl, size_t urlSize);
  int OnGetNotificationByPage(int commId, QZWPushMessage_s* messages, int capacity, int* count);
  // A message the cloud pushed (comm "push"), and its badge when badge is
  // not null: the OR of the reads of its id, type, time, content and badge
  // and of its type's own keys; -1 for a null record.
  int OnGetPushMsg(int commId, QZWPushMessage_s* message, int* badge);
  int OnFetchFeedback(int commId, QZWFeedbackMessage_s* messages, int capacity, int* count);
  int OnCheckUnreadFeedback(int commId, int* unread);
  // ---- end push registration, notifications and feedback ----

  // ---- device share requests (engine/requests/sharing/) ----
  // Intimate shares (an account given a device or channel for a period)
  // and social shares (a device published on platforms through the relay).
  // Builders: the comm id, or a negative code with nothing sent. seqId is
  // the previous page's mark ("" for the first page); limit 0..100.
  int GetIntimateShareInfo(const char* shareId, RecordQueue* outQueue);
  int GetIntimateShareListForOwner(const char* seqId, int limit, const char* category, RecordQueue* outQueue);
  int GetIntimateShareListByDeviceForOwner(const char* seqId, int limit, const char* deviceId, const char* subDevice,
                                           RecordQueue* outQueue);
  int GetIntimateShareListBySharerForOwner(const char* seqId, int limit, const char* category,
                                           const char* sharerUserName, RecordQueue* outQueue);
  int GetIntimateShareListForSharer(const char* seqId, int limit, const char* category, RecordQueue* outQueue);
  int GetShareInfoSocialForApp(const char* shareId, RecordQueue* outQueue);
  int GetShareInfoSocialListByPage(const char* seqId, int limit, const char* category, RecordQueue* outQueue);
  // New intimate shares, one entry of "shareList" and of the parallel
  // group "shareData" per share; the joined period and permission texts
  // must fit 255 characters (else -1). count 0..100.
  int ShareDeviceList(const QZWShareInfo_s* shares, int count, RecordQueue* outQueue);
  // Item requests over share ids (count 0..100).
  int DeleteIntimateShareListForOwner(const QZWShareItem_s* items, int count, RecordQueue* outQueue);
  int CancelIntimateShareListForSharer(const QZWShareItem_s* items, int count, RecordQueue* outQueue);
  int HandleShareInvitation(const QZWShareItem_s* items, int count, RecordQueue* outQueue);
  int CancelSocialShareInfo(const QZWShareItem_s* items, int count, RecordQueue* outQueue);
  // A new social share of share's device: its "shareData" with the relay
  // request in the form relayVersion picks (snake-case with its version,
  // else camel-case). name 1..32 characters, a password empty (none sent)
  // or 6..12, every other text at most 128 characters; else -1.
  int ShareDeviceSocial(const QZWShareInfo_s* share, RecordQueue* outQueue);
  // The new social share's id ("shareId"), cut to shareIdSize - 1.
  int OnShareDeviceSocial(int commId, char* shareId, size_t shareIdSize);
  // Readers. The list readers write at most capacity records and give the
  // number written; a reply without its list gives 0 records and 0. -1 for
  // a null output.
  int OnGetIntimateShareInfo(int commId, QZWShareInfo_s* share);
  int OnGetIntimateShareListForOwner(int commId, QZWShareInfo_s* shares, int capacity, int* count);
  int OnGetIntimateShareListByDeviceForOwner(int commId, QZWShareInfo_s* shares, int capacity, int* count);
  int OnGetIntimateShareListBySharerForOwner(int commId, QZWShareInfo_s* shares, int capacity, int* count);
  int OnGetIntimateShareListForSharer(int commId, QZWShareInfo_s* shares, int capacity, int* count);
  int OnGetShareInfoSocialForApp(int commId, QZWShareInfo_s* share);
  int OnGetShareInfoSocialListByPage(int commId, QZWShareInfo_s* shares, int capacity, int* count);
  // The per-share results of ShareDeviceList: "error_code", "shareId" and
  // "subDevice" of each "shareList" entry.
  int OnShareDeviceList(int commId, QZWShareItem_s* items, int capacity, int* count);
  // The device's check of share entry index in the reply of a passthrough
  // for a share (see CloudReadShareCheck); the reply sits on this object's
  // comm under the passthrough's comm id.
  int OnPassthroughForShare(int commId, int index, QZWShareItem_s* check);
  // ---- end device share requests ----

 protected:
  char acFallbackHost[QZW_SERVICE_URL_TEXT_SIZE] = {};
  // Argument check of the builders: logs the framed line naming the argument.
  static bool CheckText(const char* text, const char* name);
  // Reads a JSON-valued reply entry: 1 parsed into *out (caller deletes),
  // 0 absent or not JSON (behaves as an empty object), -1 JSON null.
  int ReadJsonEntry(const char* key, int commId, const char* comm, cJSON** out);
};

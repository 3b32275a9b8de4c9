// QZWCOMMHLIPC: the request object of one device connection. Device
// operations become requests of the device's local JSON API ("/stok=<token>/ds")
// sent straight to the device or, through another request object's engine
// (the cloud or VMS one, kept as the cloud comm), by passthrough.
//
// The frame (this file's .cpp): construction on the device schema for one
// address, the cloud comm it forwards through, the share id and channel of a
// shared device and the cloud address kept for the device. The send path
// (qzwcommhlipc_send.cpp) takes every request by one of its routes: straight
// to the device, wrapped in a recorder's or bridge's "forward", or wrapped in
// a "passthrough" of the cloud comm. The request families are thin members
// over one table-driven builder and reader (device_request_table.h).
//
// Builders return the comm id under which the reply is posted to the reply
// queue, or a negative code with nothing sent; parsers take that id.
// Passwords, cipher texts, keys and session tokens never reach a log line.
//
// Over HTTPS the device's key is pinned (SetDevicePins): the first
// connection's key is the device's from then on, another one is refused
// before a request byte (token, password, body) leaves. A recorder's
// channels are reached by forward on the recorder's own connection, so the
// recorder's pin covers them.
//
// Threads: the device record's holders call it under the device-list lock;
// the engine guards itself, and the content lock guards the inner-request
// buffer of forwarded requests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "engine/comm/qzwcommhl.h"
#include "engine/device/device_route.h"
#include "engine/requests/dev_send_options.h"
#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_detect_records.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class DevicePinCheck;
class DevicePinStore;
class QZWCOMMUNICATION;
struct CommMethod;
struct DevRequestSpec;
struct DevFieldValue;
struct FloatRange;
struct IntRange;
struct ModuleSpecInfo;

// Device API over plain HTTP (one pooled client) or over HTTPS.
#define QZWCOMMHLIPC_PROTOCOL_HTTP 0x20002
#define QZWCOMMHLIPC_PROTOCOL_HTTPS 0x40002
#define QZWCOMMHLIPC_CONTENT_SIZE 32768
#define QZWCOMMHLIPC_TEXT_SIZE 256
// The expanded field spec of one request, a section name, the passthrough path.
#define QZWCOMMHLIPC_SPEC_SIZE 2560
#define QZWCOMMHLIPC_SECTION_SIZE 128
#define QZWCOMMHLIPC_PATH_SIZE 288
#define QZWCOMMHLIPC_TIMEOUT_MS 5000
#define QZWCOMMHLIPC_LONG_TIMEOUT_MS 15000
// The cloud's own time-out for the device's answer to a passthrough.
#define QZWCOMMHLIPC_PASSTHROUGH_TIMEOUT_MS 15000

// Results of the send path beside the comm id. The numbers are the engine's
// result codes of the same meaning.
enum {
  QZWCOMMHLIPC_OK = 0,
  QZWCOMMHLIPC_ERR = -1,          // refused: bad argument, value or a request that does not fit
  QZWCOMMHLIPC_ERR_NETWORK = -15  // a cloud route without a cloud session: nothing sent
};

class QZWCOMMHLIPC : public QZWCOMMHL {
 public:
  // cloudComm (not owned, may be null): the engine that carries passthrough
  // requests. protocolFlags: the two forms above.
  QZWCOMMHLIPC(QZWCOMMUNICATION* cloudComm, CommConfig* schema, const char* host, int port, int protocolFlags);
  ~QZWCOMMHLIPC() override;

  // Logged in through the cloud comm when there is one and it is logged in,
  // else the own engine's flag.
  int IsLoggedIn() override;
  // Keeps the engine (not owned) through which requests are forwarded; 0.
  int SetCloudComm(QZWCOMMUNICATION* engine) override;
  // The own schema's text of a server error code, else the cloud comm's.
  int GetServerErrorMessage(int code, char* textOut, int* levelOut) override;
  QZWCOMMUNICATION* GetCloudComm() const { return cloudComm; }

  // Share id (256 characters of storage) and shared channel number of a
  // shared device; an empty share id means the device is not shared.
  int GetShareInfo(char* shareIdOut, int* subDeviceOut);
  // -1 for a null share id (nothing changes); a longer one is refused too,
  // since a cut id would name another share.
  int SetShareInfo(const char* shareIdText, int subDevice);
  int ClearShareInfo();

  // The pins the device's HTTPS connections are checked against, for the
  // device of deviceId (<= 0 while it is not known: see SetPinnedDeviceId).
  // Before the engine is registered with the comm executor; a null store
  // checks nothing (the registry's trust alone).
  void SetDevicePins(const std::shared_ptr<DevicePinStore>& store, int64_t deviceId);
  // The device's id once a device added by its address has it.
  void SetPinnedDeviceId(int64_t deviceId);
  // The check, for another client that reaches the same device (an upload);
  // null when none is set.
  std::shared_ptr<DevicePinCheck> GetPinCheck() const { return pinCheck; }

  const char* GetAppCloudUrl() const { return appCloudUrl; }
  // Copies a non-null text (cut to its field); 0, or -1 for null.
  int SetAppCloudUrl(const char* url);

  // ---- Send path (slot 7) ----
  // One request by its route. method: QZWCOMM_METHOD_*; fieldSpec: the
  // sections and fields (null: none); module: the comm, or null for a
  // combined get whose spec starts at "["; commId -1 draws one; options:
  // the forward's inner method, explicit share targets, the passthrough id
  // out and how the route is taken (DevSendOptions).
  // The comm id, or a negative code with nothing sent: the comm core's error
  // (direct), QZWCOMMHLIPC_ERR_NETWORK (a cloud route without a logged-in
  // cloud comm), QZWCOMMHLIPC_ERR (a wrapped request that does not fit, or
  // that the engine would not queue).
  virtual int SendDeviceRequest(int method, const char* fieldSpec, int timeout, const char* module,
                                RecordQueue* replyQueue, int commId, DeviceRoute route, const DevSendOptions& options);
  int SendDeviceRequest(int method, const char* fieldSpec, int timeout, const char* module, RecordQueue* replyQueue,
                        int commId, DeviceRoute route) {
    return SendDeviceRequest(method, fieldSpec, timeout, module, replyQueue, commId, route, DevSendOptions());
  }
  // The section name of a channel: name without a leading chn<n>_, written
  // "chn%d_%s" when not forwarded and channel >= 2, else name as given. out
  // holds QZWCOMMHLIPC_SECTION_SIZE bytes; -1 for a null name or one that
  // does not fit.
  static int MakeChannelSectionName(char* out, const char* name, int channel, int forwarded);
  // Appends spec to out (outSize bytes in all) with every section of module
  // named for the route's channel where the schema has that group. -1 when
  // the result does not fit (out is then cut back to what it held).
  int ExpandMethodString(char* out, size_t outSize, const char* module, const char* spec, const DeviceRoute& route);
  // Appends first (wantFirst) and second (wantSecond) to text (size bytes,
  // terminated), with one blank between them when both go. -1 when neither
  // is wanted, a wanted text is null or the result does not fit (text then
  // unchanged), else 0.
  static int JoinOptionalFields(char* text, size_t size, int wantFirst, int wantSecond, const char* first,
                                const char* second);
  // Appends "chn%d_<base> " for each of the n 0-based indexes, numbered
  // from 1 (a negative index names channel 1): AppendNumberedNames of
  // ipc_request_sections.h.
  static int AppendNumberedNames(char* text, size_t size, const int* indexes, int n, const char* base);
  // One float request value: QZW_PTZ_NOT_GIVEN sets and names nothing (0).
  // Else its "%.6f" text is set as (key, group, comm) for commId and
  // "<key> " appended to fields (size bytes); the setter's result, or -1
  // with nothing set when the field list would not fit.
  int SetFloatField(char* fields, size_t size, int commId, float value, const char* key, const char* group,
                    const char* comm);
  // Checks one entered text against the device schema's rule of the field
  // (group null: a module-level field). Logs the field and comm, never the
  // value; the rule's result, its text in messageOut (512 bytes, may be null).
  int SanityCheck(const char* value, const char* field, const char* group, const char* comm, char* messageOut);

  // ---- Login, users and passwords ----
  // Login: do "login" "null ( username encrypt_type password )"; with
  // checkPassword 0 the password goes under the key the schema does not
  // check. The engine keeps the user name, and the password when checked.
  int LoginInternal(const char* userName, const char* password, int encryptType, int checkPassword,
                    RecordQueue* replyQueue, DeviceRoute route);
  int Login(const char* userName, const char* password, int encryptType, RecordQueue* replyQueue, DeviceRoute route);
  // A login of a device that has no password yet: the device protocol's
  // placeholder goes in the password field; the engine's password stays.
  int LoginNoPassword(const char* userName, int encryptType, RecordQueue* replyQueue, DeviceRoute route);
  // Asks for the login challenge (read by OnLoginRequestNonce).
  int LoginRequestNonce(RecordQueue* replyQueue, DeviceRoute route);
  // Whether the device still has its factory password (POST "/factory_default").
  int GetIPCPasswordStatus(RecordQueue* replyQueue, DeviceRoute route);
  int ChangeUserInfo(const char* userName, const char* oldPassword, const char* newPassword, const char* secName,
                     const char* comment, const char* cipherText, const char* nonce, int encryptType, int unused1,
                     int unused2, const char* resetEmail, RecordQueue* replyQueue, DeviceRoute route);
  int CheckUserInfo(const char* userName, const char* password, int encryptType, int* outPassthroughId, int md5,
                    RecordQueue* replyQueue, DeviceRoute route);
  int GetEncryptInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetUserId(RecordQueue* replyQueue, DeviceRoute route);
  // Always by the cloud, whatever the route given.
  int GetUserManagementRoot(RecordQueue* replyQueue, DeviceRoute route);
  int GetApPwdStatus(RecordQueue* replyQueue, DeviceRoute route);

  // data.code of the password status reply; -1 for a null output, else 0.
  int OnGetIPCPasswordStatus(int commId, int* status);
  // The highest listed encrypt type (1 when none), the key (QZW_LOGIN_KEY_SIZE)
  // and nonce (QZW_LOGIN_NONCE_SIZE); passwdType (may be null) 1 when the
  // reply names a password type. -1 when a required output is null.
  int OnGetEncryptInfo(int commId, int* encryptType, char* key, char* nonce, uint8_t* passwdType);
  int OnGetApPwdStatus(int commId, int* status);
  // The login challenge; every output may be null and is then skipped.
  // userGroup QZW_LOGIN_GROUP_SIZE, key QZW_LOGIN_KEY_SIZE, nonce
  // QZW_LOGIN_NONCE_SIZE bytes; encryptType the highest listed, 1 when none. 0.
  int OnLoginRequestNonce(int commId, char* userGroup, int* encryptType, char* key, char* nonce, int* secLeft);
  // The password of an onboarding connect record checked by its encryption
  // kind before it is sent: 0, or -9/-10 (WPA too short/long, with the
  // schema's text in messageOut when given), -11/-12 (WEP length/digits),
  // or the schema rule's code for an open network.
  int CheckConnectPassword(const QZWOnboardWifiInfo* record, char* messageOut);

  // ---- Onboarding, activation, binding, sharing and channel names ----
  int ScanWifi(RecordQueue* replyQueue, DeviceRoute route);
  int SendWifiInfo(const QZWOnboardWifiInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  // The first password or a new one. With a cipher text the clear password
  // is checked against the schema but not sent.
  int SetPassword(const char* userName, const char* password, const char* resetEmail, const char* cipherText,
                  RecordQueue* replyQueue, DeviceRoute route);
  int Unbind(RecordQueue* replyQueue, DeviceRoute route);
  int ShareKnock(const QZWShareEntry_s* entries, int count, int shareType, int mandatory, RecordQueue* replyQueue,
                 DeviceRoute route, int* outPassthroughId);
  int SetNVRChannelName(const char* name, int channel, RecordQueue* replyQueue, DeviceRoute route);
  int SetChmChannelName(const char* name, RecordQueue* replyQueue, DeviceRoute route);

  // At most capacity networks into array; their number into *count.
  int OnScanWifi(int commId, int capacity, int* count, QZWOnboardWifiInfo* array);
  int OnSendWifiInfo(int commId, WifiConnectResult* result);
  int OnGetUserId(int commId, int* userId);
  // out: QZW_ROOT_PASSWORD_SIZE bytes. The caller wipes it after use.
  int OnGetRootPassword(int commId, char* out);
  // out: QZW_BIND_USER_SIZE bytes.
  int OnGetBindUsername(int commId, char* out);

  // ---- The device's cloud connection and its firmware update ----
  // Have the device check the cloud for new firmware; then the check's
  // state and what it found; the download of what it found; the upgrade
  // from that download, or (local 1) from a file posted to the device.
  int CheckFwVersion(RecordQueue* replyQueue, DeviceRoute route);
  int GetCheckFwVer(RecordQueue* replyQueue, DeviceRoute route);
  int GetUpgradeInfo(RecordQueue* replyQueue, DeviceRoute route);
  int DownloadFirmware(RecordQueue* replyQueue, DeviceRoute route);
  int StartFirmwareUpgrade(int local, RecordQueue* replyQueue, DeviceRoute route);
  // The account the device is bound to (read by OnGetBindUsername), its
  // binding and cloud login, and its cloud client's state.
  int GetCloudBindInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetCloudDeviceStatus(RecordQueue* replyQueue, DeviceRoute route);
  int GetCloudClientInfo(RecordQueue* replyQueue, DeviceRoute route);

  // Each found value fills its field; a missing one leaves it and makes the
  // result negative (the OR of the reads).
  int OnGetCheckFwVer(int commId, int* status);
  // The three flags; the upgrade info only when the device offers new
  // firmware (fwNewNotify 1), its release log with single line feeds.
  int OnGetUpgradeInfo(int commId, QZWNewFirmwareFlags_s* flags, QZWUpgradeInfo_s* info);
  // "wait_time", or the misspelt "wati_time" some firmware sends.
  int OnDownloadFirmware(int commId, int* waitSeconds);
  // Where a local upgrade's file goes (QZW_FIRMWARE_URL_SIZE bytes): a path
  // on the device, or an http(s) address of this object's own host. Any
  // other address is refused (-1, url emptied): a device must not send the
  // upload elsewhere.
  int OnStartFirmwareUpgrade(int commId, char* url);
  int OnGetCloudDeviceStatus(int commId, QZWCloudDeviceStatus_s* status);
  int OnGetCloudClientInfo(int commId, QZWCloudClientInfo_s* info);

  // ---- The device's basic information ----
  // get "device_info" "basic_info"; the share list (count entries, may be
  // null) and the passthrough id out go to the send path.
  int GetDeviceBasicInfo(const QZWShareEntry_s* shareList, int shareCount, int* outPassthroughId,
                         RecordQueue* replyQueue, DeviceRoute route);
  // The answer into info, cleared first; the alias is kept to its first 64
  // characters, and a "mac" that is no MAC text leaves info->mac 0. A value
  // the answer lacks stays empty. -1 for a null info, else 0.
  int OnGetDeviceBasicInfo(int commId, QZWDeviceBasicInfo_s* info);

  // ---- Media encryption ----
  // The media encryption switch (0 off, 1 on): module "media_server", named
  // by the alternate device id in a passthrough, when the object has one of
  // 1 or more, else "cet".
  int SetMediaEncrypt(int enabled, RecordQueue* replyQueue, DeviceRoute route);

  // ---- smart detections and detection regions (qzwcommhlipc_detect*.cpp) ----
  // The twenty kinds are rows of detect_kinds_table.h; every member below
  // takes the kind's module and sections from there. A kind outside 0 to 19,
  // a kind a member does not serve, a null record or a count above a list's
  // capacity is refused with -1 and nothing is sent.
  //
  // The kind's switch: "enabled" of its switch section (channel form of the
  // route), set, 5000 ms.
  int SetDetectionSwitch(int kind, int enabled, RecordQueue* replyQueue, DeviceRoute route);
  // "digital_sensitivity" of people (3) or cry (19), 1 to 100; 15000 ms.
  int SetDetectionDigitalSensitivity(int value, int kind, RecordQueue* replyQueue, DeviceRoute route);
  // {enabled, sensitivity, digital sensitivity}: enabled and sensitivity
  // when 0 or more, the digital sensitivity when 1 to 100; a value left out
  // stays as the device has it. "motion_det ( ... )", 5000 ms.
  int SetMotionDetection(const int32_t* values, RecordQueue* replyQueue, DeviceRoute route);
  // The same three rules on "tamper_det".
  int SetTamperDetection(int enabled, int sensitivity, int digitalSensitivity, RecordQueue* replyQueue,
                         DeviceRoute route);
  // Get of the kind's switch section, 5000 ms.
  int GetDetectionSwitch(int kind, RecordQueue* replyQueue, DeviceRoute route);
  // Get of the kind's "region_info" (kinds with regions), 15000 ms.
  int GetDetectionRegions(int kind, RecordQueue* replyQueue, DeviceRoute route);
  // One get of a kind's whole state: its switch, regions and schedule, the
  // notify list when the linkage masks or push flags name the kind, and
  // "sound_alarm_info" with soundAlarmInfo; motion also the device's "info".
  int GetDetectionInfos(int kind, int soundAlarmInfo, const LinkageCapabilityInfo* linkage,
                        const SmartMsgPushCapabilityInfo* push, RecordQueue* replyQueue, DeviceRoute route);
  // "capability" of "linkage_capability", 5000 ms.
  int GetLinkageCapability(RecordQueue* replyQueue, DeviceRoute route);
  // A kind's alarm reactions: its notify section when the linkage masks name
  // the kind, and the channel's siren and light ("msg_alarm"; channel -1
  // asks for channel 1's, channels 0 and 1 ask for none). 15000 ms.
  int GetDetectionAlarmInfos(int kind, const LinkageCapabilityInfo* linkage, RecordQueue* replyQueue,
                             DeviceRoute route);
  // The motion (at most 64) and tamper (at most 4) rectangles, replacing the
  // device's; motion on a camera's channel 2 and up also names the channel.
  int AddMotionDetRegions(int count, const IPCMotionRegion* regions, RecordQueue* replyQueue, DeviceRoute route);
  int AddTamperDetRegions(int count, const IPCMotionRegion* regions, RecordQueue* replyQueue, DeviceRoute route);
  // The areas of kinds 2, 3 and 5 to 13 (at most 4), replacing the device's:
  // picks the kind's builder; the people and vehicle masks hold the kind's
  // target bit (0x4 intrusion, 0x8 entrance, 0x10 exiting) when its filter
  // is written. A value left low goes out as the kind's default.
  int SetSmartDetectRegionInfos(int count, int zoomSupported, const ModuleSpecInfo* spec, int peopleMask,
                                int vehicleMask, int kind, const IPCRegionEntry* regions, RecordQueue* replyQueue,
                                DeviceRoute route);
  int SetDetectionRegions(int kind, int count, const RegionAddContext* options, const IPCRegionEntry* regions,
                          RecordQueue* replyQueue, DeviceRoute route);
  // Line crossing's lines (at most 4).
  int SetLineCrossingRegions(int count, int zoomSupported, const ModuleSpecInfo* spec, int peopleFilter,
                             int vehicleFilter, const IPCLineRegion* lines, RecordQueue* replyQueue, DeviceRoute route);

  // Readers. A value the reply lacks leaves its field as it was, so callers
  // clear a record before reading into it.
  // "enabled" of the kind's switch section and, where the kind has one, its
  // sensitivity (may be null); the result of the "enabled" read.
  int OnGetDetectionSwitch(int kind, int commId, int32_t* enabled, int32_t* sensitivity, DeviceRoute route);
  // The five motion switch values of "motion_det" (channel form for 2 and up).
  int OnGetMotionDetection(int commId, MotionDetectionSettings* settings, int channel);
  // "motion_notif_list" in the route's channel form: each output given is
  // read; the result of the msg-push read (0 when that output is null).
  int OnGetMotionNotifyList(int commId, const MotionNotifyOutputs& out, DeviceRoute route);
  // The motion part of a whole detection get (GetDetectionInfos): "enabled"
  // and "sensitivity" of "motion_det" in the channel's form (not forwarded),
  // the number of "height" values of "region_info" and the notify list of
  // that channel. 0; -1 when an output other than sound and light is null.
  int OnGetMotionDetectionAll(int commId, const MotionDetectionAllOutputs& out, int channel);
  int OnGetTamperDetection(int commId, int32_t* enabled, int32_t* sensitivity, int32_t* digitalSensitivity,
                           DeviceRoute route);
  // The rectangles of "region_info" of motion or tamper: at most capacity
  // (capacity above 64 is refused), their number into *count, which the
  // reply may report higher than what is read; OR of the reads.
  int OnGetMotionRegions(int kind, int commId, IPCMotionRegion* regions, int capacity, int* count, DeviceRoute route);
  // The areas of a polygon kind or the lines of line crossing: the count
  // of "id" values cut to capacity (at most 4) into *count first; OR of
  // the id and point reads. A missing threshold reads -1, a missing people
  // or vehicle filter 0.
  int OnGetDetectionRegions(int kind, int commId, IPCRegionEntry* regions, int capacity, int* count,
                            DeviceRoute route);
  int OnGetLineCrossingRegions(int commId, IPCLineRegion* lines, int capacity, int* count, DeviceRoute route);
  // The notify section of a kind: each output may be null; the result of the
  // msg-push read (0 when that output is null).
  int OnGetDetectionNotifyList(int kind, int commId, int32_t* msgPush, int32_t* sound, int32_t* light,
                               DeviceRoute route);
  // "sound_alarm_type" and "sound_alarm_times" (each may be null); 0.
  int OnGetSoundAlarmInfo(int kind, int commId, int32_t* soundType, int32_t* playTimes, DeviceRoute route);
  // The weekly arming schedule of kinds 2 to 19 (a schedule list a weekday,
  // "arming_schedule" in the channel form of the route): the get (15000
  // ms) and the set of all seven days (15000 ms); -1 for any other kind or
  // a day that does not write as a list, nothing sent.
  int GetAlarmingSchedule(int kind, RecordQueue* replyQueue, DeviceRoute route);
  int SetAlarmingSchedule(int kind, const struct WeeklySchedule* schedule, RecordQueue* replyQueue,
                          DeviceRoute route);
  // The days the reply holds, each read into its day; a missing day keeps
  // what it had. 0; -1 for a null record or a kind without a schedule.
  int OnGetAlarmingSchedule(int commId, int kind, struct WeeklySchedule* schedule, DeviceRoute route);
  // The reply of GetDetectionAlarmInfos for that kind and channel: the
  // notify section into enables, the channel's siren and light into
  // channelInfo (kept as it was for channels 0 and 1); 0.
  int OnGetDetectionAlarmInfos(int commId, int channel, int kind, DetectionAlarmEnables* enables,
                               ChannelAlarmInfo* channelInfo);
  // "capability" of "smart_msg_push_capability", 5000 ms.
  int GetSmartMsgPushCapability(RecordQueue* replyQueue, DeviceRoute route);
  // The push codes the device lists: the record is cleared first (a reused
  // record keeps no flag of an earlier device), then each code that matches
  // a kind's whole sets that kind's flag; other texts are passed over. 0;
  // -1 for a null record.
  int OnGetSmartMsgPushCapability(int commId, SmartMsgPushCapabilityInfo* info, DeviceRoute route);
  // The wanted masks, each cleared and decoded from its text; OR of the reads.
  int OnGetLinkageCapability(int commId, int wantMsgPush, int wantSound, int wantLight, LinkageCapabilityInfo* info);
  // Target tracking, motion's people filters and the sensor linkages
  // (qzwcommhlipc_detect_track.cpp, qzwcommhlipc_detect_linkage.cpp).
  // "target_track_info" of "target_track" in the route's channel form:
  // each value given (null: left out), 15000 ms; -1 when none is given.
  int SetTargetTrack(const int32_t* enabled, const int32_t* people, const int32_t* vehicle, RecordQueue* replyQueue,
                     DeviceRoute route);
  int GetTargetTrack(RecordQueue* replyQueue, DeviceRoute route);
  // The reply under the plain section name (the device gives no channel
  // form); people and vehicle may be null. The result of the enabled read.
  int OnGetTargetTrack(int32_t* enabled, int32_t* people, int32_t* vehicle, int commId, DeviceRoute route);
  // "people_enabled" and "vehicle_enabled" of "motion_det" (either may be
  // null, not both), 5000 ms.
  int SetMotionPeopleVehicle(const int32_t* people, const int32_t* vehicle, RecordQueue* replyQueue,
                             DeviceRoute route);
  // The linkage tables of bit 1 (close-up) and bit 2 (stitching), 15000
  // ms; IMAGE_REQ_NOT_SENT (nothing sent) when neither bit is set.
  int GetMultiSensorLinkage(int linkageBits, RecordQueue* replyQueue, DeviceRoute route);
  // "enabled" of entry number (1 to 4) of kind 1 or 2, 15000 ms; -1 for
  // another kind or number.
  int SetMultiSensorLinkage(int enabled, int kind, int number, RecordQueue* replyQueue, DeviceRoute route);
  // The entries of kind 1 or 2 appended to list (sensors cut to four); the
  // OR of the reads; -1 for another kind or a null list.
  int OnGetMultiSensorLinkage(int kind, QZArrayList<QZWMultiSensorLinkage_s>* list, int commId);
  // ---- end smart detections and detection regions ----

  // ---- alarms, notify lists, arming schedules, message push and plans (qzwcommhlipc_alarm*.cpp) ----
  // The records named "struct X" here are those of qzwcommhlipc_alarm_records.h
  // (plan items: ipc_device_records.h); id lists are QZW_ALARM_EVENT_ID_SIZE
  // (64) characters a slot.
  // Channel alarm ("msg_alarm"): the section is the route's channel form of
  // "chn1_msg_alarm_info". flags of the reader: below 1 reads "enabled", else
  // bit 1 "sound_alarm_enabled" and bit 2 "light_alarm_enabled"; then always
  // the type, light type and the "alarm_mode" list, ORed into alarmMode.
  int GetMsgAlarmInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetMsgAlarmInfo(int flags, struct MsgAlarmInfo* info, int commId, DeviceRoute route);
  int SetDeviceAlarmEnabled(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetMsgAlarmSeparateMode(int writeSound, int writeLight, int sound, int light, RecordQueue* replyQueue,
                              DeviceRoute route);
  // selector 0: the alarm sound (with sound support); else the alarm mode
  // bits (with light support) as the "alarm_mode" list.
  int SetDeviceAlarmModeOrSoundType(int soundSupport, int lightSupport, int selector, int value,
                                    RecordQueue* replyQueue, DeviceRoute route);
  // action 0 starts the manual alarm; the reply's "timer" is its countdown.
  int DoManualAlarm(int action, RecordQueue* replyQueue, DeviceRoute route);
  int OnDoManualAlarm(int commId, int* countdown);

  // Alarm plan items and arming schedules ("msg_alarm_plan"). A plan holds
  // at most QZW_ALARM_PLAN_ITEMS items: a larger count is refused. The
  // reader counts the items whose value is non-zero; an item that does not
  // read stays as the caller left it.
  int GetMsgAlarmPlan(int channel, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetMsgAlarmPlan(int commId, int channel, struct QZWPlan_s* plans, int* count, int* enabled);
  int SetDeviceAlarmPlan(int enabled, const struct QZWPlan_s* plans, int count, RecordQueue* replyQueue,
                         DeviceRoute route);
  int GetMsgAlarmArmingSchedules(int sound, int light, RecordQueue* replyQueue, DeviceRoute route);
  // The sound and light weeks are read into their own records; a day the
  // reply lacks keeps its contents. -1 when either record is null.
  int OnGetMsgAlarmArmingSchedules(int commId, int wantSound, int wantLight, struct WeeklySchedule* sound,
                                   struct WeeklySchedule* light, DeviceRoute route);
  // A day whose count is outside 0..IPC_SCHEDULE_WINDOWS, or a window
  // outside the day, refuses the request (-1).
  int SetMsgAlarmArmingSchedule(int writeSound, int writeLight, const struct WeeklySchedule* sound,
                                const struct WeeklySchedule* light, RecordQueue* replyQueue, DeviceRoute route);

  // Message push switches and plans of channel lists (0-based indexes, -1
  // the device itself). The gets name the sections by mode, the sets by the
  // device kind (AlarmPushSection). At most QZW_ALARM_LIST_CHANNELS
  // channels a request; a plan's item count above QZW_ALARM_PLAN_ITEMS is
  // refused. The plan arrays hold QZW_ALARM_PLAN_ITEMS items a channel.
  int GetMsgPushInfo(int mode, const int* indexes, int count, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetMsgPushInfo(int* enabled, int commId, int mode, const int* indexes, int count);
  int GetMsgPushPlan(int mode, const int* indexes, int count, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetMsgPushPlan(struct QZWPlan_s* plans, int* counts, int* enabled, int mode, int commId, const int* indexes,
                       int count);
  int SetMsgPushInfo(const int* indexes, const int* enabled, int count, int deviceKind, RecordQueue* replyQueue,
                     DeviceRoute route);
  int SetMsgPushPlan(const int* indexes, const int* enabled, const struct QZWPlan_s* plans, const int* counts,
                     int channelCount, int deviceKind, RecordQueue* replyQueue, DeviceRoute route);
  // How many of the next channels (at most limit, from indexes) one push
  // plan set carries: the comm core holds QZWCOMM_MAX_SUBKEYS fields and
  // QZWCOMM_METHOD_TEXT_SIZE characters of field spec a module, and a plan
  // section has up to seven fields (counts: the plan items of each channel;
  // null: all of them). A get names its sections only and needs no such
  // count. At least 1 when available is.
  static int PushPlanBatchSize(const int* indexes, const int* counts, int available, int limit);
  // Push and alarm switches of a channel list in one set; either value
  // array may be null, not both.
  int SetDefenceConfig(int writeSound, int writeLight, const int* indexes, const int* pushValues,
                       const int* alarmValues, int count, int deviceKind, RecordQueue* replyQueue, DeviceRoute route);

  // The device's event store ("event_push"). Ids are texts of at most
  // QZW_ALARM_EVENT_ID_SIZE - 1 characters; a list holds at most
  // QZW_ALARM_EVENT_LIST_MAX of them (a null list or a count outside
  // 0..QZW_ALARM_EVENT_LIST_MAX is refused, 0 sends an empty list).
  int GetEvents(const char* eventId, int maxCount, int backward, RecordQueue* replyQueue, DeviceRoute route);
  int GetUnreadEventCount(const char* eventId, RecordQueue* replyQueue, DeviceRoute route);
  int DeleteEventsAll(const char* startEvent, const char* endEvent, RecordQueue* replyQueue, DeviceRoute route);
  int MarkReadAll(const char* startEvent, const char* endEvent, RecordQueue* replyQueue, DeviceRoute route);
  int DeleteEventsList(const char (*ids)[64], int count, RecordQueue* replyQueue,
                       DeviceRoute route);
  int MarkReadList(const char (*ids)[64], int count, RecordQueue* replyQueue,
                   DeviceRoute route);
  int CancelImagesUpload(const char (*ids)[64], int count, RecordQueue* replyQueue,
                         DeviceRoute route);
  int CheckImagesUploadStatus(const char (*ids)[64], int count,
                              RecordQueue* replyQueue, DeviceRoute route);
  int UploadImages(const char (*ids)[64], int count, RecordQueue* replyQueue,
                   DeviceRoute route);
  // Entry index of the reply's "events" rows; -1 for a null record.
  int OnGetEvents(int commId, int index, struct AlarmEventRecord* record);
  int OnGetUnreadEventCount(int commId, int* count);
  // eventId QZW_ALARM_EVENT_ID_SIZE, url QZW_ALARM_IMAGE_URL_SIZE bytes.
  int OnCheckImagesUploadStatus(int commId, int index, char* eventId, char* url, int* status, int* progress);

  // Notify lists of the detection kinds (the table of
  // detect_kinds_table.h); sections in the route's channel form. A kind
  // outside a member's range is refused (-1) with nothing sent, also when
  // no field would be written. The linkage and push tests use the kind's
  // event bit within the low 32 bits of the masks.
  int SetDeviceEventAlarmEnabled(int sound, int light, int kind, int writeSound, int writeLight,
                                 RecordQueue* replyQueue, DeviceRoute route);
  int SetDeviceEventAlarmEnabledAll(int value, int kind, int writeSound, int writeLight, RecordQueue* replyQueue,
                                    DeviceRoute route);
  int SetSmartEventAlarmMode(int kind, int sound, int light, const struct LinkageCapabilityInfo* linkage,
                             RecordQueue* replyQueue, DeviceRoute route);
  // The switches that set writes for the kind: bit 1 sound, bit 2 light.
  static int SmartEventAlarmFields(int kind, const struct LinkageCapabilityInfo* linkage);
  // Motion without push support switches the channel's own push instead.
  int SetMsgPushEventTypeSwitch(int value, int kind, const struct SmartMsgPushCapabilityInfo* push, int64_t pushBits,
                                RecordQueue* replyQueue, DeviceRoute route);
  // A value below 0 is not written.
  int SetMotionNotifyList(int appValue, int clientValue, RecordQueue* replyQueue, DeviceRoute route);
  // The notify lists of eight kinds: push, sound and light (all required;
  // tamper: sound and light may be null). The push read's result.
  int OnGetParkingNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetPeopleNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetRegionEntranceNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetRegionExitingNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetSceneChangeNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetUnattendedBaggageNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light,
                                       DeviceRoute route);
  int OnGetVehicleNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  int OnGetTamperNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route);
  // Event enables, push overview, alarm sounds and the detections a device has (qzwcommhlipc_alarm_enables.cpp).
  // One combined get of the notify list of every kind (cry never) the
  // sound or light linkage names, each with its "sound_alarm_info" when
  // soundAlarmInfo is set; -1 for a null record or a linkage naming none.
  int GetMsgAlarmEventEnables(int soundAlarmInfo, const struct LinkageCapabilityInfo* linkage,
                              RecordQueue* replyQueue, DeviceRoute route);
  // The push plan of "chn1_msg_push_plan" and the notify list of every kind
  // the push capability or the push linkage names, in one get.
  int GetMsgPushInfos(const struct SmartMsgPushCapabilityInfo* push, const struct LinkageCapabilityInfo* linkage,
                      RecordQueue* replyQueue, DeviceRoute route);
  // Kinds 0 to 18: typeFlag set writes "sound_alarm_type", else
  // "sound_alarm_times", never both.
  int SetSmartEventAlarmAudioTypeOrPlayTimes(int kind, int typeFlag, int soundType, int playTimes,
                                             RecordQueue* replyQueue, DeviceRoute route);
  int GetAlarmAudioTypeCapability(RecordQueue* replyQueue, DeviceRoute route);
  // At most QZW_ALARM_AUDIO_TYPES sounds; OR of their reads; -1 for null.
  int OnGetAlarmAudioTypeCapability(int commId, struct AlarmAudioTypeCapabilityInfo* info);
  int GetSmartDetectionCapability(RecordQueue* replyQueue, DeviceRoute route);
  // The section in the channel form of channel and nvrForward; a kind the
  // reply lacks keeps its word. 0; -1 for a null record.
  int OnGetSmartDetectionCapability(int commId, struct SmartDetectionInfo* info, int channel, int nvrForward);
  // ---- end alarms, notify lists, arming schedules, message push and plans ----

  // ---- PTZ and motor moves, presets, tours and PTZ plans (qzwcommhlipc_ptz*.cpp) ----
  // Builders return the comm id or a negative code with nothing sent (a
  // refused value: the schema check's code). Floats travel as "%.6f" texts;
  // QZW_PTZ_NOT_GIVEN leaves a float out. "channel" goes into a section
  // only on a direct route to channel 2 or more; a recorder's forward
  // carries the channel itself. Readers return 0, the OR of their reads
  // (negative: a value was missing, its field kept), or -1 for a null
  // output; list readers keep to the caller's capacity.
  // Presets.
  int GetAllPresets(RecordQueue* replyQueue, DeviceRoute route);
  int GetPresetsByPage(int startId, int count, RecordQueue* replyQueue, DeviceRoute route);
  // Speeds below 0 are left out (the device's own speed).
  int GotoPreset(int presetId, float speedPan, float speedTilt, float speedZoom, RecordQueue* replyQueue,
                 DeviceRoute route);
  int ClearPreset(RecordQueue* replyQueue, DeviceRoute route);
  // id 0 or less: the device picks; name null: not sent; savePtz below 0: not sent.
  int SetPreset(int presetId, const char* name, int savePtz, RecordQueue* replyQueue, DeviceRoute route);
  int SetPresetConfig(int imageFreezeEnabled, float speed, RecordQueue* replyQueue, DeviceRoute route);
  int SetPresetIndex(int presetId, int index, RecordQueue* replyQueue, DeviceRoute route);
  // count 0 .. QZW_PRESET_REMOVE_MAX ids; -1 for a null list with count above 0.
  int RemovePreset(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route);
  // The rows of a list or page reply (the route's section), at most capacity
  // into entries; their number into *count (may be null).
  int OnGetAllPresets(int commId, QZWPresetEntry_s* entries, int capacity, int* count, DeviceRoute route);
  // The preset the device set: its id and name (nameSize bytes).
  int OnSetPreset(int commId, int* presetId, char* name, size_t nameSize);
  // Tours.
  int GetAllTours(RecordQueue* replyQueue, DeviceRoute route);
  // count 0 .. QZW_TOUR_MAX tour numbers; -1 for a null list.
  int GetSpecificTour(const int* tourNumbers, int count, RecordQueue* replyQueue, DeviceRoute route);
  int GetTourInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetScanTour(RecordQueue* replyQueue, DeviceRoute route);
  int AddTour(const char* name, int tourNumber, RecordQueue* replyQueue, DeviceRoute route);
  int ModifyTour(const TourDetailInfo* tour, RecordQueue* replyQueue, DeviceRoute route);
  int ClearTour(RecordQueue* replyQueue, DeviceRoute route);
  int DoQuickTour(RecordQueue* replyQueue, DeviceRoute route);
  // action 0 start, 1 stop, 2 pause.
  int OperateTour(int tourId, int action, RecordQueue* replyQueue, DeviceRoute route);
  int RemoveTour(const unsigned* tourNumbers, int count, RecordQueue* replyQueue, DeviceRoute route);
  int SetScanTour(const ScanTourInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  int SetTourConfig(int recurringTimes, int recurringDuration, int stayTime, RecordQueue* replyQueue,
                    DeviceRoute route);
  int SetTourInfo(int enabled, int tourType, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetAllTours(int commId, QZWTourEntry_s* entries, int capacity, int* count, DeviceRoute route);
  // name: QZW_PTZ_NAME_SIZE bytes.
  int OnAddTour(int commId, char* name);
  int OnGetScanTour(ScanTourInfo* out, int commId, DeviceRoute route);
  int OnGetTourInfo(TourModeInfo* out, int commId, DeviceRoute route);
  // The tours asked for by number into out (capacity records, at most
  // count of them filled; spots cut to QZW_TOUR_SPOTS).
  int OnGetSpecificTour(int commId, TourDetailInfo* out, int capacity, const int* tourNumbers, int count,
                        DeviceRoute route);
  // PTZ plans: the weekday lists of bits set in weekdayBits; a set names
  // each entry under the first day of its weekdays.
  int PTZGetPlan(int weekdayBits, RecordQueue* replyQueue, DeviceRoute route);
  int PTZSetPlan(const QZWPTZPLAN_s* entries, int count, RecordQueue* replyQueue, DeviceRoute route);
  // Window element of weekdaySection; weekdays is left to the caller.
  int OnGetPtzPlan(QZWPTZPLAN_s* out, int element, const char* weekdaySection, int commId);
  // Moves, stop, home position, calibration, park and capability.
  int PTZAbsoluteMove(float pan, float tilt, float zoom, float speedPan, float speedTilt, float speedZoom,
                      RecordQueue* replyQueue, DeviceRoute route);
  int PTZRelativeMove(float pan, float tilt, float zoom, float speedPan, float speedTilt, float speedZoom,
                      RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  // timeout -1: none sent.
  int PTZContinuousMove(float velocityPan, float velocityTilt, float velocityZoom, int timeout,
                        RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  int PTZStop(int pan, int tilt, int zoom, RecordQueue* replyQueue, DeviceRoute route);
  int SetHomePosition(int type, RecordQueue* replyQueue, DeviceRoute route);
  int GotoHomePosition(float speedPan, float speedTilt, float speedZoom, RecordQueue* replyQueue,
                       DeviceRoute route);
  int PTZManualCali(RecordQueue* replyQueue, DeviceRoute route);
  int ResetParkConfig(RecordQueue* replyQueue, DeviceRoute route);
  int PTZGetCapability(RecordQueue* replyQueue, DeviceRoute route);
  int GetPtzStatus(RecordQueue* replyQueue, DeviceRoute route);
  int GetParkConfig(RecordQueue* replyQueue, DeviceRoute route);
  int SetParkConfig(const ParkConfigInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  int DoPosition3D(const QZWPosition3D_s* rect, RecordQueue* replyQueue, DeviceRoute route);
  int PanoramaCloseUpAbsoluteMove(int channel, int x, int y, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetPtzCapability(PTZCapabilityInfo* out, int commId, int channel, int forward);
  // Reply values of comm "ptz" at (key, group) of commId: one number text
  // as a float, or elements 0 and 1 of a list into min and max. A value
  // the reply lacks leaves its field as it was; -1 then (the OR for a pair),
  // else 0.
  int GetPtzFloat(float* out, const char* key, const char* group, int commId);
  int GetPtzIntPair(IntRange* out, const char* key, const char* group, int commId);
  int GetPtzFloatPair(FloatRange* out, const char* key, const char* group, int commId);
  // Buffers of QZW_PTZ_FLOAT_TEXT_SIZE bytes; zoom read only withZoom.
  int OnGetPtzStatus(int commId, int withZoom, char* pan, char* tilt, char* zoom);
  int OnGetParkConfig(int commId, ParkConfigInfo* out, DeviceRoute route);
  // The motor drive.
  int MotorGetCapability(RecordQueue* replyQueue, DeviceRoute route);
  int MotorGetStatus(RecordQueue* replyQueue, DeviceRoute route);
  int MotorMove(int x, int y, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  int MotorMoveStep(int direction, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  int MotorMoveTo(int x, int y, RecordQueue* replyQueue, DeviceRoute route);
  int MotorSetConfig(int xSpeed, int ySpeed, int sustain, RecordQueue* replyQueue, DeviceRoute route);
  int MotorStop(RecordQueue* replyQueue, DeviceRoute route);
  int ManualCali(RecordQueue* replyQueue, DeviceRoute route);
  int OnMotorGetCapability(int commId, MotorCapabilityInfo* out, int channel, int forward);
  int OnMotorGetStatus(int commId, MotorStatusInfo* out, DeviceRoute route);
  // ---- end PTZ and motor moves, presets, tours and PTZ plans ----

  // ---- face and people galleries, face comparison, passenger flow and heat maps (qzwcommhlipc_gallery*.cpp) ----
  // Builders name no channel unless they take one: the route selects the
  // camera. Times of the face gallery go as integers, those of the people
  // gallery, passenger flow and heat map as decimal text; a value the member
  // leaves out is neither set nor sent. Comparison, family-face and merge
  // lists carry at most QZW_GALLERY_MAX_FACES entries (-1 otherwise).
  int GetFaceGallery(RecordQueue* replyQueue, DeviceRoute route);
  int GetFamilyFaces(int paged, int endIndex, RecordQueue* replyQueue, DeviceRoute route);
  int GetFamilyFace(int faceNumber, RecordQueue* replyQueue, DeviceRoute route);
  int GetStrangeFaces(int startIndex, int endIndex, RecordQueue* replyQueue, DeviceRoute route);
  int GetStrangeFaceById(int strangerFaceId, RecordQueue* replyQueue, DeviceRoute route);
  int GetFaceVideoList(int startIndex, int maxNum, int64_t startTime, int64_t endTime, RecordQueue* replyQueue,
                       DeviceRoute route);
  int GetFaceVideoListByFace(int family, int faceNumber, int startIndex, int maxNum, int64_t startTime,
                             int64_t endTime, RecordQueue* replyQueue, DeviceRoute route);
  int AddFamilyFaceFromStranger(const int32_t* strangerIds, int count, int forceAdd, int maxNumFlag,
                                RecordQueue* replyQueue, DeviceRoute route);
  int DeleteFamilyFaces(const int32_t* faceNumbers, int count, RecordQueue* replyQueue, DeviceRoute route);
  int GetFaceComparison(RecordQueue* replyQueue, DeviceRoute route);
  int GetFaceGroupInfo(int white, RecordQueue* replyQueue, DeviceRoute route);
  int GetGroupFaces(int white, RecordQueue* replyQueue, DeviceRoute route);
  // family[i] non-zero: numbers[i] is a family face, else a stranger id.
  int AddComparisonFace(int white, const char* name, const char* age, const char* gender, int forceAdd,
                        const int32_t* family, const int32_t* numbers, int count, RecordQueue* replyQueue,
                        DeviceRoute route);
  int DeleteComparisonFaces(int white, const int32_t* faceNumbers, int count, RecordQueue* replyQueue,
                            DeviceRoute route);
  // 0 with nothing sent when the camera has no AI enhancement.
  int GetAIEnhanceCapability(const QZWAIEnhanceFlags_s* flags, RecordQueue* replyQueue, DeviceRoute route);
  int GetPeopleGallery(RecordQueue* replyQueue, DeviceRoute route);
  int GetPeopleAttrCapability(RecordQueue* replyQueue, DeviceRoute route);
  int GetPeopleGalleryLatestDay(RecordQueue* replyQueue, DeviceRoute route);
  int GetDateByPeopleDetected(int64_t startDate, int64_t endDate, int startIndex, int maxNum,
                              RecordQueue* replyQueue, DeviceRoute route);
  int GetDateByPeopleId(int64_t startDate, int64_t endDate, const char* peopleId, int startIndex, int maxNum,
                        RecordQueue* replyQueue, DeviceRoute route);
  int GetPeopleById(int64_t startTime, int64_t endTime, const char* peopleId, int startIndex, int maxNum,
                    RecordQueue* replyQueue, DeviceRoute route);
  // filter may be null (no attribute asked for); a count above its array is refused.
  int GetPeopleListByAttr(const QZWPeopleAttr_s* filter, int64_t startTime, int64_t endTime, int startIndex,
                          int maxNum, RecordQueue* replyQueue, DeviceRoute route);
  int MergeVideoListById(const char* const* peopleIds, int count, RecordQueue* replyQueue, DeviceRoute route);
  // Channel lists: 0-based indexes (a negative one is channel 1), 1 to
  // QZW_GALLERY_MAX_INFO_CHANNELS of them.
  int GetPassengerFlowInfo(const int32_t* channels, int count, RecordQueue* replyQueue, DeviceRoute route);
  int GetPassengerFlow(int channel, int accuracy, int64_t startTime, int64_t endTime, RecordQueue* replyQueue,
                       DeviceRoute route);
  int GetHeatmapInfo(const int32_t* channels, int count, RecordQueue* replyQueue, DeviceRoute route);
  int GetHeatmap(int channel, int64_t startTime, int64_t endTime, RecordQueue* replyQueue, DeviceRoute route);

  int SetFaceComparisonEnabled(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetFaceComparisonMode(int mode, RecordQueue* replyQueue, DeviceRoute route);
  int SetFaceComparisonAlarmSource(int alarmSource, RecordQueue* replyQueue, DeviceRoute route);
  int SetFaceGallerySwitch(int cloud, int enabled, RecordQueue* replyQueue, DeviceRoute route);
  // faceNumber 1..QZW_GALLERY_FAMILY_FACE_MAX.
  int SetFamilyFaceComment(int faceNumber, const char* comment, RecordQueue* replyQueue, DeviceRoute route);
  int SetStrangeFaceComment(int strangerFaceId, const char* comment, RecordQueue* replyQueue, DeviceRoute route);
  int SetFaceGroupAlarm(int white, int setSound, int setLight, int soundEnabled, int lightEnabled,
                        RecordQueue* replyQueue, DeviceRoute route);
  int SetFaceGroupMsgPush(int white, int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetPeopleGallerySwitch(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  // count 1..QZW_GALLERY_MAX_FLOW_SET_CHANNELS settings for as many channels.
  int SetPassengerFlowSetting(const QZWPassengerFlowSetting_s* settings, const int32_t* channels, int count,
                              RecordQueue* replyQueue, DeviceRoute route);
  int SetHeatmapSwitch(const int32_t* enabled, const int32_t* channels, int count, RecordQueue* replyQueue,
                       DeviceRoute route);

  // Readers: 0, or the OR of the reads (negative when a value was missing),
  // -1 for a null output. List readers store at most the capacity given.
  int OnGetFaceGallery(int commId, int32_t* cloudEnabled, int32_t* enabled);
  int OnGetFaceComparison(int commId, int32_t* enabled, int32_t* mode, int32_t* alarmSource);
  int OnGetFaceGroupInfo(int commId, QZWFaceGroupInfo_s* info, int white);
  int OnGetGroupFaceTotal(int commId, int32_t* total);
  // Faces of the list's JSON text, at most capacity; their number in *count
  // (may be null). 0 also for an empty or unreadable text (no faces).
  int OnGetGroupFaces(int commId, QZWFaceComparisonFaceInfo_s* faces, int capacity, int white, int* count);
  int OnGetFamilyFaces(int commId, QZWFamilyFaceInfo_s* faces, int capacity, int* count);
  int OnGetFamilyFace(int commId, QZWFamilyFaceInfo_s* face, int faceNumber);
  int OnGetStrangeFaces(int commId, QZWFamilyFaceInfo_s* faces, int capacity, int* count);
  // media: capacity entries, *mediaCount read; family and stranger lists
  // each of listCapacity entries.
  int OnGetFaceVideoList(int commId, QZWFaceMediaInfo_s* media, int capacity, int* mediaCount, int32_t* restNum,
                         QZWFamilyFaceInfo_s* family, int* familyCount, QZWFamilyFaceInfo_s* strangers,
                         int* strangerCount, int listCapacity);
  int OnGetFaceVideoListByFace(int commId, int32_t* restNum, QZWFaceMediaInfo_s* media, int capacity, int* count);
  // dates: capacity texts of dateSize bytes each.
  int OnGetFaceMediaDates(int commId, char* dates, size_t dateSize, int capacity, int* count);
  int OnGetFaceSecName(int commId, int32_t* numbers, int capacity, int stranger, int* count);
  int OnGetAIEnhanceCapability(int commId, QZWAIEnhanceCapability_s* cap, int channel, int forward);
  int OnGetHeatmapSize(int commId, int32_t* channel, int32_t* height, int32_t* width);
  int OnGetHeatmapInfo(int commId, int32_t* enabled, const int32_t* channels, int count);
  // At most size values; *hasValues 1 when the reply holds any.
  int OnGetHeatmapValues(int commId, int32_t* values, int size, int32_t* hasValues, int32_t* originMax);
  int OnGetPassengerFlowInfo(int commId, QZWPassengerFlowSetting_s* settings, const int32_t* channels, int count);
  int OnGetPassengerFlow(int commId, int64_t* in, int64_t* out, int element);
  int OnGetPeopleGallery(int commId, int32_t* enabled);
  int OnGetPeopleAttrCapability(int commId, QZWPeopleAttr_s* cap);
  int OnGetPeopleList(int commId, QZWPeopleEntry_s* entries, int capacity, int* count);
  int OnMergeVideoListById(int commId, QZWPeopleEntry_s* entry);
  int OnGetPeopleVideoList(int commId, QZWPeopleVideoEntry_s* entries, int capacity, int* count, int32_t* total,
                           int32_t* rest);
  int OnGetPeopleDateList(int commId, char* dates, size_t dateSize, int capacity, int* count, int32_t* total,
                          int32_t* rest);
  // day: QZW_GALLERY_DAY_SIZE bytes.
  int OnGetPeopleGalleryLatestDay(int commId, char* day, int32_t* total);
  int OnGetStrangeFaceById(int commId, QZWFamilyFaceInfo_s* info);
  // ---- end face and people galleries, face comparison, passenger flow and heat maps ----

  // ---- audio, greetings, ring tones, combined settings loads and display devices (qzwcommhlipc_audio*.cpp) ----
  // Speaker and microphone ("audio_config"), what the audio hardware can
  // do ("audio_capability"), per channel where a channel index is given
  // (0-based: index 0 is chn1_).
  int GetAudioConfig(RecordQueue* replyQueue, DeviceRoute route);
  // Neither flag: 0, nothing sent.
  int GetAudioCapability(int microphone, int speaker, RecordQueue* replyQueue, DeviceRoute route);
  int GetAudioMicrophone(int channelIndex, RecordQueue* replyQueue, DeviceRoute route);
  int GetAudioSpeaker(int channelIndex, RecordQueue* replyQueue, DeviceRoute route);
  // withInputDevice 0 leaves "input_device_type" out.
  int SetMicAudioConfig(const AudioChannelConfig* config, int withInputDevice, RecordQueue* replyQueue,
                        DeviceRoute route);
  int SetMicrophoneVolume(int volume, RecordQueue* replyQueue, DeviceRoute route);
  int SetSpeakerAudioConfig(const AudioChannelConfig* config, RecordQueue* replyQueue, DeviceRoute route);
  int SetSpeakerVolume(int volume, RecordQueue* replyQueue, DeviceRoute route);

  // Audio files: the audio library, the greeter's own tables and the
  // user-defined alarm sounds. Arrays of count entries; -1 for a null array.
  int GetAudioLibDevPre(RecordQueue* replyQueue, DeviceRoute route);
  int GetAudioLibUsrDef(RecordQueue* replyQueue, DeviceRoute route);
  int GetGreeterUsrDef(RecordQueue* replyQueue, DeviceRoute route);
  int GetUserDefAudioList(RecordQueue* replyQueue, DeviceRoute route);
  // Entries whose id text is null are left out.
  int DeleteAudioLibAudio(const int* types, const char* const* ids, int count, RecordQueue* replyQueue,
                          DeviceRoute route);
  int DeleteGreeterAudio(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route);
  int DeleteUserDefAudio(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route);
  // Entries whose name is null are left out.
  int ModifyAudioLibName(const int* ids, const char* const* names, int count, RecordQueue* replyQueue,
                         DeviceRoute route);
  // greeter 1: the greeter's files, else the alarm sounds.
  int ModifyUserDefAudioName(int greeter, const int* ids, const char* const* names, int count,
                             RecordQueue* replyQueue, DeviceRoute route);
  // Test plays; force 1 plays even when the device is busy. -1 for a null id
  // text; a greeter id below 1 is left out (the device plays its current one).
  int TestAudioLibAudio(const char* idText, int type, int force, RecordQueue* replyQueue, DeviceRoute route);
  int TestGreeterAudio(int id, int force, RecordQueue* replyQueue, DeviceRoute route);
  int TestUserDefAudio(int id, int force, RecordQueue* replyQueue, DeviceRoute route);
  int TestRingtoneAudio(int id, int force, RecordQueue* replyQueue, DeviceRoute route);

  // Greeter settings of the route's channel (chn1_ for channel 1, no
  // channel or a request a recorder forwards, chn<n>_ otherwise).
  int GetGreeterCtrl(RecordQueue* replyQueue, DeviceRoute route);
  int SetGreeterCtrl(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetGreeterMute(const GreeterMuteConfig* mute, RecordQueue* replyQueue, DeviceRoute route);
  int SetGreeterLine(const GreeterLine* line, RecordQueue* replyQueue, DeviceRoute route);
  int SetGreeterVolume(int volume, RecordQueue* replyQueue, DeviceRoute route);
  // A negative id leaves that sound out; with the library flag the sounds
  // are "<libraryId>,<id>" references.
  int SetGreeterAudio(int useLibrary, int libraryId, int enterId, int leaveId, RecordQueue* replyQueue,
                      DeviceRoute route);
  // enabled above 0 sends the plan item too.
  int SetGreeterPlan(const QZWPlan_s* plan, int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetVideoMessage(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetVoiceControl(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int GetVoiceControl(RecordQueue* replyQueue, DeviceRoute route);
  int GetRingtone(RecordQueue* replyQueue, DeviceRoute route);
  int SetRingTone(int volume, int selected, RecordQueue* replyQueue, DeviceRoute route);

  // Audio alarm clock plans, rows plan_<planNumber>.
  int GetAudioAlarmClockCapability(RecordQueue* replyQueue, DeviceRoute route);
  int GetAudioAlarmClockPlans(RecordQueue* replyQueue, DeviceRoute route);
  int AddAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan, RecordQueue* replyQueue, DeviceRoute route);
  int ModifyAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan, RecordQueue* replyQueue, DeviceRoute route);
  int DeleteAudioAlarmClockPlans(const int* planNumbers, int count, RecordQueue* replyQueue, DeviceRoute route);

  // Parsers. A null record is skipped where it may be null; fields whose
  // value the reply lacks keep what the caller put there; the result is the
  // OR of the reads (0 all found).
  int OnGetAudioConfig(int commId, AudioChannelConfig* speaker, AudioChannelConfig* microphone);
  // List counts are the values the reply holds, capped to the record's room.
  int OnGetAudioCapability(int commId, SpeakerCapabilityInfo* speaker, MicrophoneCapabilityInfo* microphone);
  int OnGetAudioMicrophone(int commId, AudioChannelConfig* config, int channelIndex);
  int OnGetAudioSpeaker(int commId, AudioChannelConfig* config, int channelIndex);
  int OnGetAudioLibDevPre(AudioLibFile* files, int count, int commId);
  int OnGetAudioLibUsrDef(AudioLibFile* files, int count, int commId);
  int OnGetGreeterDevPre(QZWGreeterFile_s* files, int count, int commId);
  int OnGetGreeterUsrDef(QZWGreeterFile_s* files, int count, int commId);
  // fromLibrary: the audio library's table (its id texts must be numbers,
  // else -1), else the greeter's; preset: the device's presets (kind 3),
  // else the user's (kind 2).
  int OnGetAudioFiles(int fromLibrary, int preset, QZWGreeterFile_s* files, int count, int commId);
  int OnGetGreeterCtrl(int* enabled, int commId, DeviceRoute route);
  // libraryRefs: the sounds are "<type>,<id>" texts (-1 when one is not).
  int OnGetGreeterAudio(int libraryRefs, GreeterAudioInfo* info, int commId, DeviceRoute route);
  int OnGetGreeterLine(GreeterLineInfo* line, int commId, DeviceRoute route);
  int OnGetGreeterMute(GreeterMuteInfo* mute, int commId, DeviceRoute route);
  int OnGetGreeterPlan(GreeterPlanInfo* plan, int* enabled, int commId, DeviceRoute route);
  // The whole reply of LoadGreeterConfig; every part is read.
  int OnLoadGreeterConfig(int useLibrary, int* enabled, GreeterAudioInfo* audio, GreeterMuteConfig* mute,
                          GreeterLine* line, GreeterPlanInfo* plan, int* planEnabled, QZWGreeterFile_s* files,
                          int count, int commId, DeviceRoute route);
  // The rows of a ring tone list (count from the "name" values) and the
  // volume and selected tone; -1 for a null output or count 0.
  int OnGetRingtone(int commId, int* volume, int* selected, QZWRingTone_s* tones, int count);
  // At most capacity entries are written; *count gets the number written.
  int OnGetUserDefAudioList(int commId, UserDefAudioEntry* entries, int capacity, int* count);
  int OnGetVideoMessage(int* enabled, int commId);
  int OnGetVoiceControl(int commId, int* enabled);
  // The number text of "plan_num" read as a number: -1 when it is none.
  int OnGetAudioAlarmClockCapability(int* planNum, int commId);
  int OnGetAudioAlarmClockPlanCount(int commId);
  // Appends one record per row (the list owns them), a failed read too.
  int OnGetAudioAlarmClockPlans(QZArrayList<QZWAudioAlarmClockPlan_s>* list, int count, int commId);

  // Combined gets: one request names every module and section a page needs.
  int LoadDeviceControlInfo(const ModuleSpecInfo* spec, RecordQueue* replyQueue, DeviceRoute route);
  // -1 for a null index array or a count of 0 or above 20.
  int LoadGreeterConfig(int useLibrary, const int* channelIndexes, int count, RecordQueue* replyQueue,
                        DeviceRoute route);
  int LoadDisplayDeviceSettings(int display, int disk, int wan, RecordQueue* replyQueue, DeviceRoute route);
  int LoadIPCSettings(int cloudList, const ModuleSpecInfo* spec, int storageApi2, int passengerFlow, int heatMap,
                      int greeter, int faceComparison, int faceGallery, int linkageBits, RecordQueue* replyQueue,
                      DeviceRoute route);
  // flags: the 18 detection kinds, intrusion first.
  int LoadSmartDetectionSettings(const int32_t* flags, RecordQueue* replyQueue, DeviceRoute route);
  int LoadStorageAssistantInfo(int storageApi2, int perChannel, int singleChannel, RecordQueue* replyQueue,
                               DeviceRoute route);
  int LoadStorageInfo(int storage, int storageApi2, RecordQueue* replyQueue, DeviceRoute route);
  int LoadTourInfos(int scanTour, int plan, RecordQueue* replyQueue, DeviceRoute route);

  // A device with a screen ("display") and its weather forecast.
  int GetScreen(RecordQueue* replyQueue, DeviceRoute route);
  int GetScreenSaver(RecordQueue* replyQueue, DeviceRoute route);
  int GetSmartAwake(RecordQueue* replyQueue, DeviceRoute route);
  int GetDisplayPolling(RecordQueue* replyQueue, DeviceRoute route);
  int GetScreenSaverPicInfo(int firstPicId, int count, RecordQueue* replyQueue, DeviceRoute route);
  // -1 for a null array or a count below 1.
  int DelScreenSaverPics(const int* picIds, int count, RecordQueue* replyQueue, DeviceRoute route);
  int SetPollingConfig(int enable, int interval, RecordQueue* replyQueue, DeviceRoute route);
  int SetScreenParam(int brightness, int stretchMode, RecordQueue* replyQueue, DeviceRoute route);
  int SetScreenSaver(int mode, int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetSmartAwake(int enable, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetDisplayPolling(int commId, int* enable, int* interval);
  int OnGetScreen(int commId, int* brightness, int* stretchMode);
  int OnGetScreenSaver(int commId, int* mode, int* enabled, int* basePicId, int* picTotalCount, int* picFreeSize,
                       int* picTotalSize);
  int OnGetSmartAwake(int commId, int* enable);
  // path: QZW_DISPLAY_PATH_SIZE bytes (a longer path is cut there).
  int OnGetScreenSaverPicInfo(int commId, char* path, QZWSaverPicInfo_s* pictures, int count, int* nextPicId);
  int GetWeatherForecastCapability(RecordQueue* replyQueue, DeviceRoute route);
  int GetWeatherForecastInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetWeatherForecastPlans(RecordQueue* replyQueue, DeviceRoute route);
  int SetWeatherForecastInfo(int enabled, const char* cityId, RecordQueue* replyQueue, DeviceRoute route);
  int SetWeatherForecastPlans(const WeatherForecastPlanInfo* plans, int count, RecordQueue* replyQueue,
                              DeviceRoute route);
  int OnGetWeatherForecastCapability(int* planNum, int commId);
  // cityId: QZW_WEATHER_CITY_SIZE bytes.
  int OnGetWeatherForecastInfo(int* enabled, char* cityId, int commId);
  // As many records as the reply's "enabled" values; the caller sizes
  // plans from the same count (capacity).
  int OnGetWeatherForecastPlans(WeatherForecastPlanInfo* plans, int capacity, int commId);
  // ---- end audio, greetings, ring tones, combined settings loads and display devices ----

  // ---- image settings, video streams, on-screen display, covers and regions (qzwcommhlipc_image*.cpp) ----
  // Builders return the comm id, a negative code with nothing sent, or
  // IMAGE_REQ_NOT_SENT when the arguments name nothing to send. Sections of
  // a recorder's channel are named by the builder itself (the recorder form:
  // "chn<n>_<section>" sent to the recorder, not forwarded). Parsers return
  // the OR of their reads (-1 for a null record) and leave a word whose
  // value is absent as it was.
  // The scene section of a scene kind: 1 day, 2 night, 3 autoday,
  // 4 autonight, 5 shedday, 6 shednight, any other common; and its
  // area-compensation list (day and night share the common one).
  static const char* ImageSceneName(int sceneKind);
  static const char* AreaCompensationSectionName(int sceneKind);
  int GetImageSwitch(RecordQueue* replyQueue, DeviceRoute route);
  int GetImageSwitchInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetImageOption(int sceneKind, RecordQueue* replyQueue, DeviceRoute route, int withArea);
  int GetVideoCommon(RecordQueue* replyQueue, DeviceRoute route);
  int GetLedConfig(RecordQueue* replyQueue, DeviceRoute route);
  int GetLensMask(RecordQueue* replyQueue, DeviceRoute route);
  // The switch section of channel (recorder: chn<channel>_switch).
  int OnGetImageSwitch(int commId, ImageSwitchInfo* info, int channel, int recorder);
  // out: IMAGE_FLICKER_TEXT_SIZE bytes.
  int OnGetImageFlicker(int commId, char* out);
  // The scene section as GetImageOption named it for route, and the first
  // rectangle of its area list; regionCount is the list's length. Keys the
  // firmware lacks are skipped; -1 when the answer holds none of the scene.
  int OnGetImageOption(int commId, int sceneKind, ImageOptionInfo* info, DeviceRoute route);
  int OnGetSensorFramerate(int commId, FlickerSettingInfo* info);
  int OnGetLedConfig(int commId, int* enabled);
  int OnGetLensMask(int commId, int* enabled, DeviceRoute route);
  // luma, contrast, saturation, sharpness above 0 are set in the day, night
  // and common sections.
  int SetImageCommon(int luma, int contrast, int saturation, int sharpness, RecordQueue* replyQueue,
                     DeviceRoute route);
  // One setting (ImageOptionKind) of the scene's section.
  int SetImageOption(const ImageOptionInfo* info, int optionKind, RecordQueue* replyQueue, DeviceRoute route,
                     int sceneKind, int expLevelSupported, int smartIrSupported);
  // count (0..IMAGE_AREA_REGIONS) rectangles into the scene's area list.
  int SetAreaCompensationRegions(int count, const RegionRect* regions, RecordQueue* replyQueue, DeviceRoute route,
                                 int sceneKind);
  // mask bit 1 the flip, bit 2 the rotation.
  int SetImageFlipRotate(const ImageSwitchInfo* info, int mask, RecordQueue* replyQueue, DeviceRoute route);
  int SetImageAllSwitch(const ImageSwitchInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  int SetNightVisionMode(const ImageSwitchInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  int SetWideDynamic(int useWideDynamicKey, int enable, int wdGain, RecordQueue* replyQueue, DeviceRoute route);
  int SetWhiteLampLevel(int smartWtlMode, int level, int smartPath, RecordQueue* replyQueue, DeviceRoute route);
  int SetImageFlicker(const char* flicker, RecordQueue* replyQueue, DeviceRoute route);
  int OnSetImageFlicker(int commId);
  int SetSensorFramerate(const FlickerSettingInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  int OnSetSensorFramerate(int commId);
  int SetLedStatus(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int SetLensMask(int enabled, RecordQueue* replyQueue, DeviceRoute route);

  // Streams. The stream setters take the route before the queue.
  int GetVideoStreams(RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  int GetVideoConf(RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  // One stream section of "video" into info: the encoder name as 1 H.264
  // (any name but H265/h265) or 2 H.265, the bit rate text as a number.
  int OnGetVideoStream(int commId, VideoStreamInfo* info, const char* section);
  // main and minor (either may be null) from the route's stream sections.
  int OnGetVideoStreamPair(int commId, VideoStreamInfo* main, VideoStreamInfo* minor, DeviceRoute route);
  // kind 0 main_conf, 1 minor_conf: at most IMAGE_VIDEO_CAP_ENTRIES
  // resolutions, the standard frame rates (coded) and bit rates in range.
  int OnGetVideoConf(int commId, VideoCapabilityInfo* info, int kind, DeviceRoute route);
  int SetVideoStream(const VideoStreamInfo* main, const VideoStreamInfo* minor, DeviceRoute route,
                     int smartCodecSupported, RecordQueue* replyQueue);
  // A recorder channel's streams: on a route to the channel (forwarded) the
  // camera's plain main and minor, as the get of that channel reads them;
  // on a route to the recorder itself its chn<index + 1>_ sections.
  int SetNVRVideoStream(const VideoStreamInfo* main, const VideoStreamInfo* minor, unsigned channelIndex,
                        DeviceRoute route, int smartCodecSupported, RecordQueue* replyQueue);
  int SetVideoForceIframe(const char* streamType, RecordQueue* replyQueue, DeviceRoute route);
  // stream 0 main, 1 minor; any other stream: IMAGE_REQ_NOT_SENT.
  int GetMulticast(RecordQueue* replyQueue, DeviceRoute route, int stream);
  int SetMulticast(int stream, const MulticastInfo* info, RecordQueue* replyQueue, DeviceRoute route);
  // -1 for a null record, IMAGE_REQ_NOT_SENT for another stream (nothing
  // read), else the OR of the reads.
  int OnGetMulticast(int commId, MulticastInfo* info, int stream);
  // 65536 + rate: the device's code of a frame rate.
  static int FrameRateCode(int rate);

  // On-screen display. cameraFlag / plainSections: a camera's own sections
  // (chn<n>_ from channel 2) rather than a recorder channel's.
  int GetVideoOSD(int cameraFlag, int channelIndex, RecordQueue* replyQueue, DeviceRoute route,
                  int* outPassthroughId);
  int OnGetOSDPosition(int commId, OsdItemPosition* item, const char* section);
  // labelCount: at most IMAGE_OSD_LABELS labels are read; a label text is
  // cut to its field on a character boundary.
  int OnGetVideoOSD(int commId, VideoOSDInfo* info, int plainSections, unsigned channelIndex, int labelCount);
  // How many labels a camera's OSD answer holds, at most the record's
  // three (0 for none); for a recorder's channel the record's three, whose
  // texts are read while they last.
  int OnGetVideoOSDLabelCount(int commId, int plainSections, unsigned channelIndex);
  int SetVideoOSD(const VideoOSDInfo* info, int plainSections, unsigned channelIndex, RecordQueue* replyQueue,
                  DeviceRoute route, int* outPassthroughId, int labelCount);

  // Privacy cover, regions of interest.
  int EnableCover(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int GetCoverRegions(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetCoverRegions(int commId, CoverRegionInfo* info, DeviceRoute route);
  // count (0..IMAGE_COVER_REGIONS) rectangles.
  int SetCoverRegions(int count, const RegionRect* regions, RecordQueue* replyQueue, DeviceRoute route);
  int EnableROI(int mainEnabled, int minorEnabled, RecordQueue* replyQueue, DeviceRoute route);
  int GetROIRegions(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetROIRegions(int commId, ROIRegionInfo* main, ROIRegionInfo* minor);
  // Counts 0..IMAGE_ROI_REGIONS each: the records hold one region a stream.
  int SetROIRegions(int mainCount, const RegionRect* mainRegions, const int* mainLevels, int minorCount,
                    const RegionRect* minorRegions, const int* minorLevels, RecordQueue* replyQueue,
                    DeviceRoute route);
  // Capabilities of the device or a recorder's channel, and single-switch gets.
  // The scene-mode list flag of chn<route.channel>_image_list (the
  // recorder's own section: route.channel goes to -1).
  int GetImageCapability(RecordQueue* replyQueue, DeviceRoute route);
  // listSceneMode from chn<channel>_image_list; -1 for a null record, else 0.
  int OnGetImageSceneMode(int commId, ImageSwitchInfo* info, int channel);
  // chn<index + 1>_main, _minor and the two resolution lists, to the
  // recorder itself.
  int GetVideoCapability(int channelIndex, RecordQueue* replyQueue, DeviceRoute route);
  int GetVideoStreamCapability(RecordQueue* replyQueue, DeviceRoute route);
  // stream 1 minor, 2 third, any other main, of chn<index + 1>_.
  int OnGetVideoStreams(int commId, VideoStreamInfo* info, int stream, int channelIndex);
  // The standard frame rates (coded) and bit rates within the stream's
  // limits, the codecs, and at most IMAGE_VIDEO_CAP_ENTRIES resolutions in
  // their numbered order (an entry out of order is passed over).
  int OnGetVideoCapability(int commId, VideoCapabilityInfo* info, int stream, int channelIndex);
  int GetOsdCapability(RecordQueue* replyQueue, DeviceRoute route);
  int GetCoverInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetCoverInfo(int* enabled, int commId, int instance);
  int GetROIInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetROIInfo(int* enabled, int commId, int instance);
  int GetVideoMessage(RecordQueue* replyQueue, DeviceRoute route);
  // A get of the network module's "loopback" group. The device schema has
  // no such group, so the comm core draws no comm id and nothing is sent:
  // the negative code of the send path.
  int GetLoopback(RecordQueue* replyQueue, DeviceRoute route);
  // On-screen display label control (qzwcommhlipc_image_osdctl.cpp).
  // Sets x_coor, y_coor, enabled (1 when the entry's byte is non-zero) and,
  // when text is not null, text of section in module OSD under commId; the
  // OR of the setter results. Sends nothing: the caller sends the request.
  int SetOSDLabel(int commId, const char* section, const OsdItemPosition* label, const char* text);
  // ---- end image settings, video streams, on-screen display, covers and regions ----

  // ---- system, time, logs, network and names, ports, reboot and clock (qzwcommhlipc_system*.cpp) ----
  // Builders return the comm id, or a negative code with nothing sent: a
  // refused value gives the schema check's code, a null record or a kind
  // the device does not know QZWCOMMHLIPC_ERR (never an id that no reply
  // would answer). Parsers take the comm id first; a value the reply lacks
  // leaves its field as it was. The records are those of
  // qzwcommhlipc_system_records.h.
  // System (qzwcommhlipc_system.cpp): "null ( reboot )", "null ( reset )"
  // (the factory reset), the reset of one configuration area (1 OSD, 2
  // video, 3 ROI, 4 upnpc, 5 firewall, 6 privacy_mask, 7 audio_config,
  // any other "image"), the name (kind 0 "sys" dev_alias, 1 "basic"
  // dev_name), the first-setup flag and the "sys" read.
  int Reboot(RecordQueue* replyQueue, DeviceRoute route);
  int Reset(RecordQueue* replyQueue, DeviceRoute route);
  int RecoverConfig(int area, RecordQueue* replyQueue, DeviceRoute route);
  static const char* RecoveryConfigName(int area);
  int SetDeviceAlias(int kind, const char* name, RecordQueue* replyQueue, DeviceRoute route);
  int SetQuicksetDone(int done, RecordQueue* replyQueue, DeviceRoute route);
  int GetSysSection(RecordQueue* replyQueue, DeviceRoute route);
  // The alias; with allFields also is_factory, quickset_done, hostname.
  int OnGetSystemSys(int commId, struct QZWDeviceSys_s* record, int allFields);
  // Time (qzwcommhlipc_system_time.cpp): source (0 ntp, 1 manual), manual
  // date, zone, NTP server, daylight saving, and their reads.
  int SetTimingMode(int mode, RecordQueue* replyQueue, DeviceRoute route);
  int SetDate(int secondsFrom1970, RecordQueue* replyQueue, DeviceRoute route);
  int SetTimezone(const char* zoneId, const char* timezone, RecordQueue* replyQueue, DeviceRoute route);
  int SetNtpServer(const char* server, RecordQueue* replyQueue, DeviceRoute route);
  int SetDSTInfo(const struct QZWDstConfig_s* dst, RecordQueue* replyQueue, DeviceRoute route);
  int GetClockStatus(RecordQueue* replyQueue, DeviceRoute route);
  int GetClockInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetDSTInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetClockStatus(int commId, int* seconds);
  int OnGetClockInfo(int commId, struct QZWClockInfo_s* clock);
  int OnGetDSTInfo(int commId, struct QZWDstConfig_s* dst);
  // Timed reboot, failed-login lock and platform binding (qums 1: module
  // "qums_config", else "cloud_config"); system_settings file.
  int SetTimingReboot(const struct QZWTimingReboot_s* plan, RecordQueue* replyQueue, DeviceRoute route);
  int GetTimingReboot(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetTimingReboot(int commId, struct QZWTimingReboot_s* plan);
  int SetUnusualDetection(const struct QZWLoginLock_s* lock, RecordQueue* replyQueue, DeviceRoute route);
  int GetUnusualDetection(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetUnusualDetection(int commId, struct QZWLoginLock_s* lock);
  int SetPlatformBound(const struct QZWPlatformBind_s* bind, int qums, RecordQueue* replyQueue, DeviceRoute route);
  int GetPlatformBound(int qums, RecordQueue* replyQueue, DeviceRoute route);
  // "enable" is taken only when it is 0 or 1.
  int OnGetPlatformBound(int commId, struct QZWPlatformBind_s* bind, int qums);
  // Logs (qzwcommhlipc_system_logs.cpp): clear, prepare a download (its
  // address read by OnGetDownloadUrl, QZW_LOG_URL_SIZE bytes) and read
  // one page of at most QZW_LOG_LINES_PER_PAGE lines.
  int CleanSyslog(RecordQueue* replyQueue, DeviceRoute route);
  int DownloadLogs(int startTime, int endTime, int type, RecordQueue* replyQueue, DeviceRoute route);
  int ReadLogs(const struct QZWLogQuery_s* query, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetDownloadUrl(int commId, char* url);
  int OnReadLogs(int commId, struct QZWLogPage_s* page, int pageNum);

  // Network (qzwcommhlipc_network*.cpp). WAN by kind, the switch to DHCP
  // (set, then GetDhcpIp until OnSetWanDhcp reads result 1, then
  // ReleaseStaticIp), PPPoE connect (1) and disconnect (0).
  int SetWanPppoe(const struct QZWWanPppoe_s* config, RecordQueue* replyQueue, DeviceRoute route);
  int SetWanStatic(const struct QZWWanStatic_s* config, RecordQueue* replyQueue, DeviceRoute route);
  int SetWanDhcp(const struct QZWWanDhcp_s* config, RecordQueue* replyQueue, DeviceRoute route);
  int ModifyStaticIP(int wanType, uint32_t ipaddr, uint32_t netmask, RecordQueue* replyQueue, DeviceRoute route);
  int GetDhcpIp(RecordQueue* replyQueue, DeviceRoute route);
  int ReleaseStaticIp(RecordQueue* replyQueue, DeviceRoute route);
  int ChangeWanStatus(int operate, RecordQueue* replyQueue, DeviceRoute route);
  int GetWanStatus(RecordQueue* replyQueue, DeviceRoute route);
  // kind: QZWWanKind; any other value asks for the common "wan" section.
  int GetWanType(int kind, RecordQueue* replyQueue, DeviceRoute route);
  int GetConnectionType(RecordQueue* replyQueue, DeviceRoute route);
  // record: the QZWWan*_s of the kind (QZWWanPort_s for the common one).
  int OnGetWanType(int commId, int kind, void* record);
  int OnGetWanStatus(int commId, struct QZWWanStatus_s* status);
  int OnSetWanDhcp(int commId, struct QZWWanDhcp_s* config);
  int OnGetConnectionType(int commId, struct QZWConnectionInfo_s* info);
  // Ports: RTSP and media in "cet", the web port in "uhttpd" (listen_https
  // when httpsSupport is exactly 1). UPnP: mapping kind 0 uhttpd, 1 rtsp,
  // 3 vhttpd.
  int SetCetPorts(const struct QZWDevicePorts_s* ports, RecordQueue* replyQueue, DeviceRoute route);
  int SetUhttpdPort(const struct QZWDevicePorts_s* ports, RecordQueue* replyQueue, DeviceRoute route);
  int GetCetPorts(RecordQueue* replyQueue, DeviceRoute route);
  int GetUhttpdPort(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetCetPorts(int commId, struct QZWDevicePorts_s* ports);
  int OnGetUhttpdPort(int commId, struct QZWDevicePorts_s* ports);
  // The port sets' answers carry no values: 0, the answer's result code is
  // the whole outcome.
  int OnSetCetPorts(int commId);
  int OnSetUhttpdPort(int commId);
  int SetUpnpPort(int extPort, int kind, RecordQueue* replyQueue, DeviceRoute route);
  int SetUpnpcInfo(struct QZWUpnpcInfo_s info, RecordQueue* replyQueue, DeviceRoute route);
  int GetUpnpcInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetUpnpcStatus(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetUpnpcInfo(int commId, struct QZWUpnpcInfo_s* info);
  // Mappings 0, 1 and 3 of the reply into the record's three entries.
  int OnGetUpnpcStatus(int commId, struct QZWUpnpStatus_s* status);
  // The firewall (qzwcommhlipc_network_firewall.cpp). list: QZWFirewallList.
  // An entry's section must be blacklist_<n> or whitelist_<n>, n 1-16; the
  // delete's indexes (at most QZW_FIREWALL_ENTRIES, each below it) are the
  // entries' places as OnGetFirewall read them.
  int GetFirewall(RecordQueue* replyQueue, DeviceRoute route);
  int SetFirewallStatus(int enabled, int filterMode, RecordQueue* replyQueue, DeviceRoute route);
  int SetFirewallEntry(const struct QZWFirewallEntry_s* entry, RecordQueue* replyQueue, DeviceRoute route);
  int AddFirewallEntry(int list, int index, const struct QZWFirewallEntry_s* entry, RecordQueue* replyQueue,
                       DeviceRoute route);
  int DeleteFirewallEntries(const int* indexes, int list, int count, RecordQueue* replyQueue, DeviceRoute route);
  // Counts are cut to QZW_FIREWALL_ENTRIES; the entries past them are not read.
  int OnGetFirewall(int commId, struct QZWFirewallConfig_s* config);
  // The camera's access point and the media encryption switch's read.
  int GetDefaultAp(RecordQueue* replyQueue, DeviceRoute route);
  int SetApStatus(int status, RecordQueue* replyQueue, DeviceRoute route);
  int SetDefaultApKey(const char* key, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetDefaultAp(int commId, struct QZWWlanDefaultAp_s* ap);
  int GetMediaEncrypt(RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId);
  int OnGetMediaEncrypt(int commId, int* enabled);
  // What the device offers (qzwcommhlipc_system_spec.cpp): the module document
  // and the capability sections it announces, in one get. The reader reads
  // group (the module document, or a channel's) row instance (-1: not a row);
  // clear zeroes the record first. Lists are cut to their eight slots.
  // Capabilities: kind 0 names every section the spec announces, other
  // kinds the device-wide ones; nothing to ask refuses (QZWCOMMHLIPC_ERR).
  int GetModuleSpec(RecordQueue* replyQueue, DeviceRoute route);
  int GetFunctionModuleSpec(RecordQueue* replyQueue, DeviceRoute route);
  // comm null: the function module's; a multi-sensor camera's shared and
  // per-sensor specs come in its multi_sensor comm.
  int OnGetModuleSpec(int commId, ModuleSpecInfo* spec, const char* group, int instance, int clear,
                      const char* comm = nullptr);
  int GetDeviceCapabilities(int kind, int withMsgPush, int withDefaultAp, const ModuleSpecInfo* spec,
                            RecordQueue* replyQueue, DeviceRoute route);
  // An IoT hub's sub-device and the device's clients
  // (qzwcommhlipc_system_clients.cpp). The IoT read fills only the texts
  // given (null: not read), each QZW_IOT_TEXT_SIZE bytes, a longer text cut;
  // the OR of those reads. The client page asks
  // for maxNum clients from startIndex (negative: from the first).
  int GetIotDeviceInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetIotDeviceInfo(int commId, char* type, char* uuid, char* alias, char* deviceModel, char* swVersion,
                         char* hwVersion, char* qrCode);
  int GetClientNum(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetClientNum(int commId, int* count);
  int GetClientInfo(int maxNum, int startIndex, RecordQueue* replyQueue, DeviceRoute route);
  // A router's host networks (qzwcommhlipc_system_wlan.cpp): the 2.4 GHz
  // one, and the band-steering one too when kind is 0 (the router has a
  // 5 GHz radio) and bandSteering is set. The reader fills both records and
  // fails only when not one value was read (a router may lack a section);
  // -1 for a null record.
  int GetWlanHost(int kind, int bandSteering, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetWlanHost(int commId, struct QZWWlanHost_s* host, struct QZWWlanBandSteer_s* bandSteer);
  // A router's radios (qzwcommhlipc_router_radios.cpp): its function section
  // ("function" "module_spec"), or the newer section a router may answer
  // instead ("new_module_spec"). The reader gives band steering (1 when
  // "wlan_bs" is 1) and the number of "wireless5g_mode" and
  // "wireless5g_4_mode" entries; -1 for a null output or an answer without
  // the section.
  int GetNewModuleSpec(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetRouterRadios(int commId, int newSection, int* bandSteering, int* modes5g, int* modes5g4);
  // The device's short information (qzwcommhlipc_system_cpe_device_info.cpp):
  // get "device_info" "info". The readers write only what the answer holds
  // (model, versions, features, region counts; or the maker's name) into
  // info and leave the rest as it was; -1 for a null info, else 0.
  int GetDeviceInfo(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetDeviceInfo(int commId, QZWDeviceBasicInfo_s* info);
  // The same information by the section a device family answers: kind 0
  // "device_info" "info", kind 1 "system" "basic" (5000 ms); any other
  // kind -1, nothing sent.
  int GetDeviceInfoByKind(int kind, RecordQueue* replyQueue, DeviceRoute route);
  // The system module's information (qzwcommhlipc_system_basic_info.cpp):
  // get "system" "basic_info" (enabled 0 sends nothing: -1), whose channel
  // count a recorder tells ("chan_amount"; the reader leaves amount as it
  // was when the answer lacks it; -1 for a null amount, else 0); and get
  // "system" "event_info_utility".
  int GetSystemBasicInfo(int enabled, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetChanAmount(int commId, int* amount);
  int GetEventInfoUtility(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetManufacturerName(int commId, QZWDeviceBasicInfo_s* info);
  // A wireless bridge's link (qzwcommhlipc_system_cpe.cpp): the WDS link of
  // the chosen bands ("wlan_wds_*" and "wlan_wds_*_status") with the LAN
  // side, forwarded to the far unit; neither band reads the LAN side alone.
  // The WAN and system state of the unit the route addresses, not
  // forwarded. The readers take the 5 GHz section when is5g is set, else
  // the 2.4 GHz one; -1 for a null record, else the OR of the reads (a
  // value missing leaves its field as it was).
  int CPEGetWdsStatus(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEGetNetworkStatus(RecordQueue* replyQueue, DeviceRoute route);
  int OnCPEGetWdsConfig(struct QZWCPEWdsConfig_s* config, int is5g, int commId);
  int OnCPEGetWdsStatus(struct QZWCPEWdsStatus_s* status, int is5g, int commId);
  int OnCPEGetLanInfo(struct QZWCPELanInfo_s* lan, int commId);
  // A bridge's onboarding (engine/requests/onboarding/qzwcommhlipc_cpe*.cpp):
  // the WDS link to its partner and its distance, the motorised antenna's
  // scan (start, stop, the motor list, the fresh list) and partner search,
  // forwarded to the far unit. The band builders name 2.4 GHz before 5 GHz
  // and refuse a call that chooses neither (QZWCOMMHLIPC_ERR), except the
  // search, which sends its empty list. A value the schema refuses returns
  // the negative OR, nothing sent.
  int CPESetWdsConfig(const struct QZWCPEWdsSettings_s* settings, int use5g, RecordQueue* replyQueue,
                      DeviceRoute route);
  int CPESetWdsDistance(int autoDistance, int ackNumber, int use2g, int use5g, RecordQueue* replyQueue,
                        DeviceRoute route);
  int CPEStartMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEStopMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEMotorSearch(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEGetMotorScanResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEGetFreshScanList(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  int CPEGetMotorSearchResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route);
  // The entries of a list (motorScan: the motor list, else the fresh one;
  // is2g: the 2.4 GHz one, else 5 GHz), counted by their "bssid" values.
  int CPEScanListCount(int commId, int motorScan, int is2g);
  // Rows 0..count-1 into entries: the OR of all reads but the "ssid" ones;
  // -1 for a null array or a negative count.
  int OnCPEGetScanList(struct QZWCPEScanEntry_s* entries, int count, int motorScan, int is2g, int commId);
  int OnCPEGetMotorSearchResult(int* value, int is5g, int commId);
  // The answer's top-level "wait_time" (seconds), after a connect, a scan
  // or another command.
  int OnCPEConnectWaitTime(int* seconds, int commId);
  int OnCPEScanWaitTime(int* seconds, int commId);
  int OnCPEWaitTime(int* seconds, int commId);
  // The onboarding device's connection status while it joins the network
  // (do "onboarding" "get_connect_status"), and its read ("status").
  int GetConnectStatus(RecordQueue* replyQueue, DeviceRoute route);
  int OnGetConnectStatus(int commId, int* status);
  // ---- end system, time, logs, network and names, ports, reboot and clock ----

  // ---- storage, record plans and recorder channel management (qzwcommhlipc_storage*.cpp) ----
  // Records: engine/requests/qzwcommhlipc_storage_records.h (named with
  // "struct" here, so this header needs no include of them).
  // Disks and storage cards. A refused disk name or value returns the
  // schema check's negative code, nothing sent.
  int FormatHarddisk(const char* diskName, RecordQueue* replyQueue, DeviceRoute route);
  int FormatSDCard(const char* diskName, RecordQueue* replyQueue, DeviceRoute route);
  int GetHarddiskFormatStatus(const char* diskName, RecordQueue* replyQueue, DeviceRoute route);
  int GetHarddiskInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetHarddiskConfig(RecordQueue* replyQueue, DeviceRoute route);
  int GetSDCardInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetSDCardConfig(RecordQueue* replyQueue, DeviceRoute route);
  int SetSDCardLoop(int loop, RecordQueue* replyQueue, DeviceRoute route);
  int SetHarddiskLoop(int loop, RecordQueue* replyQueue, DeviceRoute route);
  // The card form only with hasSD set and hasHarddisk clear, else the disk form.
  int SetStorageLoopStatus(int loop, int hasHarddisk, int hasSD, RecordQueue* replyQueue, DeviceRoute route);

  // The disks "hd_info" lists (values stay: a count, not a read).
  int GetHarddiskCount(int commId);
  // Disk index of "hd_info": a missing video space copies the space; the
  // OR of the required reads (name, attribute, status, spaces); -1 for null.
  int OnGetHarddiskInfo(int commId, int index, struct HarddiskInfoEntry* entry);
  // percent first, then result; returns the read of result.
  int OnGetHarddiskFormatStatus(int commId, int* result, int* percent);
  int OnGetHarddiskLoop(int commId, int* loop);
  int OnGetSDCardLoop(int commId, int* loop);
  // At most capacity (QZW_STORAGE_CAPACITY when 0 or more) cards of
  // "sd_info"; the OR of the reads, -1 for null outputs.
  int OnGetSDCardInfo(int commId, struct HarddiskInfoEntry* array, int* count);
  // The local disks of "hd_info" in reply order, at most capacity of them:
  // a remote disk is skipped, a disk without its required fields ends the
  // read. 0; -1 for null outputs.
  int OnGetStorageInfo(int commId, struct HarddiskInfoEntry* array, int* count, int capacity);

  // Record plans, pre- and post-recording, playback speeds and uploads.
  // channelIndexes: 0-based, negative for the device itself (channel 1).
  int GetRecordPlan(const int* channelIndexes, int count, RecordQueue* replyQueue, DeviceRoute route);
  int SetRecordPlan(const struct RecordPlanChannel* plans, const int* channelIndexes, int count, RecordQueue* replyQueue,
                    DeviceRoute route);
  int OnGetRecordPlan(int commId, const int* channelIndexes, int count, struct RecordPlanChannel* plans);
  int GetPlanAdvance(RecordQueue* replyQueue, DeviceRoute route);
  int SetPlanAdvance(const struct PlanAdvanceConfig* config, RecordQueue* replyQueue, DeviceRoute route);
  int OnGetPlanAdvance(int commId, struct PlanAdvanceConfig* config, DeviceRoute route);
  int GetPlaybackScaleCapability(RecordQueue* replyQueue, DeviceRoute route);
  // At most QZW_SCALE_CAPACITY values; the OR of the reads, -1 for null.
  int OnGetPlaybackScaleCapability(int commId, struct QZWScaleCapability_s* array, int* count);
  int GetCloudStorageUploadStrategy(RecordQueue* replyQueue, DeviceRoute route);
  // plans: seven windows; channels: count channel numbers (at most 256).
  int SetCloudStorageUploadStrategy(const struct QZWPlan_s* plans, int uploadMode, const int* channels, int count,
                                    RecordQueue* replyQueue, DeviceRoute route);
  // Instance c into modes[c] and plans[c * 7 .. c * 7 + 6], for at most
  // capacity instances; a reply with more is refused (-1, nothing written).
  int OnGetCloudStorageUploadStrategy(int* modes, struct QZWPlan_s* plans, int commId, int capacity);

  // A recorder's channel manager.
  int GetAddedDevices(RecordQueue* replyQueue, DeviceRoute route);
  int GetChmChnInfo(RecordQueue* replyQueue, DeviceRoute route);
  int GetChnInfoByPage(int index, int count, RecordQueue* replyQueue, DeviceRoute route);
  int ChmAutoRefresh(RecordQueue* replyQueue, DeviceRoute route);
  int ChmDeviceDiscovery(RecordQueue* replyQueue, DeviceRoute route);
  // cipherTexts[i]: the camera's password as the recorder's key seals it.
  int ChmAddDevList(int count, const struct QZWChmAddCamera_s* cameras, const char* const* cipherTexts,
                    RecordQueue* replyQueue, DeviceRoute route);
  // ids: channel ids (1-based), at most QZW_CHM_DELETE_IDS.
  int ChmDeleteDev(const int* ids, int count, RecordQueue* replyQueue, DeviceRoute route);
  // The channel report's row count (values stay).
  int GetChmChnInfoCount(int commId);
  // The rows of the search's added and found lists (values stay).
  int GetChmFoundCounts(int commId, int* added, int* probed);
  int OnGetAddedDevices(int commId, int instance, struct QZWChmAddedDev_s* record);
  // A row without an id above 0 takes the number of its row name.
  int OnGetChmChnInfo(int commId, int instance, struct QZWChmChnInfo_s* record);
  int OnGetChmAddedList(int commId, struct QZWChmAddedEntry_s* added, int addedCount, struct QZWChmProbeEntry_s* probed,
                        int probeCount);
  // ip: QZW_CHM_ADD_IP_SIZE bytes.
  int OnChmAddDevList(int commId, int* errorCode, int* chnId, char* ip);
  int OnGetChmDiscoverStatus(int commId, int* bandwidth, int* finished);
  // -- condensed video (qzwcommhlipc_storage_playback.cpp) --
  int GetCondenseVideoInterval(RecordQueue* replyQueue, DeviceRoute route);
  // The "interval" values of "condense_video", at most QZW_CONDENSE_INTERVALS
  // (the rest left as they were); the OR of the reads, -1 for null.
  int OnGetCondenseVideoInterval(struct CondenseVideoIntervals* out, int commId);
  // Pauses (1) or resumes (0) the playback stream id (at most 63
  // characters); -1 for a negative value or no id, nothing sent.
  int PlaybackSuspend(int suspend, const char* id, RecordQueue* replyQueue, DeviceRoute route);
  // -- recording search and playback seek (qzwcommhlipc_storage_search.cpp) --
  // Days travel as the local calendar day "YYYYMMDD" of a time (seconds
  // since 1970). Channel lists hold 1 to QZW_PLAYBACK_CHANNELS numbers (the
  // year search also none); anything else is refused with -1, nothing sent.
  // Moves the playback stream id (at most 63 characters) to seconds (0 or
  // more) on count channels; type 0, 1 or 2.
  int PlaybackSeek(int64_t seconds, const int* channels, int count, int type, const char* id,
                   RecordQueue* replyQueue, DeviceRoute route);
  // The recordings of channel on the day of day, rows startIndex to
  // endIndex (0 to 65535); outPassthroughId as SendDeviceRequest's.
  int SearchVideoUtility(const char* id, int64_t day, int channel, int startIndex, int endIndex,
                         RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId = nullptr);
  // The days with recordings from the day of firstDay to that of lastDay.
  int SearchYearUtility(const int* channels, int count, int64_t firstDay, int64_t lastDay, RecordQueue* replyQueue,
                        DeviceRoute route);
  // The rows of the two search replies, at most QZW_SEARCH_VIDEO_RESULTS
  // and QZW_SEARCH_YEAR_RESULTS.
  int GetSearchVideoCount(int commId);
  int GetSearchYearCount(int commId);
  // Row index of the day search: its times and recording type. 0; -1 for a
  // null output or a negative index (a value the row lacks stays).
  int OnSearchVideoUtility(int commId, int index, int64_t* startTime, int64_t* endTime, int* type);
  // Row index of the year search: 12:00:00 local standard time of its day.
  // 0 (a row without a day leaves day as it was); -1 for a null output, a
  // negative index or a day text that is no date.
  int OnSearchYearUtility(int commId, int index, int64_t* day);
  // -- event and media lists (qzwcommhlipc_storage_media.cpp) --
  // A page of at most maxNum (1 or more) events of count channels from
  // startIndex; clientId required.
  int GetEventList(const char* clientId, int startTime, int endTime, const int* channels, int channelCount,
                   int startIndex, int maxNum, RecordQueue* replyQueue, DeviceRoute route,
                   int* outPassthroughId = nullptr);
  // A page of recordings: channels (1 to QZW_PLAYBACK_CHANNELS), event and
  // media types (0 to QZW_MEDIA_TYPE_LIST each).
  int GetMediaList(int userId, int64_t startTime, int64_t endTime, int startIndex, int maxNum, const int* channels,
                   int channelCount, const int* eventTypes, int eventTypeCount, const int* mediaTypes,
                   int mediaTypeCount, RecordQueue* replyQueue, DeviceRoute route);
  // The rows of the two list replies, at most QZW_PLAYBACK_LIST_RESULTS.
  int GetEventListCount(int commId);
  int GetMediaListCount(int commId);
  // Row index of the event list. 0; -1 for a null output or a negative index.
  int OnGetEventList(int commId, int index, int* startTime, int* endTime, int* eventType, int* channel);
  // Row index of the media list; times decimal or hexadecimal after "0x".
  // 0; -1 for a null entry or a negative index.
  int OnGetMediaList(int commId, int index, struct MediaListEntry* entry);
  // What a list reply says is left after its page, and in all.
  int OnGetRestNum(int commId, int* value);
  int OnGetTotalNum(int commId, int* value);
  // ---- end storage, record plans and recorder channel management ----

  // ---- device-model queries and picture files (qzwcommhlipc_model*.cpp) ----
  // ---- end device-model queries and picture files ----

  // ---- firmware checks and the cloud's firmware and plug-in requests (qzwcommhlipc_fwcheck*.cpp) ----
  // ---- end firmware checks and the cloud's firmware and plug-in requests ----

  // ---- firmware upgrade (qzwcommhlipc_upgrade*.cpp) ----
  // ---- end firmware upgrade ----

  // ---- device maintenance and query tasks, ports and cloud status (qzwcommhlipc_maint*.cpp) ----
  // Connected clients and the video port (qzwcommhlipc_maint.cpp).
  // The rows of the client page's reply; count entries of it (row i into
  // entries[i], a missing value leaves its field): -1 for a null output,
  // else the OR of the reads.
  int OnGetClientInfoCount(int commId, int* count);
  int OnGetClientInfo(int commId, int count, struct QZWCLIENTCONNECTIONINFO_s* entries);
  // The port streams are fetched on: rtspFlag 1 (streaming version 2.0 or
  // later) "cet" "rtsp"; else kind 0 "cet" "vhttpd", kind 1 "media_server"
  // "main"; another kind QZWCOMMHLIPC_ERR, nothing sent. The share list
  // (count entries, may be null) and the passthrough id go to the send path.
  int GetVideoPort(int kind, int rtspFlag, const QZWShareEntry_s* shareList, int shareCount, int* outPassthroughId,
                   RecordQueue* replyQueue, DeviceRoute route);
  // "port" of the section the request named into *port.
  int OnGetVideoPort(int commId, int kind, int rtspFlag, int* port);
  // ---- end device maintenance and query tasks, ports and cloud status ----

  // ---- capability, on-screen display, ROI and unusual-sound settings (qzwcommhlipc_imgset*.cpp) ----
  // Capability answers and the set answers of the settings tasks
  // (qzwcommhlipc_imgset.cpp). kind 0 main, 1 minor, 2 third: the stream
  // section of "video_capability" for route; at most IMAGE_VIDEO_CAP_ENTRIES
  // items a list, the items past the reply's count stay. -1 for a null
  // record or a section that cannot be named, else 0: the answer may leave
  // out any list.
  int OnGetVideoStreamCapability(int commId, VideoCapabilityInfo* info, int kind, DeviceRoute route);
  // supported 0 (the module document offers no OSD capability): 0, nothing
  // read. Else the "capability" section of "osd_capability" (the first
  // IMGSET_OSD_CAP_ITEMS items of each list) and the OR of the reads.
  int OnGetOsdCapability(int commId, struct OSDCapabilityInfo* info, int supported);
  // Sets whose answers carry no values: 0, the answer's result code is the
  // whole outcome.
  int OnSetUnusualDetection(int commId);
  int OnSetDSTInfo(int commId);
  int OnSetTimezone(int commId);
  // fish-eye (qzwcommhlipc_imgset_fisheye.cpp) and multi-sensor capability
  // (qzwcommhlipc_imgset_multisensor.cpp).
  // Get of the fish_eye "capability" section of route (the channel form
  // only for a camera's channel 2 and above); the comm id.
  int GetFishEyeCapability(RecordQueue* replyQueue, DeviceRoute route);
  // The answer as the fill's 20 integers (FillFishEyeCapability): the set
  // modes (at most 2), top (5) and wall (3) display modes with their counts,
  // a count kept as it was when its list is empty; the circle's centre and
  // radius only when center_calibration is 0 (it is taken as 1 when
  // missing), invalid_pixel otherwise. -1 for a null array, else the OR of
  // the reads.
  int OnGetFishEyeCapability(int commId, int32_t values[FISH_EYE_SOURCE_VALUES], int channel, int forward);
  // Get of a multi-sensor camera's capability, its shared module document and
  // its sensors' rows, in one request; the comm id.
  int GetMultiSensorCapability(RecordQueue* replyQueue, DeviceRoute route);
  // The answer: the sensor count and linkage bits into info, the shared
  // module document into common (cleared first), and per sensor row a record
  // appended to sensors (which owns it) holding the shared spec with the
  // row's own keys over it. -1 when any argument is null, else the OR of
  // the reads (the count, the shared spec's version, each row's id and
  // kind).
  int OnGetMultiSensorCapability(int commId, MultiSensorCapabilityInfo* info, ModuleSpecInfo* common,
                                 QZArrayList<MultiSensorChannelInfo>* sensors);
  // The image_capability answer into info (not cleared: the flags not
  // asked keep their value): with lampFlag the supplement lamp types (0 the
  // infrared lamp, 1 the white lamp), always the night-vision modes of the
  // supplement_lamp section ORed in (1 inf, 2 md, 4 wtl, 8 auto), with
  // licenceFlag clear_licence_supported, with whiteLampFlag
  // smart_white_lamp_supported. Sections in the channel form of channel
  // and forward. -1 for a null record, else the OR of the reads.
  int OnGetImageCapability(int commId, ImageCapabilityInfo* info, int lampFlag, int licenceFlag, int whiteLampFlag,
                           int channel, int forward);
  // ---- end capability, on-screen display, ROI and unusual-sound settings ----

  // ---- load-settings (qzwcommhlipc_load*.cpp) ----
  // Detection switch gets by name, each the kind's row of
  // detect_kinds_table.h through GetDetectionSwitch: the kind's "detection"
  // section (motion_det, tamper_det) in the route's channel form, 5000 ms.
  int GetMotionDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetTamperDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetIntrusionDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetPeopleDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetLineCrossingDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetRegionEntranceDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetRegionExitingDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetLoiteringDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetGatheringDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetFastMovingDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetParkingDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetUnattendedBaggageDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetObjectRemoveDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetAbandonAndTakenDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetDefocusDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetSceneChangeDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetAudioExceptionDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetFaceDetection(RecordQueue* replyQueue, DeviceRoute route);
  int GetVehicleDetection(RecordQueue* replyQueue, DeviceRoute route);
  // ---- end load-settings ----

  // The one builder of the request tables: values parallel to spec's fields.
  int SendTableRequest(const DevRequestSpec& spec, const DevFieldValue* values, RecordQueue* replyQueue,
                       DeviceRoute route, int* outPassthroughId = nullptr);

 protected:
  QZWCOMMUNICATION* cloudComm;  // not owned
  char content[QZWCOMMHLIPC_CONTENT_SIZE];
  UtilMutex contentLock;
  char shareId[QZWCOMMHLIPC_TEXT_SIZE];
  char subDevice[QZWCOMMHLIPC_TEXT_SIZE];
  char appCloudUrl[QZWCOMMHLIPC_TEXT_SIZE];
  std::shared_ptr<DevicePinCheck> pinCheck;
};

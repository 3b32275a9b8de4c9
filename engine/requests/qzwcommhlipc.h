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
// Threads: the device record's holders call it under the device-list lock;
// the engine guards itself, and the content lock guards the inner-request
// buffer of forwarded requests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"
#include "engine/device/device_route.h"
#include "engine/requests/qzwcommhlipc_cloud_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "vms-libs/util/util_mutex.h"

class CommConfig;
class QZWCOMMUNICATION;
struct CommMethod;
struct DevRequestSpec;
struct DevFieldValue;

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

  const char* GetAppCloudUrl() const { return appCloudUrl; }
  // Copies a non-null text (cut to its field); 0, or -1 for null.
  int SetAppCloudUrl(const char* url);

  // ---- Send path (slot 7) ----
  // One request by its route. method: QZWCOMM_METHOD_*; fieldSpec: the
  // sections and fields (null: none); module: the comm, or null for a
  // combined get whose spec starts at "["; commId -1 draws one. The trailing
  // arguments: innerMethod (set only by the forward's nested call, which
  // hands it over), explicit share targets, the passthrough id out, the
  // bridge ("cpe") forward, never-share and alternate-device-id flags.
  // The comm id, or a negative code with nothing sent: the comm core's error
  // (direct), QZWCOMMHLIPC_ERR_NETWORK (a cloud route without a logged-in
  // cloud comm), QZWCOMMHLIPC_ERR (a wrapped request that does not fit, or
  // that the engine would not queue).
  virtual int SendDeviceRequest(int method, const char* fieldSpec, int timeout, const char* module,
                                RecordQueue* replyQueue, int commId, DeviceRoute route, CommMethod* innerMethod,
                                const QZWShareEntry_s* shareList, int shareCount, int* outPassthroughId,
                                int cpeFlag, int noShare, int useAltDeviceId);
  int SendDeviceRequest(int method, const char* fieldSpec, int timeout, const char* module, RecordQueue* replyQueue,
                        int commId, DeviceRoute route) {
    return SendDeviceRequest(method, fieldSpec, timeout, module, replyQueue, commId, route, nullptr, nullptr, 0,
                             nullptr, 0, 0, 0);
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
  int CheckConnectPassword(const WifiApInfo* record, char* messageOut);

  // ---- Onboarding, activation, binding, sharing and channel names ----
  int ScanWifi(RecordQueue* replyQueue, DeviceRoute route);
  int SendWifiInfo(const WifiApInfo* info, RecordQueue* replyQueue, DeviceRoute route);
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
  int OnScanWifi(int commId, int capacity, int* count, WifiApInfo* array);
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
};

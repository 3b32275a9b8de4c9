// QZWCOMMHL: the base of every request class. Each request object owns one
// comm engine, made by the subclass constructor for its module and endpoint
// (new QZWCOMMUNICATION, Init with the module's schema, host and port, then
// SetProtocol with the class's protocol bits), and registered with the comm
// executor by its creator, who unregisters it before deleting the object.
// The base offers the engine's setters, getters, checks and messages as its
// own methods, the ids that subclasses put into their URLs, and walks of a
// parsed JSON reply by a path of member names.
//
// Virtual slots, in order: destructor; IsLoggedIn; SetLoggedIn;
// SetCloudComm; EnablePush; DisablePush; GetServerErrorMessage. The device
// class overrides IsLoggedIn, SetCloudComm and GetServerErrorMessage and
// adds its device request send; the cloud classes use the base's.
//
// Threads: the forwarders run on the caller's thread under the engine's
// rules. The object's lock is for subclasses and callers; no base operation
// takes it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "vms-libs/util/util_mutex.h"

class QZWCOMMUNICATION;
struct RecordQueue;
struct cJSON;

#define QZWCOMMHL_DEVICE_ID_SIZE 65
#define QZWCOMMHL_ORGANIZATION_ID_SIZE 256
#define QZWCOMMHL_LIST_ENTRY_SIZE 256
#define QZWCOMMHL_PUSH_HEARTBEAT_MS 60000

class QZWCOMMHL {
 public:
  QZWCOMMHL();
  virtual ~QZWCOMMHL();
  QZWCOMMHL(const QZWCOMMHL&) = delete;
  QZWCOMMHL& operator=(const QZWCOMMHL&) = delete;

  // ---- Virtual slots 1 to 6 ----
  virtual int IsLoggedIn();
  virtual int SetLoggedIn(int flag);
  // 0 in the base: only the device class keeps the engine that carries its
  // forwarded requests.
  virtual int SetCloudComm(QZWCOMMUNICATION* engine);
  // The engine's push channel with a heartbeat of 60 s: its push comm id,
  // or -1 (no engine, or the engine refuses).
  virtual int EnablePush(const char* host, int port, RecordQueue* pushOutQueue, RecordQueue* initOutQueue);
  virtual int DisablePush();
  // The schema's text and level of a server error code; -1 when unknown.
  virtual int GetServerErrorMessage(int code, char* textOut, int* levelOut);

  // ---- Ids ----
  // -1 for a null text (the old id stays); texts are cut to their field.
  int SetDeviceID(const char* text);
  int SetOrganizationId(const char* text);
  int SetVmsDeviceId(int64_t id);
  int SetAltVmsDeviceId(int64_t id);
  const char* GetDeviceID() const { return acDeviceID; }
  const char* GetOrganizationId() const { return acOrganizationId; }
  int64_t GetVmsDeviceId() const { return llVmsDeviceId; }
  int64_t GetAltVmsDeviceId() const { return llAltVmsDeviceId; }

  [[nodiscard]] int Lock();
  int Unlock();
  QZWCOMMUNICATION* GetComm() { return pComm; }
  // 1 when the engine exists and was initialised.
  int IsInitialized();

  // ---- URL forward mode ----
  int SetVideoForward(int flag);
  // Mode 2 (cloud-access forward) when flag is set, else mode.
  int SetForwardMode(int mode, int flag);
  int IsVideoForward();
  int IsCloudAccessForward();

  // ---- Reply helpers ----
  // The integer "code" inside the reply's "data"; 0 when there is none.
  int GetDataCode(int commId);
  // 0 when textOut is null or the code is 0; else slot 6 for the code.
  int GetDataCodeMessage(int commId, char* textOut, int* levelOut);
  // Appends the n entries to out joined with "|". out holds outSize bytes;
  // -1 (out unchanged beyond what fitted before) when they do not fit.
  static int JoinStringList(char* out, const char list[][QZWCOMMHL_LIST_ENTRY_SIZE], int n, int outSize);

  // ---- Forwarders to the engine (-1 without one) ----
  int CancelMethod(int commId);
  int ResetConnections();
  int GetLoginFailInfo(int* code, int* time, int* maxTime);
  // The engine's texts into out of outSize bytes, cut to fit (the fields
  // hold 64 bytes for tokens, 288 else); -1 without an engine. An array
  // takes its own size.
  int GetCsrfToken(char* out, size_t outSize);
  int GetHost(char* out, size_t outSize);
  int GetPassword(char* out, size_t outSize);
  int GetToken(char* out, size_t outSize);
  int GetUserName(char* out, size_t outSize);
  template <size_t N>
  int GetCsrfToken(char (&out)[N]) {
    return GetCsrfToken(out, N);
  }
  template <size_t N>
  int GetHost(char (&out)[N]) {
    return GetHost(out, N);
  }
  template <size_t N>
  int GetPassword(char (&out)[N]) {
    return GetPassword(out, N);
  }
  template <size_t N>
  int GetToken(char (&out)[N]) {
    return GetToken(out, N);
  }
  template <size_t N>
  int GetUserName(char (&out)[N]) {
    return GetUserName(out, N);
  }
  int GetPort();
  const char* GetVmsId();
  int GetRegionUnchanged();
  int SetRegionUnchanged(int flag);
  int GetValueCount(const char* key, int commId, const char* comm);
  int GetGroupValueCount(const char* subkey, const char* group, int commId, const char* comm);
  int GetGroupValueCountAt(int instance, const char* subkey, const char* group, int commId, const char* comm);
  int GetDisplayNameAt(char* out, int n, const char* subkey, const char* group, const char* comm);
  int GetMaximumForEntry(int* out, const char* subkey, const char* group, const char* comm);
  int GetSuccessMessage(int commId, char* textOut, size_t textSize, char* addressOut, size_t addressSize);
  int GetPropertyErrorMessage(int code, const char* key, const char* comm, char* textOut);
  int GetGroupPropertyErrorMessage(int code, const char* subkey, const char* group, const char* comm, char* textOut);
  int ValidateInt(int value, const char* key, const char* comm, char* textOut);
  int ValidateGroupInt(int value, const char* subkey, const char* group, const char* comm, char* textOut);
  int ValidateChar(const char* value, const char* key, const char* comm, char* textOut);
  int ValidateGroupChar(const char* value, const char* subkey, const char* group, const char* comm, char* textOut);
  int ValidateLong(int64_t value, const char* key, const char* comm, char* textOut);
  int ValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm, char* textOut);
  int SetLoginFailCode(int code);
  int SetBizToken(const char* text);
  int SetCsrfToken(const char* text);
  int SetQueryString(const char* text);
  int SetServer(const char* host, int port, const char* serverName);
  int SetPassword(const char* text);
  int SetVmsId(const char* text);
  int SetToken(const char* text);
  int SetUserName(const char* text);

  // ---- JSON path walks (member names without regard to case) ----
  // The path is n member names looked up one after another from json.
  static int GetJsonArraySize(const cJSON* json, int n, const char* const* path);
  static cJSON* GetJsonItem(const cJSON* json, int n, const char* const* path);
  static cJSON* GetJsonArrayItem(const cJSON* json, int n, const char* const* path, int index);

 protected:
  UtilMutex lock;
  QZWCOMMUNICATION* pComm;  // owned; made by the subclass constructor
  char acDeviceID[QZWCOMMHL_DEVICE_ID_SIZE];
  int64_t llVmsDeviceId;
  char acOrganizationId[QZWCOMMHL_ORGANIZATION_ID_SIZE];
  int64_t llAltVmsDeviceId;
};

// The login builder of the cloud request class, its other forms and the
// logout, and the greeting the cloud schema has no comm for.
// The core takes the reply itself (token, CSRF token, region address); the
// logout names the account the engine holds.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"

namespace {

// Builds the cloud's login, logout and greeting requests. Each one takes a fresh comm id, sets its
// values under that id and the request's comm name, and queues the call only when no value was
// refused. The other two login forms reduce to the four-argument Login. That form hands the user
// name to the engine, and Logout later reads it back from there, so the two are tied through
// pComm.
const char kLoginComm[] = "login";
const char kLoginPath[] = "/api/v1/app/vms";
const char kLogoutComm[] = "logout";
const char kHelloComm[] = "helloCloud";

}  // namespace

int QZWCOMMHLCLOUD::Login(const char* username, const char* password, int idm, RecordQueue* outQueue) {
  if (!CheckText(username, "username")) return -7;
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  int r = pComm->SetValueChar(id, username, "username", kLoginComm);
  result.Add(r);
  // The name is stored as soon as its value is accepted, before the password is set or any reply
  // has come, so a stored name does not prove that a login succeeded.
  if (r >= 0) pComm->SetUserName(username);
  // A null password, as LoginByUserName passes, is not set at all, while an empty one is.
  if (password != nullptr) result.Add(pComm->SetValueChar(id, password, "password", kLoginComm));
  result.Add(pComm->SetValueChar(id, idm != 0 ? "IDM" : "KORVATID", "idmLoginType", kLoginComm));
  if (result.Failed()) return result.First();
  return pComm->CallMethodUrl(0, kLoginPath, "username password  idmLoginType", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue,
                              kLoginComm, id, nullptr);
}

int QZWCOMMHLCLOUD::LoginByUserName(const char* username, RecordQueue* outQueue) {
  return Login(username, nullptr, 0, outQueue);
}

// Here idm comes first, while the form it forwards to takes it third; the app type, terminal id
// and reserved arguments have no effect on the request.
int QZWCOMMHLCLOUD::Login(int idm, const char* username, const char* password, const char* appType,
                          const char* terminalId, RecordQueue* outQueue, int reserved2, int reserved3) {
  (void)appType;
  (void)terminalId;
  (void)reserved2;
  (void)reserved3;
  return Login(username, password, idm, outQueue);
}

int QZWCOMMHLCLOUD::Logout(RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  char name[QZWCOMM_TEXT_SIZE] = "";
  pComm->GetUserName(name);
  int id = QZWCOMMUNICATION::GenCommID();
  // An empty name breaks the account-name rule: nothing is sent then.
  int r = pComm->SetValueChar(id, name, "cloudUserName", kLogoutComm);
  if (r < 0) return r;
  return pComm->CallMethodTyped(QZWCOMM_METHOD_DO, "cloudUserName", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kLogoutComm,
                                id);
}

int QZWCOMMHLCLOUD::HelloCloud(const char* terminalUUID, RecordQueue* outQueue) {
  if (pComm == nullptr || terminalUUID == nullptr) return -1;
  const int id = QZWCOMMUNICATION::GenCommID();
  const char* const values[][2] = {{"qcspVer", "1.2"},
                                   {"appType", "Korvat_Orvex_Win_Manager"},
                                   {"appPackageName", "com.korvat.orvex_wardline"},
                                   {"terminalUUID", terminalUUID}};
  for (const auto& v : values) {
    // Each pair holds the key and then its value, but SetValueChar takes the value first, hence
    // v[1] before v[0]. The first refusal ends the request unsent.
    const int r = pComm->SetValueChar(id, v[1], v[0], kHelloComm);
    if (r < 0) return r;
  }
  return pComm->CallMethodTyped(QZWCOMM_METHOD_DO, " qcspVer appType appPackageName terminalUUID ",
                                QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kHelloComm, id);
}

// The VMS login builder of the cloud request class and its user-name form.
// The core takes the reply itself (token, CSRF token, region address).
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_request_util.h"
#include "engine/requests/qzwcommhlcloud.h"

namespace {

const char kLoginComm[] = "login";
const char kLoginPath[] = "/api/v1/app/vms";

}  // namespace

int QZWCOMMHLCLOUD::Login(const char* username, const char* password, int idm, RecordQueue* outQueue) {
  if (!CheckText(username, "username")) return -7;
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  int r = pComm->SetValueChar(id, username, "username", kLoginComm);
  result.Add(r);
  if (r >= 0) pComm->SetUserName(username);
  if (password != nullptr) result.Add(pComm->SetValueChar(id, password, "password", kLoginComm));
  result.Add(pComm->SetValueChar(id, idm != 0 ? "IDM" : "KORVATID", "idmLoginType", kLoginComm));
  if (result.Failed()) return result.First();
  return pComm->CallMethodUrl(0, kLoginPath, "username password  idmLoginType", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue,
                              kLoginComm, id, nullptr);
}

int QZWCOMMHLCLOUD::LoginByUserName(const char* username, RecordQueue* outQueue) {
  return Login(username, nullptr, 0, outQueue);
}

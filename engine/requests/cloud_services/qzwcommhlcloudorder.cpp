// Frame of the cloud-order request class and its product query.
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"

#include <stdio.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kProductComm[] = "getProductById";

}  // namespace

QZWCommHLCloudOrder::QZWCommHLCloudOrder(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "cloud-order request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLCLOUDORDER_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCommHLCloudOrder::~QZWCommHLCloudOrder() = default;

const char* QZWCommHLCloudOrder::ProductTypePath(int productType) {
  switch (productType) {
    case 0:
      return "cloudstorage";
    case 1:
      return "paidshare";
    case 4:
      return "vippreview";
    default:
      return nullptr;
  }
}

int QZWCommHLCloudOrder::GetProductById(int productId, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  char text[16];
  snprintf(text, sizeof(text), "%d", productId);
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, text, "productId", kProductComm));
  if (result.Failed()) return result.First();
  // Products are listed by the cloud-storage shop whatever their kind.
  return pComm->CallMethodUrl(QZWCOMM_METHOD_DO, ProductTypePath(0), "productId", QZWCOMMHLCLOUDORDER_TIMEOUT_MS,
                              outQueue, kProductComm, id, nullptr);
}

int QZWCommHLCloudOrder::OnGetProductById(QZWCloudServiceOrderItem_s* item, int commId) {
  if (item == nullptr || pComm == nullptr) return -1;
  int r = 0;
  int number = 0;
  if (pComm->GetGroupValueInt(&number, "id", "product", commId, kProductComm) == 0) {
    item->productId = number;
  } else {
    r = -1;
  }
  std::string name;
  if (pComm->GetGroupValueStringAt(&name, -1, "name", "product", commId, kProductComm) == 0) {
    UtilCopyText(item->productName, sizeof(item->productName), name.c_str());
  } else {
    r = -1;
  }
  if (pComm->GetGroupValueInt(&number, "type", "product", commId, kProductComm) == 0) {
    item->typeFlag = number == 2 ? 1 : 0;
  } else {
    r = -1;
  }
  return r;
}

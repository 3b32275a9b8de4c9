// The order requests of the cloud-order class: placing an order, upgrading
// a service, listing and reading orders, changing their state, paying, and
// the shop entry's display question. The two placing requests are one form
// each of the list below, walked by one builder; a line's values follow the
// shop (the window shop counts windows, the others amounts).
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"

namespace {

// The names must match the groups written in the entries strings below, or the values set and the
// values named would part ways.
const char kOrderGroup[] = "order";
const char kItemsGroup[] = "items";

// The argument check and the builder both ask this, so the device strings are demanded exactly
// where they are sent.
bool WindowShop(int productType) { return productType == QZW_PRODUCT_WINDOW; }

}  // namespace

// A placing request: an upgrade names its service; an order's lines name
// their channel and amount, an upgrade's only the product.
struct QZWOrderPlacingForm {
  // The flags and the entries string go together: sendsService needs serviceId among the entries.
  // The item flags have no counterpart there, because items is named as a whole group.
  const char* comm;
  bool sendsService;
  bool itemChannel;
  bool itemAmount;
  const char* entries;
};

namespace {

// The same entries serve both shops; which device and item values get set is decided in
// QueuePlacingForm.
const QZWOrderPlacingForm kAddForm = {"add", false, true, true,
                                      "token order ( deviceId channelId deviceName payType items )"};
const QZWOrderPlacingForm kUpgradeForm = {"upgradeService", true, false, false,
                                          "token order ( serviceId deviceId channelId deviceName payType items )"};

bool PlacingArgsOk(const QZWOrderPlacingForm& form, const QZWOrderRequest& o) {
  // At least one line is needed, and the upper limit is the same QZW_ORDER_MAX_ITEMS that the
  // reply reader applies to an order's lines.
  if (o.items == nullptr || o.count < 1 || o.count > QZW_ORDER_MAX_ITEMS) return false;
  if (form.sendsService && o.serviceId == nullptr) return false;
  // The window shop may leave both device strings null because they aren't sent for it; the others
  // need both, as the builder passes them straight to the setters.
  return WindowShop(o.productType) || (o.deviceId != nullptr && o.deviceName != nullptr);
}

}  // namespace

// Uses pComm without a check, so a caller must have tested it first, as the request builders do.
int QZWCommHLCloudOrder::SetAccountToken(int commId, const char* comm) {
  char token[QZWCOMM_TOKEN_SIZE] = "";
  // An empty token counts as a failure just like an error code, so the caller's result fails and
  // the request isn't queued without an account.
  if (pComm->GetToken(token) != 0 || token[0] == '\0') return -1;
  return pComm->SetValueChar(commId, token, "token", comm);
}

// The last step of a request, run after its values are set under commId. The product type picks
// the path, so the same comm name can go to different shops. pComm must already have been checked.
int QZWCommHLCloudOrder::QueueOrder(const char* comm, const char* entries, int productType, int commId,
                                    RecordQueue* outQueue) {
  return pComm->CallMethodUrl(QZWCOMM_METHOD_DO, ProductTypePath(productType), entries, QZWCOMMHLCLOUDORDER_TIMEOUT_MS,
                              outQueue, comm, commId, nullptr);
}

int QZWCommHLCloudOrder::QueuePlacingForm(const QZWOrderPlacingForm& form, const QZWOrderRequest& o,
                                          RecordQueue* outQueue) {
  // The arguments are checked before an id is generated or a value set, so a refused request
  // leaves nothing behind in the engine.
  if (pComm == nullptr || !PlacingArgsOk(form, o)) return -1;
  const char* comm = form.comm;
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  if (form.sendsService) result.Add(pComm->SetGroupValueChar(id, o.serviceId, "serviceId", kOrderGroup, comm));
  if (!WindowShop(o.productType)) {
    result.Add(pComm->SetGroupValueChar(id, o.deviceId, "deviceId", kOrderGroup, comm));
    result.Add(pComm->SetGroupValueInt(id, o.channelId, "channelId", kOrderGroup, comm));
    result.Add(pComm->SetGroupValueChar(id, o.deviceName, "deviceName", kOrderGroup, comm));
  }
  result.Add(pComm->SetGroupValueInt(id, o.payType, "payType", kOrderGroup, comm));
  // Every value of line i is stored at index i under its own key, which is what keeps productId,
  // channelId and the number together as one line. The loop ends at the first failed line.
  for (int i = 0; i < o.count && !result.Failed(); ++i) {
    const QZWCloudServiceOrderItem_s& item = o.items[i];
    result.Add(pComm->SetGroupValueIntAt(id, item.productId, i, "productId", kItemsGroup, comm));
    if (form.itemChannel) result.Add(pComm->SetGroupValueIntAt(id, item.channelId, i, "channelId", kItemsGroup, comm));
    // The shop is tested before the form, so a window upgrade still sends windowNum although its
    // itemAmount is false. Outside the window shop an upgrade line carries productId alone, while
    // an added order's line carries productId, channelId and amount.
    if (WindowShop(o.productType)) {
      result.Add(pComm->SetGroupValueIntAt(id, item.windowNum, i, "windowNum", kItemsGroup, comm));
    } else if (form.itemAmount) {
      result.Add(pComm->SetGroupValueIntAt(id, item.amount, i, "amount", kItemsGroup, comm));
    }
  }
  // The setters' results are gathered and looked at once here, ahead of the queueing, so an order
  // with a missing line or field doesn't go out.
  if (result.Failed()) return result.First();
  return QueueOrder(comm, form.entries, o.productType, id, outQueue);
}

int QZWCommHLCloudOrder::AddOrder(const QZWOrderRequest& order, RecordQueue* outQueue) {
  return QueuePlacingForm(kAddForm, order, outQueue);
}

int QZWCommHLCloudOrder::UpgradeService(const QZWOrderRequest& order, RecordQueue* outQueue) {
  return QueuePlacingForm(kUpgradeForm, order, outQueue);
}

// The state, the starting order id and the page size are plain values outside any group.
// OnGetOrders reads the answer under the same "get" name.
int QZWCommHLCloudOrder::GetOrders(int orderState, const char* startOrderId, int pageSize, int productType,
                                   RecordQueue* outQueue) {
  if (pComm == nullptr || startOrderId == nullptr) return -1;
  const char comm[] = "get";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  result.Add(pComm->SetValueInt(id, orderState, "orderState", comm));
  result.Add(pComm->SetValueChar(id, startOrderId, "startOrderId", comm));
  result.Add(pComm->SetValueInt(id, pageSize, "pageSize", comm));
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token orderState startOrderId pageSize", productType, id, outQueue);
}

// The comm name must stay equal to the one in OnGetOrderById, which looks the reply up by it.
int QZWCommHLCloudOrder::GetOrderById(const char* orderId, int productType, RecordQueue* outQueue) {
  if (pComm == nullptr || orderId == nullptr) return -1;
  const char comm[] = "getById";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  result.Add(pComm->SetValueChar(id, orderId, "orderId", comm));
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token orderId", productType, id, outQueue);
}

// One state is applied to the whole list: orderState is set once, while the ids are set one per
// index under "orderId".
int QZWCommHLCloudOrder::UpdateOrderState(int orderState, const char* const* orderIds, int count, int productType,
                                          RecordQueue* outQueue) {
  if (pComm == nullptr || orderIds == nullptr || count < 1 || count > QZW_ORDER_STATE_IDS_MAX) return -1;
  const char comm[] = "updateOrderState";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  result.Add(pComm->SetValueInt(id, orderState, "orderState", comm));
  for (int i = 0; i < count && !result.Failed(); ++i) {
    // A null id turns into a failed setter, so one bad element stops the whole update instead of
    // being skipped.
    result.Add(orderIds[i] != nullptr ? pComm->SetValueCharAt(id, orderIds[i], i, "orderId", comm) : -1);
  }
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token orderState orderId", productType, id, outQueue);
}

int QZWCommHLCloudOrder::PayOrder(const char* orderId, int payType, int productType, RecordQueue* outQueue) {
  if (pComm == nullptr || orderId == nullptr) return -1;
  const char comm[] = "pay";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  // Both values go into the order group, as the entries say, and OnPayOrder reads them back from a
  // group of the same name.
  result.Add(pComm->SetGroupValueChar(id, orderId, "orderId", kOrderGroup, comm));
  result.Add(pComm->SetGroupValueInt(id, payType, "payType", kOrderGroup, comm));
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token order ( orderId payType )", productType, id, outQueue);
}

// No account is involved: only the version is sent, and no token is set. OnBuildInMallDisplay
// reads the answer.
int QZWCommHLCloudOrder::BuildInMallDisplay(const char* version, RecordQueue* outQueue) {
  if (pComm == nullptr || version == nullptr) return -1;
  const char comm[] = "buildInMallDisplay";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, version, "version", comm));
  if (result.Failed()) return result.First();
  // The shop entry is asked of the cloud-storage shop whatever the type.
  return QueueOrder(comm, "version", QZW_PRODUCT_STORAGE, id, outQueue);
}

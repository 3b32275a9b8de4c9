// The order replies of the cloud-order class: an order with its lines as
// the placing calls, the order query and the order list give it, and the
// payment data of the placing calls and of a payment. What an order holds
// depends on the reply and on the shop; the fields are said once, in the
// lists below, and one reader walks them for a single order ("order") or
// for order i of a list ("orders").
#include "engine/comm/qzwcomm.h"

#include <stddef.h>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/cloud_order_fields.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"

namespace {

// Which replies read a field.
enum OrderReplyKind { READ_PLACED = 1, READ_BY_ID = 2, READ_LISTED = 4, READ_ALL = 7 };

// The key gives both the struct member and the name in the reply. The shops argument is pasted
// too, so WINDOW becomes ORDER_SHOP_WINDOW, and a row is meant for a reader whose reply and shop
// both match.
#define ORDER_FIELD(key, kind, replies, shops) \
  CLOUD_ORDER_FIELD(QZWCloudServiceOrderInfo_s, key, ORDER_VALUE_##kind, replies, ORDER_SHOP_##shops)
// Lines have no filter by reply, only by shop, because the three replies that carry an order give
// its lines alike.
#define ITEM_FIELD(key, kind, shops) \
  CLOUD_ORDER_FIELD(QZWCloudServiceOrderItem_s, key, ORDER_VALUE_##kind, READ_ALL, ORDER_SHOP_##shops)

// A placing reply in the window shop takes payType, addTime, totalPrice, orderId and orderType; in
// the others, thumbnail, deviceId, channelId and deviceName replace orderType. orderState and
// isInvoiceRequested join for the query and the list, and isPaid for the query alone.
const CloudOrderField kOrderFields[] = {
    ORDER_FIELD(orderState, INT, READ_BY_ID | READ_LISTED, ANY),
    ORDER_FIELD(payType, INT, READ_ALL, ANY),
    ORDER_FIELD(addTime, STAMP, READ_ALL, ANY),
    ORDER_FIELD(totalPrice, PRICE, READ_ALL, ANY),
    ORDER_FIELD(orderId, TEXT, READ_ALL, ANY),
    ORDER_FIELD(orderType, INT, READ_ALL, WINDOW),
    ORDER_FIELD(thumbnail, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(deviceId, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(channelId, INT, READ_ALL, OTHER),
    ORDER_FIELD(deviceName, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(isInvoiceRequested, INT, READ_BY_ID | READ_LISTED, ANY),
    ORDER_FIELD(isPaid, INT, READ_BY_ID, ANY),
};

// A window line yields productId, productName, unitPrice and windowNum; a line of the others
// yields productId, productName and amount, with no unit price.
const CloudOrderField kItemFields[] = {
    ITEM_FIELD(productId, INT, ANY),     ITEM_FIELD(productName, TEXT, ANY), ITEM_FIELD(unitPrice, PRICE, WINDOW),
    ITEM_FIELD(windowNum, INT, WINDOW), ITEM_FIELD(amount, INT, OTHER),
};

// The payment data: the window shop's form in "order", the others' provider
// parameters in "payMsg".
const CloudOrderField kPaymentFields[] = {
    ORDER_FIELD(alipayForm, TEXT, READ_ALL, WINDOW), ORDER_FIELD(wxpayCodeUrl, TEXT, READ_ALL, WINDOW),
    ORDER_FIELD(appId, TEXT, READ_ALL, OTHER),       ORDER_FIELD(mchId, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(prePayId, TEXT, READ_ALL, OTHER),    ORDER_FIELD(package, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(nonceStr, TEXT, READ_ALL, OTHER),    ORDER_FIELD(timeStamp, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(signType, TEXT, READ_ALL, OTHER),    ORDER_FIELD(sign, TEXT, READ_ALL, OTHER),
    ORDER_FIELD(charset, TEXT, READ_ALL, OTHER),     ORDER_FIELD(bizContent, TEXT, READ_ALL, OTHER),
};

#undef ORDER_FIELD
#undef ITEM_FIELD

// The order's fields and its lines (at most QZW_ORDER_MAX_ITEMS).
int ReadOrderInfo(QZWCOMMUNICATION* engine, const char* comm, const char* group, int row, int reply, int productType,
                  int commId, QZWCloudServiceOrderInfo_s* order) {
  const int shop = CloudOrderShopOf(productType);
  // A row of -1 means a single order; from 0 up it is the order's place in a list. The same test
  // picks the way lines are counted and addressed below.
  CloudOrderValueAt at = {engine, commId, comm, group, row, -1};
  int r = CloudOrderReadList(at, kOrderFields, reply, shop, order);
  // In a list the lines are nested under their order, so the count is asked for that row; a single
  // order's lines are the rows of "items" themselves.
  int lines = row >= 0 ? engine->GetGroupValueCountAt(row, "productId", "items", commId, comm)
                       : engine->GetGroupValueCount("productId", "items", commId, comm);
  if (lines < 0) lines = 0;
  // The limit protects order->items, which the loop below fills. Lines past it are dropped, and
  // itemCount holds the number kept, unlike the *count of the list readers, which may exceed what
  // was stored.
  if (lines > QZW_ORDER_MAX_ITEMS) lines = QZW_ORDER_MAX_ITEMS;
  order->itemCount = lines;
  for (int k = 0; k < lines; ++k) {
    CloudOrderValueAt line = row >= 0 ? CloudOrderValueAt{engine, commId, comm, "items", row, k}
                                      : CloudOrderValueAt{engine, commId, comm, "items", k, -1};
    r |= CloudOrderReadList(line, kItemFields, READ_ALL, shop, &order->items[k]);
  }
  return r;
}

int ReadOrderPayment(QZWCOMMUNICATION* engine, const char* comm, int productType, int commId,
                     QZWCloudServiceOrderInfo_s* order) {
  const int shop = CloudOrderShopOf(productType);
  // The group must follow the same shop value that filters the rows, since the window fields are
  // looked up in "order" and the provider parameters in "payMsg".
  CloudOrderValueAt at = {engine, commId, comm, shop == ORDER_SHOP_WINDOW ? "order" : "payMsg", -1, -1};
  return CloudOrderReadList(at, kPaymentFields, READ_ALL, shop, order);
}

int ReadPlaced(QZWCOMMUNICATION* engine, const char* comm, QZWCloudServiceOrderInfo_s* order, int commId,
               int productType) {
  // OnAddOrder and OnUpgradeService pass pComm on without a check, so this is where a null engine
  // is caught.
  if (engine == nullptr || order == nullptr) return -1;
  int r = ReadOrderInfo(engine, comm, "order", -1, READ_PLACED, productType, commId, order);
  // The payment data is read even when the order's fields failed, and either failure shows in the
  // result.
  return r | ReadOrderPayment(engine, comm, productType, commId, order);
}

}  // namespace

int QZWCommHLCloudOrder::OnAddOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  return ReadPlaced(pComm, "add", order, commId, productType);
}

int QZWCommHLCloudOrder::OnUpgradeService(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  return ReadPlaced(pComm, "upgradeService", order, commId, productType);
}

// This reply is read without payment data, so the payment members are not filled here.
int QZWCommHLCloudOrder::OnGetOrderById(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  if (pComm == nullptr || order == nullptr) return -1;
  return ReadOrderInfo(pComm, "getById", "order", -1, READ_BY_ID, productType, commId, order);
}

int QZWCommHLCloudOrder::OnPayOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  if (pComm == nullptr || order == nullptr) return -1;
  const char comm[] = "pay";
  CloudOrderValueAt at = {pComm, commId, comm, "order", -1, -1};
  // A payment reply gives only payType and orderId besides the payment data, so the full order
  // reader isn't used and lines, state and price are not touched.
  int r = CloudOrderReadInt(at, "payType", &order->payType);
  r |= CloudOrderReadText(at, "orderId", order->orderId, sizeof(order->orderId));
  return r | ReadOrderPayment(pComm, comm, productType, commId, order);
}

int QZWCommHLCloudOrder::OnGetOrders(QZWCloudServiceOrderInfo_s* orders, int capacity, int* count, int commId,
                                     int productType) {
  if (pComm == nullptr || count == nullptr || capacity < 0 || (capacity > 0 && orders == nullptr)) return -1;
  const char comm[] = "get";
  // Orders are counted by their orderId values. As in the invoice lists, *count gets the number
  // listed and may be larger than capacity.
  const int listed = pComm->GetGroupValueCount("orderId", "orders", commId, comm);
  *count = listed > 0 ? listed : 0;
  const int n = *count < capacity ? *count : capacity;
  int r = 0;
  for (int i = 0; i < n; ++i) {
    // Passing i as the row switches ReadOrderInfo to the nested form, where each order has its own
    // set of lines.
    r |= ReadOrderInfo(pComm, comm, "orders", i, READ_LISTED, productType, commId, &orders[i]);
  }
  return r;
}

int QZWCommHLCloudOrder::OnBuildInMallDisplay(int* display, int commId) {
  if (pComm == nullptr || display == nullptr) return -1;
  // The value sits outside any group, hence the null group and the index of -1. Whatever nonzero
  // code comes back is reduced to -1.
  return CloudGetReplyInt(pComm, commId, "buildInMallDisplay", nullptr, -1, "display", display) == 0 ? 0 : -1;
}

// The order replies of the cloud-order class: an order with its lines as
// the placing calls, the order query and the order list give it, and the
// payment data of the placing calls and of a payment. What an order holds
// depends on the reply and on the shop; the fields are said once, in the
// lists below, and one reader walks them for a single order ("order") or
// for order i of a list ("orders").
#include <stddef.h>
#include <stdlib.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Which replies read a field.
enum OrderReplyKind { READ_PLACED = 1, READ_BY_ID = 2, READ_LISTED = 4, READ_ALL = 7 };
// Which shops' replies hold it.
enum OrderShops { SHOP_WINDOW = 1, SHOP_OTHER = 2, SHOP_ANY = 3 };
enum OrderValueKind { VALUE_TEXT, VALUE_INT, VALUE_STAMP, VALUE_PRICE };

struct OrderReplyField {
  const char* key;
  OrderValueKind kind;
  size_t offset;
  size_t size;  // of a text field
  int replies;  // OrderReplyKind bits
  int shops;    // OrderShops bits
};

#define ORDER_FIELD(key, kind, replies, shops) \
  { #key, kind, offsetof(QZWCloudServiceOrderInfo_s, key), sizeof(QZWCloudServiceOrderInfo_s::key), replies, shops }
#define ITEM_FIELD(key, kind, shops) \
  { #key, kind, offsetof(QZWCloudServiceOrderItem_s, key), sizeof(QZWCloudServiceOrderItem_s::key), READ_ALL, shops }

const OrderReplyField kOrderFields[] = {
    ORDER_FIELD(orderState, VALUE_INT, READ_BY_ID | READ_LISTED, SHOP_ANY),
    ORDER_FIELD(payType, VALUE_INT, READ_ALL, SHOP_ANY),
    ORDER_FIELD(addTime, VALUE_STAMP, READ_ALL, SHOP_ANY),
    ORDER_FIELD(totalPrice, VALUE_PRICE, READ_ALL, SHOP_ANY),
    ORDER_FIELD(orderId, VALUE_TEXT, READ_ALL, SHOP_ANY),
    ORDER_FIELD(orderType, VALUE_INT, READ_ALL, SHOP_WINDOW),
    ORDER_FIELD(thumbnail, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(deviceId, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(channelId, VALUE_INT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(deviceName, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(isInvoiceRequested, VALUE_INT, READ_BY_ID | READ_LISTED, SHOP_ANY),
    ORDER_FIELD(isPaid, VALUE_INT, READ_BY_ID, SHOP_ANY),
};

const OrderReplyField kItemFields[] = {
    ITEM_FIELD(productId, VALUE_INT, SHOP_ANY),   ITEM_FIELD(productName, VALUE_TEXT, SHOP_ANY),
    ITEM_FIELD(unitPrice, VALUE_PRICE, SHOP_WINDOW), ITEM_FIELD(windowNum, VALUE_INT, SHOP_WINDOW),
    ITEM_FIELD(amount, VALUE_INT, SHOP_OTHER),
};

// The payment data: the window shop's form in "order", the others' provider
// parameters in "payMsg".
const OrderReplyField kPaymentFields[] = {
    ORDER_FIELD(alipayForm, VALUE_TEXT, READ_ALL, SHOP_WINDOW),
    ORDER_FIELD(wxpayCodeUrl, VALUE_TEXT, READ_ALL, SHOP_WINDOW),
    ORDER_FIELD(appId, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(mchId, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(prePayId, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(package, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(nonceStr, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(timeStamp, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(signType, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(sign, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(charset, VALUE_TEXT, READ_ALL, SHOP_OTHER),
    ORDER_FIELD(bizContent, VALUE_TEXT, READ_ALL, SHOP_OTHER),
};

#undef ORDER_FIELD
#undef ITEM_FIELD

int ShopOf(int productType) { return productType == QZW_PRODUCT_WINDOW ? SHOP_WINDOW : SHOP_OTHER; }

// Where a value is read: a key of group (row -1: a single group) or, for a
// line of a listed order, element item of row row.
struct OrderValueAt {
  QZWCOMMUNICATION* engine;
  int commId;
  const char* comm;
  const char* group;
  int row;
  int item;  // -1 unless a listed order's line
};

int ReadText(const OrderValueAt& at, const char* key, std::string* out) {
  if (at.item >= 0) return at.engine->GetGroupArrayValueString(out, at.row, at.item, key, at.group, at.commId, at.comm);
  return at.engine->GetGroupValueStringAt(out, at.row, key, at.group, at.commId, at.comm);
}

int ReadInt(const OrderValueAt& at, const char* key, int32_t* out) {
  if (at.item >= 0) return at.engine->GetGroupArrayValueInt(out, at.row, at.item, key, at.group, at.commId, at.comm);
  return at.engine->GetGroupValueIntAt(out, at.row, key, at.group, at.commId, at.comm);
}

// One field into record (an order or a line): 0, or -1 when absent.
int ReadField(const OrderValueAt& at, const OrderReplyField& f, void* record) {
  char* field = static_cast<char*>(record) + f.offset;
  if (f.kind == VALUE_INT) return ReadInt(at, f.key, reinterpret_cast<int32_t*>(field)) == 0 ? 0 : -1;
  std::string text;
  if (ReadText(at, f.key, &text) != 0) return -1;
  if (f.kind == VALUE_TEXT) {
    UtilCopyText(field, f.size, text.c_str());
  } else if (f.kind == VALUE_STAMP) {
    *reinterpret_cast<int64_t*>(field) = strtoll(text.c_str(), nullptr, 10);
  } else {
    *reinterpret_cast<double*>(field) = strtod(text.c_str(), nullptr);
  }
  return 0;
}

int ReadFields(const OrderValueAt& at, const OrderReplyField* fields, size_t n, int reply, int shop, void* record) {
  int r = 0;
  for (size_t i = 0; i < n; ++i) {
    if ((fields[i].replies & reply) != 0 && (fields[i].shops & shop) != 0) r |= ReadField(at, fields[i], record);
  }
  return r;
}

// The order's fields and its lines (at most QZW_ORDER_MAX_ITEMS).
int ReadOrder(QZWCOMMUNICATION* engine, const char* comm, const char* group, int row, int reply, int productType,
              int commId, QZWCloudServiceOrderInfo_s* order) {
  const int shop = ShopOf(productType);
  OrderValueAt at = {engine, commId, comm, group, row, -1};
  int r = ReadFields(at, kOrderFields, sizeof(kOrderFields) / sizeof(kOrderFields[0]), reply, shop, order);
  int lines = row >= 0 ? engine->GetGroupValueCountAt(row, "productId", "items", commId, comm)
                       : engine->GetGroupValueCount("productId", "items", commId, comm);
  if (lines < 0) lines = 0;
  if (lines > QZW_ORDER_MAX_ITEMS) lines = QZW_ORDER_MAX_ITEMS;
  order->itemCount = lines;
  for (int k = 0; k < lines; ++k) {
    OrderValueAt line = row >= 0 ? OrderValueAt{engine, commId, comm, "items", row, k}
                                 : OrderValueAt{engine, commId, comm, "items", k, -1};
    r |= ReadFields(line, kItemFields, sizeof(kItemFields) / sizeof(kItemFields[0]), READ_ALL, shop,
                    &order->items[k]);
  }
  return r;
}

int ReadPayment(QZWCOMMUNICATION* engine, const char* comm, int productType, int commId,
                QZWCloudServiceOrderInfo_s* order) {
  const int shop = ShopOf(productType);
  OrderValueAt at = {engine, commId, comm, shop == SHOP_WINDOW ? "order" : "payMsg", -1, -1};
  return ReadFields(at, kPaymentFields, sizeof(kPaymentFields) / sizeof(kPaymentFields[0]), READ_ALL, shop, order);
}

int ReadPlaced(QZWCOMMUNICATION* engine, const char* comm, QZWCloudServiceOrderInfo_s* order, int commId,
               int productType) {
  if (engine == nullptr || order == nullptr) return -1;
  int r = ReadOrder(engine, comm, "order", -1, READ_PLACED, productType, commId, order);
  return r | ReadPayment(engine, comm, productType, commId, order);
}

}  // namespace

int QZWCommHLCloudOrder::OnAddOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  return ReadPlaced(pComm, "add", order, commId, productType);
}

int QZWCommHLCloudOrder::OnUpgradeService(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  return ReadPlaced(pComm, "upgradeService", order, commId, productType);
}

int QZWCommHLCloudOrder::OnGetOrderById(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  if (pComm == nullptr || order == nullptr) return -1;
  return ReadOrder(pComm, "getById", "order", -1, READ_BY_ID, productType, commId, order);
}

int QZWCommHLCloudOrder::OnPayOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType) {
  if (pComm == nullptr || order == nullptr) return -1;
  const char comm[] = "pay";
  OrderValueAt at = {pComm, commId, comm, "order", -1, -1};
  int r = ReadInt(at, "payType", &order->payType) == 0 ? 0 : -1;
  std::string id;
  if (ReadText(at, "orderId", &id) == 0) {
    UtilCopyText(order->orderId, sizeof(order->orderId), id.c_str());
  } else {
    r = -1;
  }
  return r | ReadPayment(pComm, comm, productType, commId, order);
}

int QZWCommHLCloudOrder::OnGetOrders(QZWCloudServiceOrderInfo_s* orders, int capacity, int* count, int commId,
                                     int productType) {
  if (pComm == nullptr || count == nullptr || capacity < 0 || (capacity > 0 && orders == nullptr)) return -1;
  const char comm[] = "get";
  const int listed = pComm->GetGroupValueCount("orderId", "orders", commId, comm);
  *count = listed > 0 ? listed : 0;
  const int n = *count < capacity ? *count : capacity;
  int r = 0;
  for (int i = 0; i < n; ++i) r |= ReadOrder(pComm, comm, "orders", i, READ_LISTED, productType, commId, &orders[i]);
  return r;
}

int QZWCommHLCloudOrder::OnBuildInMallDisplay(int* display, int commId) {
  if (pComm == nullptr || display == nullptr) return -1;
  return CloudGetReplyInt(pComm, commId, "buildInMallDisplay", nullptr, -1, "display", display) == 0 ? 0 : -1;
}

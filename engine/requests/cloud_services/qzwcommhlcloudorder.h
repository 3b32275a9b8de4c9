// QZWCommHLCloudOrder: the request class of the cloud-service shop
// (orders, service upgrades, payments, products, the shop entry, invoices
// and delivery addresses). Its bodies are {"method": <comm>, "params": {...}}
// posted to "/<shop>/order" with a signed time stamp; the shop is the path
// of the product type: 0 "cloudstorage", 1 "paidshare", 4 "vippreview".
//
// This is the class frame (construction on the order schema) with the
// product query. The other families are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include "engine/comm/qzwcommhl.h"
#include "engine/requests/cloud_services/cloud_order_records.h"

class CommConfig;
struct RecordQueue;
struct QZWOrderPlacingForm;
struct QZWDeliveryAction;

// Order calls over the HTTPS pool.
#define QZWCOMMHLCLOUDORDER_PROTOCOL 0x40200
#define QZWCOMMHLCLOUDORDER_TIMEOUT_MS 5000

// Product types: the shop a request goes to.
enum QZWOrderProductType {
  QZW_PRODUCT_STORAGE = 0,  // "cloudstorage"
  QZW_PRODUCT_SHARE = 1,    // "paidshare"
  QZW_PRODUCT_WINDOW = 4    // "vippreview": no device, window counts per line
};

// An order to place or a service to upgrade: its lines (1..QZW_ORDER_MAX_ITEMS)
// and, outside the window shop, the device and channel it is for.
struct QZWOrderRequest {
  const char* serviceId = nullptr;  // the service an upgrade extends
  const char* deviceId = nullptr;
  int channelId = 0;
  const char* deviceName = nullptr;
  int payType = 0;
  const QZWCloudServiceOrderItem_s* items = nullptr;
  int count = 0;
  int productType = QZW_PRODUCT_STORAGE;
};

class QZWCommHLCloudOrder : public QZWCOMMHL {
 public:
  QZWCommHLCloudOrder(CommConfig* schema, const char* host, int port);
  ~QZWCommHLCloudOrder() override;

  // The shop path of a product type, or null for a type without a shop.
  static const char* ProductTypePath(int productType);

  // Queues "getProductById" (the cloud-storage shop) with the id as decimal
  // text: the comm id, or the first failing setter's negative code.
  int GetProductById(int productId, RecordQueue* outQueue);
  // Fills productId, productName and typeFlag (1 when "type" is 2) of group
  // "product"; the fields present are copied. 0, or -1 when a value is
  // missing or item is null.
  int OnGetProductById(QZWCloudServiceOrderItem_s* item, int commId);

  // ---- Orders and payment (qzwcommhlcloudorder_orders.cpp) ----
  // Each carries the account token. The comm id, or -1 for a missing
  // argument, a line count outside 1..QZW_ORDER_MAX_ITEMS or no token
  // (nothing queued), or the value check's negative code.
  int AddOrder(const QZWOrderRequest& order, RecordQueue* outQueue);
  int UpgradeService(const QZWOrderRequest& order, RecordQueue* outQueue);
  // orderState 0 asks for every state; startOrderId "" the first page.
  int GetOrders(int orderState, const char* startOrderId, int pageSize, int productType, RecordQueue* outQueue);
  int GetOrderById(const char* orderId, int productType, RecordQueue* outQueue);
  int UpdateOrderState(int orderState, const char* const* orderIds, int count, int productType,
                       RecordQueue* outQueue);
  int PayOrder(const char* orderId, int payType, int productType, RecordQueue* outQueue);
  // The shop entry's question for this client version (no token).
  int BuildInMallDisplay(const char* version, RecordQueue* outQueue);

  // ---- Order replies (qzwcommhlcloudorder_order_replies.cpp) ----
  // The order as the reply gives it (at most QZW_ORDER_MAX_ITEMS lines;
  // texts cut to their fields) with, for the placing calls and payment,
  // the payment data. 0, or -1 when a value was missing (what was present
  // is copied). isPaid is read by OnGetOrderById only.
  int OnAddOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType);
  int OnUpgradeService(QZWCloudServiceOrderInfo_s* order, int commId, int productType);
  int OnGetOrderById(QZWCloudServiceOrderInfo_s* order, int commId, int productType);
  int OnPayOrder(QZWCloudServiceOrderInfo_s* order, int commId, int productType);
  // At most capacity orders into orders and the number listed into *count.
  int OnGetOrders(QZWCloudServiceOrderInfo_s* orders, int capacity, int* count, int commId, int productType);
  int OnBuildInMallDisplay(int* display, int commId);

  // ---- Invoices and delivery addresses (qzwcommhlcloudorder_invoices.cpp) ----
  // Each carries the account token but the company search. The comm id, or
  // -1 for a missing argument, a count out of range or no token (nothing
  // queued), or the value check's negative code.
  int AddDelivery(const QZWCloudServiceDelivery_s& delivery, int productType, RecordQueue* outQueue);
  int EditDelivery(const QZWCloudServiceDelivery_s& delivery, int productType, RecordQueue* outQueue);
  int DeleteDelivery(int id, int productType, RecordQueue* outQueue);
  int GetDelivery(int productType, RecordQueue* outQueue);
  // The content sent follows the kind: kind 1 its invoice type and, for
  // type 2, a title and taxpayer id; kind 2 the taxpayer id and company.
  int AddInvoice(const QZWCloudServiceInvoice_s& invoice, int productType, RecordQueue* outQueue);
  // orderIds: count (1..QZW_ORDER_STATE_IDS_MAX) order ids.
  int GetInvoices(const char* const* orderIds, int count, int productType, RecordQueue* outQueue);
  int GetLatestInvoices(int limit, int productType, RecordQueue* outQueue);
  int SearchInvoiceInfoByCompany(const char* keywords, int productType, RecordQueue* outQueue);

  // The list readers write at most capacity records and the number the
  // reply lists into *count; texts are cut to their fields. 0, or -1 when
  // a value was missing (what was present is copied). An invoice takes the
  // id of the delivery address beside it as its deliveryId.
  int OnDeliveryManagement(QZWCloudServiceDelivery_s* deliveries, int capacity, int* count, int commId);
  int OnAddInvoice(QZWCloudServiceInvoice_s* invoice, QZWCloudServiceDelivery_s* delivery, int commId);
  int OnGetInvoices(QZWCloudServiceInvoice_s* invoices, QZWCloudServiceDelivery_s* deliveries, int capacity,
                    int* count, int commId);
  int OnGetLatestInvoices(QZWCloudServiceInvoice_s* invoices, int capacity, int* count, int commId);
  int OnSearchInvoiceInfoByCompany(QZWCloudServiceInvoice_s* invoices, int capacity, int* count, int commId);

 protected:
  // The builders' tail: the shop path of the type, DO, 5000 ms.
  int QueueOrder(const char* comm, const char* entries, int productType, int commId, RecordQueue* outQueue);
  // Sets the account token of the engine as "token": the setter's code, or
  // -1 when the engine holds none.
  int SetAccountToken(int commId, const char* comm);
  // The one builder of the placing requests (an order, an upgrade).
  int QueuePlacingForm(const QZWOrderPlacingForm& form, const QZWOrderRequest& order, RecordQueue* outQueue);
  // The one builder of the delivery-address requests.
  int QueueDeliveryAction(const QZWDeliveryAction& action, const QZWCloudServiceDelivery_s* delivery,
                          int productType, RecordQueue* outQueue);
};

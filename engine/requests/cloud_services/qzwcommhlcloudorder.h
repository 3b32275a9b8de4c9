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

// Order calls over the HTTPS pool.
#define QZWCOMMHLCLOUDORDER_PROTOCOL 0x40200
#define QZWCOMMHLCLOUDORDER_TIMEOUT_MS 5000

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
};

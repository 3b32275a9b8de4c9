// Records of the cloud-service shop: an order line (also a product), an
// order with its payment data, an invoice and a delivery address. Texts are
// NUL-terminated within their field; prices travel as texts and are kept as
// doubles.
#pragma once
#include <stdint.h>

#define QZW_ORDER_MAX_ITEMS 16
// At most this many orders change state in one request.
#define QZW_ORDER_STATE_IDS_MAX 100

struct QZWCloudServiceOrderItem_s {
  int32_t productId;
  int32_t amount;
  char productName[64];
  int32_t typeFlag;  // 1 for a product of type 2 (paid sharing)
  double unitPrice;
  int32_t windowNum;
  int32_t channelId;
};

struct QZWCloudServiceOrderInfo_s {
  int32_t orderState;
  int32_t orderType;
  int32_t payType;
  double totalPrice;
  int64_t addTime;
  char orderId[64];
  char thumbnail[256];
  char deviceId[68];
  int32_t channelId;
  char deviceName[72];
  QZWCloudServiceOrderItem_s items[QZW_ORDER_MAX_ITEMS];
  int32_t itemCount;
  int32_t isPaid;
  int32_t isInvoiceRequested;
  // Payment data for the payment provider's client.
  char appId[64];
  char mchId[64];
  char prePayId[64];
  char package[64];
  char nonceStr[128];
  char timeStamp[64];
  char signType[64];
  char sign[512];
  char charset[64];
  char bizContent[512];
  char alipayForm[2048];
  char wxpayCodeUrl[68];
};

struct QZWCloudServiceInvoice_s {
  int32_t kind;
  int32_t invoiceType;
  char orderId[64];
  char title[256];
  char taxpayerId[256];
  char company[256];
  char address[512];
  char phone[32];
  char bankName[128];
  char bankAccount[128];
  char deliveryOrderId[64];
  char deliveryName[128];
  int32_t deliveryId;
  int32_t state;
};

struct QZWCloudServiceDelivery_s {
  char name[256];
  char region[512];
  char address[512];
  char phone[32];
  int32_t id;
};

// The cloud-service context's shop: the listed orders with their lines and
// payment data, the invoices (by order, the latest, a company search) and
// the delivery addresses of paper invoices.
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The payment data of an order: its fields from appId to the end.
const size_t kPayBlockStart = offsetof(QZWCloudServiceOrderInfo_s, appId);
const size_t kPayBlockBytes = sizeof(QZWCloudServiceOrderInfo_s) - kPayBlockStart;

void CopyPayBlock(QZWCloudServiceOrderInfo_s* to, const QZWCloudServiceOrderInfo_s& from) {
  memcpy(reinterpret_cast<char*>(to) + kPayBlockStart, reinterpret_cast<const char*>(&from) + kPayBlockStart,
         kPayBlockBytes);
}

bool SameId(const char* a, const char* b) { return strncmp(a, b, sizeof(QZWCloudServiceOrderInfo_s::orderId)) == 0; }

std::vector<QZWCloudServiceOrderInfo_s>::iterator FindOrder(std::vector<QZWCloudServiceOrderInfo_s>* list,
                                                            const char* orderId) {
  return std::find_if(list->begin(), list->end(),
                      [&](const QZWCloudServiceOrderInfo_s& o) { return SameId(o.orderId, orderId); });
}

// The built-in plans: storage 57-62 and 69-74, sharing 63-68.
int32_t BuiltInShareFlag(int32_t productId) {
  if ((productId >= 57 && productId <= 62) || (productId >= 69 && productId <= 74)) return 0;
  if (productId >= 63 && productId <= 68) return 1;
  return -1;
}

int32_t AppendInvoices(std::vector<QZWCloudServiceInvoice_s>* list, const QZWCloudServiceInvoice_s* from,
                       int32_t count, int32_t clear) {
  if (from == nullptr || count < 1) return IPC_ERR;
  if (clear != 0) list->clear();
  list->insert(list->end(), from, from + count);
  return IPC_OK;
}

int32_t CopyAll(const std::vector<QZWCloudServiceInvoice_s>& from, std::vector<QZWCloudServiceInvoice_s>* out) {
  if (out == nullptr || from.empty()) return IPC_ERR;
  *out = from;
  return (int32_t)from.size();
}

}  // namespace

void CloudServiceContext::NormaliseOrderItems(QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return;
  const int32_t lines = std::min(std::max(order->itemCount, 0), (int32_t)QZW_ORDER_MAX_ITEMS);
  for (int32_t i = 0; i < lines; ++i) {
    QZWCloudServiceOrderItem_s& item = order->items[i];
    int32_t flag = BuiltInShareFlag(item.productId);
    if (flag >= 0) {
      item.typeFlag = flag;
      continue;
    }
    QZWCloudServiceOrderItem_s product{};
    int32_t fetched = productFetcher != nullptr ? productFetcher(item.productId, &product, productFetcherUser)
                                                : FetchProductById(item.productId, &product);
    if (fetched == 0) item.typeFlag = product.typeFlag;
  }
}

int32_t CloudServiceContext::AddOrder(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_ERR;
  QZWCloudServiceOrderInfo_s copy = *order;
  NormaliseOrderItems(&copy);
  orders.insert(orders.begin(), copy);
  return IPC_OK;
}

int32_t CloudServiceContext::MergeOrderList(const QZWCloudServiceOrderInfo_s* list, int32_t count) {
  if (list == nullptr || count < 1) return IPC_ERR;
  for (int32_t i = 0; i < count; ++i) {
    QZWCloudServiceOrderInfo_s copy = list[i];
    NormaliseOrderItems(&copy);
    auto old = FindOrder(&orders, copy.orderId);
    if (old != orders.end()) orders.erase(old);
    orders.push_back(copy);
  }
  return IPC_OK;
}

int32_t CloudServiceContext::UpdateOrder(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_ERR;
  auto old = FindOrder(&orders, order->orderId);
  if (old != orders.end()) {
    *old = *order;
  } else {
    orders.push_back(*order);
  }
  return IPC_OK;
}

int32_t CloudServiceContext::UpdateOrderPayInfo(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_OK;
  auto old = FindOrder(&orders, order->orderId);
  if (old != orders.end()) {
    CopyPayBlock(&*old, *order);
    old->payType = order->payType;
  }
  return IPC_OK;
}

int32_t CloudServiceContext::UpdateOrderStates(int32_t state, const char* const* orderIds, int32_t count) {
  if (orderIds == nullptr || count < 1) return IPC_OK;
  auto given = [&](const QZWCloudServiceOrderInfo_s& o) {
    for (int32_t i = 0; i < count; ++i)
      if (orderIds[i] != nullptr && SameId(o.orderId, orderIds[i])) return true;
    return false;
  };
  if (state == kOrderStateRemoved) {
    orders.erase(std::remove_if(orders.begin(), orders.end(), given), orders.end());
    return IPC_OK;
  }
  for (QZWCloudServiceOrderInfo_s& o : orders)
    if (given(o)) o.orderState = state;
  return IPC_OK;
}

int32_t CloudServiceContext::RemoveOrdersByState(int32_t state) {
  orders.erase(std::remove_if(orders.begin(), orders.end(),
                              [&](const QZWCloudServiceOrderInfo_s& o) { return state == 0 || o.orderState == state; }),
               orders.end());
  return IPC_OK;
}

int32_t CloudServiceContext::GetOrderNumber(char* outOrderId, size_t size, int32_t state) {
  if (outOrderId == nullptr || size == 0) return IPC_ERR;
  outOrderId[0] = '\0';
  // State 0 asks for every state, as RemoveOrdersByState reads it: a page
  // of all orders goes on after the last one listed, whatever its state
  // (read as a state of its own, the next page would start over forever).
  for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
    if (state == 0 || it->orderState == state) {
      UtilCopyText(outOrderId, size, it->orderId);
      break;
    }
  }
  return IPC_OK;
}

int32_t CloudServiceContext::GetFirstOrder(QZWCloudServiceOrderInfo_s* outOrder) {
  if (outOrder == nullptr || orders.empty()) return IPC_ERR;
  *outOrder = orders.front();
  return IPC_OK;
}

int32_t CloudServiceContext::GetOrderByNumber(const char* orderId, QZWCloudServiceOrderInfo_s* outOrder) {
  if (orderId == nullptr || outOrder == nullptr) return IPC_ERR;
  auto it = FindOrder(&orders, orderId);
  if (it == orders.end()) return IPC_ERR;
  *outOrder = *it;
  return IPC_OK;
}

int32_t CloudServiceContext::CopyOrdersByState(std::vector<QZWCloudServiceOrderInfo_s>* out, int32_t state) {
  if (out == nullptr) return IPC_ERR;
  int32_t copied = 0;
  for (const QZWCloudServiceOrderInfo_s& o : orders) {
    if (state != 0 && o.orderState != state) continue;
    out->push_back(o);
    ++copied;
  }
  return copied > 0 ? copied : IPC_ERR;
}

int32_t CloudServiceContext::GetOrderPayInfo(const char* orderId, QZWCloudServiceOrderInfo_s* outPayInfo) {
  if (orderId == nullptr || outPayInfo == nullptr) return IPC_ERR;
  auto it = FindOrder(&orders, orderId);
  if (it == orders.end()) return IPC_ERR;
  CopyPayBlock(outPayInfo, *it);
  return IPC_OK;
}

int32_t CloudServiceContext::SetInvoiceList(const QZWCloudServiceInvoice_s* list, int32_t count, int32_t clear) {
  return AppendInvoices(&invoices, list, count, clear);
}

int32_t CloudServiceContext::SetLatestInvoiceList(const QZWCloudServiceInvoice_s* list, int32_t count,
                                                  int32_t clear) {
  return AppendInvoices(&latestInvoices, list, count, clear);
}

int32_t CloudServiceContext::SetInvoiceSearchList(const QZWCloudServiceInvoice_s* list, int32_t count) {
  return AppendInvoices(&invoiceSearch, list, count, 0);
}

void CloudServiceContext::ClearInvoiceSearchList() { invoiceSearch.clear(); }

int32_t CloudServiceContext::CopyInvoicesByOrderIds(const char* const* orderIds, int32_t count,
                                                    std::vector<QZWCloudServiceInvoice_s>* out) {
  if (orderIds == nullptr || out == nullptr || count < 1) return IPC_ERR;
  out->clear();
  out->reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    if (orderIds[i] == nullptr) continue;
    for (const QZWCloudServiceInvoice_s& v : invoices) {
      if (strncmp(v.orderId, orderIds[i], sizeof(v.orderId)) == 0) {
        out->push_back(v);
        break;
      }
    }
  }
  return (int32_t)out->size();
}

int32_t CloudServiceContext::GetLastInvoice(QZWCloudServiceInvoice_s* outInvoice) {
  if (outInvoice == nullptr || invoices.empty()) return IPC_ERR;
  *outInvoice = invoices.back();
  return IPC_OK;
}

int32_t CloudServiceContext::CopyLatestInvoiceList(std::vector<QZWCloudServiceInvoice_s>* out) {
  return CopyAll(latestInvoices, out);
}

int32_t CloudServiceContext::CopyInvoiceSearchList(std::vector<QZWCloudServiceInvoice_s>* out) {
  return CopyAll(invoiceSearch, out);
}

int32_t CloudServiceContext::SetDeliveryList(const QZWCloudServiceDelivery_s* list, int32_t count, int32_t clear) {
  if (list == nullptr) {
    if (clear == 1) deliveries.clear();
    return IPC_ERR;
  }
  if (count < 1) return IPC_ERR;
  if (clear != 0) deliveries.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto it = clear != 0 ? deliveries.end()
                         : std::find_if(deliveries.begin(), deliveries.end(),
                                        [&](const QZWCloudServiceDelivery_s& d) { return d.id == list[i].id; });
    if (it != deliveries.end()) {
      *it = list[i];
    } else {
      deliveries.push_back(list[i]);
    }
  }
  return IPC_OK;
}

int32_t CloudServiceContext::RemoveDelivery(int32_t deliveryId) {
  auto it = std::find_if(deliveries.begin(), deliveries.end(),
                         [&](const QZWCloudServiceDelivery_s& d) { return d.id == deliveryId; });
  if (it != deliveries.end()) deliveries.erase(it);
  return IPC_OK;
}

int32_t CloudServiceContext::GetDelivery(int32_t deliveryId, QZWCloudServiceDelivery_s* outDelivery) {
  if (outDelivery == nullptr) return IPC_ERR;
  for (const QZWCloudServiceDelivery_s& d : deliveries) {
    if (d.id == deliveryId) {
      *outDelivery = d;
      return IPC_OK;
    }
  }
  return IPC_ERR;
}

int32_t CloudServiceContext::CopyDeliveryList(std::vector<QZWCloudServiceDelivery_s>* out) {
  if (out == nullptr) return IPC_ERR;
  *out = deliveries;
  return IPC_OK;
}

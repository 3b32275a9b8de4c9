// The cloud-service context's shop: the listed orders with their lines and
// payment data, the invoices (by order, the latest, a company search) and
// the delivery addresses of paper invoices.
#include "engine/context/cloud_service_context.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "engine/context/cloud_service_keyed_list.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The payment data of an order: its fields from appId to the end.
const size_t kPayBlockStart = offsetof(QZWCloudServiceOrderInfo_s, appId);
// The block reaches to the end of the record, so a field declared after appId is carried along as
// payment data, and one declared before it is not.
const size_t kPayBlockBytes = sizeof(QZWCloudServiceOrderInfo_s) - kPayBlockStart;

// Fields of the target ahead of appId keep their values. The bytes are copied raw, which holds
// only while the record has no members that own memory.
void CopyPayBlock(QZWCloudServiceOrderInfo_s* to, const QZWCloudServiceOrderInfo_s& from) {
  memcpy(reinterpret_cast<char*>(to) + kPayBlockStart, reinterpret_cast<const char*>(&from) + kPayBlockStart,
         kPayBlockBytes);
}

// The compare is bounded by the size of the orderId field, as in CloudFindByKey, so both agree on
// which ids match, even for an id that fills the field with no terminator.
bool SameId(const char* a, const char* b) { return strncmp(a, b, sizeof(QZWCloudServiceOrderInfo_s::orderId)) == 0; }

// Hands out the list's own record and not a copy: writes through it change the listed order, and
// it dies when that order is removed.
QZWCloudServiceOrderInfo_s* FindOrder(const QZArrayList<QZWCloudServiceOrderInfo_s>& list, const char* orderId) {
  const int32_t at = CloudFindByKey(list, &QZWCloudServiceOrderInfo_s::orderId, orderId);
  return at >= 0 ? list.Get(at) : nullptr;
}

// The result is again the listed record itself, which lets SetDeliveryList overwrite it in place.
QZWCloudServiceDelivery_s* ShopFindDelivery(const QZArrayList<QZWCloudServiceDelivery_s>& list, int32_t deliveryId) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Get(i)->id == deliveryId) return list.Get(i);
  }
  return nullptr;
}

// The built-in plans: storage 57-62 and 69-74, sharing 63-68.
int32_t BuiltInShareFlag(int32_t productId) {
  // Product 60 gives 0, 65 gives 1, and 75 gives -1, which tells NormaliseOrderItems to look the
  // product up.
  if ((productId >= 57 && productId <= 62) || (productId >= 69 && productId <= 74)) return 0;
  if (productId >= 63 && productId <= 68) return 1;
  return -1;
}

int32_t AppendInvoices(QZArrayList<QZWCloudServiceInvoice_s>* list, const QZWCloudServiceInvoice_s* from,
                       int32_t count, int32_t clear) {
  // An empty page is refused before the clear, so clear with no records keeps the old invoices.
  if (from == nullptr || count < 1) return IPC_ERR;
  if (clear != 0) list->Clear();
  return CloudAppendCopies(list, from, count) == 0 ? IPC_OK : IPC_ERR;
}

int32_t CopyAll(const QZArrayList<QZWCloudServiceInvoice_s>& from, std::vector<QZWCloudServiceInvoice_s>* out) {
  // With nothing listed the call fails before out is cleared, so the caller's vector keeps its old
  // content.
  if (out == nullptr || from.IsEmpty()) return IPC_ERR;
  out->clear();
  out->reserve(static_cast<size_t>(from.Count()));
  return IPCListCopyOut(from, out);
}

}  // namespace

// Sets the typeFlag of each order line from its product, by the built-in ranges first and by a
// product lookup for other ids. The order is changed in place, so callers pass their own copy.
void CloudServiceContext::NormaliseOrderItems(QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return;
  // The count comes with the order and is held within the items array: -3 gives no lines, and a
  // count above QZW_ORDER_MAX_ITEMS stops at that maximum. itemCount itself is not changed.
  const int32_t lines = std::min(std::max(order->itemCount, 0), (int32_t)QZW_ORDER_MAX_ITEMS);
  for (int32_t i = 0; i < lines; ++i) {
    QZWCloudServiceOrderItem_s& item = order->items[i];
    int32_t flag = BuiltInShareFlag(item.productId);
    if (flag >= 0) {
      item.typeFlag = flag;
      continue;
    }
    QZWCloudServiceOrderItem_s product{};
    // A productFetcher that has been set takes the place of FetchProductById; both report success
    // as 0.
    int32_t fetched = productFetcher != nullptr ? productFetcher(item.productId, &product, productFetcherUser)
                                                : FetchProductById(item.productId, &product);
    // When the lookup fails, the line keeps the typeFlag it came with.
    if (fetched == 0) item.typeFlag = product.typeFlag;
  }
}

// The new order goes to the front, where GetFirstOrder finds it. The caller's order is const, so
// the type flags are set on a local copy, which CloudInsertCopy then copies to the heap.
int32_t CloudServiceContext::AddOrder(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_ERR;
  QZWCloudServiceOrderInfo_s copy = *order;
  NormaliseOrderItems(&copy);
  return CloudInsertCopy(&orders, 0, copy) == 0 ? IPC_OK : IPC_ERR;
}

// Each order of the page moves to the end, even when already listed, so the list ends in the
// page's own order: with A, B, C listed, a page of B, D gives A, C, B, D. GetOrderNumber relies on
// this to find the last order paged in.
int32_t CloudServiceContext::MergeOrderList(const QZWCloudServiceOrderInfo_s* list, int32_t count) {
  if (list == nullptr || count < 1) return IPC_ERR;
  for (int32_t i = 0; i < count; ++i) {
    // The copy is made before its older copy goes, so an order that cannot
    // be copied keeps its older copy listed; the page then reads as not
    // kept, and the order task does not page on as if it were.
    QZWCloudServiceOrderInfo_s* copy = new (std::nothrow) QZWCloudServiceOrderInfo_s(list[i]);
    if (copy == nullptr) return IPC_ERR;
    NormaliseOrderItems(copy);
    const int32_t old = CloudFindByKey(orders, &QZWCloudServiceOrderInfo_s::orderId, copy->orderId);
    if (old >= 0) orders.RemoveAt(old);
    // Once Append succeeds the list owns the copy; until then it must be freed here.
    if (orders.Append(copy) != 0) {
      delete copy;
      return IPC_ERR;
    }
  }
  return IPC_OK;
}

// Unlike MergeOrderList, this leaves a listed order at its position; an unknown one joins the end.
int32_t CloudServiceContext::UpdateOrder(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_ERR;
  return CloudUpsertByKey(&orders, &QZWCloudServiceOrderInfo_s::orderId, *order) == 0 ? IPC_OK : IPC_ERR;
}

// An order that is not listed is ignored and not added, and the result is still IPC_OK.
int32_t CloudServiceContext::UpdateOrderPayInfo(const QZWCloudServiceOrderInfo_s* order) {
  if (order == nullptr) return IPC_OK;
  QZWCloudServiceOrderInfo_s* old = FindOrder(orders, order->orderId);
  if (old != nullptr) {
    CopyPayBlock(old, *order);
    // payType is carried over by itself, beside the block that starts at appId.
    old->payType = order->payType;
  }
  return IPC_OK;
}

int32_t CloudServiceContext::UpdateOrderStates(int32_t state, const char* const* orderIds, int32_t count) {
  if (orderIds == nullptr || count < 1) return IPC_OK;
  // Tells whether an order's id is among those given; null ids match nothing. The removal and the
  // state change below share this test.
  auto given = [&](const QZWCloudServiceOrderInfo_s& o) {
    for (int32_t i = 0; i < count; ++i)
      if (orderIds[i] != nullptr && SameId(o.orderId, orderIds[i])) return true;
    return false;
  };
  // The removed state is never stored on a listed order: the orders given are deleted from the
  // list instead.
  if (state == kOrderStateRemoved) {
    CloudRemoveWhere(&orders, given);
    return IPC_OK;
  }
  for (int32_t i = 0; i < orders.Count(); ++i) {
    QZWCloudServiceOrderInfo_s* o = orders.Get(i);
    if (given(*o)) o->orderState = state;
  }
  return IPC_OK;
}

// State 0 matches every order and so empties the list; another state removes just its own orders.
int32_t CloudServiceContext::RemoveOrdersByState(int32_t state) {
  CloudRemoveWhere(&orders, [&](const QZWCloudServiceOrderInfo_s& o) { return state == 0 || o.orderState == state; });
  return IPC_OK;
}

int32_t CloudServiceContext::GetOrderNumber(char* outOrderId, size_t size, int32_t state) {
  if (outOrderId == nullptr || size == 0) return IPC_ERR;
  // The text is emptied first, so when no order matches the caller reads an empty id along with
  // IPC_OK.
  outOrderId[0] = '\0';
  // State 0 asks for every state, as RemoveOrdersByState reads it: a page
  // of all orders goes on after the last one listed, whatever its state
  // (read as a state of its own, the next page would start over forever).
  for (int32_t i = orders.Count() - 1; i >= 0; --i) {
    const QZWCloudServiceOrderInfo_s* o = orders.Get(i);
    if (state == 0 || o->orderState == state) {
      UtilCopyText(outOrderId, size, o->orderId);
      break;
    }
  }
  return IPC_OK;
}

int32_t CloudServiceContext::GetFirstOrder(QZWCloudServiceOrderInfo_s* outOrder) {
  if (outOrder == nullptr || orders.IsEmpty()) return IPC_ERR;
  *outOrder = *orders.GetFirst();
  return IPC_OK;
}

int32_t CloudServiceContext::GetOrderByNumber(const char* orderId, QZWCloudServiceOrderInfo_s* outOrder) {
  if (orderId == nullptr || outOrder == nullptr) return IPC_ERR;
  const QZWCloudServiceOrderInfo_s* found = FindOrder(orders, orderId);
  if (found == nullptr) return IPC_ERR;
  *outOrder = *found;
  return IPC_OK;
}

int32_t CloudServiceContext::CopyOrdersByState(std::vector<QZWCloudServiceOrderInfo_s>* out, int32_t state) {
  if (out == nullptr) return IPC_ERR;
  // IPCListCopyOut adds behind what out already holds and its result is taken as the new total:
  // with 3 records in out and 2 matches it gives 5, and 5 - 3 = 2 is returned.
  const int32_t before = static_cast<int32_t>(out->size());
  auto inState = [&](const QZWCloudServiceOrderInfo_s& o) { return state == 0 || o.orderState == state; };
  const int32_t copied = IPCListCopyOut(orders, out, inState) - before;
  // No match is reported as IPC_ERR and not as 0.
  return copied > 0 ? copied : IPC_ERR;
}

int32_t CloudServiceContext::GetOrderPayInfo(const char* orderId, QZWCloudServiceOrderInfo_s* outPayInfo) {
  if (orderId == nullptr || outPayInfo == nullptr) return IPC_ERR;
  const QZWCloudServiceOrderInfo_s* found = FindOrder(orders, orderId);
  if (found == nullptr) return IPC_ERR;
  // Only the payment block is written; the fields of outPayInfo ahead of appId stay as the caller
  // left them.
  CopyPayBlock(outPayInfo, *found);
  return IPC_OK;
}

int32_t CloudServiceContext::SetInvoiceList(const QZWCloudServiceInvoice_s* list, int32_t count, int32_t clear) {
  return AppendInvoices(&invoices, list, count, clear);
}

int32_t CloudServiceContext::SetLatestInvoiceList(const QZWCloudServiceInvoice_s* list, int32_t count,
                                                  int32_t clear) {
  return AppendInvoices(&latestInvoices, list, count, clear);
}

// Pages of a search add up, since clear is passed as 0; ClearInvoiceSearchList has to be called
// before a new search.
int32_t CloudServiceContext::SetInvoiceSearchList(const QZWCloudServiceInvoice_s* list, int32_t count) {
  return AppendInvoices(&invoiceSearch, list, count, 0);
}

void CloudServiceContext::ClearInvoiceSearchList() { invoiceSearch.Clear(); }

// The result follows the order of the ids given, not that of the list. An id that is null or has
// no invoice leaves no gap, so out can be shorter than count and its positions need not line up
// with orderIds. For each id the first matching invoice is taken.
int32_t CloudServiceContext::CopyInvoicesByOrderIds(const char* const* orderIds, int32_t count,
                                                    std::vector<QZWCloudServiceInvoice_s>* out) {
  if (orderIds == nullptr || out == nullptr || count < 1) return IPC_ERR;
  out->clear();
  out->reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    if (orderIds[i] == nullptr) continue;
    const int32_t at = CloudFindByKey(invoices, &QZWCloudServiceInvoice_s::orderId, orderIds[i]);
    if (at >= 0) out->push_back(*invoices.Get(at));
  }
  return (int32_t)out->size();
}

// Pages are appended, so the last position holds the invoice that was added most recently.
int32_t CloudServiceContext::GetLastInvoice(QZWCloudServiceInvoice_s* outInvoice) {
  if (outInvoice == nullptr || invoices.IsEmpty()) return IPC_ERR;
  *outInvoice = *invoices.Get(invoices.Count() - 1);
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
    if (clear == 1) deliveries.Clear();
    return IPC_ERR;
  }
  if (count < 1) return IPC_ERR;
  if (clear != 0) deliveries.Clear();
  for (int32_t i = 0; i < count; ++i) {
    // Without clear, a delivery whose id is listed is overwritten in place: with 4, 7 listed, a
    // page of 7, 9 gives 4, 7, 9 with the new data for 7. After a clear there are no older records
    // to replace, so the search is skipped.
    QZWCloudServiceDelivery_s* listed = clear != 0 ? nullptr : ShopFindDelivery(deliveries, list[i].id);
    if (listed != nullptr) {
      *listed = list[i];
    } else if (deliveries.AppendCopy(list[i]) != 0) {
      return IPC_ERR;
    }
  }
  return IPC_OK;
}

// Removing an id that is not listed also returns IPC_OK.
int32_t CloudServiceContext::RemoveDelivery(int32_t deliveryId) {
  for (int32_t i = 0; i < deliveries.Count(); ++i) {
    if (deliveries.Get(i)->id != deliveryId) continue;
    deliveries.RemoveAt(i);
    // Leaving at once matters, as the removal shifts the later records down and i would then skip
    // one.
    break;
  }
  return IPC_OK;
}

int32_t CloudServiceContext::GetDelivery(int32_t deliveryId, QZWCloudServiceDelivery_s* outDelivery) {
  if (outDelivery == nullptr) return IPC_ERR;
  const QZWCloudServiceDelivery_s* listed = ShopFindDelivery(deliveries, deliveryId);
  if (listed == nullptr) return IPC_ERR;
  *outDelivery = *listed;
  return IPC_OK;
}

// An empty list is a success here and gives an empty vector, whereas CopyAll refuses an empty
// invoice list.
int32_t CloudServiceContext::CopyDeliveryList(std::vector<QZWCloudServiceDelivery_s>* out) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  out->reserve(static_cast<size_t>(deliveries.Count()));
  IPCListCopyOut(deliveries, out);
  return IPC_OK;
}

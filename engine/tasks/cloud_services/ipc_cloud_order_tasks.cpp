// The shop's handler tasks and the request functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_order_tasks.h"

#include <string.h>

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Gives null both for a missing context and for a communication object of another type. Send and
// OnResponse test for it; the Read methods rely on the test in OnResponse and use the object
// directly.
QZWCommHLCloudOrder* OrderObject(IPCAPPCONTEXT* context) {
  return context != nullptr ? dynamic_cast<QZWCommHLCloudOrder*>(context->GetCloudOrderComm()) : nullptr;
}

// The pointers lead into the strings of ids and own nothing. They hold only while that vector
// lives unchanged, which is why callers pass the task's own orderIds and not a temporary.
std::vector<const char*> Texts(const std::vector<std::string>& ids) {
  std::vector<const char*> out;
  for (const std::string& id : ids) out.push_back(id.c_str());
  return out;
}

// The order to place from the task's order record.
QZWOrderRequest Placing(const IPCOrderTaskArgs& a) {
  // An empty service id is sent as null. That is the case for kCreateOrder, whose request function
  // does not fill it, while CloudReqUpgradeService does.
  QZWOrderRequest r;
  r.serviceId = a.serviceId.empty() ? nullptr : a.serviceId.c_str();
  r.deviceId = a.order.deviceId;
  // A negative channel is sent as 0, so an order record with channel -1 is placed for channel 0.
  r.channelId = a.order.channelId < 0 ? 0 : a.order.channelId;
  r.deviceName = a.order.deviceName;
  r.payType = a.order.payType;
  r.items = a.order.items;
  r.count = a.order.itemCount;
  r.productType = a.serviceKind;
  return r;
}

}  // namespace

// The arguments are copied into the task, so the caller's record may go away after posting. The
// copy is also working space: ReadDeliveries writes the answered address into it.
IPCAppCloudOrderTask::IPCAppCloudOrderTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command,
                                           const IPCOrderTaskArgs& args)
    : IPCBaseCloudOrderCommandTask(outRequestId, context), eCommand(command), a(args) {}

// Picks the one request that belongs to the command and returns what that call returns. The answer
// goes to queue q and is read later in OnResponse, which switches on the same command.
int32_t IPCAppCloudOrderTask::Send() {
  QZWCommHLCloudOrder* o = OrderObject(pContext);
  if (o == nullptr) return IPC_ERR;
  RecordQueue* q = pContext->GetCommOutQueue(1);
  const int32_t kind = a.serviceKind;
  // Built before the switch so that the pointer array outlives the calls that use it. For commands
  // without order ids it is simply empty.
  std::vector<const char*> ids = Texts(a.orderIds);
  switch (eCommand) {
    case kAddDelivery:
      return o->AddDelivery(a.delivery, kind, q);
    case kEditDelivery:
      return o->EditDelivery(a.delivery, kind, q);
    case kDeleteDelivery:
      return o->DeleteDelivery(a.delivery.id, kind, q);
    case kGetDelivery:
      return o->GetDelivery(kind, q);
    case kAddInvoice:
      return o->AddInvoice(a.invoice, kind, q);
    case kGetInvoices:
      return o->GetInvoices(ids.data(), (int)ids.size(), kind, q);
    case kGetLatestInvoices:
      return o->GetLatestInvoices(a.limit, kind, q);
    case kSearchInvoiceInfo:
      return o->SearchInvoiceInfoByCompany(a.text.c_str(), kind, q);
    case kCreateOrder:
      return o->AddOrder(Placing(a), q);
    case kUpgradeService:
      return o->UpgradeService(Placing(a), q);
    case kInquireOrder: {
      // Paging goes by order number, not by index. A first page sends an empty text; a later page
      // sends the number the context gives for this order state, so it depends on ReadOrders
      // having merged the earlier pages.
      char after[sizeof(QZWCloudServiceOrderInfo_s::orderId)] = "";
      CloudServiceContext* store = pContext->GetCloudServiceContext();
      if (a.firstPage == 0 && store != nullptr) store->GetOrderNumber(after, sizeof(after), a.orderState);
      // Asks for 20 orders a page, while ReadOrders has room for 100, so a full page fits.
      return o->GetOrders(a.orderState, after, IPC_ORDER_PAGE_SIZE, kind, q);
    }
    case kInquireOrderById:
      return o->GetOrderById(a.orderId.c_str(), kind, q);
    case kPayOrder:
      return o->PayOrder(a.orderId.c_str(), a.payType, kind, q);
    case kUpdateOrderState:
      return o->UpdateOrderState(a.orderState, ids.data(), (int)ids.size(), kind, q);
    case kInquireNeedDisplayMall:
      return o->BuildInMallDisplay(a.text.c_str(), q);
    default:
      return IPC_ERR;
  }
}

// Serves add, edit and get, whose answers are read by the same call. The object and the context
// are used without a test because OnResponse has already checked both.
int32_t IPCAppCloudOrderTask::ReadDeliveries() {
  QZWCommHLCloudOrder* o = OrderObject(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  std::vector<QZWCloudServiceDelivery_s> read(IPC_ORDER_READ_MAX);
  int listed = 0;
  int r = o->OnDeliveryManagement(read.data(), IPC_ORDER_READ_MAX, &listed, iCommRequestId);
  if (r != 0) return r;
  // The reported count may be larger than the room. With 3 listed the vector shrinks to 3; with
  // 120 it stays at 100 and is not grown with blank records.
  read.resize(std::min(listed, IPC_ORDER_READ_MAX));
  // A get hands over an empty answer as well, as null with count 0. An add or edit without a
  // record in its answer leaves the context alone.
  if (eCommand == kGetDelivery) {
    store->SetDeliveryList(read.empty() ? nullptr : read.data(), (int32_t)read.size(), 1);
  } else if (!read.empty()) {
    // Kept in the task because ReportResult reports this id. Without a record in the answer, the
    // id from the caller's own record is reported.
    a.delivery = read[0];
    store->SetDeliveryList(&a.delivery, 1, 0);
  }
  return 0;
}

// Reads into two arrays of equal room. Only add and get fill the delivery array, and only they
// store it; the latest and search commands use the invoices alone.
int32_t IPCAppCloudOrderTask::ReadInvoices() {
  QZWCommHLCloudOrder* o = OrderObject(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  std::vector<QZWCloudServiceInvoice_s> invoices(IPC_ORDER_READ_MAX);
  std::vector<QZWCloudServiceDelivery_s> beside(IPC_ORDER_READ_MAX);
  int listed = 0;
  int r = 0;
  switch (eCommand) {
    case kAddInvoice:
      r = o->OnAddInvoice(&invoices[0], &beside[0], iCommRequestId);
      // The add call reports no count, so the one record it fills is counted here.
      listed = 1;
      break;
    case kGetInvoices:
      r = o->OnGetInvoices(invoices.data(), beside.data(), IPC_ORDER_READ_MAX, &listed, iCommRequestId);
      break;
    case kGetLatestInvoices:
      r = o->OnGetLatestInvoices(invoices.data(), IPC_ORDER_READ_MAX, &listed, iCommRequestId);
      break;
    default:
      // The search list is emptied first: an answer without titles leaves
      // it empty.
      store->ClearInvoiceSearchList();
      r = o->OnSearchInvoiceInfoByCompany(invoices.data(), IPC_ORDER_READ_MAX, &listed, iCommRequestId);
      break;
  }
  if (r != 0) return r;
  const int32_t n = std::min(listed, IPC_ORDER_READ_MAX);
  // With no records the setters below are skipped, so an empty answer does not replace the stored
  // invoice and delivery lists.
  if (n < 1) return 0;
  if (eCommand == kGetLatestInvoices) {
    store->SetLatestInvoiceList(invoices.data(), n, 1);
  } else if (eCommand == kSearchInvoiceInfo) {
    store->SetInvoiceSearchList(invoices.data(), n);
  } else {
    // Both lists are stored with the same count, because the delivery at each index was read
    // beside the invoice at that index.
    store->SetInvoiceList(invoices.data(), n, 1);
    store->SetDeliveryList(beside.data(), n, 0);
  }
  return 0;
}

// Two kinds of answer are handled: kInquireOrder reads a page of orders and merges it, the other
// three commands read one single order.
int32_t IPCAppCloudOrderTask::ReadOrders() {
  QZWCommHLCloudOrder* o = OrderObject(pContext);
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  const int32_t kind = a.serviceKind;
  if (eCommand == kInquireOrder) {
    std::vector<QZWCloudServiceOrderInfo_s> page(IPC_ORDER_READ_MAX);
    int listed = 0;
    int r = o->OnGetOrders(page.data(), IPC_ORDER_READ_MAX, &listed, iCommRequestId, kind);
    if (r != 0) return r;
    // The old orders of this state go only after the new page was read, so a failed read keeps
    // them. A first page with no orders still removes them.
    if (a.firstPage != 0) store->RemoveOrdersByState(a.orderState);
    const int32_t n = std::min(listed, IPC_ORDER_READ_MAX);
    if (n > 0) store->MergeOrderList(page.data(), n);
    return 0;
  }
  QZWCloudServiceOrderInfo_s read;
  memset(&read, 0, sizeof(read));
  // The last branch stands for kInquireOrderById, the only other command that OnResponse sends
  // here.
  int r = eCommand == kCreateOrder     ? o->OnAddOrder(&read, iCommRequestId, kind)
          : eCommand == kUpgradeService ? o->OnUpgradeService(&read, iCommRequestId, kind)
                                        : o->OnGetOrderById(&read, iCommRequestId, kind);
  if (r != 0) return r;
  // An order asked by its id updates the context's record, while a created or upgraded one is
  // added as new.
  if (eCommand == kInquireOrderById) {
    store->UpdateOrder(&read);
  } else {
    store->AddOrder(&read);
  }
  return 0;
}

// Reads the answer for the command and stores it in the context. The readers return 0 or their own
// code, and the code is turned into the task's result in one place at the end.
int32_t IPCAppCloudOrderTask::OnResponse() {
  QZWCommHLCloudOrder* o = OrderObject(pContext);
  CloudServiceContext* store = pContext != nullptr ? pContext->GetCloudServiceContext() : nullptr;
  if (iErrorCode != IPC_OK || o == nullptr || store == nullptr) return iErrorCode;
  int32_t r = 0;
  switch (eCommand) {
    case kAddDelivery:
    case kEditDelivery:
    case kGetDelivery:
      r = ReadDeliveries();
      break;
    case kDeleteDelivery:
      // The answer is not read for this command; the id comes from the arguments the request was
      // sent with.
      store->RemoveDelivery(a.delivery.id);
      break;
    case kAddInvoice:
    case kGetInvoices:
    case kGetLatestInvoices:
    case kSearchInvoiceInfo:
      r = ReadInvoices();
      break;
    case kCreateOrder:
    case kUpgradeService:
    case kInquireOrder:
    case kInquireOrderById:
      r = ReadOrders();
      break;
    case kPayOrder: {
      QZWCloudServiceOrderInfo_s paid;
      memset(&paid, 0, sizeof(paid));
      // This case returns by itself to pass over the failure handling at the end. An unreadable
      // answer sets only iSubCode, and iErrorCode stays IPC_OK.
      int read = o->OnPayOrder(&paid, iCommRequestId, a.serviceKind);
      if (read == 0) {
        store->UpdateOrderPayInfo(&paid);
      } else {
        iSubCode = read;
      }
      return iErrorCode;
    }
    case kUpdateOrderState: {
      std::vector<const char*> ids = Texts(a.orderIds);
      // The new state and the order ids are taken from the task's arguments, not from the answer,
      // so the context receives exactly what was sent.
      store->UpdateOrderStates(a.orderState, ids.data(), (int32_t)ids.size());
      break;
    }
    case kInquireNeedDisplayMall: {
      int display = 0;
      r = o->OnBuildInMallDisplay(&display, iCommRequestId);
      // The flag is stored only when it was read; otherwise the context keeps its earlier value.
      if (r == 0) store->SetNeedDisplayMall(display);
      break;
    }
    default:
      break;
  }
  // For example, a reader result of 5 gives iSubCode 5 and iErrorCode IPC_ERR.
  if (r != 0) {
    iSubCode = r;
    iErrorCode = IPC_ERR;
  }
  return iErrorCode;
}

// By now a.delivery holds the answered record if there was one, so an added address reports the id
// from the answer. Other commands and failures pass -1 in that place.
int32_t IPCAppCloudOrderTask::ReportResult() {
  // An address added or edited reports its id.
  if ((eCommand == kAddDelivery || eCommand == kEditDelivery) && iErrorCode == IPC_OK)
    return PostResultFormatted(537, 538, 540, 0, a.delivery.id, -1, nullptr);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- request functions ----

namespace {

// The task copies args while it is constructed, so callers can pass a local or a temporary.
int32_t PostShopTask(IPCAPPCONTEXT* context, uint32_t* outId, IPCAppCloudOrderTask::Command command,
                     const IPCOrderTaskArgs& args) {
  return context->PostTask(new IPCAppCloudOrderTask(outId, context, command, args), 0);
}

// Fields other than the service kind keep the defaults of the record: zeros, empty texts and no
// order ids.
IPCOrderTaskArgs Kind(int32_t serviceKind) {
  IPCOrderTaskArgs a;
  a.serviceKind = serviceKind;
  return a;
}

// An order named by its id, cut to the record's field.
IPCOrderTaskArgs OfOrder(const char* orderId, int32_t serviceKind) {
  IPCOrderTaskArgs a = Kind(serviceKind);
  // strnlen looks at no more than the field size less one, which leaves room for the terminator
  // when the id is placed in a field of that size. A longer id is cut, not refused.
  a.orderId.assign(orderId, strnlen(orderId, sizeof(QZWCloudServiceOrderInfo_s::orderId) - 1));
  return a;
}

// Refuses an empty list as well as one above QZW_ORDER_STATE_IDS_MAX. Each entry is tested because
// the callers build a std::string from every pointer, which must not be null.
bool IdsOk(const char* const* ids, int32_t count) {
  if (ids == nullptr || count < 1 || count > QZW_ORDER_STATE_IDS_MAX) return false;
  for (int32_t i = 0; i < count; ++i)
    if (ids[i] == nullptr) return false;
  return true;
}

}  // namespace

// Adding and editing differ only in the command, so both come through here. The record is copied
// before posting, and the caller keeps its own.
static int32_t PostDelivery(IPCAPPCONTEXT* context, uint32_t* outId, IPCAppCloudOrderTask::Command command,
                            const QZWCloudServiceDelivery_s* delivery, int32_t serviceKind) {
  if (delivery == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  a.delivery = *delivery;
  return PostShopTask(context, outId, command, a);
}

int32_t IPCAPPCONTEXT::CloudReqAddDelivery(uint32_t* outId, const QZWCloudServiceDelivery_s* delivery,
                                           int32_t serviceKind) {
  return PostDelivery(this, outId, IPCAppCloudOrderTask::kAddDelivery, delivery, serviceKind);
}

int32_t IPCAPPCONTEXT::CloudReqEditDelivery(uint32_t* outId, const QZWCloudServiceDelivery_s* delivery,
                                            int32_t serviceKind) {
  return PostDelivery(this, outId, IPCAppCloudOrderTask::kEditDelivery, delivery, serviceKind);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteDelivery(uint32_t* outId, int32_t deliveryId, int32_t serviceKind) {
  IPCOrderTaskArgs a = Kind(serviceKind);
  // Only the id is filled. Send uses it for the request and OnResponse uses it again to remove the
  // address from the context.
  a.delivery.id = deliveryId;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kDeleteDelivery, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetDelivery(uint32_t* outId, int32_t serviceKind) {
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kGetDelivery, Kind(serviceKind));
}

int32_t IPCAPPCONTEXT::CloudReqAddInvoice(uint32_t* outId, const QZWCloudServiceInvoice_s* invoice,
                                          int32_t serviceKind) {
  if (invoice == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  a.invoice = *invoice;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kAddInvoice, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetInvoices(uint32_t* outId, const char* const* orderIds, int32_t count,
                                           int32_t serviceKind) {
  if (!IdsOk(orderIds, count)) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  // Turns each pointer into an own string, so the caller's array is not needed once this returns.
  // IdsOk must have passed before.
  a.orderIds.assign(orderIds, orderIds + count);
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kGetInvoices, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetLatestInvoices(uint32_t* outId, int32_t serviceKind, int32_t limit) {
  IPCOrderTaskArgs a = Kind(serviceKind);
  a.limit = limit;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kGetLatestInvoices, a);
}

int32_t IPCAPPCONTEXT::CloudReqSearchInvoiceInfo(uint32_t* outId, const char* keywords, int32_t serviceKind) {
  if (keywords == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  // Keeps at most 47 bytes of the 48 allowed, so 60 single-byte characters are cut to their first
  // 47.
  a.text.assign(keywords, strnlen(keywords, IPC_ORDER_KEYWORDS_BYTES - 1));
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kSearchInvoiceInfo, a);
}

int32_t IPCAPPCONTEXT::CloudReqCreateOrder(uint32_t* outId, const QZWCloudServiceOrderInfo_s* order,
                                           int32_t serviceKind) {
  if (order == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  // The order is copied whole; Placing later takes the device, channel, name, pay type and items
  // out of it. The service id stays empty here.
  a.order = *order;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kCreateOrder, a);
}

int32_t IPCAPPCONTEXT::CloudReqUpgradeService(uint32_t* outId, const QZWCloudServiceOrderInfo_s* order,
                                              const char* serviceId, int32_t serviceKind) {
  if (order == nullptr || serviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  a.order = *order;
  // The service id travels beside the order record, and Placing reads it from there. It is cut to
  // one byte less than QZW_SERVICE_ID_BYTES.
  a.serviceId.assign(serviceId, strnlen(serviceId, QZW_SERVICE_ID_BYTES - 1));
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kUpgradeService, a);
}

int32_t IPCAPPCONTEXT::CloudReqInquireOrder(uint32_t* outId, int32_t orderState, int32_t firstPage,
                                            int32_t serviceKind) {
  IPCOrderTaskArgs a = Kind(serviceKind);
  a.orderState = orderState;
  // A nonzero firstPage works twice: Send starts without an order number, and ReadOrders drops the
  // stored orders of this state. To read a whole list, call with 1 first and then with 0 for each
  // further page.
  a.firstPage = firstPage;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kInquireOrder, a);
}

int32_t IPCAPPCONTEXT::CloudReqInquireOrderById(uint32_t* outId, const char* orderId, int32_t serviceKind) {
  if (orderId == nullptr) return IPC_ERR_ARGUMENT;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kInquireOrderById, OfOrder(orderId, serviceKind));
}

int32_t IPCAPPCONTEXT::CloudReqPayOrder(uint32_t* outId, const char* orderId, int32_t payType, int32_t serviceKind) {
  if (orderId == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = OfOrder(orderId, serviceKind);
  // Send takes the pay type of a payment from this field. For create and upgrade it comes from the
  // order record instead.
  a.payType = payType;
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kPayOrder, a);
}

int32_t IPCAPPCONTEXT::CloudReqUpdateOrderState(uint32_t* outId, int32_t orderState, const char* const* orderIds,
                                                int32_t count, int32_t serviceKind) {
  if (!IdsOk(orderIds, count)) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a = Kind(serviceKind);
  // The state and the ids serve the request and, once it succeeded, the update of the context in
  // OnResponse.
  a.orderState = orderState;
  a.orderIds.assign(orderIds, orderIds + count);
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kUpdateOrderState, a);
}

int32_t IPCAPPCONTEXT::CloudReqInquireNeedDisplayMall(uint32_t* outId, const char* version) {
  if (version == nullptr) return IPC_ERR_ARGUMENT;
  IPCOrderTaskArgs a;
  // Keeps at most 127 bytes of the version text. The service kind stays 0, as the request for this
  // command does not take one.
  a.text.assign(version, strnlen(version, IPC_ORDER_VERSION_BYTES - 1));
  return PostShopTask(this, outId, IPCAppCloudOrderTask::kInquireNeedDisplayMall, a);
}

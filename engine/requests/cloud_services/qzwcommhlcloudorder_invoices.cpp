// The invoice and delivery-address requests of the cloud-order class. The
// four address requests are one comm whose "action" says what it does: each
// is a row of the list below, walked by one builder. An invoice's content
// follows its kind, said once as data; the readers walk the same field lists.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/cloud_order_fields.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"

// The address fields an action sends.
enum QZWDeliveryFields { DELIVERY_ID = 1, DELIVERY_DETAILS = 2 };

// A row says the same thing twice: the bits tell QueueDeliveryAction which values to set, and
// entries names them for the call. The two must agree, so DELIVERY_ID goes with id, and
// DELIVERY_DETAILS with name, phone, region and address.
struct QZWDeliveryAction {
  const char* action;
  int fields;  // QZWDeliveryFields bits
  const char* entries;
};

namespace {

// QueueDeliveryAction sets its values under this name and OnDeliveryManagement reads the reply
// under it, so both sides must keep using the one constant.
const char kDeliveryComm[] = "deliveryManagement";
const char kAddInvoiceComm[] = "addInvoice";

const QZWDeliveryAction kAddAction = {"add", DELIVERY_DETAILS, "token action delivery ( name phone region address )"};
const QZWDeliveryAction kEditAction = {"edit", DELIVERY_ID | DELIVERY_DETAILS,
                                       "token action delivery ( id name phone region address )"};
const QZWDeliveryAction kDeleteAction = {"delete", DELIVERY_ID, "token action delivery ( id )"};
// With no field bits the builder accepts a null delivery and sets just the token and the action.
const QZWDeliveryAction kGetAction = {"get", 0, "token action"};

// Which invoices send a content field: kind 1 (of invoice type 2, or any),
// kind 2.
enum InvoiceCase { KIND1 = 1, KIND1_TYPE2 = 2, KIND2 = 4 };
// The replies that read one: the invoice requested, the lists.
enum InvoiceReply { READ_ADDED = 1, READ_LISTS = 2, READ_SEARCH = 4, READ_ANY = 7 };

// Turns kind and type into the bits that a row's cases are tested against. Kind 1 with type 2
// gives 1 | 2 = 3, so it matches rows marked KIND1 as well as KIND1_TYPE2; kind 1 with another
// type gives 1; kind 2 gives 4 and ignores the type. Another kind gives 0, which AddInvoice
// refuses.
int CaseOf(const QZWCloudServiceInvoice_s& v) {
  if (v.kind == 2) return KIND2;
  if (v.kind == 1) return v.invoiceType == 2 ? KIND1 | KIND1_TYPE2 : KIND1;
  return 0;
}

// The key serves as the struct member and as the name used in the comm, so renaming a member
// changes what is sent and read. The kind is pasted on, so TEXT becomes ORDER_VALUE_TEXT.
#define CONTENT(key, kind, cases, replies) \
  {CLOUD_ORDER_FIELD(QZWCloudServiceInvoice_s, key, ORDER_VALUE_##kind, replies, ORDER_SHOP_ANY), cases}

// Sending and reading are filtered apart: cases decides whether AddInvoice sends the field, while
// the replies held in field decide who reads it. A row with cases 0 is read but not sent.
struct ContentField {
  CloudOrderField field;
  int cases;  // InvoiceCase bits that send it
};

// Kind 1 with type 2 sends invoiceType, title and taxpayerId; kind 1 with another type sends
// invoiceType alone; kind 2 sends taxpayerId through bankAccount, six fields. A READ_SEARCH walk
// takes title through bankAccount and skips invoiceType and the last three rows.
const ContentField kContentFields[] = {
    CONTENT(invoiceType, INT, KIND1, READ_ADDED | READ_LISTS),
    CONTENT(title, TEXT, KIND1_TYPE2, READ_ANY),
    CONTENT(taxpayerId, TEXT, KIND1_TYPE2 | KIND2, READ_ANY),
    CONTENT(company, TEXT, KIND2, READ_ANY),
    CONTENT(address, TEXT, KIND2, READ_ANY),
    CONTENT(phone, TEXT, KIND2, READ_ANY),
    CONTENT(bankName, TEXT, KIND2, READ_ANY),
    CONTENT(bankAccount, TEXT, KIND2, READ_ANY),
    CONTENT(state, INT, 0, READ_LISTS),
    CONTENT(deliveryOrderId, TEXT, 0, READ_LISTS),
    CONTENT(deliveryName, TEXT, 0, READ_LISTS),
};

#undef CONTENT

// The rows carry no filter of their own, so the address list and the invoice replies all read the
// same five fields.
#define DELIVERY(key, kind) \
  CLOUD_ORDER_FIELD(QZWCloudServiceDelivery_s, key, ORDER_VALUE_##kind, READ_ANY, ORDER_SHOP_ANY)
const CloudOrderField kDeliveryFields[] = {DELIVERY(id, INT), DELIVERY(name, TEXT), DELIVERY(phone, TEXT),
                                           DELIVERY(region, TEXT), DELIVERY(address, TEXT)};
#undef DELIVERY

// The descriptions sit inside larger ContentField rows, so they can't be handed over as one
// CloudOrderField array; each goes as a list of one. Results are or-ed together, so a failed field
// doesn't stop the ones after it but still shows in the return value.
int ReadContent(const CloudOrderValueAt& at, int reply, QZWCloudServiceInvoice_s* invoice) {
  int r = 0;
  for (const ContentField& c : kContentFields) r |= CloudOrderReadFields(at, &c.field, 1, reply, ORDER_SHOP_ANY, invoice);
  return r;
}

// How many rows of group a reader takes (at most capacity); the number
// the reply lists goes into *count.
int ReadRows(QZWCOMMUNICATION* engine, const char* comm, const char* group, const char* counted, int commId,
             int capacity, int* count) {
  // The number of rows is the number of values the counted key has, so callers pass a key that
  // stands for a whole row, such as "id" or "kind". A negative result counts as no rows.
  const int listed = engine->GetGroupValueCount(counted, group, commId, comm);
  *count = listed > 0 ? listed : 0;
  // With 25 rows listed and a capacity of 10, *count is 25 and 10 is returned. A caller that finds
  // *count above its capacity knows the list was cut, and must not use *count as the number of
  // filled elements.
  return *count < capacity ? *count : capacity;
}

// A null array is fine with capacity 0, which lets a caller ask just for the number of rows. The
// count pointer is needed in either case, because ReadRows writes through it.
bool ListOk(const void* out, int capacity, const int* count) {
  return count != nullptr && capacity >= 0 && (capacity == 0 || out != nullptr);
}

}  // namespace

int QZWCommHLCloudOrder::QueueDeliveryAction(const QZWDeliveryAction& a, const QZWCloudServiceDelivery_s* d,
                                             int productType, RecordQueue* outQueue) {
  // A null delivery is refused as soon as the action has a field bit, since both branches below
  // read through d.
  if (pComm == nullptr || (a.fields != 0 && d == nullptr)) return -1;
  // The new id ties the values set below to the call queued at the end, so the setters and
  // QueueOrder must all get the same one.
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, kDeliveryComm));
  result.Add(pComm->SetValueChar(id, a.action, "action", kDeliveryComm));
  if ((a.fields & DELIVERY_ID) != 0) result.Add(pComm->SetGroupValueInt(id, d->id, "id", "delivery", kDeliveryComm));
  if ((a.fields & DELIVERY_DETAILS) != 0) {
    // Each pair is key first, text second, but the setter takes the value before the key, hence
    // t[1] ahead of t[0].
    const char* texts[][2] = {{"name", d->name}, {"phone", d->phone}, {"region", d->region}, {"address", d->address}};
    for (const auto& t : texts) result.Add(pComm->SetGroupValueChar(id, t[1], t[0], "delivery", kDeliveryComm));
  }
  // Nothing is queued unless every setter succeeded, so a half-filled request doesn't go out.
  if (result.Failed()) return result.First();
  return QueueOrder(kDeliveryComm, a.entries, productType, id, outQueue);
}

int QZWCommHLCloudOrder::AddDelivery(const QZWCloudServiceDelivery_s& delivery, int productType,
                                     RecordQueue* outQueue) {
  return QueueDeliveryAction(kAddAction, &delivery, productType, outQueue);
}

int QZWCommHLCloudOrder::EditDelivery(const QZWCloudServiceDelivery_s& delivery, int productType,
                                      RecordQueue* outQueue) {
  return QueueDeliveryAction(kEditAction, &delivery, productType, outQueue);
}

int QZWCommHLCloudOrder::DeleteDelivery(int id, int productType, RecordQueue* outQueue) {
  QZWCloudServiceDelivery_s d;
  // Only the id goes out for a delete, as kDeleteAction has just the DELIVERY_ID bit. Clearing the
  // struct keeps the other members from holding indeterminate data.
  memset(&d, 0, sizeof(d));
  d.id = id;
  return QueueDeliveryAction(kDeleteAction, &d, productType, outQueue);
}

int QZWCommHLCloudOrder::GetDelivery(int productType, RecordQueue* outQueue) {
  return QueueDeliveryAction(kGetAction, nullptr, productType, outQueue);
}

int QZWCommHLCloudOrder::AddInvoice(const QZWCloudServiceInvoice_s& v, int productType, RecordQueue* outQueue) {
  const int sends = CaseOf(v);
  // An invoice of a kind other than 1 or 2 stops here, before an id is taken or a value set.
  if (pComm == nullptr || sends == 0) return -1;
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, kAddInvoiceComm));
  result.Add(pComm->SetGroupValueInt(id, v.kind, "kind", "invoice", kAddInvoiceComm));
  result.Add(pComm->SetGroupValueInt(id, v.deliveryId, "deliveryId", "invoice", kAddInvoiceComm));
  result.Add(pComm->SetGroupValueChar(id, v.orderId, "orderId", "invoice", kAddInvoiceComm));
  for (const ContentField& c : kContentFields) {
    // A row is sent when it shares a bit with the invoice's case: with sends = 3, title (2) passes
    // and company (4) doesn't. After a failed setter the remaining rows are passed over.
    if ((c.cases & sends) == 0 || result.Failed()) continue;
    // The offset counts from the start of the invoice struct. An INT member is read there as an
    // int32_t; anything else is taken as text stored in the struct itself, so a row with a sending
    // case must be INT or TEXT, and a char pointer member would not work here.
    const char* at = reinterpret_cast<const char*>(&v) + c.field.offset;
    result.Add(c.field.kind == ORDER_VALUE_INT
                   ? pComm->SetGroupValueInt(id, *reinterpret_cast<const int32_t*>(at), c.field.key, "content",
                                             kAddInvoiceComm)
                   : pComm->SetGroupValueChar(id, at, c.field.key, "content", kAddInvoiceComm));
  }
  if (result.Failed()) return result.First();
  // The entries name content as a whole, without listing its fields, because those change with the
  // invoice's kind.
  return QueueOrder(kAddInvoiceComm, "token invoice ( kind deliveryId orderId content )", productType, id, outQueue);
}

int QZWCommHLCloudOrder::GetInvoices(const char* const* orderIds, int count, int productType, RecordQueue* outQueue) {
  // The list must hold from 1 to QZW_ORDER_STATE_IDS_MAX ids, the same limit UpdateOrderState
  // applies.
  if (pComm == nullptr || orderIds == nullptr || count < 1 || count > QZW_ORDER_STATE_IDS_MAX) return -1;
  const char comm[] = "getInvoices";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  for (int i = 0; i < count && !result.Failed(); ++i) {
    // The ids share one key and differ by index. A null id is recorded as a failed setter, which
    // ends the loop and keeps a list with a gap from being queued.
    result.Add(orderIds[i] != nullptr ? pComm->SetValueCharAt(id, orderIds[i], i, "orderId", comm) : -1);
  }
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token orderId", productType, id, outQueue);
}

int QZWCommHLCloudOrder::GetLatestInvoices(int limit, int productType, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  const char comm[] = "getLatestInvoices";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(SetAccountToken(id, comm));
  result.Add(pComm->SetValueInt(id, limit, "limit", comm));
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "token limit", productType, id, outQueue);
}

// This request sets no token and its entries name none, so it doesn't depend on SetAccountToken
// finding one.
int QZWCommHLCloudOrder::SearchInvoiceInfoByCompany(const char* keywords, int productType, RecordQueue* outQueue) {
  if (pComm == nullptr || keywords == nullptr) return -1;
  const char comm[] = "searchInvoiceInfoByCompany";
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, keywords, "keywords", comm));
  if (result.Failed()) return result.First();
  return QueueOrder(comm, "keywords", productType, id, outQueue);
}

int QZWCommHLCloudOrder::OnDeliveryManagement(QZWCloudServiceDelivery_s* deliveries, int capacity, int* count,
                                              int commId) {
  if (pComm == nullptr || !ListOk(deliveries, capacity, count)) return -1;
  // A delivery row is counted by its id, so the reply's "id" values decide how many rows are read.
  const int n = ReadRows(pComm, kDeliveryComm, "deliveryList", "id", commId, capacity, count);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    CloudOrderValueAt at = {pComm, commId, kDeliveryComm, "deliveryList", i, -1};
    // A row that fails to read keeps its place, and the later rows are still read; the or-ed
    // result tells that something failed, not which row.
    r |= CloudOrderReadList(at, kDeliveryFields, READ_ANY, ORDER_SHOP_ANY, &deliveries[i]);
  }
  return r;
}

int QZWCommHLCloudOrder::OnAddInvoice(QZWCloudServiceInvoice_s* invoice, QZWCloudServiceDelivery_s* delivery,
                                      int commId) {
  if (pComm == nullptr || invoice == nullptr || delivery == nullptr) return -1;
  // Both indexes are -1 because this reply holds a single invoice. Only the group is changed
  // between the reads below.
  CloudOrderValueAt at = {pComm, commId, kAddInvoiceComm, "invoice", -1, -1};
  int r = CloudOrderReadInt(at, "kind", &invoice->kind);
  r |= CloudOrderReadText(at, "orderId", invoice->orderId, sizeof(invoice->orderId));
  at.group = "content";
  r |= ReadContent(at, READ_ADDED, invoice);
  at.group = "delivery";
  r |= CloudOrderReadList(at, kDeliveryFields, READ_ANY, ORDER_SHOP_ANY, delivery);
  // The id is taken from the delivery just read, so this must stay after the delivery's fields are
  // filled.
  invoice->deliveryId = delivery->id;
  return r;
}

// The two arrays run in parallel: deliveries[i] belongs to invoices[i], so both need room for
// capacity elements.
int QZWCommHLCloudOrder::OnGetInvoices(QZWCloudServiceInvoice_s* invoices, QZWCloudServiceDelivery_s* deliveries,
                                       int capacity, int* count, int commId) {
  if (pComm == nullptr || !ListOk(invoices, capacity, count) || (capacity > 0 && deliveries == nullptr)) return -1;
  const char comm[] = "getInvoices";
  const int n = ReadRows(pComm, comm, "invoice", "kind", commId, capacity, count);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    // Row i is the same invoice in the "invoice", "content" and "delivery" groups; only the group
    // name changes while the index stays.
    CloudOrderValueAt at = {pComm, commId, comm, "invoice", i, -1};
    r |= CloudOrderReadInt(at, "kind", &invoices[i].kind);
    r |= CloudOrderReadText(at, "orderId", invoices[i].orderId, sizeof(invoices[i].orderId));
    at.group = "content";
    r |= ReadContent(at, READ_LISTS, &invoices[i]);
    at.group = "delivery";
    r |= CloudOrderReadList(at, kDeliveryFields, READ_ANY, ORDER_SHOP_ANY, &deliveries[i]);
    invoices[i].deliveryId = deliveries[i].id;
  }
  return r;
}

// Unlike OnGetInvoices, this reads no orderId and no delivery group, so those members of the
// caller's structs are not filled in here.
int QZWCommHLCloudOrder::OnGetLatestInvoices(QZWCloudServiceInvoice_s* invoices, int capacity, int* count,
                                             int commId) {
  if (pComm == nullptr || !ListOk(invoices, capacity, count)) return -1;
  const char comm[] = "getLatestInvoices";
  const int n = ReadRows(pComm, comm, "invoice", "kind", commId, capacity, count);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    CloudOrderValueAt at = {pComm, commId, comm, "invoice", i, -1};
    r |= CloudOrderReadInt(at, "kind", &invoices[i].kind);
    at.group = "content";
    r |= ReadContent(at, READ_LISTS, &invoices[i]);
  }
  return r;
}

int QZWCommHLCloudOrder::OnSearchInvoiceInfoByCompany(QZWCloudServiceInvoice_s* invoices, int capacity, int* count,
                                                      int commId) {
  if (pComm == nullptr || !ListOk(invoices, capacity, count)) return -1;
  const char comm[] = "searchInvoiceInfoByCompany";
  // Here the content fields lie directly in the row's own group, not in "content", and rows are
  // counted by company. The kind is not read, so a caller must not rely on it afterwards.
  const int n = ReadRows(pComm, comm, "invoiceInfoes", "company", commId, capacity, count);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    CloudOrderValueAt at = {pComm, commId, comm, "invoiceInfoes", i, -1};
    r |= ReadContent(at, READ_SEARCH, &invoices[i]);
  }
  return r;
}

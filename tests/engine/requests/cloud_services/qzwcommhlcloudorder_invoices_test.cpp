// orvex-test-label: tsan
// The invoice and delivery-address requests of the cloud-order class over
// HTTPS against a loopback responder: each action's body, an invoice's
// content by kind, what is refused before queuing, and the readers with the
// delivery id an invoice takes from the address beside it.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "tests/engine/requests/cloud_services/cloud_order_request_kit.h"

namespace cloudorderinvoices {

using orderkit::Build;

// Covers both directions of the invoice and address exchanges: what a builder puts on the wire,
// and what a reader makes of a canned reply. Send takes the reply and one builder and returns the
// request's id. Last() then shows the request that arrived, and the matching reader is called with
// that id to fill the caller's records. The builders are lambdas, so a table of them can run
// through one loop. Refused requests skip Send, because they have no id to run to a result.
class CloudOrderInvoicesTest : public orderkit::CloudOrderRequestTest {};

// An empty result is enough for the body test, which looks at the request and calls no reader.
const char kOk[] = R"({"error_code":0,"result":{}})";

// Adding and editing share this address, id included. The bodies expected below show the
// difference: the add leaves id 7 out, the edit sends it first.
QZWCloudServiceDelivery_s Address() {
  QZWCloudServiceDelivery_s d;
  memset(&d, 0, sizeof(d));
  strcpy(d.name, "Lin Wei");
  strcpy(d.phone, "13800000000");
  strcpy(d.region, "East Province");
  strcpy(d.address, "1 Harbor Road");
  d.id = 7;
  return d;
}

// Fills the same text fields whatever the kind and type, so a field absent from a body was left
// out by the builder and not by the caller. Kind 1 with type 1, for example, holds a title here
// and still sends only its invoiceType.
QZWCloudServiceInvoice_s Invoice(int kind, int invoiceType) {
  QZWCloudServiceInvoice_s v;
  memset(&v, 0, sizeof(v));
  v.kind = kind;
  v.invoiceType = invoiceType;
  v.deliveryId = 7;
  strcpy(v.orderId, "CS-1");
  strcpy(v.title, "Harbor Trading");
  strcpy(v.taxpayerId, "9144");
  strcpy(v.company, "Harbor Trading Ltd");
  strcpy(v.address, "1 Harbor Road");
  strcpy(v.phone, "0755");
  strcpy(v.bankName, "Bank");
  strcpy(v.bankAccount, "6222");
  return v;
}

TEST_F(CloudOrderInvoicesTest, BuildersSendTheirBody) {
  // Static storage lets the lambdas in the table name this array without capturing it.
  static const char* const ids[] = {"CS-1", "CS-2"};
  const struct Case {
    const char* name;
    Build build;
    const char* body;
  } cases[] = {
      {"an address added", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddDelivery(Address(), 0, q); },
       R"({"method":"deliveryManagement","params":{"token":"acct-1","action":"add","delivery":{"name":"Lin Wei",)"
       R"("phone":"13800000000","region":"East Province","address":"1 Harbor Road"}}})"},
      {"an address edited", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->EditDelivery(Address(), 0, q); },
       R"({"method":"deliveryManagement","params":{"token":"acct-1","action":"edit","delivery":{"id":7,)"
       R"("name":"Lin Wei","phone":"13800000000","region":"East Province","address":"1 Harbor Road"}}})"},
      {"an address deleted: its id only", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->DeleteDelivery(7, 0, q); },
       R"({"method":"deliveryManagement","params":{"token":"acct-1","action":"delete","delivery":{"id":7}}})"},
      {"the addresses", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetDelivery(0, q); },
       R"({"method":"deliveryManagement","params":{"token":"acct-1","action":"get"}})"},
      {"kind 1, type 1: the type only", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddInvoice(Invoice(1, 1), 0, q); },
       R"({"method":"addInvoice","params":{"token":"acct-1","invoice":{"kind":1,"deliveryId":7,"orderId":"CS-1",)"
       R"("content":{"invoiceType":1}}}})"},
      {"kind 1, type 2: title and taxpayer", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddInvoice(Invoice(1, 2), 0, q); },
       R"({"method":"addInvoice","params":{"token":"acct-1","invoice":{"kind":1,"deliveryId":7,"orderId":"CS-1",)"
       R"("content":{"invoiceType":2,"title":"Harbor Trading","taxpayerId":"9144"}}}})"},
      {"kind 2: the company, no title", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddInvoice(Invoice(2, 1), 0, q); },
       R"({"method":"addInvoice","params":{"token":"acct-1","invoice":{"kind":2,"deliveryId":7,"orderId":"CS-1",)"
       R"("content":{"taxpayerId":"9144","company":"Harbor Trading Ltd","address":"1 Harbor Road","phone":"0755",)"
       R"("bankName":"Bank","bankAccount":"6222"}}}})"},
      {"invoices of two orders", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetInvoices(ids, 2, 0, q); },
       R"({"method":"getInvoices","params":{"token":"acct-1","orderId":["CS-1","CS-2"]}})"},
      {"the latest", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetLatestInvoices(5, 0, q); },
       R"({"method":"getLatestInvoices","params":{"token":"acct-1","limit":5}})"},
      {"a company search: no token",
       [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->SearchInvoiceInfoByCompany("Harbor", 0, q); },
       R"({"method":"searchInvoiceInfoByCompany","params":{"keywords":"Harbor"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(kOk, c.build);
    // rfind from position 0 gives 0 only when the target begins with this path, so the query
    // behind the question mark is not compared.
    EXPECT_EQ(0u, Last().target.rfind("/cloudstorage/order?", 0)) << Last().target;
    // The body is compared as text, so the order of the keys counts, and a field too many fails as
    // surely as one missing.
    EXPECT_EQ(c.body, Last().body);
  }
}

TEST_F(CloudOrderInvoicesTest, BuildersRefuseWhatTheyCannotSend) {
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"an invoice of no known kind", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddInvoice(Invoice(3, 1), 0, q); }},
      {"the latest 100", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetLatestInvoices(100, 0, q); }},
      {"a search word over 40", [](QZWCommHLCloudOrder* o, RecordQueue* q) {
         // One character over the limit of 40. The temporary string lives until the call has
         // returned, so the pointer is good for as long as the builder runs.
         return o->SearchInvoiceInfoByCompany(std::string(41, 'k').c_str(), 0, q);
       }},
      {"no orders", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetInvoices(nullptr, 1, 0, q); }},
  };
  // Taken before the table runs, so that the check at the end measures only what these rows add.
  const size_t before = https_.RequestCount();
  // A negative return is the refusal; an accepted request gives an id of 0 or more.
  for (const Case& c : cases) EXPECT_LT(c.build(order_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

// Used as a list entry and as the single delivery beside an invoice, so id 7 can be followed into
// both kinds of record.
const char kAddress7[] = R"({"id":7,"name":"Lin Wei","phone":"13800000000","region":"East","address":"1 Harbor Road"})";

// Four exchanges in a row reuse one id variable, so each reader has to run before the next Send
// overwrites it.
TEST_F(CloudOrderInvoicesTest, ReadersGiveTheRecordsWithTheirAddress) {
  const std::string longName(300, 'n');
  int id = Send(std::string(R"({"error_code":0,"result":{"deliveryList":[)") + kAddress7 + R"(,{"id":8,"name":")" +
                    longName + R"(","phone":"1","region":"r","address":"a"}]}})",
                [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetDelivery(0, q); });
  // Room for two, while the reader is told of one: the second place shows whether anything is
  // written past the capacity.
  QZWCloudServiceDelivery_s addresses[2];
  memset(addresses, 0, sizeof(addresses));
  int count = -1;
  EXPECT_EQ(0, order_->OnDeliveryManagement(addresses, 1, &count, id));
  // The count is the number of addresses in the reply, not the number stored: two were sent and
  // one was kept. A caller must not use it as a bound on its own array without comparing it to the
  // capacity.
  EXPECT_EQ(2, count);
  EXPECT_EQ(7, addresses[0].id);
  EXPECT_STREQ("1 Harbor Road", addresses[0].address);
  EXPECT_EQ(0, addresses[1].id);  // past the capacity: untouched
  // The invoice requested takes the id of its address.
  id = Send(std::string(R"({"error_code":0,"result":{"invoice":{"kind":2,"orderId":"CS-1"},)"
                        R"("content":{"invoiceType":1,"title":"T","taxpayerId":"9144","company":"C","address":"A",)"
                        R"("phone":"P","bankName":"B","bankAccount":"N"},"delivery":)") +
                kAddress7 + "}}",
            [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddInvoice(Invoice(2, 1), 0, q); });
  QZWCloudServiceInvoice_s invoice;
  QZWCloudServiceDelivery_s address;
  memset(&invoice, 0, sizeof(invoice));
  memset(&address, 0, sizeof(address));
  EXPECT_EQ(0, order_->OnAddInvoice(&invoice, &address, id));
  EXPECT_EQ(2, invoice.kind);
  EXPECT_STREQ("CS-1", invoice.orderId);
  // The account comes from the content object and the order id from the invoice object. They stand
  // side by side in the reply and are joined in one record.
  EXPECT_STREQ("N", invoice.bankAccount);
  // The invoice object of this reply has no deliveryId, so the 7 can only come from the id of the
  // delivery object.
  EXPECT_EQ(7, invoice.deliveryId);
  EXPECT_STREQ("Lin Wei", address.name);
  // The invoices of orders: side by side, with their state and parcel.
  id = Send(std::string(R"({"error_code":0,"result":{"invoice":[{"kind":2,"orderId":"CS-1"},{"kind":1,"orderId":"CS-2"}],)"
                        R"("content":[{"invoiceType":1,"title":"T","taxpayerId":"1","company":"C","address":"A","phone":"P",)"
                        R"("bankName":"B","bankAccount":"N","state":1,"deliveryOrderId":"SP1","deliveryName":"Swift"},)"
                        R"({"invoiceType":2,"title":"U","taxpayerId":"2","company":"","address":"","phone":"","bankName":"",)"
                        R"("bankAccount":"","state":0,"deliveryOrderId":"","deliveryName":""}],"delivery":[)") +
                kAddress7 + R"(,{"id":9,"name":"x","phone":"y","region":"z","address":"w"}]}})",
            [](QZWCommHLCloudOrder* o, RecordQueue* q) {
              // Static storage keeps the array alive after the lambda has returned, while Send is
              // still running the request.
              static const char* const ids[] = {"CS-1", "CS-2"};
              return o->GetInvoices(ids, 2, 0, q);
            });
  QZWCloudServiceInvoice_s invoices[2];
  QZWCloudServiceDelivery_s beside[2];
  memset(invoices, 0, sizeof(invoices));
  memset(beside, 0, sizeof(beside));
  // The reply holds three parallel lists, joined by position: entry 1 takes its order id from
  // invoice[1], its title and state from content[1] and its delivery id from delivery[1].
  EXPECT_EQ(0, order_->OnGetInvoices(invoices, beside, 2, &count, id));
  EXPECT_EQ(2, count);
  // Parcel number and carrier name are read from the content entry, together with the invoice
  // state.
  EXPECT_STREQ("SP1", invoices[0].deliveryOrderId);
  EXPECT_STREQ("Swift", invoices[0].deliveryName);
  EXPECT_EQ(1, invoices[0].state);
  // 9 is the id of the second address, which shows that the entries do not all take the first one.
  EXPECT_EQ(9, invoices[1].deliveryId);
  EXPECT_STREQ("CS-2", invoices[1].orderId);
  // A company search with no match.
  id = Send(R"({"error_code":0,"result":{"invoiceInfoes":[]}})",
            [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->SearchInvoiceInfoByCompany("Nobody", 0, q); });
  // No match is a success with a count of 0. The count still holds 2 from the call before, so the
  // reader has to write the 0 itself.
  EXPECT_EQ(0, order_->OnSearchInvoiceInfoByCompany(invoices, 2, &count, id));
  EXPECT_EQ(0, count);
}

}  // namespace cloudorderinvoices

// orvex-test-label: tsan
// The order requests of the cloud-order class over HTTPS against a loopback
// responder: every builder's shop path and exact body by product type (the
// window shop without device fields and with window counts), what the
// builders refuse before queuing, and the readers over the placing, query,
// list and payment replies with their edge values.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "tests/engine/requests/cloud_services/cloud_order_request_kit.h"

namespace cloudorderorders {

using orderkit::Build;

// Runs the order builders and readers against canned replies and checks that the product type
// picks the shop. Type 0 goes to /cloudstorage, 1 to /paidshare and 4 to /vippreview, and the
// fields of the body change with it. Send returns the id of a finished request, which the reader
// then takes together with the product type, where it needs one. Records are filled beforehand
// with marker values such as 7, so a field that a reader leaves alone can be told from one it
// wrote.
class CloudOrderOrdersTest : public orderkit::CloudOrderRequestTest {
 protected:
  // The path of the last request, without its signed query.
  std::string LastPath() {
    // Works on a copy of the target. Without a question mark find gives npos, and substr then
    // returns the whole target.
    std::string t = Last().target;
    return t.substr(0, t.find('?'));
  }
};

// The body test reads no result, so the reply only has to report success.
const char kOk[] = R"({"error_code":0,"result":{}})";

// Takes an amount as well as a window count, so the bodies show which of the two a shop sends.
// Fields not named here are zero.
QZWCloudServiceOrderItem_s Item(int productId, int amount, int windowNum, int channelId) {
  QZWCloudServiceOrderItem_s i = {};
  i.productId = productId;
  i.amount = amount;
  i.windowNum = windowNum;
  i.channelId = channelId;
  return i;
}

// Lives at namespace scope because Request hands out a pointer to it, which must stay good after
// Request has returned. The two lines differ in each value, so mixed-up lines or fields would show
// in the body.
const QZWCloudServiceOrderItem_s kItems[] = {Item(101, 1, 4, 0), Item(103, 2, 9, 1)};

// Gives a request that is complete for an add. The device fields are set for type 4 too, so their
// absence from the window shop's body is the builder's doing. The service id is null by default,
// and an upgrade has to name one.
QZWOrderRequest Request(int productType, const char* serviceId = nullptr) {
  QZWOrderRequest r;
  r.serviceId = serviceId;
  r.deviceId = "dev-1";
  r.channelId = 1;
  r.deviceName = "Door";
  r.payType = 2;
  r.items = kItems;
  // Has to match the length of kItems, as the pointer carries no length.
  r.count = 2;
  r.productType = productType;
  return r;
}

// An add sends channelId with each line, plus amount or, in the window shop, windowNum. An upgrade
// drops channelId: the sharing shop sends the product id alone, the window shop adds windowNum. In
// the payment row the 1 is the payType and the 4 the product type, hence the window shop's path.
TEST_F(CloudOrderOrdersTest, BuildersSendTheirShopAndBody) {
  // Static, so the lambda without captures can use it.
  static const char* const ids[] = {"o-1", "o-2"};
  const struct Case {
    const char* name;
    Build build;
    const char* path;
    const char* body;
  } cases[] = {
      {"an order of the storage shop", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddOrder(Request(0), q); },
       "/cloudstorage/order",
       R"({"method":"add","params":{"token":"acct-1","order":{"deviceId":"dev-1","channelId":1,"deviceName":"Door",)"
       R"("payType":2,"items":[{"productId":101,"channelId":0,"amount":1},{"productId":103,"channelId":1,"amount":2}]}}})"},
      {"an order of the window shop: no device, window counts",
       [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddOrder(Request(4), q); }, "/vippreview/order",
       R"({"method":"add","params":{"token":"acct-1","order":{"payType":2,"items":[{"productId":101,"channelId":0,)"
       R"("windowNum":4},{"productId":103,"channelId":1,"windowNum":9}]}}})"},
      {"an upgrade of the sharing shop",
       [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpgradeService(Request(1, "sv-1"), q); },
       "/paidshare/order",
       R"({"method":"upgradeService","params":{"token":"acct-1","order":{"serviceId":"sv-1","deviceId":"dev-1",)"
       R"("channelId":1,"deviceName":"Door","payType":2,"items":[{"productId":101},{"productId":103}]}}})"},
      {"an upgrade of the window shop",
       [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpgradeService(Request(4, "sv-2"), q); },
       "/vippreview/order",
       R"({"method":"upgradeService","params":{"token":"acct-1","order":{"serviceId":"sv-2","payType":2,)"
       R"("items":[{"productId":101,"windowNum":4},{"productId":103,"windowNum":9}]}}})"},
      {"a page of orders", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetOrders(1, "", 20, 0, q); },
       "/cloudstorage/order",
       R"({"method":"get","params":{"token":"acct-1","orderState":1,"startOrderId":"","pageSize":20}})"},
      {"an order by id", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetOrderById("o-1", 1, q); },
       "/paidshare/order", R"({"method":"getById","params":{"token":"acct-1","orderId":"o-1"}})"},
      {"two orders change state",
       [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpdateOrderState(3, ids, 2, 0, q); },
       "/cloudstorage/order",
       R"({"method":"updateOrderState","params":{"token":"acct-1","orderState":3,"orderId":["o-1","o-2"]}})"},
      {"a payment", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->PayOrder("o-1", 1, 4, q); },
       "/vippreview/order", R"({"method":"pay","params":{"token":"acct-1","order":{"orderId":"o-1","payType":1}}})"},
      {"the shop entry: no token", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->BuildInMallDisplay("2.1.0", q); },
       "/cloudstorage/order", R"({"method":"buildInMallDisplay","params":{"version":"2.1.0"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Send(kOk, c.build);
    EXPECT_EQ(c.path, LastPath());
    // An exact text comparison, which also catches a device field or token that should not be in
    // the body.
    EXPECT_EQ(c.body, Last().body);
  }
}

TEST_F(CloudOrderOrdersTest, BuildersRefuseWhatTheyCannotSend) {
  // One entry more than an order may hold, so the count given below stays inside real memory even
  // if a builder were to read all the lines.
  static QZWCloudServiceOrderItem_s many[QZW_ORDER_MAX_ITEMS + 1] = {};
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"no lines", [](QZWCommHLCloudOrder* o, RecordQueue* q) {
         // Starts from a request that is otherwise valid and spoils one thing, so nothing else can
         // explain the refusal.
         QZWOrderRequest r = Request(0);
         r.count = 0;
         return o->AddOrder(r, q);
       }},
      {"more lines than an order holds", [](QZWCommHLCloudOrder* o, RecordQueue* q) {
         QZWOrderRequest r = Request(0);
         r.items = many;
         r.count = QZW_ORDER_MAX_ITEMS + 1;
         return o->AddOrder(r, q);
       }},
      {"no device outside the window shop", [](QZWCommHLCloudOrder* o, RecordQueue* q) {
         // Type 1 is chosen because its body carries the device id. Type 4 sends none, so a null
         // device would prove nothing there.
         QZWOrderRequest r = Request(1);
         r.deviceId = nullptr;
         return o->AddOrder(r, q);
       }},
      {"an upgrade without its service", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpgradeService(Request(0), q); }},
      {"a page of 101", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetOrders(0, "", 101, 0, q); }},
      {"no order id", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->PayOrder(nullptr, 1, 0, q); }},
      {"no state changes", [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpdateOrderState(1, nullptr, 1, 0, q); }},
  };
  // Covers the table and the call without a token, both of which must leave the count as it is.
  const size_t before = https_.RequestCount();
  for (const Case& c : cases) EXPECT_LT(c.build(order_.get(), &q_.q), 0) << c.name;
  // Without the account token nothing goes out either.
  ASSERT_EQ(0, order_->GetComm()->SetToken(""));
  // The token is emptied only after the table has run, or its absence could be the cause of the
  // refusals above.
  EXPECT_LT(order_->GetOrderById("o-1", 0, &q_.q), 0);
  EXPECT_EQ(before, https_.RequestCount());
}

// Builds the items array of a reply. Entry i has product id 100 + i and name "P" plus i, so two
// lines give 100/P0 and 101/P1. The window form has a price written as text and a window count,
// the other form an amount.
std::string Lines(int n, bool window) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // Only the first entry finds the text empty, so commas stand between entries and none leads or
    // trails.
    if (!out.empty()) out += ",";
    out += R"({"productId":)" + std::to_string(100 + i) + R"(,"productName":"P)" + std::to_string(i) + "\"" +
           (window ? R"(,"unitPrice":"33.50","windowNum":4)" : R"(,"amount":2)") + "}";
  }
  return "[" + out + "]";
}

TEST_F(CloudOrderOrdersTest, PlacedOrdersAndTheirPaymentByShop) {
  // Longer than the record's device name, so that the reader has to cut it.
  const std::string longName(100, 'n');
  const std::string storage =
      R"({"error_code":0,"result":{"order":{"payType":1,"addTime":"1797724800123","totalPrice":"12.50",)"
      R"("orderId":"CS-1","thumbnail":"https://shop.test/t.png","deviceId":"dev-1","channelId":3,"deviceName":")" +
      longName + R"(","orderState":9,"isPaid":1,"items":)" + Lines(17, false) +
      R"(},"payMsg":{"appId":"app","mchId":"m","prePayId":"pp","package":"Sign=AppPay","nonceStr":"n",)"
      R"("timeStamp":"1797724800","signType":"RSA2","sign":"s","charset":"utf-8","bizContent":"b"}}})";
  int id = Send(storage, [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->AddOrder(Request(0), q); });
  QZWCloudServiceOrderInfo_s order;
  memset(&order, 0, sizeof(order));
  // Markers that the reply contradicts: it says isPaid 1 and orderState 9. If the reader took
  // either, the 7 would be gone.
  order.isPaid = 7;
  order.orderState = 7;
  EXPECT_EQ(0, order_->OnAddOrder(&order, id, 0));
  EXPECT_EQ(1, order.payType);
  // The time arrives as text and does not fit in 32 bits.
  EXPECT_EQ(1797724800123LL, order.addTime);
  EXPECT_DOUBLE_EQ(12.5, order.totalPrice);
  EXPECT_STREQ("CS-1", order.orderId);
  EXPECT_EQ(3, order.channelId);
  // The name is cut to the size of its field less one, which leaves room for the terminator.
  EXPECT_EQ(std::string(sizeof(order.deviceName) - 1, 'n'), order.deviceName);
  // Sixteen of the seventeen lines; the placing reply reads no state.
  EXPECT_EQ(QZW_ORDER_MAX_ITEMS, order.itemCount);
  // Index 15 is the last line that fits, and Lines gave it product id 100 + 15 = 115. Unlike the
  // count of an order list, itemCount is the number stored, so it can bound a loop over items.
  EXPECT_EQ(115, order.items[15].productId);
  EXPECT_EQ(2, order.items[15].amount);
  EXPECT_STREQ("P15", order.items[15].productName);
  EXPECT_EQ(7, order.isPaid);
  EXPECT_EQ(7, order.orderState);
  // The provider data stands in payMsg, beside the order in the reply, and ends up in the same
  // record.
  EXPECT_STREQ("Sign=AppPay", order.package);
  EXPECT_STREQ("utf-8", order.charset);
  // The window shop: the order type, prices and windows, and the form.
  const std::string window =
      R"({"error_code":0,"result":{"order":{"payType":2,"addTime":"1","totalPrice":"99.00","orderId":"VP-1",)"
      R"("orderType":1,"items":)" + Lines(2, true) + R"(,"alipayForm":"<form/>","wxpayCodeUrl":"weixin://q"}}})";
  // This reply is read through the upgrade reader, with type 4 given to builder and reader alike.
  id = Send(window, [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->UpgradeService(Request(4, "sv"), q); });
  memset(&order, 0, sizeof(order));
  EXPECT_EQ(0, order_->OnUpgradeService(&order, id, 4));
  EXPECT_EQ(1, order.orderType);
  EXPECT_DOUBLE_EQ(33.5, order.items[1].unitPrice);
  EXPECT_EQ(4, order.items[1].windowNum);
  // The form and the code address sit inside the order object here, and the reply has no payMsg at
  // all.
  EXPECT_STREQ("<form/>", order.alipayForm);
  EXPECT_STREQ("weixin://q", order.wxpayCodeUrl);
  EXPECT_STREQ("", order.deviceId);
  // A payment reply without its provider data still gives the order.
  id = Send(R"({"error_code":0,"result":{"order":{"payType":3,"orderId":"CS-2"}}})",
            [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->PayOrder("CS-2", 3, 0, q); });
  // Cleared again, so nothing left from the window order can satisfy the checks below.
  memset(&order, 0, sizeof(order));
  // -1 does not mean an untouched record: the payment data is missing, but the payType and order
  // id have been written.
  EXPECT_EQ(-1, order_->OnPayOrder(&order, id, 0));
  EXPECT_EQ(3, order.payType);
  EXPECT_STREQ("CS-2", order.orderId);
}

TEST_F(CloudOrderOrdersTest, AnOrderByIdAndAPageOfOrdersWithTheirLines) {
  int id = Send(R"({"error_code":0,"result":{"order":{"orderState":2,"payType":1,"addTime":"5","totalPrice":"1",)"
                R"("orderId":"CS-9","thumbnail":"t","deviceId":"d","channelId":0,"deviceName":"n",)"
                R"("isInvoiceRequested":1,"isPaid":1,"items":)" + Lines(1, false) + "}}}",
                [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetOrderById("CS-9", 0, q); });
  QZWCloudServiceOrderInfo_s one;
  memset(&one, 0, sizeof(one));
  EXPECT_EQ(0, order_->OnGetOrderById(&one, id, 0));
  // Reading one order by id does take the state and the paid flag, which the placing reader leaves
  // alone.
  EXPECT_EQ(2, one.orderState);
  EXPECT_EQ(1, one.isPaid);
  EXPECT_EQ(1, one.isInvoiceRequested);
  EXPECT_EQ(1, one.itemCount);
  // Three orders of 2, 1 and no lines; room for two.
  const std::string page = R"({"error_code":0,"result":{"orders":[)"
                           R"({"orderState":1,"payType":1,"addTime":"1","totalPrice":"2.5","orderId":"A","thumbnail":"t",)"
                           R"("deviceId":"d","channelId":0,"deviceName":"n","isInvoiceRequested":0,"isPaid":1,"items":)" +
                           Lines(2, false) +
                           R"(},{"orderState":2,"payType":1,"addTime":"2","totalPrice":"3","orderId":"B","thumbnail":"t",)"
                           R"("deviceId":"d","channelId":1,"deviceName":"n","isInvoiceRequested":1,"items":[{"productId":7,)"
                           R"("productName":"Q","amount":5}]},{"orderId":"C"}]}})";
  id = Send(page, [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->GetOrders(0, "", 20, 0, q); });
  // Three places for a stated capacity of two, so the last one shows a write past the end.
  QZWCloudServiceOrderInfo_s orders[3];
  memset(orders, 0, sizeof(orders));
  // The reply gives this order isPaid 1; the marker shows whether the list reader takes it.
  orders[0].isPaid = 7;
  int count = -1;
  // Succeeds although the second order has no isPaid and the third has nothing but an id.
  EXPECT_EQ(0, order_->OnGetOrders(orders, 2, &count, id, 0));
  // Counts the orders in the reply, one more than were stored.
  EXPECT_EQ(3, count);
  EXPECT_STREQ("A", orders[0].orderId);
  EXPECT_EQ(2, orders[0].itemCount);
  // Each order keeps its own lines: the second line of A is product 101, while the single line of
  // B is product 7.
  EXPECT_EQ(101, orders[0].items[1].productId);
  EXPECT_EQ(7, orders[0].isPaid);
  EXPECT_STREQ("B", orders[1].orderId);
  EXPECT_EQ(1, orders[1].itemCount);
  EXPECT_EQ(7, orders[1].items[0].productId);
  EXPECT_EQ(5, orders[1].items[0].amount);
  EXPECT_EQ(1, orders[1].isInvoiceRequested);
  EXPECT_STREQ("", orders[2].orderId);
  // The shop entry.
  id = Send(R"({"error_code":0,"result":{"display":true}})",
            [](QZWCommHLCloudOrder* o, RecordQueue* q) { return o->BuildInMallDisplay("2.1.0", q); });
  int display = -1;
  EXPECT_EQ(0, order_->OnBuildInMallDisplay(&display, id));
  // The JSON true becomes 1 in an int; the -1 set before rules out a value left unwritten.
  EXPECT_EQ(1, display);
}

}  // namespace cloudorderorders

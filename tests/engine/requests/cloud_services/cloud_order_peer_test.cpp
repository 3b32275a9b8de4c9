// orvex-test-label: tsan
// The cloud-order requests end to end through the comm core against the
// stand-in cloud's signed shop (fixtures/orders.json): signed in, an order
// placed and paid with its provider data, an order list read page by page
// along startOrderId by state, the seventeen-line order stored as sixteen,
// the addresses and invoices with the delivery id taken from the address,
// and a request signed with another salt refused by the shop.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudorderpeer {

const char kSalt[] = "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8f";

class CloudOrderPeerTest : public CloudPeerSuite {
 protected:
  // The orders fixture is laid over the default one, so the default's other entries stay available
  // beside the shop's.
  static void SetUpTestSuite() { StartCloud(cloudpeer::DefaultFixtureWith("orders")); }
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("order", COMM_LANG_EN_US, &orderSchema_));
    order_.reset(new QZWCommHLCloudOrder(&orderSchema_, "127.0.0.1", cloud_->Port()));
    // Must come before any shop request: the salt goes into the request's signature, and the shop
    // refuses one made with a different salt.
    ASSERT_EQ(0, order_->GetComm()->SetOrderSalt(kSalt));
    // Needed just for the login. Its session is written to a local buffer and handed to order_,
    // which here needs no business token.
    QZWCOMMHLCLOUD vms(&cloudSchema_, "127.0.0.1", cloud_->Port());
    int code = -1;
    ASSERT_EQ(0, Result(&vms, vms.Login("installer@cloud.test", "Installer-pass-1", 0, &q_.q), &code));
    char session[QZWCOMM_TOKEN_SIZE] = "";
    vms.GetComm()->GetToken(session);
    ASSERT_EQ(0, order_->SetToken(session));
  }
  // Leaves the judgement of the cloud's code to the caller, since one test expects a refusal; Ok
  // is the variant that insists on 0.
  int Result(QZWCOMMHL* object, int id, int* code) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(object->GetComm(), &q_, id, code);
  }
  // Sends and expects the cloud's success.
  int Ok(int id) {
    int code = -1;
    EXPECT_EQ(0, Result(order_.get(), id, &code));
    EXPECT_EQ(0, code);
    return id;
  }

  CommConfig cloudSchema_;
  CommConfig orderSchema_;
  std::unique_ptr<QZWCommHLCloudOrder> order_;
  e2e::Queue q_;
};

TEST_F(CloudOrderPeerTest, AnOrderPlacedAndPaidAndThePagesOfOrdersByState) {
  // The request holds a pointer to this item and is sent twice, so the item must outlive both
  // AddOrder calls.
  QZWCloudServiceOrderItem_s item = {};
  item.productId = 101;
  item.amount = 1;
  QZWOrderRequest request;
  request.deviceId = "8000000000000000000000000000000000000001";
  request.deviceName = "C100-Door";
  request.payType = 1;
  request.items = &item;
  request.count = 1;
  int id = Ok(order_->AddOrder(request, &q_.q));
  QZWCloudServiceOrderInfo_s order;
  memset(&order, 0, sizeof(order));
  // The reader is given the product type again, the same one the order was placed for.
  EXPECT_EQ(0, order_->OnAddOrder(&order, id, QZW_PRODUCT_STORAGE));
  EXPECT_STREQ("CS20261220000001", order.orderId);
  EXPECT_DOUBLE_EQ(12.5, order.totalPrice);
  EXPECT_EQ(1797724800123LL, order.addTime);
  // A length of one less than the array means the text fills its room and is still terminated.
  EXPECT_EQ(sizeof(order.thumbnail) - 1, strlen(order.thumbnail));
  EXPECT_EQ(sizeof(order.deviceName) - 1, strlen(order.deviceName));
  EXPECT_STREQ("Sign=AppPay", order.package);
  EXPECT_EQ(1, order.itemCount);
  id = Ok(order_->PayOrder("CS20261220000001", 1, QZW_PRODUCT_STORAGE, &q_.q));
  // Cleared so that the merchant id checked below can come from the payment reply alone.
  memset(&order, 0, sizeof(order));
  EXPECT_EQ(0, order_->OnPayOrder(&order, id, QZW_PRODUCT_STORAGE));
  EXPECT_STREQ("1900000109", order.mchId);
  // Paid sharing: an order of seventeen lines keeps sixteen.
  request.productType = QZW_PRODUCT_SHARE;
  id = Ok(order_->AddOrder(request, &q_.q));
  memset(&order, 0, sizeof(order));
  order_->OnAddOrder(&order, id, QZW_PRODUCT_SHARE);
  // itemCount is the number of lines stored, 16, and not the 17 in the reply.
  EXPECT_EQ(QZW_ORDER_MAX_ITEMS, order.itemCount);
  // Every state: 26 orders in pages of 20 and 6; state 2 holds 3.
  struct Case {
    // State 0 asks for orders of all states, so the state of its entries is not compared below.
    int state;
    std::vector<int> pages;
  } cases[] = {{0, {20, 6}}, {2, {3}}};
  for (const Case& c : cases) {
    std::vector<int> pages;
    std::string after;
    // Bounds the paging: if startOrderId had no effect, full pages would keep coming, and the loop
    // would stop after four and fail the comparison of pages.
    for (int guard = 0; guard < 4; ++guard) {
      id = Ok(order_->GetOrders(c.state, after.c_str(), 20, QZW_PRODUCT_STORAGE, &q_.q));
      std::vector<QZWCloudServiceOrderInfo_s> page(20);
      int count = -1;
      EXPECT_EQ(0, order_->OnGetOrders(page.data(), 20, &count, id, QZW_PRODUCT_STORAGE));
      pages.push_back(count);
      // The second bound keeps the loop inside page even if count were larger than the room.
      for (int i = 0; i < count && i < 20; ++i) {
        if (c.state != 0) {
          EXPECT_EQ(c.state, page[i].orderState);
        }
        EXPECT_GE(page[i].itemCount, 1);
      }
      // A short page is the last. For 26 orders the first 20 lead to another request, starting
      // from the twentieth order's id, and the 6 that follow end the loop.
      if (count < 20) break;
      // Copied into a string because page is gone at the end of this turn.
      after = page[19].orderId;
    }
    EXPECT_EQ(c.pages, pages) << c.state;
  }
}

TEST_F(CloudOrderPeerTest, AddressesAndInvoicesAndAnotherSaltRefused) {
  int id = Ok(order_->GetDelivery(QZW_PRODUCT_STORAGE, &q_.q));
  QZWCloudServiceDelivery_s addresses[4];
  memset(addresses, 0, sizeof(addresses));
  int count = -1;
  EXPECT_EQ(0, order_->OnDeliveryManagement(addresses, 4, &count, id));
  // Fatal, as the second address is read below.
  ASSERT_GE(count, 2);
  EXPECT_EQ(7, addresses[0].id);
  EXPECT_EQ(sizeof(addresses[1].phone) - 1, strlen(addresses[1].phone));
  QZWCloudServiceInvoice_s invoice;
  memset(&invoice, 0, sizeof(invoice));
  invoice.kind = 2;
  // The id of the first address read above; the added invoice must come back with it.
  invoice.deliveryId = 7;
  strcpy(invoice.orderId, "CS20261220000001");
  strcpy(invoice.taxpayerId, "91440300MA5ABCDE1X");
  strcpy(invoice.company, "Harbor Trading Ltd");
  id = Ok(order_->AddInvoice(invoice, QZW_PRODUCT_STORAGE, &q_.q));
  QZWCloudServiceInvoice_s added;
  QZWCloudServiceDelivery_s address;
  memset(&added, 0, sizeof(added));
  memset(&address, 0, sizeof(address));
  // One reply fills two records, the invoice and the address it is delivered to.
  EXPECT_EQ(0, order_->OnAddInvoice(&added, &address, id));
  EXPECT_EQ(7, added.deliveryId);
  EXPECT_EQ(sizeof(added.bankName) - 1, strlen(added.bankName));
  id = Ok(order_->SearchInvoiceInfoByCompany("Harbor", QZW_PRODUCT_STORAGE, &q_.q));
  QZWCloudServiceInvoice_s found[4];
  EXPECT_EQ(0, order_->OnSearchInvoiceInfoByCompany(found, 4, &count, id));
  EXPECT_EQ(2, count);
  EXPECT_STREQ("Harbor Logistics Co", found[1].company);
  // A signature made with another salt is refused by the shop.
  ASSERT_EQ(0, order_->GetComm()->SetOrderSalt("0000000000000000000000000000000000000000"));
  int code = 0;
  Result(order_.get(), order_->GetDelivery(QZW_PRODUCT_STORAGE, &q_.q), &code);
  std::vector<kit::CloudRequest> seen = cloud_->Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(-40102, seen.back().code) << seen.back().path;
}

}  // namespace cloudorderpeer

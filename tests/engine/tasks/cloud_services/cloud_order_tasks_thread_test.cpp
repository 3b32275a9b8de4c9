// orvex-test-label: tsan
// The shop's handler tasks end to end through their request functions
// against the stand-in cloud's signed shop (fixtures/orders.json), signed
// in as the cloud road does it: an order placed goes to the head of the
// context's list and takes its payment data, the pages of orders by state
// merge into the list along the last listed order, addresses and invoices
// land in the context, and a refusal of the shop reaches the result.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_services/ipc_cloud_order_tasks.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace cloudordertasks {

const char kSalt[] = "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8f";

class CloudOrderTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("orders"))); }
  // The shop's address and salt are deployment settings; here the stand-in's.
  void BeforeStart() override {
    ASSERT_EQ(ctx->SetCloudOrderUrl(cloud.Url("main").c_str()), 0);
    if (salt != nullptr) {
      ASSERT_EQ(ctx->SetCloudOrderSalt(salt), 0);
    }
  }
  const char* salt = kSalt;
};

// A deployment that gives the shop's address but not its salt, and one
// whose salt is not the shop's.
class CloudOrderUnsalted : public CloudOrderTasks {
 protected:
  void SetUp() override {
    salt = nullptr;
    CloudOrderTasks::SetUp();
  }
};
class CloudOrderMissalted : public CloudOrderTasks {
 protected:
  void SetUp() override {
    salt = "0000000000000000000000000000000000000000";
    CloudOrderTasks::SetUp();
  }
};

// One cloud-storage plan for the door camera.
QZWCloudServiceOrderInfo_s DoorOrder() {
  QZWCloudServiceOrderInfo_s order;
  memset(&order, 0, sizeof(order));
  strcpy(order.deviceId, "8000000000000000000000000000000000000001");
  strcpy(order.deviceName, "C100-Door");
  order.payType = 1;
  order.itemCount = 1;
  order.items[0].productId = 101;
  order.items[0].amount = 1;
  return order;
}

TEST_F(CloudOrderTasks, AnOrderPlacedPaidAndThePagesOfOrders) {
  QZWCloudServiceOrderInfo_s order = DoorOrder();
  uint32_t id = 0;
  ASSERT_EQ(Final(ctx->CloudReqCreateOrder(&id, &order, 0), id).iParam0, 0);
  ASSERT_FALSE(RequestsOf("add").empty());
  QZWCloudServiceOrderInfo_s first;
  ASSERT_EQ(Store()->GetFirstOrder(&first), 0);
  EXPECT_STREQ(first.orderId, "CS20261220000001");
  // Product 101 is no built-in plan: the shop says it is a sharing product.
  EXPECT_EQ(first.items[0].typeFlag, 1);
  ASSERT_EQ(Final(ctx->CloudReqPayOrder(&id, "CS20261220000001", 1, 0), id).iParam0, 0);
  QZWCloudServiceOrderInfo_s pay;
  memset(&pay, 0, sizeof(pay));
  ASSERT_EQ(Store()->GetOrderPayInfo("CS20261220000001", &pay), 0);
  EXPECT_STREQ(pay.mchId, "1900000109");
  // Every state, page by page: the second page starts after the first's last.
  ASSERT_EQ(Final(ctx->CloudReqInquireOrder(&id, 0, 1, 0), id).iParam0, 0);
  std::vector<QZWCloudServiceOrderInfo_s> listed;
  Store()->CopyOrdersByState(&listed, 0);
  EXPECT_EQ(listed.size(), 20u);
  ASSERT_EQ(Final(ctx->CloudReqInquireOrder(&id, 0, 0, 0), id).iParam0, 0);
  EXPECT_EQ(RequestsOf("get").back().BodyValue("params.startOrderId"), listed.back().orderId);
  listed.clear();
  Store()->CopyOrdersByState(&listed, 0);
  EXPECT_EQ(listed.size(), 26u);
  // A first page of state 2 replaces only the listed orders of that state.
  ASSERT_EQ(Final(ctx->CloudReqInquireOrder(&id, 2, 1, 0), id).iParam0, 0);
  listed.clear();
  EXPECT_EQ(Store()->CopyOrdersByState(&listed, 2), 3);
  listed.clear();
  EXPECT_EQ(Store()->CopyOrdersByState(&listed, 0), 26);
}

TEST_F(CloudOrderTasks, AddressesAndInvoicesLandInTheContext) {
  uint32_t id = 0;
  ASSERT_EQ(Final(ctx->CloudReqGetDelivery(&id, 0), id).iParam0, 0);
  std::vector<QZWCloudServiceDelivery_s> addresses;
  ASSERT_EQ(Store()->CopyDeliveryList(&addresses), 0);
  ASSERT_GE(addresses.size(), 2u);
  QZWCloudServiceDelivery_s added;
  memset(&added, 0, sizeof(added));
  strcpy(added.name, "Lin Wei");
  strcpy(added.phone, "13800000000");
  strcpy(added.region, "East Province Harbor City Bay County");
  strcpy(added.address, "1 Harbor Road, Building 2");
  QZMESSAGE m = Final(ctx->CloudReqAddDelivery(&id, &added, 0), id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(m.iParam1, 7);  // the new address's id
  ASSERT_EQ(Final(ctx->CloudReqDeleteDelivery(&id, 7, 0), id).iParam0, 0);
  QZWCloudServiceDelivery_s gone;
  EXPECT_EQ(Store()->GetDelivery(7, &gone), -1);
  const char* const orders[] = {"CS20261220000001", "CS20261220200001"};
  ASSERT_EQ(Final(ctx->CloudReqGetInvoices(&id, orders, 2, 0), id).iParam0, 0);
  std::vector<QZWCloudServiceInvoice_s> invoices;
  EXPECT_EQ(Store()->CopyInvoicesByOrderIds(orders, 2, &invoices), 2);
  EXPECT_EQ(invoices[0].deliveryId, 7);
  ASSERT_EQ(Final(ctx->CloudReqSearchInvoiceInfo(&id, "Harbor", 0), id).iParam0, 0);
  std::vector<QZWCloudServiceInvoice_s> found;
  EXPECT_EQ(Store()->CopyInvoiceSearchList(&found), 2);
  // A search with no match leaves the search list empty.
  ASSERT_EQ(Final(ctx->CloudReqSearchInvoiceInfo(&id, "Nobody", 0), id).iParam0, 0);
  EXPECT_EQ(Store()->CopyInvoiceSearchList(&found), -1);
  ASSERT_EQ(Final(ctx->CloudReqInquireNeedDisplayMall(&id, "2.1.0"), id).iParam0, 0);
  EXPECT_EQ(Store()->GetNeedDisplayMall(), 1);
  EXPECT_EQ(ctx->CloudReqGetInvoices(&id, nullptr, 1, 0), IPC_ERR_ARGUMENT);
}

// One request function a row, in order on one signed-in engine (a row may
// lean on what an earlier one listed): the comm the shop got and what the
// context holds after the result, from the shop's replies.
struct ShopCase {
  const char* name;
  const char* comm;
  std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
  std::function<void(CloudServiceContext*, const QZMESSAGE&)> check;
};

const char* const kPaidOrder[] = {"CS20261220000001"};

TEST_F(CloudOrderTasks, EachShopRequestReachesTheShopAndTheContext) {
  const ShopCase cases[] = {
      {"an invoice added", "addInvoice",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         QZWCloudServiceInvoice_s invoice;
         memset(&invoice, 0, sizeof(invoice));
         invoice.kind = 2;
         invoice.invoiceType = 1;
         invoice.deliveryId = 7;
         strcpy(invoice.orderId, "CS20261220000001");
         strcpy(invoice.title, "Harbor Trading Ltd");
         return c->CloudReqAddInvoice(id, &invoice, 0);
       },
       [](CloudServiceContext* s, const QZMESSAGE&) {
         std::vector<QZWCloudServiceInvoice_s> got;
         ASSERT_EQ(s->CopyInvoicesByOrderIds(kPaidOrder, 1, &got), 1);
         EXPECT_EQ(got[0].kind, 2);
         EXPECT_STREQ(got[0].title, "Harbor Trading Ltd");
         EXPECT_STREQ(got[0].taxpayerId, "91440300MA5ABCDE1X");
         QZWCloudServiceDelivery_s to;
         ASSERT_EQ(s->GetDelivery(7, &to), 0);
         EXPECT_STREQ(to.address, "1 Harbor Road, Building 2");
       }},
      {"an address edited", "deliveryManagement",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         QZWCloudServiceDelivery_s edited;
         memset(&edited, 0, sizeof(edited));
         edited.id = 7;
         strcpy(edited.name, "Lin Wei");
         strcpy(edited.phone, "13900000000");
         strcpy(edited.region, "East Province Harbor City Hill County");
         strcpy(edited.address, "8 Garden Street");
         return c->CloudReqEditDelivery(id, &edited, 0);
       },
       [](CloudServiceContext* s, const QZMESSAGE& m) {
         EXPECT_EQ(m.iParam1, 7);
         QZWCloudServiceDelivery_s to;
         ASSERT_EQ(s->GetDelivery(7, &to), 0);
         EXPECT_STREQ(to.phone, "13900000000");
         EXPECT_STREQ(to.region, "East Province Harbor City Hill County");
         EXPECT_STREQ(to.address, "8 Garden Street");
       }},
      {"the latest invoices", "getLatestInvoices",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->CloudReqGetLatestInvoices(id, 0, 3); },
       [](CloudServiceContext* s, const QZMESSAGE&) {
         std::vector<QZWCloudServiceInvoice_s> got;
         ASSERT_EQ(s->CopyLatestInvoiceList(&got), 3);
         EXPECT_EQ(got[0].kind, 2);
         EXPECT_STREQ(got[0].title, "Harbor Trading Ltd");
         EXPECT_STREQ(got[0].deliveryName, "Swift Parcel");
         EXPECT_EQ(got[1].invoiceType, 2);
         EXPECT_EQ(got[2].state, 2);
         EXPECT_STREQ(got[2].deliveryOrderId, "YT0000000001");
       }},
      {"an order by its id", "getById",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->CloudReqInquireOrderById(id, "CS20261220000001", 0); },
       [](CloudServiceContext* s, const QZMESSAGE&) {
         QZWCloudServiceOrderInfo_s got;
         ASSERT_EQ(s->GetOrderByNumber("CS20261220000001", &got), 0);
         EXPECT_EQ(got.orderState, 2);
         EXPECT_EQ(got.isInvoiceRequested, 1);
         EXPECT_EQ(got.isPaid, 1);
         EXPECT_DOUBLE_EQ(got.totalPrice, 12.50);
         EXPECT_EQ(got.addTime, 1797724800123LL);
       }},
      {"an order's state changed", "updateOrderState",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->CloudReqUpdateOrderState(id, 3, kPaidOrder, 1, 0); },
       [](CloudServiceContext* s, const QZMESSAGE&) {
         QZWCloudServiceOrderInfo_s got;
         ASSERT_EQ(s->GetOrderByNumber("CS20261220000001", &got), 0);
         EXPECT_EQ(got.orderState, 3);
       }},
      {"a service upgraded", "upgradeService",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         QZWCloudServiceOrderInfo_s order = DoorOrder();
         return c->CloudReqUpgradeService(id, &order, "svc-0001", 0);
       },
       [](CloudServiceContext* s, const QZMESSAGE&) {
         QZWCloudServiceOrderInfo_s first;
         ASSERT_EQ(s->GetFirstOrder(&first), 0);
         EXPECT_STREQ(first.orderId, "CS20261220000002");
         EXPECT_DOUBLE_EQ(first.totalPrice, 30.00);
         QZWCloudServiceOrderInfo_s pay;
         memset(&pay, 0, sizeof(pay));
         ASSERT_EQ(s->GetOrderPayInfo("CS20261220000002", &pay), 0);
         EXPECT_STREQ(pay.prePayId, "pp201226000000000000000001");
       }},
  };
  for (const ShopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = RequestsOf(c.comm).size();
    uint32_t id = 0;
    QZMESSAGE m = Final(c.post(ctx.get(), &id), id);
    EXPECT_EQ(m.iParam0, 0);
    EXPECT_EQ(RequestsOf(c.comm).size(), before + 1);
    c.check(Store(), m);
  }
  uint32_t id = 0;
  EXPECT_EQ(ctx->CloudReqUpgradeService(&id, nullptr, "svc-0001", 0), IPC_ERR_ARGUMENT);
  EXPECT_EQ(ctx->CloudReqUpdateOrderState(&id, 3, nullptr, 1, 0), IPC_ERR_ARGUMENT);
}

TEST_F(CloudOrderUnsalted, WithoutTheSaltNoOrderLeaves) {
  QZWCloudServiceOrderInfo_s order = DoorOrder();
  uint32_t id = 0;
  EXPECT_NE(Final(ctx->CloudReqCreateOrder(&id, &order, 0), id).iParam0, 0);
  EXPECT_TRUE(RequestsOf("add").empty());
}

// The shop's refusal comes keyed "errCode" (the order protocol's key): the
// task reports the cloud's failure with the shop's code.
TEST_F(CloudOrderMissalted, TheShopsRefusalOfTheSignatureReachesTheResult) {
  QZWCloudServiceOrderInfo_s order = DoorOrder();
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqCreateOrder(&id, &order, 0), id);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ((int32_t)m.llParam, -40102);
  ASSERT_EQ(RequestsOf("add").size(), 1u);
  EXPECT_EQ(RequestsOf("add")[0].code, -40102);
  QZWCloudServiceOrderInfo_s first;
  EXPECT_NE(Store()->GetFirstOrder(&first), 0) << "nothing stored";
}

// Contexts made here register the engine's catch-all TLS entry; it goes
// with the suite, so that a later suite's test CA comes first again.
class CloudOrderSettings : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
};

TEST_F(CloudOrderSettings, TheShopTakesAnAddressAndASaltOfTheirFormOnly) {
  struct Case {
    const char* url;
    const char* salt;
    int32_t urlResult;
    int32_t saltResult;
  } const cases[] = {
      {"https://shop.cloud.test:8443", kSalt, 0, 0},
      {"shop.cloud.test", "3F1C9A7E5B2D4C6E8A0F1B3D5C7E9A1B2C4D6E8F", 0, 0},
      {"ftp://shop.cloud.test", "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8", -1, -1},       // a digit short
      {"https://shop.cloud.test/order", "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8f0", -1, -1},  // one over
      {"", "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8g", -1, -1},
      {nullptr, nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url != nullptr ? c.url : "(null)");
    IPCAPPCONTEXT context;
    EXPECT_EQ(context.SetCloudOrderUrl(c.url), c.urlResult);
    EXPECT_EQ(context.SetCloudOrderSalt(c.salt), c.saltResult);
    ASSERT_EQ(context.SetupCloudOrderComm(), 0);
    char host[QZWCOMM_TEXT_SIZE] = {};
    context.GetCloudOrderComm()->GetComm()->GetHost(host);
    EXPECT_STREQ(host, c.urlResult == 0 ? "shop.cloud.test" : "");
    EXPECT_EQ(context.GetCloudOrderComm()->GetComm()->GetPort(), c.url != nullptr && strstr(c.url, ":8443") ? 8443 : 443);
  }
}

}  // namespace cloudordertasks

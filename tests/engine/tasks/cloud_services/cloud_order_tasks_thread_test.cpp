// orvex-test-label: tsan
// The shop's handler tasks end to end through their request functions
// against the stand-in cloud's signed shop (fixtures/orders.json), signed
// in as the cloud road does it: an order placed goes to the head of the
// context's list and takes its payment data, the pages of orders by state
// merge into the list along the last listed order, addresses and invoices
// land in the context, and a refusal of the shop reaches the result.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/cloud_service_context.h"
#include "engine/tasks/cloud_services/ipc_cloud_order_tasks.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudordertasks {

const char kSalt[] = "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8f";

class CloudOrderTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("orders")));
    QZWCOMMHL* order = ctx->GetCloudOrderComm();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetComm()->SetOrderSalt(kSalt), 0);
    // The shop's address and salt are deployment settings; here the stand-in's.
    ASSERT_EQ(order->GetComm()->SetServer(cloud.Host().c_str(), cloud.Port(), ""), 0);
  }
};

TEST_F(CloudOrderTasks, AnOrderPlacedPaidAndThePagesOfOrders) {
  QZWCloudServiceOrderInfo_s order;
  memset(&order, 0, sizeof(order));
  strcpy(order.deviceId, "8000000000000000000000000000000000000001");
  strcpy(order.deviceName, "C100-Door");
  order.payType = 1;
  order.itemCount = 1;
  order.items[0].productId = 101;
  order.items[0].amount = 1;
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

}  // namespace cloudordertasks

// The cloud-service context's shop: orders added at the head with their
// lines' share flags (built-in plans without a fetch, other products as the
// shop says), merged pages replacing older copies, states set or orders
// removed, the paging start of a state, payment data copied as one block,
// invoices by order id, and delivery addresses overwritten by id.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"

namespace cloudserviceshop {

QZWCloudServiceOrderInfo_s Order(const char* id, int32_t state, std::vector<int32_t> products = {}) {
  QZWCloudServiceOrderInfo_s o;
  memset(&o, 0, sizeof(o));
  strcpy(o.orderId, id);
  o.orderState = state;
  o.itemCount = (int32_t)products.size();
  for (size_t i = 0; i < products.size(); ++i) {
    o.items[i].productId = products[i];
    o.items[i].typeFlag = 7;  // as a reply might give it
  }
  return o;
}

std::string Ids(CloudServiceContext* ctx, int32_t state = 0) {
  std::vector<QZWCloudServiceOrderInfo_s> out;
  ctx->CopyOrdersByState(&out, state);
  std::string ids;
  for (const QZWCloudServiceOrderInfo_s& o : out) ids += std::string(ids.empty() ? "" : ",") + o.orderId;
  return ids;
}

// The shop's answer for any product not built in: 900 is a share plan,
// 901 cannot be fetched.
int32_t FakeShop(int32_t productId, QZWCloudServiceOrderItem_s* out, void* calls) {
  ++*static_cast<int*>(calls);
  if (productId == 901) return -1;
  out->typeFlag = productId == 900 ? 1 : 0;
  return 0;
}

TEST(CloudServiceShop, LinesTakeTheirShareFlagsBuiltInOrFromTheShop) {
  CloudServiceContext ctx;
  int calls = 0;
  ctx.SetProductFetcher(FakeShop, &calls);
  QZWCloudServiceOrderInfo_s o = Order("A", 1, {57, 65, 71, 900, 901});
  ASSERT_EQ(ctx.AddOrder(&o), 0);
  QZWCloudServiceOrderInfo_s first;
  ASSERT_EQ(ctx.GetFirstOrder(&first), 0);
  const int32_t flags[] = {0, 1, 0, 1, 7};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(first.items[i].typeFlag, flags[i]) << i;
  // Only the two products outside the plans were asked for.
  EXPECT_EQ(calls, 2);
  // A line count above the record's lines normalises no more than it holds.
  QZWCloudServiceOrderInfo_s big = Order("B", 1, {57});
  big.itemCount = 1000;
  EXPECT_EQ(ctx.AddOrder(&big), 0);
  EXPECT_EQ(Ids(&ctx), "B,A");
}

TEST(CloudServiceShop, PagesMergeStatesChangeAndTheNextPageStartsAfterTheLastOfItsState) {
  CloudServiceContext ctx;
  int calls = 0;
  ctx.SetProductFetcher(FakeShop, &calls);
  const QZWCloudServiceOrderInfo_s page[] = {Order("A", 1), Order("B", 2), Order("C", 1)};
  ASSERT_EQ(ctx.MergeOrderList(page, 3), 0);
  const QZWCloudServiceOrderInfo_s again[] = {Order("A", 1)};
  ASSERT_EQ(ctx.MergeOrderList(again, 1), 0);
  EXPECT_EQ(Ids(&ctx), "B,C,A");
  EXPECT_EQ(ctx.MergeOrderList(nullptr, 1), -1);
  char next[64] = "x";
  ASSERT_EQ(ctx.GetOrderNumber(next, sizeof(next), 1), 0);
  EXPECT_STREQ(next, "A");
  ASSERT_EQ(ctx.GetOrderNumber(next, sizeof(next), 5), 0);
  EXPECT_STREQ(next, "");
  // Every state: the page goes on after the last listed order.
  ASSERT_EQ(ctx.GetOrderNumber(next, sizeof(next), 0), 0);
  EXPECT_STREQ(next, "A");
  const char* const ids[] = {"C", "C"};
  ASSERT_EQ(ctx.UpdateOrderStates(3, ids, 2), 0);
  EXPECT_EQ(Ids(&ctx, 3), "C");
  ASSERT_EQ(ctx.UpdateOrderStates(CloudServiceContext::kOrderStateRemoved, ids, 2), 0);
  EXPECT_EQ(Ids(&ctx), "B,A");
  ASSERT_EQ(ctx.RemoveOrdersByState(2), 0);
  EXPECT_EQ(Ids(&ctx), "A");
  ASSERT_EQ(ctx.RemoveOrdersByState(0), 0);
  EXPECT_EQ(Ids(&ctx), "");
}

// Orders that go together go however they stand, next to each other too;
// the rest keep their order, and an id given twice still removes one order.
TEST(CloudServiceShop, OrdersSideBySideAreRemovedTogether) {
  struct Case {
    const char* name;
    const char* gone[2];  // ids for the removing state; null for the state removal
    int32_t state;        // the state RemoveOrdersByState takes
    const char* left;
  };
  // Listed: A1 B2 C2 D1 E2 (id and state).
  const Case cases[] = {
      {"two ids side by side", {"B", "C"}, 0, "A,D,E"},
      {"the head and its neighbour", {"A", "B"}, 0, "C,D,E"},
      {"one id twice", {"C", "C"}, 0, "A,B,D,E"},
      {"a state with two orders side by side", {nullptr, nullptr}, 2, "A,D"},
      {"every state", {nullptr, nullptr}, 0, ""},
  };
  for (const Case& c : cases) {
    CloudServiceContext ctx;
    int calls = 0;
    ctx.SetProductFetcher(FakeShop, &calls);
    const QZWCloudServiceOrderInfo_s page[] = {Order("A", 1), Order("B", 2), Order("C", 2), Order("D", 1),
                                               Order("E", 2)};
    ASSERT_EQ(ctx.MergeOrderList(page, 5), 0) << c.name;
    if (c.gone[0] != nullptr) {
      ASSERT_EQ(ctx.UpdateOrderStates(CloudServiceContext::kOrderStateRemoved, c.gone, 2), 0) << c.name;
    } else {
      ASSERT_EQ(ctx.RemoveOrdersByState(c.state), 0) << c.name;
    }
    EXPECT_EQ(Ids(&ctx), c.left) << c.name;
  }
}

TEST(CloudServiceShop, PaymentDataIsCopiedAsOneBlockAndAnOrderIsUpdatedWhole) {
  CloudServiceContext ctx;
  QZWCloudServiceOrderInfo_s o = Order("A", 1);
  strcpy(o.deviceName, "Door");
  ctx.UpdateOrder(&o);
  QZWCloudServiceOrderInfo_s paid = Order("A", 9);
  paid.payType = 2;
  strcpy(paid.prePayId, "pp-1");
  strcpy(paid.wxpayCodeUrl, "weixin://q");
  ASSERT_EQ(ctx.UpdateOrderPayInfo(&paid), 0);
  QZWCloudServiceOrderInfo_s read;
  ASSERT_EQ(ctx.GetOrderByNumber("A", &read), 0);
  EXPECT_EQ(read.payType, 2);
  EXPECT_EQ(read.orderState, 1);  // the state is not payment data
  EXPECT_STREQ(read.deviceName, "Door");
  EXPECT_STREQ(read.prePayId, "pp-1");
  QZWCloudServiceOrderInfo_s block;
  memset(&block, 0, sizeof(block));
  ASSERT_EQ(ctx.GetOrderPayInfo("A", &block), 0);
  EXPECT_STREQ(block.wxpayCodeUrl, "weixin://q");
  EXPECT_STREQ(block.orderId, "");
  EXPECT_EQ(ctx.GetOrderPayInfo("Z", &block), -1);
  ASSERT_EQ(ctx.UpdateOrder(&paid), 0);
  ASSERT_EQ(ctx.GetOrderByNumber("A", &read), 0);
  EXPECT_EQ(read.orderState, 9);
}

TEST(CloudServiceShop, InvoicesByOrderAndDeliveriesById) {
  CloudServiceContext ctx;
  QZWCloudServiceInvoice_s v[3];
  memset(v, 0, sizeof(v));
  strcpy(v[0].orderId, "A");
  strcpy(v[1].orderId, "B");
  strcpy(v[2].orderId, "A");
  v[2].kind = 2;
  ASSERT_EQ(ctx.SetInvoiceList(v, 3, 1), 0);
  EXPECT_EQ(ctx.SetInvoiceList(v, 0, 1), -1);
  const char* const ids[] = {"A", "Z", "B"};
  std::vector<QZWCloudServiceInvoice_s> found;
  EXPECT_EQ(ctx.CopyInvoicesByOrderIds(ids, 3, &found), 2);
  EXPECT_EQ(found[0].kind, 0);  // the first invoice of that order
  QZWCloudServiceInvoice_s last;
  ASSERT_EQ(ctx.GetLastInvoice(&last), 0);
  EXPECT_EQ(last.kind, 2);
  std::vector<QZWCloudServiceInvoice_s> latest;
  EXPECT_EQ(ctx.CopyLatestInvoiceList(&latest), -1);
  QZWCloudServiceDelivery_s d[2];
  memset(d, 0, sizeof(d));
  d[0].id = 7;
  strcpy(d[0].name, "Lin");
  d[1].id = 8;
  ASSERT_EQ(ctx.SetDeliveryList(d, 2, 1), 0);
  strcpy(d[0].name, "Lin Wei");
  ASSERT_EQ(ctx.SetDeliveryList(d, 1, 0), 0);
  std::vector<QZWCloudServiceDelivery_s> listed;
  ASSERT_EQ(ctx.CopyDeliveryList(&listed), 0);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_STREQ(listed[0].name, "Lin Wei");
  d[0].id = 9;
  ASSERT_EQ(ctx.SetDeliveryList(d, 1, 0), 0);
  ASSERT_EQ(ctx.CopyDeliveryList(&listed), 0);
  EXPECT_EQ(listed.size(), 3u);
  ASSERT_EQ(ctx.RemoveDelivery(8), 0);
  QZWCloudServiceDelivery_s one;
  EXPECT_EQ(ctx.GetDelivery(8, &one), -1);
  EXPECT_EQ(ctx.SetDeliveryList(nullptr, 0, 1), -1);
  ASSERT_EQ(ctx.CopyDeliveryList(&listed), 0);
  EXPECT_TRUE(listed.empty());
}

}  // namespace cloudserviceshop

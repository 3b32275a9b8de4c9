// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "engine/comm/client_pool.h"

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"

namespace {

// One keep-alive GET on the client; the connection stays open afterwards.
void Get(QZ_HTTPCLIENT* c, int port) {
  ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  c->ClearHeaders(0);
  c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
}

bool Connected(QZ_HTTPCLIENT* c) { return c->GetTransport()->HasSocket() != 0; }

// A pool made of type and count with expiry on or off.
bool Made(ClientPool* pool, int type, int count, int expiry) {
  return pool->Init(type, count) == 0 && pool->SetExpiryEnabled(expiry) == 0;
}

class ClientPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatClockSetManual(1); }
  void TearDown() override { PlatClockSetManual(0); }
};

// The same with a plain HTTP peer on loopback serving "/a".
class ClientPoolPeerTest : public ClientPoolTest {
 protected:
  void SetUp() override {
    ClientPoolTest::SetUp();
    http.Static("/a", "ok");
    port = http.StartPlain();
  }
  kit::HttpResponder http;
  int port = 0;
};

TEST_F(ClientPoolTest, LendsEachClientOnceUntilRecycled) {
  ClientPool pool;
  EXPECT_EQ(nullptr, pool.GetAvaliableClient());  // not made yet
  EXPECT_EQ(0, pool.HasAvaliableClient());
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTPS, 10));
  pool.SetExpiryEnabled(1);
  std::set<QZ_HTTPCLIENT*> seen;
  QZ_HTTPCLIENT* fourth = nullptr;
  for (int i = 0; i < 10; ++i) {
    QZ_HTTPCLIENT* c = pool.GetAvaliableClient();
    ASSERT_NE(nullptr, c);
    EXPECT_NE(nullptr, dynamic_cast<QZ_HTTPSCLIENT*>(c));
    seen.insert(c);
    if (i == 3) fourth = c;
  }
  EXPECT_EQ(10u, seen.size());
  EXPECT_EQ(nullptr, pool.GetAvaliableClient());
  EXPECT_EQ(0, pool.HasAvaliableClient());
  EXPECT_EQ(0, pool.RecycleClient(fourth));
  EXPECT_EQ(1, pool.HasAvaliableClient());
  EXPECT_EQ(fourth, pool.GetAvaliableClient());
}

TEST_F(ClientPoolTest, RefusesBadSetUpAndForeignClients) {
  ClientPool pool;
  EXPECT_EQ(-1, pool.Init(2, 4));
  EXPECT_EQ(-1, pool.Init(CLIENT_POOL_TYPE_HTTP, 0));
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTP, 1));
  QZ_HTTPCLIENT* c = pool.GetAvaliableClient();
  ASSERT_NE(nullptr, c);
  EXPECT_NE(nullptr, c);
  EXPECT_EQ(nullptr, dynamic_cast<QZ_HTTPSCLIENT*>(c));
  EXPECT_EQ(-1, pool.Init(CLIENT_POOL_TYPE_HTTPS, 10));  // the existing client stays
  EXPECT_EQ(1, pool.GetPoolSize());
  EXPECT_EQ(1, pool.IsBusy(0));
  QZ_HTTPCLIENT foreign;
  EXPECT_EQ(-1, pool.RecycleClient(&foreign));
  EXPECT_EQ(1, pool.IsBusy(0));
  EXPECT_EQ(0, pool.RecycleClient(nullptr));
  EXPECT_EQ(0, pool.RecycleClient(c));
  EXPECT_EQ(0, pool.IsBusy(0));
}

TEST_F(ClientPoolPeerTest, IdleClientClosesAfterTwentySecondsButNotWhileLent) {
  ClientPool pool;
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTP, 2));
  pool.SetExpiryEnabled(1);
  QZ_HTTPCLIENT* idle = pool.GetAvaliableClient();
  QZ_HTTPCLIENT* lent = pool.GetAvaliableClient();
  Get(idle, port);
  Get(lent, port);
  pool.RecycleClient(idle);
  PlatClockAdvanceMs(19999);
  pool.ExpireClients();
  EXPECT_TRUE(Connected(idle));
  PlatClockAdvanceMs(1);
  pool.ExpireClients();
  EXPECT_FALSE(Connected(idle));
  EXPECT_TRUE(Connected(lent));  // lent out: never expired
  PlatClockAdvanceMs(60000);
  pool.ExpireClients();
  EXPECT_TRUE(Connected(lent));
  // The closed client reconnects on its next use.
  EXPECT_EQ(idle, pool.GetAvaliableClient());
  Get(idle, port);
  EXPECT_EQ(3, http.Connections());
}

TEST_F(ClientPoolPeerTest, PlainPoolWithoutExpiryKeepsItsConnections) {
  ClientPool pool;
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTP, 128));
  pool.SetExpiryEnabled(0);
  QZ_HTTPCLIENT* c = pool.GetAvaliableClient();
  Get(c, port);
  pool.RecycleClient(c);
  PlatClockAdvanceMs(600000);
  pool.ResetConnections();
  pool.ExpireClients();
  EXPECT_EQ(c, pool.GetAvaliableClient());
  EXPECT_TRUE(Connected(c));
}

TEST_F(ClientPoolPeerTest, ResetClosesLentClientsWhichStayBusy) {
  ClientPool pool;
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTP, 2));
  pool.SetExpiryEnabled(1);
  QZ_HTTPCLIENT* lent = pool.GetAvaliableClient();
  QZ_HTTPCLIENT* idle = pool.GetAvaliableClient();
  Get(lent, port);
  Get(idle, port);
  pool.RecycleClient(idle);
  pool.ResetConnections();
  // Carried out by the driving thread's next pass.
  EXPECT_TRUE(Connected(lent));
  pool.ExpireClients();
  EXPECT_FALSE(Connected(lent));
  EXPECT_FALSE(Connected(idle));
  EXPECT_EQ(1, pool.IsBusy(0));
  EXPECT_EQ(0, pool.RecycleClient(lent));
  EXPECT_EQ(0, pool.BusyCount());
}

// A pool made anew for the same server takes the idle connections of the
// one it replaces, each with its idle time left; lent, expired and reset
// connections, and any pool of another kind, stay where they are.
TEST_F(ClientPoolPeerTest, AdoptsOnlyTheIdleKeptConnectionsOfAPoolOfItsKind) {
  ClientPool old;
  ASSERT_TRUE(Made(&old, CLIENT_POOL_TYPE_HTTP, 3, 1));
  QZ_HTTPCLIENT* idle = old.GetAvaliableClient();
  QZ_HTTPCLIENT* lent = old.GetAvaliableClient();
  QZ_HTTPCLIENT* later = old.GetAvaliableClient();
  Get(idle, port);
  Get(lent, port);
  Get(later, port);
  old.RecycleClient(idle);
  PlatClockAdvanceMs(15000);
  old.RecycleClient(later);  // idle for 20 s from here
  PlatClockAdvanceMs(5000);  // the first one's idle time is over

  // Of another kind: a plain pool without expiry, another type, not made.
  ClientPool noExpiry;
  ASSERT_TRUE(Made(&noExpiry, CLIENT_POOL_TYPE_HTTP, 3, 0));
  ClientPool otherType;
  ASSERT_TRUE(Made(&otherType, CLIENT_POOL_TYPE_HTTPS, 3, 1));
  ClientPool unmade;
  unmade.SetExpiryEnabled(1);
  for (ClientPool* taker : {&noExpiry, &otherType, &unmade}) EXPECT_EQ(0, taker->AdoptIdleClients(&old));

  ClientPool fresh;
  ASSERT_TRUE(Made(&fresh, CLIENT_POOL_TYPE_HTTP, 3, 1));
  EXPECT_EQ(1, fresh.AdoptIdleClients(&old));
  EXPECT_EQ(0, fresh.AdoptIdleClients(&old));  // nothing left to take
  // The one taken goes on over its connection, lent first.
  EXPECT_EQ(later, fresh.GetAvaliableClient());
  EXPECT_TRUE(Connected(later));
  Get(later, port);
  EXPECT_EQ(3, http.Connections());
  EXPECT_EQ(0, fresh.RecycleClient(later));
  // The old pool keeps the rest and frees them as before.
  EXPECT_EQ(lent, old.pClients[1]);
  EXPECT_EQ(idle, old.pClients[0]);
  EXPECT_EQ(nullptr, old.pClients[2]);

  // A pool whose reset is pending gives nothing.
  ClientPool reset;
  ASSERT_TRUE(Made(&reset, CLIENT_POOL_TYPE_HTTP, 1, 1));
  QZ_HTTPCLIENT* c = reset.GetAvaliableClient();
  Get(c, port);
  reset.RecycleClient(c);
  reset.ResetConnections();
  ClientPool after;
  ASSERT_TRUE(Made(&after, CLIENT_POOL_TYPE_HTTP, 1, 1));
  EXPECT_EQ(0, after.AdoptIdleClients(&reset));
}

TEST_F(ClientPoolTest, RequestThreadsResetAndRecycleWhileTheExecutorLends) {
  PlatClockSetManual(0);
  ClientPool pool;
  ASSERT_EQ(0, pool.Init(CLIENT_POOL_TYPE_HTTP, 4));
  pool.SetExpiryEnabled(1);
  std::atomic<QZ_HTTPCLIENT*> handoff{nullptr};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop.load()) {
      pool.ResetConnections();
      QZ_HTTPCLIENT* c = handoff.exchange(nullptr);
      if (c != nullptr) {
        EXPECT_EQ(0, pool.RecycleClient(c));
      }
      pool.HasAvaliableClient();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    QZ_HTTPCLIENT* c = pool.GetAvaliableClient();
    if (c != nullptr) {
      QZ_HTTPCLIENT* prev = handoff.exchange(c);
      if (prev != nullptr) pool.RecycleClient(prev);
    }
    pool.ExpireClients();
  }
  stop.store(true);
  other.join();
  QZ_HTTPCLIENT* last = handoff.exchange(nullptr);
  if (last != nullptr) pool.RecycleClient(last);
  EXPECT_EQ(0, pool.BusyCount());
}

}  // namespace

// Helpers of the task tests: a started engine context on a temporary data
// folder with its flinger's messages recorded,
// small comm schemas for a device and a cloud endpoint, and a request class
// on them whose engine runs on the context's comm executor.
#pragma once
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/comm_e2e.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/sequence_id.h"

namespace taskkit {

// A loopback port where nothing listens (bound once, then closed).
inline int ClosedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t n = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}


// A record of its key's list type bound to the engine and pointed at a
// device served on 127.0.0.1:port with the user "admin": online in that
// list, which holds one reference; the caller keeps the other.
inline IPCDEVICE* ListServedDevice(IPCAPPCONTEXT* ctx, int port, const IPCDeviceId& key, int32_t kind,
                                   const char* password) {
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  EXPECT_NE(list, nullptr);
  IPCDEVICE* d = new IPCDEVICE();
  DeviceConnectInfo info;
  memset(&info, 0, sizeof(info));
  info.httpPort = port;
  info.kindCode = kind;
  snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
  snprintf(info.username, sizeof(info.username), "admin");
  snprintf(info.password, sizeof(info.password), "%s", password);
  IPCDeviceId id = key;
  EXPECT_EQ(0, list->BindNewDevice(d, &info, &id));
  d->SetListOnline(1, key.iListType);
  EXPECT_EQ(0, list->Lock());
  EXPECT_EQ(0, list->GetDeviceList()->Append(IPCDEVICE::Retain(d)));
  list->Unlock();
  return d;
}

// ListServedDevice's record, logged in as "admin" with password in its
// list; the record even when the login failed (a failure is recorded).
inline IPCDEVICE* LoggedInServedDevice(IPCAPPCONTEXT* ctx, ctxkit::MessageLog& log, int port, const IPCDeviceId& key,
                                       int32_t kind, const char* password) {
  IPCDEVICE* d = ListServedDevice(ctx, port, key, kind, password);
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, ctx->DevReqLogin(&id, d, key.iListType, "admin", password, 0, 1, 0));
  QZMESSAGE m;
  QZMessageClear(&m);
  EXPECT_TRUE(log.WaitFor(id, &m));
  EXPECT_EQ(IPC_OK, m.iParam0);
  return d;
}

// What get reads of the record, under the device-list lock.
template <typename Get>
auto UnderListLock(IPCAPPCONTEXT* ctx, IPCDEVICE* d, Get get) -> decltype(get(d)) {
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  EXPECT_EQ(0, list->Lock());
  auto v = get(d);
  list->Unlock();
  return v;
}

// The record's stored password, read under the device-list lock.
inline std::string LockedPassword(IPCAPPCONTEXT* ctx, IPCDEVICE* d) {
  return UnderListLock(ctx, d, [](IPCDEVICE* r) { return std::string(r->GetPassword()); });
}


using reqtest::Json;

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits that no answer ends: the engine's manual clock moves on a second at
// a time, at most seconds times, until done holds. Only for a wait with no
// answer on its way (the peer holds the request or never gets it): a clock
// run on past an answer in flight would time it out.
inline bool RunClockUntil(const std::function<bool()>& done, int seconds) {
  for (int i = 0; i < seconds; ++i) {
    if (kit::Eventually(done, 50)) return true;
    PlatClockAdvanceMs(1000);
  }
  return kit::Eventually(done, 50);
}

// The same for the result of request id, into *m (cleared first).
inline bool ResultOnceTheClockRunsOut(ctxkit::MessageLog& log, uint32_t id, QZMESSAGE* m, int seconds) {
  QZMessageClear(m);
  return RunClockUntil([&] { return log.WaitFor(id, m, 1); }, seconds);
}

using commkit::CloudSchema;
using commkit::DeviceSchema;
using commkit::Load;
using commkit::TestRequests;

// A context with overridable virtual operations.
class TestContext : public IPCAPPCONTEXT {
 public:
  int32_t GetBizToken(int32_t* subCode) override {
    ++bizTokenCalls;
    if (subCode) *subCode = bizTokenSubCode;
    return bizTokenResult;
  }
  std::atomic<int> bizTokenCalls{0};
  int32_t bizTokenResult = 0;
  int32_t bizTokenSubCode = 0;
};

// A started engine: the fixture of the task tests.
class StartedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new TestContext());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
    ctxkit::ShareBuiltinDeviceSchema(ctx.get());
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
    ASSERT_EQ(ctx->IsStarted(), 1);
  }
  void TearDown() override {
    for (QZWCOMMUNICATION* e : registered) ctx->GetCommExecutor()->UnregisterComm(e);
    uint32_t id = 0;
    EXPECT_EQ(ctx->AppReqStop(&id, 1), 0);
    ctx.reset();
  }
  // Stops the engine and starts a new one on the same data folder: what a
  // restarted tool finds there.
  void RestartOnSameFolder() {
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStop(&id, 1), 0);
    ctx.reset(new TestContext());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
  }
  void Register(TestRequests* requests) {
    ASSERT_GE(ctx->GetCommExecutor()->RegisterComm(requests->Engine()), 0);
    registered.push_back(requests->Engine());
  }
  // Waits for the task's message, then makes sure no second one follows:
  // a marker task queued behind it on the handler thread arrives after any
  // further message of the first.
  QZMESSAGE OneResult(uint32_t id, int ms = 20000) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(log.WaitFor(id, &m, ms)) << "no result for " << id;
    uint32_t marker = 0;
    EXPECT_EQ(ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0), 0);
    EXPECT_TRUE(log.WaitFor(marker, nullptr, ms));
    EXPECT_EQ(log.Count(id), 1) << "results for " << id;
    return m;
  }
  std::string TextOf(const QZMESSAGE& m) { return ctxkit::StashedText(ctx.get(), m); }
  // A read-back table: each row's request function (row.post) posts one
  // task whose one result must be 0; then row.check reads the record of d
  // under the device-list lock.
  template <typename Rows>
  void PostEachAndCheck(IPCDEVICE* d, const Rows& rows) {
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      uint32_t id = 0;
      ASSERT_EQ(IPC_OK, r.post(ctx.get(), &id));
      QZMESSAGE m = OneResult(id);
      EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
      UnderListLock(ctx.get(), d, [&](IPCDEVICE* record) {
        r.check(record);
        return 0;
      });
    }
  }
  // The comm result a task waits for, put on the first comm queue as the
  // executor would: the request's id, its result and the peer's own code.
  void Answer(int32_t commId, int32_t code, int32_t peerCode) {
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = commId;
    m.iParam0 = code;
    m.iParam1 = peerCode;
    ASSERT_EQ(0, QZMessageSend(&m, ctx->GetCommOutQueue(1)));
  }

  kit::TempDir tmp{"orvex-tasks-"};
  std::unique_ptr<TestContext> ctx;
  ctxkit::MessageLog log;
  std::vector<QZWCOMMUNICATION*> registered;
};

}  // namespace taskkit

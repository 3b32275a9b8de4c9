// orvex-test-label: tsan
// A task keeps a record across its waits while the device list removes and
// clears it: the record lives until the task lets go, and every field access
// happens under the device-list lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/device/ipc_device_list.h"
#include "tests/kit/eventually.h"
#include "vms-libs/util/util_mutex.h"

namespace {

// The device-list lock as the context keeps it: a count-one semaphore.
struct Lock {
  Lock() { UtilMutexCreate(&mutex); }
  ~Lock() { UtilMutexDestroy(&mutex); }
  UtilMutex mutex;
};

TEST(IPCDeviceLifetimeTest, ListDropsOnlyItsReference) {
  IPCDEVICELIST list;
  IPCDEVICE* d = new IPCDEVICE();
  ASSERT_EQ(0, list.Append(d));  // the maker's reference passes to the list
  IPCDeviceHold hold(d);
  EXPECT_EQ(2, d->GetRefCount());
  ASSERT_EQ(0, list.RemoveAt(0));
  EXPECT_EQ(1, d->GetRefCount());
  d->SetAlias("still here");
  EXPECT_STREQ("still here", hold->GetAlias());
  IPCDeviceHold copy(hold);
  EXPECT_EQ(2, d->GetRefCount());
  copy.Reset();
  EXPECT_EQ(1, d->GetRefCount());

  // A record shared by two lists lives until both let go.
  IPCDEVICELIST a, b;
  IPCDEVICE* shared = new IPCDEVICE();
  ASSERT_EQ(0, a.Append(shared));
  ASSERT_EQ(0, b.AppendShared(shared));
  EXPECT_EQ(-1, b.AppendShared(shared));  // already listed: no second reference
  EXPECT_EQ(2, shared->GetRefCount());
  a.Clear();
  EXPECT_EQ(1, shared->GetRefCount());
  IPCDEVICE* detached = b.Detach(0);
  EXPECT_EQ(shared, detached);
  IPCDEVICE::Release(detached);  // the detached reference was the last
}

TEST(IPCDeviceLifetimeTest, TaskKeepsRecordWhileListRemovesAndClears) {
  Lock lock;
  IPCDEVICELIST list;
  for (int i = 0; i < 8; i++) {
    IPCDEVICE* d = new IPCDEVICE();
    d->SetDeviceID(1000 + i);
    d->SetListOnline(1, IPC_LIST_LOCAL);
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(0);
    d->GetChannelList()->Append(c);
    ASSERT_EQ(0, list.Append(d));
  }
  std::atomic<int> phase{0};
  std::atomic<int> reads{0};
  std::thread task([&] {
    // The task finds its device and takes a reference under the lock.
    IPCDeviceHold hold;
    {
      UtilMutexHold held(&lock.mutex);
      hold.Reset(list.FindByKey(nullptr, DeviceKey{1003, IPC_LIST_LOCAL, -1}, false));
    }
    ASSERT_TRUE(hold);
    phase = 1;
    // Its waits: each pass reads and writes the record under the lock, while
    // the list goes away around it.
    while (phase.load() < 3) {
      {
        UtilMutexHold held(&lock.mutex);
        hold->SetHttpPort(8000 + reads.load());
        if (hold->GetDeviceID() == 1003 && hold->GetChannelList()->FindChannel(0) != nullptr) reads++;
      }
      std::this_thread::yield();
    }
    {
      UtilMutexHold held(&lock.mutex);
      hold->SetListOnline(-1, IPC_LIST_ALL);
      EXPECT_EQ(1, hold->GetRefCount());
    }
    // The hold goes out of scope: the last reference destroys the record.
  });
  ASSERT_TRUE(kit::Eventually([&] { return phase.load() == 1; }));
  {
    UtilMutexHold held(&lock.mutex);
    int32_t index = -1;
    IPCDEVICE* d = list.FindByKey(&index, DeviceKey{1003, IPC_LIST_LOCAL, -1}, false);
    ASSERT_NE(nullptr, d);
    d->SetListOnline(-1, IPC_LIST_LOCAL);
    ASSERT_EQ(0, list.RemoveAt(index));
  }
  phase = 2;
  ASSERT_TRUE(kit::Eventually([&] { return reads.load() > 10; }));
  {
    UtilMutexHold held(&lock.mutex);
    list.Clear();
  }
  int before = reads.load();
  ASSERT_TRUE(kit::Eventually([&] { return reads.load() > before + 10; }));
  phase = 3;
  task.join();
  EXPECT_EQ(0, list.Count());
}

}  // namespace

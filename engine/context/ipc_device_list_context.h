// IPCDeviceListContext: every device record the engine knows, with the
// locks that guard them, the two device-group trees, the two preview-order
// lists, the LAN device table, the VMS site and playing lists and a few
// request-state words. One belongs to the app context.
//
// A record may be in several device lists at once (0 cloud account, 1
// local, 2 direct, 3 and 4 transient; 5 in queries means any): presence and
// online state per list live in the record's list-state word. The context
// keeps one array of records; a record leaves it only when it is in no list
// (DisconnectAll), when the lists are cleared or with the context.
//
// Lifetime: the array holds one reference to each record. A caller that
// keeps a record across a release of the device-list lock holds its own
// (IPCDeviceHold); functions that hand records out make copies, which the
// caller owns. Pointers returned by the find functions are valid only while
// the caller holds the device-list lock.
//
// Locks (binary semaphores, not re-entrant), in the only order they may be
// taken: the executor's task-table lock, the LAN-table lock, the device-list
// lock, an order-list lock, the group lock. Every read or write of a record
// in the array and every lookup runs under the device-list lock; functions
// say when they take a lock themselves. No operation takes the device-list
// lock while it holds the group lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>

#include "engine/context/ipc_device_id.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/ipc_group_tree.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class IPCAPPCONTEXT;
class IPCSqlite;
class QZWCOMMHL;

#define IPC_LAN_TABLE_ENTRIES 256
#define IPC_VMS_ERROR_TEXT_SIZE 400
#define IPC_ADD_CONNECT_TEXT_SIZE 512
#define IPC_ADD_CONNECT_ATTEMPTS 4  // the first connect and three more
#define IPC_ADD_CONNECT_PAUSE_MS 3000

// Results of AddDevice besides the connect step's own codes.
enum IPCDeviceListResult {
  IPC_DEVLIST_OK = 0,
  IPC_DEVLIST_ERR_FAILED = -1,
  IPC_DEVLIST_ERR_FULL = -7,    // the list type holds IPC_LIST_DEVICE_LIMIT devices
  IPC_DEVLIST_ERR_LISTED = -9,  // already in the list type, updating refused
};

// What an add or modify task gathered to reach a device. The password is
// kept in memory only.
struct DeviceConnectInfo {
  int32_t httpPort;
  int32_t httpsSupport;
  int32_t kindCode;  // the type code split into kind and sub-type
  char qrCode[258];
  char ip[128];
  char username[65];
  char password[65];
};

// One step of a preview order: a whole camera (channel -1) or a channel.
struct IPCDeviceForPreview {
  int64_t llDeviceId;
  int32_t iChannel;
  int32_t iKind;
};

// A device seen on the LAN: the leading block of a device record. An entry
// whose list-state word is -1 is an empty slot (the first one ends a walk).
typedef IPCDeviceBasicInfo IPCLanDeviceEntry;

struct IPCVMSRequestResult {
  int32_t code;
  char text[IPC_VMS_ERROR_TEXT_SIZE];
};

// last and number of the latest cloud device-page reply; -1 and -1 reset.
struct IPCVMSRegionState {
  int32_t last;
  int32_t number;
};

class IPCDeviceListContext {
 public:
  IPCDeviceListContext();
  ~IPCDeviceListContext();
  IPCDeviceListContext(const IPCDeviceListContext&) = delete;
  IPCDeviceListContext& operator=(const IPCDeviceListContext&) = delete;

  // The owner: source of the comm executor, the device comm schema, the
  // regional cloud request objects and the connect step. Null leaves
  // records unbound (tests of the lists alone).
  int32_t SetContext(IPCAPPCONTEXT* context);
  IPCAPPCONTEXT* GetContext() const { return pContext; }
  // dev.db, which the owner opens and closes; null: nothing is stored.
  int32_t SetDatabase(IPCSqlite* database);
  IPCSqlite* GetDatabase() const { return pDatabase; }

  // ---- Locks (each 0, or -1 when the lock cannot be taken) ----
  [[nodiscard]] int32_t Lock();
  int32_t Unlock();
  [[nodiscard]] int32_t LockGroups();
  int32_t UnlockGroups();
  [[nodiscard]] int32_t LockLanTable();
  int32_t UnlockLanTable();
  [[nodiscard]] int32_t LockPlayingList();
  int32_t UnlockPlayingList();
  [[nodiscard]] int32_t LockVMSRequest();
  int32_t UnlockVMSRequest();

  // ---- Accessors (no locking: the caller holds the matching lock) ----
  IPCDEVICELIST* GetDeviceList() { return &deviceList; }
  IPCSITEDEVICELIST* GetSiteDeviceList() { return &siteList; }
  IPCPLAYINGDEVICEBASICINFOLIST* GetPlayingDeviceList() { return &playingList; }
  // The address of the local (isLocal non-zero) or cloud root pointer.
  IPCGroupTreeNode** GetGroupTreeRoot(int32_t isLocal) { return isLocal != 0 ? &localRoot : &cloudRoot; }
  IPCVMSRegionState* GetVMSRegionState() { return &vmsRegionState; }
  int32_t ResetVMSRegionState();
  IPCVMSRequestResult* GetVMSRequestError() { return &vmsResult; }
  int32_t ResetVMSRequestError();
  int32_t SetVMSRequestErrorDefault();
  int32_t GetVMSLoadState() const { return vmsLoadState.load(); }
  int32_t SetVMSLoadState(int32_t value);
  // List types 0..2; other types read 0 and are ignored on write.
  int32_t GetListState(int32_t type) const;
  int32_t SetListState(int32_t value, int32_t type);
  // The load-state word of a list type holds the request id of its pending
  // load. The word itself is the one lock of that state: a claim and a
  // release are single compare-and-swap steps, so the request function, the
  // load task and the cancel never see it half changed. Claim: IPC_OK when
  // the word was 0 and now holds requestId, else IPC_ERR_PENDING (IPC_ERR
  // for another list type). Release: 1 when the word held requestId and is
  // 0 now, else 0 (a newer load's id stays).
  int32_t ClaimListState(int32_t type, int32_t requestId);
  int32_t ReleaseListState(int32_t type, int32_t requestId);
  int32_t IsListLoaded(int32_t type) const;
  int32_t SetListLoaded(int32_t on, int32_t type);
  int32_t SetLoadedBits(int32_t on, int32_t mask);
  int32_t IsDatabaseLoaded() const { return databaseLoaded.load(); }
  // The device list's busy word, under the device-list lock.
  int32_t SetLocked(int32_t value);
  int32_t GetBusy();

  // ---- Lookups (no locking; null, -1 or 0 when nothing matches) ----
  IPCDEVICE* FindDevice(int32_t* outIndex, const IPCDeviceId* id, int32_t anyList);
  int32_t FindDeviceIndex(int32_t* outIndex, const IPCDeviceId* id);
  static IPCDEVICE* FindDeviceInArray(int32_t* outIndex, const IPCDeviceId* id, IPCDEVICELIST* list, int32_t count);
  IPCDEVICE* FindDeviceByIdText(int32_t* outIndex, const char* text, int32_t isLocal);
  // kind 0 cloud device id, 1 IP text, 2 QR code (QrCodesMatch).
  IPCDEVICE* FindDeviceByText(int32_t* outIndex, int32_t listType, int32_t kind, const char* text);
  int64_t FindDeviceByKeyText(const char* text, int32_t listType);
  IPCDEVICE* FindDeviceByIpPort(const char* ip, int32_t httpPort);
  int32_t HasDeviceWithIP(const char* ip);
  int32_t CountDevicesInList(int32_t listType);
  // Empty texts match nothing. Texts of other than 256 characters compare
  // by the device ids they carry, else (or when those differ) as they are.
  static bool QrCodesMatch(const char* searched, const char* listed);

  // ---- Copies into a caller's list (take the device-list lock) ----
  // Online first, then offline, then (withShared) the shared-in records of
  // the type. A null list only counts. The number of matches.
  int32_t CopyDevices(IPCDEVICELIST* list, int32_t type, int32_t withShared);
  int32_t CollectFlaggedDevices(IPCDEVICELIST* list, int32_t type);
  int32_t CollectSharedCloudDevices(IPCDEVICELIST* list);
  // No lock (the caller holds the playing-list lock); the caller's count.
  int32_t CopyPlayingDevices(IPCPLAYINGDEVICEBASICINFOLIST* list);
  int32_t CopySiteDevices(IPCSITEDEVICELIST* list);

  // ---- State changes ----
  int32_t ClearDevices(int32_t lock);
  // The cloud list before a sign-in reloads it: every record leaves list
  // type 0; a record in no list then that nobody else holds leaves the
  // array, so LoadFromDatabase reads its stored row afresh. Records of the
  // other lists (also the transient ones, which dev.db never holds) and the
  // rows of dev.db stay. The database-loaded word and the cloud list's
  // loaded bit are cleared. Takes the device-list lock when asked. The
  // number of records that left the array.
  int32_t ClearCloudDevicesForReload(int32_t lock);
  int32_t ClearAllListStates(int32_t lock);
  int32_t ResetCloudDeviceStates();
  int32_t ClearSharedInDevices();
  // No locking. number -1: any number.
  int32_t ClearDeviceKeyText(int32_t number, int64_t key);
  int32_t ClearPlayingDeviceList(int32_t lock);

  // ---- Adding and binding (ipc_device_list_add.cpp, _bind.cpp) ----
  // The connect step of an add: logs in to the device and waits for the
  // outcome (0 connected; else the code, the device's own code in *outCode
  // and a text of up to 512 bytes). The device login is a task of the layer
  // above the lists, so the caller gives the step
  // (IPCAPPCONTEXT::AddDeviceToList gives the engine's).
  using ConnectStep = std::function<int32_t(int32_t* outCode, IPCDEVICE* record, int32_t listType, char* text,
                                            int32_t passA, int32_t passB)>;
  // Adds the device a task prepared in record, or updates the listed one.
  // Call it without the device-list lock: it releases the lock while a
  // cloud-list device connects. 0, IPC_DEVLIST_ERR_LISTED,
  // IPC_DEVLIST_ERR_FULL, the connect step's result (IPC_ERR, not
  // connected, without a step), or the failed dev.db write's; *outCode (may
  // be null) the connect step's own error code.
  int32_t AddDevice(int32_t* outCode, IPCDEVICE* record, const IPCDeviceId* id, int32_t allowUpdate,
                    int32_t dropOnFailure, int32_t retryConnect, int32_t passA, int32_t passB,
                    const ConnectStep& connect = nullptr);
  // Takes the device of id out of its list type again (a later step of its
  // add failed): absent from that list, its dev.db row rewritten or, in no
  // stored list any more, deleted, the list's orders rebuilt and the record
  // closed once nothing holds it. Takes the locks itself. 0,
  // IPC_ERR_NO_DEVICE when the list type does not hold it, or the failed
  // dev.db write's code.
  int32_t WithdrawDevice(const IPCDeviceId* id);
  // The monotonic deadline of the pause between two connect attempts, 0
  // while none runs (a test on the manual clock moves the clock to it).
  uint64_t ConnectPauseDeadline() const { return connectPauseDeadline.load(); }
  // Binds a fresh record to what the connect parameters name and makes its
  // request object. Caller holds the device-list lock when the record is
  // listed. 0.
  int32_t BindNewDevice(IPCDEVICE* record, const DeviceConnectInfo* info, const IPCDeviceId* id);
  // A new request object for a record read from dev.db or whose address
  // or cloud fields changed, keeping the share info and login token of the
  // old one. As for the share bind below, a task that holds a record of the
  // array may be using its object without the lock: while anyone beyond
  // the array and the caller's own ownHolds references (which the caller
  // vouches are not in use across the call) holds it, the object stays and
  // the record owes the rebind (IPCDEVICE::IsRebindPending), made by
  // SettleOwedRebind once it is free. Caller holds the device-list lock.
  // 0 rebound, 1 owed, IPC_ERR for a null record.
  int32_t RebindDevice(IPCDEVICE* record, int32_t ownHolds = 0);
  // The owed rebind of a record of the array, when nobody but the array
  // (and the caller's ownHolds) holds it now. Caller holds the device-list
  // lock. 0 rebound, 1 still owed, 2 nothing owed.
  int32_t SettleOwedRebind(IPCDEVICE* record, int32_t ownHolds = 0);
  // Binds a record made for a received share (not listed yet) to the
  // engine and makes its request object, which reaches the device by
  // passthrough for shareId and subDevice. 0.
  int32_t BindSharedDevice(IPCDEVICE* record, const char* shareId, int32_t subDevice);
  // Gives a record of the array that became shared in the request object
  // of its share (passthrough for shareId and subDevice), keeping the login
  // token as RebindDevice does. A task that holds the record may be using
  // its object without the lock, so the object is replaced only while the
  // array's reference is the record's only one; a held record is marked as
  // owing the bind (IPCDEVICE::IsShareBindPending) for a later call that
  // finds it free. Caller holds the device-list lock. 0 bound, 1 owed,
  // IPC_ERR for a null argument or a record not in the array.
  int32_t BindShareWhenFree(IPCDEVICE* record, const char* shareId, int32_t subDevice);

  // ---- Persistence ----
  // Once until ClearDevices (or ClearCloudDevicesForReload): devices,
  // capabilities, channels and the cloud group tree from dev.db, every
  // record rebound, both preview orders rebuilt. A record already in memory
  // is newer than its stored row and stays, taking only the row's cloud
  // list state when it is in no cloud list itself. Takes the device-list and group locks itself. 0, or -1 when
  // the database could not be read (what was read stays).
  int32_t LoadFromDatabase();
  // No locking: the caller holds the device-list lock.
  int32_t SaveDevice(IPCDEVICE* record);
  int32_t SaveDevices(IPCDEVICELIST* list);
  int32_t SaveDeviceList();
  int32_t SaveChannels();
  // The rows of devices (the list, or copies of some of its records) and the
  // capability and channel rows of the whole list: one transaction.
  int32_t SaveDevicesWithChannels(IPCDEVICELIST* devices);

  // Closes and drops the records that are in no list any more, keeping
  // those that someone besides the list still holds. Takes the executor's
  // task-table lock, then the device-list lock. The number closed.
  int32_t DisconnectAll();

  // ---- Group trees (ipc_device_list_groups*.cpp) ----
  // Results: 0, -1 for a missing group where stated, or -1 when the dev.db
  // write failed (logged; the tree in memory keeps the change).
  int32_t LoadGroupTree(IPCGroupTreeNode* node, int32_t isLocal, int32_t lock);
  int32_t AddGroupChild(IPCGroupTreeNode* child, const char* groupIdText, int32_t isLocal);
  int32_t ReplaceGroupTree(const IPCGroupTreeNode* node, int32_t isLocal);
  int32_t RenameGroup(const char* groupIdText, const char* name, int32_t isLocal);
  int32_t DeleteGroup(const char* deviceIdText, int32_t isLocal);
  int32_t MoveGroupDevice(const IPCGroupTreeNode* node, const char* fromIdText, const char* toIdText, int32_t index,
                          int32_t isLocal);
  int32_t RebuildDefaultGroup();
  // Caller holds the device-list lock. 1 when a node was removed.
  int32_t AddDevicesFromGroupNode(IPCGroupTreeNode* node, int32_t isLocal);
  int32_t MoveDeviceToGroup(IPCDEVICE* record, const char* groupIdText, const char* deviceIdText, int32_t isLocal);
  int32_t AddDevicesOfGroup(IPCDEVICELIST* list, const char* groupIdText, int32_t mergeChannels);
  // Caller holds the device-list lock (and the group lock for the tree).
  int32_t AddDeviceFromNode(IPCDEVICELIST* list, const IPCGroupDeviceInfo* info, int32_t listType,
                            int32_t mergeChannels);
  int32_t UpdateDeviceFromNode(IPCDEVICE* record, const IPCGroupDeviceInfo* info, int32_t listType);
  int32_t UpdateDeviceFromGroup(IPCDEVICE* record, const IPCGroupTreeNode* group, const char* deviceIdText,
                                int32_t isLocal);
  // Caller holds the group lock. -1 when the cloud tree lacks the group.
  int32_t FillGroupDevices(IPCGroupTreeNode* node);

  // ---- Preview orders (ipc_device_list_preview.cpp) ----
  int32_t RebuildCloudPreviewOrder();
  int32_t RebuildLocalPreviewOrder();
  int32_t ClearCloudPreviewOrder();
  // A copy of the first entry of the local (non-zero) or cloud order into
  // out: 1, or 0 when the order is empty.
  int32_t GetFirstPreviewDevice(int32_t isLocal, IPCDeviceForPreview* out);
  int32_t GetNeighbourPreviewDevice(const IPCDeviceId* id, int32_t channel, int32_t forward, int64_t* outId,
                                    int32_t* outChannel);
  int32_t GetPreviewIndex(const IPCDeviceId* id, int32_t channel);
  int32_t GetPreviewDeviceCount(int32_t type);

  // ---- LAN table (ipc_device_list_lan.cpp) ----
  // Caller holds the LAN-table lock.
  IPCLanDeviceEntry* GetLanDeviceTable() { return lanTable; }
  int32_t SetLanDeviceTable(const IPCLanDeviceEntry* entries);
  int32_t FindLanDeviceByKey(IPCLanDeviceEntry* out, int64_t key);
  int32_t FindLanDeviceByMac(IPCLanDeviceEntry* out, const char* macText);
  int32_t FindLanDeviceByAddress(IPCLanDeviceEntry* out, const char* codeText);
  // out holds IPC_LAN_TABLE_ENTRIES entries. The number copied.
  int32_t CollectLanDevices(IPCLanDeviceEntry* out, int32_t listType);
  // What a discovery would refresh the table from is not settled: the table
  // is left as it is and the result is -1.
  int32_t ResetLanDeviceTable(IPCAPPCONTEXT* context, const char* scope);

 private:
  // The regional cloud request object, comm executor and device schema.
  void BindToContext(IPCDEVICE* record, const IPCDEVICE* regionOf);
  // The request object for the record's address (shareId null: own device).
  int32_t CreateDeviceComm(IPCDEVICE* record, const char* shareId, int32_t subDevice);
  // Destroys the record's request object and makes a new one (shareId as
  // for CreateDeviceComm), keeping a local or direct list's login token.
  int32_t ReplaceDeviceComm(IPCDEVICE* record, const char* shareId, int32_t subDevice);
  int32_t WriteAll();
  // Pass 0 online, 1 offline (neither shared in), 2 shared in: the order
  // in which CopyDevices hands out the records of a list type.
  static bool InCopyPass(const IPCDEVICE* d, int32_t type, int32_t pass);
  int32_t ConnectForAdd(int32_t* outCode, IPCDEVICE* target, int32_t listType, char* text, int32_t retry, int32_t passA,
                        int32_t passB, const ConnectStep& connect);
  int32_t FillTopLevelGroups(IPCGroupTreeNode* node);
  int32_t SaveTree(IPCGroupTreeNode* node, int32_t listType, int32_t merge, const char* what);
  int32_t BuildCloudPreviewOrder(QZArrayList<IPCDeviceForPreview>* list);
  UtilMutex* OrderLock(int32_t listType);
  QZArrayList<IPCDeviceForPreview>* OrderList(int32_t listType);
  int32_t FindLanDeviceWhere(IPCLanDeviceEntry* out, bool (*match)(const IPCLanDeviceEntry&, const void*),
                             const void* argument);

  UtilMutex listLock{};
  UtilMutex lanLock{};
  UtilMutex groupLock{};
  UtilMutex playingLock{};
  UtilMutex vmsLock{};
  IPCAPPCONTEXT* pContext = nullptr;
  IPCSqlite* pDatabase = nullptr;
  IPCGroupTreeNode* cloudRoot = nullptr;
  IPCGroupTreeNode* localRoot = nullptr;
  IPCDEVICELIST deviceList;
  IPCSITEDEVICELIST siteList;
  IPCVMSRegionState vmsRegionState{-1, -1};
  IPCPLAYINGDEVICEBASICINFOLIST playingList;
  IPCVMSRequestResult vmsResult{};
  UtilMutex cloudOrderLock{};
  QZArrayList<IPCDeviceForPreview> cloudOrder;
  UtilMutex localOrderLock{};
  QZArrayList<IPCDeviceForPreview> localOrder;
  IPCLanDeviceEntry* lanTable = nullptr;
  std::atomic<int32_t> databaseLoaded{0};
  std::atomic<int32_t> loadedBits{0};
  std::atomic<int32_t> loadStates[3] = {{0}, {0}, {0}};
  std::atomic<int32_t> vmsLoadState{0};
  // The pause between connect attempts: waits on the engine's clock.
  UtilMutex pauseLock{};
  WaitEvent pauseEvent{};
  std::atomic<uint64_t> connectPauseDeadline{0};
};

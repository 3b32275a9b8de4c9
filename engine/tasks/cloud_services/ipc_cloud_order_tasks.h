// The handler tasks of the cloud-service shop: delivery addresses, invoices,
// orders, payment and the shop entry. Each sends one request of the
// cloud-order object (with the account token), stores what the answer gave
// in the cloud-service context and reports one result; a cloud refusal
// takes its text from the shop's error table (the order command base).
//
// The fifteen are rows of one list; IPCAppCloudOrderTask walks its row and
// each request function names its row. A reply that cannot be read leaves
// the context as it was and ends with IPC_ERR and the reader's code (a
// payment's only with the code: the payment itself went through).
//
// Threads: the handler thread (the shop tasks run one at a time there).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_services/cloud_order_records.h"
#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_ORDER_PAGE_SIZE 20
#define IPC_ORDER_KEYWORDS_BYTES 48
#define IPC_ORDER_VERSION_BYTES 128
// The most records one answer is read into.
#define IPC_ORDER_READ_MAX 100

// What one shop task sends.
struct IPCOrderTaskArgs {
  int32_t serviceKind = 0;
  QZWCloudServiceDelivery_s delivery{};
  QZWCloudServiceInvoice_s invoice{};
  QZWCloudServiceOrderInfo_s order{};
  std::string serviceId;
  std::string orderId;
  std::string text;  // keywords or the client version
  std::vector<std::string> orderIds;
  int32_t orderState = 0;
  int32_t firstPage = 0;
  int32_t payType = 0;
  int32_t limit = 0;
};

class IPCAppCloudOrderTask : public IPCBaseCloudOrderCommandTask {
 public:
  enum Command : int32_t {
    kAddDelivery,
    kEditDelivery,
    kDeleteDelivery,
    kGetDelivery,
    kAddInvoice,
    kGetInvoices,
    kGetLatestInvoices,
    kSearchInvoiceInfo,
    kCreateOrder,
    kUpgradeService,
    kInquireOrder,
    kInquireOrderById,
    kPayOrder,
    kUpdateOrderState,
    kInquireNeedDisplayMall,
    kCommandCount
  };
  IPCAppCloudOrderTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const IPCOrderTaskArgs& args);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

 private:
  int32_t ReadDeliveries();
  int32_t ReadInvoices();
  int32_t ReadOrders();
  Command eCommand;
  IPCOrderTaskArgs a;
};

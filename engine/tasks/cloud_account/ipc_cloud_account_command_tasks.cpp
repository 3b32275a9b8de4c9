/*
 * Carries out one cloud-account operation, from the copied input texts to the posted result. Send
 * picks the cloud object's call by the command, OnResponse reads what the reply holds and may
 * replace the error code, and ReportResult picks the result's form from the command's table row.
 * They must run in that order, because the later two use the comm id of the request and the
 * members the earlier steps filled. A new command needs both a case in Send and a row in the
 * table.
 */
#include "engine/tasks/cloud_account/ipc_cloud_account_command_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/requests/cloud_account/cloud_account_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// How a command reports: plain, with the peer address as text, with the
// account status as value, or with its comm id and the peer address.
enum class AccountReport { kPlain, kPeerAddress, kStatus, kCommIdAndAddress };

// Ties a command to what differs in its reporting; the request itself is chosen in Send, not here.
struct AccountCommandRow {
  CloudAccountCommand command;
  int32_t texts[3];  // success, failure, time-out
  AccountReport report;
  // Must be true wherever the report form sends acCloudIp, since OnResponse fetches the address
  // only for these rows.
  bool recordsPeer;  // the peer address is taken whatever the result
};

// A time-out of the e-mail and local-password requests has no text of its
// own in the engine table.
const int32_t kAccountNoTimeoutText = -2;

// Rows are found by their command, not by position, so their order is free apart from the first,
// which is the fallback. The last row's numbers do not ascend: 111 is its failure text and 110 its
// time-out text.
const AccountCommandRow kAccountRows[] = {
    {ACCOUNT_SEND_REGISTER_VERIFY_CODE, {31, 32, 33}, AccountReport::kPeerAddress, true},
    {ACCOUNT_SEND_RESET_PWD_VERIFY_CODE, {34, 35, 36}, AccountReport::kPlain, false},
    {ACCOUNT_CHECK_REGISTER_VERIFY_CODE, {37, 38, 39}, AccountReport::kPeerAddress, true},
    {ACCOUNT_CHECK_RESET_PWD_VERIFY_CODE, {37, 38, 39}, AccountReport::kPlain, false},
    {ACCOUNT_GET_STATUS, {57, 58, 59}, AccountReport::kStatus, false},
    {ACCOUNT_GET_RESET_PASSWORD_EMAIL, {537, 538, kAccountNoTimeoutText}, AccountReport::kPlain, false},
    {ACCOUNT_RESEND_EMAIL, {537, 538, kAccountNoTimeoutText}, AccountReport::kPlain, false},
    {ACCOUNT_GET_RESET_DEVICE_LOCAL_PWD_VC, {537, 538, kAccountNoTimeoutText}, AccountReport::kPlain, false},
    {ACCOUNT_SEND_MODIFY_DEV_PWD_VERIFY_CODE, {34, 35, 36}, AccountReport::kPlain, false},
    {ACCOUNT_GET_DEVICE_STATUS, {60, 61, 62}, AccountReport::kCommIdAndAddress, true},
    {ACCOUNT_UPLOAD_FEEDBACK, {54, 55, 56}, AccountReport::kPlain, false},
    {ACCOUNT_GET_QRCODE_BY_DEVICE_ID, {537, 538, kAccountNoTimeoutText}, AccountReport::kPlain, false},
    {ACCOUNT_GET_PLATFORM_INFO, {109, 111, 110}, AccountReport::kPlain, false},
};

// A command without a row gets the first one, so the caller always has a valid reference, but the
// result then carries the texts of the registration code.
const AccountCommandRow& AccountRowOf(CloudAccountCommand command) {
  for (const AccountCommandRow& r : kAccountRows) {
    if (r.command == command) return r;
  }
  return kAccountRows[0];
}

// Turns null into an empty text, so that Send can pass every field on without a null check.
void AccountCopy(char* field, size_t size, const char* text) { UtilCopyText(field, size, text != nullptr ? text : ""); }

// A bar code is the 16 characters after the code text's first three.
const size_t kAccountBarcodeSkip = 3;
const size_t kAccountBarcodeLength = 16;

}  // namespace

// Copies all texts, so the caller's buffers need not outlive the call. A text longer than its
// field is cut: the phone number and the platform texts have 32 bytes each, terminator included.
IPCAppCloudAccountCommandTask::IPCAppCloudAccountCommandTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             CloudAccountCommand command,
                                                             const CloudAccountInput& input)
    : IPCBaseCloudCommandTask(outRequestId, context), eCommand(command), iFlag(input.flag) {
  AccountCopy(acFirst, sizeof(acFirst), input.first);
  AccountCopy(acSecond, sizeof(acSecond), input.second);
  AccountCopy(acThird, sizeof(acThird), input.third);
  AccountCopy(acMsg, sizeof(acMsg), input.msg);
  AccountCopy(acPhone, sizeof(acPhone), input.phoneNumber);
  AccountCopy(acPlatform, sizeof(acPlatform), input.platform);
  AccountCopy(acPlatformVer, sizeof(acPlatformVer), input.platformVer);
  AccountCopy(acAppVer, sizeof(acAppVer), input.appVer);
}

// The codes prove the account: none stays in memory past the task.
IPCAppCloudAccountCommandTask::~IPCAppCloudAccountCommandTask() { IPCWipeSecret(acSecond, sizeof(acSecond)); }

int32_t IPCAppCloudAccountCommandTask::Send() {
  QZWCOMMHLCLOUD* cloud = pContext != nullptr ? static_cast<QZWCOMMHLCLOUD*>(pContext->GetDefaultCloudComm()) : nullptr;
  if (cloud == nullptr) return IPC_ERR;
  // Every request of this task is given the same answer queue of the context.
  RecordQueue* out = pContext->GetCommOutQueue(1);
  switch (eCommand) {
    case ACCOUNT_SEND_REGISTER_VERIFY_CODE:
      return cloud->GetRegVeriCode(acFirst, pContext->GetAppType(), pContext->GetTerminalId(), out);
    case ACCOUNT_SEND_RESET_PWD_VERIFY_CODE:
      return cloud->GetResetPasswordVeriCode(acFirst, pContext->GetAppType(), pContext->GetTerminalId(), out);
    case ACCOUNT_CHECK_REGISTER_VERIFY_CODE:
      return cloud->CheckRegVeriCode(acFirst, acSecond, out);
    case ACCOUNT_CHECK_RESET_PWD_VERIFY_CODE:
      return cloud->CheckResetPasswordVeriCode(acFirst, acSecond, out);
    case ACCOUNT_GET_STATUS:
      return cloud->GetCloudAccountStatus(acFirst, out);
    case ACCOUNT_GET_RESET_PASSWORD_EMAIL:
      return cloud->GetResetPasswordEmail(acFirst, out);
    case ACCOUNT_RESEND_EMAIL:
      return cloud->ResendRegEmail(acFirst, out);
    case ACCOUNT_GET_RESET_DEVICE_LOCAL_PWD_VC:
      return cloud->GetResetDeviceLocalPwdVC(acFirst, acSecond, acThird, out);
    case ACCOUNT_SEND_MODIFY_DEV_PWD_VERIFY_CODE:
      return cloud->GetSpecDevConfVC(out);
    case ACCOUNT_GET_DEVICE_STATUS: {
      // With the flag at 0 the whole text is sent and the second argument is 1; otherwise the bar
      // code is cut out and the argument is 0.
      if (iFlag == 0) return cloud->GetDeviceStatus(acFirst, 1, out);
      char barcode[kAccountBarcodeLength + 1] = {};
      // From a text of 25 characters this takes those at offsets 3 to 18, and the buffer's 17
      // bytes cut off the rest. A text of three characters or fewer leaves the bar code empty, and
      // the request is still made.
      if (strlen(acFirst) > kAccountBarcodeSkip) UtilCopyText(barcode, sizeof(barcode), acFirst + kAccountBarcodeSkip);
      return cloud->GetDeviceStatus(barcode, 0, out);
    }
    case ACCOUNT_GET_QRCODE_BY_DEVICE_ID:
      return cloud->GetQRCodeByDeviceId(acFirst, out);
    case ACCOUNT_GET_PLATFORM_INFO:
      return cloud->RequestPlatformInfo(out);
    case ACCOUNT_UPLOAD_FEEDBACK: {
      // No device's model or hardware version is named.
      const QZWFeedbackUpload_s feedback = {acFirst, acMsg, "", "", "", acPhone, acPlatform, acPlatformVer, acAppVer};
      return cloud->UploadFeedback(&feedback, out);
    }
  }
  return IPC_ERR;
}

int32_t IPCAppCloudAccountCommandTask::OnResponse() {
  const AccountCommandRow& row = AccountRowOf(eCommand);
  QZWCOMMHL* cloud = pContext != nullptr ? pContext->GetDefaultCloudComm() : nullptr;
  // Done before the error code is looked at, so a failed request can still report its peer
  // address.
  if (row.recordsPeer && cloud != nullptr) FetchPeerIp(cloud, iCommRequestId);
  // The listed device keeps the cloud's code in place of one that is no
  // onboarding code.
  if (eCommand == ACCOUNT_GET_QRCODE_BY_DEVICE_ID && iErrorCode == 0) {
    // The result of this step replaces the request's own, so a request that succeeded is still
    // reported as failed when the code cannot be read or kept.
    iErrorCode = pContext->DoGetDeviceQrcode(&iSubCode, acFirst, iCommRequestId);
  }
  // The keys are kept only for a device of the cloud list.
  if (eCommand == ACCOUNT_GET_PLATFORM_INFO && iErrorCode == 0 && cloud != nullptr) {
    // The lock is held to the end of this block, so it spans both the lookup of the device and the
    // storing of the keys.
    IPCDeviceListLock hold(pContext);
    IPCDeviceListContext* lists = pContext->GetDeviceListContext();
    if (lists != nullptr && lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, acFirst) != nullptr) {
      QZWPlatformInfo_s info;
      // Cleared first, so that fields the reader leaves alone are zero and not leftover stack
      // content.
      memset(&info, 0, sizeof(info));
      (void)static_cast<QZWCOMMHLCLOUD*>(cloud)->OnRequestPlatformInfo(&info, iCommRequestId);
      pContext->SetPlatformInfo(info);
      // The local copy holds the keys too and is wiped once the context has been given them.
      IPCWipeSecret(&info, sizeof(info));
    }
  }
  if (eCommand == ACCOUNT_GET_STATUS) {
    // Set to 0 first, so a failed request reports status 0.
    iStatus = 0;
    if (iErrorCode == 0 && cloud != nullptr) {
      static_cast<QZWCOMMHLCLOUD*>(cloud)->OnGetCloudAccountStatus(iCommRequestId, &iStatus);
    }
  }
  return 0;
}

int32_t IPCAppCloudAccountCommandTask::ReportResult() {
  const AccountCommandRow& row = AccountRowOf(eCommand);
  switch (row.report) {
    case AccountReport::kPeerAddress:
      // The 2 is the result's kind; value and payload are unused and stay -1.
      return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], 2, -1, -1, acCloudIp);
    case AccountReport::kStatus: {
      // The payload says whether the name is one the login would take.
      QZWCOMMHL* cloud = pContext != nullptr ? pContext->GetDefaultCloudComm() : nullptr;
      char why[IPC_ACCOUNT_TASK_BLOCK_BYTES] = {};
      // The check runs on the name alone and does not depend on the reply. Its explanation in why
      // is dropped, only its code goes out; -1 stands in when there is no cloud object.
      int valid = cloud != nullptr ? cloud->ValidateChar(acFirst, "cloudUserName", "login", why) : -1;
      return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], 3, iStatus, valid, nullptr);
    }
    case AccountReport::kCommIdAndAddress:
      // The comm id goes out as the payload, so the receiver can name the reply it wants to read.
      return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], 4, -1, iCommRequestId, acCloudIp);
    case AccountReport::kPlain:
      break;
  }
  return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], -1, -1, -1, nullptr);
}

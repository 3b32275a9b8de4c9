// The device's system log: clearing it, preparing a download (the reply
// names the file's address) and reading it a page of eight lines at a time.
// A line is device text ("level>6[2026-01-02 10:00:00] login ok\"}"): it is read
// into bounded room and taken apart with width-limited scans only.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_log_line.h"

namespace {

// Builds the log requests from constant tables and reads their answers back by comm id. A caller
// sends ReadLogs for one page, then gives OnReadLogs the answer's comm id and the same page
// number, which fills the page's total and entries. DownloadLogs pairs with OnGetDownloadUrl in
// the same way, while CleanSyslog has no reader here.
const char kSystemLogsSystem[] = "system";

const DevRequestField kCleanField[] = {{"syslog_clean", DEV_FIELD_TEXT}};
const DevRequestField kSystemLogsDownloadFields[] = {
    {"start_time", DEV_FIELD_INT}, {"end_time", DEV_FIELD_INT}, {"type", DEV_FIELD_INT}};
const DevRequestField kReadFields[] = {{"start_time", DEV_FIELD_INT},
                                       {"end_time", DEV_FIELD_INT},
                                       {"page_num", DEV_FIELD_INT},
                                       {"logs_per_page", DEV_FIELD_INT},
                                       {"type", DEV_FIELD_INT}};

// The name inside the parentheses repeats the one in kCleanField; a renamed field has to change in
// both places, as in the two tables below.
const DevRequestSpec kClean = {"CleanSyslog",           QZWCOMM_METHOD_DO,
                               kSystemLogsSystem,       "null",
                               "null ( syslog_clean )", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                               DEV_FIELDS(kCleanField), DEV_REQ_CHECKED};
const DevRequestSpec kDownload = {"DownloadLogs",
                                  QZWCOMM_METHOD_DO,
                                  kSystemLogsSystem,
                                  "download_logs",
                                  "download_logs ( start_time end_time type )",
                                  QZWCOMMHLIPC_TIMEOUT_MS,
                                  DEV_FIELDS(kSystemLogsDownloadFields),
                                  DEV_REQ_UNCHECKED};
const DevRequestSpec kRead = {"ReadLogs",
                              QZWCOMM_METHOD_DO,
                              kSystemLogsSystem,
                              "read_logs",
                              "read_logs ( start_time end_time page_num logs_per_page type ) ",
                              QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                              DEV_FIELDS(kReadFields),
                              DEV_REQ_CHECKED};

}  // namespace

int QZWCOMMHLIPC::CleanSyslog(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kClean, v, replyQueue, route);
}

int QZWCOMMHLIPC::DownloadLogs(int startTime, int endTime, int type, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(startTime), DevNumber(endTime), DevNumber(type)};
  return SendTableRequest(kDownload, v, replyQueue, route);
}

int QZWCOMMHLIPC::ReadLogs(const QZWLogQuery_s* q, RecordQueue* replyQueue, DeviceRoute route) {
  if (q == nullptr) return QZWCOMMHLIPC_ERR;
  // The values go by position, so their order must be that of kReadFields; swapping two would
  // compile and send the wrong numbers.
  DevFieldValue v[] = {DevNumber(q->startTime), DevNumber(q->endTime), DevNumber(q->pageNum),
                       DevNumber(q->logsPerPage), DevNumber(q->type)};
  return SendTableRequest(kRead, v, replyQueue, route);
}

// The url buffer must have room for QZW_LOG_URL_SIZE bytes, since its size is not passed in.
int QZWCOMMHLIPC::OnGetDownloadUrl(int commId, char* url) {
  if (url == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadText(pComm, commId, kSystemLogsSystem, "url", nullptr, -1, url, QZW_LOG_URL_SIZE, true);
}

int QZWCOMMHLIPC::OnReadLogs(int commId, QZWLogPage_s* page, int pageNum) {
  if (page == nullptr) return QZWCOMMHLIPC_ERR;
  int32_t total = 0;
  int r = pComm->GetValueInt(&total, "total", commId, kSystemLogsSystem);
  // A total that can't be read leaves the page's earlier one, which then decides how many lines
  // are tried. The caller must therefore set page->total before the first read.
  if (r == 0) page->total = total;
  // The count comes from the total and the page number alone, not from the query's logsPerPage. It
  // must not pass QZW_LOG_LINES_PER_PAGE, the number of slots in entries.
  int lines = SystemLogLinesOnPage(page->total, pageNum);
  for (int i = 0; i < lines; ++i) {
    char line[QZW_LOG_LINE_READ_SIZE] = "";
    int read = DevReadText(pComm, commId, kSystemLogsSystem, "syslog", nullptr, i, line, sizeof(line));
    r |= read;
    // A line that fails keeps its old entry and marks the result, but the lines after it are still
    // read.
    if (read == 0) SystemLogParseLine(line, &page->entries[i]);
  }
  return r;
}

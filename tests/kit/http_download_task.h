// A download task of the downloader over HTTP, for the tests: it fetches
// "http://127.0.0.1:<port>/<name>" with GET through the engine's HTTP
// client, one non-blocking client step per TransferStep, and reports its
// progress from the reply's length. HttpProvider makes one per info.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "vms-libs/qzdownloader/qz_download_task.h"
#include "vms-libs/qzdownloader/qz_download_task_provider.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_mutex.h"

namespace kit {

// A non-null client_ marks a transfer under way, and file_ is then open too, because each failure
// during the set-up goes through Fail, which drops both.
class HttpDownloadTask : public QZDOWNLOADTASK {
 public:
  HttpDownloadTask(RecordQueue* q, int port) : QZDOWNLOADTASK(q, nullptr), port_(port) {}
  ~HttpDownloadTask() override { Close(); }

  int32_t TransferStep(const char* path) override {
    if (client_ == nullptr) {
      client_.reset(new QZ_HTTPCLIENT());
      if (client_->Open("127.0.0.1", port_, nullptr) < 0) return Fail(-5);
      client_->ClearHeaders(0);
      std::string url = std::string("/") + GetName();
      if (client_->SendRequest(QZ_HTTP_GET, url.c_str(), nullptr, 0) != 0) return Fail(-1);
      // Opened only once the request is accepted, so a failed connection leaves a file already at
      // path untouched.
      file_ = fopen(path, "wb");
      if (file_ == nullptr) return Fail(-1);
    }
    int length = 0;
    int r = client_->Process(buffer_, sizeof(buffer_), &length);
    // Body bytes are stored before r is looked at, since the step that ends the exchange may also
    // deliver the last piece.
    if (length > 0) {
      if (fwrite(buffer_, 1, static_cast<size_t>(length), file_) != static_cast<size_t>(length)) return Fail(-1);
      UtilMutexHold hold(&mutex);
      GetInfo()->downloadedBytes += length;
    }
    // Without a Content-Length the total stays 0, and the progress report below is skipped, which
    // also avoids dividing by zero.
    if (GetInfo()->totalBytes == 0 && client_->HasResponseHead()) {
      char text[QZ_HTTP_VALUE_SIZE];
      if (client_->GetResponseHeader(QZ_HTTP_HDR_CONTENT_LENGTH, text) == 0) {
        UtilMutexHold hold(&mutex);
        GetInfo()->totalBytes = atoll(text);
      }
    }
    int64_t total = GetInfo()->totalBytes;
    int64_t done = GetInfo()->downloadedBytes;
    // Whole percent, rounded down: 50 of 200 bytes reports 25, 199 of 200 reports 99.
    if (total > 0) ReportProgress(static_cast<int32_t>(done * 100 / total), done);
    if (r == 0 && client_->HasResponseHead()) {
      int code = 0, sub = 0;
      client_->GetStatusCode(&code, &sub);
      // Closing first flushes the file, so its content is handed to the system before the step
      // reports completion. A finished reply other than 200 gives its negated status, such as
      // -204.
      Close();
      return code == 200 ? QZ_DOWNLOAD_STEP_COMPLETE : -code;
    }
    if (r == NET_AGAIN || r >= 0) return QZ_DOWNLOAD_STEP_MORE;
    // The client refuses error statuses; report them as -status.
    int code = 0, sub = 0;
    if (client_->HasResponseHead() && client_->GetStatusCode(&code, &sub) == 0 && code >= 400) return Fail(-code);
    return Fail(r);
  }
  int32_t StopTransfer() override {
    Close();
    return 0;
  }

 private:
  int32_t Fail(int32_t code) {
    Close();
    return code;
  }
  // Can be called repeatedly: StopTransfer, Fail and the destructor all come here. It leaves
  // client_ null, so a later TransferStep would begin a new request.
  void Close() {
    if (client_ != nullptr) client_->Close();
    client_.reset();
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
  }
  int port_;
  std::unique_ptr<QZ_HTTPCLIENT> client_;
  FILE* file_ = nullptr;
  char buffer_[16384];
};

class HttpProvider : public QZDOWNLOADTASKPROVIDER {
 public:
  HttpProvider(RecordQueue* q, int port) : queue_(q), port_(port) {}
  // Each call makes a new task, and the provider keeps no pointer to it.
  QZDOWNLOADTASK* CreateTask(const QZDOWNLOADTASKINFO* info) override {
    HttpDownloadTask* t = new HttpDownloadTask(queue_, port_);
    t->SetInfo(info);
    return t;
  }

 private:
  RecordQueue* queue_;
  int port_;
};

}  // namespace kit

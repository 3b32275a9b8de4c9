// The log-service context's comm over the log request class.
#include <new>

#include "engine/context/app_log_service_context.h"
#include "engine/requests/app_update/ipcappcommhllog.h"

namespace {

// Adapter that holds the log request object by value and passes each call on unchanged, results
// included. The context knows only the interface, so another factory can put a different object in
// its place.
class LogRequestComm : public IPCAppLogServiceComm {
 public:
  LogRequestComm(CommConfig* schema, const char* host, int32_t port) : log(schema, host, port) {}
  int32_t QuerySwitch(RecordQueue* outQueue) override { return log.QuerySwitch(outQueue); }
  int32_t QueryMobileInfo(const char* model, const char* systemVersion, const char* buildNumber,
                          RecordQueue* outQueue) override {
    return log.QueryMobileInfo(model, systemVersion, buildNumber, outQueue);
  }
  int32_t ActivityEvent(const char* version, const char* clientType, const char* networkType,
                        const IPCAppLogServiceClientInfo* client, const IPCAPPLOGSERVICEACTIVITY* activity,
                        RecordQueue* outQueue) override {
    return log.ActivityEvent(version, clientType, networkType, client, activity, outQueue);
  }
  int32_t OnQuerySwitch(int32_t commId, QuerySwitchFlags* flags) override { return log.OnQuerySwitch(commId, flags); }
  int32_t OnQueryMobileInfo(int32_t commId, MobileInfo* info) override { return log.OnQueryMobileInfo(commId, info); }
  int32_t SetToken(const char* token) override { return log.SetToken(token); }
  // The engine comes from the log member, so it must leave the comm executor before this object is
  // deleted; CleanupLogComm keeps that order.
  QZWCOMMUNICATION* Engine() override { return log.GetComm(); }

 private:
  IPCAPPCOMMHLLOG log;
};

}  // namespace

// The default comm factory. The caller owns the object and CleanupLogComm deletes it; when memory
// runs out the result is null, which SetupLogComm turns into an error.
IPCAppLogServiceComm* IPCAppLogServiceContext::MakeLogRequestComm(CommConfig* schema, const char* host, int32_t port,
                                                                  void* /*user*/) {
  return new (std::nothrow) LogRequestComm(schema, host, port);
}

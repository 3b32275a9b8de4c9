// What a device request sends beyond its method, fields and route, named
// where it is given:
//   SendDeviceRequest(..., route, DevSendOptions().Passthrough(&id).AltDeviceId());
// Every member left out keeps its default: no inner method, no explicit
// share targets, no passthrough id out, the route as it is.
#pragma once

struct CommMethod;
struct QZWShareEntry_s;

struct DevSendOptions {
  // The forward's inner request, set only by the forward's own nested send,
  // which hands it over (the send frees it on every path).
  CommMethod* innerMethod = nullptr;
  // Explicit share targets of a shared device's passthrough, and their count.
  const QZWShareEntry_s* shareList = nullptr;
  int shareCount = 0;
  // Where the passthrough's own comm id goes (null: not wanted).
  int* outPassthroughId = nullptr;
  // Forward to a bridge's far unit ("cpe") instead of a recorder channel.
  int cpeFlag = 0;
  // Never share, whatever the record says.
  int noShare = 0;
  // The passthrough names the device's alternate id, when it has one.
  int useAltDeviceId = 0;

  DevSendOptions& Inner(CommMethod* method) {
    innerMethod = method;
    return *this;
  }
  DevSendOptions& Shares(const QZWShareEntry_s* list, int count) {
    shareList = list;
    shareCount = count;
    return *this;
  }
  DevSendOptions& Passthrough(int* outId) {
    outPassthroughId = outId;
    return *this;
  }
  DevSendOptions& ToCpe(int on = 1) {
    cpeFlag = on;
    return *this;
  }
  DevSendOptions& NoShare(int on = 1) {
    noShare = on;
    return *this;
  }
  DevSendOptions& AltDeviceId(int on = 1) {
    useAltDeviceId = on;
    return *this;
  }
};

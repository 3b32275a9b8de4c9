// A device with a screen: its screen, screen saver and pictures, polling
// and smart wake-up ("display"), and the weather forecast it shows. None of
// these sections has a per-channel form.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include "engine/requests/audio_image/audio_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

DevFieldValue AudioDisplayFlag(int v) { return DevNumber(v != 0 ? 1 : 0); }

// The order of the values must match the fields of the row, since no names are passed along with
// them. The gets without parameters hand over null.
int AudioDisplaySend(QZWCOMMHLIPC* o, AudioRequestKind kind, const DevFieldValue* values, RecordQueue* q, DeviceRoute route) {
  return o->SendTableRequest(AudioRequest(kind), values, q, route);
}

}  // namespace

int QZWCOMMHLIPC::GetScreen(RecordQueue* q, DeviceRoute route) { return AudioDisplaySend(this, AUDIO_REQ_GET_SCREEN, nullptr, q, route); }

int QZWCOMMHLIPC::GetScreenSaver(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_SCREEN_SAVER, nullptr, q, route);
}

int QZWCOMMHLIPC::GetSmartAwake(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_SMART_AWAKE, nullptr, q, route);
}

int QZWCOMMHLIPC::GetDisplayPolling(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_POLLING, nullptr, q, route);
}

// This is a get that carries values: the first picture id and how many pictures to ask for.
int QZWCOMMHLIPC::GetScreenSaverPicInfo(int firstPicId, int count, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(firstPicId), DevNumber(count)};
  return AudioDisplaySend(this, AUDIO_REQ_GET_PIC_INFO, v, q, route);
}

int QZWCOMMHLIPC::SetPollingConfig(int enable, int interval, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {AudioDisplayFlag(enable), DevNumber(interval)};
  return AudioDisplaySend(this, AUDIO_REQ_SET_POLLING, v, q, route);
}

int QZWCOMMHLIPC::SetScreenParam(int brightness, int stretchMode, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(brightness), DevNumber(stretchMode)};
  return AudioDisplaySend(this, AUDIO_REQ_SET_SCREEN, v, q, route);
}

// Unlike the other switches in this file, enabled goes out as given and is not reduced to 0 or 1,
// so a 2 is sent as 2.
int QZWCOMMHLIPC::SetScreenSaver(int mode, int enabled, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(mode), DevNumber(enabled)};
  return AudioDisplaySend(this, AUDIO_REQ_SET_SCREEN_SAVER, v, q, route);
}

int QZWCOMMHLIPC::SetSmartAwake(int enable, RecordQueue* q, DeviceRoute route) {
  DevFieldValue v[] = {AudioDisplayFlag(enable)};
  return AudioDisplaySend(this, AUDIO_REQ_SET_SMART_AWAKE, v, q, route);
}

int QZWCOMMHLIPC::GetWeatherForecastCapability(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_WEATHER_CAPABILITY, nullptr, q, route);
}

int QZWCOMMHLIPC::GetWeatherForecastInfo(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_WEATHER_INFO, nullptr, q, route);
}

int QZWCOMMHLIPC::GetWeatherForecastPlans(RecordQueue* q, DeviceRoute route) {
  return AudioDisplaySend(this, AUDIO_REQ_GET_WEATHER_PLANS, nullptr, q, route);
}

// The city is required even when the forecast is being switched off; a null one is refused before
// anything is sent.
int QZWCOMMHLIPC::SetWeatherForecastInfo(int enabled, const char* cityId, RecordQueue* q, DeviceRoute route) {
  if (cityId == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {AudioDisplayFlag(enabled), DevText(cityId)};
  return AudioDisplaySend(this, AUDIO_REQ_SET_WEATHER_INFO, v, q, route);
}

// Each plan becomes one row of the "plan" list, with its three fields stored under the same
// instance number i. A count of 0 is accepted and sends the request with no rows set.
int QZWCOMMHLIPC::SetWeatherForecastPlans(const WeatherForecastPlanInfo* plans, int count, RecordQueue* q,
                                          DeviceRoute route) {
  if (plans == nullptr || count < 0 || count > QZWCOMM_MAX_INSTANCES || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // One fresh id holds the values of all the rows, which keeps them apart from those of other
  // requests until they are sent.
  int commId = QZWCOMMUNICATION::GenCommID();
  const char* comm = "weather_forecast";
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // The type is sent as text, so 2 becomes "2". Sixteen bytes hold any 32-bit number with its
    // sign.
    char type[16];
    snprintf(type, sizeof(type), "%d", plans[i].type);
    // Each return value is reduced to -1 or 0 before the OR, so a positive one cannot disturb the
    // result. The loop goes on after a failure, and the check below it refuses the whole list.
    result |= pComm->SetGroupValueIntAt(commId, plans[i].enabled != 0 ? 1 : 0, i, "enabled", "plan", comm) < 0 ? -1 : 0;
    result |= pComm->SetGroupValueCharAt(commId, plans[i].time, i, "time", "plan", comm) < 0 ? -1 : 0;
    result |= pComm->SetGroupValueCharAt(commId, type, i, "type", "plan", comm) < 0 ? -1 : 0;
  }
  if (result < 0) {
    // One refused value drops all the rows, so the device never gets part of a list.
    pComm->requestPage.RemoveComm(commId);
    return QZWCOMMHLIPC_ERR;
  }
  // The spec names only the group; its rows are found through commId and comm, which must be the
  // same ones used in the loop.
  return SendDeviceRequest(QZWCOMM_METHOD_SET, "add_weather_forecast_plans ( plan )", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                           comm, q, commId, route);
}

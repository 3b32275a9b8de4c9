// Readers of a screen device's display and weather forecast replies into
// the device record: the parser's code into the status word, the record
// written under the device-list lock only when every value was read.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <vector>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Stores parsed screen and weather replies in the device record. Each reader parses into locals
// and then writes them under the device-list lock, through PeekDisplay. Plain integer settings
// take a further step through PeekWords, which pairs a list of word names with an array of values
// by position. The weather readers call PeekDisplay directly, since they carry text and plan
// records. A comm object of another type yields null here and ends as IPC_ERR.
QZWCOMMHLIPC* DisplayIpc(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Parses with read, then stores under the lock; the result mapped.
template <typename Read, typename Store>
int32_t PeekDisplay(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, Read read, Store store) {
  if (status == nullptr || device == nullptr) return IPC_ERR;
  QZWCOMMHLIPC* ipc = DisplayIpc(device);
  *status = ipc != nullptr ? read(ipc) : IPC_ERR;
  // Two codes come out of a failed parse: the raw one in *status and the mapped one as the return
  // value.
  if (*status != 0) return IPCUtils::MapCommError(*status);
  IPCDeviceListContext* list = context->GetDeviceListContext();
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  store();
  // Unlocked by hand, so a return added between Lock and this line would leave the list locked.
  list->Unlock();
  return IPC_OK;
}

// Words read in the order the reader gives them, stored in the same order.
int32_t PeekWords(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device,
                  const std::vector<IPCDEVICE::DisplayWord>& words,
                  int (*read)(QZWCOMMHLIPC*, int32_t, int32_t*), int32_t commId) {
  // Indexed by position in words, so no reader may list more than DISPLAY_WORDS entries.
  int32_t values[IPCDEVICE::DISPLAY_WORDS] = {};
  return PeekDisplay(
      context, status, device, [&](QZWCOMMHLIPC* p) { return read(p, commId, values); },
      [&] {
        // For PeekScreen, values of {60, 1} store brightness 60 and stretch mode 1.
        for (size_t i = 0; i < words.size(); ++i) device->SetDisplayWord(words[i], values[i]);
      });
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekScreen(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return PeekWords(this, status, device, {IPCDEVICE::DISPLAY_BRIGHTNESS, IPCDEVICE::DISPLAY_STRETCH_MODE},
                   [](QZWCOMMHLIPC* p, int32_t id, int32_t* v) { return p->OnGetScreen(id, &v[0], &v[1]); }, commId);
}

int32_t IPCAPPCONTEXT::PeekScreenSaver(int32_t* status, IPCDEVICE* device, int32_t commId) {
  // The six names must stay in the order of v[0] to v[5] below; swapping the last two would store
  // the free size as the total without a compile error.
  return PeekWords(this, status, device,
                   {IPCDEVICE::DISPLAY_SAVER_MODE, IPCDEVICE::DISPLAY_SAVER_ENABLED, IPCDEVICE::DISPLAY_SAVER_BASE_PIC_ID,
                    IPCDEVICE::DISPLAY_SAVER_PIC_COUNT, IPCDEVICE::DISPLAY_SAVER_FREE_SIZE,
                    IPCDEVICE::DISPLAY_SAVER_TOTAL_SIZE},
                   [](QZWCOMMHLIPC* p, int32_t id, int32_t* v) {
                     return p->OnGetScreenSaver(id, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
                   },
                   commId);
}

int32_t IPCAPPCONTEXT::PeekSmartAwake(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return PeekWords(this, status, device, {IPCDEVICE::DISPLAY_SMART_AWAKE},
                   [](QZWCOMMHLIPC* p, int32_t id, int32_t* v) { return p->OnGetSmartAwake(id, &v[0]); }, commId);
}

int32_t IPCAPPCONTEXT::PeekDisplayPolling(int32_t* status, IPCDEVICE* device, int32_t commId) {
  return PeekWords(this, status, device, {IPCDEVICE::DISPLAY_POLLING_ENABLE, IPCDEVICE::DISPLAY_POLLING_INTERVAL},
                   [](QZWCOMMHLIPC* p, int32_t id, int32_t* v) { return p->OnGetDisplayPolling(id, &v[0], &v[1]); },
                   commId);
}

int32_t IPCAPPCONTEXT::PeekWeatherForecastInfo(int32_t* status, IPCDEVICE* device, int32_t commId) {
  int32_t enabled = 0;
  char city[QZW_WEATHER_CITY_SIZE] = "";
  return PeekDisplay(
      this, status, device, [&](QZWCOMMHLIPC* p) { return p->OnGetWeatherForecastInfo(&enabled, city, commId); },
      [&] {
        // Switch and city change under one hold of the lock, so other holders never see a new
        // switch with the old city.
        device->SetWeatherForecastEnabled(enabled);
        device->SetWeatherForecastLocation(city);
      });
}

int32_t IPCAPPCONTEXT::PeekWeatherForecastPlans(int32_t* status, IPCDEVICE* device, int32_t commId) {
  QZWCOMMHLIPC* ipc = DisplayIpc(device);
  // A missing request object counts as 0 plans here; PeekDisplay then makes its own check and
  // reports the error.
  int32_t n = ipc != nullptr ? ipc->GetGroupValueCount("enabled", "plan", commId, "weather_forecast") : 0;
  // The record keeps four plans; a longer list is not stored past them.
  if (n > IPC_DEVICE_WEATHER_PLANS) n = IPC_DEVICE_WEATHER_PLANS;
  // For a reply with six plans n is now 4, so the parser is never asked for more than this array
  // holds.
  WeatherForecastPlanInfo plans[IPC_DEVICE_WEATHER_PLANS];
  memset(plans, 0, sizeof(plans));
  // An empty plan list is a success, unlike an empty ring tone list: parsing is skipped, the read
  // gives 0 and the store sets a count of 0.
  return PeekDisplay(
      this, status, device,
      [&](QZWCOMMHLIPC* p) { return n <= 0 ? 0 : p->OnGetWeatherForecastPlans(plans, n, commId); },
      [&] {
        IPCWeatherPlan kept[IPC_DEVICE_WEATHER_PLANS];
        // A raw copy between two struct types: their layouts must match, so a field changed in one
        // has to change in the other. Slots past n are copied as zeros.
        memcpy(kept, plans, sizeof(kept));
        device->SetWeatherForecastPlan(kept, n > 0 ? n : 0);
      });
}

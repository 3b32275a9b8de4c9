// The handler tasks of a device with a screen: its screen and screen saver,
// and the weather forecast it shows. Sets store what the device took; gets
// read through the context's readers.
#pragma once
#include <stdint.h>

#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/tasks/audio_image/ipc_audio_base_tasks.h"

#define IPC_WEATHER_TASK_PLANS 4
#define IPC_WEATHER_LOCATION_BYTES 292

class IPCAppDevSetScreenParamTask : public IPCAudioDeviceTask {
 public:
  IPCAppDevSetScreenParamTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t brightness,
                              int32_t stretchMode);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t brightness;
  int32_t stretchMode;
};

// The mode goes as the caller gives it.
class IPCAppDevSetScreenSaverTask : public IPCAudioDeviceTask {
 public:
  IPCAppDevSetScreenSaverTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t mode,
                              int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t mode;
  int32_t enabled;
};

class IPCAppDevSetSmartAwakeTask : public IPCAudioDeviceTask {
 public:
  IPCAppDevSetSmartAwakeTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

// plans 0: the switch and location; 1: the update plans.
class IPCAPPDevGetWeatherForecastInfoTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevGetWeatherForecastInfoTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      int32_t plans = 0);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t plans;
};
class IPCAPPDevGetWeatherForecastPlanTask : public IPCAPPDevGetWeatherForecastInfoTask {
 public:
  IPCAPPDevGetWeatherForecastPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref)
      : IPCAPPDevGetWeatherForecastInfoTask(outId, context, ref, 1) {}
};

// The most update plans the device keeps: read into the task's own record
// (the device record has no place for it) and posted as the result's value.
class IPCAPPDevGetWeatherForecastCapabilityTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevGetWeatherForecastCapabilityTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;
  int32_t planNum;
};

class IPCAPPDevSetWeatherForecastInfoTask : public IPCAudioDeviceTask {
 public:
  // location is cut to IPC_WEATHER_LOCATION_BYTES - 1 characters.
  IPCAPPDevSetWeatherForecastInfoTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled,
                                      const char* location);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
  char location[IPC_WEATHER_LOCATION_BYTES];
};

// At most IPC_WEATHER_TASK_PLANS plans; the slots after count stay cleared.
class IPCAPPDevSetWeatherForecastPlanTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetWeatherForecastPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      const WeatherForecastPlanInfo* plans, int32_t count);
  int32_t Send() override;
  int32_t OnResponse() override;
  WeatherForecastPlanInfo plans[IPC_WEATHER_TASK_PLANS];
  int32_t count;
};

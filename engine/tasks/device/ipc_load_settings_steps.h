// The items of the settings load as data: for each single step of
// IPCLoadSettingsTask (12 to 55) when it is sent, the request it sends and
// the reader that takes its answer into the device model, and which of
// those readers the combined answers of steps 10 and 11 feed.
//
// Conditions and builders read the device record: call them under the
// device-list lock. Readers take that lock themselves: call them without.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/device/module_spec_info.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
class QZWCOMMHLIPC;
struct RecordQueue;

// Room for the steps one combined answer feeds (the camera's list is 21).
#define IPC_LOAD_COMBINED_MAX 32

// The two kinds of device the load tells apart, and the first of a display
// recorder's own steps.
constexpr int32_t kLoadCamera = 0;
constexpr int32_t kLoadRecorder = 1;
constexpr int32_t kLoadFirstDisplayStep = 47;

// What one pass of the load knows of its device.
struct LoadView {
  IPCAPPCONTEXT* context;
  IPCDEVICE* device;
  QZWCOMMHLIPC* ipc;  // null: the device has no request object
  RecordQueue* queue;
  DeviceRoute route;
  int32_t channel;    // 0-based index, negative for the device itself
  int32_t channelId;  // what the readers take: index + 1, or -1
  int32_t listType;
  int32_t kind;       // 0 camera, 1 recorder
  int32_t subType;
  int32_t linkage;    // the channel has a linkage capability
  SmartDetectionInfo detect;  // all 0 when the channel has no record
};

// Fills view for device (under the lock).
void LoadViewOf(LoadView* view, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType, int32_t channel,
                RecordQueue* queue);

// 1 when the step's single request goes out for the view (under the lock).
int32_t LoadStepWanted(const LoadView& view, int32_t step);
// Builds the step's request (under the lock): the comm id, or a negative
// code with nothing sent.
int32_t LoadStepSend(const LoadView& view, int32_t step);
// Reads the answer commId of the step's request (without the lock): 0, or
// the reader's failure. A step that has no reader for the device's kind
// reads nothing: 0.
int32_t LoadStepRead(const LoadView& view, int32_t step, int32_t commId);
// Steps 10 and 11: the steps whose readers their combined answer feeds,
// in reading order, into steps (under the lock); how many.
int32_t LoadCombinedSteps(const LoadView& view, int32_t combinedStep, int32_t steps[IPC_LOAD_COMBINED_MAX]);
// Reads step's item from the combined answer commId of combinedStep
// (without the lock): 0, or the reader's failure.
int32_t LoadCombinedRead(const LoadView& view, int32_t combinedStep, int32_t step, int32_t commId);
// Builds the combined request of step 10 or 11 (under the lock).
int32_t LoadCombinedSend(const LoadView& view, int32_t combinedStep);

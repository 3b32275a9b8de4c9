// The image blocks of a device record that the image tasks store into.
#include "engine/device/ipc_device.h"

#include "engine/device/ipc_channel_list.h"

ImageSwitchConfig* IPCDEVICE::GetImageSwitchBlock(int32_t channel) {
  const bool single = IsMultiSensor() == 0 && state.basic.kind != IPC_KIND_RECORDER;
  if (channel < 0 || single) return &state.settings.imageSwitchConfig;
  IPCChannel* c = channelList.FindChannel(channel);
  return c != nullptr ? c->GetImageSwitchConfig() : nullptr;
}

IPCChannel* IPCDEVICE::GetRoutedChannel(int32_t channelIndex) {
  const int32_t id = ChannelIndexToId(channelIndex);
  // Records are kept by index; the route's id is the index plus one.
  return id >= 1 ? channelList.FindChannel(id - 1) : nullptr;
}

// The device authority answer of the cloud applied to the device record:
// how many channels the device has and which of them are added, with
// their names. The caller holds the device-list lock.
#include "engine/device/ipc_device.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "vms-libs/util/util_text_copy.h"

// Versions before 1.1 carry no channel data. The two numbers compare as a
// pair: "0.11" is older than 1.1, "1.10" newer.
static bool CarriesChannels(const char (&version)[IPC_AUTHORITY_VERSION_SIZE]) {
  char text[IPC_AUTHORITY_VERSION_SIZE + 1];
  UtilCopyTextN(text, sizeof(text), version, sizeof(version));
  int major = 0, minor = 0;
  if (sscanf(text, "%d.%d", &major, &minor) != 2) return false;
  return major > 1 || (major == 1 && minor >= 1);
}

int32_t IPCDEVICE::SetAuthorityData(const IPCAuthorityData* data, IPCChannelNameFormat format) {
  if (data == nullptr) return -1;
  if (!CarriesChannels(data->version)) return 1;
  state.moduleSpec.max_channels = data->maxChannels;
  state.moduleSpec.reonboarding = data->reonboarding;
  ResizeChannelList();
  const int32_t added = std::max(0, std::min(data->addedCount, IPC_AUTHORITY_CHANNELS));
  for (int32_t i = 0; i < added; i++) {
    const int32_t id = data->channelIds[i];
    if (id < 1) continue;
    IPCChannel* c = channelList.Get(id - 1);
    if (c == nullptr) continue;
    char name[IPC_AUTHORITY_NAME_SIZE + 1];
    UtilCopyTextN(name, sizeof(name), data->channelNames[i], IPC_AUTHORITY_NAME_SIZE);
    c->SetAdded(1);
    c->SetName(name);
  }
  if (state.basic.kind != IPC_KIND_RECORDER || format == nullptr) return 0;
  for (int32_t i = 0; i < channelList.Count(); i++) {
    IPCChannel* c = channelList.Get(i);
    if (c == nullptr) continue;
    char display[IPC_CHANNEL_DISPLAY_NAME_SIZE];
    display[0] = '\0';
    format(display, sizeof(display), c->GetChannelId(), c->GetName(), c->IsAdded());
    display[sizeof(display) - 1] = '\0';
    c->SetDisplayName(display);
  }
  return 0;
}

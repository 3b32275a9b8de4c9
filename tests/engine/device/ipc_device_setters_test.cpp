// The device record's plain setters: each word and block lands in its own
// field, exactly that field's width, and nowhere else.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/device/ipc_device.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_setters_test {

// The bytes of the record's data that hold the mark.
size_t Marked(const IPCDEVICE& d, uint8_t mark) {
  // Reads the whole state as raw bytes, padding included, so a write that strays into a
  // neighbouring field raises the count just as one in the right place does. The result says how
  // many bytes hold the mark, not where they are; callers check the place separately.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d.GetState());
  size_t n = 0;
  for (size_t i = 0; i < sizeof(IPCDeviceState); i++) n += bytes[i] == mark;
  return n;
}

// Takes the expected width and offset from one field name, so a row can't pair the width of one
// field with the place of another. SetWanStatus is written out by hand in the table because its
// expected width is 15 words rather than the sizeof of a field.
#define BLOCK(setter, field) {#setter, &IPCDEVICE::setter, sizeof(IPCDeviceState::field), offsetof(IPCDeviceState, field)}

// Pointers to members let one loop drive setters that share the signature void(const void*).
TEST(IPCDeviceSettersTest, BlocksFillTheirFieldOnly) {
  const struct Row {
    const char* name;
    void (IPCDEVICE::*set)(const void*);
    size_t width;
    size_t offset;
  } rows[] = {
      BLOCK(SetCoverRegionInfo, settings.coverRegionInfo),
      BLOCK(SetMinorStreamInfo, settings.minorStreamInfo),
      BLOCK(SetVideoCapability, settings.videoCapability),
      BLOCK(SetMainVideoCapability, settings.mainVideoCapability),
      BLOCK(SetMinorVideoCapability, settings.minorVideoCapability),
      BLOCK(SetVideoOSDInfo, settings.osdInfo),
      BLOCK(SetClockInfo, settings.clockInfo),
      BLOCK(SetDSTInfo, settings.dstInfo),
      BLOCK(SetTimingReboot, settings.timingReboot),
      BLOCK(SetDeviceLog, settings.deviceLog),
      BLOCK(SetParkConfig, settings.parkConfig),
      BLOCK(SetPlatformBound, settings.platformBound),
      BLOCK(SetWanType, settings.wanType),
      {"SetWanStatus", &IPCDEVICE::SetWanStatus, 15 * sizeof(int32_t), offsetof(IPCDeviceState, settings.wanStatus)},
      BLOCK(SetWifiConnectionInfo, settings.wifiConnectionInfo),
      BLOCK(SetMainsFrequency, settings.mainsFrequency),
      BLOCK(SetImageOption, settings.imageOptions),
      BLOCK(SetMicAudioConfig, settings.micAudioConfig),
      BLOCK(SetSpeakerAudioConfig, settings.speakerAudioConfig),
      BLOCK(SetSmartMsgPushCapability, settings.smartMsgPushCapability),
      BLOCK(SetAlarmAudioTypeCapability, settings.alarmAudioTypeCapability),
      BLOCK(SetDeviceAlarmInfo, settings.deviceAlarmInfo),
      BLOCK(SetLinkageCapability, settings.linkageCapability),
      BLOCK(SetPassengerFlowInfo, settings.passengerFlowInfo),
      BLOCK(SetGreeterAudio, settings.greeter.greeterAudio),
      BLOCK(SetGreeterLine, settings.greeter.greeterLine),
      BLOCK(SetGreeterMute, settings.greeter.greeterMute),
      BLOCK(SetCondenseVideoInterval, settings.condenseVideoInterval),
      BLOCK(SetScanTour, settings.scanTour),
      BLOCK(SetMotorStatus, settings.motorStatus),
      BLOCK(SetPorts, settings.ports),
      BLOCK(SetUpnpStatus, settings.upnpStatus),
      BLOCK(SetCloudDeviceStatus, settings.cloudDeviceStatus),
      BLOCK(SetCloudBindInfo, settings.cloudBindInfo),
      BLOCK(SetFirewall, settings.firewall),
      BLOCK(SetUnusualDetection, settings.unusualDetection),
      BLOCK(SetUpnpcInfo, settings.upnpcInfo),
      BLOCK(SetMainROIRegion, settings.mainROI),
      BLOCK(SetMinorROIRegion, settings.minorROI),
  };
  // The setters get no length, so the source has to be at least as long as the widest field. 64
  // KiB of one value leaves room for that, and each copied byte carries the mark.
  std::vector<uint8_t> source(64 * 1024, 0xA7);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    // The count after the call means something only if a new record holds no 0xA7 byte of its own.
    // A default that happened to contain it would spoil the sum, hence the ASSERT before the
    // setter runs.
    ASSERT_EQ(0u, Marked(*d, 0xA7));
    (d.get()->*r.set)(source.data());
    // The count and the two end checks work together: the count catches a copy that is too long or
    // too short, and the first and last bytes catch one of the right length that starts at the
    // wrong offset.
    EXPECT_EQ(r.width, Marked(*d, 0xA7));
    const uint8_t* at = reinterpret_cast<const uint8_t*>(d->GetState()) + r.offset;
    EXPECT_EQ(0xA7, at[0]);
    EXPECT_EQ(0xA7, at[r.width - 1]);
    (d.get()->*r.set)(nullptr);  // nothing changes
    // A null source must neither clear the block nor write elsewhere, so the count stays at the
    // width from the first call.
    EXPECT_EQ(r.width, Marked(*d, 0xA7));
  }
}

// Needs no width, since a row here stands for one int32_t; only the offset differs between rows.
#define WORD(setter, field) {#setter, &IPCDEVICE::setter, offsetof(IPCDeviceState, field)}

TEST(IPCDeviceSettersTest, WordsLandInTheirField) {
  const struct Row {
    const char* name;
    void (IPCDEVICE::*set)(int32_t);
    size_t offset;
  } rows[] = {
      WORD(SetHasPassword, settings.hasPassword),
      WORD(SetApPasswordStatus, settings.apPasswordStatus),
      WORD(SetHeatmapSwitch, settings.deviceConfig.heatmapSwitch),
      WORD(SetStorageLoopStatus, settings.deviceConfig.storageLoopStatus),
      WORD(SetVideoMsgSwitch, settings.deviceConfig.videoMsgSwitch),
      WORD(SetMediaEncryptSwitch, settings.deviceConfig.mediaEncryptSwitch),
      WORD(SetFaceComparisonAlarmSource, settings.deviceConfig.faceComparisonAlarmSource),
      WORD(SetPeopleGallerySwitch, settings.deviceConfig.peopleGallerySwitch),
      WORD(SetWeatherForecastEnabled, settings.deviceConfig.weatherForecastEnabled),
      WORD(SetGreeterEnabled, settings.greeter.greeterEnabled),
      WORD(SetAuxWordA, settings.auxWordPair[0]),
      WORD(SetAuxWordB, settings.auxWordPair[1]),
      WORD(SetAuxTailWord0, settings.auxTail[0]),
      WORD(SetAuxTailWord1, settings.auxTail[1]),
      WORD(SetAuxTailWord2, settings.auxTail[2]),
      WORD(SetAuxTailWord3, settings.auxTail[3]),
      WORD(SetMotionRegionNum, detections.motion.mdRegNum),
      WORD(SetVideoShare, moduleSpec.video_share),
  };
  for (const Row& r : rows) {
    // A fresh record for each row keeps the marks of earlier setters out of the count.
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    (d.get()->*r.set)(0x5B5B5B5B);
    // The four bytes of the value are equal, so the count is 4 in either byte order. A setter that
    // stored only the low byte would give 1.
    EXPECT_EQ(4u, Marked(*d, 0x5B)) << r.name;
    int32_t stored = 0;
    // memcpy reads the word from a byte offset without an aliasing or alignment problem.
    memcpy(&stored, reinterpret_cast<const uint8_t*>(d->GetState()) + r.offset, sizeof(stored));
    EXPECT_EQ(0x5B5B5B5B, stored) << r.name;
  }
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  // These setters don't fit the table: SetMultiSensor returns a result, and the other two take a
  // pair of words whose order matters. The second argument of SetPlanAdvance lands in index 1, the
  // first of SetTourInfo in index 0.
  EXPECT_EQ(0, d->SetMultiSensor(1));
  EXPECT_EQ(1, d->IsMultiSensor());
  d->SetPlanAdvance(3, 4);
  d->SetTourInfo(5, 6);
  EXPECT_EQ(4, d->GetSettings()->planAdvance[1]);
  EXPECT_EQ(5, d->GetSettings()->tourInfo[0]);
}

}  // namespace device_setters_test

// Device type texts and codes.
//
// A device type text names a type code (the text upper-cased, then compared
// whole); the code splits into the record's kind and sub-type.
#pragma once
#include <stdint.h>

// "RORIR.IPCAM" 0, "RORIR.NVR" 1, "TALQUIN.SURVEILLANCECAMERA" 0,
// "TALQUIN.NETWORKVIDEORECORDER" 1, "CAMERADISPLAYER" 3, "DOORBELLCAMERA" 4,
// "ACCESSCONTROLDEVICE" 0, exactly "IPC" 0; anything else (null too) -1.
int32_t IPCDeviceTypeTextToCode(const char* typeText);

// 0 camera (0, 0), 1 recorder (1, 1), 2 (2, 2), 3 camera display (1, 3),
// 4 doorbell camera (0, 4); any other code -1 and -1, result -1.
int32_t IPCDeviceSplitTypeCode(int32_t* kind, int32_t* subType, int32_t code);

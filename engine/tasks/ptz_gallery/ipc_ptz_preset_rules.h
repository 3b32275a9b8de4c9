// The rules the preset, tour and movement tasks share, kept apart from the
// tasks so that each is checked on its own: where a new local preset or a
// new tour goes in its list, what a removal leaves, which picture files a
// task may move or delete, how a device's preset pages add up, and how a
// move in degrees becomes the device's PTZ units.
//
// The list functions are called under the device-list lock by their tasks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "vms-libs/util/qzarraylist.h"

struct PTZCapabilityInfo;

// A channel keeps at most this many presets of its own (numbered 1..8).
#define IPC_LOCAL_PRESET_MAX 8
// A device's preset pages: presets of one channel the engine keeps at most.
#define IPC_DEVICE_PRESET_MAX 300
// "<folder><device id>_<channel>_<preset>.jpg", terminator included.
#define IPC_PRESET_PICTURE_PATH_SIZE 1024

// Whether id is one of the count ids.
bool PtzIdListed(const int32_t* ids, int32_t count, int32_t id);

// The lowest number 1..maxId no preset of list uses; -1 when all are taken.
int32_t PtzLowestFreePresetId(const QZArrayList<IPCPRESET_s>* list, int32_t maxId);
// The same for the engine's own presets, 1..IPC_LOCAL_PRESET_MAX.
int32_t PtzLowestFreeLocalPresetId(const QZArrayList<IPCPRESET_s>* list);
// The place that keeps list in id order: the number of presets with a
// smaller id.
int32_t PtzPresetInsertPosition(const QZArrayList<IPCPRESET_s>* list, int32_t id);
int32_t PtzTourInsertPosition(const QZArrayList<IPCTOUR_s>* list, int32_t id);
// Removes the presets whose ids are among ids (count of them; ids not in
// the list remove nothing), keeps the order of the rest and numbers their
// index 0..n-1. The removed ids go into removed (room for count, may be
// null) in list order; their number is returned.
int32_t PtzRemovePresets(QZArrayList<IPCPRESET_s>* list, const int32_t* ids, int32_t count, int32_t* removed);
// Removes the tours whose ids are among ids; the number removed.
int32_t PtzRemoveTours(QZArrayList<IPCTOUR_s>* list, const int32_t* ids, int32_t count);
// Removes the presets the device does not let the user change; the number
// removed. Numbers the rest 0..n-1.
int32_t PtzDropReadOnlyPresets(QZArrayList<IPCPRESET_s>* list);

// The picture file of a preset: "<folder><device id>_<channel>_<preset>.jpg".
// 0, or -1 (out empty) when it does not fit.
int32_t PtzPresetPicturePath(char* out, size_t size, const char* folder, int64_t deviceId, int32_t channel,
                             int32_t presetId);
// Whether the file path names lies, once its links are resolved, inside
// folder (also resolved): the only files a preset task moves or deletes
// for a caller. False for a missing file or folder.
bool PtzPathInsideFolder(const char* path, const char* folder);

// The presets of a device read page by page. A page adds the presets whose
// ids are new (a device may repeat the preset a page starts at, or a whole
// page); the paging goes on only while a full page brought a new id, so a
// device that repeats itself ends it.
struct PtzPresetPager {
  int32_t nextStartId = 0;
  int32_t read = 0;
  bool done = false;
};
// Appends to list the entries of page (count of them) whose id the list
// does not hold yet, up to IPC_DEVICE_PRESET_MAX presets; the number
// appended. Updates the pager: the next start is the last id of the list,
// and done once a page was short of pageSize or brought nothing new.
int32_t PtzAddPresetPage(PtzPresetPager* pager, QZArrayList<IPCPRESET_s>* list, const QZWPresetEntry_s* page,
                         int32_t count, int32_t pageSize);

// A move in degrees (x pan, y tilt, each -180..180) into PTZ units of the
// capability's ranges: pan = x / (s * 180) * P and tilt = y / (s * 180) * T,
// with s the sign of x, and P and T the minima of the pan and tilt ranges
// for x < 0, else their maxima (the pan's sign picks both).
void PtzDegreesToUnits(int32_t x, int32_t y, const PTZCapabilityInfo* capability, float* pan, float* tilt);

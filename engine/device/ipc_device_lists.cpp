// Operations over the device record's owned lists and region blocks.
#include "engine/device/ipc_device.h"

#include <string.h>

#include <algorithm>

// The list returned belongs to the record and must not be freed by the caller. Kinds other than 1
// and 2 give null.
QZArrayList<QZWMultiSensorLinkage_s>* IPCDEVICE::GetMultiSensorLinkageList(int32_t kind) {
  if (kind == 1) return &closeupLinkages;
  if (kind == 2) return &stitchingLinkages;
  return nullptr;
}

// Takes over a plan made with new, whether or not the list accepts it, so the caller must not use
// or free it as its own afterwards.
void IPCDEVICE::AddAudioAlarmClockPlan(QZWAudioAlarmClockPlan_s* plan) {
  if (plan == nullptr) return;
  // A plan the list refuses stays nobody's: free it rather than leak it.
  if (audioAlarmClockPlans.Append(plan) != 0) delete plan;
}

void IPCDEVICE::DeleteAudioAlarmClockPlans(const int32_t* ids, int32_t n) {
  if (ids == nullptr || n <= 0) return;
  // Position i is compared with ids[i] only: the caller lists the ids of the
  // entries in list order.
  int32_t limit = std::min(n, audioAlarmClockPlans.Count());
  // Positions are gathered first and removed in one call, because removing inside the loop would
  // shift later entries away from their ids. With plans 1, 2, 3 and ids 1, 9, 3 the marked
  // positions are 0 and 2.
  int32_t* marked = new int32_t[static_cast<size_t>(limit > 0 ? limit : 1)];
  int32_t m = 0;
  for (int32_t i = 0; i < limit; i++) {
    const QZWAudioAlarmClockPlan_s* entry = audioAlarmClockPlans.Get(i);
    if (entry != nullptr && entry->planNumber == ids[i]) marked[m++] = i;
  }
  audioAlarmClockPlans.RemoveItems(marked, m);
  delete[] marked;
}

// Overwrites the first entry with the same planNumber as a whole. When none matches, nothing is
// added.
void IPCDEVICE::ModifyAudioAlarmClockPlan(const QZWAudioAlarmClockPlan_s* plan) {
  if (plan == nullptr) return;
  for (int32_t i = 0; i < audioAlarmClockPlans.Count(); i++) {
    QZWAudioAlarmClockPlan_s* entry = audioAlarmClockPlans.Get(i);
    if (entry != nullptr && entry->planNumber == plan->planNumber) {
      *entry = *plan;
      return;
    }
  }
}

void IPCDEVICE::SetAudioAlarmClockPlanList(const QZArrayList<QZWAudioAlarmClockPlan_s>* plans) {
  // Given its own list, the method must stop here, because the Clear below would empty the source
  // before it is copied. A null list, in contrast, just clears the plans.
  if (plans == &audioAlarmClockPlans) return;
  audioAlarmClockPlans.Clear();
  if (plans != nullptr) AppendCopies(&audioAlarmClockPlans, *plans);
}

// The files are appended and out->files is not cleared first, so a caller that wants only this
// record's files must pass an empty list.
void IPCDEVICE::CopyGreeterConfig(GreeterOut* out) const {
  if (out == nullptr) return;
  out->config = state.settings.greeter;
  AppendCopies(&out->files, greeterFiles);
}

void IPCDEVICE::ResetGreeterConfig() {
  memset(&state.settings.greeter, 0, sizeof(state.settings.greeter));
  greeterFiles.Clear();
}

// Each output is optional and skipped when null. The two lists are appended to without being
// cleared, and a list that is the source's own is skipped so that it is not appended to itself.
void IPCDEVICE::CopyDisplaySettings(const IPCDEVICE* source, IPCDisplayWords* words,
                                    QZArrayList<QZWRingTone_s>* tones, QZArrayList<QZWSaverPicInfo_s>* pictures) {
  if (source == nullptr) return;
  if (words != nullptr) *words = source->state.settings.display;
  if (tones != nullptr && tones != &source->ringTones) AppendCopies(tones, source->ringTones);
  if (pictures != nullptr && pictures != &source->saverPictures) AppendCopies(pictures, source->saverPictures);
}

void IPCDEVICE::ResetDisplaySettings() {
  ringTones.Clear();
  saverPictures.Clear();
  memset(&state.settings.display, 0, sizeof(state.settings.display));
}

// Here the target lists are cleared before the copy, unlike in CopyDisplaySettings. The check
// against the source's own lists therefore also keeps them from being emptied.
void IPCDEVICE::CopyFaceComparisonConfig(const IPCDEVICE* source, IPCFaceComparisonWords* words,
                                         QZArrayList<QZWFaceComparisonFaceInfo_s>* listA,
                                         QZArrayList<QZWFaceComparisonFaceInfo_s>* listB) {
  if (source == nullptr) return;
  const IPCFaceComparisonWords& from = source->state.settings.faceComparison;
  if (listA != nullptr && listA != &source->faceListA) {
    listA->Clear();
    // The count kept in the source's words goes along with the list, so that record and its list
    // have to be kept in step.
    AppendCopies(listA, source->faceListA, from.faceCountA);
  }
  if (listB != nullptr && listB != &source->faceListB) {
    listB->Clear();
    AppendCopies(listB, source->faceListB, from.faceCountB);
  }
  if (words != nullptr) *words = from;
}

void IPCDEVICE::CopyRegions(const DetectionConfig& config, IPCRegionEntry out[IPC_DEVICE_REGIONS]) {
  // All slots are zeroed first, so those past the region count read as empty. The output must
  // therefore not be the config's own region array, and it must have room for all the slots.
  memset(out, 0, sizeof(IPCRegionEntry) * IPC_DEVICE_REGIONS);
  // The count comes from a device reply: never past the four slots.
  int32_t n = std::min(std::max(config.regionCount, 0), IPC_DEVICE_REGIONS);
  // The capability that decides the corner handling comes from the common record on a multi-sensor
  // device. When fish_eye is nonzero the corners keep the zeros written above, while the id,
  // sensitivity, threshold and texts are still copied.
  const ModuleSpecInfo& spec = IsMultiSensor() ? state.commonModuleSpec : state.moduleSpec;
  for (int32_t i = 0; i < n; i++) {
    const IPCRegionEntry& r = config.regions[i];
    IPCRegionEntry& o = out[i];
    o.id = r.id;
    if (spec.fish_eye == 0) {
      int32_t xs[4] = {r.x1, r.x2, r.x3, r.x4};
      int32_t ys[4] = {r.y1, r.y2, r.y3, r.y4};
      // Sorting each axis on its own puts the smallest value at 0 and the largest at 3. Corners
      // (10,15), (90,5), (80,70), (20,60) become (10,5), (90,5), (90,70), (10,70).
      std::sort(xs, xs + 4);
      std::sort(ys, ys + 4);
      // The bounding rectangle, clockwise from the top left.
      o.x1 = xs[0], o.y1 = ys[0];
      o.x2 = xs[3], o.y2 = ys[0];
      o.x3 = xs[3], o.y3 = ys[3];
      o.x4 = xs[0], o.y4 = ys[3];
    }
    o.sensitivity = r.sensitivity;
    o.threshold = r.threshold;
    memcpy(o.texts, r.texts, sizeof(o.texts));
    o.tail[0] = r.tail[0];
    o.tail[1] = r.tail[1];
  }
}

// Defines one copy method a kind, each bound to its detection record, so the count limit and
// corner rules stay in CopyRegions alone.
#define COPY_KIND_REGIONS(Kind, member) \
  void IPCDEVICE::Copy##Kind##Regions(IPCRegionEntry out[IPC_DEVICE_REGIONS]) { CopyRegions(state.detections.member, out); }

COPY_KIND_REGIONS(AbandonAndTaken, abandonAndTaken)
COPY_KIND_REGIONS(FastMoving, fastMoving)
COPY_KIND_REGIONS(Gathering, gathering)
COPY_KIND_REGIONS(Intrusion, intrusion)
COPY_KIND_REGIONS(Loitering, loitering)
COPY_KIND_REGIONS(ObjectRemove, objectRemove)
COPY_KIND_REGIONS(Parking, parking)
COPY_KIND_REGIONS(People, people)
COPY_KIND_REGIONS(RegionEntrance, regionEntrance)
COPY_KIND_REGIONS(RegionExiting, regionExiting)
COPY_KIND_REGIONS(UnattendedBaggage, unattendedBaggage)

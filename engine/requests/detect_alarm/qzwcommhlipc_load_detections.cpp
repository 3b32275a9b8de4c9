// The detection switch gets by name. A kind's module and section are its
// row of detect_kinds_table.h; these only name the row, so a kind's get
// and its reader (OnGetDetectionSwitch) always agree on what is read.
#include "engine/requests/qzwcommhlipc.h"

#include "engine/requests/detect_alarm/detect_kinds_table.h"

#define LOAD_DETECTION_GET(Name, kind)                                                   \
  int QZWCOMMHLIPC::Get##Name##Detection(RecordQueue* replyQueue, DeviceRoute route) { \
    return GetDetectionSwitch(kind, replyQueue, route);                                  \
  }

LOAD_DETECTION_GET(Motion, DETECT_MOTION)
LOAD_DETECTION_GET(Tamper, DETECT_TAMPER)
LOAD_DETECTION_GET(Intrusion, DETECT_INTRUSION)
LOAD_DETECTION_GET(People, DETECT_PEOPLE)
LOAD_DETECTION_GET(LineCrossing, DETECT_LINE_CROSSING)
LOAD_DETECTION_GET(RegionEntrance, DETECT_REGION_ENTRANCE)
LOAD_DETECTION_GET(RegionExiting, DETECT_REGION_EXITING)
LOAD_DETECTION_GET(Loitering, DETECT_LOITERING)
LOAD_DETECTION_GET(Gathering, DETECT_GATHERING)
LOAD_DETECTION_GET(FastMoving, DETECT_FAST_MOVING)
LOAD_DETECTION_GET(Parking, DETECT_PARKING)
LOAD_DETECTION_GET(UnattendedBaggage, DETECT_UNATTENDED_BAGGAGE)
LOAD_DETECTION_GET(ObjectRemove, DETECT_OBJECT_REMOVE)
LOAD_DETECTION_GET(AbandonAndTaken, DETECT_ABANDON_AND_TAKEN)
LOAD_DETECTION_GET(Defocus, DETECT_DEFOCUS)
LOAD_DETECTION_GET(SceneChange, DETECT_SCENE_CHANGE)
LOAD_DETECTION_GET(AudioException, DETECT_AUDIO_EXCEPTION)
LOAD_DETECTION_GET(Face, DETECT_FACE)
LOAD_DETECTION_GET(Vehicle, DETECT_VEHICLE)

#undef LOAD_DETECTION_GET

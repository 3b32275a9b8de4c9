// Records of the settings load: the detection kinds as the push, alarm
// and detection requests number them.
#pragma once
#include "engine/requests/detect_alarm/detect_kinds_table.h"

// The number a caller passes for a detection kind: the rows of
// detect_kinds_table.h, motion (0) to cry (19), which hold each kind's
// module, sections, event bit and push code.
typedef DetectKind MsgPushEventType;

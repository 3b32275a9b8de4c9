// The twenty detection kinds (detect_kinds_table.h).
#include "engine/requests/detect_alarm/detect_kinds_table.h"

namespace {

// Keeps one constant row per detection kind and answers lookups into it. Builders and readers take
// a row by kind number or by table position, then use its module, section names and field masks to
// put a request together or read a reply. Both lookups index the array directly, so the rows must
// stay in kind number order. DetectKindLinked joins a row with the device's linkage masks. Nothing
// here changes at run time, so rows can be read from several threads.
const int32_t kArea = DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD | DETECT_RF_CHANNEL;
// Also the floor of rows that do send a threshold: intrusion and people spell out the same zeros.
// Only the row's sentFields tells a field that is sent without a raised minimum from one that is
// not sent.
const DetectFloor kNoFloor = {0, 0};

// The arguments follow the member order of DetectKindRow, so a member added there needs its place
// here and in each row. A floor written out in a row stands in parentheses, because the
// preprocessor would otherwise split it at the comma inside its braces.
#define ROW(kind, name, module, det, notify, bit, code, link, push, sw, sched, regs, fields, sent, thr, pct, target) \
  { kind, name, module, det, notify, bit, code, link, push, sw, sched, regs, fields, sent, thr, pct, target }

// The position of a row must equal its kind. A row left out would still compile: the later ones
// would move up and the last would be zeroes with null names. In each row eventBit is 1 shifted
// left by linkageBit (people: bit 17, 0x20000), while pushFlag has its own numbering (defocus is
// kind 14, linkage bit 13, push flag 17). Floors work as in parking's {1, 5}: a threshold of 0
// goes out as 5, and 1 stays 1.
const DetectKindRow kKinds[DETECT_KIND_COUNT] = {
    ROW(DETECT_MOTION, "motion", "motion_detection", "motion_det", "motion_notif_list", 0x1, "md", 0, 0,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_NONE, DETECT_REGIONS_RECT, DETECT_RF_CHANNEL, 0, kNoFloor, kNoFloor,
        0x1),
    ROW(DETECT_TAMPER, "tamper", "tamper_detection", "tamper_det", "tamper_notif_list", 0x2, "od", 1, 1,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_NONE, DETECT_REGIONS_RECT, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_INTRUSION, "intrusion", "intrusion_detection", "detection", "notify_list", 0x8, "id", 3, 2,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON,
        kArea | DETECT_RF_PERCENTAGE | DETECT_RF_PEOPLE | DETECT_RF_VEHICLE,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD | DETECT_RF_PERCENTAGE, (DetectFloor{0, 0}), (DetectFloor{1, 1}),
        0x4),
    ROW(DETECT_PEOPLE, "people", "people_detection", "detection", "notify_list", 0x20000, "ppd", 17, 3,
        DETECT_SWITCH_DIGITAL_SENSITIVITY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD | DETECT_RF_PERCENTAGE,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD | DETECT_RF_PERCENTAGE, (DetectFloor{0, 0}), (DetectFloor{1, 1}),
        0),
    ROW(DETECT_LINE_CROSSING, "linecrossing", "linecrossing_detection", "detection", "notify_list", 0x4, "cd", 2, 4,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_LINE,
        DETECT_RF_SENSITIVITY | DETECT_RF_DIRECTION | DETECT_RF_PEOPLE | DETECT_RF_VEHICLE | DETECT_RF_CHANNEL,
        DETECT_RF_SENSITIVITY, kNoFloor, kNoFloor, 0x2),
    ROW(DETECT_REGION_ENTRANCE, "regionentrance", "regionentrance_detection", "detection", "notify_list", 0x10, "er", 4,
        5, DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON,
        DETECT_RF_SENSITIVITY | DETECT_RF_PEOPLE | DETECT_RF_VEHICLE | DETECT_RF_CHANNEL, DETECT_RF_SENSITIVITY,
        kNoFloor, kNoFloor, 0x8),
    ROW(DETECT_REGION_EXITING, "regionexiting", "regionexiting_detection", "detection", "notify_list", 0x20, "lr", 5, 6,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON,
        DETECT_RF_SENSITIVITY | DETECT_RF_PEOPLE | DETECT_RF_VEHICLE | DETECT_RF_CHANNEL, DETECT_RF_SENSITIVITY,
        kNoFloor, kNoFloor, 0x10),
    ROW(DETECT_LOITERING, "loitering", "loitering_detection", "detection", "notify_list", 0x40, "hd", 6, 7,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, kArea,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD, (DetectFloor{0, 1}), kNoFloor, 0),
    ROW(DETECT_GATHERING, "gathering", "gathering_detection", "detection", "notify_list", 0x80, "gd", 7, 8,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, DETECT_RF_PERCENTAGE | DETECT_RF_CHANNEL,
        DETECT_RF_PERCENTAGE, kNoFloor, (DetectFloor{1, 50}), 0),
    ROW(DETECT_FAST_MOVING, "fastmoving", "fastmoving_detection", "detection", "notify_list", 0x100, "fm", 8, 9,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, DETECT_RF_SENSITIVITY | DETECT_RF_CHANNEL,
        DETECT_RF_SENSITIVITY, kNoFloor, kNoFloor, 0),
    ROW(DETECT_PARKING, "parking", "parking_detection", "detection", "notify_list", 0x200, "pd", 9, 10,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, kArea,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD, (DetectFloor{1, 5}), kNoFloor, 0),
    ROW(DETECT_UNATTENDED_BAGGAGE, "unattendedbaggage", "unattendedbaggage_detection", "detection", "notify_list",
        0x400, "lf", 10, 11, DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, kArea,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD, (DetectFloor{1, 5}), kNoFloor, 0),
    ROW(DETECT_OBJECT_REMOVE, "objectremove", "objectremove_detection", "detection", "notify_list", 0x800, "tk", 11, 12,
        DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, kArea,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD, (DetectFloor{1, 5}), kNoFloor, 0),
    ROW(DETECT_ABANDON_AND_TAKEN, "abandonandtaken", "abandonandtaken_detection", "detection", "notify_list", 0x1000,
        "aod", 12, 13, DETECT_SWITCH_ONLY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_POLYGON, kArea,
        DETECT_RF_SENSITIVITY | DETECT_RF_THRESHOLD, (DetectFloor{1, 5}), kNoFloor, 0),
    ROW(DETECT_DEFOCUS, "defocus", "defocus_detection", "detection", "notify_list", 0x2000, "df", 13, 17,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_OWN_GET, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_SCENE_CHANGE, "scenechange", "scenechange_detection", "detection", "notify_list", 0x4000, "sc", 14, 16,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_AUDIO_EXCEPTION, "audioexception", "audioexception_detection", "detection", "notify_list", 0x8000, "aa",
        15, 18, DETECT_SWITCH_ONLY, DETECT_SCHEDULE_OWN_GET, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_FACE, "face", "face_detection", "detection", "notify_list", 0x10000, "fd", 16, 14,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_VEHICLE, "vehicle", "vehicle_detection", "detection", "notify_list", 0x40000, "vd", 18, 15,
        DETECT_SWITCH_SENSITIVITY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
    ROW(DETECT_CRY, "cry", "cry_detection", "detection", "notify_list", 0x40000000, "cryd", 30, 19,
        DETECT_SWITCH_DIGITAL_SENSITIVITY, DETECT_SCHEDULE_COMBINED, DETECT_REGIONS_NONE, 0, 0, kNoFloor, kNoFloor, 0),
};
#undef ROW

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and is not to be
// freed. Kind 19 gives the cry row; 20 and -1 give null, which the caller has to test.
const DetectKindRow* DetectKindOf(int32_t kind) {
  if (kind < 0 || kind >= DETECT_KIND_COUNT) return nullptr;
  return &kKinds[kind];
}

// A reference cannot be null, so a position out of range gives row 0, motion. A loop must
// therefore stop at DETECT_KIND_COUNT itself, and a number that may be unknown belongs in
// DetectKindOf.
const DetectKindRow& DetectKindAt(int32_t i) { return kKinds[i < 0 || i >= DETECT_KIND_COUNT ? 0 : i]; }

// One mask with the bit set is enough. The push mask is tested at linkageBit too, not at pushFlag,
// so it has to come in linkage bit order: for people that is bit 17, not 3.
bool DetectKindLinked(const DetectKindRow& row, int64_t soundMask, int64_t lightMask, int64_t pushMask) {
  int64_t all = soundMask | lightMask | pushMask;
  // The highest linkageBit in the table is 30, well inside the 64-bit masks. Masking with 1 drops
  // the higher bits, including the sign copies that shifting a negative mask brings in.
  return ((all >> row.linkageBit) & 1) != 0;
}

// One on-screen display item written into a request another builder sends:
// the position and switch of a date, week or label section, and its text.
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kOsdLabelComm[] = "OSD";

}  // namespace

int QZWCOMMHLIPC::SetOSDLabel(int commId, const char* section, const OsdItemPosition* label, const char* text) {
  if (pComm == nullptr || section == nullptr || label == nullptr) return QZWCOMMHLIPC_ERR;
  // Every value is tried, so that one refused value does not hide the others
  // from the log; the caller sees the OR of the results and sends nothing
  // when it is below 0.
  int result = pComm->SetGroupValueInt(commId, label->xCoor, "x_coor", section, kOsdLabelComm);
  result |= pComm->SetGroupValueInt(commId, label->yCoor, "y_coor", section, kOsdLabelComm);
  result |= pComm->SetGroupValueInt(commId, label->enabled != 0 ? 1 : 0, "enabled", section, kOsdLabelComm);
  if (text != nullptr) result |= pComm->SetGroupValueChar(commId, text, "text", section, kOsdLabelComm);
  return result;
}

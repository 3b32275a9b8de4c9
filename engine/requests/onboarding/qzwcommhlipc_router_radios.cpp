// What a router of the maker tells of its radios: whether it steers
// between its bands and how many 5 GHz modes each of its 5 GHz radios
// lists. A router answers its function section "module_spec", a newer
// one only under "new_module_spec"; both read the same way.
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kRouterFunctionModule[] = "function";
const char kRouterSpecGroup[] = "module_spec";
const char kRouterNewSpecGroup[] = "new_module_spec";
const char kRouterBandSteerKey[] = "wlan_bs";
const char kRouterModes5gKey[] = "wireless5g_mode";
const char kRouterModes5g4Key[] = "wireless5g_4_mode";

}  // namespace

int QZWCOMMHLIPC::GetNewModuleSpec(RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kRouterNewSpecGroup, QZWCOMMHLIPC_TIMEOUT_MS, kRouterFunctionModule,
                           replyQueue, QZWCOMMUNICATION::GenCommID(), route);
}

int QZWCOMMHLIPC::OnGetRouterRadios(int commId, int newSection, int* bandSteering, int* modes5g, int* modes5g4) {
  if (bandSteering == nullptr || modes5g == nullptr || modes5g4 == nullptr || pComm == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  const char* group = newSection != 0 ? kRouterNewSpecGroup : kRouterSpecGroup;
  *bandSteering = 0;
  // Counting leaves the values on the page; the band-steering read takes
  // its value, so it comes last.
  int n5g = pComm->GetGroupValueCountAt(-1, kRouterModes5gKey, group, commId, kRouterFunctionModule);
  int n5g4 = pComm->GetGroupValueCountAt(-1, kRouterModes5g4Key, group, commId, kRouterFunctionModule);
  *modes5g = n5g > 0 ? n5g : 0;
  *modes5g4 = n5g4 > 0 ? n5g4 : 0;
  int steer = 0;
  int r = pComm->GetGroupValueIntAt(&steer, -1, kRouterBandSteerKey, group, commId, kRouterFunctionModule);
  if (r == 0) *bandSteering = steer == 1 ? 1 : 0;
  // An answer without the section says nothing of the router.
  if (r != 0 && n5g <= 0 && n5g4 <= 0) return QZWCOMMHLIPC_ERR;
  return QZWCOMMHLIPC_OK;
}

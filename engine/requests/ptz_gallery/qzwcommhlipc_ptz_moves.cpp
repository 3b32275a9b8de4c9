// PTZ and motor moves, stop, home position, calibration, park and the
// capability and status gets: thin members over the PTZ request rows.
#include "engine/requests/qzwcommhlipc.h"

#include "engine/requests/ptz_gallery/ptz_request_table.h"

// Turns each PTZ or motor call into a row id plus an array of field values and passes both to a
// shared send helper. Requests with values go through PtzSendRow, those without through
// PtzSendEmptyForm, and capability, status and park reads mostly through PtzSendGet. The values
// carry no keys, so their order in the array is what ties them to the fields of the row and must
// change together with it. Arrays and float texts live on the stack of the member, which keeps
// them alive for the length of the send call.
int QZWCOMMHLIPC::PTZAbsoluteMove(float pan, float tilt, float zoom, float speedPan, float speedTilt,
                                  float speedZoom, RecordQueue* replyQueue, DeviceRoute route) {
  PtzFloatText t[6];
  DevFieldValue v[] = {PtzChannelValue(route),     PtzFloat(pan, &t[0]),       PtzFloat(tilt, &t[1]),
                       PtzFloat(zoom, &t[2]),      PtzFloat(speedPan, &t[3]),  PtzFloat(speedTilt, &t[4]),
                       PtzFloat(speedZoom, &t[5])};
  return PtzSendRow(this, PTZ_REQ_ABSOLUTE_MOVE, v, replyQueue, route);
}

// Takes the same seven values in the same order as the absolute move, under another row. It can
// also hand back a passthrough id through the last argument.
int QZWCOMMHLIPC::PTZRelativeMove(float pan, float tilt, float zoom, float speedPan, float speedTilt,
                                  float speedZoom, RecordQueue* replyQueue, DeviceRoute route,
                                  int* outPassthroughId) {
  // One text slot for each float, since every slot must still hold its own text when the row is
  // sent. The channel needs none.
  PtzFloatText t[6];
  DevFieldValue v[] = {PtzChannelValue(route),     PtzFloat(pan, &t[0]),       PtzFloat(tilt, &t[1]),
                       PtzFloat(zoom, &t[2]),      PtzFloat(speedPan, &t[3]),  PtzFloat(speedTilt, &t[4]),
                       PtzFloat(speedZoom, &t[5])};
  return PtzSendRow(this, PTZ_REQ_RELATIVE_MOVE, v, replyQueue, route, outPassthroughId);
}

int QZWCOMMHLIPC::PTZContinuousMove(float velocityPan, float velocityTilt, float velocityZoom, int timeout,
                                    RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  PtzFloatText t[3];
  // A timeout of -1 means not given and puts DevNone in its place, which keeps the array at five
  // entries. Any other number, 0 included, is sent as it is.
  DevFieldValue v[] = {PtzChannelValue(route), PtzFloat(velocityPan, &t[0]), PtzFloat(velocityTilt, &t[1]),
                       PtzFloat(velocityZoom, &t[2]), timeout != -1 ? DevNumber(timeout) : DevNone()};
  return PtzSendRow(this, PTZ_REQ_CONTINUOUS_MOVE, v, replyQueue, route, outPassthroughId);
}

int QZWCOMMHLIPC::PTZStop(int pan, int tilt, int zoom, RecordQueue* replyQueue, DeviceRoute route) {
  // The three axis values are plain integers passed on unchanged, so no float text slots are
  // needed.
  DevFieldValue v[] = {PtzChannelValue(route), DevNumber(pan), DevNumber(tilt), DevNumber(zoom)};
  return PtzSendRow(this, PTZ_REQ_STOP, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetHomePosition(int type, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {PtzChannelValue(route), DevNumber(type)};
  return PtzSendRow(this, PTZ_REQ_SET_HOME, v, replyQueue, route);
}

int QZWCOMMHLIPC::GotoHomePosition(float speedPan, float speedTilt, float speedZoom, RecordQueue* replyQueue,
                                   DeviceRoute route) {
  PtzFloatText t[3];
  // The speeds go through PtzSpeed here, while the absolute and relative moves use PtzFloat for
  // theirs; the two helpers should not be swapped without checking both.
  DevFieldValue v[] = {PtzChannelValue(route), PtzSpeed(speedPan, &t[0]), PtzSpeed(speedTilt, &t[1]),
                       PtzSpeed(speedZoom, &t[2])};
  return PtzSendRow(this, PTZ_REQ_GOTO_HOME, v, replyQueue, route);
}

int QZWCOMMHLIPC::PTZManualCali(RecordQueue* replyQueue, DeviceRoute route) {
  // There are no values to pass, so two row ids go along instead, and the choice between them is
  // left to PtzSendEmptyForm. The same holds for the other members that use this helper.
  return PtzSendEmptyForm(this, PTZ_REQ_MANUAL_CALI, PTZ_REQ_MANUAL_CALI_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::ResetParkConfig(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_RESET_PARK, PTZ_REQ_RESET_PARK_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::GetPtzStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_STATUS, PTZ_REQ_STATUS_DEVICE, replyQueue, route);
}

int QZWCOMMHLIPC::PTZGetCapability(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_CAPABILITY, replyQueue, route);
}

int QZWCOMMHLIPC::GetParkConfig(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_PARK, replyQueue, route);
}

int QZWCOMMHLIPC::SetParkConfig(const ParkConfigInfo* info, RecordQueue* replyQueue, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  // Unlike the other rows with values in these members, this one carries no channel entry; the
  // route is still passed to the helper.
  DevFieldValue v[] = {DevNumber(info->enabled), DevNumber(info->parkTime), DevText(info->actionMode),
                       DevNumber(info->actionId)};
  // The nullptr stands for the unused passthrough id and is written out only to reach the last
  // argument, which no other call here sets.
  return PtzSendRow(this, PTZ_REQ_PARK_CONFIG, v, replyQueue, route, nullptr, true);
}

int QZWCOMMHLIPC::DoPosition3D(const QZWPosition3D_s* rect, RecordQueue* replyQueue, DeviceRoute route) {
  if (rect == nullptr) return QZWCOMMHLIPC_ERR;
  // The channel comes first, then the start point and the end point, each as pan before tilt.
  DevFieldValue v[] = {PtzChannelValue(route), DevNumber(rect->startPan), DevNumber(rect->startTilt),
                       DevNumber(rect->endPan), DevNumber(rect->endTilt)};
  return PtzSendRow(this, PTZ_REQ_POSITION_3D, v, replyQueue, route);
}

int QZWCOMMHLIPC::PanoramaCloseUpAbsoluteMove(int channel, int x, int y, RecordQueue* replyQueue,
                                              DeviceRoute route) {
  // The channel field comes from the argument, not from the route, so the two can differ; the
  // route is used only for sending.
  DevFieldValue v[] = {DevNumber(channel), DevNumber(x), DevNumber(y)};
  return PtzSendRow(this, PTZ_REQ_PANORAMA_MOVE, v, replyQueue, route);
}

int QZWCOMMHLIPC::MotorGetCapability(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_MOTOR_CAPABILITY, replyQueue, route);
}

int QZWCOMMHLIPC::MotorGetStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendGet(this, PTZ_GET_MOTOR_STATUS, replyQueue, route);
}

int QZWCOMMHLIPC::MotorMove(int x, int y, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  // Motor rows take the channel last, whereas the PTZ rows take it first. Copying a line from one
  // kind to the other would shift each value into the wrong field.
  DevFieldValue v[] = {DevNumber(x), DevNumber(y), PtzChannelValue(route)};
  return PtzSendRow(this, PTZ_REQ_MOTOR_MOVE, v, replyQueue, route, outPassthroughId);
}

int QZWCOMMHLIPC::MotorMoveStep(int direction, RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  DevFieldValue v[] = {DevNumber(direction), PtzChannelValue(route)};
  return PtzSendRow(this, PTZ_REQ_MOTOR_MOVE_STEP, v, replyQueue, route, outPassthroughId);
}

// Uses the same value order as MotorMove but offers no passthrough id to the caller.
int QZWCOMMHLIPC::MotorMoveTo(int x, int y, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(x), DevNumber(y), PtzChannelValue(route)};
  return PtzSendRow(this, PTZ_REQ_MOTOR_MOVE_TO, v, replyQueue, route);
}

int QZWCOMMHLIPC::MotorSetConfig(int xSpeed, int ySpeed, int sustain, RecordQueue* replyQueue, DeviceRoute route) {
  // Both speeds and sustain are sent each time, so a caller who wants to change one of them must
  // supply the other two as well.
  DevFieldValue v[] = {DevNumber(xSpeed), DevNumber(ySpeed), DevNumber(sustain), PtzChannelValue(route)};
  return PtzSendRow(this, PTZ_REQ_MOTOR_SET_CONFIG, v, replyQueue, route);
}

int QZWCOMMHLIPC::MotorStop(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_MOTOR_STOP, PTZ_REQ_MOTOR_STOP_DEVICE, replyQueue, route);
}

// Calibrates through the motor rows; PTZManualCali is the counterpart that uses the PTZ rows.
int QZWCOMMHLIPC::ManualCali(RecordQueue* replyQueue, DeviceRoute route) {
  return PtzSendEmptyForm(this, PTZ_REQ_MOTOR_CALI, PTZ_REQ_MOTOR_CALI_DEVICE, replyQueue, route);
}

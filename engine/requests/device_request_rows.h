// The methods and time-outs the device request tables name in their rows,
// once for every family (a family file takes them with using-declarations).
#pragma once
#include "engine/comm/qzwcomm_types.h"
#include "engine/requests/qzwcommhlipc.h"

namespace devreq {
inline constexpr int kGet = QZWCOMM_METHOD_GET;
inline constexpr int kSet = QZWCOMM_METHOD_SET;
inline constexpr int kDo = QZWCOMM_METHOD_DO;
inline constexpr int kAdd = QZWCOMM_METHOD_ADD;
inline constexpr int kDelete = QZWCOMM_METHOD_DELETE;
inline constexpr int kShort = QZWCOMMHLIPC_TIMEOUT_MS;
inline constexpr int kLong = QZWCOMMHLIPC_LONG_TIMEOUT_MS;
}  // namespace devreq

// The current company share service of the stand-in's company share
// fixture, field by field, as the request tests and the task tests read it
// back.
#pragma once
#include <gtest/gtest.h>

#include "engine/requests/cloud_services/cloud_service_records.h"

namespace companyshares {

inline void ExpectFixtureCurrentService(const QZWCompanyShareServiceInfo_s& cur) {
  EXPECT_EQ(1, cur.state);
  EXPECT_STREQ("cs-001", cur.serviceId);
  EXPECT_EQ(3101, cur.productId);
  EXPECT_EQ(12, cur.serviceDuration);
  EXPECT_STREQ("mon", cur.serviceDurationUnit);
  EXPECT_EQ(250, cur.deviceNum);
  EXPECT_EQ(20, cur.shareUserNum);
  EXPECT_EQ(50, cur.watchUserNum);
  EXPECT_EQ(1767225600000LL, cur.startTimestamp);
  EXPECT_EQ(1798761600000LL, cur.endTimestamp);
  EXPECT_EQ(1798761600000LL, cur.serviceEndTimestamp);
  EXPECT_EQ(31536000000LL, cur.remainTime);  // a number above 32 bits
  EXPECT_EQ(1, cur.availPackageNum);
}

}  // namespace companyshares

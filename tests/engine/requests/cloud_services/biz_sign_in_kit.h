// Signing the cloud-service class in against the stand-in cloud: the
// account's session from the cloud class, then the app service's business
// token, which the service keeps. One sequence for every cloud-service
// request suite.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"

namespace reqtest {

// Signs user in on port and hands service the session and the business
// token the cloud grants (into *bizToken when given). Fails the test when
// a step is refused; call it under ASSERT_NO_FATAL_FAILURE.
inline void SignInBizService(CommConfig* cloudSchema, int port, const char* user, const char* password,
                             QZWCommHLCloudService* service, e2e::Queue* q, std::string* bizToken = nullptr) {
  QZWCOMMHLCLOUD cloud(cloudSchema, "127.0.0.1", port);
  ASSERT_EQ(0, PeerCode(cloud.GetComm(), q, cloud.Login(user, password, 0, &q->q)));
  char session[QZWCOMM_TOKEN_SIZE] = "";
  cloud.GetComm()->GetToken(session);
  ASSERT_EQ(0, service->SetToken(session));
  const int id = service->GetBizToken("ipc.appService", &q->q);
  ASSERT_EQ(0, PeerCode(service->GetComm(), q, id));
  char biz[QZW_BIZ_TOKEN_SIZE] = "";
  char url[QZW_BIZ_URL_SIZE] = "";
  int expireIn = 0;
  ASSERT_EQ(0, service->OnGetBizToken(biz, &expireIn, url, id));
  ASSERT_EQ(0, service->SetBizToken(biz));
  if (bizToken != nullptr) *bizToken = biz;
}

}  // namespace reqtest

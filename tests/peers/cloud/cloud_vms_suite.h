// What the stand-in VMS server's peer tests share: a JSON value by a dotted
// path that indexes arrays too, the self-naming texts the fixture writes at
// and over their field sizes, and a test that starts the peer with the
// fixture "vms" and signs in to it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/json_fields.h"
#include "tests/peers/cloud/cloud_curl.h"

namespace vmstest {

using namespace cloudtest;

// A value of a JSON text by dotted path whose numeric parts index arrays
// ("result.0.siteId"): a text as it is, a number in decimal, true/false,
// "null"; "[n]" for an array of n elements; "<absent>" when missing.
inline std::string At(const std::string& json, const std::string& dotted) {
  cJSON* root = cJSON_Parse(json.c_str());
  const cJSON* at = root;
  size_t from = 0;
  while (at != nullptr && !dotted.empty()) {
    size_t dot = dotted.find('.', from);
    const std::string key = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (cJSON_IsArray(at) && !key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
      at = cJSON_GetArrayItem(at, std::stoi(key));
    else
      at = cJSON_IsObject(at) ? cJSON_GetObjectItemCaseSensitive(at, key.c_str()) : nullptr;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  std::string out = kit::JsonScalar(at);
  if (at == nullptr)
    out = "<absent>";
  else if (cJSON_IsNull(at))
    out = "null";
  else if (cJSON_IsArray(at))
    out = "[" + std::to_string(cJSON_GetArraySize(at)) + "]";
  else if (cJSON_IsObject(at))
    out = "{}";
  cJSON_Delete(root);
  return out;
}

// A text of exactly n characters that names itself, as the fixture writes
// texts at (and over) their field sizes.
inline std::string Sized(const std::string& tag, size_t n) {
  std::string text = tag + "-" + std::to_string(n) + "-";
  text.append(n, 'x');
  return text.substr(0, n);
}

class CloudPeerVmsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud_.Start(kit::CloudPeer::FixtureText("vms"))) << cloud_.Error();
    SignIn();
  }

  // The VMS sign-in: a new session, its cookie and CSRF token kept.
  void SignIn() {
    Answer a = Post(cloud_, cloud_.Url() + "/api/v1/app/vms/login",
                    std::string("{\"username\":\"") + kUser + "\",\"password\":\"" + kPassword +
                        "\",\"idmLoginType\":\"KORVATID\"}");
    ASSERT_EQ(At(a.body, "errorCode"), "0");
    token_ = At(a.body, "result.token");
    csrf_ = At(a.body, "result.csrfToken");
    ASSERT_EQ(token_.size(), 32u);
  }

  // The three headers the VMS REST transport adds once it holds a session.
  std::vector<std::string> Session() const {
    return {"Cookie: VMS_SID=" + token_, "CSRF-TOKEN: " + csrf_, "SourceType: vms_pc_client"};
  }
  Answer Call(const std::string& verb, const std::string& path, const std::string& body = "{}",
              const std::string& listener = "main") {
    return Send(cloud_, verb, cloud_.Url(listener) + path, body, Session());
  }
  // The launched instance by the name its launch status gives.
  std::string InstanceUrl() const { return "https://vms1.cloud.test:" + std::to_string(cloud_.Port("vms1")); }
  std::vector<std::string> ResolveInstance() const {
    return {"vms1.cloud.test:" + std::to_string(cloud_.Port("vms1")) + ":127.0.0.1"};
  }

  kit::CloudPeer cloud_;
  std::string token_, csrf_;
};

}  // namespace vmstest

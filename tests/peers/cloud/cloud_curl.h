// What the stand-in cloud's tests share: a libcurl POST that checks the peer
// against the test CA, reading a reply's JSON by dotted path, the classic
// envelope, and a fixture that starts the peer with its default accounts.
#pragma once
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <string>
#include <vector>

#include "tests/kit/peers/cloud_peer.h"

namespace cloudtest {

constexpr char kUser[] = "installer@cloud.test";
constexpr char kPassword[] = "Installer-pass-1";

struct Answer {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::string> headers;
  std::string Header(const std::string& name) const {
    for (const std::string& h : headers)
      if (strncasecmp(h.c_str(), (name + ":").c_str(), name.size() + 1) == 0) {
        std::string v = h.substr(name.size() + 1);
        while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
        return v;
      }
    return std::string();
  }
};

inline size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

inline size_t CollectHeader(char* data, size_t size, size_t n, void* out) {
  static_cast<std::vector<std::string>*>(out)->emplace_back(data, size * n);
  return size * n;
}

// A request of verb ("POST", "GET", ...) to url, the peer checked against
// the test CA; a GET sends no body.
inline Answer Send(const kit::CloudPeer& cloud, const std::string& verb, const std::string& url,
                   const std::string& body, const std::vector<std::string>& headers = {},
                   long timeoutMs = 10000, const std::vector<std::string>& resolve = {}) {
  Answer a;
  CURL* h = curl_easy_init();
  curl_blob blob{const_cast<char*>(cloud.CaPem().data()), cloud.CaPem().size(), CURL_BLOB_COPY};
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (verb == "GET")
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  if (verb != "GET" && verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a.headers);
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const std::string& extra : headers) list = curl_slist_append(list, extra.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  // "name:port:127.0.0.1" entries: names the test resolves itself.
  curl_slist* names = nullptr;
  for (const std::string& r : resolve) names = curl_slist_append(names, r.c_str());
  curl_easy_setopt(h, CURLOPT_RESOLVE, names);
  a.result = curl_easy_perform(h);
  curl_slist_free_all(names);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(h);
  return a;
}

// A POST of body to url, the peer checked against the test CA.
inline Answer Post(const kit::CloudPeer& cloud, const std::string& url, const std::string& body,
                   const std::vector<std::string>& headers = {}, long timeoutMs = 10000,
                   const std::vector<std::string>& resolve = {}) {
  return Send(cloud, "POST", url, body, headers, timeoutMs, resolve);
}

// A value of a JSON text by dotted path, as BodyValue reads it.
inline std::string Value(const std::string& json, const std::string& dotted) {
  kit::CloudRequest r;
  r.body = json;
  return r.BodyValue(dotted);
}

inline std::string Classic(const std::string& method, const std::string& params) {
  return "{\"method\":\"" + method + "\",\"params\":" + params + "}";
}

inline std::string LoginBody(const std::string& user, const std::string& password) {
  return Classic("login", "{\"cloudUserName\":\"" + user + "\",\"cloudPassword\":\"" + password + "\"}");
}

class CloudPeerFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cloud_.Start()) << cloud_.Error(); }

  // A session token of the classic sign-in.
  std::string SignIn(const std::string& listener = "main") {
    Answer a = Post(cloud_, cloud_.Url(listener) + "/", LoginBody(kUser, kPassword));
    EXPECT_EQ(a.result, CURLE_OK);
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    return Value(a.body, "result.token");
  }
  std::string BizToken(const std::string& token) {
    Answer a = Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token,
                    "{\"bizServiceId\":\"ipc.appService\"}");
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    return Value(a.body, "result.bizToken");
  }

  kit::CloudPeer cloud_;
};

}  // namespace cloudtest

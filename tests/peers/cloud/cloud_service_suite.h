// What the stand-in cloud's service-family tests share: the peer started
// with one family fixture and signed in with a business token, a
// cloud-service call, a reply read by dotted paths whose number parts index
// lists, and a page walk that follows the reply's next mark.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/json_fields.h"
#include "tests/peers/cloud/cloud_curl.h"

namespace cloudtest {

// A reply's JSON read by dotted path ("result.visitorList.3.visitorId").
class Json {
 public:
  explicit Json(const std::string& text) : root_(cJSON_Parse(text.c_str())) {}
  ~Json() { cJSON_Delete(root_); }
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;

  const cJSON* At(const std::string& dotted) const {
    const cJSON* at = root_;
    size_t from = 0;
    while (at != nullptr) {
      size_t dot = dotted.find('.', from);
      const std::string key = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
      if (cJSON_IsArray(at) && !key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
        at = cJSON_GetArrayItem(at, atoi(key.c_str()));
      else
        at = cJSON_IsObject(at) ? cJSON_GetObjectItemCaseSensitive(at, key.c_str()) : nullptr;
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
    return at;
  }
  // A text as it is, a number in decimal, true/false; "" when absent.
  std::string Get(const std::string& dotted) const { return kit::JsonScalar(At(dotted)); }
  bool Has(const std::string& dotted) const { return At(dotted) != nullptr; }
  // The length of a list, -1 when the value is no list.
  int Count(const std::string& dotted) const {
    const cJSON* a = At(dotted);
    return cJSON_IsArray(a) ? cJSON_GetArraySize(a) : -1;
  }
  // The JSON type of a value as the reply tables name it: "text",
  // "number", "boolean", "list", "object", "" when absent.
  std::string Type(const std::string& dotted) const {
    const cJSON* v = At(dotted);
    if (cJSON_IsString(v)) return "text";
    if (cJSON_IsNumber(v)) return "number";
    if (cJSON_IsBool(v)) return "boolean";
    if (cJSON_IsArray(v)) return "list";
    if (cJSON_IsObject(v)) return "object";
    return "";
  }
  // The length of a text value, -1 when it is no text.
  int Length(const std::string& dotted) const {
    const cJSON* v = At(dotted);
    return cJSON_IsString(v) ? static_cast<int>(std::string(v->valuestring).size()) : -1;
  }

 private:
  cJSON* root_;
};

// A key of a reply entry and the type the reply table gives it.
struct KeyType {
  const char* key;
  const char* type;
};

class CloudServiceSuite : public CloudPeerFixture {
 protected:
  // Each suite starts the peer with its family's fixture.
  void SetUp() override {}
  // path: the family's service path, which Route puts before a comm.
  void StartWith(const std::string& fixture, const std::string& path = std::string()) {
    path_ = path;
    const std::string text = kit::CloudPeer::FixtureText(fixture);
    ASSERT_FALSE(text.empty()) << "fixture " << fixture << " is missing";
    ASSERT_TRUE(cloud_.Start(text)) << cloud_.Error();
    token_ = SignIn();
    biz_ = BizToken(token_);
  }
  std::string Route(const std::string& comm) const { return path_ + "/" + comm; }
  Answer Call(const std::string& pathAndComm, const std::string& body) {
    return Post(cloud_, cloud_.Url() + "/" + pathAndComm + "?bizToken=" + biz_, body);
  }
  // The sizes of the pages of a list walked from the first mark: body(mark)
  // is the request, the reply's next mark (at nextKey) is followed until it
  // is the end mark; at most 20 pages.
  template <typename Body>
  std::vector<int> Walk(const std::string& pathAndComm, Body body, const std::string& first,
                        const std::string& list, const std::string& nextKey, const std::string& end) {
    std::vector<int> sizes;
    std::string mark = first;
    for (int n = 0; n < 20; ++n) {
      Answer a = Call(pathAndComm, body(mark));
      Json j(a.body);
      if (j.Get("error_code") != "0") break;
      sizes.push_back(j.Count("result." + list));
      mark = j.Get("result." + nextKey);
      if (mark == end || mark.empty()) break;
    }
    return sizes;
  }
  // The last request the peer recorded.
  kit::CloudRequest Last() const {
    std::vector<kit::CloudRequest> all = cloud_.Requests();
    return all.empty() ? kit::CloudRequest() : all.back();
  }

  std::string token_, biz_, path_;
};

// The entries of a reply list hold the keys of the reply table with its types.
inline void ExpectKeyTypes(const Json& j, const std::string& entry, const std::vector<KeyType>& keys) {
  for (const KeyType& k : keys) EXPECT_EQ(j.Type(entry + "." + k.key), k.type) << entry << "." << k.key;
}

}  // namespace cloudtest

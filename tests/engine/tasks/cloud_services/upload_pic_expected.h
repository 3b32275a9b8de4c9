// The face picture upload's body as the upload service expects it, written
// out item by item from the service's own description of it, for the tests
// to compare what the engine sends with.
#pragma once
#include <string>

namespace uploadpictest {

inline std::string ExpectedBody(const std::string& json, const std::string& picture) {
  const std::string b = "--upload-pic-by-user-boundary--";
  return "\r\n--" + b + "\r\n" + "Content-Disposition: form-data; filename=\"json\"; name=\"json\"\r\n" +
         "Content-Type: application/json\r\n" + "Content-Length: " + std::to_string(json.size()) + "\r\n" + json +
         "\r\n--" + b + "\r\n" + "Content-Disposition: form-data; filename=\"0\"; name=\"0\" \r\n" +
         "Content-Type: image/jpeg\r\n" + "Content-Length: " + std::to_string(picture.size()) + "\r\n" +
         "X-Media-Id: 0\r\n\r\n" + picture + "\r\n" + "\r\n----upload-pic-by-user-boundary----\r\n";
}

}  // namespace uploadpictest

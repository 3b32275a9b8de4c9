// The face picture upload's multipart body byte for byte, as the cloud's
// upload service reads it, for both lists; what does not fit; and the
// reading of the service's answer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_services/ipc_upload_pic_body.h"
#include "engine/tasks/cloud_services/ipc_upload_user_def_pic_task.h"
#include "tests/engine/tasks/cloud_services/upload_pic_expected.h"

namespace {

// Zeroes the whole request first, so the picture path stays empty: the body functions get the
// picture as bytes and need no file. The id is copied without a length check, so device must fit
// its field with the terminating zero; the longest used here is 64 characters.
IPCAppUploadUserDefPicInfo Info(const char* device, int32_t channel, int32_t watch, int32_t type, int32_t mode) {
  IPCAppUploadUserDefPicInfo info{};
  strcpy(info.deviceId, device);
  info.channelId = channel;
  info.watch = watch;
  info.comparisonType = type;
  info.mode = mode;
  return info;
}


// Appends both parts in the order the task sends them, JSON then picture, into one buffer whose
// length starts at 0 and grows with each part. The checks are EXPECT because a function that
// returns a value cannot use ASSERT.
std::string Build(const IPCAppUploadUserDefPicInfo& info, const std::string& picture, int32_t size = 4096) {
  std::vector<char> buffer(static_cast<size_t>(size));
  UploadPicBody body{buffer.data(), size, 0};
  EXPECT_EQ(UPLOAD_PIC_BODY_OK, UploadPicAppendJsonPart(info, &body));
  EXPECT_EQ(UPLOAD_PIC_BODY_OK,
            UploadPicAppendPicturePart(reinterpret_cast<const uint8_t*>(picture.data()),
                                       static_cast<int64_t>(picture.size()), &body));
  // Copied by length, not as a C string, since the picture may hold zero bytes.
  return std::string(body.data, static_cast<size_t>(body.length));
}

TEST(UploadPicBodyTest, TheBodyOfEitherListIsWrittenByteForByte) {
  // 14 bytes chosen to trip text handling: a zero byte, then a line break with two dashes, which
  // looks like the start of a delimiter.
  const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\0\r\n--x", 6) + "JFIF";
  struct Case {
    const char* name;
    // With mode 0 the watch value becomes isWatch. With mode 1 the row passes watch 1 and still
    // expects isWatch false, plus comparisonType written as the string "1".
    IPCAppUploadUserDefPicInfo info;
    const char* json;
  } cases[] = {
      {"the watch list", Info("ABC", 0, 1, 0, 0),
       "\r\n{\"deviceId\":\"ABC\",\"channelId\":0,\"isWatch\":true,\"mediaIdList\":[\"0\"]}\r\n"},
      {"the watch list, not watched", Info("ABC", 3, 0, 0, 0),
       "\r\n{\"deviceId\":\"ABC\",\"channelId\":3,\"isWatch\":false,\"mediaIdList\":[\"0\"]}\r\n"},
      {"a comparison list", Info("8000000000000000000000000000000000000001", 1, 1, 1, 1),
       "\r\n{\"deviceId\":\"8000000000000000000000000000000000000001\",\"channelId\":1,\"isWatch\":false,"
       "\"comparisonType\":\"1\",\"mediaIdList\":[\"0\"]}\r\n"},
      // A device id is a JSON string like any other.
      {"an id with a quote", Info("A\"B", 0, 1, 0, 0),
       "\r\n{\"deviceId\":\"A\\\"B\",\"channelId\":0,\"isWatch\":true,\"mediaIdList\":[\"0\"]}\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(uploadpictest::ExpectedBody(c.json, picture), Build(c.info, picture));
  }
  // The JSON part states its own length, both line pairs included.
  const std::string watch = Build(Info("ABC", 0, 1, 0, 0), picture);
  // The object is 67 characters, and the line breaks before and after it add 4, giving 71.
  EXPECT_NE(std::string::npos, watch.find("Content-Length: 71\r\n"));
  // The boundary's own leading dashes are part of its name. Delimiter lines in the body put two
  // more in front, so they start with four.
  EXPECT_STREQ("multipart/mixed;boundary=--upload-pic-by-user-boundary--", UploadPicContentType());
}

TEST(UploadPicBodyTest, APartThatDoesNotFitIsRefusedWhole) {
  const std::string picture(5000, '\xFF');
  // The 'q' fill is a marker: a byte that is still 'q' later was not written.
  std::vector<char> buffer(4096, 'q');
  UploadPicBody body{buffer.data(), 4096, 0};
  ASSERT_EQ(UPLOAD_PIC_BODY_OK, UploadPicAppendJsonPart(Info("ABC", 0, 1, 0, 0), &body));
  const int32_t before = body.length;
  EXPECT_EQ(UPLOAD_PIC_BODY_TOO_LARGE,
            UploadPicAppendPicturePart(reinterpret_cast<const uint8_t*>(picture.data()), 5000, &body));
  EXPECT_EQ(before, body.length);
  // The unchanged length alone would not show a part head written before the size check; the
  // marker just past the JSON part does.
  EXPECT_EQ('q', buffer[static_cast<size_t>(before)]);
  // The largest picture the task takes still fits the body with its heads.
  std::vector<char> whole(static_cast<size_t>(kUploadPicBodyBytes));
  std::vector<uint8_t> largest(static_cast<size_t>(kUploadPicMaxPictureBytes), 0xFF);
  UploadPicBody full{whole.data(), kUploadPicBodyBytes, 0};
  // A 64-character id and mode 1, which adds the comparisonType field, make the JSON part long, so
  // the largest picture is tried with little room to spare.
  ASSERT_EQ(UPLOAD_PIC_BODY_OK, UploadPicAppendJsonPart(Info(std::string(64, 'd').c_str(), 0, 1, 0, 1), &full));
  EXPECT_EQ(UPLOAD_PIC_BODY_OK, UploadPicAppendPicturePart(largest.data(), kUploadPicMaxPictureBytes, &full));
}

TEST(UploadPicBodyTest, JpegFilesAreKnownByTheirFirstBytes) {
  const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE1};
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_EQ(1, UploadPicLooksLikeJpeg(jpeg, 4));
  // The two bytes in range do match a JPEG, but they are too few to decide on.
  EXPECT_EQ(0, UploadPicLooksLikeJpeg(jpeg, 2));
  EXPECT_EQ(0, UploadPicLooksLikeJpeg(png, 4));
  EXPECT_EQ(0, UploadPicLooksLikeJpeg(nullptr, 4));
}

TEST(UploadPicBodyTest, TheAnswerIsReadFromItsObject) {
  const std::string v64(64, 'v');
  struct Case {
    const char* name;
    std::string answer;
    int32_t read, code, subCode;
    std::string visitor;
  } cases[] = {
      {"a visitor id", "{\"error_code\":0,\"result\":{\"visitorId\":\"v1\"}}", 0, 0, 0, "v1"},
      {"the object after other bytes", "--x-- {\"error_code\":0,\"result\":{\"visitorId\":\"v1\"}} --y--", 0, 0, 0,
       "v1"},
      {"a refusal", "{\"error_code\":-1}", 0, IPC_ERR_SERVER, -1, ""},
      {"a refusal keeps no id", "{\"error_code\":7,\"result\":{\"visitorId\":\"v1\"}}", 0, IPC_ERR_SERVER, 7, ""},
      {"an id of 64", "{\"error_code\":0,\"result\":{\"visitorId\":\"" + v64 + "\"}}", 0, 0, 0, v64},
      {"an id of 65 is not cut", "{\"error_code\":0,\"result\":{\"visitorId\":\"" + v64 + "w\"}}", 0, 0, 0, ""},
      {"no result", "{\"error_code\":0}", 0, 0, 0, ""},
      {"no object", "no object in this answer", -1, 0, 0, ""},
      {"braces the wrong way", "} {", -1, 0, 0, ""},
      {"no error code", "{\"result\":{\"visitorId\":\"v5\"}}", -1, 0, 0, ""},
      {"not JSON", "{error_code: 0}", -1, 0, 0, ""},
      {"empty", "", -1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new task for each row, so no id or code from an earlier answer can satisfy a later one.
    // Parsing needs neither constructor argument.
    IPCAppUploadUserDefPicByMultiPartTask task(nullptr, nullptr);
    EXPECT_EQ(c.read, task.ParseUploadPicResponse(c.answer.data(), static_cast<int32_t>(c.answer.size())));
    // On a read of -1 the row's codes are only fillers and are not compared.
    if (c.read == 0) {
      EXPECT_EQ(c.code, task.iErrorCode);
      EXPECT_EQ(c.subCode, task.iSubCode);
    }
    // Checked for unreadable answers too: the row without an error code carries "v5", and the id
    // must still stay empty.
    EXPECT_EQ(c.visitor, task.GetVisitorId());
  }
}

}  // namespace

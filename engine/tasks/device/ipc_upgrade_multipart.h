// The wire pieces of a manual firmware upload. The multipart/form-data
// body: the part head (delimiter line, part Content-Type, Content-
// Disposition with the file's name and the blank line), the file's bytes,
// then the closing delimiter; the device's upload protocol fixes the
// boundary and the field name. Its progress, and the device's answer.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define UPGRADE_BOUNDARY "--client-upgrade-boundary--"
#define UPGRADE_CONTENT_TYPE "multipart/form-data; boundary=" UPGRADE_BOUNDARY
#define UPGRADE_CLOSING "\r\n--" UPGRADE_BOUNDARY "--\r\n"
#define UPGRADE_CLOSING_LENGTH 35
#define UPGRADE_PART_HEAD_SIZE 1024
#define UPGRADE_FILE_NAME_SIZE 256

// The name the device is told: the part of path after its last '/' (the
// whole path without one). -1 (out emptied) for an empty name, or one
// holding a double quote, a backslash or a control character: inside the
// quoted header value those would end the value or start another header.
int32_t UpgradeFileName(const char* path, char* out, size_t size);

// The part head for fileName into out (UPGRADE_PART_HEAD_SIZE bytes): its
// length, or -1 when the name is refused (as above) or does not fit.
int32_t UpgradePartHead(const char* fileName, char* out, size_t size);

// The percentage of the file sent when sent bytes of the body (head
// included) have gone out: 0..100. An empty file has no size to divide by:
// 0 until the body is out (done 1), then 100.
int32_t UpgradeUploadPercent(int64_t sent, int64_t headLength, int64_t fileSize, int32_t done);

// The device's answer to the upload (a JSON object): its "error_code" into
// *code and, for 0, its "wait_time" (30 when absent or negative) into
// *waitSeconds. -1 for an answer that is no JSON object or has no numeric
// "error_code".
int32_t UpgradeReadUploadAnswer(const char* data, size_t length, int32_t* code, int32_t* waitSeconds);

// The installer file the stand-in update cloud serves: bytes made from
// their offset, so a file of any size is served without being held, and its
// MD5 computed once per size.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace updatecloud {

// The installer's bytes [offset, offset + n) into out.
void InstallerBytes(int64_t offset, char* out, size_t n);
// The installer of size bytes, whole (for tests that compare files).
std::string InstallerContent(int64_t size);
// MD5 of the installer of size bytes, 32 lower-case hex digits.
std::string InstallerMd5(int64_t size);
// An MD5 text that differs from md5 in every digit.
std::string WrongMd5(const std::string& md5);

}  // namespace updatecloud

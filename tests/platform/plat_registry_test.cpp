/*
 * Exercises the file-backed registry calls: values and keys are written, read and deleted, and
 * some tests write or read the files directly to pin the format from outside. The fixture points
 * ORVEX_REGISTRY_ROOT at a temp folder before each test, so a hive becomes a folder such as
 * HKEY_CURRENT_USER and a key becomes folders nested in it. The size given to a read goes in as
 * the room available and comes out as the bytes stored or needed.
 */
#include <gtest/gtest.h>

#include "platform/plat_registry.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_result.h"

namespace {

using kit::ReadFile;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("ORVEX_REGISTRY_ROOT", root_.c_str(), 1); }
  void TearDown() override { unsetenv("ORVEX_REGISTRY_ROOT"); }
  // Must stay declared before root_, because members are initialised in declaration order and
  // root_ takes its path from here.
  kit::TempDir tmp_{"orvex-reg-"};
  std::string root_ = tmp_.Path();
};

const char kKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvex Config Tool";

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  struct Case {
    const char* name;
    int type;
    std::string data;
  };
  uint32_t dw = 0xDEADBEEF;
  uint64_t qw = 0x0123456789ABCDEFull;
  // The odd name and text hold blanks, line breaks, @ and % because the file separates fields by
  // blanks, ends values at line breaks, writes @ for the empty name and escapes with %. The blob
  // is given its length of 4, since its first byte is zero and would otherwise end the string at
  // once.
  const Case cases[] = {
      {"InstallLocation", PLAT_REG_SZ, "/opt/Korvat/Orvex Config Tool 100%"},
      {"", PLAT_REG_SZ, "default value"},
      {"odd @name-with %", PLAT_REG_SZ, "line1\nline2\t\xC3\xA9 -@"},
      {"Empty", PLAT_REG_SZ, ""},
      {"Count", PLAT_REG_DWORD, std::string((const char*)&dw, 4)},
      {"Big", PLAT_REG_QWORD, std::string((const char*)&qw, 8)},
      {"Blob", PLAT_REG_BINARY, std::string("\x00\x01\xFF\x7F", 4)},
      {"EmptyBlob", PLAT_REG_BINARY, ""},
  };
  for (const auto& c : cases)
    ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, kKey, c.name, c.type, c.data.data(), c.data.size()), 0)
        << c.name;
  for (const auto& c : cases) {
    char buf[256];
    size_t size = sizeof buf;
    int type = 0;
    ASSERT_EQ(PlatRegGetValue(PLAT_REG_HKLM, kKey, c.name, &type, buf, &size), 0) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // Text comes back with a closing zero that counts in the size: "default value" has 13
    // characters and reads as 14 bytes, while the empty blob reads as 0.
    size_t expect = c.data.size() + (c.type == PLAT_REG_SZ ? 1 : 0);
    ASSERT_EQ(size, expect) << c.name;
    EXPECT_EQ(std::string(buf, c.data.size()), c.data) << c.name;
    if (c.type == PLAT_REG_SZ) {
      EXPECT_EQ(buf[c.data.size()], 0);
    }
  }
}

// The file is read by the uninstaller: its exact text is the contract.
TEST_F(RegistryTest, FileFormatIsTheDocumentedOne) {
  uint32_t dw = 7;
  const char blob[] = {0x0A, (char)0xB0};
  // The three calls spell one key with backslashes, with slashes, and with doubled and outer
  // separators, so their values must land in one file, in the order written.
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCU, "Software\\Korvat\\QZWIPC", "", PLAT_REG_SZ, "a b", 3), 0);
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCU, "Software/Korvat/QZWIPC", "Lang-1", PLAT_REG_DWORD, &dw, 4), 0);
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCU, "\\Software\\\\Korvat\\QZWIPC\\", "b", PLAT_REG_BINARY, blob, 2), 0);
  EXPECT_EQ(ReadFile(root_ + "/HKEY_CURRENT_USER/Software/Korvat/QZWIPC/.values"),
            "ORVEX-REGISTRY 1\nsz @ a%20b\ndword Lang%2D1 7\nbinary b 0ab0\n");
}

TEST_F(RegistryTest, ReadsAFileWrittenByAnotherProgram) {
  std::string dir = root_ + "/HKEY_LOCAL_MACHINE/SOFTWARE/X";
  ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
  // Both kinds of line ending are mixed, and the garbage line must not cost the lines after it.
  // The number is 2^64 - 1, too large for a signed 64-bit parse.
  std::ofstream(dir + "/.values") << "ORVEX-REGISTRY 1\r\nsz Path C:%5CTool%20Dir\r\n"
                                  << "garbage line\nqword Q 18446744073709551615\nsz Path /new\n";
  char buf[64];
  size_t size = sizeof buf;
  ASSERT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "SOFTWARE\\X", "Path", nullptr, buf, &size), 0);
  EXPECT_STREQ(buf, "/new");  // the last line of a name wins
  uint64_t q = 0;
  size = sizeof q;
  int type = 0;
  ASSERT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "SOFTWARE\\X", "Q", &type, &q, &size), 0);
  EXPECT_EQ(type, PLAT_REG_QWORD);
  EXPECT_EQ(q, UINT64_MAX);
}

TEST_F(RegistryTest, MissingSmallBufferAndBadArguments) {
  char buf[4];
  size_t size = sizeof buf;
  EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "A\\B", "v", nullptr, buf, &size), PLAT_ERR_NOT_FOUND);
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKLM, "A\\B", "v", PLAT_REG_SZ, "hello", 5), 0);
  EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "A\\B", "w", nullptr, buf, &size), PLAT_ERR_NOT_FOUND);
  // "hello" needs 5 + 1 = 6 bytes and the buffer has 4, so the call fails but still reports 6. A
  // null buffer, as below, asks for the size alone and succeeds.
  EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "A\\B", "v", nullptr, buf, &size), PLAT_ERR_NO_ROOM);
  EXPECT_EQ(size, 6u);
  size = 0;
  EXPECT_EQ(PlatRegGetValue(PLAT_REG_HKLM, "A\\B", "v", nullptr, nullptr, &size), 0);
  EXPECT_EQ(size, 6u);
  uint32_t dw = 1;
  EXPECT_EQ(PlatRegSetValue(PLAT_REG_HKLM, "A", "d", PLAT_REG_DWORD, &dw, 2), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatRegSetValue(PLAT_REG_HKLM, "A", "d", 99, &dw, 4), PLAT_ERR_FAILED);
  EXPECT_EQ(PlatRegSetValue(7, "A", "d", PLAT_REG_DWORD, &dw, 4), PLAT_ERR_FAILED);
  // A ".." part would climb out of the root, and a part with a leading dot could clash with the
  // .values file in a key's folder. For such paths KeyExists answers 0, not an error code.
  for (const char* bad : {"", "\\", "..\\escape", "A\\.hidden", "A\\b\x01"}) {
    EXPECT_EQ(PlatRegCreateKey(PLAT_REG_HKLM, bad), PLAT_ERR_FAILED) << bad;
    EXPECT_EQ(PlatRegKeyExists(PLAT_REG_HKLM, bad), 0) << bad;
  }
  EXPECT_EQ(PlatRegCreateKey(PLAT_REG_HKLM, nullptr), PLAT_ERR_FAILED);
}

TEST_F(RegistryTest, DeletesValuesKeysAndTrees) {
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCR, "OrvexConfig\\shell\\open", "", PLAT_REG_SZ, "x", 1), 0);
  ASSERT_EQ(PlatRegSetValue(PLAT_REG_HKCR, "OrvexConfig", "URL Protocol", PLAT_REG_SZ, "", 0), 0);
  EXPECT_EQ(PlatRegDeleteValue(PLAT_REG_HKCR, "OrvexConfig", "URL Protocol"), 0);
  EXPECT_EQ(PlatRegDeleteValue(PLAT_REG_HKCR, "OrvexConfig", "URL Protocol"), PLAT_ERR_NOT_FOUND);
  EXPECT_EQ(PlatRegDeleteKey(PLAT_REG_HKCR, "OrvexConfig"), PLAT_ERR_FAILED);  // has subkeys
  // This key still holds its default value, so only subkeys block a delete. The parent "shell",
  // which came into being with the first write, stays.
  EXPECT_EQ(PlatRegDeleteKey(PLAT_REG_HKCR, "OrvexConfig\\shell\\open"), 0);
  EXPECT_EQ(PlatRegKeyExists(PLAT_REG_HKCR, "OrvexConfig\\shell\\open"), 0);
  EXPECT_EQ(PlatRegKeyExists(PLAT_REG_HKCR, "OrvexConfig\\shell"), 1);

  // A link inside the tree is removed, never followed.
  std::string outside = root_ + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  std::ofstream(outside + "/keep") << "x";
  ASSERT_EQ(symlink(outside.c_str(), (root_ + "/HKEY_CLASSES_ROOT/OrvexConfig/shell/link").c_str()), 0);
  EXPECT_EQ(PlatRegDeleteTree(PLAT_REG_HKCR, "OrvexConfig"), 0);
  EXPECT_EQ(PlatRegKeyExists(PLAT_REG_HKCR, "OrvexConfig"), 0);
  EXPECT_EQ(access((outside + "/keep").c_str(), F_OK), 0);
  EXPECT_EQ(PlatRegDeleteTree(PLAT_REG_HKCR, "OrvexConfig"), PLAT_ERR_NOT_FOUND);
}

}  // namespace

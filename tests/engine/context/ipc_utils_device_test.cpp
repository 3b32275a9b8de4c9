// Device model types, onboarding codes and device password encryption.
#include <gtest/gtest.h>

#include "engine/context/ipc_utils_device.h"

#include <string.h>

#include <string>

#include "tests/kit/rsa_key_pair.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

// The whole text is compared without regard to case. "IPCAMERA" does not match on its first
// letters, and a leading blank is not trimmed.
TEST(DeviceType, TextsGiveKinds) {
  struct Case {
    const char* text;
    int32_t kind;
  } cases[] = {{"ipc", 0},
               {"IPCAMERA", -1},
               {"rorir.nvr", 1},
               {"Rorir.IPCam", 0},
               {"talquin.surveillancecamera", 0},
               {"TALQUIN.NETWORKVIDEORECORDER", 1},
               {"AccessControlDevice", 0},
               {"CameraDisplayer", 3},
               {"doorbellcamera", 4},
               {"", -1},
               {" IPC", -1},
               {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(IPCUtils::DeviceTypeToKind(c.text), c.kind) << (c.text ? c.text : "null");
  // A text too long for the 64-byte buffer matches nothing.
  std::string longText(70, 'I');
  EXPECT_EQ(IPCUtils::DeviceTypeToKind(longText.c_str()), -1);
}

TEST(DeviceType, SplitStreamType) {
  // The sub value repeats the type, while the flag is a mapping of its own: type 3 gives flag 1
  // and type 4 gives flag 0. Types outside 0 to 4 are refused.
  struct Case {
    int32_t type, result, flag, sub;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 2}, {3, 0, 1, 3}, {4, 0, 0, 4}, {5, -1, -1, -1}, {-1, -1, -1, -1}};
  for (const Case& c : cases) {
    // 99 is expected in no row, so both outputs must be written, also on a refusal, where they
    // become -1.
    int32_t flag = 99, sub = 99;
    EXPECT_EQ(IPCUtils::SplitStreamType(&flag, &sub, c.type), c.result) << c.type;
    EXPECT_EQ(flag, c.flag) << c.type;
    EXPECT_EQ(sub, c.sub) << c.type;
  }
  // Either output may be null; the type is still checked.
  EXPECT_EQ(IPCUtils::SplitStreamType(nullptr, nullptr, 3), 0);
}

// "QZ1", a 16-character id, then characters 19 to 22.
std::string Code(const char* tail) { return std::string("QZ1") + "ABCDEF0123456789" + tail; }

TEST(OnboardCode, Characters) {
  // The first tail character is the model digit, with 9 and letters giving -1. The second decides
  // the kind if it is A or B; otherwise the digit does, so "7B00" gives 1 but "7070" gives 4. The
  // third decides both band and password: in "6CA0" the A gives band 2 and password 0, and in
  // "3XD0" the D gives band 0 and password 1. An unknown third character such as G gives band -1
  // and password 1.
  struct Case {
    const char* tail;
    int32_t digit, kind, band, password;
  } cases[] = {
      {"0000", 0, 0, 0, -1}, {"1010", 1, 0, 0, 0},  {"2020", 2, 0, 0, 0},  {"3030", 3, 0, 0, 1},
      {"4040", 4, 0, 0, 1},  {"5050", 5, 0, 1, 0},  {"6060", 6, 1, 1, 0},  {"7070", 7, 4, 1, 1},
      {"8080", 8, 3, 1, 1},  {"9090", -1, 0, 2, 0}, {"0A00", 0, 1, 0, -1}, {"7B00", 7, 1, 0, -1},
      {"6CA0", 6, 1, 2, 0},  {"1XB0", 1, 0, 2, 1},  {"2XC0", 2, 0, 2, 1},  {"3XD0", 3, 0, 0, 1},
      {"3XF0", 3, 0, 0, 1},  {"3XG0", 3, 0, -1, 1}, {"a0a0", -1, 0, -1, 1},
  };
  for (const Case& c : cases) {
    std::string code = Code(c.tail);
    // 3 characters of prefix, 16 of id and 4 of tail.
    ASSERT_EQ(code.size(), 23u);
    EXPECT_EQ(IPCUtils::CheckOnboardCode(code.c_str()), 0) << c.tail;
    EXPECT_EQ(IPCUtils::OnboardCodeBrand(code.c_str()), 1) << c.tail;
    EXPECT_EQ(IPCUtils::OnboardCodeModelDigit(code.c_str()), c.digit) << c.tail;
    EXPECT_EQ(IPCUtils::OnboardCodeDeviceKind(code.c_str()), c.kind) << c.tail;
    EXPECT_EQ(IPCUtils::OnboardCodeBandClass(code.c_str()), c.band) << c.tail;
    EXPECT_EQ(IPCUtils::OnboardCodeNeedsPassword(code.c_str()), c.password) << c.tail;
  }
}

TEST(OnboardCode, TextsThatAreNoCode) {
  // One character too few, one too many, another digit in the prefix, the prefix in lower case and
  // no text. The readers refuse these themselves, so they need no check beforehand.
  std::string texts[] = {Code("123"), Code("12345"), "QZ2ABCDEF01234567891010", "qz1ABCDEF01234567891010", ""};
  for (const std::string& t : texts) {
    EXPECT_EQ(IPCUtils::CheckOnboardCode(t.c_str()), -1) << t;
    EXPECT_EQ(IPCUtils::OnboardCodeBrand(t.c_str()), -1) << t;
    EXPECT_EQ(IPCUtils::OnboardCodeModelDigit(t.c_str()), -1) << t;
    EXPECT_EQ(IPCUtils::OnboardCodeDeviceKind(t.c_str()), -1) << t;
    EXPECT_EQ(IPCUtils::OnboardCodeBandClass(t.c_str()), -1) << t;
    EXPECT_EQ(IPCUtils::OnboardCodeNeedsPassword(t.c_str()), -1) << t;
  }
  EXPECT_EQ(IPCUtils::CheckOnboardCode(nullptr), -1);
  EXPECT_EQ(IPCUtils::OnboardCodeNeedsPassword(nullptr), -1);
}

TEST(OnboardCode, MakeAndReadBack) {
  char code[IPC_ONBOARD_CODE_BYTES];
  ASSERT_EQ(IPCUtils::MakeOnboardCode(code, "ABCDEF0123456789"), 0);
  EXPECT_STREQ(code, "QZ1ABCDEF01234567890000");
  EXPECT_EQ(IPCUtils::CheckOnboardCode(code), 0);
  char id[IPC_ONBOARD_ID_BYTES];
  ASSERT_EQ(IPCUtils::OnboardCodeToId(id, code), 0);
  EXPECT_STREQ(id, "ABCDEF0123456789");

  // The code is the prefix, the id and "0000", cut at 23 characters. With a 17-character id the X
  // takes the place of the model digit and one zero falls away.
  ASSERT_EQ(IPCUtils::MakeOnboardCode(code, "ABCDEF0123456789X"), 0);
  EXPECT_STREQ(code, "QZ1ABCDEF0123456789X000");
  EXPECT_EQ(IPCUtils::CheckOnboardCode(code), 0);
  // A short id is not refused here, although the result is no valid code. A caller that needs one
  // has to ask CheckOnboardCode.
  ASSERT_EQ(IPCUtils::MakeOnboardCode(code, "SHORT"), 0);
  EXPECT_STREQ(code, "QZ1SHORT0000");
  EXPECT_EQ(IPCUtils::CheckOnboardCode(code), -1);
  // An id that could never make a code is refused, not written past out.
  EXPECT_EQ(IPCUtils::MakeOnboardCode(code, "ABCDEF0123456789XY"), -1);
  // The refusal also empties the output, so the code from the call before does not remain.
  EXPECT_STREQ(code, "");
  EXPECT_EQ(IPCUtils::MakeOnboardCode(code, nullptr), -1);
  EXPECT_EQ(IPCUtils::MakeOnboardCode(nullptr, "ABCDEF0123456789"), -1);
}

TEST(OnboardCode, IdOfLongAndShortTexts) {
  char id[IPC_ONBOARD_ID_BYTES];
  // 23 characters of code and 233 of filler make 256, the longest text accepted. What follows the
  // id does not matter here.
  std::string longest = Code("1010") + std::string(IPC_ONBOARD_CODE_TEXT_MAX - 23, 'x');
  ASSERT_EQ(longest.size(), 256u);
  ASSERT_EQ(IPCUtils::OnboardCodeToId(id, longest.c_str()), 0);
  EXPECT_STREQ(id, "ABCDEF0123456789");
  EXPECT_EQ(IPCUtils::OnboardCodeToId(id, (longest + "x").c_str()), -1);
  EXPECT_STREQ(id, "");
  // Three characters of prefix and sixteen of id at least.
  EXPECT_EQ(IPCUtils::OnboardCodeToId(id, "QZ1ABCDEF012345678"), -1);
  // 19 characters are enough to read the id, while CheckOnboardCode wants the full 23.
  EXPECT_EQ(IPCUtils::OnboardCodeToId(id, "QZ1ABCDEF0123456789"), 0);
  EXPECT_EQ(IPCUtils::OnboardCodeToId(id, nullptr), -1);
}

using kit::PemKeyPair;

// Gives the tests two RSA key pairs and clears both device keys after each test.
class DeviceKeys : public ::testing::Test {
 protected:
  // The pairs are made once for the suite because generating RSA keys is slow. The tests only read
  // them.
  static void SetUpTestSuite() {
    first = new PemKeyPair(kit::MakeRsaKeyPair());
    second = new PemKeyPair(kit::MakeRsaKeyPair());
  }
  static void TearDownTestSuite() {
    delete first;
    delete second;
  }
  void SetUp() override {
    // A failed assertion here skips the test body, which would otherwise run with an empty key.
    ASSERT_FALSE(first->publicPem.empty());
    ASSERT_FALSE(second->publicPem.empty());
  }
  void TearDown() override {
    // The keys are kept in IPCUtils and not in the fixture, so they would carry over.
    // RefusedInputs depends on starting with none set.
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCUtils::SetDevicePublicKey(1, nullptr);
  }
  // Decrypts a Base64 ciphertext with a private key; the plain text or "".
  static std::string Decrypt(const std::string& privatePem, const char* cipher) {
    char plain[RSA_PLAIN_MAX + 1] = {};
    // A negative result means the text could not be decrypted and becomes "". Otherwise the result
    // is the plain length, used here in place of a terminator.
    int32_t n = RsaPrivateDecrypt(privatePem.c_str(), cipher, static_cast<int32_t>(strlen(cipher)), plain);
    return n < 0 ? std::string() : std::string(plain, static_cast<size_t>(n));
  }
  static PemKeyPair* first;
  static PemKeyPair* second;
};
// Static members declared in the class need this one definition outside it to link.
PemKeyPair* DeviceKeys::first = nullptr;
PemKeyPair* DeviceKeys::second = nullptr;

TEST_F(DeviceKeys, RoundTripWithEachKey) {
  ASSERT_EQ(IPCUtils::SetDevicePublicKey(0, first->publicPem.c_str()), 0);
  ASSERT_EQ(IPCUtils::SetDevicePublicKey(1, second->publicPem.c_str()), 0);
  const char password[] = "s3cret-Pa55";
  char out[IPC_DEVICE_CIPHER_BYTES];
  // A 1024-bit key gives a block of 128 bytes, and Base64 turns that into 43 groups of 4
  // characters, 172 in all.
  ASSERT_EQ(IPCUtils::RsaEncryptWithDeviceKey(password, static_cast<int32_t>(strlen(password)), out), 172);
  EXPECT_EQ(Decrypt(first->privatePem, out), password);
  // The other private key gets nothing out, which shows which of the two keys the call used.
  EXPECT_EQ(Decrypt(second->privatePem, out), "");
  ASSERT_EQ(IPCUtils::RsaEncryptWithDeviceKey2(password, static_cast<int32_t>(strlen(password)), out), 172);
  EXPECT_EQ(Decrypt(second->privatePem, out), password);
  EXPECT_EQ(Decrypt(first->privatePem, out), "");
  // The longest block a 1024-bit key carries.
  std::string longest(RSA_PLAIN_MAX, 'p');
  // The cipher text is a single block whatever the length of the input, so this also gives 172.
  ASSERT_EQ(IPCUtils::RsaEncryptWithDeviceKey(longest.c_str(), RSA_PLAIN_MAX, out), 172);
  EXPECT_EQ(Decrypt(first->privatePem, out), longest);
}

TEST_F(DeviceKeys, RefusedInputs) {
  // The old text shows that a refused call empties the output.
  char out[IPC_DEVICE_CIPHER_BYTES] = "stale";
  // No key set: nothing is encrypted.
  EXPECT_EQ(IPCUtils::HasDevicePublicKey(0), 0);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey("pw", 2, out), -1);
  EXPECT_STREQ(out, "");
  ASSERT_EQ(IPCUtils::SetDevicePublicKey(0, first->publicPem.c_str()), 0);
  EXPECT_EQ(IPCUtils::HasDevicePublicKey(0), 1);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey2("pw", 2, out), -1);  // the second is still unset
  // One byte more than a block can carry is refused, not cut or split over two blocks.
  std::string tooLong(RSA_PLAIN_MAX + 1, 'p');
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey(tooLong.c_str(), RSA_PLAIN_MAX + 1, out), -1);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey("pw", 0, out), -1);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey(nullptr, 2, out), -1);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey("pw", 2, nullptr), -1);
  // A key text that is no key.
  ASSERT_EQ(IPCUtils::SetDevicePublicKey(1, "not a key"), 0);
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey2("pw", 2, out), -1);
  EXPECT_STREQ(out, "");
  // Settings outside the two keys or too long change nothing.
  EXPECT_EQ(IPCUtils::SetDevicePublicKey(2, first->publicPem.c_str()), -1);
  EXPECT_EQ(IPCUtils::SetDevicePublicKey(-1, first->publicPem.c_str()), -1);
  EXPECT_EQ(IPCUtils::SetDevicePublicKey(0, std::string(RSA_PUBLIC_KEY_TEXT_MAX + 1, 'k').c_str()), -1);
  // The first key still works, so the refused settings above did not replace or clear it.
  EXPECT_EQ(IPCUtils::RsaEncryptWithDeviceKey("pw", 2, out), 172);
}

}  // namespace

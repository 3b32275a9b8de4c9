/*
 * Tests NvramStore, a key-value store over a QZSqlite file that composes keys from a prefix and
 * encrypts chosen values. Writes to a key matched by an on-write pattern are RSA-encrypted with
 * the public key, and matching reads are decrypted with the private one. The fixture opens a fresh
 * file for each test, and Protect installs the keys and patterns where encryption is wanted. Going
 * straight to the backend bypasses both prefix and encryption, which is how the tests see what is
 * really stored and plant old clear values.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/nvram_store.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/nvram_key_pair.h"

namespace {

struct KeyPair {
  char pub[NVRAM_PUBLIC_KEY_SIZE];
  char priv[NVRAM_PRIVATE_KEY_SIZE];
};

// One pair per test program: generation is the slow part.
const KeyPair& TestKeys() {
  // A function-local static is initialised once, on first use, so the lambda generates the pair a
  // single time however many tests ask for it.
  static KeyPair keys = [] {
    KeyPair k;
    EXPECT_EQ(NvramKeyPairGenerate(k.pub, sizeof(k.pub), k.priv, sizeof(k.priv)), 0);
    return k;
  }();
  return keys;
}

// A pattern names the start and the end of a key, so "Offline/Dev" with "Password" covers
// Offline/Dev0/Password. Writing and reading are separate rows, and a key that should be both
// encrypted and decrypted needs the two.
const NvramCryptPattern kNormal[] = {
    {"Offline/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"Offline/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"login", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"login", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
};
// The count is kept by hand and must follow the number of rows in kNormal.
const NvramCryptPatternSet kNormalSet = {4, kNormal};

class NvramStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir + "/appconfig.db";
    ASSERT_EQ(store.Open(path.c_str()), 0);
  }
  void TearDown() override { store.Close(); }
  // An ASSERT failing in here only leaves this helper; the calling test goes on.
  void Protect() {
    ASSERT_EQ(store.SetPublicKey(TestKeys().pub), 0);
    ASSERT_EQ(store.SetPrivateKey(TestKeys().priv), 0);
    store.SetCryptPatterns(&kNormalSet);
  }
  // Takes the full stored key, since the store's prefix is not applied. The buffer starts out
  // empty, so a read that writes nothing gives an empty string.
  std::string Raw(const char* key) {
    char out[QZSQLITE_TEXT_SIZE] = "";
    QZSqlite::GetString(out, sizeof(out), key, store.GetBackend());
    return out;
  }
  kit::TempDir tmp_{"nvram-"};
  std::string dir = tmp_.Path();
  std::string path;
  NvramStore store;
};

TEST_F(NvramStoreTest, KeysComposeFromThePrefix) {
  // A leading slash makes a key absolute: with prefix "a", "b" is stored as "a/b" but "/b" as
  // plain "b". Reading through the backend proves the stored name.
  struct Case {
    const char* prefix;
    const char* key;
    const char* stored;
  } cases[] = {{"a", "b", "a/b"}, {"a", "/b", "b"}, {"", "b", "b"}, {"x/y", "z", "x/y/z"}};
  for (const Case& c : cases) {
    store.SetPrefix(c.prefix);
    ASSERT_EQ(store.SetInt(5, c.key), 0);
    int32_t v = 0;
    EXPECT_EQ(QZSqlite::GetInt(&v, c.stored, store.GetBackend()), 0) << c.stored;
    EXPECT_EQ(v, 5);
  }
  store.SetPrefix("win");
  store.AppendPrefix("main");
  EXPECT_STREQ(store.GetPrefix(), "win/main");
  // The slash bypasses the "win/main" prefix and does not count towards the length: NVRAM_KEY_MAX
  // + 1 characters are refused, exactly NVRAM_KEY_MAX are accepted.
  std::string tooLong(NVRAM_KEY_MAX + 1, 'k');
  EXPECT_EQ(store.SetInt(1, ("/" + tooLong).c_str()), -1);
  EXPECT_EQ(store.SetInt(1, ("/" + tooLong.substr(1)).c_str()), 0);
}

TEST_F(NvramStoreTest, UpsertTouchesOnlyItsOwnColumnAndKey) {
  // One key is the beginning of the other, so an update that matched by prefix instead of the
  // whole key would change both.
  ASSERT_EQ(store.SetInt(12, "serviceID12"), 0);
  ASSERT_EQ(store.SetInt(1, "serviceID1"), 0);
  ASSERT_EQ(store.SetInt(2, "serviceID1"), 0);
  int32_t v = 0;
  ASSERT_EQ(store.GetInt(&v, "serviceID1"), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(store.GetInt(&v, "serviceID12"), 0);
  EXPECT_EQ(v, 12);
  // SetString keeps the integer; SetBlob removes both.
  ASSERT_EQ(store.SetString("text", "serviceID1"), 0);
  ASSERT_EQ(store.GetInt(&v, "serviceID1"), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(store.SetBlob("b", 1, "serviceID1"), 0);
  ASSERT_EQ(store.GetInt(&v, "serviceID1"), 0);
  EXPECT_EQ(v, 0);
  // A key stored only as text reads as integer 0.
  ASSERT_EQ(store.SetString("s", "onlytext"), 0);
  v = 9;
  ASSERT_EQ(store.GetInt(&v, "onlytext"), 0);
  EXPECT_EQ(v, 0);
  // Missing keys leave the outputs alone.
  v = 77;
  EXPECT_EQ(store.GetInt(&v, "missing"), -1);
  EXPECT_EQ(v, 77);
  char buf[8] = "keep";
  EXPECT_EQ(store.GetString(buf, sizeof(buf), "missing"), -1);
  EXPECT_STREQ(buf, "keep");
  uint64_t u = 0;
  // This value is too large for a signed 64-bit integer, so it shows that the upper half of the
  // unsigned range survives storage.
  ASSERT_EQ(store.SetUInt64(UINT64_MAX - 1, "u"), 0);
  ASSERT_EQ(store.GetUInt64(&u, "u"), 0);
  EXPECT_EQ(u, UINT64_MAX - 1);
}

TEST_F(NvramStoreTest, CutTextAndOverlongValues) {
  ASSERT_EQ(store.SetString("abcdef", "s"), 0);
  char small[4];
  // A result of 1 reports a cut value: four bytes hold "abc" and the terminator. The overlong
  // write below fails without touching the old value.
  EXPECT_EQ(store.GetString(small, sizeof(small), "s"), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(store.SetString(std::string(173, 'x').c_str(), "s"), -1);
  EXPECT_EQ(Raw("s"), "abcdef");
}

TEST_F(NvramStoreTest, DeleteByPrefixLeavesSiblingsThatContinueTheName) {
  for (const char* k : {"Dev1/Name", "Dev1/Password", "Dev1", "Dev12/Name", "Dev12"}) ASSERT_EQ(store.SetInt(1, k), 0);
  store.SetPrefix("Online");
  ASSERT_EQ(store.SetInt(1, "Dev1/x"), 0);
  // The delete removes Dev1 and what lies below "Dev1/", three of the first five rows. The count
  // goes by the plain beginning of the name, so it still finds the two Dev12 rows.
  ASSERT_EQ(store.DeleteByPrefix("/Dev1"), 0);
  EXPECT_EQ(store.CountKeysWithPrefix("/Dev1"), 2);  // Dev12 and Dev12/Name
  EXPECT_EQ(store.CountKeysMatching("/Dev12", "Name"), 1);
  EXPECT_EQ(store.CountKeysWithPrefix("Dev1"), 1);  // Online/Dev1/x untouched
}

TEST_F(NvramStoreTest, ProtectedValuesAreCipherOnDiskAndPlainWhenRead) {
  Protect();
  store.SetPrefix("Offline/Dev0");
  // The quote in the password would end an SQL string literal early, so it also checks that values
  // are passed to the database intact.
  ASSERT_EQ(store.SetString("s3cr3t'pw", "Password"), 0);
  std::string onDisk = Raw("Offline/Dev0/Password");
  EXPECT_EQ(onDisk.size(), 172u);
  EXPECT_EQ(onDisk.find("s3cr3t"), std::string::npos);
  char out[64];
  ASSERT_EQ(store.GetString(out, sizeof(out), "Password"), 0);
  EXPECT_STREQ(out, "s3cr3t'pw");
  char small[4];
  // The value is decrypted in full before it is cut to the caller's buffer.
  EXPECT_EQ(store.GetString(small, sizeof(small), "Password"), 1);
  EXPECT_STREQ(small, "s3c");
  // Unprotected keys beside it are stored in clear.
  ASSERT_EQ(store.SetString("cam", "Name"), 0);
  EXPECT_EQ(Raw("Offline/Dev0/Name"), "cam");
  // 116 characters fit one block with the terminator; 117 do not, and
  // nothing is written in clear.
  EXPECT_EQ(store.SetString(std::string(116, 'p').c_str(), "Password"), 0);
  EXPECT_EQ(store.SetString(std::string(117, 'p').c_str(), "Password"), -1);
  // The refused write leaves the 116 characters of the earlier one in place. The 64-byte buffer
  // takes 63 of them, hence the result 1.
  ASSERT_EQ(store.GetString(out, sizeof(out), "Password"), 1);
  EXPECT_EQ(std::string(out), std::string(63, 'p'));
}

TEST_F(NvramStoreTest, WithoutKeysProtectedWritesFailAndOldClearValuesRead) {
  store.SetCryptPatterns(&kNormalSet);
  // Patterns are set but no keys, so the write is refused rather than falling back to clear text.
  EXPECT_EQ(store.SetString("pw", "/login/password"), -1);
  EXPECT_EQ(store.CountKeysWithPrefix("/login"), 0);
  // Planted through the backend, as the store itself would refuse it. A stored value that is not
  // cipher text is returned as it is.
  ASSERT_EQ(QZSqlite::InsertString("clear", "login/password", store.GetBackend()), 0);
  char out[32];
  ASSERT_EQ(store.GetString(out, sizeof(out), "/login/password"), 0);
  EXPECT_STREQ(out, "clear");
  const char* keys[2] = {"login/password", "other"};
  const char* values[2] = {"x", "y"};
  EXPECT_EQ(store.SetStringBatch(values, keys, 2), -1);
  int32_t found[2];
  QZSqliteText texts[2];
  // Only the planted row is found: "other" needs no encryption, yet it was not written either,
  // because the batch succeeds or fails as a whole.
  ASSERT_EQ(store.GetStringBatch(texts, found, keys, 2), 1);
  EXPECT_STREQ(texts[0], "clear");  // the failed batch wrote nothing
}

TEST_F(NvramStoreTest, BatchesAndListsEncryptAndDecrypt) {
  Protect();
  const char* keys[3] = {"login/password", "login/user", "Offline/Dev3/Password"};
  const char* values[3] = {"p1", "u1", "p3"};
  ASSERT_EQ(store.SetStringBatch(values, keys, 3), 0);
  EXPECT_EQ(Raw("login/user"), "u1");
  EXPECT_EQ(Raw("login/password").size(), 172u);
  QZSqliteText texts[3];
  int32_t found[3];
  ASSERT_EQ(store.GetStringBatch(texts, found, keys, 3), 3);
  for (int i = 0; i < 3; i++) EXPECT_STREQ(texts[i], values[i]);

  // A list pattern covers keys with an index between its two parts, so the second entry is stored
  // as Online/Dev1/Password.
  const NvramCryptPattern list[] = {{"Online/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_WRITE},
                                    {"Online/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ}};
  const NvramCryptPatternSet listSet = {2, list};
  store.SetCryptPatterns(&listSet);
  const char* pw[2] = {"a", "b"};
  ASSERT_EQ(store.SetStringList(pw, "Online/Dev", "Password", 2), 0);
  EXPECT_EQ(Raw("Online/Dev1/Password").size(), 172u);
  // Three entries are asked for but only indexes 0 and 1 exist, and the result is the number
  // found.
  ASSERT_EQ(store.GetStringList(texts, found, "Online/Dev", "Password", 3), 2);
  EXPECT_STREQ(texts[0], "a");
  EXPECT_STREQ(texts[1], "b");
}

TEST_F(NvramStoreTest, IntListsSkipGaps) {
  for (int i : {0, 2, 4}) {
    char key[32];
    snprintf(key, sizeof(key), "/Ch%d/Port", i);
    ASSERT_EQ(store.SetInt(100 + i, key), 0);
  }
  int32_t values[5];
  int32_t found[5];
  // Results are packed to the front and found keeps the original index: the value at position 1 is
  // 102 and comes from Ch2. A caller must use found, not the position, to tell which entry it has.
  ASSERT_EQ(store.GetIntList(values, found, "Ch", "Port", 5), 3);
  EXPECT_EQ(values[0], 100);
  EXPECT_EQ(values[1], 102);
  EXPECT_EQ(values[2], 104);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(found[1], 2);
  EXPECT_EQ(found[2], 4);
}

TEST_F(NvramStoreTest, MigrationEncryptsOldClearValuesUnderTheirOwnIndex) {
  // An old file: device rows with clear passwords, index 1 missing.
  QZSqlite* b = store.GetBackend();
  ASSERT_EQ(QZSqlite::InsertString("pw0", "Offline/Dev0/Password", b), 0);
  ASSERT_EQ(QZSqlite::InsertString("pw2", "Offline/Dev2/Password", b), 0);
  ASSERT_EQ(QZSqlite::InsertInt(5, "Offline/Dev2/Port", b), 0);
  ASSERT_EQ(QZSqlite::InsertString("single", "login/password", b), 0);
  // 150 characters exceed the 116 that fit into one cipher block, so migration has to pass over
  // this row without failing.
  ASSERT_EQ(QZSqlite::InsertString(std::string(150, 'L').c_str(), "Offline/Dev3/Password", b), 0);
  store.SetPublicKey(TestKeys().pub);
  store.SetPrivateKey(TestKeys().priv);
  const NvramCryptPattern migration[] = {
      {"Offline/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ},
      {"login/password", "", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
      {"Offline/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_WRITE},  // skipped
  };
  const NvramCryptPatternSet set = {3, migration};
  store.SetCryptPatterns(&set);
  ASSERT_EQ(store.MigrateEncryptedValues(&set), 0);
  EXPECT_EQ(Raw("Offline/Dev0/Password").size(), 172u);
  EXPECT_EQ(Raw("Offline/Dev2/Password").size(), 172u);
  EXPECT_EQ(store.CountKeysWithPrefix("/Offline/Dev1"), 0);  // nothing written into the gap
  EXPECT_EQ(Raw("Offline/Dev3/Password"), std::string(150, 'L'));  // too long to protect: left
  EXPECT_EQ(Raw("login/password").size(), 172u);
  int32_t port = 0;
  ASSERT_EQ(store.GetInt(&port, "/Offline/Dev2/Port"), 0);
  EXPECT_EQ(port, 5);

  // Migration ran with its own patterns in force. The normal set is put back so that the
  // single-key reads below decrypt.
  store.SetCryptPatterns(&kNormalSet);
  char out[32];
  ASSERT_EQ(store.GetString(out, sizeof(out), "/Offline/Dev2/Password"), 0);
  EXPECT_STREQ(out, "pw2");
  ASSERT_EQ(store.GetString(out, sizeof(out), "/login/password"), 0);
  EXPECT_STREQ(out, "single");
  // A second run, with the normal set (encrypt-on-write) in force, decrypts
  // and re-encrypts once: the values survive.
  ASSERT_EQ(store.MigrateEncryptedValues(&set), 0);
  // Had the second run encrypted the existing cipher text again, one decryption would give back
  // cipher text here instead of "pw0".
  ASSERT_EQ(store.GetString(out, sizeof(out), "/Offline/Dev0/Password"), 0);
  EXPECT_STREQ(out, "pw0");
}

TEST_F(NvramStoreTest, ValuesPersistAcrossReopen) {
  Protect();
  ASSERT_EQ(store.SetInt64(-5, "/a/b"), 0);
  ASSERT_EQ(store.SetString("pw", "/login/password"), 0);
  ASSERT_EQ(store.Close(), 0);
  ASSERT_EQ(store.Open(path.c_str()), 0);
  // The pair is the same for the whole program, so what was encrypted before the close can be
  // decrypted after it.
  Protect();
  int64_t v = 0;
  ASSERT_EQ(store.GetInt64(&v, "a/b"), 0);
  EXPECT_EQ(v, -5);
  char out[16];
  ASSERT_EQ(store.GetString(out, sizeof(out), "login/password"), 0);
  EXPECT_STREQ(out, "pw");
}

}  // namespace

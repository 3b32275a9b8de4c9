// The reply scanner held to cJSON's reading: for each text of the table the
// scanner accepts or refuses as the row says, the library does as the row
// says, an accepted text gives the library's records exactly, and Read()
// (the scanner, else the library) always answers as the library alone.
#include <gtest/gtest.h>

#include "engine/comm/comm_json_scan.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/engine/comm/comm_json_same_tree.h"

namespace {

// A row that is false for scanned and true for library is a text the scanner leaves to cJSON, so
// Read() must still answer it. No row is scanned but refused by the library, since the scanner may
// accept less than cJSON but not more.
struct ScanCase {
  const char* title;
  // Scan() is given this string's size while cJSON_Parse stops at the terminator, so a row holding
  // a zero byte would hand the two readers different texts.
  std::string text;
  bool scanned;  // the scanner accepts it
  bool library;  // cJSON_Parse accepts it
};

// Nested(3) gives "[[[]]]": depth arrays, the innermost one empty.
std::string Nested(int depth) { return std::string((size_t)depth, '[') + std::string((size_t)depth, ']'); }

// The table is built on the first call and then kept, so references to its rows stay valid through
// the run.
const std::vector<ScanCase>& Cases() {
  static const std::vector<ScanCase> cases = {
      // values and containers
      {"object of every kind", R"({"a":[1,"x",true,false,null,{"b":{}}],"c":[],"d":{"e":-2.5}})", true, true},
      {"scalar root", "42", true, true},
      {"text root", R"("abc")", true, true},
      {"blanks around", " \t\r\n{ \"a\" : [ 1 , 2 ] } \n", true, true},
      {"repeated names kept in order", R"({"a":1,"A":2,"a":3})", true, true},
      {"empty name", R"({"":1})", true, true},
      {"high bytes kept raw", "[\"caf\xc3\xa9 \xff\"]", true, true},
      // escapes
      {"simple escapes", R"(["\"\\\/\b\f\n\r\t"])", true, true},
      {"two-byte escape", R"(["\u00e9"])", true, true},
      {"three-byte escape", R"(["\u20AC\u0041"])", true, true},
      {"surrogate pair", R"(["\uD83D\uDE00"])", true, true},
      {"lone high surrogate", R"(["\uD83D"])", false, false},
      {"high then not low", R"(["\uD83D\u0041"])", false, false},
      {"lone low surrogate", R"(["\uDE00"])", false, false},
      {"unknown escape", R"(["\x41"])", false, false},
      {"short escape", R"(["\u12"])", false, false},
      {"escaped nul left to the library", R"(["a\u0000b"])", false, true},
      {"bad hex left to the library", R"(["\u12G4"])", false, true},
      {"raw control left to the library", "[\"a\x01\"]", false, true},
      // numbers
      {"zero and minus zero", "[0,-0,0.0,-0.0]", true, true},
      {"integers", "[7,-123,2147483647,-2147483648,123456789012345,-999999999999999]", true, true},
      {"beyond the 32-bit range", "[2147483648,-2147483649,9007199254740993,1234567890123456789]", true, true},
      {"fractions and exponents", "[1.5,-1.25e-3,1E10,2e+2,3.0e-0,0.1]", true, true},
      {"out of the double's range", "[1e400,-1e400,1e-400]", true, true},
      {"63 characters", "[" + std::string(63, '1') + "]", true, true},
      {"64 characters left to the library", "[" + std::string(64, '1') + "]", false, true},
      {"leading zero left to the library", "[01]", false, true},
      {"bare point left to the library", "[1.]", false, true},
      {"bare exponent", "[1e]", false, false},
      {"plus sign", "[+1]", false, false},
      {"leading point", "[.5]", false, false},
      {"lone minus", "[-]", false, false},
      // nesting
      {"at the nesting limit", Nested(COMM_JSON_SCAN_DEPTH), true, true},
      {"beyond the nesting limit", Nested(COMM_JSON_SCAN_DEPTH + 1), false, false},
      // malformed
      {"empty", "", false, false},
      {"blanks only", "  ", false, false},
      {"open object", "{", false, false},
      {"open text", R"(["abc)", false, false},
      {"trailing comma in array", "[1,]", false, false},
      {"trailing comma in object", R"({"a":1,})", false, false},
      {"missing colon", R"({"a" 1})", false, false},
      {"bare name", "{a:1}", false, false},
      {"missing comma", "[1 2]", false, false},
      {"short literal", "[tru]", false, false},
      {"literal with more", "[nullx]", false, false},
      {"mismatched close", "[1}", false, false},
      {"trailing text left to the library", "{}x", false, true},
      {"byte order mark left to the library", "\xEF\xBB\xBF{}", false, true},
  };
  return cases;
}

// The parameter is an index into Cases(), not the row itself, which is why the test puts the row's
// title in the trace.
class CommJsonScanTable : public ::testing::TestWithParam<size_t> {};

// The library's tree is the reference, and the scanner is held to it twice: through Scan(), which
// may refuse, and through Read(), which falls back to the library.
TEST_P(CommJsonScanTable, ReadsAsTheLibrary) {
  const ScanCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.title);
  cJSON* theirs = cJSON_Parse(c.text.c_str());
  EXPECT_EQ(c.library, theirs != nullptr);
  CommJsonScan scan;
  const cJSON* ours = scan.Scan(c.text.data(), c.text.size());
  EXPECT_EQ(c.scanned, ours != nullptr);
  if (ours != nullptr) {
    // The difference is a path such as "$[0][1]: text", so comparing it with the empty string
    // makes a failure name the first record that differs.
    EXPECT_EQ("", commtest::JsonTreeDifference(ours, theirs));
    // cJSON's own printer walks the scanner's records here, which shows that the library can use
    // them like a tree of its own.
    char* a = cJSON_PrintUnformatted(ours);
    char* b = cJSON_PrintUnformatted(theirs);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ(b, a);
    // The printer returns an allocated text that the caller must free.
    free(a);
    free(b);
  }
  // A new reader is used so that nothing left from the Scan() above can help Read().
  CommJsonScan reader;
  const cJSON* read = reader.Read(c.text.c_str());
  // For "{}x" Scan() gives null, Scanned() is false and the tree still equals the library's,
  // because the library made it.
  EXPECT_EQ(c.scanned, reader.Scanned());
  // When both refuse the text, both pointers are null, which counts as no difference.
  EXPECT_EQ("", commtest::JsonTreeDifference(read, theirs));
  // Only the library's tree is deleted by hand; the trees from scan and reader are left to those
  // objects.
  cJSON_Delete(theirs);
}

// The end of the range is exclusive, so a row added to the table is run without a change here. The
// explicit size_t is needed because 0 and size() have different types.
INSTANTIATE_TEST_SUITE_P(Cases, CommJsonScanTable, ::testing::Range<size_t>(0, Cases().size()));

// A reply larger than the first block, and a text larger than the largest,
// spread over several blocks; a second read on the same reader starts over.
TEST(CommJsonScan, LargeRepliesSpanBlocksAndReadsStartOver) {
  std::string list = "[";
  // Element 7 reads {"name_7":"v\n7"} with the escape still in the JSON text, so each value has to
  // be unescaped. The whole list comes to about 118,000 bytes.
  for (int i = 0; i < 5000; ++i) list += (i > 0 ? ",{\"name_" : "{\"name_") + std::to_string(i) + "\":\"v\\n" + std::to_string(i) + "\"}";
  list += "]";
  // The short member after the 3 MiB text shows that reading goes on correctly behind a value of
  // that size.
  std::string big = "{\"big\":\"" + std::string(3 * 1024 * 1024, 'z') + "\",\"after\":1}";
  CommJsonScan scan;
  // The list comes again after the big text, so anything kept from an earlier read would show as a
  // difference.
  for (const std::string* text : {&list, &big, &list}) {
    cJSON* theirs = cJSON_Parse(text->c_str());
    ASSERT_NE(nullptr, theirs);
    const cJSON* ours = scan.Read(text->c_str());
    // Without this check a fallback to the library would pass unnoticed, since its tree is equal
    // as well.
    EXPECT_TRUE(scan.Scanned());
    EXPECT_EQ("", commtest::JsonTreeDifference(ours, theirs));
    cJSON_Delete(theirs);
  }
  EXPECT_EQ(nullptr, scan.Read(nullptr));
  EXPECT_EQ(nullptr, scan.Scan(nullptr, 0));
}

// The text need not be terminated: the scanner reads the length given.
TEST(CommJsonScan, ReadsOnlyTheLengthGiven) {
  const char text[] = "[1,2]garbage";
  CommJsonScan scan;
  // Five bytes cover exactly "[1,2]"; reading on into "garbage" would make it a text with a tail,
  // which the scanner refuses.
  const cJSON* ours = scan.Scan(text, 5);
  ASSERT_NE(nullptr, ours);
  EXPECT_EQ(2, cJSON_GetArraySize(ours));
  // Four bytes leave "[1,2" without its close, and the bracket that follows in memory must not be
  // used.
  EXPECT_EQ(nullptr, scan.Scan(text, 4));
}

}  // namespace

// The request body's own JSON writer against cJSON's printer: each case
// builds the same tree in both and the texts must match byte for byte
// (value types, escapes, numbers, empty containers, nesting).
#include <gtest/gtest.h>

#include "engine/comm/comm_json_text.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include <cjson/cJSON.h>

namespace {

// One node in both trees.
struct JsonPair {
  // A handle that means something only to the tree that made it, whereas theirs is a pointer to
  // the library's record.
  int32_t ours;
  cJSON* theirs;
};

// Builds a tree in ours and in cJSON at once.
class JsonDual {
 public:
  // Deleting the root frees whatever hangs below it, so a case must place each library node it
  // makes under the root or make it the root. With no root set the pointer is null, which
  // cJSON_Delete accepts.
  ~JsonDual() { cJSON_Delete(root_.theirs); }
  JsonPair Object() { return {tree_.NewObject(), cJSON_CreateObject()}; }
  JsonPair Array() { return {tree_.NewArray(), cJSON_CreateArray()}; }
  JsonPair String(const char* text) { return {tree_.NewString(text), cJSON_CreateString(text)}; }
  JsonPair Number(double value) { return {tree_.NewNumber(value), cJSON_CreateNumber(value)}; }
  JsonPair Raw(const char* text) { return {tree_.NewRaw(text), cJSON_CreateRaw(text)}; }
  JsonPair Bool(bool flag) { return {tree_.NewBool(flag), cJSON_CreateBool(flag ? 1 : 0)}; }
  JsonPair Parsed(const char* text) { return {tree_.NewParsed(text), cJSON_Parse(text)}; }
  // The function returns void because ASSERT_EQ leaves by a plain return. When our tree refuses
  // the item, the library's tree is not touched.
  void Add(JsonPair container, const char* name, JsonPair item) {
    ASSERT_EQ(0, tree_.Add(container.ours, name, item.ours));
    // Our tree takes one call for both kinds of container, with a null name for array elements;
    // the library has a call for each, so the kind is asked of its node.
    if (cJSON_IsArray(container.theirs)) {
      cJSON_AddItemToArray(container.theirs, item.theirs);
    } else {
      // This call appends even when the name is already there, so repeated names stay in both
      // trees in the order they were added.
      cJSON_AddItemToObject(container.theirs, name, item.theirs);
    }
  }
  // The root may be set while it is still empty, as JsonMembers does: members added later hang
  // from the same node.
  void SetRoot(JsonPair root) { root_ = root; }
  std::string Ours() const {
    std::string out;
    // The marker differs from the one in Theirs(), so a case that fails to print on both sides
    // does not pass as equal.
    return tree_.Print(root_.ours, &out) == 0 ? out : "<no node>";
  }
  std::string Theirs() const {
    char* printed = cJSON_PrintUnformatted(root_.theirs);
    // The text is copied before the printer's buffer is freed.
    std::string out = printed != nullptr ? printed : "<not printed>";
    free(printed);
    return out;
  }
  CommJsonTree& Tree() { return tree_; }

 private:
  CommJsonTree tree_;
  JsonPair root_{kCommJsonNone, nullptr};
};

// The builders are held as std::function because some are plain lambdas and others carry the fill
// step that JsonMembers wraps.
struct JsonTextCase {
  const char* title;
  std::function<void(JsonDual&)> build;
};

// An object of one member per value.
std::function<void(JsonDual&)> JsonMembers(std::function<void(JsonDual&, JsonPair)> fill) {
  return [fill](JsonDual& d) {
    JsonPair root = d.Object();
    d.SetRoot(root);
    fill(d, root);
  };
}

// No expected text is written down: each case is built through JsonDual and the library's output
// is the expectation. A new case therefore needs only its building steps.
TEST(CommJsonText, PrintsAsCJSONPrints) {
  const JsonTextCase cases[] = {
      {"empty object", [](JsonDual& d) { d.SetRoot(d.Object()); }},
      {"empty array", [](JsonDual& d) { d.SetRoot(d.Array()); }},
      {"plain texts, the empty text and a slash left as it is", JsonMembers([](JsonDual& d, JsonPair o) {
         d.Add(o, "a", d.String("value-1"));
         d.Add(o, "empty", d.String(""));
         d.Add(o, "path", d.String("/a/b?c=d&e"));
       })},
      {"quotes and backslashes in values and names", JsonMembers([](JsonDual& d, JsonPair o) {
         // Names go through the same escaping as values, so this member prints as "q\"uote".
         d.Add(o, "q\"uote", d.String("say \"hi\""));
         // The value holds three backslashes, one before dir and two after it, and prints with
         // six.
         d.Add(o, "back\\slash", d.String("C:\\dir\\\\"));
       })},
      {"control characters with short and long escapes", JsonMembers([](JsonDual& d, JsonPair o) {
         d.Add(o, "short", d.String("\b\f\n\r\t"));
         d.Add(o, "long", d.String("\x01\x02\x0b\x0e\x1f end"));
         // 0x7f lies above the control range below 0x20, so it is copied as it is.
         d.Add(o, "del", d.String("\x7f"));
       })},
      {"UTF-8 of two, three and four bytes, and a stray high byte", JsonMembers([](JsonDual& d, JsonPair o) {
         d.Add(o, "caf\xc3\xa9", d.String("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"));
         // The literal is split because "\xffb" would be read as one hex escape. The lone 0xff is
         // not valid UTF-8 and is still copied.
         d.Add(o, "stray", d.String("a\xff" "b"));
       })},
      {"integers up to the int's bounds", JsonMembers([](JsonDual& d, JsonPair o) {
         for (double v : {0.0, 1.0, -1.0, 42.0, 100000.0, 2147483647.0, -2147483648.0}) d.Add(o, "n", d.Number(v));
       })},
      {"integers beyond an int and large 64-bit ones", JsonMembers([](JsonDual& d, JsonPair o) {
         // None of these fits an int, so the text has to come from the double. The last literal
         // has no exact double and becomes 18446744073709551616.
         for (double v : {2147483648.0, -2147483649.0, 4294967295.0, 1e15, 9007199254740992.0, 1152921504606846976.0,
                          -9223372036854775808.0, 18446744073709551615.0}) {
           d.Add(o, "n", d.Number(v));
         }
       })},
      {"doubles, short and needing seventeen digits", JsonMembers([](JsonDual& d, JsonPair o) {
         // Fifteen digits are enough for 0.1, but 1/3 does not read back from them and prints as
         // 0.33333333333333331. The last value is the smallest positive double.
         for (double v : {0.5, -3.25, 0.1, 1.0 / 3.0, 2.0 / 3.0, 1e300, -1e-7, 123456.789, 5e-324}) d.Add(o, "d", d.Number(v));
       })},
      {"not-a-number and infinities print as null", JsonMembers([](JsonDual& d, JsonPair o) {
         d.Add(o, "nan", d.Number(NAN));
         d.Add(o, "inf", d.Number(INFINITY));
         d.Add(o, "-inf", d.Number(-INFINITY));
       })},
      {"raw 64-bit numbers and booleans", JsonMembers([](JsonDual& d, JsonPair o) {
         // A double would round this to 9223372036854775808, so 64-bit values that must stay exact
         // go in as raw text.
         d.Add(o, "max", d.Raw("9223372036854775807"));
         d.Add(o, "min", d.Raw("-9223372036854775808"));
         d.Add(o, "yes", d.Bool(true));
         d.Add(o, "no", d.Bool(false));
       })},
      {"embedded JSON is printed as it parses", JsonMembers([](JsonDual& d, JsonPair o) {
         // Blanks go and values are written anew: {"a":[1,2.5,"xA"],"b":{},"c":null}.
         d.Add(o, "json", d.Parsed(" { \"a\" : [ 1, 2.50, \"x\\u0041\" ], \"b\" : { } , \"c\": null } "));
         d.Add(o, "list", d.Parsed("[true,false,-0,1e2]"));
       })},
      {"nesting: arrays of objects of arrays, empty ones inside, repeated names", JsonMembers([](JsonDual& d, JsonPair o) {
         JsonPair rows = d.Array();
         // The array is placed first and filled afterwards, so adding must link the node itself
         // and not a snapshot of it.
         d.Add(o, "rows", rows);
         for (int r = 0; r < 3; ++r) {
           JsonPair row = d.Object();
           d.Add(rows, nullptr, row);
           JsonPair list = d.Array();
           d.Add(row, "list", list);
           // Row 0 gets an empty list, row 1 gets [0] and row 2 gets [0,1].
           for (int i = 0; i < r; ++i) d.Add(list, nullptr, d.Number(i));
           d.Add(row, "empty", d.Object());
           d.Add(row, "none", d.Array());
         }
         d.Add(o, "twice", d.String("first"));
         d.Add(o, "twice", d.String("second"));
         // Each new object goes into the one before it, giving six levels below the root.
         JsonPair deep = o;
         for (int i = 0; i < 6; ++i) {
           JsonPair inner = d.Object();
           d.Add(deep, "in", inner);
           deep = inner;
         }
       })},
      {"a body larger than the room a tree keeps, every byte escaped", JsonMembers([](JsonDual& d, JsonPair o) {
         std::string controls(20000, '\x01');
         for (int i = 0; i < 4; ++i) d.Add(o, "\x1f\x1f", d.String(controls.c_str()));
         d.Add(o, "n", d.Number(-1.0 / 3.0));
       })},
      {"an array at the root of texts and numbers", [](JsonDual& d) {
         JsonPair a = d.Array();
         d.SetRoot(a);
         d.Add(a, nullptr, d.String("x\ny"));
         d.Add(a, nullptr, d.Number(-7));
         d.Add(a, nullptr, d.Array());
       }},
  };
  for (const JsonTextCase& c : cases) {
    // A new pair of trees for each case keeps nodes of one case out of the next and frees the
    // library's tree at the end of the round.
    JsonDual d;
    c.build(d);
    EXPECT_EQ(d.Theirs(), d.Ours()) << c.title;
  }
}

TEST(CommJsonText, MembersAreFoundByExactNameFirstFirst) {
  CommJsonTree t;
  int32_t o = t.NewObject();
  int32_t first = t.NewString("1");
  ASSERT_EQ(0, t.Add(o, "name", first));
  ASSERT_EQ(0, t.Add(o, "name", t.NewString("2")));
  ASSERT_EQ(0, t.Add(o, "Other", t.NewArray()));
  // Of two equal names the one added first wins. The match is exact in case, unlike
  // cJSON_GetObjectItem, which ignores case.
  EXPECT_EQ(first, t.Member(o, "name"));
  EXPECT_EQ(kCommJsonNone, t.Member(o, "Name"));
  EXPECT_EQ(kCommJsonNone, t.Member(o, "other"));
  EXPECT_TRUE(t.IsArray(t.Member(o, "Other")));
  EXPECT_EQ(kCommJsonNone, t.Member(first, "name"));  // a text holds no members
}

TEST(CommJsonText, RefusesWhatCannotBePlaced) {
  CommJsonTree t;
  int32_t o = t.NewObject();
  int32_t s = t.NewString("x");
  EXPECT_EQ(-1, t.Add(s, "a", t.NewString("y")));  // into a text
  EXPECT_EQ(-1, t.Add(o, nullptr, s));             // an object member needs a name
  // Placing a container directly in itself is refused at once; a longer loop passes Add() and is
  // refused by Print().
  EXPECT_EQ(-1, t.Add(o, "self", o));
  // 99 is a handle this small tree never gave out.
  EXPECT_EQ(-1, t.Add(o, "a", 99));
  EXPECT_EQ(kCommJsonNone, t.NewParsed("{\"a\":"));
  EXPECT_EQ(kCommJsonNone, t.NewRaw(nullptr));
  std::string out;
  EXPECT_EQ(-1, t.Print(kCommJsonNone, &out));
  EXPECT_EQ(0, t.Print(o, &out));
  // The empty object also shows that the refused additions above left nothing behind in o.
  EXPECT_EQ("{}", out);
  // A cleared tree starts again from nothing.
  t.Clear();
  // Handles do not outlive Clear(), so a caller must not keep them across it.
  EXPECT_FALSE(t.IsObject(o));
}

// The printer writes into room sized for each node printed once: a tree
// that would print a node more often (one placed in two containers, or a
// container inside itself) is refused whole, never written past its room.
TEST(CommJsonText, RefusesATreeThatPrintsANodeTwice) {
  struct Case {
    const char* title;
    bool cycle;
  } cases[] = {{"a long text placed in every row", false}, {"an array inside its own element", true}};
  for (const Case& c : cases) {
    CommJsonTree t;
    int32_t root = t.NewArray();
    std::string out = "kept";
    if (c.cycle) {
      int32_t inner = t.NewArray();
      ASSERT_EQ(0, t.Add(root, nullptr, inner)) << c.title;
      // Both additions are valid taken singly; together they close the loop from root to inner and
      // back to root.
      ASSERT_EQ(0, t.Add(inner, nullptr, root)) << c.title;
    } else {
      // Printed once, the text takes 1,200 characters; the 64 rows would need 76,800.
      int32_t text = t.NewString(std::string(200, '\x01').c_str());
      for (int i = 0; i < 64; ++i) {
        int32_t row = t.NewObject();
        ASSERT_EQ(0, t.Add(root, nullptr, row)) << c.title;
        // Add() takes a node that already has a place, so the refusal has to come from Print().
        ASSERT_EQ(0, t.Add(row, "t", text)) << c.title;
      }
    }
    EXPECT_EQ(-1, t.Print(root, &out)) << c.title;
    EXPECT_EQ("kept", out) << c.title;  // nothing was appended
  }
}

}  // namespace

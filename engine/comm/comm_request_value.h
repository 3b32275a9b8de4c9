// The wire form of one request value: how the body writer turns a stored
// request value into the text, number or boolean that goes into the JSON of
// a request, by the entry's type, out-format and the engine's protocol.
#pragma once
#include <stdint.h>

#include <string>

#include "engine/comm/comm_schema_types.h"
#include "engine/comm/comm_value_page.h"

class QZWCOMMUNICATION;
class CommJsonTree;

// A request value read in its slot: the text points into the slot and
// stays valid until the slot is released (the caller holds the page lock).
struct CommPickedValue {
  Tag tag;
  int32_t i;
  int64_t ll;
  const char* text;  // text entries only, else null
  CommValuePageBlock* page;
  CommValue* slot;
};

enum CommWireKind { kWireText, kWireNumber, kWireBool };

// The wire form of a value. Kept by the caller across values, so that its
// text's room is reused.
struct CommWireValue {
  CommWireKind kind = kWireText;
  std::string text;
  int64_t number = 0;
  bool flag = false;
  bool encoded = false;  // text already percent-encoded
};

// The name an entry travels under: the no-check password keys are sent as
// the plain ones (the check is skipped on our side, not the peer's).
const char* CommWireName(const CommEntry* entry);
// The text percent-encoded as the device protocol sends texts.
std::string CommPercentEncode(const std::string& text);
// The same into *out (replaced).
void CommPercentEncodeInto(const char* text, std::string* out);
// The wire form of one stored value into *out (every field set; logged at
// the debug level, secrets masked).
void CommConvertValue(const QZWCOMMUNICATION* engine, const CommEntry* entry, const CommPickedValue& v,
                      CommWireValue* out);
// Adds the value to container (a node of tree): an element of an array,
// else a member named by the entry. A JSON-valued text that is not JSON is
// left out (logged).
void CommPlaceValue(const QZWCOMMUNICATION* engine, CommJsonTree* tree, int32_t container, const CommEntry* entry,
                    const CommWireValue& c);

// The wire form of one request value.
#include "engine/comm/comm_request_value.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_json_text.h"
#include "engine/comm/comm_secret_mask.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// This bit changes the wire form below: plain texts and MAC addresses get percent-encoded, and
// integers become text unless the entry asks for a JSON number.
bool IsDeviceApi(const QZWCOMMUNICATION* engine) { return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0; }

// The decimal text of value into out (at least 21 bytes), as "%lld" writes
// it; numbers go out once per value, so without the printf machinery.
void FormatDecimal(int64_t value, char* out) {
  // Twenty digits hold any 64-bit magnitude; the terminator and sign go straight to out.
  char digits[20];
  int n = 0;
  // Negated as unsigned because the lowest int64_t has no positive counterpart; it yields
  // 9223372036854775808 correctly.
  uint64_t magnitude = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
  // Digits come out lowest first and are copied back in reverse: -120 is stored as 0, 2, 1 and
  // written as "-120". Testing at the end makes zero give "0" and not an empty text.
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  char* o = out;
  if (value < 0) *o++ = '-';
  while (n > 0) *o++ = digits[--n];
  *o = '\0';
}

}  // namespace

const char* CommWireName(const CommEntry* entry) {
  const char* name = entry->acName;
  // Asked for every value written: the first letter settles most names.
  if (name[0] == 'p' && strcmp(name, "passwordNoCheck") == 0) return "password";
  if (name[0] == 'l' && strcmp(name, "localPasswordNoCheck") == 0) return "localPassword";
  return name;
}

std::string CommPercentEncode(const std::string& text) {
  std::string out;
  CommPercentEncodeInto(text.c_str(), &out);
  return out;
}

void CommPercentEncodeInto(const char* text, std::string* out) {
  size_t length = strlen(text);
  // Sized for the worst case of three characters per byte, then cut to the real length below. text
  // must not point into *out, since this resize can move or overwrite it.
  out->resize(length * 3 + 1);
  UrlEncode(text, &(*out)[0]);
  out->resize(strlen(out->c_str()));
}

void CommConvertValue(const QZWCOMMUNICATION* engine, const CommEntry* entry, const CommPickedValue& v,
                      CommWireValue* out) {
  CommWireValue& c = *out;
  // The caller reuses one CommWireValue, so each field is reset first; otherwise an earlier
  // value's kind or encoded flag would leak into this one.
  c.kind = kWireText;
  c.text.clear();
  c.number = 0;
  c.flag = false;
  c.encoded = false;
  const char* text = v.text != nullptr ? v.text : "";
  char t[64];
  switch (entry->iType) {
    case QZWCOMM_ENTRY_TYPE_C:
      if (entry->iOutFormat == COMM_OUT_PASSWORD_ENCODED) {
        // The buffer covers the longer of the text and the encoder's key length, plus a
        // terminator. If encoding fails, the text stays empty.
        size_t n = std::max(strlen(text), (size_t)PASSWORD_ENCODER_KEY_MAX) + 1;
        std::vector<char> enc(n);
        if (EncodePasswordText(text, enc.data()) == 0) c.text = enc.data();
      } else if (entry->iOutFormat != COMM_OUT_EMBEDDED_JSON && IsDeviceApi(engine)) {
        // Embedded JSON is kept out of this branch, because CommPlaceValue has to parse it and
        // percent-encoding would break the syntax.
        CommPercentEncodeInto(text, &c.text);
        c.encoded = true;
      } else {
        c.text = text;
      }
      break;
    case QZWCOMM_ENTRY_TYPE_B:
      // As a JSON boolean any non-zero value is true; as text only 0 and 1 have a name, and other
      // values leave the text empty.
      if (entry->iOutFormat == COMM_OUT_JSON_BOOL) {
        c.kind = kWireBool;
        c.flag = v.i != 0;
      } else if (v.i >= 0 && v.i < 2) {
        c.text = entry->aacValueName[v.i];
      } else {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): GetValue QZWCOMM_ENTRY_TYPE_B out of index, [%d] >= [2]\n", (const void*)engine,
                      v.i);
      }
      break;
    case QZWCOMM_ENTRY_TYPE_E: {
      // For an enumeration llMax is the number of names, so with 3 names the valid indexes are 0
      // to 2. The cap guards against a count above the table limit.
      int64_t names = std::min<int64_t>(entry->llMax, COMM_MAX_VALUE_NAMES);
      if (v.i >= 0 && v.i < names) {
        c.text = entry->aacValueName[v.i];
      } else {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): GetValue QZWCOMM_ENTRY_TYPE_E out of index, [%d] >= [%d]\n", (const void*)engine,
                      v.i, (int)names);
      }
      break;
    }
    case QZWCOMM_ENTRY_TYPE_I:
    case QZWCOMM_ENTRY_TYPE_L: {
      c.number = entry->iType == QZWCOMM_ENTRY_TYPE_I ? (int64_t)v.i : v.ll;
      // The secret check is for the log line only: asked only when it is written.
      if (CommEngineLogs(engine, QZWLOG_DEBUG)) {
        if (CommIsSecretName(entry->acName) != 0) {
          CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%s]\n", (const void*)engine, entry->acName,
                        COMM_SECRET_MARK);
        } else {
          CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%lld]\n", (const void*)engine, entry->acName,
                        (long long)c.number);
        }
      }
      // The device API gets integers as text unless the entry demands a number; elsewhere they are
      // numbers unless the entry demands decimal text.
      bool asText = (IsDeviceApi(engine) && entry->iOutFormat != COMM_OUT_JSON_NUMBER) ||
                    entry->iOutFormat == COMM_OUT_DECIMAL_TEXT;
      if (asText) {
        FormatDecimal(c.number, t);
        c.text = t;
      } else {
        c.kind = kWireNumber;
      }
      // Returns instead of breaking, as the integer was logged above and the common log line at
      // the end would repeat it.
      return;
    }
    case QZWCOMM_ENTRY_TYPE_P: {
      uint32_t a = (uint32_t)v.i;
      snprintf(t, sizeof(t), "%d.%d.%d.%d", (int)((a >> 24) & 0xff), (int)((a >> 16) & 0xff),
               (int)((a >> 8) & 0xff), (int)(a & 0xff));
      c.text = t;
      break;
    }
    case QZWCOMM_ENTRY_TYPE_M: {
      // Only the low 48 bits count: 0x001122AABBCC gives "00-11-22-AA-BB-CC".
      uint64_t m = (uint64_t)v.ll;
      snprintf(t, sizeof(t), "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", (unsigned)((m >> 40) & 0xff),
               (unsigned)((m >> 32) & 0xff), (unsigned)((m >> 24) & 0xff), (unsigned)((m >> 16) & 0xff),
               (unsigned)((m >> 8) & 0xff), (unsigned)(m & 0xff));
      if (IsDeviceApi(engine) && entry->iOutFormat != COMM_OUT_EMBEDDED_JSON) {
        CommPercentEncodeInto(t, &c.text);
        c.encoded = true;
      } else {
        c.text = t;
      }
      break;
    }
    default:
      break;
  }
  if (c.kind == kWireText && CommEngineLogs(engine, QZWLOG_DEBUG)) {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%s]\n", (const void*)engine, entry->acName,
                  CommLoggableValue(entry->acName, c.text.c_str()));
  }
}

void CommPlaceValue(const QZWCOMMUNICATION* engine, CommJsonTree* tree, int32_t container, const CommEntry* entry,
                    const CommWireValue& c) {
  // Embedded JSON is parsed only for object members; in an array such a text is added as a plain
  // string.
  bool array = tree->IsArray(container);
  int32_t item = kCommJsonNone;
  if (c.kind == kWireNumber) {
    // Written as raw digits: 9007199254740993, for example, would turn into 9007199254740992 as a
    // double. The 32-bit integers below fit a double exactly.
    if (entry->iType == QZWCOMM_ENTRY_TYPE_L) {
      char t[32];
      FormatDecimal(c.number, t);
      item = tree->NewRaw(t);  // exact beyond the 53 bits of a double
    } else {
      item = tree->NewNumber((double)c.number);
    }
  } else if (c.kind == kWireBool) {
    item = tree->NewBool(c.flag);
  } else if (!array && entry->iOutFormat == COMM_OUT_EMBEDDED_JSON) {
    item = tree->NewParsed(c.text.c_str());
    if (item == kCommJsonNone) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set Value to JSON: [%s] is not JSON, not sent\n", (const void*)engine, entry->acName);
      return;
    }
  } else {
    // A wire text is always made from a NUL-terminated text: its size is its length.
    item = tree->NewString(c.text.c_str(), c.text.size());
  }
  // If no node could be made, the value is left out and the container stays as it was.
  if (item == kCommJsonNone) return;
  tree->Add(container, CommWireName(entry), item);
}

// Method texts: "[comm entry entry ... [comm entry ..." with, per entry, a
// key name, or a group name with an optional "( subkey ... )" list or a
// ": n n ..." list of instance numbers.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"

namespace {

std::vector<std::string> SplitBlanks(const char* text) {
  std::vector<std::string> out;
  const char* p = text != nullptr ? text : "";
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    if (p > start) out.emplace_back(start, (size_t)(p - start));
  }
  return out;
}

void ClearList(CommEntryList* list) {
  list->count = 0;
  for (int i = 0; i < QZWCOMM_MAX_ENTRIES; ++i) {
    list->key[i] = -1;
    list->firstSub[i] = -1;
    list->lastSub[i] = -1;
    list->subKeys[i] = -1;
  }
  for (int i = 0; i < QZWCOMM_MAX_INSTANCES; ++i) list->instances[i] = -1;
}

bool ParseDecimal(const std::string& s, int32_t* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = (int32_t)v;
  return true;
}

}  // namespace

int QZWCOMMUNICATION::ParseCommEntries(int c, const char* entryText, CommEntryList* list) {
  if (list == nullptr || config == nullptr) return -1;
  ClearList(list);
  const char* commName = config->GetCommName(c);
  if (commName == nullptr) return -1;
  std::vector<std::string> tokens = SplitBlanks(entryText);
  const size_t n = tokens.size();
  int subPos = 0;
  int instanceCount = 0;
  size_t t = 0;
  while (t < n) {
    const std::string& tok = tokens[t];
    if (list->count >= QZWCOMM_MAX_ENTRIES) return -1;
    int keyIdx = config->GetKeyIdx(tok.c_str(), c);
    bool listFollows = t + 1 < n && tokens[t + 1] == "(";
    if (keyIdx >= 0 && !listFollows) {
      list->key[list->count] = keyIdx;
      list->firstSub[list->count] = -1;
      list->lastSub[list->count] = -1;
      list->count++;
      ++t;
      continue;
    }
    int g = config->GetGroupIdx(tok.c_str(), c);
    if (g < 0) {
      Log(2, "(0x%p): [%s] Could not find group or key name [%s]\n", (void*)this, commName, tok.c_str());
      return -1;
    }
    const int first = subPos;
    list->key[list->count] = g;
    list->firstSub[list->count] = first;
    ++t;
    if (t < n && tokens[t] == "(") {
      ++t;
      while (t < n && tokens[t] != ")") {
        int sk = config->GetGroupKeyIdx(tokens[t].c_str(), g, c);
        if (sk < 0) {
          Log(2, "(0x%p): %s Could not find group sub key %s\n", (void*)this, commName, tokens[t].c_str());
          return -1;
        }
        if (subPos >= QZWCOMM_MAX_SUBKEYS) return -1;
        list->subKeys[subPos++] = sk;
        ++t;
      }
      if (t < n) ++t;  // the ")"
    } else if (t < n && tokens[t] == ":") {
      for (++t; t < n; ++t) {
        if (instanceCount >= QZWCOMM_MAX_INSTANCES) return -1;
        int32_t v = 0;
        if (!ParseDecimal(tokens[t], &v)) return -1;
        list->instances[instanceCount++] = v;
      }
    }
    if (subPos == first) {
      // No sub-keys named: every subkey of the group, in schema order.
      const CommGroup* group = config->GetGroup(c, g);
      int count = group != nullptr ? group->iNumSubkey : 0;
      for (int k = 0; k < count; ++k) {
        if (subPos >= QZWCOMM_MAX_SUBKEYS) return -1;
        list->subKeys[subPos++] = k;
      }
    }
    list->lastSub[list->count] = subPos - 1;
    list->count++;
  }
  return 0;
}

int QZWCOMMUNICATION::ParseMethod(CommMethod* method, const char* methodText, const char* commName) {
  if (method == nullptr || config == nullptr) return -1;
  std::string text;
  if (commName != nullptr) {
    text = "[";
    text += commName;
    text += " ";
    text += methodText != nullptr ? methodText : "";
  } else {
    text = methodText != nullptr ? methodText : "";
  }
  // A text that does not fit would lose entries: refused, not cut.
  if (text.size() > QZWCOMM_METHOD_TEXT_SIZE - 1) {
    Log(2, "(0x%p): Analyze method text too long\n", (void*)this);
    return -1;
  }
  method->iRequestCommNum = 0;
  method->firstCommIdx = -1;
  std::string entryText[QZWCOMM_MAX_METHOD_COMMS];
  int current = -1;
  for (const std::string& tok : SplitBlanks(text.c_str())) {
    size_t bracket = tok.find('[');
    if (bracket != std::string::npos) {
      std::string name = tok.substr(bracket + 1);
      int idx = config->GetCommIdx(name.c_str());
      if (idx < 0) {
        Log(3, "(0x%p): Analyze not find comm %s!\n", (void*)this, name.c_str());
        return -1;
      }
      if (method->iRequestCommNum >= QZWCOMM_MAX_METHOD_COMMS) {
        Log(2, "(0x%p): Analyze Append to many comm!!!\n", (void*)this);
        return -1;
      }
      current = method->iRequestCommNum++;
      method->commIdx[current] = idx;
      continue;
    }
    if (current < 0) continue;  // before the first comm: belongs to none
    entryText[current] += tok;
    entryText[current] += " ";
    if (entryText[current].size() > QZWCOMM_METHOD_TEXT_SIZE - 1) return -1;
  }
  Log(3, "(0x%p): Analyze the comboMethod, finished!\n", (void*)this);
  Log(3, "(0x%p): Analyze the comm info, count : %d!\n", (void*)this, method->iRequestCommNum);
  int result = 0;
  for (int i = 0; i < method->iRequestCommNum; ++i) {
    Log(3, "(0x%p): Analyze combocom index : %d comidx : %d seperateString : %s!\n", (void*)this, i,
        method->commIdx[i], entryText[i].c_str());
    result = ParseCommEntries(method->commIdx[i], entryText[i].c_str(), &method->entries[i]);
    if (result != 0) break;
  }
  if (result == 0 && method->iRequestCommNum > 0) {
    method->firstCommIdx = method->commIdx[0];
    memcpy(&method->firstEntries, &method->entries[0], sizeof(CommEntryList));
  }
  Log(3, "(0x%p): Analyze the comm info, iRet = %d \n", (void*)this, result);
  return result;
}

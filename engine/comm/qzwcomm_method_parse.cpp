// Method texts: "[comm entry entry ... [comm entry ..." with, per entry, a
// key name, or a group name with an optional "( subkey ... )" list or a
// ": n n ..." list of instance numbers.
#include "engine/comm/qzwcomm.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "vms-libs/util/qzwlog.h"

namespace {

#define MAX_TOKENS (QZWCOMM_METHOD_TEXT_SIZE / 2)

// "[<comm> <text>", or text alone when comm is null, into out as snprintf
// writes it; returns the whole length, size or more when it did not fit
// (out then holds nothing). Every method goes through here, so without the
// printf machinery.
size_t JoinMethodText(char* out, size_t size, const char* comm, const char* text) {
  size_t commLength = comm != nullptr ? strlen(comm) : 0;
  size_t textLength = strlen(text);
  size_t total = comm != nullptr ? commLength + textLength + 2 : textLength;
  if (total >= size) {
    if (size > 0) out[0] = '\0';
    return total;
  }
  char* o = out;
  if (comm != nullptr) {
    *o++ = '[';
    memcpy(o, comm, commLength);
    o += commLength;
    *o++ = ' ';
  }
  memcpy(o, text, textLength);
  o[textLength] = '\0';
  return total;
}

// Splits work in place at blanks; the number of tokens.
int SplitBlanks(char* work, char** tokens) {
  int n = 0;
  char* p = work;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') *p++ = '\0';
    if (*p == '\0') break;
    if (n < MAX_TOKENS) tokens[n++] = p;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
  }
  return n;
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

bool ParseDecimal(const char* s, int32_t* out) {
  if (s == nullptr || *s == '\0') return false;
  char* end = nullptr;
  long v = strtol(s, &end, 10);
  if (end == nullptr || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  *out = (int32_t)v;
  return true;
}

bool Is(const char* token, const char* word) { return strcmp(token, word) == 0; }

}  // namespace

// The entries of comm c from its tokens. With namesOnly a group named
// without a list keeps an empty list: its body names the group, never its
// fields, so they would only spend the room that named lists need.
static int ParseEntryTokens(const QZWCOMMUNICATION* engine, const CommConfig* config, int c, char** tokens,
                            int n, CommEntryList* list, bool namesOnly) {
  ClearList(list);
  const char* commName = config->GetCommName(c);
  if (commName == nullptr) return -1;
  int subPos = 0;
  int instanceCount = 0;
  int t = 0;
  while (t < n) {
    const char* tok = tokens[t];
    if (list->count >= QZWCOMM_MAX_ENTRIES) return -1;
    int keyIdx = config->GetKeyIdx(tok, c);
    bool listFollows = t + 1 < n && Is(tokens[t + 1], "(");
    if (keyIdx >= 0 && !listFollows) {
      list->key[list->count] = keyIdx;
      list->firstSub[list->count] = -1;
      list->lastSub[list->count] = -1;
      list->count++;
      ++t;
      continue;
    }
    int g = config->GetGroupIdx(tok, c);
    if (g < 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "(0x%p): [%s] Could not find group or key name [%s]\n", (const void*)engine, commName, tok);
      return -1;
    }
    const int first = subPos;
    list->key[list->count] = g;
    list->firstSub[list->count] = first;
    ++t;
    if (t < n && Is(tokens[t], "(")) {
      ++t;
      while (t < n && !Is(tokens[t], ")")) {
        int sk = config->GetGroupKeyIdx(tokens[t], g, c);
        if (sk < 0) {
          QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "(0x%p): %s Could not find group sub key %s\n", (const void*)engine, commName, tokens[t]);
          return -1;
        }
        if (subPos >= QZWCOMM_MAX_SUBKEYS) return -1;
        list->subKeys[subPos++] = sk;
        ++t;
      }
      if (t < n) ++t;  // the ")"
    } else if (t < n && Is(tokens[t], ":")) {
      for (++t; t < n; ++t) {
        if (instanceCount >= QZWCOMM_MAX_INSTANCES) return -1;
        int32_t v = 0;
        if (!ParseDecimal(tokens[t], &v)) return -1;
        list->instances[instanceCount++] = v;
      }
    }
    if (subPos == first && !namesOnly) {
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

int QZWCOMMUNICATION::ParseCommEntries(int c, const char* entryText, CommEntryList* list) {
  if (list == nullptr || config == nullptr) return -1;
  char work[QZWCOMM_METHOD_TEXT_SIZE];
  if (JoinMethodText(work, sizeof(work), nullptr, entryText != nullptr ? entryText : "") >= sizeof(work)) return -1;
  char* tokens[MAX_TOKENS];
  int n = SplitBlanks(work, tokens);
  return ParseEntryTokens(this, config, c, tokens, n, list, false);
}

int QZWCOMMUNICATION::ParseMethod(CommMethod* method, const char* methodText, const char* commName) {
  if (method == nullptr || config == nullptr) return -1;
  char work[QZWCOMM_METHOD_TEXT_SIZE];
  const char* text = methodText != nullptr ? methodText : "";
  // A text that does not fit would lose entries: refused, not cut.
  if (JoinMethodText(work, sizeof(work), commName, text) >= sizeof(work)) {
    Log(QZWLOG_ERROR, "(0x%p): Analyze method text too long\n", (void*)this);
    return -1;
  }
  char* tokens[MAX_TOKENS];
  int n = SplitBlanks(work, tokens);
  int firstToken[QZWCOMM_MAX_METHOD_COMMS];
  int tokenCount[QZWCOMM_MAX_METHOD_COMMS];
  method->iRequestCommNum = 0;
  method->firstCommIdx = -1;
  int current = -1;
  for (int t = 0; t < n; ++t) {
    char* bracket = strchr(tokens[t], '[');
    if (bracket != nullptr) {
      const char* name = bracket + 1;
      int idx = config->GetCommIdx(name);
      if (idx < 0) {
        Log(QZWLOG_INFO, "(0x%p): Analyze not find comm %s!\n", (void*)this, name);
        return -1;
      }
      if (method->iRequestCommNum >= QZWCOMM_MAX_METHOD_COMMS) {
        Log(QZWLOG_ERROR, "(0x%p): Analyze Append to many comm!!!\n", (void*)this);
        return -1;
      }
      current = method->iRequestCommNum++;
      method->commIdx[current] = idx;
      firstToken[current] = t + 1;
      tokenCount[current] = 0;
      continue;
    }
    if (current >= 0) tokenCount[current]++;  // tokens before the first comm belong to none
  }
  Log(QZWLOG_INFO, "(0x%p): Analyze the comboMethod, finished!\n", (void*)this);
  Log(QZWLOG_INFO, "(0x%p): Analyze the comm info, count : %d!\n", (void*)this, method->iRequestCommNum);
  int result = 0;
  for (int i = 0; i < method->iRequestCommNum; ++i) {
    Log(QZWLOG_INFO, "(0x%p): Analyze combocom index : %d comidx : %d\n", (void*)this, i, method->commIdx[i]);
    const CommInfo* ci = config->GetComm(method->commIdx[i]);
    const bool namesOnly = ci != nullptr && CommBodyNamesGroupsOnly(this, ci->iCommType, method->iMethodType);
    result = ParseEntryTokens(this, config, method->commIdx[i], tokens + firstToken[i], tokenCount[i],
                              &method->entries[i], namesOnly);
    if (result != 0) break;
  }
  if (result == 0 && method->iRequestCommNum > 0) {
    method->firstCommIdx = method->commIdx[0];
    memcpy(&method->firstEntries, &method->entries[0], sizeof(CommEntryList));
  }
  Log(QZWLOG_INFO, "(0x%p): Analyze the comm info, iRet = %d \n", (void*)this, result);
  return result;
}

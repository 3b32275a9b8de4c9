// Field specs of the device request object: the per-channel names of
// sections, and the expansion of a builder's spec for the route's channel
// before the request leaves; and the schema check of one entered value.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A group of the comm by exact name, without the schema's not-found log:
// most words tried here are plain section names.
bool HasGroup(const CommInfo* info, const char* name) {
  if (info == nullptr || info->pGroup == nullptr) return false;
  for (int32_t g = 0; g < info->iNumGroup; ++g) {
    if (strcmp(info->pGroup[g].acName, name) == 0) return true;
  }
  return false;
}

std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

int QZWCOMMHLIPC::MakeChannelSectionName(char* out, const char* name, int channel, int forwarded) {
  if (out == nullptr || name == nullptr) return -1;
  const char* base = name;
  int number = 0;
  int consumed = 0;
  // A name already numbered ("chn1_msg_alarm_info") is numbered anew.
  if (sscanf(name, "chn%d_%n", &number, &consumed) == 1 && consumed > 0 && name[consumed] != '\0') {
    base = name + consumed;
  }
  int len = (forwarded != 0 || channel < 2) ? snprintf(out, QZWCOMMHLIPC_SECTION_SIZE, "%s", name)
                                            : snprintf(out, QZWCOMMHLIPC_SECTION_SIZE, "chn%d_%s", channel, base);
  if (len < 0 || len >= QZWCOMMHLIPC_SECTION_SIZE) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int QZWCOMMHLIPC::ExpandMethodString(char* out, size_t outSize, const char* module, const char* spec,
                                     const DeviceRoute& route) {
  if (out == nullptr || outSize == 0 || spec == nullptr) return -1;
  CommConfig* schema = pComm != nullptr ? pComm->GetCommConfig() : nullptr;
  size_t kept = strnlen(out, outSize);
  if (kept >= outSize) return -1;
  int32_t commIdx = schema != nullptr && module != nullptr ? schema->GetCommIdx(module) : -1;
  const CommInfo* info = schema != nullptr ? schema->GetComm(commIdx) : nullptr;
  std::vector<std::string> words = SplitWords(spec);
  std::string text;
  int depth = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (word[0] == '[') {
      // The next module of a combined get: its sections are its own.
      const char* next = word.c_str() + 1;
      commIdx = schema != nullptr && next[0] != '\0' ? schema->GetCommIdx(next) : -1;
      info = schema != nullptr ? schema->GetComm(commIdx) : nullptr;
    } else if (word == "(") {
      depth++;
    } else if (word == ")") {
      if (depth > 0) depth--;
    } else if (depth == 0 && info != nullptr) {
      bool section = schema->GetKeyIdx(word.c_str(), commIdx) < 0 ||
                     (i + 1 < words.size() && words[i + 1] == "(");
      char named[QZWCOMMHLIPC_SECTION_SIZE];
      if (section && MakeChannelSectionName(named, word.c_str(), route.channel, route.nvrForward) == 0 &&
          word != named && HasGroup(info, named)) {
        word = named;
      }
    }
    if (!text.empty()) text += ' ';
    text += word;
  }
  // The builders' own specs end in a blank where more is appended.
  if (!words.empty() && spec[strlen(spec) - 1] == ' ') text += ' ';
  if (kept + text.size() >= outSize) {
    out[kept] = '\0';
    return -1;
  }
  memcpy(out + kept, text.c_str(), text.size() + 1);
  return 0;
}

int QZWCOMMHLIPC::SanityCheck(const char* value, const char* field, const char* group, const char* comm,
                              char* messageOut) {
  // The value is often a password: only where it was checked is logged.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "device request: sanity check of %s,%s,%s\n", field != nullptr ? field : "",
         group != nullptr ? group : "", comm != nullptr ? comm : "");
  if (pComm == nullptr || value == nullptr || field == nullptr || comm == nullptr) return QZWCOMMHLIPC_ERR;
  return group != nullptr ? pComm->ValidateGroupChar(value, field, group, comm, messageOut)
                          : pComm->ValidateChar(value, field, comm, messageOut);
}

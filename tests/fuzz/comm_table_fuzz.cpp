// Fuzz target: the comm and message tables, which are built in but can also
// be read from files: the comm list, comm blocks with keys, groups, subkeys
// and replicated groups, entry lines of every type, and the message
// sections. A table that loads is walked through every lookup the engine
// makes, and every count it gives must agree with what it holds.
//
// Input: one set-up byte (bit 0: read the comm table as a file instead of
// fixed-width rows; bits 1-2: the row width), then the comm table text, a
// line "%%", and the message table text.
// orvex-fuzz-libs: orvex_comm
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_line_source.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Rows of `width` bytes (a longer line cut there, a shorter one NUL-padded)
// ending at "EOF", in an exactly sized buffer.
std::vector<char> Rows(const std::string& text, size_t width) {
  std::vector<char> rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    row.resize(width, '\0');
    rows.insert(rows.end(), row.begin(), row.end());
    start = end + 1;
  }
  std::string eof = "EOF";
  eof.resize(width, '\0');
  rows.insert(rows.end(), eof.begin(), eof.end());
  return rows;
}

void CheckEntry(const CommEntry* e) {
  if (e == nullptr) abort();
  if (strnlen(e->acName, COMM_NAME_SIZE) == COMM_NAME_SIZE) abort();
  if (strnlen(e->acDisplayName, COMM_DISPLAY_NAME_SIZE) == COMM_DISPLAY_NAME_SIZE) abort();
  for (int i = 0; i < COMM_MAX_VALUE_NAMES; ++i) {
    if (strnlen(e->aacValueName[i], COMM_VALUE_NAME_SIZE) == COMM_VALUE_NAME_SIZE) abort();
  }
}

// Every lookup the engine makes, over everything the table holds.
void Walk(const CommConfig& config) {
  const int32_t comms = config.GetCommCount();
  if (comms < 0 || comms > config.iMaxComm) abort();
  char text[COMM_MESSAGE_TEXT_SIZE];
  for (int32_t c = 0; c < comms; ++c) {
    const CommInfo* info = config.GetComm(c);
    if (info == nullptr || strnlen(info->acName, COMM_NAME_SIZE) == COMM_NAME_SIZE) abort();
    if (info->iNumKey < 0 || info->iNumKey > info->iMaxKey) abort();
    if (info->iNumGroup < 0 || info->iNumGroup > info->iMaxGroup) abort();
    config.GetCommIdx(info->acName);
    for (int32_t k = 0; k < info->iNumKey; ++k) {
      const CommEntry* e = config.GetKeyEntry(c, k);
      CheckEntry(e);
      config.GetKeyIdx(e->acName, c);
      config.FindEntry(e->acName, info->acName);
      config.GetPropertyErrorMessage(-3, e->acName, info->acName, text);
    }
    for (int32_t g = 0; g < info->iNumGroup; ++g) {
      const CommGroup* group = config.GetGroup(c, g);
      if (group == nullptr || group->iNumSubkey < 0 || group->iNumSubkey > info->iMaxSubkey) abort();
      config.GetGroupIdx(group->acName, c);
      for (int32_t s = 0; s < group->iNumSubkey; ++s) {
        const CommEntry* e = config.GetSubkeyEntry(c, g, s);
        CheckEntry(e);
        config.GetGroupKeyIdx(e->acName, g, c);
        config.FindGroupEntry(e->acName, group->acName, info->acName);
        config.GetGroupPropertyErrorMessage(-15, e->acName, group->acName, info->acName, text);
      }
      if (config.GetSubkeyEntry(c, g, group->iNumSubkey) != nullptr) abort();
    }
    if (config.GetKeyEntry(c, info->iNumKey) != nullptr || config.GetGroup(c, info->iNumGroup) != nullptr) abort();
    config.GetSuccessEntry(c);
  }
  if (config.GetComm(comms) != nullptr || config.GetComm(-1) != nullptr) abort();
  int32_t level = 0;
  for (int32_t code : {-20002, -40401, 0, 1, -1}) config.GetServerErrorMessage(code, text, &level);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const bool asFile = (mode & 1) != 0;
  static const int32_t kWidths[] = {256, 64, 48, 512};
  const int32_t width = kWidths[(mode >> 1) & 3];
  std::string all = in.Rest();
  size_t split = all.find("\n%%\n");
  std::string comms = all.substr(0, split);
  std::string messages = split == std::string::npos ? std::string() : all.substr(split + 4);

  CommConfig config;
  std::vector<char> messageRows = Rows(messages, 2 * static_cast<size_t>(width));
  int32_t r;
  if (asFile) {
    FILE* file = fmemopen(const_cast<char*>(comms.data()), comms.size(), "r");
    if (comms.empty() || file == nullptr) return 0;
    {
      CommLineSource source(file, width);
      r = ParseCommTable(&source, &config);
    }
    fclose(file);
    if (r == 0) Walk(config);
    if (!messages.empty()) config.ReloadMessages(messageRows.data(), 2 * width);
  } else {
    std::vector<char> commRows = Rows(comms, static_cast<size_t>(width));
    r = config.LoadCommConfig(commRows.data(), messages.empty() ? nullptr : messageRows.data(), width, 2 * width);
  }
  if (config.pCommInfo != nullptr) Walk(config);
  // The message tables replaced while the comm part stays.
  if (!messages.empty()) {
    config.ReloadMessages(messageRows.data(), 2 * width);
    if (config.pCommInfo != nullptr) Walk(config);
  }
  config.Reset();
  return 0;
}

// Log lines are device text: every scan names its width, so no line, however
// long or malformed, writes past the record's fields.
#include "engine/requests/system_storage/system_log_line.h"

#include <stdio.h>
#include <string.h>

int SystemLogParseLine(const char* line, QZWLogEntry_s* entry) {
  if (line == nullptr || entry == nullptr) return -1;
  entry->level = 0;
  entry->text[0] = '\0';
  char level[16] = "";
  int value = 0;
  if (sscanf(line, "%*[^>]>%15[^[]", level) == 1 && sscanf(level, "%d", &value) == 1) entry->level = value;
  static_assert(QZW_LOG_TEXT_SIZE == 128, "the scan width below is the text's room");
  if (sscanf(line, "%*[^]]]%127[^\"}]", entry->text) != 1) entry->text[0] = '\0';
  entry->text[QZW_LOG_TEXT_SIZE - 1] = '\0';
  return 0;
}

int SystemLogLinesOnPage(int total, int pageNum) {
  if (pageNum < 1 || total <= 0) return 0;
  // In 64 bits: a device's total near INT32_MAX must not wrap.
  long long left = (long long)total - (long long)QZW_LOG_LINES_PER_PAGE * (pageNum - 1);
  if (left <= 0) return 0;
  return left > QZW_LOG_LINES_PER_PAGE ? QZW_LOG_LINES_PER_PAGE : (int)left;
}

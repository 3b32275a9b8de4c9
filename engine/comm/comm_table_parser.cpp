// Parser of a comm table: the comm list (section 1) and the comm blocks with
// their keys, groups and subkeys (section 2).
#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_line_source.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const size_t kTableTokenSize = 256;

// Copies a name, cut to fit its field.
void CopyName(char* field, const char* text) { UtilCopyText(field, COMM_NAME_SIZE, text); }

const char* AfterKeyword(const char* line, const char* keyword) {
  const char* at = strstr(line, keyword);
  return at ? at + strlen(keyword) : nullptr;
}

// Reads up to count optional numbers, each only when the one before it was
// present. Returns how many were read.
int32_t ReadChainedNumbers(const char** cursor, int32_t* numbers, int32_t count) {
  char token[kTableTokenSize];
  int32_t n = 0;
  while (n < count && ReadToken(cursor, token, sizeof(token)) == 0) numbers[n++] = ParseIntText(token);
  return n;
}

// Formats a replicated group's name from a table format holding at most one
// "%d" (and "%%"); any other conversion is refused.
bool FormatGroupName(const char* format, int32_t number, char* out) {
  char text[COMM_NAME_SIZE * 2];
  size_t len = 0;
  bool used = false;
  for (const char* p = format; *p; p++) {
    char piece[16];
    const char* add = piece;
    if (*p == '%' && p[1] == '%') {
      piece[0] = '%';
      piece[1] = '\0';
      p++;
    } else if (*p == '%' && p[1] == 'd' && !used) {
      snprintf(piece, sizeof(piece), "%d", number);
      used = true;
      p++;
    } else if (*p == '%') {
      return false;
    } else {
      piece[0] = *p;
      piece[1] = '\0';
    }
    size_t n = strlen(add);
    if (len + n >= sizeof(text)) n = sizeof(text) - 1 - len;
    memcpy(text + len, add, n);
    len += n;
  }
  text[len] = '\0';
  CopyName(out, text);
  return true;
}

// A new array holding exactly the first count entries (null for none).
CommEntry* ExactCopy(const CommEntry* from, int32_t count) {
  if (count <= 0) return nullptr;
  CommEntry* to = new CommEntry[count];
  for (int32_t i = 0; i < count; i++) to[i] = from[i];
  return to;
}

class TableParser {
 public:
  explicit TableParser(CommConfig* config) : config_(config) {}
  int32_t Run(CommLineSource* source);

 private:
  int32_t Header(const char* rest, const char* line);
  // Counts bytes of records about to be made; false (logged) when the
  // table would go past its limit.
  bool Reserve(size_t bytes, const char* line);
  // The same for the blocks of texts an entry line made (the store held
  // before bytes before it): 0, or -1 past the limit.
  int32_t ReserveTexts(size_t before, const char* line);
  int32_t CommLine(const char* line);
  int32_t StartBlock(const char* rest, const char* line);
  int32_t StartGroup(const char* rest, const char* line);
  int32_t EndGroup(const char* rest, const char* line);
  int32_t Replicate(int32_t source, const char* format, int32_t first, int32_t last, bool renameSource,
                    const char* line);
  int32_t EntryLine(const char* line);

  CommConfig* config_;
  int32_t defaultMaxKey_ = 0;
  int32_t defaultMaxGroup_ = 0;
  int32_t defaultMaxSubkey_ = 0;
  int32_t comm_ = -1;   // comm of the open block
  int32_t group_ = -1;  // open group of that block
  int32_t subkey_ = 0;  // subkey counter of the open group
  size_t recordBytes_ = 0;
};

// A capacity of the table text above its limit: the line names it.
bool CapacityRefused(const char* what, int32_t value, int32_t limit, const char* line) {
  if (value <= limit) return false;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm table refused: %s = %d is above %d, [%s]\n", what, value, limit, line);
  return true;
}

bool TableParser::Reserve(size_t bytes, const char* line) {
  if (bytes > COMM_TABLE_MAX_RECORD_BYTES - recordBytes_) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm table refused: its records would pass %d bytes, [%s]\n",
           COMM_TABLE_MAX_RECORD_BYTES, line);
    return false;
  }
  recordBytes_ += bytes;
  return true;
}

int32_t TableParser::ReserveTexts(size_t before, const char* line) {
  return Reserve(config_->EntryTexts()->Bytes() - before, line) ? 0 : -1;
}

int32_t TableParser::Header(const char* rest, const char* line) {
  int32_t numbers[4];
  int32_t n = ReadChainedNumbers(&rest, numbers, 4);
  if ((n > 0 && CapacityRefused("iMaxComm", numbers[0], COMM_TABLE_MAX_COMMS, line)) ||
      (n > 1 && CapacityRefused("iMaxKey", numbers[1], COMM_TABLE_MAX_KEYS, line)) ||
      (n > 2 && CapacityRefused("iMaxGroup", numbers[2], COMM_TABLE_MAX_GROUPS, line)) ||
      (n > 3 && CapacityRefused("iMaxSubkey", numbers[3], COMM_TABLE_MAX_SUBKEYS, line))) {
    return -1;
  }
  if (n > 0 && numbers[0] >= 0) config_->iMaxComm = numbers[0];
  if (n > 1 && numbers[1] >= 0) defaultMaxKey_ = numbers[1];
  if (n > 2 && numbers[2] >= 0) defaultMaxGroup_ = numbers[2];
  if (n > 3 && numbers[3] >= 0) defaultMaxSubkey_ = numbers[3];
  config_->pCommInfo = new CommInfo[config_->iMaxComm > 0 ? config_->iMaxComm : 0]();
  config_->iNumComm = 0;
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, "iMaxComm = %d, iMaxKey = %d, iMaxGroup = %d, iMaxSubkey = %d\n", config_->iMaxComm,
         defaultMaxKey_, defaultMaxGroup_, defaultMaxSubkey_);
  return 0;
}

int32_t TableParser::CommLine(const char* line) {
  if (config_->iNumComm >= config_->iMaxComm) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "comm index outOfBound, load error, [%d >= %d]\n", config_->iNumComm, config_->iMaxComm);
    return -1;
  }
  CommInfo& info = config_->pCommInfo[config_->iNumComm];
  char token[kTableTokenSize];
  const char* cursor = line;
  if (ReadToken(&cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract com name error\n");
    return -1;
  }
  CopyName(info.acName, token);
  if (ReadToken(&cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract com type error, [%s]\n", line);
    return -1;
  }
  info.iCommType = ParseIntText(token);
  if (info.iCommType < 2) {
    if (ReadToken(&cursor, token, sizeof(token)) != 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract com msgId error, [%s]\n", line);
      return -1;
    }
    info.iMsgId = ParseIntText(token);
  }
  info.iResponseType = ReadToken(&cursor, token, sizeof(token)) == 0 ? ParseIntText(token) : 0;
  info.iNumKey = 0;
  info.iNumGroup = 0;
  info.iMaxKey = defaultMaxKey_;
  info.iMaxGroup = defaultMaxGroup_;
  info.iMaxSubkey = defaultMaxSubkey_;
  config_->iNumComm++;
  return 0;
}

int32_t TableParser::StartBlock(const char* rest, const char* line) {
  char name[kTableTokenSize];
  if (ReadToken(&rest, name, sizeof(name)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract start com name error, [%s]\n", line);
    return -1;
  }
  int32_t c = config_->GetCommIdx(name);
  if (c < 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "get com index error, [%s]\n", line);
    return -1;
  }
  CommInfo& info = config_->pCommInfo[c];
  int32_t numbers[3];
  int32_t n = ReadChainedNumbers(&rest, numbers, 3);
  if ((n > 0 && CapacityRefused("iMaxKey", numbers[0], COMM_TABLE_MAX_KEYS, line)) ||
      (n > 1 && CapacityRefused("iMaxGroup", numbers[1], COMM_TABLE_MAX_GROUPS, line)) ||
      (n > 2 && CapacityRefused("iMaxSubkey", numbers[2], COMM_TABLE_MAX_SUBKEYS, line))) {
    return -1;
  }
  // A second block of the same comm replaces the first one's arrays, which
  // were made with the maxima in force before this line.
  if (info.pGroup) {
    for (int32_t g = 0; g < info.iMaxGroup; g++) CommGroupFreeSubkeys(&info.pGroup[g]);
  }
  delete[] info.pGroup;
  delete[] info.pKey;
  info.pGroup = nullptr;
  info.pKey = nullptr;
  if (n > 0 && numbers[0] >= 0) info.iMaxKey = numbers[0];
  if (n > 1 && numbers[1] >= 0) info.iMaxGroup = numbers[1];
  if (n > 2 && numbers[2] >= 0) info.iMaxSubkey = numbers[2];
  if (n > 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, "Specific [%s]: iMaxKey = %d, iMaxGroup = %d, iMaxSubkey = %d\n", info.acName, info.iMaxKey,
           info.iMaxGroup, info.iMaxSubkey);
  }
  if (!Reserve((size_t)info.iMaxKey * sizeof(CommEntry) + (size_t)info.iMaxGroup * sizeof(CommGroup), line)) {
    info.iMaxGroup = 0;  // nothing was made for the destructor to walk
    return -1;
  }
  info.pKey = new CommEntry[info.iMaxKey]();
  // Subkey arrays are made as groups open and cut to size as they close:
  // the device module's blocks declare hundreds of groups that would
  // otherwise each hold a full array of unused entries.
  info.pGroup = new CommGroup[info.iMaxGroup]();
  info.iNumKey = 0;
  info.iNumGroup = 0;
  comm_ = c;
  group_ = -1;
  return 0;
}

int32_t TableParser::StartGroup(const char* rest, const char* line) {
  CommInfo& info = config_->pCommInfo[comm_];
  if (info.iNumGroup >= info.iMaxGroup) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "GroupIdx index outOfBound, load error, [%d >= %d]\n", info.iNumGroup, info.iMaxGroup);
    return -1;
  }
  CommGroup& group = info.pGroup[info.iNumGroup];
  char token[kTableTokenSize];
  if (ReadToken(&rest, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract start group name error, [%s]\n", line);
    return -1;
  }
  CopyName(group.acName, token);
  if (ReadToken(&rest, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract group flag error, [%s]\n", line);
    return -1;
  }
  group.iFlag = ParseIntText(token);
  int32_t numbers[3] = {0, 0, 0};
  ReadChainedNumbers(&rest, numbers, 3);
  group.iIsArray = numbers[0];
  group.iNamedRows = numbers[1];
  group.iReserved = numbers[2];
  group.iNumSubkey = 0;
  CommGroupFreeSubkeys(&group);
  if (!Reserve((size_t)info.iMaxSubkey * sizeof(CommEntry), line)) return -1;
  group.pSubkey = new CommEntry[info.iMaxSubkey]();
  group_ = info.iNumGroup;
  subkey_ = 0;
  return 0;
}

int32_t TableParser::Replicate(int32_t source, const char* format, int32_t first, int32_t last, bool renameSource,
                               const char* line) {
  CommInfo& info = config_->pCommInfo[comm_];
  CommGroup* groups = info.pGroup;
  // 64-bit numbers: a range that ends at INT32_MAX must still end.
  int64_t from = first;
  if (renameSource) {
    if (!FormatGroupName(format, first, groups[source].acName)) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Group name format refused, [%s]\n", format);
      return -1;
    }
    from++;
  }
  for (int64_t number = from; number <= (int64_t)last; number++) {
    if (info.iNumGroup >= info.iMaxGroup) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "GroupIdx index outOfBound, load error, [%d >= %d]\n", info.iNumGroup, info.iMaxGroup);
      return -1;
    }
    CommGroup& copy = groups[info.iNumGroup];
    if (!Reserve((size_t)groups[source].iNumSubkey * sizeof(CommEntry), line)) return -1;
    if (!FormatGroupName(format, (int32_t)number, copy.acName)) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Group name format refused, [%s]\n", format);
      return -1;
    }
    const CommGroup& from = groups[source];
    copy.iFlag = from.iFlag;
    copy.iIsArray = from.iIsArray;
    copy.iNamedRows = from.iNamedRows;
    copy.iReserved = from.iReserved;
    copy.iNumSubkey = from.iNumSubkey;
    CommGroupFreeSubkeys(&copy);
    // The copy reads the closed group's records: they are never written
    // once the group closes, and a copy per channel would multiply them.
    copy.pSubkey = from.pSubkey;
    copy.iSharedSubkey = 1;
    info.iNumGroup++;
  }
  return 0;
}

int32_t TableParser::EndGroup(const char* rest, const char* line) {
  CommInfo& info = config_->pCommInfo[comm_];
  int32_t closed = group_;
  CommGroup& group = info.pGroup[closed];
  group.iNumSubkey = subkey_;
  CommEntry* exact = ExactCopy(group.pSubkey, subkey_);
  recordBytes_ -= (size_t)(info.iMaxSubkey - subkey_) * sizeof(CommEntry);
  CommGroupFreeSubkeys(&group);
  group.pSubkey = exact;
  info.iNumGroup = closed + 1;
  group_ = -1;
  char t[4][kTableTokenSize];
  int32_t n = 0;
  while (n < 4 && ReadToken(&rest, t[n], kTableTokenSize) == 0) n++;
  if (n >= 3 && IsDigitString(t[1])) {
    // "end group <format> <first> <last>": the group itself takes the first name.
    return Replicate(closed, t[0], ParseIntText(t[1]), ParseIntText(t[2]), true, line);
  }
  if (n >= 4) {
    // "end group <name> <format> <first> <last>": the group keeps its name.
    return Replicate(closed, t[1], ParseIntText(t[2]), ParseIntText(t[3]), false, line);
  }
  return 0;
}

int32_t TableParser::EntryLine(const char* line) {
  CommInfo& info = config_->pCommInfo[comm_];
  if (group_ < 0) {
    if (info.iNumKey >= info.iMaxKey) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR,
             "Key index outOfBound, load error, [%d >= %d]\nCommInfo: CommName:[%s], KeyName: [%s]", info.iNumKey,
             info.iMaxKey, info.acName, info.iMaxKey > 0 ? info.pKey[0].acName : "");
      return -1;
    }
    // A bad entry is logged and kept as far as it was read; the load goes on.
    const size_t textBytes = config_->EntryTexts()->Bytes();
    ParseEntryLine(line, comm_, &info.pKey[info.iNumKey], config_);
    info.iNumKey++;
    return ReserveTexts(textBytes, line);
  }
  CommGroup& group = info.pGroup[group_];
  if (subkey_ >= info.iMaxSubkey) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "SubKey index outOfBound, load error, [%d >= %d]\nCommName:[%s], GroupName: [%s]", subkey_,
           info.iMaxSubkey, info.acName, group.acName);
    return -1;
  }
  const size_t textBytes = config_->EntryTexts()->Bytes();
  ParseEntryLine(line, comm_, &group.pSubkey[subkey_], config_);
  subkey_++;
  return ReserveTexts(textBytes, line);
}

int32_t TableParser::Run(CommLineSource* source) {
  const char* line = source->Next();
  if (!line) return 0;
  const char* rest = AfterKeyword(line, "start comm");
  if (!rest) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm table does not start with its header, [%s]\n", line);
    return -1;
  }
  if (Header(rest, line) != 0) return -1;
  // Section 1: the comm list.
  bool listClosed = false;
  while ((line = source->Next()) != nullptr) {
    if (strstr(line, "end comm")) {
      listClosed = true;
      break;
    }
    if (strstr(line, "start comm")) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm list not closed before a block, [%s]\n", line);
      return -1;
    }
    if (CommLine(line) != 0) return -1;
  }
  if (!listClosed) return 0;
  // Section 2: the blocks.
  while ((line = source->Next()) != nullptr) {
    int32_t r;
    if ((rest = AfterKeyword(line, "start comm")) != nullptr) {
      r = StartBlock(rest, line);
    } else if (strstr(line, "end comm")) {
      // Counters are kept current as lines are read; the block just closes.
      if (comm_ < 0) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "End of a comm block that was not opened, [%s]\n", line);
        return -1;
      }
      comm_ = -1;
      group_ = -1;
      r = 0;
    } else if (comm_ < 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Line outside a comm block, [%s]\n", line);
      return -1;
    } else if ((rest = AfterKeyword(line, "start group")) != nullptr) {
      r = StartGroup(rest, line);
    } else if ((rest = AfterKeyword(line, "end group")) != nullptr) {
      if (group_ < 0) {
        QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "End of a group that was not opened, [%s]\n", line);
        return -1;
      }
      r = EndGroup(rest, line);
    } else {
      r = EntryLine(line);
    }
    if (r != 0) return -1;
  }
  return 0;
}

}  // namespace

int32_t ParseCommTable(CommLineSource* source, CommConfig* config) {
  if (!source || !config) return -1;
  TableParser parser(config);
  return parser.Run(source);
}

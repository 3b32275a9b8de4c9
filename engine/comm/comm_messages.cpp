// Parser of the message tables (success, server error and property error
// sections of one text in one language).
#include "engine/comm/comm_messages.h"

#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_line_source.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"

namespace {

// Room for one token of a line. The message text at the end of a row does not pass through it, as
// StoreText copies that straight from the line.
const size_t kTokenSize = 512;

// The section the current line belongs to. Under kNone, content lines other than section starts
// are passed over.
enum Section { kNone, kServerError, kPropertyError, kSuccess };

// The row text: what follows the one separator after the last token.
const char* RowText(const char* cursor) { return *cursor ? cursor + 1 : cursor; }

// Copies a row text, cutting it to the record's field; the length is
// returned so the caller can report an overflow.
size_t StoreText(char* field, const char* text) {
  size_t len = strlen(text);
  if (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) len--;
  // One byte is kept for the terminator, so a 600-byte text is stored as its first 511 bytes while
  // 600 is returned. That is how callers tell a cut text from one that fits.
  size_t kept = len < COMM_MESSAGE_TEXT_SIZE - 1 ? len : COMM_MESSAGE_TEXT_SIZE - 1;
  memcpy(field, text, kept);
  field[kept] = '\0';
  return len;
}

// Reads the capacity of a "start" line: the default unless a non-negative
// number follows the keyword; -1 (logged with the line) for one above
// COMM_MESSAGE_MAX_ROWS.
int32_t SectionCapacity(const char* afterKeyword, int32_t fallback, const char* logFormat, const char* line) {
  char token[kTokenSize];
  const char* cursor = afterKeyword;
  if (ReadToken(&cursor, token, sizeof(token)) != 0) return fallback;
  int32_t n = ParseIntText(token);
  // Zero passes this test and is a real capacity: MakeArray then makes no array and the first row
  // of the section fails the parse.
  if (n < 0) return fallback;
  // Checked before anything is allocated, so a number in the text cannot ask for an outsized
  // array. 16384 still passes and 16385 is refused.
  if (n > COMM_MESSAGE_MAX_ROWS) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Message table refused: %d rows are above %d, [%s]\n", n, COMM_MESSAGE_MAX_ROWS,
           line);
    return -1;
  }
  // logFormat is used as the format itself, so it must take exactly one int.
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, logFormat, n);
  return n;
}

// Replaces the array of a section. A second start line for the same section therefore drops the
// rows read before it. The parentheses after new T[n] zero every record, which lookups over the
// whole capacity depend on.
template <class T>
void MakeArray(T** array, int32_t* capacity, int32_t n) {
  delete[] *array;
  *array = n > 0 ? new T[n]() : nullptr;
  *capacity = n;
}

// Moves the caller's cursor past both numbers, so that RowText finds the message text right after
// them. The row number is used only for the log.
int32_t ReadCodeLevel(const char** cursor, int32_t row, int32_t* code, int32_t* level) {
  char token[kTokenSize];
  if (ReadToken(cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract error code error\n");
    return -1;
  }
  *code = ParseIntText(token);
  if (ReadToken(cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract error level error, [%d]\n", row);
    return -1;
  }
  *level = ParseIntText(token);
  return 0;
}

int32_t ServerErrorRow(const char* line, int32_t row, CommMessageTables* t) {
  // Rows count from 0: a capacity of 300 takes rows 0 to 299, and one more row ends the whole
  // parse instead of being dropped.
  if (row >= t->iMaxServerError) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Server error index outOfBound, load error, [%d >= %d]\n", row, t->iMaxServerError);
    return -1;
  }
  ServerErrorInfo& info = t->pServerError[row];
  const char* cursor = line;
  if (ReadCodeLevel(&cursor, row, &info.iCode, &info.iLevel) != 0) return -1;
  size_t len = StoreText(info.acText, RowText(cursor));
  // An overlong text is only logged. The row stays in the table with its cut text and the parse
  // goes on.
  if (len >= COMM_MESSAGE_TEXT_SIZE) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "error msg is overflow, [%d][%d]\n", info.iCode, (int)len);
  return 0;
}

int32_t SuccessRow(const char* line, int32_t row, const CommConfig* config, CommMessageTables* t) {
  if (row >= t->iMaxServerSuccess) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Server success index outOfBound, load error, [%d >= %d]\n", row, t->iMaxServerSuccess);
    return -1;
  }
  SuccessInfo& info = t->pServerSuccess[row];
  char token[kTokenSize];
  const char* cursor = line;
  if (ReadToken(&cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract success comm error, [%d]\n", row);
    return -1;
  }
  // An unknown comm is not an error here, unlike in PropertyErrorRow: the row keeps its negative
  // index and still takes up its place in the table.
  info.iCommIdx = config->GetCommIdx(token);
  size_t len = StoreText(info.acText, RowText(cursor));
  if (len >= COMM_MESSAGE_TEXT_SIZE) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "success msg is overflow, [%d][%d]\n", row, (int)len);
  return 0;
}

int32_t PropertyErrorRow(const char* line, int32_t row, const CommConfig* config, CommMessageTables* t) {
  if (row >= t->iMaxPropertyError) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Property error index outOfBound, load error, [%d >= %d]\n", row, t->iMaxPropertyError);
    return -1;
  }
  PropertyErrorInfo& info = t->pPropertyError[row];
  char token[kTokenSize];
  const char* cursor = line;
  if (ReadToken(&cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract error comm error, [%d]\n", row);
    return -1;
  }
  info.iCommIdx = config->GetCommIdx(token);
  if (info.iCommIdx < 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Get error comm error, [%d][%s]\n", row, token);
    return -1;
  }
  if (ReadToken(&cursor, token, sizeof(token)) != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract error key error, [%d]\n", row);
    return -1;
  }
  // The token is tried as a key first, so a name that is both a key and a group of the comm
  // resolves to the key and no subkey is read.
  info.iKeyIdx = config->GetKeyIdx(token, info.iCommIdx);
  info.iSubkeyIdx = 0;
  if (info.iKeyIdx < 0) {
    // Not a key of the comm: a group, followed by one of its subkeys.
    info.iKeyIdx = config->GetGroupIdx(token, info.iCommIdx);
    if (info.iKeyIdx < 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Get error key error, [%d][%s]\n", row, token);
      return -1;
    }
    if (ReadToken(&cursor, token, sizeof(token)) != 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Extract error sub key error, [%d]\n", row);
      return -1;
    }
    // iKeyIdx holds the group's index by now, so the subkey is looked up within that group.
    info.iSubkeyIdx = config->GetGroupKeyIdx(token, info.iKeyIdx, info.iCommIdx);
    if (info.iSubkeyIdx < 0) {
      QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Get error sub key error, [%d][%s]\n", row, token);
      return -1;
    }
  }
  // On both paths the cursor stands just after the last name, the key or the subkey, so one tail
  // reads code, level and text for either form.
  if (ReadCodeLevel(&cursor, row, &info.iCode, &info.iLevel) != 0) return -1;
  size_t len = StoreText(info.acText, RowText(cursor));
  if (len >= COMM_MESSAGE_TEXT_SIZE) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "error msg is overflow, [%d][%d]\n", info.iCode, (int)len);
  return 0;
}

// Finds the keyword anywhere in the line, not just at its start. The result is the rest of the
// line, an empty string when nothing follows, and null only when the keyword is absent.
const char* After(const char* line, const char* keyword) {
  const char* at = strstr(line, keyword);
  return at ? at + strlen(keyword) : nullptr;
}

}  // namespace

// The parentheses zero the set. MakeArray deletes the old pointer before storing a new one, so the
// pointers must start as null.
CommMessageTables* CommMessageTablesCreate(void) { return new CommMessageTables(); }

void CommMessageTablesDestroy(CommMessageTables* tables) {
  if (!tables) return;
  delete[] tables->pServerError;
  delete[] tables->pServerSuccess;
  delete[] tables->pPropertyError;
  delete tables;
}

int32_t ParseMessageTables(CommLineSource* source, const CommConfig* config, CommMessageTables* tables) {
  if (!source || !config || !tables) return -1;
  Section section = kNone;
  int32_t row = 0;
  const char* line;
  // Next has already skipped blank and comment lines, so row counts content lines only.
  while ((line = source->Next()) != nullptr) {
    const char* rest;
    if ((rest = After(line, "start serverErrorMessage")) != nullptr) {
      int32_t n = SectionCapacity(rest, COMM_DEFAULT_MAX_SERVER_ERROR, "Specific iMaxServerError = %d\n", line);
      // Returning before MakeArray leaves any array made earlier for this section as it was.
      if (n < 0) return -1;
      MakeArray(&tables->pServerError, &tables->iMaxServerError, n);
      section = kServerError;
      row = 0;
    } else if ((rest = After(line, "start propertyErrorMessage")) != nullptr) {
      int32_t n = SectionCapacity(rest, COMM_DEFAULT_MAX_PROPERTY_ERROR, "Specific iMaxPropertyError = %d\n", line);
      if (n < 0) return -1;
      MakeArray(&tables->pPropertyError, &tables->iMaxPropertyError, n);
      section = kPropertyError;
      row = 0;
    } else if ((rest = After(line, "start successMessage")) != nullptr) {
      int32_t n = SectionCapacity(rest, COMM_DEFAULT_MAX_SERVER_SUCCESS, "Specific iMaxServerSuccess = %d\n", line);
      if (n < 0) return -1;
      MakeArray(&tables->pServerSuccess, &tables->iMaxServerSuccess, n);
      section = kSuccess;
      row = 0;
    } else if (strstr(line, "end serverErrorMessage") || strstr(line, "end propertyErrorMessage") ||
               strstr(line, "end successMessage")) {
      // Any of the three end lines closes whichever section is open. The filled array stays, and
      // rows are ignored until the next start line.
      section = kNone;
    } else if (section != kNone) {
      int32_t r = section == kServerError    ? ServerErrorRow(line, row, tables)
                  : section == kPropertyError ? PropertyErrorRow(line, row, config, tables)
                                              : SuccessRow(line, row, config, tables);
      // The failing row may be partly filled already, since its fields are written as they are
      // read. The set still belongs to the caller, who frees it with CommMessageTablesDestroy.
      if (r != 0) return -1;
      row++;
    }
  }
  return 0;
}

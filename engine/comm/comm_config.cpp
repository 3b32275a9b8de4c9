// CommConfig: construction, loading and the lookups of the comm part.
#include "engine/comm/comm_config.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_line_source.h"
#include "vms-libs/util/qzwlog.h"

namespace {
// File rows are read with the widest row any shipped table uses.
const int32_t kCommFileWidth = 256;
const int32_t kMessageFileWidth = 512;
}  // namespace

CommConfig::CommConfig()
    : iMaxComm(COMM_DEFAULT_MAX_COMM), iNumComm(0), pCommInfo(nullptr), messages_(CommMessageTablesCreate()) {}

CommConfig::~CommConfig() {
  FreeComms();
  CommMessageTablesDestroy(messages_.load());
  for (CommMessageTables* t : retired_) CommMessageTablesDestroy(t);
}

void CommConfig::FreeComms() {
  if (pCommInfo) {
    for (int32_t c = 0; c < iNumComm; c++) {
      CommInfo& info = pCommInfo[c];
      if (info.pGroup) {
        for (int32_t g = 0; g < info.iMaxGroup; g++) delete[] info.pGroup[g].pSubkey;
      }
      delete[] info.pGroup;
      delete[] info.pKey;
    }
    delete[] pCommInfo;
  }
  pCommInfo = nullptr;
  iNumComm = 0;
  iMaxComm = COMM_DEFAULT_MAX_COMM;
}

void CommConfig::Reset() {
  // Freed rather than dropped: a reset schema must not keep its old arrays.
  FreeComms();
  std::lock_guard<std::mutex> lock(messageLock_);
  CommMessageTablesDestroy(messages_.exchange(CommMessageTablesCreate()));
  for (CommMessageTables* t : retired_) CommMessageTablesDestroy(t);
  retired_.clear();
}

int32_t CommConfig::LoadCommConfig(const char* commText, const char* messageText, int32_t commLineWidth,
                                   int32_t messageLineWidth) {
  if (!commText || commLineWidth <= 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm Config open failed, %p(%d)\n", (const void*)commText, commLineWidth);
    return -1;
  }
  if (pCommInfo) Reset();
  CommLineSource comms(commText, commLineWidth);
  if (ParseCommTable(&comms, this) != 0) return -1;
  if (!messageText || messageLineWidth <= 0) return 0;
  CommLineSource messages(messageText, messageLineWidth);
  return LoadMessages(&messages);
}

int32_t CommConfig::LoadCommConfigFile(const char* commPath, const char* messagePath) {
  FILE* file = commPath ? fopen(commPath, "r") : nullptr;
  if (!file) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm Config open file failed, %s\n", commPath ? commPath : "(null)");
    return -1;
  }
  if (pCommInfo) Reset();
  int32_t result;
  {
    CommLineSource comms(file, kCommFileWidth);
    result = ParseCommTable(&comms, this);
  }
  fclose(file);
  if (result != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm table file refused, %s\n", commPath);
    return -1;
  }
  FILE* messageFile = messagePath ? fopen(messagePath, "r") : nullptr;
  if (!messageFile) return 0;
  {
    CommLineSource messages(messageFile, kMessageFileWidth);
    result = LoadMessages(&messages);
  }
  fclose(messageFile);
  if (result != 0) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Message table file refused, %s\n", messagePath);
  return result;
}

int32_t CommConfig::GetCommIdx(const char* name) const {
  if (name) {
    for (int32_t c = 0; c < iNumComm; c++) {
      if (strcmp(pCommInfo[c].acName, name) == 0) return c;
    }
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get comidx by name [ %s ]\n", name ? name : "pcName is nullptr");
  return -1;
}

const CommInfo* CommConfig::GetComm(int32_t commIdx) const {
  if (!pCommInfo || commIdx < 0 || commIdx >= iNumComm) return nullptr;
  return &pCommInfo[commIdx];
}

const char* CommConfig::GetCommName(int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "OutOfBound, GetCommFaild [%d]\n", commIdx);
    return nullptr;
  }
  return info->acName;
}

int32_t CommConfig::GetGroupIdx(const char* groupName, int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (info && groupName && info->pGroup) {
    for (int32_t g = 0; g < info->iNumGroup; g++) {
      if (strcmp(info->pGroup[g].acName, groupName) == 0) return g;
    }
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get groupIdx by name [%s][%s]\n", info ? info->acName : "",
         groupName ? groupName : "");
  return -1;
}

int32_t CommConfig::GetKeyIdx(const char* keyName, int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info || !keyName || !info->pKey) return -1;
  for (int32_t k = 0; k < info->iNumKey; k++) {
    if (strcmp(info->pKey[k].acName, keyName) == 0) return k;
  }
  return -1;
}

int32_t CommConfig::GetGroupKeyIdx(const char* subkeyName, int32_t groupIdx, int32_t commIdx) const {
  const CommGroup* group = GetGroup(commIdx, groupIdx);
  if (group && subkeyName && group->pSubkey) {
    for (int32_t s = 0; s < group->iNumSubkey; s++) {
      if (strcmp(group->pSubkey[s].acName, subkeyName) == 0) return s;
    }
  }
  const CommInfo* info = GetComm(commIdx);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get keyIdx by name [%s][%s][%s]\n", info ? info->acName : "",
         group ? group->acName : "", subkeyName ? subkeyName : "");
  return -1;
}

const CommEntry* CommConfig::FindEntry(const char* keyName, const char* commName) const {
  if (!keyName || !commName) return nullptr;
  int32_t c = GetCommIdx(commName);
  int32_t k = GetKeyIdx(keyName, c);
  return GetKeyEntry(c, k);
}

const CommEntry* CommConfig::FindGroupEntry(const char* subkeyName, const char* groupName,
                                            const char* commName) const {
  if (!subkeyName || !groupName || !commName) return nullptr;
  int32_t c = GetCommIdx(commName);
  if (c < 0) return nullptr;
  int32_t g = GetGroupIdx(groupName, c);
  if (g < 0) return nullptr;
  return GetSubkeyEntry(c, g, GetGroupKeyIdx(subkeyName, g, c));
}

const CommEntry* CommConfig::GetKeyEntry(int32_t commIdx, int32_t keyIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info || !info->pKey || keyIdx < 0 || keyIdx >= info->iNumKey) return nullptr;
  return &info->pKey[keyIdx];
}

const CommGroup* CommConfig::GetGroup(int32_t commIdx, int32_t groupIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info || !info->pGroup || groupIdx < 0 || groupIdx >= info->iNumGroup) return nullptr;
  return &info->pGroup[groupIdx];
}

const CommEntry* CommConfig::GetSubkeyEntry(int32_t commIdx, int32_t groupIdx, int32_t subkeyIdx) const {
  const CommGroup* group = GetGroup(commIdx, groupIdx);
  if (!group || !group->pSubkey || subkeyIdx < 0 || subkeyIdx >= group->iNumSubkey) return nullptr;
  return &group->pSubkey[subkeyIdx];
}

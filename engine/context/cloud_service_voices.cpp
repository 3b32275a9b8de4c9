// The cloud-service context's custom voices: the voices with their download
// locations, keyed by file id, and the two lists of voice entries (names or
// spoken texts) the voice pages fill.
#include "engine/context/cloud_service_context.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/context/cloud_service_keyed_list.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/context/ipc_result.h"

namespace {

// voiceEntries[1] is the first list, [0] the second.
size_t EntryListIndex(int32_t first) { return first != 0 ? 1 : 0; }

}  // namespace

// A voice whose fileId is already listed is overwritten at its position, so the list keeps its
// order and length.
int32_t CloudServiceContext::UpsertCloudVoice(const QZWCloudVoice_s* voice) {
  if (voice == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  return CloudUpsertByKey(&cloudVoices, &QZWCloudVoice_s::fileId, *voice) == 0 ? IPC_OK : IPC_ERR;
}

int32_t CloudServiceContext::SetCloudVoices(const QZWCloudVoice_s* voices, int32_t count, int32_t clear) {
  if (count < 0) return IPC_ERR;
  UtilMutexHold hold(&lock);
  // The clear comes before the null test, so passing no voices with clear set just empties the
  // list.
  if (clear != 0) cloudVoices.Clear();
  if (voices == nullptr) return IPC_OK;
  for (int32_t i = 0; i < count; ++i) {
    // A failure stops the page here, while the voices stored before it stay listed. A fileId
    // repeated within the page leaves one record with the later data.
    if (CloudUpsertByKey(&cloudVoices, &QZWCloudVoice_s::fileId, voices[i]) != 0) return IPC_ERR;
  }
  return IPC_OK;
}

// Entries are appended without a key check, so repeats stay. Null entries add nothing but still
// return IPC_OK, after the clear if one was asked for.
int32_t CloudServiceContext::SetCloudVoiceEntries(int32_t first, const QZWCloudVoiceEntry_s* entries, int32_t count,
                                                  int32_t clear) {
  if (count < 0) return IPC_ERR;
  UtilMutexHold hold(&lock);
  // Any nonzero first selects voiceEntries[1] and zero selects [0]; CopyCloudVoiceEntryList uses
  // the same mapping, so both sides reach the same list.
  QZArrayList<QZWCloudVoiceEntry_s>& list = voiceEntries[EntryListIndex(first)];
  if (clear != 0) list.Clear();
  return CloudAppendCopies(&list, entries, count) == 0 ? IPC_OK : IPC_ERR;
}

int32_t CloudServiceContext::CopyCloudVoiceEntryList(int32_t first, std::vector<QZWCloudVoiceEntry_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCListCopyOut(voiceEntries[EntryListIndex(first)], out);
  return IPC_OK;
}

// The voice is copied out under the lock, so the caller's record stays valid after the listed one
// is replaced or cleared. An unknown id leaves outVoice untouched.
int32_t CloudServiceContext::GetCloudVoice(const char* fileId, QZWCloudVoice_s* outVoice) {
  if (fileId == nullptr || outVoice == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  const int32_t at = CloudFindByKey(cloudVoices, &QZWCloudVoice_s::fileId, fileId);
  if (at < 0) return IPC_ERR;
  *outVoice = *cloudVoices.Get(at);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyCloudVoices(std::vector<QZWCloudVoice_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCListCopyOut(cloudVoices, out);
  return IPC_OK;
}

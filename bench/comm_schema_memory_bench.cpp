// Resident memory of the device comm schema, the one every listed device's
// request object reads: each run is a child process that loads the built-in
// device module (comm table and English messages) and reports how much its
// resident set grew. The floor beside it is the same child reading the
// table text row by row without building anything, so that what the
// schema's records cost is what lies between the two. Then the records the
// schema holds are counted by kind (keys, subkeys of written groups,
// subkeys of replicated groups) from one load in this process.
// Prints median, minimum and maximum of the runs; no thresholds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "bench/process_usage.h"
#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"

namespace {

const int kRuns = 7;

volatile size_t gTouched = 0;

// Grows the process by what one device schema load holds.
long LoadGrowth() {
  const long before = benchproc::ResidentBytes();
  CommConfig* schema = new CommConfig();
  if (CommLoadBuiltinConfig("device", 0, schema) != 0) abort();
  const long grown = benchproc::ResidentBytes() - before;
  gTouched = (size_t)schema->GetCommCount();
  return grown;  // the schema is left to the process's end
}

// The floor: every row of the same text read once, nothing kept.
long ReadGrowth() {
  const long before = benchproc::ResidentBytes();
  int32_t width = 0;
  const char* text = CommGetBuiltinCommText("device", &width);
  if (text == nullptr || width <= 0) abort();
  size_t bytes = 0;
  for (const char* row = text; strcmp(row, "EOF") != 0; row += width) bytes += strlen(row);
  gTouched = bytes;
  return benchproc::ResidentBytes() - before;
}

struct Spread {
  double median, min, max;
};

Spread MiB(std::vector<long> v) {
  std::sort(v.begin(), v.end());
  const double m = 1024.0 * 1024.0;
  return {v[v.size() / 2] / m, v.front() / m, v.back() / m};
}

// Records of a loaded schema by kind: a replicated group is one whose
// subkeys are the same records as an earlier group's of its comm.
struct Census {
  long comms = 0, keys = 0, groups = 0, subkeys = 0, replicatedGroups = 0, replicatedSubkeys = 0;
  size_t keyBytes = 0, subkeyBytes = 0, sharedSubkeyBytes = 0;
};

Census Count(const CommConfig& schema) {
  Census c;
  for (int32_t i = 0; i < schema.GetCommCount(); i++) {
    const CommInfo* info = schema.GetComm(i);
    c.comms++;
    c.keys += info->iNumKey;
    c.keyBytes += (size_t)info->iMaxKey * sizeof(CommEntry);
    for (int32_t g = 0; g < info->iNumGroup; g++) {
      const CommGroup& group = info->pGroup[g];
      c.groups++;
      c.subkeys += group.iNumSubkey;
      bool same = false;
      for (int32_t e = 0; e < g && !same; e++) {
        const CommGroup& earlier = info->pGroup[e];
        same = earlier.iNumSubkey == group.iNumSubkey && group.iNumSubkey > 0 &&
               memcmp(earlier.pSubkey, group.pSubkey, sizeof(CommEntry) * (size_t)group.iNumSubkey) == 0;
      }
      const bool shared = same && info->pGroup[0].pSubkey != nullptr && [&] {
        for (int32_t e = 0; e < g; e++)
          if (info->pGroup[e].pSubkey == group.pSubkey) return true;
        return false;
      }();
      if (same) {
        c.replicatedGroups++;
        c.replicatedSubkeys += group.iNumSubkey;
      }
      if (shared) {
        c.sharedSubkeyBytes += (size_t)group.iNumSubkey * sizeof(CommEntry);
      } else {
        c.subkeyBytes += (size_t)group.iNumSubkey * sizeof(CommEntry);
      }
    }
  }
  return c;
}

}  // namespace

int main() {
  std::vector<long> schema, floor;
  for (int i = 0; i < kRuns; i++) {
    schema.push_back(benchproc::MeasureInChild(LoadGrowth));
    floor.push_back(benchproc::MeasureInChild(ReadGrowth));
  }
  const Spread s = MiB(schema), f = MiB(floor);
  printf("device comm schema, resident growth of a load, %d runs (MiB): median %.2f, min %.2f, max %.2f\n", kRuns,
         s.median, s.min, s.max);
  printf("floor, the same table text read row by row (MiB):       median %.2f, min %.2f, max %.2f\n", f.median, f.min,
         f.max);
  CommConfig one;
  if (CommLoadBuiltinConfig("device", 0, &one) != 0) return 1;
  const Census c = Count(one);
  const double m = 1024.0 * 1024.0;
  printf("records: %ld comms, %ld keys (%.2f MiB), %ld groups, %ld subkeys (%.2f MiB held once)\n", c.comms, c.keys,
         c.keyBytes / m, c.groups, c.subkeys, c.subkeyBytes / m);
  printf("replicated groups: %ld holding %ld subkeys; subkey records shared with the group they copy: %.2f MiB\n",
         c.replicatedGroups, c.replicatedSubkeys, c.sharedSubkeyBytes / m);
  printf("record sizes: CommEntry %zu, CommGroup %zu, CommInfo %zu bytes\n", sizeof(CommEntry), sizeof(CommGroup),
         sizeof(CommInfo));
  printf("entry text blocks, each kept once: %zu of %zu bytes (%.2f MiB)\n",
         one.EntryTexts()->Bytes() / sizeof(CommEntryText), sizeof(CommEntryText), one.EntryTexts()->Bytes() / m);
  return 0;
}

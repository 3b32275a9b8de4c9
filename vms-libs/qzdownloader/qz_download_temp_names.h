// Temporary file names of downloads: "<target>_<seconds>.tmp".
//
// The seconds are the start time, so two downloads of one target started
// in the same second would share a file. A name is therefore claimed in a
// process-wide set for as long as its task lives; when the name of that
// second is claimed, or a file of that name exists already, the next free
// second is taken, so every name keeps the "%s_%ld.tmp" form.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Claims a free name for target from startSeconds on into out. 0, or -1 for
// null arguments or when no free name fits in outSize.
int32_t DownloadTempNameClaim(const char* target, int64_t startSeconds, char* out, size_t outSize);
// Gives a claimed name back; names never claimed are ignored.
void DownloadTempNameRelease(const char* path);

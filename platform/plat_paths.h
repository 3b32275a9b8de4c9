// File paths on this platform.
//
// The engine writes Windows-style paths ("%slog\\name.log"); here a
// backslash is a path separator like '/', and paths handed to the file
// system have every backslash turned into '/'. Helpers that split paths
// accept both separators.
#pragma once
#include <stddef.h>
#include <stdint.h>

// 1 for '/' and '\\', else 0.
int PlatPathIsSeparator(char c);
// The last '/' or '\\' of path, or null when it has none (or path is null).
const char* PlatPathLastSeparator(const char* path);
// The part after the last separator (the whole path when it has none).
const char* PlatPathFileName(const char* path);

// Copies path into out with every '\\' turned into '/'. -1 when an argument
// is null or the path with its NUL does not fit in outSize; else 0.
int32_t PlatPathToNative(const char* path, char* out, size_t outSize);
// The same over the text itself.
void PlatPathToNativeInPlace(char* path);

// The user's application-data folder, without a trailing separator:
// $ORVEX_DATA_HOME when set and non-empty (tests point it at a temporary
// folder), else $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. -1 when none can be had or it does not fit; else 0.
int32_t PlatPathUserDataHome(char* out, size_t outSize);

// 1 when path names an existing directory, else 0.
int PlatPathIsDirectory(const char* path);
// Creates one directory (separators converted); 0 when made or already a
// directory, -1 otherwise.
int32_t PlatPathMakeDir(const char* path);
// Creates a native path ('/' only) and every missing folder above it, each
// new one with mode. 0 when path is a directory afterwards, -1 otherwise.
int32_t PlatPathMakeDirs(const char* path, int mode);

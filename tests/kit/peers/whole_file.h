// Files the tests share with the programs they start, read and written
// whole.
#pragma once
#include <stddef.h>

#include <string>

namespace kit {

// The whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string* out);
// The last most bytes of a file (all of a shorter one); "" when it cannot
// be read: the end of a started program's error output, for a failure.
std::string ReadFileTail(const std::string& path, size_t most);
// Written beside under another name, then renamed: a reader never sees half.
bool WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace kit

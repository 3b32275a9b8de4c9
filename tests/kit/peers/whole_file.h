// Files the tests share with the programs they start, read and written
// whole.
#pragma once
#include <string>

namespace kit {

// The whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& path, std::string* out);
// Written beside under another name, then renamed: a reader never sees half.
bool WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace kit

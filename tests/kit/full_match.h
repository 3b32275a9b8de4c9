// Whole-text pattern checks for tests, with POSIX extended regular
// expressions (<regex.h>): std::regex costs each test file that includes it
// several times its own compile time.
#pragma once
#include <regex.h>

#include <string>

namespace kit {

// true when the whole of text matches the extended regular expression ere
// (groups, alternation and {n} counts work; no back-references).
inline bool FullMatch(const std::string& text, const std::string& ere) {
  regex_t re;
  if (regcomp(&re, ("^(" + ere + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  bool ok = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return ok;
}

}  // namespace kit

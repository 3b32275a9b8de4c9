// Holds a translated text to its English one: what the program fills in or
// relies on must survive the translation exactly. Shared by the checks of
// the engine's message tables, the shell's translations and the
// uninstaller's texts.
//
// TranslationFault(english, text) is "" when the text keeps, in the same
// number and order, every format placeholder (printf's %d %s %%, Qt's %1),
// the line breaks and backslashes, the HTML tags, the leading and trailing
// blanks, the numbers that stand alone, the camel-case words the program replaces
// (lockedMinutes) and the product and technical names; otherwise it says
// what was lost. An English text that is not empty needs a text that is
// not empty.
#pragma once
#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kit {

// Format placeholders in order: "%d", "%-5.2f", "%1", "%%", and "%" for a
// percent sign that starts none (Qt's "%1%" reads as "%1" then "%").
inline std::vector<std::string> FormatTokensOf(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    size_t j = i + 1;
    if (j < s.size() && s[j] == '%') {
      out.push_back("%%");
      i = j;
      continue;
    }
    if (j < s.size() && isdigit(static_cast<unsigned char>(s[j])) && s[j] != '0') {
      while (j < s.size() && isdigit(static_cast<unsigned char>(s[j]))) ++j;
      // printf's width ("%5d") or Qt's argument ("%1")?
      if (j < s.size() && strchr("diouxXeEfgGcsp", s[j]) != nullptr && s[j] != '\0') {
        out.push_back(s.substr(i, j + 1 - i));
        i = j;
      } else {
        out.push_back(s.substr(i, j - i));
        i = j - 1;
      }
      continue;
    }
    while (j < s.size() && strchr("-+ #0", s[j]) != nullptr && s[j] != '\0') ++j;
    while (j < s.size() && (isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
    while (j < s.size() && strchr("hlLzjt", s[j]) != nullptr && s[j] != '\0') ++j;
    if (j < s.size() && strchr("diouxXeEfgGcsp", s[j]) != nullptr && s[j] != '\0') {
      out.push_back(s.substr(i, j + 1 - i));
      i = j;
    } else {
      out.push_back("%");
    }
  }
  return out;
}

inline size_t CountOf(const std::string& s, char c) {
  size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}

// Tag names in order, "a", "/a", "br", "p", "span" ...
inline std::vector<std::string> TagsOf(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '<') continue;
    size_t j = i + 1;
    std::string name;
    if (s[j] == '/') {
      name = "/";
      ++j;
    }
    while (j < s.size() && isalpha(static_cast<unsigned char>(s[j]))) name += s[j++];
    if (name.empty() || name == "/") continue;
    out.push_back(name);
  }
  return out;
}

// Numbers that stand as numbers ("10 minutes", "403", "_1_4096"), not
// digits inside a word or code ("MD5", "3XX", "52A3CC"), sorted.
inline std::vector<std::string> NumbersOf(const std::string& s) {
  auto letter = [](char c) { return isalpha(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    if (!isdigit(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (!(i > 0 && letter(s[i - 1])) && !(j < s.size() && letter(s[j]))) out.push_back(s.substr(i, j - i));
    i = j;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Words the program itself fills in or that no language translates.
inline std::vector<std::string> KeptWordsOf(const std::string& s) {
  static const char* const kNames[] = {"Orvex", "Korvat", "TALQUIN", "Qesc", "MD5", "Wi-Fi",
                                       "PTZ",   "NVR",    "OSD",     "VMS",  "CPU", "URL",
                                       "VIP",   "NAT",    "SD",      "IP",   "HD"};
  std::vector<std::string> out;
  auto isWord = [](unsigned char c) { return isalnum(c) || c == '_' || c == '-'; };
  for (const char* name : kNames) {
    size_t at = 0, n = strlen(name);
    while ((at = s.find(name, at)) != std::string::npos) {
      bool before = at == 0 || !isWord(static_cast<unsigned char>(s[at - 1]));
      bool after = at + n >= s.size() || !isalpha(static_cast<unsigned char>(s[at + n]));
      if (before && after) {
        out.push_back(name);
        break;
      }
      at += n;
    }
  }
  // camelCase words: lockedMinutes, lockedSeconds.
  for (size_t i = 0; i < s.size();) {
    if (!isalpha(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    size_t lowers = 0;
    bool upperAfterLower = false;
    while (j < s.size() && isalpha(static_cast<unsigned char>(s[j]))) {
      if (islower(static_cast<unsigned char>(s[j]))) {
        if (!upperAfterLower) ++lowers;
      } else if (lowers > 0) {
        upperAfterLower = true;
      }
      ++j;
    }
    if (upperAfterLower && lowers >= 2 && islower(static_cast<unsigned char>(s[i]))) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

inline std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return "[" + out + "]";
}

inline std::string TranslationFault(const std::string& english, const std::string& text) {
  if (english.empty()) return text.empty() ? "" : "a text where English has none";
  if (text.empty()) return "empty";
  if (FormatTokensOf(english) != FormatTokensOf(text))
    return "placeholders " + Join(FormatTokensOf(text)) + ", English " + Join(FormatTokensOf(english));
  if (CountOf(english, '\n') != CountOf(text, '\n')) return "line breaks differ";
  if (CountOf(english, '\\') != CountOf(text, '\\')) return "backslashes differ";
  if (TagsOf(english) != TagsOf(text)) return "tags " + Join(TagsOf(text)) + ", English " + Join(TagsOf(english));
  size_t lead = english.find_first_not_of(' '), tlead = text.find_first_not_of(' ');
  if (lead != tlead) return "leading blanks differ";
  size_t trail = english.size() - 1 - english.find_last_not_of(' ');
  size_t ttrail = text.size() - 1 - text.find_last_not_of(' ');
  if (trail != ttrail) return "trailing blanks differ";
  if (NumbersOf(english) != NumbersOf(text))
    return "numbers " + Join(NumbersOf(text)) + ", English " + Join(NumbersOf(english));
  for (const std::string& word : KeptWordsOf(english))
    if (text.find(word) == std::string::npos) return "lost \"" + word + "\"";
  return "";
}

}  // namespace kit

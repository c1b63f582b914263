// The stand-in agent's command-line splitter, by the rules of a current C runtime (those of the
// Microsoft runtimes since 2008), which the product's own runtime follows:
//   - words are separated by blanks and tabs outside double quotes;
//   - a double quote starts or ends a quoted part; inside one, two double quotes are one literal
//     quote and the quoted part goes on;
//   - 2n backslashes before a double quote are n backslashes and the quote acts as above;
//     2n+1 backslashes before one are n backslashes and a literal quote; other backslashes are
//     literal;
//   - the program name, the first word, ends at the first blank or tab outside quotes and takes
//     no escapes.
// CommandLineToArgvW differs in the second rule: there "" ends the quoted part. The control
// script hands its arguments on as cmd.exe received them, with each inner quote doubled, which
// only the rule above reads back as the installer meant.
// Header only, so that the native tests build it too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The words of a whole command line, the program name first.
inline std::vector<std::wstring> splitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> words;
  size_t i = 0;
  const size_t n = line.size();

  std::wstring program;
  for (bool quoted = false; i < n && (quoted || !isBlank(line[i])); ++i) {
    if (line[i] == L'"') quoted = !quoted;
    else program += line[i];
  }
  words.push_back(std::move(program));

  for (;;) {
    while (i < n && isBlank(line[i])) ++i;
    if (i == n) break;
    std::wstring word;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == L'\\') {
        size_t k = 0;
        while (i + k < n && line[i + k] == L'\\') ++k;
        const bool beforeQuote = i + k < n && line[i + k] == L'"';
        word.append(beforeQuote ? k / 2 : k, L'\\');
        i += k;
        if (beforeQuote && k % 2 == 1) {
          word += L'"';
          ++i;
        }
        continue;
      }
      if (line[i] == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          word += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace standin

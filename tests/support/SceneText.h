// Helpers for scene texts written inline in tests.
#pragma once

#include <string>

namespace tw::test {

// `s` with every `token` replaced by `with` (a scene text with placeholders such as "$MODE").
inline std::string Replace(std::string s, const std::string& token, const std::string& with) {
  for (auto at = s.find(token); at != std::string::npos; at = s.find(token, at + with.size()))
    s.replace(at, token.size(), with);
  return s;
}

}  // namespace tw::test

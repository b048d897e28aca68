// Reads scene values written as names ("Sliced", "FixedColumnCount") into enumerations.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json.h"

namespace tw::ui {

// Matches the whole name, case included. For an unknown name or a value that is no string, out
// keeps its value and err lists the accepted names in table order: expected one of "Simple",
// "Sliced".
template <class E, std::size_t N>
bool ReadNamed(const Json& j, E& out, const std::array<std::pair<std::string_view, E>, N>& names, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (const auto& [name, value] : names)
      if (s == name) {
        out = value;
        return true;
      }
  }
  err = "expected one of";
  for (std::size_t i = 0; i < N; ++i) err += (i ? ", \"" : " \"") + std::string(names[i].first) + "\"";
  return false;
}

}  // namespace tw::ui

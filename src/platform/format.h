// Tiny text formatting: Format("{} of {}", 3, "seven") replaces each "{}" with the next argument.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace tw {

namespace format_detail {

template <typename T>
inline constexpr bool kUnsupported = false;

// Appends one argument: integers in decimal, floating point in the shortest form that reads
// back exactly ("0.5", "1", "1e+20"), bool as "true"/"false", char as itself, text as is.
template <typename T>
void AppendValue(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, char>) {
    out += value;
  } else if constexpr (std::is_enum_v<T>) {
    AppendValue(out, static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out += std::string_view(value);
  } else {
    static_assert(kUnsupported<T>, "tw::Format takes numbers, bool, char and text only");
  }
}

// Copies literal text from the front of `rest` to `out` up to the next "{}" and consumes it;
// "{{" and "}}" stand for single braces. Returns false when no "{}" is left (all copied).
inline bool CopyToNextField(std::string& out, std::string_view& rest) {
  while (!rest.empty()) {
    const char c = rest.front();
    if ((c == '{' || c == '}') && rest.size() >= 2 && rest[1] == c) {
      out += c;
      rest.remove_prefix(2);
    } else if (c == '{' && rest.size() >= 2 && rest[1] == '}') {
      rest.remove_prefix(2);
      return true;
    } else {
      out += c;
      rest.remove_prefix(1);
    }
  }
  return false;
}

}  // namespace format_detail

// Replaces the "{}" fields of `pattern` in order with the arguments. A field without an
// argument stays "{}"; an argument without a field is left out.
template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 8 * sizeof...(Args));
  std::string_view rest = pattern;
  (
      [&] {
        if (format_detail::CopyToNextField(out, rest)) format_detail::AppendValue(out, args);
      }(),
      ...);
  while (format_detail::CopyToNextField(out, rest)) out += "{}";
  return out;
}

}  // namespace tw

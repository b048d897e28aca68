// The JSON reader: parse text into a document; member by name, element by position,
// count, member names and text form. Parsing never throws.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects a document may have. Scene files need about a dozen
// levels (each object two: itself and its list of children); the cap keeps a hostile file from exhausting the stack in
// the recursive copies and comparisons that every user of a document makes.
inline constexpr int kMaxJsonDepth = 256;

namespace detail {
// The deepest nesting of `text`, counted outside strings; stops counting past `limit`.
inline int JsonNesting(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}
}  // namespace detail

// Parses `text`; on failure returns nothing and sets `error` to the reader's message.
// Documents nested deeper than kMaxJsonDepth are refused before they are parsed.
inline std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr) {
  if (detail::JsonNesting(text, kMaxJsonDepth) > kMaxJsonDepth) {
    if (error) *error = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
    return std::nullopt;
  }
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    if (error) {
      try {
        const Json again = Json::parse(text);
        (void)again;
      } catch (const Json::parse_error& e) {
        *error = e.what();
      }
    }
    return std::nullopt;
  }
  return doc;
}

}  // namespace tw

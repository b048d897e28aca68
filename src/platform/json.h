// The JSON reader: parse text into a document; member by name, element by position,
// count, member names and text form. Parsing never throws.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using Json = nlohmann::json;

// Parses `text`; on failure returns nothing and sets `error` to the reader's message.
inline std::optional<Json> ParseJson(std::string_view text, std::string* error = nullptr) {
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

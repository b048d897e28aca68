/*
 * Turns the text of a remote configuration into checked values, or into an error that names the
 * offending key. Parse walks the top-level keys and hands throttleSeconds and values to their own
 * readers, which fill a local document that replaces the caller's only when everything passed.
 * ParseThrottle shares the throttle reader but is lenient about the rest of the body.
 */
#include "engine/sim/RemoteConfigDocument.h"

#include "platform/format.h"
#include "platform/json.h"

namespace tw {
namespace {

// Accepts JSON integers only, so 60.0, "60" and true are refused. The limits are inclusive: 604800
// passes and 604801 does not. out is written only on success.
bool ReadThrottle(const Json& value, long long& out, std::string& error) {
  if (!value.is_number_integer()) return error = "throttleSeconds: expected a whole number of seconds", false;
  // An unsigned number too large for long long turns negative here and is then refused by the
  // range test.
  const long long seconds = value.get<long long>();
  if (seconds < 0 || seconds > RemoteConfigDocument::kMaxThrottleSeconds) {
    error = Format("throttleSeconds: {} is outside 0 to {}", seconds, RemoteConfigDocument::kMaxThrottleSeconds);
    return false;
  }
  out = seconds;
  return true;
}

// Entries before a bad one are already in out when this returns false, so the caller must discard
// it, as Parse does with its local document. An empty text is a valid value, an empty key is not.
bool ReadValues(const Json& values, RemoteConfigDocument& out, std::string& error) {
  if (!values.is_object()) return error = "values: expected an object of texts by key", false;
  if (values.size() > RemoteConfigDocument::kMaxValues) {
    error = Format("values: {} entries, at most {} are accepted", values.size(), RemoteConfigDocument::kMaxValues);
    return false;
  }
  for (const auto& [key, value] : values.items()) {
    if (key.empty() || key.size() > RemoteConfigDocument::kMaxKeyBytes) {
      error = Format("values: a key must have 1 to {} bytes", RemoteConfigDocument::kMaxKeyBytes);
      return false;
    }
    if (!value.is_string()) return error = Format("values.{}: expected a text, such as \"1\"", key), false;
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > RemoteConfigDocument::kMaxValueBytes) {
      error = Format("values.{}: longer than {} bytes", key, RemoteConfigDocument::kMaxValueBytes);
      return false;
    }
    out.values.emplace(key, text);
  }
  return true;
}

}  // namespace

bool RemoteConfigDocument::Parse(std::string_view text, RemoteConfigDocument& out, std::string& error) {
  if (text.size() > kMaxBytes) return error = Format("larger than {} bytes", kMaxBytes), false;
  std::string jsonError;
  const std::optional<Json> parsedJson = ParseJson(text, &jsonError);
  if (!parsedJson) return error = "not valid JSON (" + jsonError + ")", false;
  const Json& doc = *parsedJson;
  if (!doc.is_object()) return error = "expected a JSON object", false;
  RemoteConfigDocument parsed;
  // Tells a missing "values" from an empty one: {"values": {}} is accepted, {} is not.
  bool hasValues = false;
  for (const auto& [key, value] : doc.items()) {
    if (key == "version") {
      // Checked only when present, so a document without a version is read as well.
      if (!value.is_number_integer() || value.get<long long>() != 1)
        return error = "version: only version 1 is understood", false;
    } else if (key == "throttleSeconds") {
      if (!ReadThrottle(value, parsed.throttleSeconds, error)) return false;
    } else if (key == "values") {
      if (!ReadValues(value, parsed, error)) return false;
      hasValues = true;
    } else {
      return error = Format("{}: unknown key (expected version, throttleSeconds, values)", key), false;
    }
  }
  if (!hasValues) return error = "values: missing", false;
  out = std::move(parsed);
  return true;
}

std::optional<long long> RemoteConfigDocument::ParseThrottle(std::string_view text) {
  if (text.size() > kMaxBytes) return std::nullopt;
  // With exceptions switched off, bad JSON gives a discarded value, which is_object() below
  // refuses; nothing is thrown for a malformed body.
  const Json doc = Json::parse(text, nullptr, false);
  // Other keys are ignored here, unlike in Parse. A result of 0 means the server sent 0, while
  // nullopt means no valid number was found.
  if (!doc.is_object() || !doc.contains("throttleSeconds")) return std::nullopt;
  long long seconds = 0;
  std::string error;
  if (!ReadThrottle(doc["throttleSeconds"], seconds, error)) return std::nullopt;
  return seconds;
}

}  // namespace tw

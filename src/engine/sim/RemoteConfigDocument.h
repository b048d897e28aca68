// The content server's remote_config.json: the remote values (text by key) and the server's
// optional throttle.
//
//   {
//     "version": 1,
//     "throttleSeconds": 0,
//     "values": { "launchad": "1", "app_resume_appopenad": "1" }
//   }
//
// "values" is required, every value is a text (the game parses numbers itself), and
// "throttleSeconds" is the shortest time in seconds the server wants between two fetches
// (0 or absent: no limit). Any other top-level key is an error, so a misspelt one is not
// silently ignored. The same document with only "throttleSeconds" may come with an HTTP 429
// answer to say how long to wait.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct RemoteConfigDocument {
  static constexpr std::size_t kMaxBytes = 64 * 1024;
  static constexpr std::size_t kMaxValues = 256;
  static constexpr std::size_t kMaxKeyBytes = 256;
  static constexpr std::size_t kMaxValueBytes = 4096;
  static constexpr long long kMaxThrottleSeconds = 7 * 24 * 3600;

  std::map<std::string, std::string, std::less<>> values;
  long long throttleSeconds = 0;

  // Reads a whole document; false with `error` naming what is wrong ("values.launchad: ...").
  static bool Parse(std::string_view text, RemoteConfigDocument& out, std::string& error);
  // The "throttleSeconds" of a throttling answer's body, when it has a valid one.
  static std::optional<long long> ParseThrottle(std::string_view text);
};

}  // namespace tw

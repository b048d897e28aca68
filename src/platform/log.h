// The one diagnostic log of the program: lines of "[subsystem] text", with a global off switch.
#pragma once

#include <functional>
#include <string_view>

#include "platform/format.h"

namespace tw {

enum class LogLevel { Info, Warning, Error };

// Receives every emitted line. Called on the thread that logged, one call at a time.
using LogSink = std::function<void(LogLevel level, std::string_view subsystem, std::string_view text)>;

class Log {
 public:
  static void Info(std::string_view subsystem, std::string_view text);
  static void Warning(std::string_view subsystem, std::string_view text);
  static void Error(std::string_view subsystem, std::string_view text);

  // Same, with the text built by tw::Format; nothing is formatted while logging is off.
  template <typename... Args>
  static void Infof(std::string_view subsystem, std::string_view pattern, const Args&... args) {
    if (IsEnabled()) Info(subsystem, Format(pattern, args...));
  }
  template <typename... Args>
  static void Warningf(std::string_view subsystem, std::string_view pattern, const Args&... args) {
    if (IsEnabled()) Warning(subsystem, Format(pattern, args...));
  }
  template <typename... Args>
  static void Errorf(std::string_view subsystem, std::string_view pattern, const Args&... args) {
    if (IsEnabled()) Error(subsystem, Format(pattern, args...));
  }

  // Global switch, on at start-up. While it is off nothing reaches the sink, whatever the level.
  // Switching off is ignored while the setting "log.keep_on" is true (for development).
  static void SetEnabled(bool enabled);
  static bool IsEnabled();

  // Replaces the destination of emitted lines; nullptr restores the default, which writes
  // "[subsystem] text" lines to stderr.
  static void SetSink(LogSink sink);
};

}  // namespace tw

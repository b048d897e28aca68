// Collects every log line ("[subsystem] text") while it lives, from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.h"

namespace tw {

class LogCapture {
 public:
  LogCapture() {
    Log::SetEnabled(true);
    Log::SetSink([this](LogLevel, std::string_view subsystem, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back("[" + std::string(subsystem) + "] " + std::string(text));
    });
  }
  ~LogCapture() { Log::SetSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines that contain `part`.
  int Count(std::string_view part) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& line : lines_)
      if (line.find(part) != std::string::npos) ++n;
    return n;
  }
  bool Contains(std::string_view part) const { return Count(part) > 0; }
  // The whole log as one text, for failure messages.
  std::string Text() const {
    std::string text;
    for (const auto& line : lines()) text += line + "\n";
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tw

// The diagnostic log: a global switch and one replaceable sink, safe to call from any thread.
#include "platform/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/Settings.h"

namespace tw {
namespace {

std::atomic<bool> g_enabled{true};

struct SinkSlot {
  std::mutex mutex;  // serialises lines and guards `sink`; a sink must not log itself
  LogSink sink;
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

void Emit(LogLevel level, std::string_view subsystem, std::string_view text) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  SinkSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (slot.sink) {
    slot.sink(level, subsystem, text);
    return;
  }
  std::string line;
  line.reserve(subsystem.size() + text.size() + 4);
  line += '[';
  line += subsystem;
  line += "] ";
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void Log::Info(std::string_view subsystem, std::string_view text) { Emit(LogLevel::Info, subsystem, text); }

void Log::Warning(std::string_view subsystem, std::string_view text) { Emit(LogLevel::Warning, subsystem, text); }

void Log::Error(std::string_view subsystem, std::string_view text) { Emit(LogLevel::Error, subsystem, text); }

void Log::SetEnabled(bool enabled) {
  if (!enabled && Settings::Get().Bool("log.keep_on")) return;
  g_enabled.store(enabled, std::memory_order_relaxed);
}

bool Log::IsEnabled() { return g_enabled.load(std::memory_order_relaxed); }

void Log::SetSink(LogSink sink) {
  SinkSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.sink = std::move(sink);
}

}  // namespace tw

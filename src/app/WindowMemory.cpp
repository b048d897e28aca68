/*
 * Stores the desktop window's placement as five integers and gives it back only when it may be
 * used. Recalling first passes the gates (the setting, an unchanged size, stored sizes present),
 * then reads the values and rejects the whole placement if one is out of range. Remembering writes
 * the same keys behind the same setting, so the two must stay in step on keys and on 0 or 1 for
 * fullscreen.
 */
#include "app/WindowMemory.h"

#include <string>

#include "engine/Settings.h"
#include "platform/prefs.h"

namespace tw {

namespace {

constexpr const char* kX = "DesktopWindowX";
constexpr const char* kY = "DesktopWindowY";
constexpr const char* kWidth = "DesktopWindowWidth";
constexpr const char* kHeight = "DesktopWindowHeight";
constexpr const char* kFullscreen = "DesktopWindowFullscreen";

// Window coordinates beyond this are no desktop's (a damaged store).
constexpr int kFarthest = 1 << 20;

// Compares as text: a value of 1280 matches the default text "1280" but not "01280". A key absent
// from the defaults counts as changed, which turns recall off.
bool AtBuiltInDefault(std::string_view key) {
  for (const SettingDefault& d : SettingDefaults())
    if (d.key == key) return std::to_string(Settings::Get().Int(key)) == d.defaultText;
  return false;
}

}  // namespace

std::optional<WindowPlacement> RecallWindowPlacement() {
  if (!Settings::Get().Bool("window.remember")) return std::nullopt;
  if (!AtBuiltInDefault("window.width") || !AtBuiltInDefault("window.height")) return std::nullopt;
  if (!PlayerPrefs::HasKey(kWidth) || !PlayerPrefs::HasKey(kHeight)) return std::nullopt;
  WindowPlacement p;
  p.x = PlayerPrefs::GetInt(kX);
  p.y = PlayerPrefs::GetInt(kY);
  p.width = PlayerPrefs::GetInt(kWidth);
  p.height = PlayerPrefs::GetInt(kHeight);
  const int fullscreen = PlayerPrefs::GetInt(kFullscreen);
  if (p.width <= 0 || p.height <= 0 || p.width > kFarthest || p.height > kFarthest) return std::nullopt;
  // Negative positions are accepted, since a monitor left of or above the main one has them.
  if (p.x < -kFarthest || p.x > kFarthest || p.y < -kFarthest || p.y > kFarthest) return std::nullopt;
  if (fullscreen != 0 && fullscreen != 1) return std::nullopt;
  p.fullscreen = fullscreen == 1;
  return p;
}

void RememberWindowPlacement(const WindowPlacement& p) {
  if (!Settings::Get().Bool("window.remember") || p.width <= 0 || p.height <= 0) return;
  PlayerPrefs::SetInt(kX, p.x);
  PlayerPrefs::SetInt(kY, p.y);
  PlayerPrefs::SetInt(kWidth, p.width);
  PlayerPrefs::SetInt(kHeight, p.height);
  PlayerPrefs::SetInt(kFullscreen, p.fullscreen ? 1 : 0);
}

}  // namespace tw

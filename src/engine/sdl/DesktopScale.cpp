/*
 * Turns the X server's font resolution setting into a window scale, falling back to 1 whenever a
 * step fails.
 */
#include "engine/sdl/DesktopScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>

namespace tw {

float DesktopScaleFromResources(const char* resources) {
  if (!resources) return 1.0f;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (!db) return 1.0f;
  float scale = 1.0f;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    char* end = nullptr;
    const double dpi = std::strtod(value.addr, &end);
    // A value of 144 gives 1.5; text without a leading number leaves end at the start and keeps
    // the scale at 1.
    if (end != value.addr && std::isfinite(dpi) && dpi > 0) scale = static_cast<float>(dpi / 96.0);
  }
  // Destroyed only after parsing, because value.addr points into the database.
  XrmDestroyDatabase(db);
  if (!(scale >= 1.0f)) return 1.0f;  // below 1x (or NaN) would make the window unreadable
  return scale > 4.0f ? 4.0f : scale;
}

float DesktopScale() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return 1.0f;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1.0f;
  const float scale = DesktopScaleFromResources(XResourceManagerString(display));
  XCloseDisplay(display);
  return scale;
}

}  // namespace tw

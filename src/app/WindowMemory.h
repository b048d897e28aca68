// The desktop window's size, place and fullscreen state between runs, kept in the
// preference store under the "DesktopWindow..." keys (the phone game has no window, so no
// game rule reads them).
#pragma once

#include <optional>

#include "engine/sdl/SdlVideo.h"

namespace tw {

// How the window was left, when it should be reopened that way: the setting window.remember
// is on, the window size settings are their built-in defaults (an asked-for size wins) and a
// stored size is there. Stored values are checked (sizes in range, fullscreen 0 or 1).
std::optional<WindowPlacement> RecallWindowPlacement();
// Stores `p` when the setting window.remember is on.
void RememberWindowPlacement(const WindowPlacement& p);

}  // namespace tw

// What a desktop does to an X server that the window tests need and xdotool cannot do:
// setting the server's resources (as xrdb does), giving the focus to the desktop, and
// telling whether a window manager runs.
// Kept apart because Xlib's macros (None, Bool, Status) clash with the test framework.
#pragma once

#include <string>

namespace tw::test {

// Replaces the RESOURCE_MANAGER text of `display`'s root window; an empty text removes it.
bool SetServerResources(const std::string& display, const std::string& text);
// Moves the keyboard focus to the desktop (the root window) and waits until the server has it.
bool FocusTheDesktop(const std::string& display);
// Whether a window manager manages `display`'s first screen (it owns the screen's WM_S0).
bool WindowManagerRuns(const std::string& display);

}  // namespace tw::test

// What a desktop does to an X server that the window tests need and xdotool cannot do:
// setting the server's resources (as xrdb does) and giving the focus to the desktop.
// Kept apart because Xlib's macros (None, Bool, Status) clash with the test framework.
#pragma once

#include <string>

namespace tw::test {

// Replaces the RESOURCE_MANAGER text of `display`'s root window; an empty text removes it.
bool SetServerResources(const std::string& display, const std::string& text);
// Moves the keyboard focus to the desktop (the root window) and waits until the server has it.
bool FocusTheDesktop(const std::string& display);

}  // namespace tw::test

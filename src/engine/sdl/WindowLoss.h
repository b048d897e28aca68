// Notices that the game's window was destroyed by another program (a task manager, a
// crashed window manager, `xdotool windowclose`) instead of being closed through the window
// manager. On X11 such a window simply disappears: the next frame presented to it raises an
// X protocol error, and Xlib's default handler ends the process with exit code 1 before the
// preferences are flushed. The watch swallows the errors about the lost window and reports
// the loss, so the frame loop can quit as if the player had closed the window.
#pragma once

#include <SDL.h>

namespace tw {

// Starts watching `window` (no effect outside X11 or for nullptr). Errors about other X
// resources still reach the handler that was installed before.
void WatchWindowLoss(SDL_Window* window);
// Stops watching. Call after SDL_DestroyWindow and before SDL's video shuts down: destroying
// a lost window fails once more, and that late error is collected here (SDL puts Xlib's
// default handler back before it closes the display).
void EndWindowLossWatch();
// True once an X request on the watched window has failed because the window is gone.
bool WindowLost();

}  // namespace tw

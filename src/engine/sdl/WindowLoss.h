// Notices that the game's window was destroyed by another program (a task manager, a
// crashed window manager, `xdotool windowclose`) instead of being closed through the window
// manager. On X11 such a window simply disappears: the next frame presented to it raises an
// X protocol error, and Xlib's default handler ends the process with exit code 1 before the
// preferences are flushed. The watch swallows the errors about the lost window and reports
// the loss, so the frame loop can quit as if the player had closed the window.
#pragma once

#include <SDL.h>

namespace tw {

// Installs the X error handler, once per process, before SDL's video starts: SDL keeps the
// handler it finds and puts it back when it closes the display, so the errors that arrive
// at that last sync still come here. Errors about other X resources reach the handler that
// was installed before (Xlib's default). Harmless where there is no X server.
void GuardXErrors();
// Starts watching `window` (no effect outside X11 or for nullptr).
void WatchWindowLoss(SDL_Window* window);
// Stops watching for the window's end. Call after SDL_DestroyWindow and before SDL's video
// shuts down: destroying a lost window fails once more, and that error is collected here.
void EndWindowLossWatch();
// True once an X request on the watched window has failed because the window is gone.
bool WindowLost();

// The descriptor of the X connection `window` is shown through, or -1 (not X11).
int WindowSystemFd(SDL_Window* window);
// Whether events already read off `window`'s X connection wait in Xlib's own queue (they
// would not make the descriptor readable). No request is sent; false outside X11.
bool WindowSystemHasReadEvents(SDL_Window* window);

}  // namespace tw

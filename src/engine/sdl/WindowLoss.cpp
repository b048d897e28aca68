#include "engine/sdl/WindowLoss.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

#include "platform/log.h"

namespace tw {

namespace {

// Xlib calls the handler on the thread that reads the reply; the game's thread in practice.
std::atomic<unsigned long> g_window{0};
std::atomic<bool> g_lost{false};
Display* g_display = nullptr;
XErrorHandler g_previous = nullptr;
bool g_installed = false;  // the error handler (once per process)
bool g_watching = false;   // the event watch (per window)

int OnXError(Display* display, XErrorEvent* error) {
  const unsigned long watched = g_window.load();
  const bool aboutWindow = error->error_code == BadWindow || error->error_code == BadDrawable ||
                           error->error_code == BadMatch;
  if (watched != 0 && aboutWindow && error->resourceid == watched) {
    g_lost = true;
    return 0;
  }
  // SDL's own follow-up requests while the vanished window's last events are handled (a
  // position lookup names window 0 once its frame is gone), and whatever fails after the
  // loss (the framebuffer's drawing context goes with the window): consequences of the
  // same loss, never worth ending the game for, as it is quitting anyway.
  if (watched != 0 && ((aboutWindow && error->resourceid == 0) || g_lost)) return 0;
  return g_previous ? g_previous(display, error) : 0;
}

// The window's own DestroyNotify: the loss is known even when nothing is being drawn (a
// hidden window presents nothing, so no failed request would tell).
int OnSdlEvent(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11) return 0;
  const XEvent& x = event->syswm.msg->msg.x11.event;
  if (x.type == DestroyNotify && x.xdestroywindow.window == g_window.load()) g_lost = true;
  return 0;
}

}  // namespace

void GuardXErrors() {
  if (g_installed) return;
  g_previous = XSetErrorHandler(OnXError);
  g_installed = true;
}

int WindowSystemFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return -1;
  return ConnectionNumber(info.info.x11.display);
}

bool WindowSystemHasReadEvents(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return false;
  return XEventsQueued(info.info.x11.display, QueuedAlready) > 0;
}

void WatchWindowLoss(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  GuardXErrors();
  g_window = static_cast<unsigned long>(info.info.x11.window);
  g_display = info.info.x11.display;
  g_lost = false;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_AddEventWatch(OnSdlEvent, nullptr);
  g_watching = true;
}

void EndWindowLossWatch() {
  if (!g_watching) return;
  if (g_display) XSync(g_display, False);  // the errors of the window's destruction arrive now
  if (g_lost) Log::Info("video", "the window was closed from outside the game");
  SDL_DelEventWatch(OnSdlEvent, nullptr);
  g_display = nullptr;
  g_watching = false;
  // The window's id and the lost flag stay: SDL's shutdown may still touch the lost window
  // (a wake-up message, the display's final sync), and the guard keeps answering for it.
}

bool WindowLost() { return g_lost.load(); }

}  // namespace tw

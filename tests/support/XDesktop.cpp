/*
 * Each function opens its own connection to the named display, makes one request of the server and
 * closes the connection again. False means the display could not be opened; from WindowManagerRuns
 * it can also mean that nobody owns the selection.
 */
#include "support/XDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tw::test {

bool SetServerResources(const std::string& display, const std::string& text) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Atom prop = XInternAtom(d, "RESOURCE_MANAGER", False);
  if (text.empty())
    XDeleteProperty(d, DefaultRootWindow(d), prop);
  else
    XChangeProperty(d, DefaultRootWindow(d), prop, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Waits until the server has processed the change, so callers can rely on it at once.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

bool FocusTheDesktop(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  // PointerRoot makes the focus follow the pointer's screen root, so no particular client window
  // holds it.
  XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

bool WindowManagerRuns(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const bool owned = XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) != None;
  XCloseDisplay(d);
  return owned;
}

}  // namespace tw::test

// The desktop's scale for windows: how many physical pixels the user's desktop gives one
// "normal" pixel. On X11 it is the Xft.dpi resource that the desktop sets (96 is 1x, 192 is
// 2x on a 4K screen); elsewhere SDL's high-DPI windows already scale.
#pragma once

namespace tw {

// Xft.dpi / 96 from the X server's resources, in [1, 4]; 1 when there is no X server or the
// resource is missing or unreadable.
float DesktopScale();
// The same from a resource text such as "Xft.dpi:\t192\n" (the X server's RESOURCE_MANAGER).
float DesktopScaleFromResources(const char* resources);

}  // namespace tw

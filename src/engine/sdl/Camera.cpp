// The camera component, its screen/world conversion and the screen size.
#include <algorithm>

#include "engine/sdl/DrawContext.h"
#include "engine/sdl/RendererRegistry.h"
#include "engine/sdl/SdlVideo.h"

namespace tw {

namespace {
// A static inside the function is built on first use, so the list exists before the first camera
// registers, whatever the order of static initialisation.
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> all;
  return all;
}
int g_screenWidth = 540;
int g_screenHeight = 960;

Projection ProjectionOf(const Camera& camera) { return Projection::From(&camera, Screen::width(), Screen::height()); }
}  // namespace

const std::vector<Camera*>& AllCameras() { return Cameras(); }

// Keeping both sides at 1 or more means aspect() never divides by zero.
void SetScreenSize(int width, int height) {
  g_screenWidth = std::max(width, 1);
  g_screenHeight = std::max(height, 1);
}
int Screen::width() { return g_screenWidth; }
int Screen::height() { return g_screenHeight; }

Camera::Camera() { Cameras().push_back(this); }
// A copy needs its own entry in the list, and fields are copied by name, so a new field must be
// added here too.
Camera::Camera(const Camera& o)
    : Component(o),
      orthographic(o.orthographic),
      orthographicSize(o.orthographicSize),
      fieldOfView(o.fieldOfView),
      backgroundColor(o.backgroundColor) {
  Cameras().push_back(this);
}
Camera::~Camera() {
  auto& all = Cameras();
  // Keeps the order of the remaining cameras, on which the fallback in main() depends.
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const { return ProjectionOf(*this).ScreenToWorld(screen); }
Vec3 Camera::WorldToScreenPoint(Vec3 world) const { return ProjectionOf(*this).WorldToScreen(world); }

// An active camera tagged "MainCamera" wins; otherwise the earliest registered active one is
// returned, or null if none is active.
Camera* Camera::main() {
  Camera* first = nullptr;
  for (Camera* c : Cameras()) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->gameObject().CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}
TW_REGISTER_COMPONENT(Camera)

}  // namespace tw

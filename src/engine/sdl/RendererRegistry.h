// Every renderer and camera component in existence, for the world pass (the pass filters
// out disabled ones and those of inactive objects).
#pragma once

#include <vector>

#include "platform/render.h"

namespace tw {

const std::vector<Renderer*>& AllRenderers();
const std::vector<Camera*>& AllCameras();

}  // namespace tw

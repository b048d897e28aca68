// Fuzz target: scene files as the loader reads them, against the real component registry and
// the real assets folder (templates and includes resolve as in the game).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/scene/SceneLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static tw::World world;
  static tw::SceneLoader loader(TW_SOURCE_ASSETS);
  const std::string text(reinterpret_cast<const char*>(data), size);
  tw::SceneInfo info;
  std::vector<tw::GameObject*> roots;
  std::string error;
  if (loader.LoadText(world, text, "fuzz.json", info, roots, error)) {
    // Children kept as data are built as a level's switched-on layout would be.
    for (std::size_t i = 0; i < world.Objects().size(); ++i) world.BuildPendingChildren(*world.Objects()[i], &error);
  }
  world.DiscardDetached(roots);
  return 0;
}

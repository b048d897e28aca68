// A fresh engine world per test, with a scratch assets folder for scene files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/World.h"
#include "engine/scene/SceneLoader.h"
#include "support/TestComponents.h"

namespace tw::test {

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() {
    std::random_device rd;
    assets_ = std::filesystem::temp_directory_path() / ("tw-assets-" + std::to_string(rd()));
    std::filesystem::create_directories(assets_);
    Journal().clear();
  }
  ~EngineFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(assets_, ec);
  }

  void WriteAsset(const std::string& relative, const std::string& text) {
    const auto path = assets_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  // Loads scene text into the world as the active scene; returns the error ("" on success).
  // `keepAsData` false builds every object with the scene (SceneLoader::SetDeferInactiveChildren).
  std::string LoadScene(const std::string& text, const std::string& file = "test.json", bool keepAsData = true) {
    SceneLoader loader(assets_);
    loader.SetDeferInactiveChildren(keepAsData);
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    if (!loader.LoadText(world, text, file, info, roots, error)) {
      world.DiscardDetached(roots);
      return error;
    }
    world.ActivateLoadedScene(info, roots);
    return "";
  }

  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) world.Frame(dt);
  }

  World world;
  std::filesystem::path assets_;
};

}  // namespace tw::test

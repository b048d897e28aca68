// The pictures of the scene that follows are made while the one before shows: what a
// scene's first frame drew is kept beside the sprite disk cache, the next start makes those
// pictures ahead, the next scene's first frame makes none and looks the same; a damaged list
// and pictures too large for the budget are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "engine/scene/SceneLoader.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/sim/WorkerThread.h"
#include "platform/render.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

std::string SolidSvg(int w, int h, const std::string& fill) {
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + hs + "\" viewBox=\"0 0 " + ws +
         " " + hs + "\"><rect x=\"0\" y=\"0\" width=\"" + ws + "\" height=\"" + hs + "\" fill=\"" + fill +
         "\"/></svg>";
}

constexpr const char* kCamera = R"({"name": "Cam", "tag": "MainCamera", "position": [0, 0, -10],
  "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#000000"}]})";

// A menu with one picture, and a level whose first frame shows a tinted sky over the whole
// frame and a ball: the sky is opaque, so once it is made the frame needs no clear.
std::string Menu() {
  return std::string(R"({"name": "menu", "objects": [)") + kCamera +
         R"(, {"name": "Logo", "components": [{"type": "SpriteRenderer", "sprite": "sprites/red.svg"}]}]})";
}
std::string Level() {
  return std::string(R"({"name": "level", "objects": [)") + kCamera +
         R"(, {"name": "Sky", "scale": [6, 10, 1], "components": [{"type": "SpriteRenderer",
              "sprite": "sprites/white.svg", "color": [0.5, 0.75, 1, 1]}]},
            {"name": "Ball", "position": [1, 1, 0], "components": [{"type": "SpriteRenderer",
              "sprite": "sprites/blue.svg", "sortingOrder": 1}]}]})";
}

class PictureReadAheadTest : public EngineFixture {
 protected:
  PictureReadAheadTest() {
    SpriteStore::SetAssetsDir(assets_);
    WriteAsset("sprites/red.svg", SolidSvg(100, 100, "#ff0000"));
    WriteAsset("sprites/blue.svg", SolidSvg(100, 100, "#0000ff"));
    WriteAsset("sprites/white.svg", SolidSvg(100, 100, "#ffffff"));
    SpriteDiskCache::SetFolder(cache_);
  }
  ~PictureReadAheadTest() override {
    world.SetRenderer(nullptr);
    renderer_.reset();
    video_.reset();
    SpriteDiskCache::SetFolder({});
  }

  // A start of the game: a new renderer and an empty sprite store, the disk as left.
  void Start() {
    world.SetRenderer(nullptr);
    renderer_.reset();
    SpriteStore::Clear();
    std::string error;
    VideoOptions options;
    options.headless = true;
    options.width = 540;
    options.height = 960;
    video_ = SdlVideo::Create(options, &error);
    ASSERT_TRUE(video_) << error;
    renderer_ = std::make_unique<SdlRenderer>(*video_);
    world.SetRenderer(renderer_.get());
  }
  // The scene's objects in place of the other's (destroyed at the end of the frame before).
  void Show(const std::string& scene) {
    for (const char* name : {"Cam", "Logo", "Sky", "Ball"})
      if (GameObject* o = FindObject(name)) Destroy(o);
    world.ProcessDestroys();
    ASSERT_EQ(LoadScene(scene), "");
  }
  std::uint32_t Pixel(int x, int y) const {
    Uint32 argb = 0;
    EXPECT_TRUE(renderer_->ReadPixel(x, y, argb));
    return argb & 0xFFFFFF;
  }
  std::string List() const {
    WorkerThread::WaitIdle();  // written there
    std::ifstream in(cache_ / "read-ahead.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path cache_ = assets_ / "SpriteCache";
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlRenderer> renderer_;
};

TEST_F(PictureReadAheadTest, TheNextScenesPicturesAreMadeWhileTheOneBeforeShows) {
  // First start: nothing is known, the level's first frame makes its pictures.
  Start();
  Show(Menu());
  Frames(3);
  EXPECT_EQ(renderer_->readAhead().madeAhead(), 0u);
  Show(Level());
  Frames(1);
  const std::uint32_t sky = Pixel(20, 20), ball = Pixel(270 + 96, 480 - 96);
  EXPECT_EQ(sky, 0x80BFFFu);
  EXPECT_EQ(ball, 0x0000FFu);
  const std::string list = List();
  EXPECT_NE(list.find("next menu level\n"), std::string::npos) << list;
  EXPECT_NE(list.find("picture level 576 960 80bfff sprites/white.svg\n"), std::string::npos) << list;
  EXPECT_NE(list.find("picture level 96 96 ffffff sprites/blue.svg\n"), std::string::npos) << list;

  // Next start: while the menu shows, the level's two pictures are made, one a frame, and
  // the menu's frames stay unchanged by it.
  Start();
  renderer_->SetSkipUnchanged(true);
  Show(Menu());
  Frames(2);  // its first frame, and the one that shows its pictures made in the first
  const long presented = renderer_->presentedFrames();
  Frames(4);
  EXPECT_EQ(renderer_->readAhead().madeAhead(), 2u);
  EXPECT_EQ(renderer_->presentedFrames(), presented) << "nothing drawn again for them";
  // The level's first frame finds them made and looks the same.
  const std::uint64_t rasters = renderer_->textures().rasterCount();
  Show(Level());
  Frames(1);
  EXPECT_EQ(renderer_->textures().rasterCount(), rasters) << "nothing made for the first frame";
  EXPECT_EQ(Pixel(20, 20), sky);
  EXPECT_EQ(Pixel(270 + 96, 480 - 96), ball);
}

// Through the world's scene changes, which let go of what the scene left behind a few frames
// in: a level played, then the menu, then the level again. The level's sky (larger than what
// is kept of the scene left behind) goes when the menu has settled; it must be made ahead
// after that, not skipped as held and then let go.
TEST_F(PictureReadAheadTest, WhatTheSceneBeforeLeftIsLetGoBeforeTheNextScenesPicturesAreMade) {
  WriteAsset("scenes/menu.json", Menu());
  WriteAsset("scenes/level.json", Level());
  WriteAsset("scenes/build.json", R"({"scenes": ["menu.json", "level.json"]})");
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error)) << error;
  world.SetSceneLoader([&](int i, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return loader.LoadBuildIndex(world, i, info, roots, err);
  });
  auto enter = [&](int index) {
    std::string failed;
    EXPECT_TRUE(world.LoadSceneNow(index, &failed)) << failed;
  };
  Start();  // a first start learns that the level follows the menu
  enter(0);
  Frames(3);
  enter(1);
  Frames(3);
  WorkerThread::WaitIdle();  // the list is written there

  Start();
  enter(1);
  Frames(3);
  enter(0);
  Frames(8);  // the sky goes at the menu's third frame, then the level's pictures are made
  EXPECT_GE(renderer_->readAhead().madeAhead(), 1u);
  const std::uint64_t rasters = renderer_->textures().rasterCount();
  enter(1);
  Frames(1);
  EXPECT_EQ(renderer_->textures().rasterCount(), rasters) << "the level's first frame makes nothing";
  EXPECT_EQ(Pixel(20, 20), 0x80BFFFu);
  world.SetSceneLoader(nullptr);
}

TEST_F(PictureReadAheadTest, ADamagedListAndPicturesTooLargeForTheBudgetAreSkipped) {
  std::filesystem::create_directories(cache_);
  std::ofstream(cache_ / "read-ahead.txt") << "next menu level\n"
                                              "picture level 96 96 ffffff sprites/blue.svg\n"
                                              "picture level 4000 4000 ffffff sprites/red.svg\n"  // 64 MB
                                              "picture level -3 96 ffffff sprites/red.svg\n"
                                              "picture level 96 96 fffff sprites/red.svg\n"
                                              "picture level 96 96 ffffff sprites/missing.svg\n"
                                              "picture level 96 96 ffffff\n"
                                              "nonsense\n"
                                              "picture level 97 97 ffffff sprites/blue.svg\n";
  Start();
  Show(Menu());
  Frames(10);
  EXPECT_EQ(renderer_->readAhead().madeAhead(), 2u) << "the two good lines that fit";
  EXPECT_LE(renderer_->textures().sizedBytes(), renderer_->textures().sizedBudgetBytes());
  Show(Level());
  Frames(1);
  EXPECT_EQ(Pixel(270 + 96, 480 - 96), 0x0000FFu);
  EXPECT_EQ(List().find("nonsense"), std::string::npos) << "rewritten from what was drawn";
}

TEST_F(PictureReadAheadTest, NothingIsKeptOrMadeAheadWhileTheDiskCacheIsOff) {
  SpriteDiskCache::SetFolder({});
  for (int start = 0; start < 2; ++start) {
    Start();
    Show(Menu());
    Frames(3);
    Show(Level());
    Frames(1);
    EXPECT_EQ(renderer_->readAhead().madeAhead(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(cache_));
}

}  // namespace
}  // namespace tw::test

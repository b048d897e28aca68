// Drives the real game headless: a fresh data folder and settings per test, the real scene
// files, and helpers for the pointer, the back key and taps on objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "ads/GameStartup.h"
#include "app/GameSession.h"
#include "engine/sim/LocalAdNetwork.h"
#include "bodies/SlingShot.h"
#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/input/InputState.h"
#include "level/GameManager.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace tw::test {

class GameFixture : public ::testing::Test {
 protected:
  // `render`: draw every frame (screenshots); scene logic never reads pixels.
  // `adsFill`: the desktop ad network fills as for a player (default: it fills nothing).
  explicit GameFixture(bool render = true, bool adsFill = false) : render_(render) {
    std::random_device rd;
    dataDir_ = std::filesystem::temp_directory_path() / ("tw-game-" + std::to_string(rd()));
    Settings::Get().ResetToDefaults();
    // The level intro holds the first ball back for 2.5 s; the tests of the intro switch it on.
    Settings::Get().Set("level.intro", "false", nullptr);
    // The desktop's ad network answers every request at once with no fill, so no advert
    // comes between a test and the game unless the test installs a double that says so.
    if (!adsFill) {
      Settings::Get().Set("ads.sim.fill_rate", "0", nullptr);
      Settings::Get().Set("ads.sim.latency", "0", nullptr);
    }
    Log::SetEnabled(true);
    std::string error;
    opened_ = session_.Open(SessionOptions{true, dataDir_.string(), render_}, error);
    EXPECT_TRUE(opened_) << error;
    // The player has accepted the terms: the first-run consent panel has tests of its own.
    if (opened_) PlayerPrefs::SetInt(Prefs::Policy, 1);
  }
  ~GameFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }

  // Starts the run at `scene`, or in the level scene with `level` chosen.
  void Start(int scene, std::optional<int> level = std::nullopt) {
    std::string error;
    ASSERT_TRUE(session_.Start(scene, level, error)) << error;
  }
  void StartLevel(int level) { Start(Scenes::Level, level); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) session_.Frame();
  }
  // Runs frames until `done` holds (at most `limit` frames); returns whether it held.
  template <class F>
  bool FramesUntil(F done, int limit = 60 * 30) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      session_.Frame();
    }
    return done();
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }

  // Runs frames until no advert covers the game (the desktop's ad network fills, and a shown
  // advert closes itself in a headless run), as a player waits before tapping on.
  void UntilNoAdvert() {
    ASSERT_TRUE(FramesUntil([&] { return !session_.adNetwork().shown(); }, 60 * 10)) << "an advert stays up";
  }
  // The home screen opens behind the startup interstitial's cover: runs frames until the cover
  // and the advert are both gone.
  void UntilHomeIsFree() {
    ASSERT_TRUE(FramesUntil([&] { return (!GameStartup::instance || !GameStartup::instance->coverUp()) &&
                                         !session_.adNetwork().shown(); }, 60 * 10))
        << "the startup cover stays up";
  }

  // One frame with the pointer pressed / moved / released at a screen point (pixels, y up).
  void PointerDown(Vec2 p) {
    session_.Frame(1.0 / 60, [&] { session_.input().PointerDown(p.x, p.y); });
  }
  void PointerMove(Vec2 p) {
    session_.Frame(1.0 / 60, [&] { session_.input().PointerMove(p.x, p.y); });
  }
  void PointerUp(Vec2 p) {
    session_.Frame(1.0 / 60, [&] { session_.input().PointerUp(p.x, p.y); });
  }
  // Taps the centre of an object (UI control or world object) at `path`.
  void Tap(const std::string& path) {
    GameObject* g = FindObject(path);
    ASSERT_NE(g, nullptr) << "no object at " << path;
    Vec2 c;
    if (!UiSystem::ScreenCentreOf(*g, c)) c = Camera::main()->WorldToScreenPoint(g->transform().position()).xy();
    PointerDown(c);
    PointerUp(c);
  }
  // The back key (Escape), released in the second frame.
  void Back() {
    session_.Frame(1.0 / 60, [&] { session_.input().Key(KeyCode::Escape, true); });
    session_.Frame(1.0 / 60, [&] { session_.input().Key(KeyCode::Escape, false); });
  }

  Vec2 ScreenOf(Vec3 world) { return Camera::main()->WorldToScreenPoint(world).xy(); }
  // Waits for the slingshot to hold a ball at rest (state Playing), plus one frame in which
  // the slingshot itself runs and re-reads its rest point.
  bool WaitForLoadedBall(int limit = 600) {
    const bool loaded = FramesUntil(
        [] {
          SlingShot* s = SlingShot::instance.get();
          return GameManager::CurrentGameState == GameState::Playing && s && s->enabled() && s->BirdToThrow &&
                 s->slingshotState == SlingshotState::Idle;
        },
        limit);
    if (loaded) Frames(1);
    return loaded && SlingShot::instance->slingshotState == SlingshotState::Idle;
  }
  // Presses on the loaded ball and drags it to rest point + pull over a few frames; the
  // release is left to the caller.
  void GrabAndDrag(Vec2 pull) {
    SlingShot* s = SlingShot::instance.get();
    ASSERT_NE(s, nullptr);
    const Vec2 from = ScreenOf(s->BirdToThrow->transform().position());
    const Vec3 target{s->SlingshotMiddleVector.x + pull.x, s->SlingshotMiddleVector.y + pull.y, 0};
    const Vec2 to = ScreenOf(target);
    PointerDown(from);
    for (int i = 1; i <= 6; ++i) PointerMove(from + (to - from) * (static_cast<float>(i) / 6));
  }
  void Release() { PointerUp(session_.input().pointerPosition()); }

  // Quits and starts the game again on the same data folder, as a new process would.
  // Without `render` the frames skip drawing (the rules never read pixels), for long runs.
  void Restart(bool render = true) {
    const std::filesystem::path data = session_.dataDir();
    session_.~GameSession();
    new (&session_) GameSession();
    std::string error;
    ASSERT_TRUE(session_.Open(SessionOptions{true, data.string(), render_ && render}, error)) << error;
  }

  GameManager& gm() { return *GameManager::instance; }
  SlingShot& sling() { return *SlingShot::instance; }
  GameObject& Obj(const std::string& path) {
    GameObject* g = FindObject(path);
    EXPECT_NE(g, nullptr) << path;
    return *g;
  }
  bool Active(const std::string& path) {
    GameObject* g = FindObject(path);
    return g && g->activeInHierarchy();
  }

  bool render_ = true;
  GameSession session_;
  std::filesystem::path dataDir_;
  bool opened_ = false;
};

}  // namespace tw::test

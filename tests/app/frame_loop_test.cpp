// The program's frame loop around the game: a window that cannot be seen puts the game in
// the background (app events, no drawing, sound held), frames that would show the same
// picture are left out, and the report says how fast the run drew.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/FrameTimes.h"
#include "app/Report.h"
#include "engine/audio/AudioEngine.h"
#include "engine/input/SdlEvents.h"
#include "engine/sdl/SdlRenderer.h"
#include "support/GameFixture.h"

namespace tw {
namespace {

// Notes every app event the engine delivers and every frame it runs.
class WindowEventLog : public Component {
  TW_COMPONENT(WindowEventLog)
 public:
  std::vector<std::string> events;
  int updates = 0;
  static void DeclareFields(FieldList<WindowEventLog>&) {}

 protected:
  void Update() override { ++updates; }
  void OnApplicationFocus(bool focus) override { events.push_back(focus ? "focus" : "no-focus"); }
  void OnApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
};

TW_REGISTER_COMPONENT(WindowEventLog)

SDL_Event WindowEvent(SDL_WindowEventID id) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  return e;
}

class FrameLoopTest : public test::GameFixture {
 protected:
  void SetUp() override {
    Start(Scenes::Home);
    Frames(5);
    log = CreateGameObject("WindowEventLog")->AddComponent<WindowEventLog>();
    Frames(1);
  }
  void Send(SDL_WindowEventID id) { session_.events()->Handle(WindowEvent(id)); }
  long Presented() { return session_.renderer().presentedFrames(); }

  WindowEventLog* log = nullptr;
};

TEST_F(FrameLoopTest, AHiddenOrMinimisedWindowDrawsNothingAndSleepsUntilItIsBack) {
  for (SDL_WindowEventID away : {SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN}) {
    SCOPED_TRACE(away == SDL_WINDOWEVENT_MINIMIZED ? "minimised" : "hidden");
    log->events.clear();
    const long drawn = Presented();
    const int updates = log->updates;
    Send(away);
    EXPECT_EQ(log->events, (std::vector<std::string>{"pause", "no-focus"}));
    EXPECT_TRUE(session_.audio().suspended()) << "no sound from a window nobody sees";
    EXPECT_FALSE(session_.audio().paused()) << "the game's own pause is the game's to set";
    Frames(1);  // the frame in which it went away runs, so its hooks can finish their work
    EXPECT_EQ(log->updates, updates + 1);
    EXPECT_FALSE(session_.asleep());
    Frames(30);
    EXPECT_TRUE(session_.asleep());
    EXPECT_EQ(Presented(), drawn) << "no frame is drawn while the window cannot be seen";
    EXPECT_EQ(log->updates, updates + 1) << "the game does not run in the background";

    Send(away == SDL_WINDOWEVENT_MINIMIZED ? SDL_WINDOWEVENT_RESTORED : SDL_WINDOWEVENT_SHOWN);
    EXPECT_EQ(log->events, (std::vector<std::string>{"pause", "no-focus", "resume", "focus"}));
    EXPECT_FALSE(session_.audio().suspended());
    Frames(1);
    EXPECT_FALSE(session_.asleep());
    EXPECT_EQ(Presented(), drawn + 1);
    EXPECT_EQ(log->updates, updates + 2);
  }
}

TEST_F(FrameLoopTest, LosingFocusToAnotherWindowIsAFocusEventAndTheGameGoesOnDrawing) {
  const long drawn = Presented();
  Send(SDL_WINDOWEVENT_FOCUS_LOST);
  Frames(3);
  Send(SDL_WINDOWEVENT_FOCUS_GAINED);
  Frames(1);
  EXPECT_EQ(log->events, (std::vector<std::string>{"no-focus", "focus"}));
  EXPECT_FALSE(session_.audio().suspended());
  EXPECT_EQ(Presented(), drawn + 4);
}

TEST_F(FrameLoopTest, FramesThatWouldShowTheSamePictureAreNotDrawn) {
  SdlRenderer& r = session_.renderer();
  r.SetSkipUnchanged(true);
  Frames(240);  // the home screen settles (its entrance animations end)
  const long drawn = r.presentedFrames();
  const long unchanged = r.unchangedFrames();
  Frames(60);
  // The title drifts by a pixel about once a second; nothing else moves.
  EXPECT_LE(r.presentedFrames() - drawn, 2) << "an idle home screen presents (almost) nothing";
  EXPECT_GE(r.unchangedFrames() - unchanged, 58);

  // Anything that changes the picture draws it: a text, a colour, a press on a button.
  Text* label = nullptr;
  for (const auto& o : World::Current().Objects())
    if (Text* t = o->GetComponent<Text>(); t && o->activeInHierarchy() && !t->text().empty()) label = t;
  ASSERT_NE(label, nullptr);
  const Color was = label->color();
  Vec2 play;
  ASSERT_TRUE(UiSystem::ScreenCentreOf(Obj("/UICanvas/PlayButton"), play));
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"text", [&] { label->SetText(label->text() + "!"), Frames(1); }},
      {"colour",
       [&] {
         label->SetColor({was.r, was.g, 1 - was.b, was.a}), Frames(1);
       }},
      {"press", [&] { PointerDown(play); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    const long before = r.presentedFrames();
    change();
    EXPECT_EQ(r.presentedFrames(), before + 1);
  }
  // The pressed button is drawn at its new size within a few frames, then holding still
  // changes nothing.
  Frames(5);
  const long held = r.presentedFrames();
  Frames(20);
  EXPECT_LE(r.presentedFrames() - held, 1);

  // What is left on screen is what a full draw gives.
  SDL_Surface* frame = r.video().surface();
  ASSERT_NE(frame, nullptr);
  std::vector<Uint32> kept(static_cast<Uint32*>(frame->pixels),
                           static_cast<Uint32*>(frame->pixels) + frame->w * frame->h);
  r.SetSkipUnchanged(false);
  Frames(1);
  // Pixels that differ, and the rows they lie in (for the message).
  int differ = 0, firstRow = -1, lastRow = -1;
  for (int i = 0; i < frame->w * frame->h; ++i) {
    if (kept[i] == static_cast<Uint32*>(frame->pixels)[i]) continue;
    ++differ;
    if (firstRow < 0) firstRow = i / frame->w;
    lastRow = i / frame->w;
  }
  EXPECT_EQ(differ, 0) << "rows " << firstRow << " to " << lastRow << " are stale";
}

TEST(FrameTimes, QuantilesOfTheFramesAfterTheWarmUp) {
  FrameTimes t;
  for (int i = 0; i < FrameTimes::kWarmUpFrames; ++i) t.Add(500.0);  // start-up frames: ignored
  EXPECT_EQ(t.kept(), 0);
  EXPECT_EQ(t.Quantile(0.5), 0);
  for (int i = 1; i <= 100; ++i) t.Add(i * 0.1);  // 0.1 .. 10.0 ms
  t.Add(std::nan(""));                            // counted as drawn, not as a time
  EXPECT_EQ(t.seen(), FrameTimes::kWarmUpFrames + 101);
  EXPECT_EQ(t.kept(), 100);
  EXPECT_NEAR(t.Quantile(0.5), 5.0, 0.011);
  EXPECT_NEAR(t.Quantile(0.99), 9.9, 0.011);
  EXPECT_NEAR(t.Quantile(1.0), 10.0, 0.011);
  t.Add(1e9);  // a stall beyond the histogram counts in its last bucket
  EXPECT_NEAR(t.Quantile(1.0), (FrameTimes::kBuckets - 1) * FrameTimes::kBucketMs, 1e-9);
}

TEST_F(FrameLoopTest, TheReportSaysHowFastTheRunDrew) {
  Frames(FrameTimes::kWarmUpFrames + 40);
  AddRunFigures(session_.frameTimes(), 2.0);
  const Json report = BuildReport(World::Current(), 100);
  ASSERT_TRUE(report.contains("frameMs")) << report.dump();
  EXPECT_GE(report["frameMs"]["frames"].get<long>(), 40);
  EXPECT_GT(report["frameMs"]["median"].get<double>(), 0);
  EXPECT_GE(report["frameMs"]["p99"].get<double>(), report["frameMs"]["median"].get<double>());
  EXPECT_GT(report["cpuPerWallSecond"].get<double>(), 0);
}

}  // namespace
}  // namespace tw

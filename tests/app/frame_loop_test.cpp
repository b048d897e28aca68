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
#include "view/ChakraRotation.h"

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

// The frame as it stands and the frame a full draw of the same state gives: the pixels that
// differ (0 when a partial redraw left nothing stale).
int StalePixels(SdlRenderer& r, const std::function<void()>& fullFrame) {
  SDL_Surface* frame = r.video().surface();
  if (!frame) return -1;
  const auto* pixels = static_cast<const Uint32*>(frame->pixels);
  const std::vector<Uint32> kept(pixels, pixels + frame->w * frame->h);
  fullFrame();
  int differ = 0;
  for (int i = 0; i < frame->w * frame->h; ++i) differ += kept[i] != pixels[i];
  return differ;
}

bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

TEST_F(FrameLoopTest, OnlyThePartOfTheScreenThatChangedIsDrawnAgain) {
  SdlRenderer& r = session_.renderer();
  r.SetSkipUnchanged(true);
  Frames(240);
  const SDL_Rect screen{0, 0, Screen::width(), Screen::height()};
  // The title slides on its own; a moved panel, a recoloured picture and a faded button are
  // changes of the same kind. Each redraws a part holding the object's old and new place,
  // and leaves the rest of the frame as it was.
  GameObject& badge = Obj("/UICanvas/TitleBadge");
  GameObject& play = Obj("/UICanvas/PlayButton");
  Image* playImage = play.GetComponent<Image>();
  ASSERT_NE(playImage, nullptr);
  ChakraRotation* slide = badge.GetComponent<ChakraRotation>();
  ASSERT_NE(slide, nullptr);
  struct Case {
    const char* what;
    GameObject* object;
    std::function<void()> change;
  };
  // (After the first case the title holds still, so that each check compares one state.)
  const Case cases[] = {
      {"the title slides", &badge, [this] { Frames(90); }},
      {"a panel moves", &play,
       [&] {
         slide->SetEnabled(false);
         Vec3 p = play.transform().localPosition();
         play.transform().SetLocalPosition({p.x + 8, p.y - 6, p.z});
         Frames(1);
       }},
      {"a picture fades", &play,
       [&] {
         playImage->SetColor({1, 1, 1, 0.6f});
         Frames(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec2 before;
    ASSERT_TRUE(UiSystem::ScreenCentreOf(*c.object, before));
    const long partial = r.partialFrames(), presented = r.presentedFrames();
    c.change();
    ASSERT_GT(r.presentedFrames(), presented);
    EXPECT_GT(r.partialFrames(), partial) << "the change was drawn over the whole frame";
    const SDL_Rect area = r.lastDrawnArea();
    EXPECT_LT(area.w * area.h, screen.w * screen.h / 3) << "area " << area.x << "," << area.y << " " << area.w
                                                        << "x" << area.h;
    Vec2 after;
    ASSERT_TRUE(UiSystem::ScreenCentreOf(*c.object, after));
    for (Vec2 centre : {before, after}) {
      const SDL_Rect point{static_cast<int>(centre.x), Screen::height() - static_cast<int>(centre.y), 1, 1};
      EXPECT_TRUE(Inside(point, area)) << "the object's place at " << centre.x << "," << centre.y << " is not redrawn";
    }
    EXPECT_EQ(StalePixels(r,
                          [&] {
                            r.RedrawWhole();
                            Frames(1);
                          }),
              0);
  }

  // What cannot be placed before it is drawn (a new text) redraws the whole frame.
  Text* title = Obj("/UICanvas/TitleBadge/Title").GetComponent<Text>();
  ASSERT_NE(title, nullptr);
  title->SetText("Tarnwick!");
  Frames(1);
  EXPECT_TRUE(Inside(screen, r.lastDrawnArea()));
  // A window the window system lost the picture of (covered, then uncovered) is sent whole,
  // though nothing changed.
  Frames(2);
  const long presented = r.presentedFrames();
  Send(SDL_WINDOWEVENT_EXPOSED);
  Frames(1);
  EXPECT_EQ(r.presentedFrames(), presented + 1);
  EXPECT_TRUE(Inside(screen, r.lastDrawnArea()));
}

class PausedLevelTest : public test::GameFixture {
 protected:
  void SetUp() override { StartLevel(1); }
};

TEST_F(PausedLevelTest, APartialRedrawOverTheLevelDrawsTheWorldUnderIt) {
  SdlRenderer& r = session_.renderer();
  r.SetSkipUnchanged(true);
  Frames(180);
  Tap("/Canvas/HUD/PauseButton");
  Frames(120);  // the panel is up, the level stands still under it
  GameObject& panel = Obj("/Canvas/PausePanel");
  ASSERT_TRUE(panel.activeInHierarchy());
  const long partial = r.partialFrames();
  for (int step = 0; step < 3; ++step) {
    Vec3 p = panel.transform().localPosition();
    panel.transform().SetLocalPosition({p.x + 12, p.y + 4, p.z});  // whole pixels at 540 x 960
    Frames(1);
  }
  EXPECT_EQ(r.partialFrames(), partial + 3);
  EXPECT_EQ(StalePixels(r,
                        [&] {
                          r.RedrawWhole();
                          Frames(1);
                        }),
            0)
      << "the sky, sun, ground and sprites under the moved panel must be drawn again";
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

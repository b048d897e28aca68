// The player's input: pointer and key edges over frames, SDL's events turned into screen
// pixels with y up, touches with their movement, the multi-touch switch, the app events,
// and scripted input with its recorder.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input/InputScript.h"
#include "engine/input/InputState.h"
#include "engine/input/SdlEvents.h"
#include "platform/log.h"

namespace tw {
namespace {

// Value-initialising the event zeroes each field that is not set here. Coordinates are in window
// units with y down, as SDL delivers them, and `which` is 0 for an ordinary mouse; a test passes
// SDL_TOUCH_MOUSEID to imitate the mouse events SDL makes from touches.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  e.button.which = which;
  return e;
}

SDL_Event MouseMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

// Unlike the mouse helpers, x and y are fractions of the window from 0 to 1, with y down. The
// touch device id is fixed at 1, which differs from SDL_MOUSE_TOUCHID, so the finger counts as a
// real one unless a test overwrites that field.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// Only the scancode is filled in, not the keycode, so these tests hold only while the translator
// looks keys up by scancode.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode code, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event WindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

// A state made current for the Input functions, fed through a translator of SDL events for
// a 270 x 480 window drawn at 540 x 960 pixels (a high-DPI screen).
class InputTest : public testing::Test {
 protected:
  // The static Input functions read whichever state is current, so it must be set before a test
  // queries them. The metrics give a scale of 2 in both directions, and the expected positions in
  // most pointer and touch tests are worked out from that.
  InputTest() {
    InputState::SetCurrent(&state);
    sdl.SetMetrics({270, 480, 540, 960});
  }
  // The state dies with the fixture, so the global pointer is cleared first; otherwise it would
  // dangle into the next test.
  ~InputTest() override { InputState::SetCurrent(nullptr); }

  // Starts a frame and hands it the events.
  void Frame(std::initializer_list<SDL_Event> events = {}) {
    // BeginFrame must come before the events: it ends the edges of the previous frame, and run
    // afterwards it would wipe out the ones just delivered.
    state.BeginFrame();
    for (const SDL_Event& e : events) sdl.Handle(e);
  }

  // Declared before `sdl` on purpose: members are built in declaration order, and the translator
  // is constructed with this state and with callbacks that write to `app`.
  InputState state;
  // Log of app callbacks in the order they fired. Tests compare the whole list, so a missing,
  // repeated or swapped callback fails them. It is not emptied between frames; tests call clear()
  // themselves.
  std::vector<std::string> app;
  SdlEvents sdl{
      state, AppEvents{[this] { app.push_back("quit"); }, [this](bool f) { app.push_back(f ? "focus" : "no-focus"); },
                       [this](bool p) { app.push_back(p ? "pause" : "resume"); }}};
};

TEST_F(InputTest, PrimaryButtonEdgesLastOneFrame) {
  struct Step {
    std::vector<SDL_Event> events;
    bool down, held, up;
  };
  // The steps are consecutive frames of one session, not independent cases: the press in the
  // second step is what makes the third and fourth report held. Inserting or reordering steps
  // changes the expectations after them.
  const Step steps[] = {
      {{}, false, false, false},
      {{MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10)}, true, true, false},
      {{}, false, true, false},
      {{MouseMotion(20, 20)}, false, true, false},
      {{MouseButton(SDL_MOUSEBUTTONUP, 20, 20)}, false, false, true},
      {{}, false, false, false},
      // Pressed and released between two frames: both edges, not held afterwards.
      {{MouseButton(SDL_MOUSEBUTTONDOWN, 5, 5), MouseButton(SDL_MOUSEBUTTONUP, 5, 5)}, true, false, true},
      {{}, false, false, false},
  };
  int frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("frame " + std::to_string(frame++));
    // Same order as Frame(), written out because Frame() takes an initializer_list and the steps
    // store vectors.
    state.BeginFrame();
    for (const SDL_Event& e : s.events) sdl.Handle(e);
    EXPECT_EQ(Input::GetMouseButtonDown(0), s.down);
    EXPECT_EQ(Input::GetMouseButton(0), s.held);
    EXPECT_EQ(Input::GetMouseButtonUp(0), s.up);
    EXPECT_FALSE(Input::GetMouseButton(1));
  }
}

TEST_F(InputTest, OtherMouseButtonsAndTouchMadeMouseEventsDoNotDriveButtonZero) {
  // The game's button numbers differ from SDL's: right is 1 and middle is 2 here, while SDL counts
  // left 1, middle 2, right 3. Subtracting one from SDL's number would therefore swap right and
  // middle.
  Frame({MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT),
         MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)});
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_FALSE(Input::GetMouseButton(0)) << "SDL's mouse copy of a touch must not press twice";
  Frame({MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_MIDDLE)});
  EXPECT_TRUE(Input::GetMouseButton(2));
  // The right button was never released, so it is still held a frame later while its press edge
  // has expired. Pressing another button must not disturb it.
  EXPECT_TRUE(Input::GetMouseButton(1));
  EXPECT_FALSE(Input::GetMouseButtonDown(1));
}

TEST_F(InputTest, MouseWindowCoordinatesBecomeDrawablePixelsWithYUp) {
  struct Case {
    WindowMetrics metrics;
    int x, y;
    Vec2 expected;
  };
  // Metrics are window width and height, then drawable width and height. The point is scaled first
  // and flipped against the drawable height after. For (10, 20) at scale 2 that gives x = 20 and y
  // = 960 - 40 = 920; for (40, 100) at 1.5 it gives x = 60 and y = 450 - 150 = 300.
  const Case cases[] = {
      {{540, 960, 540, 960}, 0, 0, {0, 960}},      // top-left corner of a plain window
      {{540, 960, 540, 960}, 540, 960, {540, 0}},  // bottom-right
      {{540, 960, 540, 960}, 100, 900, {100, 60}},
      {{270, 480, 540, 960}, 10, 20, {20, 920}},     // high-DPI: one window unit is 2 pixels
      {{270, 480, 540, 960}, 135, 240, {270, 480}},  // the middle stays the middle
      {{400, 300, 600, 450}, 40, 100, {60, 300}},    // a scale of 1.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " in " + std::to_string(c.metrics.width));
    sdl.SetMetrics(c.metrics);
    Frame({MouseMotion(c.x, c.y)});
    EXPECT_EQ(Input::mousePosition(), Vec3(c.expected, 0));
    // A click at the same spot must leave the pointer there, even when press and release share a
    // frame and nothing is held at its end.
    Frame({MouseButton(SDL_MOUSEBUTTONDOWN, c.x, c.y), MouseButton(SDL_MOUSEBUTTONUP, c.x, c.y)});
    EXPECT_EQ(Input::mousePosition(), Vec3(c.expected, 0));
  }
}

TEST_F(InputTest, TouchesCarryTheirMovementSinceTheLastFrame) {
  // SDL's finger ids are arbitrary; the game sees 0 and 1. Positions are fractions of the
  // window, y down; the game gets pixels, y up.
  Frame({Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.75f)});
  ASSERT_EQ(Input::touchCount(), 1);
  Touch t = Input::GetTouch(0);
  EXPECT_EQ(t.fingerId, 0);
  // x is 0.25 * 540 = 135. y is 0.75 * 960 = 720 from the top, so 960 - 720 = 240 from the bottom.
  EXPECT_EQ(t.position, Vec2(135, 240));
  // A new touch has no earlier position to measure from, so its first delta is zero.
  EXPECT_EQ(t.deltaPosition, Vec2(0, 0));
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0)) << "the first touch is the primary pointer";
  EXPECT_EQ(Input::mousePosition(), Vec3(135, 240, 0));

  // Two moves in one frame: the delta covers both.
  Frame({Finger(SDL_FINGERMOTION, 9001, 0.3f, 0.75f), Finger(SDL_FINGERMOTION, 9001, 0.5f, 0.5f),
         Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f)});
  ASSERT_EQ(Input::touchCount(), 2);
  // `t` is a copy taken in the previous frame and has to be fetched again to show the new one.
  t = Input::GetTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  EXPECT_EQ(t.position, Vec2(270, 480));
  // Measured from the position at the end of the last frame: (270, 480) - (135, 240). Counting
  // only the second move would lose the part from 0.25 to 0.3.
  EXPECT_EQ(t.deltaPosition, Vec2(135, 240));
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButton(0));
  // The second finger landed in this frame, but it must not give the primary pointer another press
  // edge.
  EXPECT_FALSE(Input::GetMouseButtonDown(0));

  // With no event for a finger, the frame itself has to turn Moved into Stationary and clear the
  // delta; otherwise the game would see the last movement again and again.
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(0, 0));

  Frame({Finger(SDL_FINGERUP, 9001, 0.5f, 0.5f)});
  // A lifted finger stays listed for one frame with phase Ended, so the game can react to the
  // release before the touch disappears.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  Frame();
  ASSERT_EQ(Input::touchCount(), 1) << "an ended touch is gone the frame after";
  // The list closes up when a touch leaves, so index 0 now holds finger 1. An index is only good
  // within a frame; following a finger across frames needs its fingerId.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
  // An index past the end yields a touch with fingerId -1 instead of failing.
  EXPECT_EQ(Input::GetTouch(5).fingerId, -1);

  // The freed small id goes to the next finger; SDL's own copies of mouse touches are ignored.
  SDL_Event fromMouse = Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f);
  // The copy is recognised by its touch device id, so its finger id of 5 is an ordinary value and
  // plays no part.
  fromMouse.tfinger.touchId = SDL_MOUSE_TOUCHID;
  Frame({Finger(SDL_FINGERDOWN, 4242, 0.1f, 0.1f), fromMouse});
  ASSERT_EQ(Input::touchCount(), 2);
  // The new finger is appended after finger 1 but takes the lowest free id, so list order and id
  // order differ here.
  EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
}

TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerCounts) {
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "multi-touch on" : "multi-touch off");
    // Assigning in place drops the touches of the previous round while keeping the object's
    // address, which the Input functions still point to. The switch is set after this, because a
    // fresh state brings its own default.
    state = InputState{};
    Input::SetMultiTouchEnabled(multi);
    EXPECT_EQ(Input::multiTouchEnabled(), multi);
    Frame({Finger(SDL_FINGERDOWN, 1, 0.1f, 0.5f), Finger(SDL_FINGERDOWN, 2, 0.9f, 0.5f)});
    EXPECT_EQ(Input::touchCount(), multi ? 2 : 1);
    // 0.1 * 540 = 54 and 960 - 0.5 * 960 = 480. The first finger keeps this place whether or not
    // the second one is counted.
    EXPECT_EQ(Input::GetTouch(0).position, Vec2(54, 480));
    // The second finger moves and lifts: the primary pointer does not follow it either way.
    Frame({Finger(SDL_FINGERMOTION, 2, 0.8f, 0.25f)});
    EXPECT_EQ(Input::mousePosition(), Vec3(54, 480, 0));
    Frame({Finger(SDL_FINGERUP, 2, 0.8f, 0.25f)});
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    Frame({Finger(SDL_FINGERUP, 1, 0.1f, 0.5f)});
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // This is the first finger in its Ended frame. With multi-touch on, the second finger ended
    // one frame earlier and has already been dropped, so both rounds give 1.
    EXPECT_EQ(Input::touchCount(), 1);
  }
}

TEST_F(InputTest, EscapeAndTheAndroidBackKeyAreTheBackKey) {
  // Each physical key must set both Back and Escape, so the checks below switch between the two
  // names on purpose.
  for (SDL_Scancode code : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
    SCOPED_TRACE(code);
    Frame({KeyEvent(SDL_KEYDOWN, code)});
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Back));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Back));
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Back));
    Frame({KeyEvent(SDL_KEYDOWN, code, /*repeat=*/true)});
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Back)) << "key repeat is not a new press";
    EXPECT_TRUE(Input::GetKey(KeyCode::Back));
    Frame({KeyEvent(SDL_KEYUP, code)});
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Back));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    // Besides checking that the release edge expires, this leaves the key idle for the next
    // scancode in the loop.
    Frame();
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Back));
  }
  Frame({KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE)});
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  EXPECT_FALSE(Input::GetKey(KeyCode::Back));
}

TEST_F(InputTest, MinimisingIsTheHomeButtonAndFocusLossReleasesWhatIsHeld) {
  // Mouse button, key and finger are all down at once, so a single focus loss has to release three
  // kinds of input.
  Frame({MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE),
         Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f)});
  Frame({WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
  // Minimising alone already reports both entries, as the test with feeding off shows, so the
  // FOCUS_LOST that follows must not add a second "no-focus".
  EXPECT_EQ(app, (std::vector<std::string>{"pause", "no-focus"}));
  // The release comes with a proper up edge rather than just clearing the held flag, so code
  // waiting for the end of a press still gets it.
  EXPECT_TRUE(Input::GetMouseButtonUp(0)) << "a drag must not stay stuck while the game cannot see input";
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Back));
  // Canceled rather than Ended: the finger did not lift, and the game can tell an interruption
  // from a deliberate release.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);

  app.clear();
  Frame({WindowEvent(SDL_WINDOWEVENT_RESTORED), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
  EXPECT_EQ(app, (std::vector<std::string>{"resume", "focus"}));
  // The cancelled finger's late release is ignored; a new finger gets the first id.
  Frame({Finger(SDL_FINGERUP, 3, 0.5f, 0.5f), Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f)});
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

  app.clear();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Losing and regaining focus within one frame is reported as two callbacks in order, not
  // collapsed into no change.
  Frame({WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), quit});
  EXPECT_EQ(app, (std::vector<std::string>{"no-focus", "focus", "quit"}));
}

TEST_F(InputTest, WithInputFeedingOffOnlyAppEventsGetThrough) {
  sdl.SetFeedInput(false);
  Frame({MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10), KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE),
         WindowEvent(SDL_WINDOWEVENT_MINIMIZED)});
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetKey(KeyCode::Back));
  // A lone minimise event yields both callbacks, pause first, although no focus event was sent.
  EXPECT_EQ(app, (std::vector<std::string>{"pause", "no-focus"}));
}

// --- scripts ---

using Kind = InputScript::Event::Kind;

TEST(InputScriptParse, ReadsEveryKindOfEvent) {
  struct Good {
    const char* text;
    std::vector<InputScript::Event> expected;
  };
  // Builds an expected event with the defaults the parser should leave in fields the text does not
  // mention. The line is fixed at 1 because each case is a single line of text. An event aimed at
  // an object keeps hasPoint true with a zero point and a path, while a bare "up" or a key event
  // has hasPoint false.
  auto ev = [](long frame, Kind kind, Vec2 p = {}, std::string path = "", int finger = 0, KeyCode key = KeyCode::Escape,
               bool hasPoint = true) {
    InputScript::Event e;
    e.frame = frame;
    e.line = 1;
    e.kind = kind;
    e.point = p;
    e.path = std::move(path);
    e.finger = finger;
    e.key = key;
    e.hasPoint = hasPoint;
    return e;
  };
  // A slash on its own separates events of the same frame, while one inside @/Path belongs to the
  // path. "back" is split while parsing: "40 back" becomes a key press at 39 and a release at 40.
  // "tap" stays one event, and its release is worked out during replay.
  const Good cases[] = {
      {"10 down 270 480", {ev(10, Kind::Down, {270, 480})}},
      {"  11\tmove -2.5 1e3   # a comment", {ev(11, Kind::Move, {-2.5f, 1000})}},
      {"14 up 250 470", {ev(14, Kind::Up, {250, 470})}},
      {"15 up", {ev(15, Kind::Up, {}, "", 0, KeyCode::Escape, false)}},
      {"20 tap @/Canvas/PlayButton", {ev(20, Kind::Tap, {}, "/Canvas/PlayButton")}},
      {"21 tap \"@/Canvas/Play Button\"", {ev(21, Kind::Tap, {}, "/Canvas/Play Button")}},
      {"30 touch-down 1 100 200 / touch-move 1 110 200 / touch-up 1 @/Ball",
       {ev(30, Kind::TouchDown, {100, 200}, "", 1), ev(30, Kind::TouchMove, {110, 200}, "", 1),
        ev(30, Kind::TouchUp, {}, "/Ball", 1)}},
      {"40 back",
       {ev(39, Kind::KeyDown, {}, "", 0, KeyCode::Back, false), ev(40, Kind::KeyUp, {}, "", 0, KeyCode::Back, false)}},
      {"41 key-down space / key-up return",
       {ev(41, Kind::KeyDown, {}, "", 0, KeyCode::Space, false),
        ev(41, Kind::KeyUp, {}, "", 0, KeyCode::Return, false)}},
      {"# only a comment", {}},
      {"", {}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(c.text, "qa.txt", error)) << error;
    // Must be an ASSERT: the loop below indexes events() by the expected count.
    ASSERT_EQ(script.events().size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_TRUE(script.events()[i] == c.expected[i]) << "event " << i;
  }
}

TEST(InputScriptParse, AppEventsGoToTheProgramInTheirFrames) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(
      "5 focus lost / down 1 2\n6 focus gained\n8 home\n9 close-ad # the advert's X\n10 minimise / restore", "qa.txt",
      error))
      << error;
  std::vector<std::pair<long, InputScript::AppEvent>> seen;
  // The sink is told the event but not its frame, so -1 is stored as a placeholder and the loop
  // below fills it in.
  script.SetAppEventSink([&](InputScript::AppEvent e) { seen.emplace_back(-1, e); });
  InputState state;
  for (long f = 0; f < 12; ++f) {
    state.BeginFrame();
    // Entries from this index on were added by this Apply call. In frame 10 `before` is 4, and
    // minimise and restore land at 4 and 5, so both are given frame 10.
    const std::size_t before = seen.size();
    script.Apply(f, state);
    for (std::size_t i = before; i < seen.size(); ++i) seen[i].first = f;
    if (f == 5) {
      EXPECT_TRUE(state.ButtonDown(0)) << "input on the same line still arrives";
    }
  }
  using A = InputScript::AppEvent;
  const std::vector<std::pair<long, A>> expected{{5, A::FocusLost}, {6, A::FocusGained}, {8, A::Home},
                                                 {9, A::CloseAd},   {10, A::Minimise},   {10, A::Restore}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(script.finished());
}

TEST(InputScriptParse, ErrorsNameTheLineAndWhatWasExpected) {
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad cases[] = {
      {"down 1 2", "qa.txt:1: expected a frame number (0 or more) at the start of the line, found \"down\""},
      {"-3 down 1 2", "qa.txt:1: expected a frame number"},
      {"# intro\n\n5", "qa.txt:3: expected an event"},
      {"5 press 1 2", "qa.txt:1: unknown event \"press\" (expected down, move, up, tap"},
      {"5 down 1", "qa.txt:1: down: expected a point: x y in screen pixels, or @/Path/To/Object"},
      {"5 move 1 y", "qa.txt:1: move: expected a point"},
      {"5 tap Canvas/PlayButton 3", "qa.txt:1: tap: expected a point"},
      {"5 tap @", "qa.txt:1: tap: expected a point"},
      {"5 down 1 2 3", "qa.txt:1: unexpected \"3\" after down"},
      {"5 touch-down 10 1 2", "qa.txt:1: touch-down: expected a finger id (a whole number from 0 to 9), found \"10\""},
      {"5 touch-move 1", "qa.txt:1: touch-move: expected a point"},
      {"5 key-down shift", "qa.txt:1: key-down: unknown key \"shift\""},
      {"5 key-up", "qa.txt:1: key-up: expected a key name"},
      {"0 back", "qa.txt:1: back: the key goes down in the frame before its release"},
      {"5 back now", "qa.txt:1: unexpected \"now\" after back"},
      {"5 down 1 2 /", "qa.txt:1: expected an event"},
      {"5 tap \"@/Open", "qa.txt:1: a quote is not closed"},
      {"5 focus", "qa.txt:1: focus: expected lost or gained"},
      {"5 focus away", "qa.txt:1: focus: expected lost or gained, found \"away\""},
      {"5 focus lost now", "qa.txt:1: unexpected \"now\" after focus lost"},
      {"5 home 2", "qa.txt:1: unexpected \"2\" after home"},
      {"5 close-ad @/X", "qa.txt:1: unexpected \"@/X\" after close-ad"},
      {"10 down 1 2\n11 up 1 2\n9 down 1 2", "qa.txt:3: frame 9 comes after frame 11 of an earlier line"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(c.text, "qa.txt", error));
    // rfind with position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    // A failed parse keeps nothing, not even the good lines before the bad one: in the last case
    // two valid lines come first and the list is still empty.
    EXPECT_TRUE(script.events().empty());
  }
}

TEST(InputScriptParse, MissingFileIsNamed) {
  InputScript script;
  std::string error;
  EXPECT_FALSE(script.Load("/nonexistent/tarnwick/qa.txt", error));
  // Only the path is looked for, leaving the wording of the message free to change.
  EXPECT_NE(error.find("/nonexistent/tarnwick/qa.txt"), std::string::npos) << error;
}

// Everything one frame of input shows the game.
struct Seen {
  bool down, held, up;
  Vec2 pointer;
  std::vector<Touch> touches;
  bool backDown, backUp;
};

// Reads the given state directly instead of going through Input, so it works on stored snapshots
// that are not the current state.
Seen Look(const InputState& s) {
  Seen v{s.ButtonDown(0),           s.ButtonHeld(0),        s.ButtonUp(0), s.pointerPosition(), {},
         s.key(KeyCode::Back).down, s.key(KeyCode::Back).up};
  for (int i = 0; i < s.touchCount(); ++i) v.touches.push_back(s.touch(i));
  return v;
}

// Runs `script` over frames 0..frames-1 into a fresh state; one snapshot per frame.
std::vector<InputState> Replay(InputScript& script, long frames) {
  std::vector<InputState> out;
  InputState state;
  // Apply moves through the script as frames pass, so a second replay of the same object has to
  // start from the beginning again.
  script.Rewind();
  for (long f = 0; f < frames; ++f) {
    state.BeginFrame();
    script.Apply(f, state);
    // Stores a full copy, because the same state object is carried on into the next frame.
    out.push_back(state);
  }
  return out;
}

TEST(InputScriptReplay, TapsResolveTargetsAndReplaysAreIdentical) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(R"(# a short session
2 tap @/Canvas/PlayButton
4 tap 10 20                  # the first tap's release comes first, so this presses anew
8 down @/SlingShot/Ball / move 200 300
9 touch-down 0 50 60 / touch-down 1 70 80
10 touch-move 1 75 90
11 touch-up 0 50 60 / up
12 back
)",
                           "session.txt", error))
      << error;
  std::vector<std::string> asked;
  // Fills in the point and returns true to mean the target can be tapped. The list of paths shows
  // how often the script asks.
  script.SetResolver([&asked](std::string_view path, Vec2& point, std::string&) {
    asked.emplace_back(path);
    if (path == "/Canvas/PlayButton") point = Vec2{270, 100};
    if (path == "/SlingShot/Ball") point = Vec2{150, 250};
    return true;
  });
  EXPECT_EQ(script.lastFrame(), 12);
  // Frames 0 to 13, one beyond the last event.
  const auto first = Replay(script, 14);
  EXPECT_TRUE(script.finished());
  const auto second = Replay(script, 14);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t f = 0; f < first.size(); ++f) EXPECT_TRUE(first[f] == second[f]) << "frame " << f;
  // Two targets in each of two replays make 4. Resolving again on every frame of a tap would raise
  // the count, and remembering points across Rewind would lower it.
  EXPECT_EQ(asked.size(), 4u) << "each target asked for once per replay";

  const Seen f2 = Look(first[2]), f3 = Look(first[3]), f4 = Look(first[4]), f6 = Look(first[6]);
  EXPECT_TRUE(f2.down);
  EXPECT_EQ(f2.pointer, Vec2(270, 100));
  EXPECT_TRUE(f3.held);
  // A tap is pressed in its own frame, held in the next and released two frames after the press:
  // 2, 3, 4. The second tap starts in frame 4 too, so the release must be applied before the
  // press; the other way round it would end the new tap at once.
  EXPECT_TRUE(f4.up && f4.down) << "released at frame 4 and pressed again by the second tap";
  EXPECT_EQ(f4.pointer, Vec2(10, 20));
  // The second tap's release: 4 + 2 = 6.
  EXPECT_TRUE(f6.up);
  const Seen f8 = Look(first[8]);
  EXPECT_TRUE(f8.down);
  // The press lands on the ball at (150, 250) and the move follows in the same frame, so the
  // snapshot shows only the final position.
  EXPECT_EQ(f8.pointer, Vec2(200, 300));
  const Seen f10 = Look(first[10]);
  ASSERT_EQ(f10.touches.size(), 2u);
  // (75, 90) - (70, 80), the movement since finger 1 came down in frame 9.
  EXPECT_EQ(f10.touches[1].deltaPosition, Vec2(5, 10));
  EXPECT_EQ(f10.touches[1].phase, TouchPhase::Moved);
  EXPECT_TRUE(Look(first[11]).up);
  EXPECT_TRUE(Look(first[11]).touches[0].phase == TouchPhase::Ended);
  EXPECT_FALSE(Look(first[11]).held) << "the primary touch is gone and finger 1 does not take over";
  // Written as "12 back", so the press belongs to frame 11 and nothing may show in frame 10.
  EXPECT_FALSE(Look(first[10]).backDown);
  EXPECT_TRUE(Look(first[11]).backDown);
  EXPECT_TRUE(Look(first[12]).backUp);
}

// A target the resolver cannot tap (missing, hidden, covered) stops the script with one
// message naming the line: nothing is pressed in its place and nothing after it is fed.
TEST(InputScriptReplay, AnUntappableTargetStopsTheScript) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("2 tap 5 5\n4 tap @/Canvas/Gone\n6 down 10 20\n", "qa.txt", error)) << error;
  // Returning false refuses the target, and the text put in `why` becomes the end of the script's
  // error message.
  script.SetResolver([](std::string_view, Vec2&, std::string& why) {
    why = "the object is hidden";
    return false;
  });
  InputState state;
  // Frames 0 to 3 run normally: the first tap is pressed in 2 and due for release in 4, the frame
  // where the second tap fails.
  for (long f = 0; f < 4; ++f) {
    state.BeginFrame();
    ASSERT_TRUE(script.Apply(f, state)) << "frame " << f;
  }
  EXPECT_TRUE(state.ButtonHeld(0)) << "the first tap is still held";
  state.BeginFrame();
  EXPECT_FALSE(script.Apply(4, state));
  EXPECT_EQ(script.error(), "qa.txt:2: tap @/Canvas/Gone: the object is hidden");
  // The due release is applied before the failing target is resolved, so stopping does not leave
  // the button held.
  EXPECT_TRUE(state.ButtonUp(0)) << "the first tap is released as written";
  EXPECT_FALSE(state.ButtonDown(0)) << "and nothing is tapped instead";
  // These frames pass the "6 down 10 20" line, which would press the button if the script carried
  // on after the failure.
  for (long f = 5; f < 8; ++f) {
    state.BeginFrame();
    EXPECT_FALSE(script.Apply(f, state));
    EXPECT_FALSE(state.ButtonDown(0)) << "frame " << f;
  }
  EXPECT_EQ(script.error(), "qa.txt:2: tap @/Canvas/Gone: the object is hidden") << "the first fault is kept";
}

TEST_F(InputTest, RecordedSessionReplaysToTheSameStates) {
  // A session played through SDL's events: mouse drag, a fast click, hover, two fingers,
  // the back key, then a click and a key press that both start and end between two frames.
  const std::vector<std::vector<SDL_Event>> session = {
      {MouseMotion(100, 100)},
      {MouseButton(SDL_MOUSEBUTTONDOWN, 101, 99)},
      {MouseMotion(90, 120), MouseMotion(85, 130)},
      {},
      {MouseButton(SDL_MOUSEBUTTONUP, 85, 131)},
      {MouseButton(SDL_MOUSEBUTTONDOWN, 7, 7), MouseButton(SDL_MOUSEBUTTONUP, 7, 7)},
      {Finger(SDL_FINGERDOWN, 500, 0.1f, 0.2f), Finger(SDL_FINGERMOTION, 500, 0.15f, 0.2f)},
      {Finger(SDL_FINGERDOWN, 600, 0.7f, 0.7f), Finger(SDL_FINGERMOTION, 500, 0.3333f, 0.1f)},
      {Finger(SDL_FINGERUP, 500, 0.3333f, 0.1f), Finger(SDL_FINGERDOWN, 700, 0.5f, 0.5f),
       KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK)},
      {Finger(SDL_FINGERMOTION, 600, 0.71f, 0.69f), KeyEvent(SDL_KEYUP, SDL_SCANCODE_AC_BACK)},
      {Finger(SDL_FINGERUP, 600, 0.71f, 0.69f), Finger(SDL_FINGERUP, 700, 0.5f, 0.5f)},
      {MouseButton(SDL_MOUSEBUTTONDOWN, 3, 3), KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE),
       KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE)},
      {MouseButton(SDL_MOUSEBUTTONUP, 3, 3), MouseButton(SDL_MOUSEBUTTONDOWN, 4, 3)},
      {},
  };
  std::ostringstream text;
  InputRecorder recorder;
  // The recorder writes its script into this stream, so it has to be attached before the first
  // Record call.
  recorder.Attach(text);
  std::vector<InputState> played;
  // The replaying state below gets the same setting, so both start out alike. With it off, the
  // session's extra fingers also check that uncounted touches do not upset the recording.
  state.SetMultiTouchEnabled(false);
  for (std::size_t f = 0; f < session.size(); ++f) {
    state.BeginFrame();
    for (const SDL_Event& e : session[f]) sdl.Handle(e);
    // Must run after the frame's events and before the next BeginFrame, which would clear the
    // edges. The recorder is given only the resulting state, not the events, so the two mouse
    // moves in the third frame reach it as one final position.
    recorder.Record(static_cast<long>(f), state);
    played.push_back(state);
  }

  InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(text.str(), "recorded.txt", error)) << error << "\n" << text.str();
  std::vector<InputState> replayed;
  // A separate state, so nothing left over from the played session can make the replay look right.
  InputState fresh;
  fresh.SetMultiTouchEnabled(false);
  for (std::size_t f = 0; f < session.size(); ++f) {
    fresh.BeginFrame();
    script.Apply(static_cast<long>(f), fresh);
    replayed.push_back(fresh);
  }
  // Whole states are compared, so positions must survive being written as text and read back. The
  // finger at 0.3333 of the width is at about 179.98 pixels, and a recorder that rounded to whole
  // pixels would not reproduce it.
  for (std::size_t f = 0; f < session.size(); ++f)
    EXPECT_TRUE(played[f] == replayed[f]) << "frame " << f << "\n" << text.str();
  // No recorded event may be left over after the session's last frame.
  EXPECT_TRUE(script.finished());
}

}  // namespace
}  // namespace tw

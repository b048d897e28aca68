// The desktop window's own keys: F11 and Alt+Enter toggle fullscreen and never reach the
// game; a plain Enter still does.
#include <gtest/gtest.h>

#include "engine/input/InputState.h"
#include "engine/input/SdlEvents.h"
#include "platform/input.h"

namespace tw {
namespace {

SDL_Event Key(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

TEST(WindowKeys, F11AndAltEnterToggleFullscreenAndStayOutOfTheGame) {
  InputState state;
  InputState::SetCurrent(&state);
  int toggles = 0;
  SdlEvents sdl(state, AppEvents{{}, {}, {}, [&] { ++toggles; }});
  sdl.SetMetrics({540, 960, 540, 960});
  struct Case {
    const char* what;
    SDL_Scancode code;
    Uint16 mod;
    int toggles;    // after a press, a held repeat and the release
    bool gameSees;  // Return reaches the game
  };
  const Case cases[] = {
      {"F11", SDL_SCANCODE_F11, KMOD_NONE, 1, false},
      {"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT, 1, false},
      {"right Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_RALT, 1, false},
      {"Enter", SDL_SCANCODE_RETURN, KMOD_NONE, 0, true},
  };
  for (const Case& c : cases) {
    toggles = 0;
    state.BeginFrame();
    sdl.Handle(Key(SDL_KEYDOWN, c.code, c.mod));
    sdl.Handle(Key(SDL_KEYDOWN, c.code, c.mod, true));
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Return), c.gameSees) << c.what;
    state.BeginFrame();
    sdl.Handle(Key(SDL_KEYUP, c.code, c.mod));
    EXPECT_EQ(Input::GetKeyUp(KeyCode::Return), c.gameSees) << c.what;
    EXPECT_EQ(toggles, c.toggles) << c.what;
  }
  // Scripted runs drop the player's keys, but the window's keys still work.
  sdl.SetFeedInput(false);
  toggles = 0;
  sdl.Handle(Key(SDL_KEYDOWN, SDL_SCANCODE_F11));
  EXPECT_EQ(toggles, 1);
  InputState::SetCurrent(nullptr);
}

}  // namespace
}  // namespace tw

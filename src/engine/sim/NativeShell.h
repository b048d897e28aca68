// The desktop's stand-in for the Android shell's Java classes: the toast plugin, the quit
// plugin, the host activity (home-button listener and flag, resume) and the engine's player
// class that hands out the current activity. Registered with the native bridge under the
// class names of the settings for as long as the shell lives.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tw {

class NativeClass;

class NativeShell {
 public:
  struct Hooks {
    // Shows an on-screen toast for `seconds`; empty: the UI toolkit's Toast (or the log
    // when no world runs).
    std::function<void(std::string text, float seconds)> showToast;
    // The host's resume operation; empty: nothing (the desktop window is already in front).
    std::function<void()> resumeHost;
  };

  // Registers the classes named by the settings "native.toast_class", "native.quit_class",
  // "native.host_activity_class" and "native.player_class" (with the resume method
  // "native.host_resume_method" and the field "native.player_activity_field"). Main thread.
  explicit NativeShell(Hooks hooks = {});
  // Unregisters them. Handles the game still holds keep working but report nothing new.
  ~NativeShell();
  NativeShell(const NativeShell&) = delete;
  NativeShell& operator=(const NativeShell&) = delete;

  // The window was minimised: on the desktop that is the home button. Sets the home-button
  // flag once the game has started the listener.
  void OnMinimised();

  bool homeButtonListenerStarted() const;
  bool homeButtonPressed() const;
  int resumeCalls() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::shared_ptr<NativeClass> toast_, quit_, host_, player_;
};

}  // namespace tw

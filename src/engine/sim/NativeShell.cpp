/*
 * Builds four native classes whose methods are lambdas, and registers them under names taken from
 * the settings. The lambdas reach the shell through a weak pointer to one State, which holds the
 * hooks, the home-button flags and the resume count. The game changes that state through native
 * calls and the window through OnMinimised. The destructor takes the classes out of the registry,
 * while handles still held by the game find the state gone and fall back to doing little or
 * nothing.
 */
#include "engine/sim/NativeShell.h"

#include <variant>

#include "engine/Settings.h"
#include "engine/core/World.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace tw {
namespace {

// Names the settings table may not list yet fall back to the shell's own choice.
std::string SettingOr(std::string_view key, std::string fallback) {
  // A setting that is absent, empty or not a text gives the fallback, so a class is not registered
  // under an empty name.
  for (const SettingInfo& s : Settings::Get().All())
    if (s.key == key)
      if (const auto* text = std::get_if<std::string>(&s.value); text && !text->empty()) return *text;
  return fallback;
}

}  // namespace

// Shared with the handlers, which the game may hold longer than the shell lives.
struct NativeShell::State {
  Hooks hooks;
  bool listening = false;
  bool homePressed = false;
  int resumeCalls = 0;
};

NativeShell::NativeShell(Hooks hooks) : state_(std::make_shared<State>()) {
  // The hooks must be stored before the classes are registered below, since a native call may use
  // them from then on.
  state_->hooks = std::move(hooks);
  const std::string toastClass = SettingOr(NativeSettingKeys::ToastClass, "com.brevanto.tarnwick.ToastPlugin");
  const std::string quitClass = SettingOr(NativeSettingKeys::QuitClass, "com.brevanto.tarnwick.QuitPlugin");
  const std::string hostClass = SettingOr(NativeSettingKeys::HostActivityClass, "com.brevanto.tarnwick.HostActivity");
  const std::string resumeMethod = SettingOr(NativeSettingKeys::HostResumeMethod, "ResumeHost");
  const std::string playerClass = SettingOr(NativeSettingKeys::PlayerClass, "com.brevanto.tarnwick.GamePlayer");
  const std::string activityField = SettingOr(NativeSettingKeys::PlayerActivityField, "currentActivity");
  // Weak, so that handles kept by the game do not prolong the life of the hooks and of what they
  // capture. Each handler locks it anew at every call.
  std::weak_ptr<State> weak = state_;

  // Toast plugin: `new ToastPlugin()`, then makeToast(text, length).
  toast_ = std::make_shared<NativeClass>(toastClass);
  // Each construction makes a separate plugin object, though all of them share the one state.
  toast_->Constructor([toastClass, weak](const NativeArgs& args) {
    ExpectNativeArgCount(args, 0, toastClass + ".<init>");
    auto plugin = std::make_shared<NativeObject>(toastClass);
    plugin->Method("makeToast", [toastClass, weak](const NativeArgs& a) -> NativeValue {
      const std::string where = toastClass + ".makeToast";
      ExpectNativeArgCount(a, 2, where);
      const std::string text = NativeArg<std::string>(a, 0, where);
      const int length = NativeArg<int>(a, 1, where);
      // The platform's two length codes: 1 is the long toast, anything else the short one.
      const float seconds = length == 1 ? Toast::kLong : Toast::kShort;
      // Three ways out, in order: the hook, the toolkit's toast when a world exists, the log.
      // After the shell is gone the lock gives null and the last two still apply.
      const auto state = weak.lock();
      if (state && state->hooks.showToast)
        state->hooks.showToast(text, seconds);
      else if (World::Exists())
        Toast::Show(text, seconds);
      else
        Log::Infof("toast", "{} ({} s)", text, seconds);
      return {};
    });
    return plugin;
  });

  // Quit plugin: QuitPlugin.Instance().AN_Exit() stores the preferences and ends the program.
  quit_ = std::make_shared<NativeClass>(quitClass);
  // One object made up front, so each Instance call returns the same plugin. Its method captures
  // only the class name; capturing the plugin itself would make a cycle that is never freed.
  auto quitPlugin = std::make_shared<NativeObject>(quitClass);
  quitPlugin->Method("AN_Exit", [quitClass](const NativeArgs& a) -> NativeValue {
    ExpectNativeArgCount(a, 0, quitClass + ".AN_Exit");
    // Saved before quitting is requested, and also when no world exists and Quit is not called.
    PlayerPrefs::Save();
    Log::Info("native", "quit plugin: ending the program");
    if (World::Exists()) Application::Quit();
    return {};
  });
  quit_->Static("Instance", [quitClass, quitPlugin](const NativeArgs& a) -> NativeValue {
    ExpectNativeArgCount(a, 0, quitClass + ".Instance");
    return quitPlugin;
  });

  // Host activity: the home-button listener and its flag, and the resume operation.
  host_ = std::make_shared<NativeClass>(hostClass);
  host_->Static("StartHomeButtonListner", [hostClass, weak](const NativeArgs& a) -> NativeValue {
    const std::string where = hostClass + ".StartHomeButtonListner";
    ExpectNativeArgCount(a, 1, where);
    // The argument is only checked for null; which object is passed makes no difference.
    if (!NativeArg<NativeObjectPtr>(a, 0, where))
      throw NativeCallError(where + " needs the current activity, not null");
    if (const auto state = weak.lock()) state->listening = true;
    return {};
  });
  host_->Static("GetIsHomeButtonPressed", [hostClass, weak](const NativeArgs& a) -> NativeValue {
    ExpectNativeArgCount(a, 0, hostClass + ".GetIsHomeButtonPressed");
    const auto state = weak.lock();
    // Reading does not clear the flag, so it stays true until ResetIsHomeButtonPressed is called.
    // With the shell gone the answer is false.
    return state && state->homePressed;
  });
  host_->Static("ResetIsHomeButtonPressed", [hostClass, weak](const NativeArgs& a) -> NativeValue {
    ExpectNativeArgCount(a, 0, hostClass + ".ResetIsHomeButtonPressed");
    if (const auto state = weak.lock()) state->homePressed = false;
    return {};
  });
  host_->Static(resumeMethod, [hostClass, resumeMethod, weak](const NativeArgs& a) -> NativeValue {
    ExpectNativeArgCount(a, 0, hostClass + "." + resumeMethod);
    if (const auto state = weak.lock()) {
      // Counted even when no hook is set, so resumeCalls tells how often the game asked.
      ++state->resumeCalls;
      if (state->hooks.resumeHost) state->hooks.resumeHost();
    }
    return {};
  });

  // The engine's player class: its static field is the running activity.
  player_ = std::make_shared<NativeClass>(playerClass);
  // Named after the host class and given no methods: it serves as the non-null handle that
  // StartHomeButtonListner asks for. The reader captures it, so each access gives the same object.
  auto activity = std::make_shared<NativeObject>(hostClass);
  player_->StaticField(activityField, [activity] { return NativeValue(activity); });

  for (const auto& c : {toast_, quit_, host_, player_}) Native::Register(c);
}

NativeShell::~NativeShell() {
  // Unregister compares the object, so a newer shell's classes under the same names are left
  // alone.
  for (const auto& c : {toast_, quit_, host_, player_}) Native::Unregister(*c);
}

void NativeShell::OnMinimised() {
  // A minimise before the listener starts is not remembered: starting it afterwards leaves the
  // flag false until the next minimise.
  if (state_->listening) state_->homePressed = true;
}

bool NativeShell::homeButtonListenerStarted() const { return state_->listening; }
bool NativeShell::homeButtonPressed() const { return state_->homePressed; }
int NativeShell::resumeCalls() const { return state_->resumeCalls; }

}  // namespace tw

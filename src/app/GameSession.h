// One run of the game with every service in place: preference store, analytics, device and
// ads stand-ins, video (window or headless surface), audio, input, physics, renderer, UI and
// the native shell. The program and the scene tests both drive the game through it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/FrameTimes.h"

namespace tw {

class AdOverlay;
class AudioEngine;
class Box2DPhysics;
class ModuleHttp;
class ModuleVideo;
class ContentRemoteConfig;
class DesktopNotifications;
class LocalPush;
class DesktopDevice;
class InputState;
class JsonLinesAnalytics;
class LocalAdNetwork;
class NativeShell;
class PrefsStore;
class SceneLoader;
class SdlEvents;
class SdlRenderer;
class SdlVideo;
class UiRenderer;
class World;

struct SessionOptions {
  bool headless = true;
  std::string dataDir;  // empty: the setting data_dir, then the XDG default
  // Headless runs that save no picture skip drawing: the game's rules never read pixels.
  bool render = true;
  // The build index Start loads first: a window reads its files while the window opens.
  int firstScene = 0;
};

class GameSession {
 public:
  GameSession();
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // Opens every service (settings must be applied first). False with one message.
  bool Open(const SessionOptions& options, std::string& error);
  // Creates the run-long objects and loads the first scene; with `level`, stores it as the
  // chosen level and starts in the level scene.
  bool Start(int scene, std::optional<int> level, std::string& error);

  // One frame, in the order the game expects: input edges cleared, window events read
  // (`feed` adds scripted input), HTTP transfers moved on, main-thread work drained
  // (headless: after the services' worker has finished what it holds), the remote services
  // polled, the ad network's events raised (a shown advert takes the pointer and the back
  // key), the UI takes the pointer, and the world runs `seconds` of real time.
  //
  // While the window cannot be seen (minimised or hidden) the game is in the background as
  // on a phone: the frame in which it went away still runs (its hooks see the pause and the
  // focus loss) but draws nothing, and later frames only read window events until it comes
  // back; asleep() then tells the loop to wait for the next event instead of spinning.
  template <class Feed>
  void Frame(double seconds, Feed&& feed) {
    const auto started = FrameClock::now();
    BeginInput();
    if (SleepsThisFrame()) return;
    feed();
    FinishInput(seconds);
    RunWorld(seconds, started);
  }
  void Frame(double seconds = 1.0 / 60.0) {
    Frame(seconds, [] {});
  }

  World& world() { return *world_; }
  InputState& input() { return *input_; }
  SdlRenderer& renderer() { return *renderer_; }
  AudioEngine& audio() { return *audio_; }
  SdlEvents* events() { return events_.get(); }
  NativeShell& shell() { return *shell_; }
  DesktopDevice& device() { return *device_; }
  ContentRemoteConfig& remoteConfig() { return *remote_; }
  LocalPush& push() { return *push_; }
  DesktopNotifications& notifications() { return *notifications_; }
  // The modules' clients (loaded when first needed; see ModuleHttp, ModuleVideo).
  ModuleHttp& http() { return *http_; }
  ModuleVideo& videoDecoder() { return *decoder_; }
  bool windowed() const;
  // A new screen size in pixels, as when the player resizes the window (headless: the frame
  // is drawn at the new size); the world hears of it at its next frame.
  void Resize(int width, int height);
  SdlVideo& video() { return *video_; }
  // The window cannot be seen and the last frame ran nothing.
  bool asleep() const { return asleep_; }
  // Sleeps until an SDL event is waiting (seen within 5 ms) or `timeoutMs` passes.
  void WaitForEvent(int timeoutMs);
  // Milliseconds from the start of each drawn frame's work to the return of its present,
  // leaving out the wait for the display's refresh slot.
  const FrameTimes& frameTimes() const { return frameTimes_; }
  // The desktop's ad network (the installed backend unless a test installs its own).
  LocalAdNetwork& adNetwork() { return *adNetwork_; }

  // App events as the window reports them, also fed by scripted input. The game has focus
  // while the window has it and no advert covers the game.
  void SetWindowFocus(bool focused);
  // Minimising is the home button: the shell's flag, the app state Background, the pause
  // hook; restoring reverses the last two.
  void SetMinimised(bool minimised);
  // The home button and the way back: minimised now, restored at the start of the next frame.
  void PressHome();
  // Told of every change of window focus (true/false) and minimised state, as it happens
  // (the recorder writes them into the session's script).
  struct AppEventObserver {
    std::function<void(bool focused)> focus;
    std::function<void(bool minimised)> minimised;
  };
  void SetAppEventObserver(AppEventObserver observer) { observer_ = std::move(observer); }
  // Called once, right after the first frame is on screen (headless runs that draw nothing:
  // after the first frame), before the work kept off the start is set going.
  void SetFirstPresentHandler(std::function<void()> handler) { firstPresent_ = std::move(handler); }
  bool firstFramePresented() const { return firstFramePresented_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  using FrameClock = std::chrono::steady_clock;
  void BeginInput();
  bool SleepsThisFrame();
  void FinishInput(double seconds);
  void RunWorld(double seconds, FrameClock::time_point started);
  void UpdateFocus();
  bool AdTakesInput();
  bool LoadAppObjects(std::string& error);
  // `afterFirstFrame`: the desktop's notification service is not touched before it.
  void OpenRemoteServices(bool afterFirstFrame);
  void PollRemoteServices();
  void AfterFirstPresent();
  void ReadScenesAhead(std::vector<std::string> files);
  void FinishSceneReads();

  std::filesystem::path dataDir_;
  // The log switch as it was when the session opened: the game turns the log off for its
  // run, and the session gives the switch back when it ends, so nothing of one run (a test)
  // silences the next.
  bool logWasEnabled_ = true;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<JsonLinesAnalytics> analytics_;
  std::unique_ptr<DesktopDevice> device_;
  std::unique_ptr<ModuleHttp> http_;
  std::unique_ptr<ModuleVideo> decoder_;
  std::unique_ptr<ContentRemoteConfig> remote_;
  std::unique_ptr<LocalPush> push_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<LocalAdNetwork> adNetwork_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<AudioEngine> audio_;
  std::unique_ptr<InputState> input_;
  std::unique_ptr<SceneLoader> loader_;
  std::future<void> sceneReads_;  // the first scene's files being read on another thread
  bool prefetching_ = true;  // scene files still to be read ahead (SceneLoader::PrefetchStep)
  std::unique_ptr<World> world_;
  std::unique_ptr<Box2DPhysics> physics_;
  std::unique_ptr<SdlRenderer> renderer_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<AdOverlay> adOverlay_;
  std::unique_ptr<NativeShell> shell_;
  std::unique_ptr<SdlEvents> events_;
  bool hiddenLastFrame_ = false;
  bool asleep_ = false;
  FrameTimes frameTimes_;
  bool prefsInMemory_ = false;  // no store could be opened: nothing of this run is kept
  bool windowFocus_ = true;
  bool adCovers_ = false;
  bool minimised_ = false;
  bool restoreNextFrame_ = false;
  bool closePressed_ = false;  // the pointer went down on a shown advert's close control
  AppEventObserver observer_;
  std::function<void()> firstPresent_;
  std::string iconPath_;  // set on the window after its first frame
  bool firstFramePresented_ = false;
};

}  // namespace tw

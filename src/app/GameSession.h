// One run of the game with every service in place: preference store, analytics, device and
// ads stand-ins, video (window or headless surface), audio, input, physics, renderer, UI and
// the native shell. The program and the scene tests both drive the game through it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tw {

class AudioEngine;
class Box2DPhysics;
class DesktopDevice;
class InputState;
class JsonLinesAnalytics;
class NativeShell;
class NoFillAds;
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
  // (`feed` adds scripted input), main-thread work drained, the UI takes the pointer, and
  // the world runs `seconds` of real time.
  template <class Feed>
  void Frame(double seconds, Feed&& feed) {
    BeginInput();
    feed();
    FinishInput();
    RunWorld(seconds);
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
  bool windowed() const;
  // A new screen size in pixels, as when the player resizes the window (headless: the frame
  // is drawn at the new size); the world hears of it at its next frame.
  void Resize(int width, int height);
  SdlVideo& video() { return *video_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  void BeginInput();
  void FinishInput();
  void RunWorld(double seconds);
  bool LoadAppObjects(std::string& error);

  std::filesystem::path dataDir_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<JsonLinesAnalytics> analytics_;
  std::unique_ptr<DesktopDevice> device_;
  std::unique_ptr<NoFillAds> ads_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<AudioEngine> audio_;
  std::unique_ptr<InputState> input_;
  std::unique_ptr<SceneLoader> loader_;
  std::unique_ptr<World> world_;
  std::unique_ptr<Box2DPhysics> physics_;
  std::unique_ptr<SdlRenderer> renderer_;
  std::unique_ptr<UiRenderer> ui_;
  std::unique_ptr<NativeShell> shell_;
  std::unique_ptr<SdlEvents> events_;
};

}  // namespace tw

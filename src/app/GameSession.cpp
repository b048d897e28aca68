#include "app/GameSession.h"

#include "app/WindowMemory.h"

#include "core/GameNames.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "engine/input/InputState.h"
#include "engine/input/SdlEvents.h"
#include "engine/scene/SceneLoader.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sim/DesktopDevice.h"
#include "engine/sim/JsonLinesAnalytics.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/NativeShell.h"
#include "engine/sim/NoFillAds.h"
#include "engine/sqlite/SqlitePrefsStore.h"
#include "engine/ui/UiRenderer.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tw {

namespace {
std::filesystem::path AssetsDir() {
  const std::string setting = Settings::Get().String("assets_dir");
  return setting.empty() ? std::filesystem::path(TW_SOURCE_ASSETS) : std::filesystem::path(setting);
}
}  // namespace

GameSession::GameSession() = default;

GameSession::~GameSession() {
  if (windowed()) RememberWindowPlacement(video_->placement());
  events_.reset();
  if (world_) {
    world_->SetRenderer(nullptr);
    world_->SetPhysics(nullptr);
  }
  world_.reset();  // scene objects first: their hooks may still use the services below
  shell_.reset();
  ui_.reset();
  renderer_.reset();
  physics_.reset();
  UiSystem::Reset();
  MainThreadQueue::Clear();
  InputState::SetCurrent(nullptr);
  Ads::SetBackend(nullptr);
  Device::SetServices(nullptr);
  Analytics::SetBackend(nullptr);
  UsageAnalytics::SetBackend(nullptr);
  if (prefs_) prefs_->Flush();
  PlayerPrefs::SetStore(nullptr);
}

void GameSession::Resize(int width, int height) {
  video_->Resize(width, height);
  video_->UpdateScreenSize();
}

bool GameSession::windowed() const { return video_ && video_->window() != nullptr; }

bool GameSession::Open(const SessionOptions& options, std::string& error) {
  if (!PrepareDataDir(options.dataDir, Settings::Get().String("data_dir"), dataDir_, &error)) return false;
  std::string prefsError;
  prefs_ = SqlitePrefsStore::Open(dataDir_, &prefsError);
  if (!prefs_) {
    Log::Error("prefs", "preferences cannot be stored (" + prefsError + "); this run keeps them in memory only");
    prefs_ = std::make_unique<MemoryPrefsStore>();
  }
  PlayerPrefs::SetStore(prefs_.get());
  Files::SetPersistentDataPath(dataDir_.string());
  analytics_ = std::make_unique<JsonLinesAnalytics>(dataDir_);
  Analytics::SetBackend(analytics_.get());
  UsageAnalytics::SetBackend(analytics_.get());
  device_ = std::make_unique<DesktopDevice>();
  Device::SetServices(device_.get());
  ads_ = std::make_unique<NoFillAds>();
  Ads::SetBackend(ads_.get());

  VideoOptions video = VideoOptions::FromSettings(options.headless);
  if (!options.headless) {
    video.iconPath = (AssetsDir() / "icons/tarnwick.svg").string();
    video.placement = RecallWindowPlacement();
  }
  video_ = SdlVideo::Create(video, &error);
  if (!video_) {
    error = "cannot open the display: " + error;
    return false;
  }
  const bool audioOn = !options.headless && Settings::Get().Bool("audio.enabled");
  audio_ = std::make_unique<AudioEngine>(audioOn ? AudioEngine::Mode::Device : AudioEngine::Mode::Silent);
  input_ = std::make_unique<InputState>();
  InputState::SetCurrent(input_.get());

  world_ = std::make_unique<World>();
  physics_ = std::make_unique<Box2DPhysics>();
  world_->SetPhysics(physics_.get());
  renderer_ = std::make_unique<SdlRenderer>(*video_);
  if (options.render || !options.headless) world_->SetRenderer(renderer_.get());
  ui_ = std::make_unique<UiRenderer>();
  ui_->Install(*renderer_);
  shell_ = std::make_unique<NativeShell>();

  loader_ = std::make_unique<SceneLoader>(AssetsDir());
  if (!loader_->LoadBuildList(error)) return false;
  world_->sceneCount = static_cast<int>(loader_->buildList().size());
  world_->SetSceneLoader([this](int index, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return loader_->LoadBuildIndex(*world_, index, info, roots, err);
  });

  events_ = std::make_unique<SdlEvents>(
      *input_, AppEvents{
                   [this] { world_->quitRequested = true; },
                   [this](bool focus) { world_->SendApplicationFocus(focus); },
                   [this](bool paused) {
                     if (paused) shell_->OnMinimised();
                     AppStateEventNotifier::Notify(paused ? AppState::Background : AppState::Foreground);
                     world_->SendApplicationPause(paused);
                   },
                   [this] { video_->ToggleFullscreen(); },
               });
  if (windowed()) {
    events_->AttachWindow(video_->window());
    audio_->SetLogging(false);  // the play log is for headless checks
  }
  return true;
}

// Objects that live for the whole run (the app-wide state holder, the rewarded video):
// they are created before the first scene and keep themselves across loads.
bool GameSession::LoadAppObjects(std::string& error) {
  if (!std::filesystem::exists(loader_->assetsDir() / "scenes/app.json")) return true;
  SceneInfo info;
  std::vector<GameObject*> roots;
  if (!loader_->LoadFile(*world_, "scenes/app.json", info, roots, error)) {
    world_->DiscardDetached(roots);
    return false;
  }
  // Kept from the start: some of them make themselves persistent only when first started,
  // after the first scene has already replaced the start-up objects.
  for (GameObject* root : roots) world_->MakePersistent(root);
  world_->EnterAll(roots);
  return true;
}

bool GameSession::Start(int scene, std::optional<int> level, std::string& error) {
  if (level) {
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, *level);
    scene = Scenes::Level;
  }
  if (!LoadAppObjects(error)) return false;
  return world_->LoadSceneNow(scene, &error);
}

void GameSession::BeginInput() {
  input_->BeginFrame();
  if (windowed()) {
    events_->PollAll();
    // A window destroyed by another program ends the run like a close: the loop stops and
    // the preferences are flushed on the way out.
    if (video_->windowLost()) world_->quitRequested = true;
  }
}

void GameSession::FinishInput() {
  MainThreadQueue::Drain();
  video_->UpdateScreenSize();
  UiSystem::ProcessPointer();
}

void GameSession::RunWorld(double seconds) { world_->Frame(seconds); }

}  // namespace tw

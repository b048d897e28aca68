#include "app/GameSession.h"

#include <algorithm>
#include <system_error>

#include "app/WindowMemory.h"

#include "core/GameNames.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "engine/input/InputState.h"
#include "engine/input/SdlEvents.h"
#include "engine/modules/ModuleHttp.h"
#include "engine/modules/ModuleVideo.h"
#include "engine/scene/SceneLoader.h"
#include "engine/sdl/AdOverlay.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/sim/ContentRemoteConfig.h"
#include "engine/sim/DesktopDevice.h"
#include "engine/sim/AdOverlayLayout.h"
#include "engine/sim/DesktopNotifications.h"
#include "engine/sim/JsonLinesAnalytics.h"
#include "engine/sim/LocalAdNetwork.h"
#include "engine/sim/LocalPush.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/NativeShell.h"
#include "engine/sim/WorkerThread.h"
#include "engine/sqlite/SqliteNotificationStore.h"
#include "engine/sqlite/SqlitePrefsStore.h"
#include "engine/ui/UiRenderer.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/notifications.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/remote.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/video.h"

namespace tw {

namespace {

// What the player sees when the preference store does not take their progress.
void ShowProgressNotSaved() {
  constexpr float kSeconds = 4.0f;
  Toast::Show("Your progress cannot be saved right now", kSeconds);
}

// The objects that live for the whole run (see LoadAppObjects).
constexpr const char* kAppObjectsFile = "scenes/app.json";

std::filesystem::path AssetsDir() {
  const std::string setting = Settings::Get().String("assets_dir");
  if (!setting.empty()) return setting;
  const std::filesystem::path installed = InstalledDataDir();
  return installed.empty() ? std::filesystem::path(TW_SOURCE_ASSETS) : installed / "assets";
}
}  // namespace

GameSession::GameSession() = default;

GameSession::~GameSession() {
  if (sceneReads_.valid()) sceneReads_.wait();  // a start that failed early: the reads end first
  SpriteDiskCache::SetFolder({});
  if (windowed()) RememberWindowPlacement(video_->placement());
  events_.reset();
  if (world_) {
    world_->SetRenderer(nullptr);
    world_->SetPhysics(nullptr);
  }
  world_.reset();  // scene objects first: their hooks may still use the services below
  shell_.reset();
  adOverlay_.reset();
  ui_.reset();
  renderer_.reset();
  physics_.reset();
  UiSystem::Reset();
  MainThreadQueue::Clear();
  InputState::SetCurrent(nullptr);
  Log::SetEnabled(logWasEnabled_);
  Ads::SetBackend(nullptr);
  RemoteServicesSetup::SetBackend(nullptr);
  // The world went without destruction hooks: no subscriber of this run may hear the next.
  Messaging::TokenReceived.Clear();
  Messaging::MessageReceived.Clear();
  LocalNotifications::SetBackend(nullptr);
  notifications_.reset();
  push_.reset();
  remote_.reset();
  Http::SetBackend(nullptr);
  http_.reset();
  Video::SetBackend(nullptr);
  decoder_.reset();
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
  logWasEnabled_ = Log::IsEnabled();
  if (!PrepareDataDir(options.dataDir, Settings::Get().String("data_dir"), dataDir_, &error)) return false;
  std::string prefsError;
  if (auto store = SqlitePrefsStore::Open(dataDir_, &prefsError)) {
    // The log is off once the game runs: the player learns from the toast, once a run.
    store->SetWriteFailureHandler([](const std::string& reason) {
      Log::Error("prefs", "progress cannot be saved (" + reason + "); it is kept and saved when the store allows");
      ShowProgressNotSaved();
    });
    prefs_ = std::move(store);
  } else {
    Log::Error("prefs", "preferences cannot be stored (" + prefsError + "); this run keeps them in memory only");
    prefs_ = std::make_unique<MemoryPrefsStore>();
    prefsInMemory_ = true;
  }
  PlayerPrefs::SetStore(prefs_.get());
  Files::SetPersistentDataPath(dataDir_.string());
  analytics_ = std::make_unique<JsonLinesAnalytics>(dataDir_);
  Analytics::SetBackend(analytics_.get());
  UsageAnalytics::SetBackend(analytics_.get());
  device_ = std::make_unique<DesktopDevice>(options.headless ? DesktopDevice::SpawnNothing : DesktopDevice::SpawnDetached);
  Device::SetServices(device_.get());
  // curl and FFmpeg come in modules of their own: a window loads them after its first frame,
  // on a thread of their own; a headless run when first needed, so its frames never vary.
  const ModuleLoading loading = options.headless ? ModuleLoading::OnFirstUse : ModuleLoading::InBackgroundAfterAllow;
  http_ = std::make_unique<ModuleHttp>(CurlHttpOptions::FromSettings(), loading);
  Http::SetBackend(http_.get());
  decoder_ = std::make_unique<ModuleVideo>(loading);
  Video::SetBackend(decoder_.get());
  OpenRemoteServices(!options.headless);
  LocalAdSettings adSettings;
  if (!LocalAdSettings::FromSettings(adSettings, error)) return false;
  adSettings.closesItself = options.headless;
  adNetwork_ = std::make_unique<LocalAdNetwork>(std::move(adSettings), [this](bool gameHasFocus) {
    adCovers_ = !gameHasFocus;
    if (adCovers_) UiSystem::Reset();  // a press that began on the game ends under the advert
    UpdateFocus();
  });
  Ads::SetBackend(adNetwork_.get());

  world_ = std::make_unique<World>();
  loader_ = std::make_unique<SceneLoader>(AssetsDir());
  if (!loader_->LoadBuildList(error)) return false;
  world_->sceneCount = static_cast<int>(loader_->buildList().size());

  VideoOptions video = VideoOptions::FromSettings(options.headless);
  if (!options.headless) {
    iconPath_ = (AssetsDir() / "icons/tarnwick.svg").string();  // the first frame does not show it
    video.placement = RecallWindowPlacement();
    // The files of the run-long objects and of the first scene are read and parsed on a
    // thread of their own while the window is made and the services below are set up. Not
    // before SDL's video has started: once a process has a second thread, glibc locks every
    // stdio call, and X's input method reads its Compose table with getc (some 700,000 calls
    // at SDL's start, 3-4 ms more here with a thread beside it).
    std::vector<std::string> files{kAppObjectsFile};
    if (options.firstScene >= 0 && options.firstScene < world_->sceneCount)
      files.push_back(loader_->buildList()[static_cast<std::size_t>(options.firstScene)]);
    video.videoStarted = [this, files] { ReadScenesAhead(files); };
  }
  video_ = SdlVideo::Create(video, &error);
  if (!video_) {
    error = "cannot open the display: " + error;
    return false;
  }
  const bool audioOn = !options.headless && Settings::Get().Bool("audio.enabled");
  audio_ = std::make_unique<AudioEngine>(audioOn ? AudioEngine::Mode::DeviceLater : AudioEngine::Mode::Silent);
  input_ = std::make_unique<InputState>();
  InputState::SetCurrent(input_.get());

  physics_ = std::make_unique<Box2DPhysics>();
  renderer_ = std::make_unique<SdlRenderer>(*video_);
  ui_ = std::make_unique<UiRenderer>();
  ui_->Install(*renderer_);
  adOverlay_ = std::make_unique<AdOverlay>(*adNetwork_);
  adOverlay_->Install(*renderer_);  // after the UI: an advert covers everything
  shell_ = std::make_unique<NativeShell>();

  FinishSceneReads();  // the world and the loader are this thread's again
  world_->SetPhysics(physics_.get());
  if (options.render || !options.headless) world_->SetRenderer(renderer_.get());
  prefetching_ = Setting::Bool("scene.read_ahead");
  SpriteStore::SetAssetsDir(loader_->assetsDir());  // sprites come from the same folder as the scenes
  SpriteDiskCache::SetFolder(dataDir_ / "SpriteCache",
                             static_cast<std::uint64_t>(Setting::Int("render.picture_cache_mib")) << 20);
  world_->SetSceneLoader([this](int index, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    loader_->SetDeferInactiveChildren(!Setting::Bool("level.build_all_layouts"));
    return loader_->LoadBuildIndex(*world_, index, info, roots, err);
  });

  events_ = std::make_unique<SdlEvents>(
      *input_, AppEvents{
                   [this] { world_->quitRequested = true; },
                   [this](bool focus) { SetWindowFocus(focus); },
                   [this](bool paused) { SetMinimised(paused); },
                   [this] { video_->ToggleFullscreen(); },
                   // Frames that did not change are not sent again, and most are sent in
                   // part: what the window lost is drawn whole.
                   [this] { renderer_->RedrawWhole(); },
               });
  if (windowed()) {
    events_->AttachWindow(video_->window());
    // A frame that would show the same picture again is not drawn (menus, paused screens).
    renderer_->SetSkipUnchanged(true);
    audio_->SetLogging(false);  // the play log is for headless checks
  }
  return true;
}

// Reads and parses `files` into the loader's cache on another thread (in turn, later, if no
// thread can be had). Until FinishSceneReads, neither the loader nor the world is used here.
void GameSession::ReadScenesAhead(std::vector<std::string> files) {
  try {
    sceneReads_ = std::async(std::launch::async, [this, files = std::move(files)]() mutable {
      loader_->ReadAhead(*world_, std::move(files));
    });
  } catch (const std::system_error&) {
    // No thread: the loads read the files themselves.
  }
}

void GameSession::FinishSceneReads() {
  if (sceneReads_.valid()) sceneReads_.get();
}

// Remote configuration from the content server, push messages from the data folder's
// push/inbox, and the notification schedule in the preference database.
void GameSession::OpenRemoteServices(bool afterFirstFrame) {
  const int timeout = Settings::Get().Int("remote.request_timeout");  // seconds, 1 to 120
  remote_ = std::make_unique<ContentRemoteConfig>(
      ContentRemoteConfig::Options{Settings::Get().String("content.base_url"), std::chrono::seconds(timeout)});
  RemoteServicesSetup::SetBackend(remote_.get());
  push_ = std::make_unique<LocalPush>(dataDir_ / "push");

  std::string storeError;
  std::unique_ptr<NotificationStore> store = SqliteNotificationStore::Open(dataDir_ / "prefs.db", &storeError);
  if (!store) {
    Log::Error("notifications", "the notification schedule cannot be stored (" + storeError +
                                    "); this run keeps it in memory only");
    store = std::make_unique<MemoryNotificationStore>();
  }
  notifications_ = std::make_unique<DesktopNotifications>(
      std::move(store), MakeDesktopNotificationPresenter(Settings::Get().String("app.product_name"), afterFirstFrame));
  LocalNotifications::SetBackend(notifications_.get());
}

void GameSession::PollRemoteServices() {
  remote_->Poll();
  push_->Poll();
  notifications_->Poll();
}

// Objects that live for the whole run (the app-wide state holder, the rewarded video):
// they are created before the first scene and keep themselves across loads.
bool GameSession::LoadAppObjects(std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(loader_->assetsDir() / kAppObjectsFile, ec)) return true;
  SceneInfo info;
  std::vector<GameObject*> roots;
  if (!loader_->LoadFile(*world_, kAppObjectsFile, info, roots, error)) {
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
  if (!world_->LoadSceneNow(scene, &error)) return false;
  if (prefsInMemory_) ShowProgressNotSaved();
  return true;
}

void GameSession::SetWindowFocus(bool focused) {
  if (focused != windowFocus_ && observer_.focus) observer_.focus(focused);
  windowFocus_ = focused;
  UpdateFocus();
}

void GameSession::SetMinimised(bool minimised) {
  if (minimised == minimised_) return;
  minimised_ = minimised;
  if (observer_.minimised) observer_.minimised(minimised);
  audio_->SetSuspended(minimised);
  if (minimised) shell_->OnMinimised();
  AppStateEventNotifier::Notify(minimised ? AppState::Background : AppState::Foreground);
  world_->SendApplicationPause(minimised);
}

void GameSession::PressHome() {
  SetMinimised(true);
  SetWindowFocus(false);
  restoreNextFrame_ = true;
}

void GameSession::UpdateFocus() {
  const bool focus = windowFocus_ && !adCovers_;
  if (focus != world_->hasFocus) world_->SendApplicationFocus(focus);
}

void GameSession::BeginInput() {
  input_->BeginFrame();
  if (restoreNextFrame_) {
    restoreNextFrame_ = false;
    SetMinimised(false);
    SetWindowFocus(true);
  }
  if (windowed()) {
    events_->PollAll();
    // A window destroyed by another program ends the run like a close: the loop stops and
    // the preferences are flushed on the way out.
    if (video_->windowLost()) world_->quitRequested = true;
  }
}

bool GameSession::SleepsThisFrame() {
  const bool hidden = events_->paused();
  asleep_ = hidden && hiddenLastFrame_;
  hiddenLastFrame_ = hidden;
  return asleep_;
}

void GameSession::WaitForEvent(int timeoutMs) {
  if (!windowed()) return;
  video_->WaitForWindowSystem(timeoutMs);
}

// A shown advert answers the pointer and the back key itself: a press and release on its
// close control, or the back key, closes it. Returns whether an advert is on screen.
bool GameSession::AdTakesInput() {
  if (!adNetwork_->shown()) {
    closePressed_ = false;
    return false;
  }
  const Vec2 p = input_->pointerPosition();
  const float height = static_cast<float>(Screen::height());
  const AdOverlayLayout layout = AdOverlayLayout::For(Screen::width(), Screen::height());
  const bool onClose = layout.closeHit.Contains(p.x, height - p.y);  // input has y up
  if (input_->ButtonDown(0)) closePressed_ = onClose;
  if (input_->ButtonUp(0)) {
    if (closePressed_ && onClose) adNetwork_->Close();
    closePressed_ = false;
  }
  if (input_->key(KeyCode::Back).up) adNetwork_->Close();
  return true;
}

void GameSession::FinishInput(double seconds) {
  http_->Poll();
  // Headless runs are scripts and tests: what the services' worker has in hand (file reads
  // of file:// content, task continuations) is handed over in the same frame every run, so
  // a run of N frames ends in the same state every time. A window never waits.
  if (!windowed()) WorkerThread::WaitIdle();
  MainThreadQueue::Drain();
  PollRemoteServices();
  video_->UpdateScreenSize();
  // The game sees no input in a frame an advert covers, also the one in which it closes.
  bool covered = AdTakesInput();
  adNetwork_->Step(seconds);
  covered = covered || adNetwork_->shown();
  InputState::SetCurrent(covered ? nullptr : input_.get());
  if (!covered) UiSystem::ProcessPointer();
}

void GameSession::RunWorld(double seconds, FrameClock::time_point started) {
  renderer_->SetDrawing(!hiddenLastFrame_);
  const long presentedBefore = renderer_->presentedFrames();
  world_->Frame(seconds);
  if (renderer_->presentedFrames() == presentedBefore) {
    if (!firstFramePresented_ && !world_->renderer()) AfterFirstPresent();
  } else {
    const double ms = std::chrono::duration<double, std::milli>(FrameClock::now() - started).count();
    frameTimes_.Add(ms - video_->lastPresentWaitMs());
    if (!firstFramePresented_) AfterFirstPresent();
  }
  // While the player looks at the first screens, the files of the scenes to come are read and
  // parsed, one a frame, after the frame's own work: the first entry into a level then finds
  // them ready.
  if (prefetching_ && firstFramePresented_) prefetching_ = loader_->PrefetchStep(*world_);
}

// The first picture is up: what it did not need starts now.
void GameSession::AfterFirstPresent() {
  firstFramePresented_ = true;
  if (firstPresent_) firstPresent_();  // the picture is up now, whatever follows
  // The sound device may take its time to open.
  audio_->OpenDevice();
  if (!iconPath_.empty()) video_->SetIcon(iconPath_);
  http_->Allow();
  decoder_->Allow();
  notifications_->BeginPresenting();
}

}  // namespace tw

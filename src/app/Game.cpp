#include "app/Game.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/CommandLine.h"
#include "app/Report.h"
#include "app/ThrowsPlayer.h"
#include "bodies/SlingShot.h"
#include "core/GameNames.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/audio/AudioEngine.h"
#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "engine/input/InputScript.h"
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
#include "level/GameManager.h"
#include "platform/analytics.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"

namespace tw {

namespace {

constexpr double kHeadlessFrameSeconds = 1.0 / 60.0;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "tarnwick: %s\n", message.c_str());
  if (code == 2) std::fprintf(stderr, "Try 'tarnwick --help'.\n");
  return code;
}

std::filesystem::path AssetsDir() {
  const std::string setting = Settings::Get().String("assets_dir");
  return setting.empty() ? std::filesystem::path(TW_SOURCE_ASSETS) : std::filesystem::path(setting);
}

// Everything one run owns, destroyed in reverse order at exit.
struct Session {
  std::filesystem::path dataDir;
  std::unique_ptr<PrefsStore> prefs;
  std::unique_ptr<JsonLinesAnalytics> analytics;
  std::unique_ptr<DesktopDevice> device;
  std::unique_ptr<NoFillAds> ads;
  std::unique_ptr<SdlVideo> video;
  std::unique_ptr<AudioEngine> audio;
  std::unique_ptr<InputState> input;
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<World> world;
  std::unique_ptr<Box2DPhysics> physics;
  std::unique_ptr<SdlRenderer> renderer;
  std::unique_ptr<UiRenderer> ui;
  std::unique_ptr<NativeShell> shell;

  ~Session() {
    if (world) {
      world->SetRenderer(nullptr);
      world->SetPhysics(nullptr);
    }
    world.reset();  // scene objects first: their hooks may still use the services below
    shell.reset();
    ui.reset();
    renderer.reset();
    physics.reset();
    MainThreadQueue::Clear();
    InputState::SetCurrent(nullptr);
    Ads::SetBackend(nullptr);
    Device::SetServices(nullptr);
    Analytics::SetBackend(nullptr);
    UsageAnalytics::SetBackend(nullptr);
    if (prefs) prefs->Flush();
    PlayerPrefs::SetStore(nullptr);
  }
};

// The report's keys of the level being played (present when the game scene runs).
void ReportLevel(Json& report) {
  GameManager* gm = GameManager::instance.get();
  report["level"] = PlayerPrefs::GetInt(Prefs::SelectedLevelNumber);
  report["CurrentGameState"] = ToString(GameManager::CurrentGameState);
  if (!gm) return;
  report["TotalBallCount"] = gm->TotalBallCount;
  report["TotalBottleCount"] = gm->TotalBottleCount;
  report["currentBirdIndex"] = gm->currentBirdIndex;
}

// Where a scripted "tap @/Path" lands: the centre of a UI control, or of a world object.
std::optional<Vec2> LocateObject(std::string_view path) {
  if (path.rfind("@", 0) == 0) path.remove_prefix(1);
  GameObject* g = FindObject(path);
  if (!g) return std::nullopt;
  Vec2 centre;
  if (UiSystem::ScreenCentreOf(*g, centre)) return centre;
  if (Camera* cam = Camera::main()) return cam->WorldToScreenPoint(g->transform().position()).xy();
  return std::nullopt;
}

bool ApplySettings(const CommandLine& cl, std::string& error) {
  Settings& s = Settings::Get();
  s.ResetToDefaults();
  if (!s.LoadFile(ConfigFilePath(), &error)) return false;
  for (const auto& [key, value] : cl.sets)
    if (!s.Set(key, value, &error)) return false;
  return true;
}

// Objects that live for the whole run (the app-wide state holder, music, services):
// they are created before the first scene and keep themselves across loads.
bool LoadAppObjects(Session& s, std::string& error) {
  if (!std::filesystem::exists(s.loader->assetsDir() / "scenes/app.json")) return true;
  SceneInfo info;
  std::vector<GameObject*> roots;
  if (!s.loader->LoadFile(*s.world, "scenes/app.json", info, roots, error)) {
    s.world->DiscardDetached(roots);
    return false;
  }
  s.world->EnterAll(roots);
  return true;
}

}  // namespace

int RunGame(int argc, char** argv) {
  CommandLine cl;
  std::string error;
  if (!ParseCommandLine(argc, argv, cl, error)) return Fail(2, error);
  if (cl.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (!ApplySettings(cl, error)) return Fail(2, error);
  Log::SetEnabled(true);

  Session s;
  if (!PrepareDataDir(cl.dataDir, Settings::Get().String("data_dir"), s.dataDir, &error)) return Fail(1, error);
  std::string prefsError;
  s.prefs = SqlitePrefsStore::Open(s.dataDir, &prefsError);
  if (!s.prefs) {
    Log::Error("prefs", "preferences cannot be stored (" + prefsError + "); this run keeps them in memory only");
    s.prefs = std::make_unique<MemoryPrefsStore>();
  }
  PlayerPrefs::SetStore(s.prefs.get());
  Files::SetPersistentDataPath(s.dataDir.string());
  s.analytics = std::make_unique<JsonLinesAnalytics>(s.dataDir);
  Analytics::SetBackend(s.analytics.get());
  UsageAnalytics::SetBackend(s.analytics.get());

  s.device = std::make_unique<DesktopDevice>();
  Device::SetServices(s.device.get());
  s.ads = std::make_unique<NoFillAds>();
  Ads::SetBackend(s.ads.get());

  VideoOptions videoOptions = VideoOptions::FromSettings(cl.headless);
  s.video = SdlVideo::Create(videoOptions, &error);
  if (!s.video) return Fail(1, "cannot open the display: " + error);
  const bool audioOn = !cl.headless && Settings::Get().Bool("audio.enabled");
  s.audio = std::make_unique<AudioEngine>(audioOn ? AudioEngine::Mode::Device : AudioEngine::Mode::Silent);
  s.input = std::make_unique<InputState>();
  InputState::SetCurrent(s.input.get());

  s.world = std::make_unique<World>();
  s.physics = std::make_unique<Box2DPhysics>();
  s.world->SetPhysics(s.physics.get());
  s.renderer = std::make_unique<SdlRenderer>(*s.video);
  s.world->SetRenderer(s.renderer.get());
  s.ui = std::make_unique<UiRenderer>();
  s.ui->Install(*s.renderer);
  s.shell = std::make_unique<NativeShell>();
  AddReportContributor(ReportLevel);

  std::vector<PlannedThrow> throws;
  if (cl.throws && !ParseThrows(*cl.throws, throws, error)) return Fail(2, error);
  std::unique_ptr<ThrowsPlayer> player;
  if (cl.throws) player = std::make_unique<ThrowsPlayer>(throws);
  InputScript script;
  const bool scripted = !cl.inputPath.empty();
  if (scripted && !script.Load(cl.inputPath, error)) return Fail(2, error);
  script.SetResolver(LocateObject);
  InputRecorder recorder;
  const bool recording = !cl.recordPath.empty();
  if (recording && !recorder.Open(cl.recordPath, error)) return Fail(1, error);

  s.loader = std::make_unique<SceneLoader>(AssetsDir());
  if (!s.loader->LoadBuildList(error)) return Fail(1, error);
  s.world->sceneCount = static_cast<int>(s.loader->buildList().size());
  s.world->SetSceneLoader([&s](int index, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return s.loader->LoadBuildIndex(*s.world, index, info, roots, err);
  });

  int startScene = cl.scene;
  if (cl.level) {
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, *cl.level);
    startScene = Scenes::Level;
  }
  if (!LoadAppObjects(s, error)) return Fail(1, error);
  if (!s.world->LoadSceneNow(startScene, &error)) return Fail(1, error);

  SdlEvents events(*s.input, AppEvents{
                                 [&s] { s.world->quitRequested = true; },
                                 [&s](bool focus) { s.world->SendApplicationFocus(focus); },
                                 [&s](bool paused) {
                                   if (paused) s.shell->OnMinimised();
                                   AppStateEventNotifier::Notify(paused ? AppState::Background : AppState::Foreground);
                                   s.world->SendApplicationPause(paused);
                                 },
                             });
  if (s.video->window()) {
    events.AttachWindow(s.video->window());
    // A replayed script drives the game alone; the mouse must not add to it.
    if (scripted) events.SetFeedInput(false);
    s.audio->SetLogging(false);  // the play log is for headless checks
  }

  long frames = 0;
  const long limit = cl.frames.value_or(-1);
  auto last = std::chrono::steady_clock::now();
  while (!s.world->quitRequested && (limit < 0 || frames < limit)) {
    s.input->BeginFrame();
    if (s.video->window()) events.PollAll();
    if (scripted) script.Apply(frames, *s.input);
    if (player) player->Feed(*s.input);
    if (recording) recorder.Record(frames, *s.input);
    MainThreadQueue::Drain();
    s.video->UpdateScreenSize();
    UiSystem::ProcessPointer();
    double seconds = kHeadlessFrameSeconds;
    if (!cl.headless) {
      const auto now = std::chrono::steady_clock::now();
      seconds = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    s.world->Frame(seconds);
    ++frames;
    if (player && player->Done()) break;
  }
  if (recording) recorder.Close();

  if (!cl.screenshotPath.empty() && !s.renderer->SaveScreenshot(cl.screenshotPath, &error))
    return Fail(1, "cannot save the screenshot: " + error);
  if (!cl.reportPath.empty() && !WriteReport(cl.reportPath, BuildReport(*s.world, frames), &error))
    return Fail(1, "cannot write the report: " + error);
  return 0;
}

}  // namespace tw

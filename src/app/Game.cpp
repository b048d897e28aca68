#include "app/Game.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/CommandLine.h"
#include "app/Report.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/scene/SceneLoader.h"
#include "engine/sim/JsonLinesAnalytics.h"
#include "engine/sqlite/SqlitePrefsStore.h"
#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/prefs.h"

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
  std::unique_ptr<SceneLoader> loader;
  std::unique_ptr<World> world;

  ~Session() {
    world.reset();  // scene objects first: their hooks may still use the services below
    Analytics::SetBackend(nullptr);
    UsageAnalytics::SetBackend(nullptr);
    if (prefs) prefs->Flush();
    PlayerPrefs::SetStore(nullptr);
  }
};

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
  s.analytics = std::make_unique<JsonLinesAnalytics>(s.dataDir);
  Analytics::SetBackend(s.analytics.get());
  UsageAnalytics::SetBackend(s.analytics.get());

  s.world = std::make_unique<World>();
  s.loader = std::make_unique<SceneLoader>(AssetsDir());
  if (!s.loader->LoadBuildList(error)) return Fail(1, error);
  s.world->sceneCount = static_cast<int>(s.loader->buildList().size());
  s.world->SetSceneLoader([&s](int index, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return s.loader->LoadBuildIndex(*s.world, index, info, roots, err);
  });

  if (!LoadAppObjects(s, error)) return Fail(1, error);
  if (!s.world->LoadSceneNow(cl.scene, &error)) return Fail(1, error);

  long frames = 0;
  const long limit = cl.frames.value_or(-1);
  while (!s.world->quitRequested && (limit < 0 || frames < limit)) {
    s.world->Frame(kHeadlessFrameSeconds);
    ++frames;
  }

  if (!cl.reportPath.empty() && !WriteReport(cl.reportPath, BuildReport(*s.world, frames), &error))
    return Fail(1, "cannot write the report: " + error);
  return 0;
}

}  // namespace tw

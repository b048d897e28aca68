#include "app/Game.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/AdFlowsReport.h"
#include "app/CommandLine.h"
#include "app/GameSession.h"
#include "app/IdlePace.h"
#include "app/Report.h"
#include "app/PromotionReport.h"
#include "app/ServiceReport.h"
#include "app/ThrowsPlayer.h"
#include "bodies/SlingShot.h"
#include "core/GameNames.h"
#include "engine/Paths.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputState.h"
#include "engine/input/SdlEvents.h"
#include "engine/modules/EngineModules.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sim/LocalAdNetwork.h"
#include "level/GameManager.h"
#include "platform/format.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "view/CameraFollow.h"

namespace tw {

namespace {

constexpr double kHeadlessFrameSeconds = 1.0 / 60.0;
// As near the start of the process as the program can see: the report's CPU per wall
// second covers the same span as the CPU time the kernel counts.
const auto g_programStart = std::chrono::steady_clock::now();

// Prints `message` a line at a time; whatever outside text it repeats cannot take over the
// terminal (control bytes are escaped) or flood it (each line is cut).
int Fail(int code, const std::string& message) {
  constexpr std::size_t kMaxLineChars = 300;
  std::size_t start = 0;
  do {
    const std::size_t end = std::min(message.find('\n', start), message.size());
    const std::string line = EchoText(std::string_view(message).substr(start, end - start), kMaxLineChars);
    std::fprintf(stderr, "tarnwick: %s\n", line.c_str());
    start = end + 1;
  } while (start < message.size());
  if (code == 2) std::fprintf(stderr, "Try 'tarnwick --help'.\n");
  return code;
}

// The report's keys of the level being played (present when the game scene runs).
void ReportLevel(Json& report) {
  GameManager* gm = GameManager::instance.get();
  report["level"] = PlayerPrefs::GetInt(Prefs::SelectedLevelNumber);
  report["CurrentGameState"] = ToString(GameManager::CurrentGameState);
  if (!gm) return;
  report["TotalBallCount"] = gm->TotalBallCount;
  report["TotalBottleCount"] = gm->TotalBottleCount;
  report["currentBirdIndex"] = gm->currentBirdIndex;
  // Where the level starts, for tools that aim throws and check what a player sees first:
  // the slingshot's rest point and the start view (left, bottom, right, top; world units).
  if (const SlingShot* s = gm->slingshot.get())
    report["restPoint"] = Json::array({s->SlingshotMiddleVector.x, s->SlingshotMiddleVector.y});
  const Camera* cam = Camera::main();
  const CameraFollow* follow = gm->cameraFollow.get();
  if (cam && follow) {
    const float halfH = cam->orthographicSize, halfW = halfH * cam->aspect();
    const Vec3 c = follow->StartingPosition;
    report["startView"] = Json::array({c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH});
  }
  Json bottles = Json::array();
  for (const auto& bottle : gm->Pigs)
    if (bottle) bottles.push_back(Json::array({bottle->transform().position().x, bottle->transform().position().y}));
  report["bottles"] = bottles;  // the live ones, where they are now
  report["balls"] = static_cast<int>(gm->Birds.size());
}

bool OnScreen(Vec2 p) {
  return p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(Screen::width()) &&
         p.y <= static_cast<float>(Screen::height());
}

// True when one of the two objects is the other or contains it: a press on a button's label
// presses the button, and a press on a panel's centre may land on a control inside it.
bool SameControl(const GameObject& a, const GameObject& b) {
  for (const Transform* t = &a.transform(); t; t = t->parent())
    if (&t->gameObject() == &b) return true;
  for (const Transform* t = &b.transform(); t; t = t->parent())
    if (&t->gameObject() == &a) return true;
  return false;
}

// A UI object under a fully transparent canvas group is not seen, though it is active.
bool FadedOut(const GameObject& g) {
  for (const Transform* t = &g.transform(); t; t = t->parent())
    if (const auto* group = t->gameObject().GetComponent<CanvasGroup>(); group && group->alpha() <= 0) return true;
  return false;
}

// Where a scripted "tap @/Path" lands: the centre of a UI control, or of a world object. The
// object must be there for the player too: present, active, drawn, on screen and (a control)
// not covered by another control; otherwise `why` tells the script's author what is wrong.
bool LocateObject(std::string_view path, Vec2& point, std::string& why) {
  if (path.rfind("@", 0) == 0) path.remove_prefix(1);
  GameObject* g = FindObject(path);
  if (!g) {
    why = "there is no such object";
    return false;
  }
  if (!g->activeInHierarchy()) {
    why = "the object is hidden (it or a parent is inactive)";
    return false;
  }
  if (g->GetComponent<RectTransform>()) {
    if (!UiSystem::ScreenCentreOf(*g, point)) {
      why = "the object is not on an enabled canvas";
      return false;
    }
    if (FadedOut(*g)) {
      why = "the object is hidden (faded out)";
      return false;
    }
  } else {
    Camera* cam = Camera::main();
    if (!cam) {
      why = "there is no camera to find it on screen";
      return false;
    }
    if (const auto* r = g->GetComponent<Renderer>(); r && !r->enabled()) {
      why = "the object is hidden (not drawn)";
      return false;
    }
    point = cam->WorldToScreenPoint(g->transform().position()).xy();
  }
  if (!OnScreen(point)) {
    why = "the object is off the screen";
    return false;
  }
  // A control under another one never gets the press. (World objects read the pointer
  // themselves, whatever the interface shows over them.)
  if (!g->GetComponent<RectTransform>()) return true;
  if (GameObject* hit = UiSystem::Raycast(point); hit && !SameControl(*hit, *g)) {
    why = "the object is covered by " + hit->Path();
    return false;
  }
  return true;
}

// In the window, a frame that drew nothing did not wait for the display either: the loop
// sleeps until the next tick (60 Hz while the picture changes, 30 Hz once it has rested; see
// IdlePace.h; routines and tweens keep their pace, they run on the clock) or the next event,
// and while the window cannot be seen, until the next event (at most half a second, so a
// quit from outside is seen).
void SleepUntilNeeded(GameSession& session, IdlePace& pace, std::chrono::steady_clock::time_point lastFrame) {
  if (session.asleep()) {
    session.WaitForEvent(500);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const double nowMs = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
  const bool unchanged = session.renderer().lastFrameUnchanged();
  const World& world = session.world();
  const bool playing = world.activeScene().buildIndex == Scenes::Level && world.timeScale != 0;
  pace.FrameEnded(!unchanged, playing, nowMs);
  if (!unchanged) return;
  const double elapsedMs = std::chrono::duration<double, std::milli>(now - lastFrame).count();
  const double tickMs = pace.TickMs(nowMs);
  if (elapsedMs < tickMs) session.WaitForEvent(static_cast<int>(tickMs - elapsedMs));
}

// The report's "modules": which of the engine's modules the run loaded and from where, or
// why one could not be loaded ("state": "not loaded", "loading", "loaded" or "failed").
void ReportModules(Json& report) {
  Json& modules = report["modules"];
  const std::pair<const char*, Module*> all[] = {{"video", &VideoModule()}, {"http", &HttpModule()},
                                                 {"notify", &NotifyModule()}};
  for (const auto& [name, module] : all) {
    Json entry;
    switch (module->state()) {
      case Module::State::NotLoaded:
        entry["state"] = "not loaded";
        break;
      case Module::State::Loading:
        entry["state"] = "loading";
        break;
      case Module::State::Loaded:
        entry["state"] = "loaded";
        entry["path"] = module->path().string();
        break;
      case Module::State::Failed:
        entry["state"] = "failed";
        entry["error"] = module->error();
        break;
    }
    modules[name] = entry;
  }
}

bool ApplySettings(const CommandLine& cl, std::string& error) {
  Settings& s = Settings::Get();
  s.ResetToDefaults();
  if (!s.LoadFile(ConfigFilePath(), &error)) return false;
  for (const auto& [key, value] : cl.sets)
    if (!s.Set(key, value, &error)) return false;
  LocalAdSettings ads;  // the ad network's knobs have ranges of their own
  return LocalAdSettings::FromSettings(ads, error);
}

// The report's "ads" lists: what the game asked the ad network for and what it showed.
void ReportAds(Json& report, const LocalAdNetwork& network) {
  Json& ads = AdsReportSection(report);
  auto names = [](const std::vector<AdFormat>& formats) {
    Json list = Json::array();
    for (AdFormat f : formats) list.push_back(std::string(AdFormatName(f)));
    return list;
  };
  ads["requested"] = names(network.requested());
  ads["shown"] = names(network.opened());
  const ShownAd* onScreen = network.shown();
  ads["onScreen"] = onScreen ? Json(std::string(AdFormatName(onScreen->format))) : Json(nullptr);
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

  GameSession session;
  SessionOptions options{cl.headless, cl.dataDir};
  options.render = !cl.headless || !cl.screenshotPath.empty();
  options.firstScene = cl.level ? Scenes::Level : cl.scene;
  if (!session.Open(options, error)) return Fail(1, error);
  AddReportContributor(ReportLevel);
  AddServiceReportContributors(session);
  AddPromotionReportContributors(session);
  LocalAdNetwork& ads = session.adNetwork();
  AddReportContributor([&ads](Json& report) { ReportAds(report, ads); });
  // Before the first scene, so its components read them at creation.
  for (const auto& [key, value] : cl.prefs) PlayerPrefs::SetInt(key, value);
  if (!cl.prefs.empty()) PlayerPrefs::Save();
  AddReportContributor(ReportAdFlows);
  AddReportContributor(ReportModules);

  std::vector<PlannedThrow> throws;
  if (cl.throws && !ParseThrows(*cl.throws, throws, error)) return Fail(2, error);
  std::unique_ptr<ThrowsPlayer> player;
  if (cl.throws) player = std::make_unique<ThrowsPlayer>(throws, [&ads] { return ads.shown() != nullptr; });
  // How many of the planned throws were made before the level was decided.
  AddReportContributor([&player](Json& report) {
    if (player) report["throwsMade"] = player->throwsMade();
  });
  InputScript script;
  const bool scripted = !cl.inputPath.empty();
  if (scripted && !script.Load(cl.inputPath, error)) return Fail(2, error);
  script.SetResolver(LocateObject);
  script.SetAppEventSink([&session](InputScript::AppEvent e) {
    switch (e) {
      case InputScript::AppEvent::FocusLost:
        return session.SetWindowFocus(false);
      case InputScript::AppEvent::FocusGained:
        return session.SetWindowFocus(true);
      case InputScript::AppEvent::Home:
        return session.PressHome();
      case InputScript::AppEvent::Minimise:
        return session.SetMinimised(true);
      case InputScript::AppEvent::Restore:
        return session.SetMinimised(false);
      case InputScript::AppEvent::CloseAd:
        return session.adNetwork().Close();
    }
  });
  // A replayed script drives the game alone; the mouse must not add to it.
  if (scripted && session.windowed()) session.events()->SetFeedInput(false);
  InputRecorder recorder;
  const bool recording = !cl.recordPath.empty();
  if (recording && !recorder.Open(cl.recordPath, error)) return Fail(1, error);
  long frames = 0;
  // The window's focus and minimising go into the recording as they happen, in their frame.
  if (recording) {
    using App = InputScript::AppEvent;
    GameSession::AppEventObserver observer;
    observer.focus = [&](bool focused) { recorder.RecordApp(frames, focused ? App::FocusGained : App::FocusLost); };
    observer.minimised = [&](bool down) { recorder.RecordApp(frames, down ? App::Minimise : App::Restore); };
    session.SetAppEventObserver(std::move(observer));
  }

  // A launcher or benchmark learns that the first frame is on screen from one byte on the
  // descriptor it handed over, with no polling of the window.
  if (cl.firstFrameFd) {
    session.SetFirstPresentHandler([fd = *cl.firstFrameFd] {
      const char byte = 'F';
      ssize_t written = -1;
      do written = write(fd, &byte, 1);
      while (written < 0 && errno == EINTR);
      // Told on stderr, whatever the log switch: the caller's descriptor was not usable.
      if (written != 1) std::fprintf(stderr, "tarnwick: --first-frame-fd %d: %s\n", fd, std::strerror(errno));
      close(fd);
    });
  }
  if (!session.Start(cl.scene, cl.level, error)) return Fail(1, error);
  World& world = session.world();
  InputState& input = session.input();

  constexpr int kSettleFrames = 30;
  int settleFrames = 0;
  const long limit = cl.frames.value_or(-1);
  auto last = std::chrono::steady_clock::now();
  IdlePace pace;
  while (!world.quitRequested && (limit < 0 || frames < limit)) {
    if (!cl.headless) SleepUntilNeeded(session, pace, last);
    double seconds = kHeadlessFrameSeconds;
    if (!cl.headless) {
      const auto now = std::chrono::steady_clock::now();
      seconds = std::chrono::duration<double>(now - last).count();
      last = now;
    }
    bool scriptFault = false;
    session.Frame(seconds, [&] {
      if (scripted && !script.Apply(frames, input)) {
        scriptFault = true;
        return;
      }
      if (player) player->Feed(input);
      if (recording) recorder.Record(frames, input);
    });
    if (scriptFault) return Fail(2, script.error());
    ++frames;
    // Once decided, half a second more so the result panel is up in the report and picture;
    // with --frames the run goes on to that frame.
    if (player && !cl.frames && player->Done() && ++settleFrames > kSettleFrames) break;
    // Without a frame limit a run whose throws can never be made would never end.
    if (player && !cl.frames && player->Stalled()) break;
  }
  if (recording) {
    session.SetAppEventObserver({});
    if (!recorder.Close(&error)) return Fail(1, EchoText(cl.recordPath) + ": " + error);
  }

  if (!cl.screenshotPath.empty() && !session.renderer().SaveScreenshot(cl.screenshotPath, &error))
    return Fail(1, "cannot save the screenshot: " + error);
  if (!cl.reportPath.empty()) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - g_programStart).count();
    AddRunFigures(session.frameTimes(), wall);
  }
  if (!cl.reportPath.empty() && !WriteReport(cl.reportPath, BuildReport(world, frames), &error))
    return Fail(1, "cannot write the report: " + error);
  if (player && player->Stalled())
    return Fail(1, Format("--throws: throw {} could not be made for a minute: something stays over the level "
                          "(the first-run consent panel, an advert, a dialog)",
                          player->throwsMade() + 1));
  return 0;
}

}  // namespace tw

// The engine's modules: found beside the program, refused when they are not modules of this
// game, and the services behind them (video, HTTP) degrading with the reason when a module is
// missing, or waiting for the first frame before they load in the window.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/modules/EngineModules.h"
#include "engine/modules/ModuleHttp.h"
#include "engine/modules/ModuleVideo.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/WorkerThread.h"
#include "platform/net.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kClip = std::string(TW_SOURCE_CONTENT) + "/games/android/newcrosspromotion/videos/moss_runner.mp4";
const std::string kCatalogue =
    "file://" + std::string(TW_SOURCE_CONTENT) + "/games/android/newcrosspromotion/gamespromotion.JSON";

// The file of the shared library that holds `symbol` (a library of the system, not a module).
fs::path LibraryOf(const void* symbol) {
  // dladdr returns zero when no loaded object holds the address, and the file name may be null.
  // Both cases give an empty path, which the caller must check before copying.
  Dl_info info{};
  return dladdr(symbol, &info) && info.dli_fname ? fs::path(info.dli_fname) : fs::path();
}

// Module folders for one test; the default places come back at its end.
class ModuleTest : public testing::Test {
 protected:
  ~ModuleTest() override { Module::SetSearchDirs({}); }
  // Replaces the whole search list with one folder, so the real modules in the build folder are no
  // longer found.
  void SearchOnly(fs::path dir) { Module::SetSearchDirs({std::move(dir)}); }
  TempDir dir_;
};

TEST_F(ModuleTest, TheGamesModulesLoadFromBesideTheProgram) {
  EXPECT_EQ(Module::SearchDirs().front(), fs::path(TW_BUILD_DIR)) << "the tests run from the build folder";
  for (const char* name : {kVideoModule, kHttpModule, kNotifyModule}) {
    SCOPED_TRACE(name);
    // The effect text is empty because these loads are expected to succeed; the refusal test shows
    // where that text appears in the log.
    Module module(name, "");
    ASSERT_TRUE(module.Load()) << module.error();
    EXPECT_EQ(module.path(), fs::path(TW_BUILD_DIR) / name);
  }
  // A maker made through the module works with the engine's own types (a real decode).
  Module video(kVideoModule, "");
  ASSERT_TRUE(video.Load());
  // The maker is looked up by entry name and is null, with the reason in error(), when that fails.
  // It returns a raw pointer that the caller owns, hence the unique_ptr. The module is declared
  // first, so it is destroyed after the decoder and the stream made through it.
  const auto make = ModuleMaker<MakeVideoBackendFn>(video, kVideoEntry);
  ASSERT_NE(make, nullptr) << video.error();
  std::unique_ptr<VideoBackend> decoder(make());
  auto stream = decoder->Open(kClip);
  // A stream prepares in the background, so its state is polled. The deadline turns a stream that
  // never gets ready into a failed check instead of a hung test.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (stream->state() == VideoStream::State::Preparing && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(stream->state(), VideoStream::State::Ready) << stream->error();
}

TEST_F(ModuleTest, WhatIsNotAModuleOfThisGameIsRefusedWithItsReason) {
  // Two kinds of wrong file are needed: this one exists but is no shared library, so loading
  // itself fails, while the copied one is a genuine library that lacks the game's ABI symbol.
  WriteFileBytes(dir_ / "tarnwick-text.so", "not a library at all");
  // SDL is already loaded in the test process, so the address of one of its functions leads to a
  // real library file to copy.
  const fs::path foreign = LibraryOf(reinterpret_cast<const void*>(&SDL_Init));
  ASSERT_FALSE(foreign.empty());
  fs::copy_file(foreign, dir_.path() / "tarnwick-foreign.so");
  SearchOnly(dir_.path());
  struct Case {
    const char* file;
    Module::Kind kind;
    // Only the beginning of the message. After "cannot be loaded: " comes the system loader's own
    // wording, which differs between machines.
    std::string error;
  } const cases[] = {
      {"tarnwick-none.so", Module::Kind::Ours,
       "tarnwick-none.so is not installed (looked in " + dir_.path().string() + ")"},
      {"tarnwick-text.so", Module::Kind::Ours, (dir_.path() / "tarnwick-text.so").string() + " cannot be loaded: "},
      {"tarnwick-foreign.so", Module::Kind::Ours,
       (dir_.path() / "tarnwick-foreign.so").string() + " is not a module of this game (it has no tw_module_abi)"},
      // A library of the system (SDL_mixer, SDL_image, SDL_ttf) that the machine lacks.
      {"libtarnwick-none.so.0", Module::Kind::System, "libtarnwick-none.so.0 cannot be loaded: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A fresh capture for each case, so the counts below cover this module alone.
    LogCapture log;
    Module module(c.file, "the feature is off", c.kind);
    EXPECT_FALSE(module.Load());
    EXPECT_EQ(module.state(), Module::State::Failed);
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with".
    EXPECT_EQ(module.error().rfind(c.error, 0), 0u) << module.error();
    EXPECT_EQ(log.Count("[modules] " + c.error), 1) << log.Text();
    EXPECT_TRUE(log.Contains("; the feature is off")) << "the log says what is lost";
    EXPECT_FALSE(module.Load()) << "a second try gives the first answer";
    EXPECT_EQ(log.Count("[modules]"), 1) << "and is not logged again";
  }
}

TEST_F(ModuleTest, WithoutTheVideoModuleEveryStreamFailsWithTheReason) {
  SearchOnly(dir_.path());
  // One Module serves both passes of the loop, so the second pass meets a module whose load has
  // already failed and must still give the full reason.
  Module missing(kVideoModule, "videos are not played");
  for (ModuleLoading loading : {ModuleLoading::OnFirstUse, ModuleLoading::InBackgroundAfterAllow}) {
    SCOPED_TRACE(static_cast<int>(loading));
    ModuleVideo video(loading, &missing);
    // In the background mode loading waits for this call; without it the stream would stay in
    // Preparing until the deadline.
    video.Allow();
    auto stream = video.Open(kClip);
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (stream->state() == VideoStream::State::Preparing && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(stream->state(), VideoStream::State::Failed);
    EXPECT_EQ(stream->error().rfind("video playback is not available: tarnwick-video.so is not installed", 0), 0u)
        << stream->error();
    Picture picture;
    // A failed stream can still be asked for a frame; it answers false.
    EXPECT_FALSE(stream->FrameAt(0, picture));
  }
}

TEST_F(ModuleTest, AWindowsVideoWaitsForTheFirstFrameThenLoadsAndPlays) {
  Module module(kVideoModule, "");
  ModuleVideo video(ModuleLoading::InBackgroundAfterAllow, &module);
  auto stream = video.Open(kClip);
  stream->SetAudioMuted(true);
  // Asking for the state over and over must neither start the load nor give up on the stream while
  // Allow has not been called.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(stream->state(), VideoStream::State::Preparing);
  EXPECT_EQ(module.state(), Module::State::NotLoaded) << "nothing is loaded before the first frame";
  // Stands in for the window's first frame. The stream opened earlier is kept and starts preparing
  // from here.
  video.Allow();
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (stream->state() == VideoStream::State::Preparing && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stream->state(), VideoStream::State::Ready) << stream->error();
  EXPECT_NEAR(stream->length(), 6.0, 0.1);
  Picture picture;
  // Ready does not promise that a picture is already decoded, so the first frame is retried under
  // a time limit of its own.
  const auto frameUntil = Clock::now() + std::chrono::seconds(2);
  while (!stream->FrameAt(0, picture) && Clock::now() < frameUntil)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(picture.width, 480) << "the stream opened before the module came plays from it";
}

class ModuleHttpTest : public ModuleTest {
 protected:
  // Http keeps a pointer to a backend that is a local of the test body, so it is cleared before
  // the next test runs.
  ~ModuleHttpTest() override { Http::SetBackend(nullptr); }
  // Moves the backend on as the frame loop does until the request ends (5 s at most).
  HttpRequest Await(ModuleHttp& http, HttpRequest request) {
    // The order inside the loop matters: worker jobs finish first, then the main-thread queue runs
    // what they posted, then the backend is polled. At the deadline the request comes back
    // unfinished, and the caller's check of its result reports it.
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!request.isDone() && Clock::now() < until) {
      WorkerThread::WaitIdle();
      MainThreadQueue::Drain();
      http.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return request;
  }
};

TEST_F(ModuleHttpTest, WithoutTheHttpModuleFilesAreStillReadAndTheNetworkFailsWithTheReason) {
  SearchOnly(dir_.path());
  Module missing(kHttpModule, "network requests fail");
  for (ModuleLoading loading : {ModuleLoading::OnFirstUse, ModuleLoading::InBackgroundAfterAllow}) {
    SCOPED_TRACE(static_cast<int>(loading));
    ModuleHttp http({}, loading, &missing);
    Http::SetBackend(&http);
    http.Allow();
    HttpRequest file = Await(http, Http::Get(kCatalogue));
    EXPECT_EQ(file.result(), HttpResult::Success) << file.error();
    EXPECT_NE(file.bytes().find("VideoPromotionDetails"), std::string::npos);
    // An https request needs the client from the module, so it must end with a connection error
    // that carries the module's own reason, while the file request above succeeded in the same
    // state.
    HttpRequest web = Await(http, Http::Get("https://127.0.0.1:1/games/list.json"));
    EXPECT_EQ(web.result(), HttpResult::ConnectionError);
    EXPECT_EQ(web.error().rfind("the HTTP client is not available: tarnwick-http.so is not installed", 0), 0u)
        << web.error();
    EXPECT_FALSE(http.hasClient());
  }
}

TEST_F(ModuleHttpTest, AWindowsRequestsWaitForTheFirstFrameThenGoThroughTheClient) {
  test::TestHttpServer server;
  server.Serve("/games/list.json", "{\"games\": []}");
  Module module(kHttpModule, "");
  // The server and the module are declared before the backend, so both outlive it when the test
  // ends.
  ModuleHttp http({}, ModuleLoading::InBackgroundAfterAllow, &module);
  // Must come before the first Get, so that the requests are queued in this backend.
  Http::SetBackend(&http);
  HttpRequest early = Http::Get(server.url("/games/list.json"));
  HttpRequest dropped = Http::Get(server.url("/games/list.json"));
  HttpRequest file = Http::Get(kCatalogue);
  // Aborted while still waiting. It stays in the backend's list for now, which is why pending()
  // below is 3: early, dropped and file.
  dropped.Abort();
  // Polling alone must not release the waiting requests; only Allow does.
  for (int frame = 0; frame < 10; ++frame) http.Poll();
  EXPECT_FALSE(early.isDone()) << "no request is answered before the first frame";
  EXPECT_FALSE(file.isDone()) << "a file waits for the first frame too";
  EXPECT_EQ(module.state(), Module::State::NotLoaded);
  EXPECT_EQ(http.pending(), 3u);
  http.Allow();
  early = Await(http, early);
  EXPECT_EQ(early.result(), HttpResult::Success) << early.error();
  EXPECT_EQ(early.bytes(), "{\"games\": []}");
  EXPECT_TRUE(http.hasClient()) << "answered by the module's client";
  file = Await(http, file);
  EXPECT_EQ(file.result(), HttpResult::Success) << file.error();
  EXPECT_EQ(dropped.result(), HttpResult::Aborted) << "a request aborted while it waited stays aborted";
  // All three requests have left the list, the aborted one included.
  EXPECT_EQ(http.pending(), 0u);
}

// The bundled content is read without curl: a player who never goes on line never maps it
// and its TLS libraries.
TEST_F(ModuleHttpTest, FilesAreReadWithoutLoadingTheHttpModule) {
  for (ModuleLoading loading : {ModuleLoading::OnFirstUse, ModuleLoading::InBackgroundAfterAllow}) {
    SCOPED_TRACE(static_cast<int>(loading));
    Module module(kHttpModule, "");
    ModuleHttp http({}, loading, &module);
    Http::SetBackend(&http);
    http.Allow();
    HttpRequest file = Await(http, Http::Get(kCatalogue));
    EXPECT_EQ(file.result(), HttpResult::Success) << file.error();
    EXPECT_NE(file.bytes().find("VideoPromotionDetails"), std::string::npos);
    // A file that cannot be read must fail on its own; the checks below show that the failure does
    // not bring in the network client as a fallback.
    HttpRequest missing = Await(http, Http::Get("file:///nonexistent/tarnwick/list.json"));
    EXPECT_FALSE(missing.succeeded());
    EXPECT_EQ(module.state(), Module::State::NotLoaded);
    EXPECT_FALSE(http.hasClient());
  }
}

}  // namespace
}  // namespace tw

// The cross-promotion in the real game against a content server inside the test: the icon
// walls of the quit and game-over panels, the cache and its clean-ups, what a misbehaving
// server or a hostile catalogue does, and the video popup of the continue offer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/CrossPromotionAds.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sim/DesktopDevice.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "promotion/StreamVideo.h"
#include "support/GameFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

// Runs the game's frames in this process while TestHttpServer answers from its own threads, so
// tests wait for downloads through Pump, which mixes frames with short real pauses. The fixture
// sets the content address and restarts the session on the same data folder. Tests serve routes or
// fill the cache under Resources, open a panel, then compare the wall's titles with the files on
// disk, the server's hit counts and the log. One test spawns the game binary as a process of its
// own in order to kill it. The video tests hand the holder a parsed catalogue and step the
// StreamVideo popup directly.
extern char** environ;

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::TestHttpServer;
using Fault = TestHttpServer::Fault;
using Clock = std::chrono::steady_clock;

const fs::path kContent = TW_SOURCE_CONTENT;
// Starts with a slash because it is a request path. On disk it is joined as substr(1), since an
// absolute right-hand side would replace kContent in the joined path.
const std::string kCataloguePath = "/games/android/newcrosspromotion/gamespromotion.JSON";
const std::string kIcons = "/games/android/newcrosspromotion/300x300/";
// In catalogue order, without our own game. Tumble Tower must stay last: the kill test drops it
// with pop_back.
const std::vector<std::string> kShippedWall = {"Pebble Drop", "Lantern Ferry",  "Moss Runner", "Kite Quarry",
                                               "Copper Hive", "Snowmelt Tiles", "Tumble Tower"};

// The values are read by position: package, icon name, title.
std::string Entry(const std::string& package, const std::string& icon, const std::string& title) {
  return Json({{"packagename_imagename_gamename", {package, icon, title}}}).dump();
}
std::string VideoEntry(const std::string& package, const std::string& name, const std::string& title,
                       const std::string& url) {
  return Json({{"packagename_videoname_gamename_url", {package, name, title, url}}}).dump();
}

class PromotionTest : public test::GameFixture {
 public:
  // Public because the ServerFault lambdas, which are not members, call it through a PromotionTest
  // reference.
  void Set(const std::string& key, const std::string& value) {
    std::string error;
    ASSERT_TRUE(Settings::Get().Set(key, value, &error)) << error;
  }

 protected:
  PromotionTest() {
    // Fixed before the first start, so the results do not depend on the network of the machine.
    // The override is global, hence the reset in the destructor.
    Network::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    OpenOn(server_.url(""));
  }
  ~PromotionTest() override { Network::SetReachabilityOverride(std::nullopt); }
  // Starts the game again on the same data folder, its content server at `base`.
  void OpenOn(const std::string& base) {
    // Stored before Restart, so the new session comes up with the address already in place.
    Set("content.base_url", base);
    Set("log.keep_on", "true");
    Restart();
  }
  void ServeShippedContent() { server_.ServeFolder(kContent.string()); }

  // Frames of 1/60 s with a short real pause, so the server's threads can answer, until
  // `done` holds or `seconds` of wall time have passed.
  template <class F>
  bool Pump(F done, double seconds = 5) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before each frame, so one that already holds costs no frame and
    // cannot time out.
    while (!done()) {
      if (Clock::now() > until) return false;
      session_.Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
  // Counts game time, not wall time: 60 frames are one second to the game but may take only about
  // 18 ms of real pauses.
  void PumpFor(int frames) {
    for (int i = 0; i < frames; ++i) {
      session_.Frame();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }

  // The home screen with its quit panel (and its wall) open.
  void OpenQuitPanel() {
    Start(Scenes::Home);
    UntilHomeIsFree();
    Frames(2);
    Back();
    ASSERT_TRUE(Active("UICanvas/ExitPanel"));
  }
  void CloseQuitPanel() {
    // The same Back press opens and closes the panel, so each helper asserts the state it leaves
    // behind.
    Back();
    ASSERT_FALSE(Active("UICanvas/ExitPanel"));
  }

  // Titles of the wall entries on screen, in order.
  static std::vector<std::string> Wall() {
    std::vector<std::string> titles;
    // The title is the Text on an entry's second child; an entry without one is left out of the
    // list.
    for (GameObject* entry : FindGameObjectsWithTag(Tags::Prototype))
      if (Transform* t = entry->transform().GetChild(1))
        if (auto* text = t->gameObject().GetComponent<Text>()) titles.push_back(text->text());
    return titles;
  }
  // Waits for exactly this order, which holds for a wall built from the cache. Use WallHolds while
  // icons are still arriving.
  bool WallIs(const std::vector<std::string>& titles) { return Pump([&] { return Wall() == titles; }); }
  // Icons that arrive during a wall are appended as their downloads end: any order.
  bool WallHolds(std::vector<std::string> titles) {
    std::sort(titles.begin(), titles.end());
    return Pump([&] {
      auto now = Wall();
      std::sort(now.begin(), now.end());
      return now == titles;
    });
  }

  fs::path Res() const { return session_.dataDir() / "Resources"; }
  // Puts the shipped catalogue and icons into the cache, as an earlier run would have.
  void CacheShippedWall() {
    // Meant for an empty cache: copy_file throws when its target already exists.
    fs::create_directories(Res() / "Icons");
    // The cached catalogue has a lower-case .json ending, unlike the one on the server.
    fs::copy_file(kContent / kCataloguePath.substr(1), Res() / "gamespromotion.json");
    for (const auto& f : fs::directory_iterator(kContent / kIcons.substr(1)))
      fs::copy_file(f.path(), Res() / "Icons" / f.path().filename());
  }
  // Dereferences the instance, so a scene that holds it must have been started.
  CrossPromotionAds& holder() { return *CrossPromotionAds::instance; }

  TestHttpServer server_;
  // A member, so it exists before the constructor body and its first OpenOn run.
  LogCapture log_;
};

TEST_F(PromotionTest, QuitPanelFillsItsWallFromTheServerWithoutOurOwnGame) {
  ServeShippedContent();
  OpenQuitPanel();
  ASSERT_TRUE(WallHolds(kShippedWall)) << testing::PrintToString(Wall()) << log_.Text();
  EXPECT_FALSE(Active("UICanvas/ExitPanel/Card/PromoWall/Loading")) << "the indicator goes with the first icon";
  // Opened again, the wall is built from the cache at once, in catalogue order.
  CloseQuitPanel();
  Back();
  Frames(2);
  // Compared without Pump: two frames must be enough, which leaves no time to rely on a new
  // download.
  EXPECT_EQ(Wall(), kShippedWall);
  // Every icon is stored as a JPEG of the server's picture, our own game's too (never shown).
  for (const char* name : {"pebble_drop", "tumble_tower", "tarnwick"}) {
    Picture icon;
    const std::string bytes = ReadFileBytes(Res() / "Icons" / (std::string(name) + ".jpg"));
    ASSERT_TRUE(PictureCodec::DecodeJpeg(bytes, icon)) << name;
    EXPECT_EQ(icon.width, 300);
    EXPECT_EQ(icon.height, 300);
  }
  // The catalogue is kept byte for byte, whereas icons are stored as JPEGs of their own.
  EXPECT_EQ(ReadFileBytes(Res() / "gamespromotion.json"), ReadFileBytes(kContent / kCataloguePath.substr(1)));
  // A tap on the third entry opens its store page, once.
  GameObject* third = FindGameObjectsWithTag(Tags::Prototype).at(2);
  Vec2 centre;
  ASSERT_TRUE(UiSystem::ScreenCentreOf(*third, centre));
  PointerDown(centre);
  PointerUp(centre);
  // Index 2 of the wall is Moss Runner. Comparing the whole list also proves that one tap opens
  // one page.
  EXPECT_EQ(session_.device().opened(), std::vector<std::string>{"market://details?id=com.brevanto.mossrunner"});
}

TEST_F(PromotionTest, GameOverPanelShowsTheWallWhenALevelIsLost) {
  ServeShippedContent();
  StartLevel(1);
  Frames(2);
  // With no balls left, GameOver has to end in the Lost state, which is what brings up the panel
  // with the wall.
  gm().TotalBallCount = 0;
  gm().GameOver();
  ASSERT_TRUE(Pump([] { return GameManager::CurrentGameState == GameState::Lost; }));
  ASSERT_TRUE(Pump([&] { return Active("Canvas/Result/GameFailedPanel") || Active("Canvas/Result"); }, 10));
  ASSERT_TRUE(WallHolds(kShippedWall)) << log_.Text();
  EXPECT_TRUE(Active("Canvas/Result/Frame/GameOver_ScrollView"));
}

// The cached wall stays whatever the server does, and the cached catalogue is replaced only
// by a whole, successful download.
struct ServerFault {
  // Becomes the last part of the test's name.
  const char* name;
  // Called before Restart, so it may change settings as well as routes.
  std::function<void(PromotionTest&, TestHttpServer&)> arrange;
  // The text expected in the log straight after "[promo] ".
  const char* logged;
};

class CatalogueFaultTest : public PromotionTest, public testing::WithParamInterface<ServerFault> {};

TEST_P(CatalogueFaultTest, CachedWallStaysAndTheCacheIsUntouched) {
  CacheShippedWall();
  // Short enough that the dripping response runs out of time well within Pump's 5 seconds.
  Set("http.timeout_seconds", "0.4");
  // 1 MiB: the endless response must be stopped here and not be collected until the timeout.
  Set("http.max_body_bytes", "1048576");
  GetParam().arrange(*this, server_);
  Restart();
  // Read after the restart and before the panel opens, so the later comparison covers just what
  // the failed download did.
  const std::string cached = ReadFileBytes(Res() / "gamespromotion.json");
  OpenQuitPanel();
  EXPECT_EQ(Wall(), kShippedWall) << "the cached wall is there at once";
  ASSERT_TRUE(Pump([&] { return log_.Contains(std::string("[promo] ") + GetParam().logged); })) << log_.Text();
  EXPECT_TRUE(log_.Contains(", URL:" + holder().jsonUrl)) << "errors name the address\n" << log_.Text();
  // Gives a late effect of the failure, such as a clean-up or a cleared wall, time to appear
  // before the checks are repeated.
  PumpFor(10);
  EXPECT_EQ(Wall(), kShippedWall);
  EXPECT_EQ(ReadFileBytes(Res() / "gamespromotion.json"), cached);
  EXPECT_EQ(fs::file_size(Res() / "Icons" / "moss_runner.jpg"), fs::file_size(kContent / kIcons.substr(1) / "moss_runner.jpg"))
      << "no clean-up without a fresh catalogue";
}

// NotFound arranges nothing, as a server without routes already answers 404. ConnectionReset
// changes the base address and not a route, because its failure lies in the connection itself.
INSTANTIATE_TEST_SUITE_P(
    Server, CatalogueFaultTest,
    testing::Values(
        ServerFault{"NotFound", [](PromotionTest&, TestHttpServer&) {}, "HTTP/1.1 404 Not Found"},
        ServerFault{"ServerError",
                    [](PromotionTest&, TestHttpServer& s) { s.Serve(kCataloguePath, "oops", 500); },
                    "HTTP/1.1 500 Internal Server Error"},
        ServerFault{"Truncated",
                    [](PromotionTest&, TestHttpServer& s) {
                      // The body is the real catalogue, so it can be refused only for the broken
                      // transfer and not for its content.
                      s.Serve(kCataloguePath, {ReadFileBytes(kContent / kCataloguePath.substr(1)), 200, Fault::Truncate});
                    },
                    "transfer closed"},
        ServerFault{"SlowDrip",
                    [](PromotionTest&, TestHttpServer& s) {
                      s.Serve(kCataloguePath, {ReadFileBytes(kContent / kCataloguePath.substr(1)), 200, Fault::Drip});
                    },
                    "Operation timed out"},
        ServerFault{"FiftyMegabytes",
                    [](PromotionTest&, TestHttpServer& s) { s.Serve(kCataloguePath, {"", 200, Fault::Endless}); },
                    "response larger than 1048576 bytes"},
        ServerFault{"ConnectionReset",
                    [](PromotionTest& t, TestHttpServer& s) { t.Set("content.base_url", s.resetUrl("")); },
                    "Recv failure: Connection reset"}),
    [](const testing::TestParamInfo<ServerFault>& info) { return std::string(info.param.name); });

TEST_F(PromotionTest, MalformedCatalogueIsStoredButShowsNothingNew) {
  CacheShippedWall();
  server_.Serve(kCataloguePath, "{\"GameDetails\": [ not json");
  Restart();
  OpenQuitPanel();
  // Set once the transfer has succeeded, whether or not the text parses; jsonData stays empty for
  // this one.
  ASSERT_TRUE(Pump([&] { return holder().isJSONDownloaded; }));
  PumpFor(5);
  EXPECT_EQ(Wall(), kShippedWall) << "entries already placed from the cache stay";
  EXPECT_FALSE(holder().jsonData) << log_.Text();
  // The bad text does replace the cached catalogue: a download is judged by its transfer, not by
  // its content.
  EXPECT_EQ(ReadFileBytes(Res() / "gamespromotion.json"), "{\"GameDetails\": [ not json");
  EXPECT_TRUE(log_.Contains("the catalogue is not JSON"));
}

// Names, package ids and addresses from the catalogue are checked before they touch the
// disk, a request or the system's opener; each bad entry is skipped with one log line.
TEST_F(PromotionTest, HostileEntriesAreSkippedAndNothingIsWrittenOutsideTheCache) {
  // An 8 by 8 picture with 4 bytes a pixel, encoded as a genuine JPEG so that no icon below can
  // fail for its content.
  Picture dot;
  dot.width = dot.height = 8;
  dot.rgba.assign(8 * 8 * 4, 180);
  std::string jpeg;
  ASSERT_TRUE(PictureCodec::EncodeJpeg(dot, 75, jpeg));
  const std::string hostileNames[] = {"../../evil", "/tmp/evil", "sub/evil", "back\\evil", "ctl\x01evil",
                                      std::string(101, 'e'), "..", ""};
  std::string games = "[";
  for (const auto& name : hostileNames) {
    games += Entry("com.brevanto.fine", name, "Evil") + ",";
    // Each bad name is given a working route, so a request that slipped through would succeed and
    // leave a file to be found.
    server_.Serve(kIcons + name + ".jpg", jpeg);
  }
  // Here the icon name is fine and has a route; the package id alone must stop the entry before
  // any request.
  games += Entry("com.x;rm -rf", "bad_package", "Evil") + ",";
  games += Entry("com.brevanto.good", "good", "Good Game") + "]";
  const std::string videos = "[" + VideoEntry("com.brevanto.good", "v1", "Good Game", "file:///etc/hostname") + "," +
                             VideoEntry("com.brevanto.good", "v2", "Good Game", "javascript:alert(1)") + "," +
                             VideoEntry("com.brevanto.good", "../v3", "Good Game", server_.url("/v3.mp4")) + "]";
  server_.Serve(kCataloguePath, "{\"GameDetails\": " + games + ", \"VideoPromotionDetails\": " + videos + "}");
  server_.Serve(kIcons + "good.jpg", jpeg);
  server_.Serve(kIcons + "bad_package.jpg", jpeg);
  OpenQuitPanel();
  ASSERT_TRUE(WallIs({"Good Game"})) << log_.Text();
  // Called directly, so the video entries are checked too without waiting for the game to reach
  // that step.
  holder().StartDownloadingVideos();
  PumpFor(20);
  // Eight bad names and one bad package id make 9; "good" is the one entry left.
  EXPECT_EQ(log_.Count("catalogue entry skipped"), 9) << log_.Text();
  // Two addresses and one name are refused. The third entry's address is valid and on this server,
  // so zero hits on it shows that the name check comes before the request.
  EXPECT_EQ(log_.Count("video entry skipped"), 3) << log_.Text();
  EXPECT_EQ(server_.hits("/v3.mp4"), 0);
  EXPECT_EQ(server_.hits(kIcons + "bad_package.jpg"), 0);
  // Only the good icon and the catalogue are in the cache; no "evil" file anywhere.
  std::vector<std::string> cached;
  for (const auto& f : fs::recursive_directory_iterator(Res()))
    if (f.is_regular_file()) cached.push_back(fs::relative(f.path(), Res()).string());
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(cached, (std::vector<std::string>{"Icons/good.jpg", "gamespromotion.json"}));
  for (const auto& f : fs::recursive_directory_iterator(session_.dataDir()))
    if (f.path().filename().string().find("evil") != std::string::npos) ADD_FAILURE() << f.path();
  // Joining an absolute path discards the left side, so the first round looks at /tmp/evil.jpg
  // itself; the second looks in Resources and in the working directory.
  for (const char* outside : {"/tmp/evil.jpg", "evil.jpg"})
    EXPECT_FALSE(fs::exists(session_.dataDir() / "Resources" / outside) || fs::exists(outside)) << outside;
}

TEST_F(PromotionTest, DuplicatesAndReopeningNeverPlaceAnEntryTwice) {
  Picture dot;
  dot.width = dot.height = 8;
  dot.rgba.assign(8 * 8 * 4, 90);
  std::string jpeg;
  ASSERT_TRUE(PictureCodec::EncodeJpeg(dot, 75, jpeg));
  server_.Serve(kIcons + "twin.jpg", jpeg);
  server_.Serve(kIcons + "solo.jpg", jpeg);
  server_.Serve(kCataloguePath, "{\"GameDetails\": [" + Entry("com.brevanto.twin", "twin", "Twin") + "," +
                                    Entry("com.brevanto.solo", "solo", "Solo") + "," +
                                    Entry("com.brevanto.twin", "twin", "Twin") + "]}");
  OpenQuitPanel();
  ASSERT_TRUE(WallHolds({"Twin", "Solo"})) << log_.Text();
  // Three catalogue entries give two names, as the repeated one is dropped while the list is read.
  EXPECT_EQ(holder().imageNameListFromJSON.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    CloseQuitPanel();
    Back();
    // From the cache the order is that of the catalogue, with the repeated entry at its first
    // place.
    ASSERT_TRUE(WallIs({"Twin", "Solo"})) << "reopened " << i + 1;
    // Lets the download started by reopening finish, since that is when an entry could be placed a
    // second time.
    PumpFor(10);
    EXPECT_EQ(Wall(), (std::vector<std::string>{"Twin", "Solo"}));
  }
}

TEST_F(PromotionTest, CleanUpFollowsOnlyAFreshCatalogue) {
  CacheShippedWall();
  // A valid picture that the catalogue does not name, so only the clean-up has a reason to remove
  // it.
  WriteFileBytes(Res() / "Icons" / "retired_game.jpg", ReadFileBytes(Res() / "Icons" / "pebble_drop.jpg"));
  Restart();
  OpenQuitPanel();  // no catalogue on the server: 404
  ASSERT_TRUE(Pump([&] { return log_.Contains("HTTP/1.1 404"); }));
  EXPECT_TRUE(fs::exists(Res() / "Icons" / "retired_game.jpg")) << "a failed download deletes nothing";
  CloseQuitPanel();
  ServeShippedContent();
  // Opening the panel again starts a new catalogue download, this time with the file on the
  // server.
  Back();
  ASSERT_TRUE(Pump([&] { return holder().isJSONDownloaded; })) << log_.Text();
  // A few frames more let the clean-up that follows the download run.
  PumpFor(5);
  EXPECT_FALSE(fs::exists(Res() / "Icons" / "retired_game.jpg")) << "the fresh catalogue no longer names it";
  EXPECT_TRUE(fs::exists(Res() / "Icons" / "pebble_drop.jpg"));
  EXPECT_EQ(Wall(), kShippedWall);
}

// A failing server is asked again after 1, 2, 4... seconds, only while the wall is open.
TEST_F(PromotionTest, FailedDownloadsAreRetriedAfterAGrowingPause) {
  // The pauses become 0.25, 0.5, 1 and 1 s, doubling up to the longest, so several tries fit into
  // three seconds.
  Set("promo.retry_first_seconds", "0.25");
  Set("promo.retry_max_seconds", "1");
  Restart();
  server_.Serve(kCataloguePath, "busy", 500);
  OpenQuitPanel();
  session_.world().SetRenderer(nullptr);  // only the timing matters here
  PumpFor(60 * 3);  // three seconds of the game: tries at about 0, 0.25, 0.75, 1.75 and 2.75 s
  const int hits = server_.hits(kCataloguePath);
  // Five tries are expected; the bounds leave one either way for a request that ends a little
  // early or late.
  EXPECT_GE(hits, 4);
  EXPECT_LE(hits, 6);
  CloseQuitPanel();
  PumpFor(60 * 5);
  // Five seconds of retrying would add about five hits. One is tolerated for a try already under
  // way when the panel closes.
  EXPECT_LE(server_.hits(kCataloguePath), hits + 1) << "no retries once the wall is closed";
}

// The game is killed while it downloads an icon; whatever it stored is whole, and a run
// without the server shows the same wall from the cache.
TEST_F(PromotionTest, CacheSurvivesAKillDuringDownloadsAndServesTheNextRunOffline) {
  ServeShippedContent();
  const std::string slowIcon = kIcons + "tumble_tower.jpg";
  TestHttpServer::Route slow{ReadFileBytes(kContent / slowIcon.substr(1)), 200, Fault::Drip};
  slow.dripSeconds = 0.005;  // most of a minute: the kill lands mid-download
  // This route stands in front of the served folder for one icon; the others are still answered at
  // full speed.
  server_.Serve(slowIcon, slow);
  TempDir dir;
  WriteFileBytes(dir / "input.txt", "20 back\n80 back\n82 back\n");
  const fs::path data = dir / "data";
  auto spawn = [&](const std::string& base, const std::vector<std::string>& extra) {
    // The strings must be complete before their pointers go into argv, because a later insert
    // could move them.
    std::vector<std::string> args = {TW_GAME_BINARY, "--headless", "--data-dir", data.string(), "--set",
                                     "content.base_url=" + base, "--input", (dir / "input.txt").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 is the child's error output; sending it away keeps its log out of the test's
    // own.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to return
    // the pid.
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  // The first run opens the quit panel and is killed once the video downloads are running.
  const pid_t first = spawn(server_.url(""), {"--frames", "100000000"});
  auto storedIcons = [&] {
    int n = 0;
    // The folder does not exist until the child has stored something, and iterating over a missing
    // folder throws.
    if (fs::exists(data / "Resources/Icons"))
      for (const auto& f : fs::directory_iterator(data / "Resources/Icons")) n += f.path().extension() == ".jpg";
    return n;
  };
  // A generous bound: a busy machine starts the game slowly; the loop ends as soon as it holds.
  const auto until = Clock::now() + std::chrono::seconds(60);
  // Seven files are the six prompt icons of the wall plus our own game's, which is cached but not
  // shown. The hit on the slow icon shows that its download has begun.
  while ((server_.hits(slowIcon) == 0 || storedIcons() < 7) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(first, SIGKILL);
  int status = 0;
  waitpid(first, &status, 0);
  // Confirms that the signal ended the process; a child that had already exited would make the
  // rest of the test meaningless.
  ASSERT_TRUE(WIFSIGNALED(status));
  for (const auto& f : fs::recursive_directory_iterator(data / "Resources")) {
    if (!f.is_regular_file()) continue;
    const std::string name = f.path().filename().string();
    // Videos and icons come from different folders of the content, so the parent folder decides
    // which original to compare with.
    const fs::path served = f.path().parent_path().filename() == "Videos"
                                ? kContent / "games/android/newcrosspromotion/videos" / name
                                : kContent / "games/android/newcrosspromotion/300x300" / name;
    // The catalogue and videos must match the server's bytes. Icons are stored as new JPEGs, so
    // only their size is checked, and any other kind of file counts as a leftover.
    if (name == "gamespromotion.json")
      EXPECT_EQ(ReadFileBytes(f.path()), ReadFileBytes(kContent / kCataloguePath.substr(1)));
    else if (f.path().extension() == ".mp4")
      EXPECT_EQ(ReadFileBytes(f.path()), ReadFileBytes(served)) << name << " is cut short";
    else if (f.path().extension() == ".jpg")
      EXPECT_GT(fs::file_size(f.path()), 1000u) << name;
    else
      ADD_FAILURE() << "left behind: " << f.path();
  }
  // Offline: nothing answers at the content address; the wall comes from the cache.
  const std::string report = (dir / "report.json").string();
  const pid_t second = spawn("http://127.0.0.1:9", {"--frames", "60", "--report", report});
  waitpid(second, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With exceptions turned off, a broken report gives a discarded value and the comparison below
  // fails instead of the parser throwing.
  const Json r = Json::parse(ReadFileBytes(report), nullptr, false);
  std::vector<std::string> stored = kShippedWall;
  stored.pop_back();  // Tumble Tower's icon never arrived
  EXPECT_EQ(r["promotion"]["wall"], Json(stored)) << r.dump();
  EXPECT_FALSE(fs::exists(data / "Resources/Icons/tumble_tower.jpg"));
}

// --- the video popup ---------------------------------------------------------------------

class PromotionVideoTest : public PromotionTest {
 protected:
  // The level scene with the catalogue read and `cached` of its videos in the cache.
  void StartWithVideos(int entries, std::vector<int> cached) {
    std::string videos = "[";
    // `entries` may be at most 4, and each number in `cached` must be 0 to 3, since both index
    // this array.
    const char* names[] = {"moss_runner", "lantern_ferry", "kite_quarry", "copper_hive"};
    for (int i = 0; i < entries; ++i)
      videos += std::string(i ? "," : "") +
                VideoEntry("com.brevanto.g" + std::to_string(i), names[i], "Game " + std::to_string(i),
                           "/games/android/newcrosspromotion/videos/" + std::string(names[i]) + ".mp4");
    videos += "]";
    // Created even when nothing is cached, because a test may write its own file here afterwards.
    fs::create_directories(Res() / "Videos");
    for (int i : cached)
      fs::copy_file(kContent / "games/android/newcrosspromotion/videos" / (std::string(names[i]) + ".mp4"),
                    Res() / "Videos" / (std::string(names[i]) + ".mp4"));
    StartLevel(1);
    Frames(2);
    // Put in directly, so these tests need no catalogue on the server; an earlier value is
    // replaced.
    holder().jsonData = Json::parse("{\"VideoPromotionDetails\": " + videos + "}");
    // The popup's instance is available only after the panel has been switched on and a frame has
    // run.
    FindObject("Canvas/WatchVideoPanel")->SetActive(true);
    Frames(1);
    ASSERT_TRUE(StreamVideo::instance);
  }
  StreamVideo& popup() { return *StreamVideo::instance; }
  // Moves the rotation on by one video, as the offer does, and returns the name now shown.
  std::string Next() {
    popup().PlayCrossPromotionVideo();
    return popup().shownVideo();
  }
};

TEST_F(PromotionVideoTest, RotationWalksTheCachedVideosAndStepsBackAfterAnUnrewardedAd) {
  StartWithVideos(3, {0, 1, 2});
  EXPECT_EQ(Next(), "moss_runner");
  EXPECT_EQ(Next(), "lantern_ferry");
  EXPECT_EQ(Next(), "kite_quarry");
  EXPECT_EQ(Next(), "moss_runner");
  EXPECT_EQ(Next(), "lantern_ferry");
  // The stored index is one past the entry shown: lantern_ferry is entry 1, so it reads 2. An ad
  // without reward takes it back to 1, and the next call shows entry 1 again.
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::NextGameIndex), 2);
  popup().VideoAdWatchClosedWithoutReward();
  EXPECT_EQ(Next(), "lantern_ferry") << "the same entry again";
  // The title shown decides the store page, whatever package the click carries.
  popup().OnClick("com.brevanto.other");
  // lantern_ferry was set up as "Game 1" with package g1, and that title wins over the package
  // passed to OnClick.
  EXPECT_EQ(session_.device().opened().back(), "market://details?id=com.brevanto.g1");
}

TEST_F(PromotionVideoTest, OnlyCachedVideosPlayAndTheRestFallBackToTheDefault) {
  StartWithVideos(4, {3});
  // Starting at 1 makes the search pass over the uncached entries 1 and 2 before it finds entry 3.
  PlayerPrefs::SetInt(Prefs::NextGameIndex, 1);
  EXPECT_EQ(Next(), "copper_hive") << "entries 1, 2 and 3 examined";
  // 4 is one past the last entry; it is stored as it is and goes back to 0 only on the next call.
  EXPECT_EQ(PlayerPrefs::GetInt(Prefs::NextGameIndex), 4);
  EXPECT_EQ(Next(), "copper_hive") << "reset to 0, then up to entry 3 again";
  // Without a network the default is shown even though copper_hive is still in the cache.
  Network::SetReachabilityOverride(NetworkReachability::NotReachable);
  EXPECT_EQ(Next(), "default");
  EXPECT_EQ(FindObject("Canvas/WatchVideoPanel/Panel/PromoPopup/Title")->GetComponent<Text>()->text(),
            Setting::String("promo.default_title"));
}

// The clip plays in the popup: it gets ready, the spinner goes, and the picture moves.
TEST_F(PromotionVideoTest, CachedClipPlaysAndMovesInTheScreenshot) {
  StartWithVideos(1, {0});
  popup().PlayCrossPromotionVideo();
  EXPECT_TRUE(popup().isPopupShown());
  ASSERT_TRUE(Pump([&] { return popup().videoPlayer->isPrepared(); })) << log_.Text();
  // Being prepared does not mean that a picture has been drawn yet, so a few frames pass before
  // the first screenshot.
  PumpFor(3);
  const std::string a = (session_.dataDir() / "a.png").string(), b = (session_.dataDir() / "b.png").string();
  ASSERT_TRUE(session_.renderer().SaveScreenshot(a));
  PumpFor(60);
  ASSERT_TRUE(session_.renderer().SaveScreenshot(b));
  Picture pa, pb;
  ASSERT_TRUE(PictureCodec::Decode(ReadFileBytes(a), pa));
  ASSERT_TRUE(PictureCodec::Decode(ReadFileBytes(b), pb));
  Vec2 centre;
  ASSERT_TRUE(UiSystem::ScreenCentreOf(*FindObject("Canvas/WatchVideoPanel/Panel/PromoPopup/Mask/Video"), centre));
  long changed = 0, dark = 0;
  // ScreenCentreOf measures y from the bottom, while the rows of a decoded picture start at the
  // top, hence the flip.
  const int cx = static_cast<int>(centre.x), cy = pa.height - static_cast<int>(centre.y);
  for (int y = cy - 60; y < cy + 60; ++y)
    for (int x = cx - 150; x < cx + 150; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * pa.width + x) * 4;
      // Adds the red and green differences and counts a pixel above 30, so small noise from
      // drawing does not pass for motion.
      changed += std::abs(pa.rgba[i] - pb.rgba[i]) + std::abs(pa.rgba[i + 1] - pb.rgba[i + 1]) > 30 ? 1 : 0;
      // Nearly black means that the three channels add up to less than 60 out of 765.
      dark += pa.rgba[i] + pa.rgba[i + 1] + pa.rgba[i + 2] < 60 ? 1 : 0;
    }
  EXPECT_GT(changed, 200) << "the picture a second later differs";
  // The window is 300 by 120 pixels, so fewer than 18000 of its 36000 may be dark.
  EXPECT_LT(dark, 300 * 120 / 2) << "the video, not the black mask, fills the frame";
  // The spinner is hidden by an alpha of 0, so it is the colour that is checked.
  EXPECT_EQ(FindObject("Canvas/WatchVideoPanel/Panel/PromoPopup/Mask/Loading")->GetComponent<Image>()->color().a, 0);
}

TEST_F(PromotionVideoTest, AVideoThatNeverGetsReadyGivesWayToTheDefault) {
  Set("promo.video_prepare_timeout_seconds", "0.5");
  Restart();
  StartWithVideos(1, {});
  // The file has to exist for the entry to count as cached; its content then keeps the player from
  // ever getting ready. It is written after StartWithVideos, which creates the folder.
  WriteFileBytes(Res() / "Videos" / "moss_runner.mp4", "not a video at all");
  EXPECT_EQ(Next(), "moss_runner");
  // Also waits for the default clip to be prepared, so a fallback that changed only the name would
  // not pass.
  ASSERT_TRUE(Pump([&] { return popup().shownVideo() == "default" && popup().videoPlayer->isPrepared(); }))
      << log_.Text();
  EXPECT_TRUE(log_.Contains("was not ready after 0.5 s"));
}

TEST_F(PromotionVideoTest, ASecondToastReplacesTheFirstAndStaysFourSeconds) {
  StartWithVideos(0, {});
  session_.world().SetRenderer(nullptr);  // only the timing matters here
  GameObject* toast = FindObject("Canvas/PromoToast");
  ASSERT_NE(toast, nullptr);
  popup().ShowIOSToastMessage("first");
  Seconds(2);
  popup().ShowIOSToastMessage("second");
  auto text = [&] { return toast->transform().GetChild(0)->gameObject().GetComponent<Text>()->text(); };
  EXPECT_EQ(text(), "second");
  // 5.5 s after the first toast, whose own four seconds ended 1.5 s ago; a timer left running from
  // it would have hidden the second by now.
  Seconds(3.5f);
  EXPECT_TRUE(toast->activeSelf()) << "still up 3.5 s after the second";
  // Now 4.5 s after the second toast, past its four seconds.
  Seconds(1);
  EXPECT_FALSE(toast->activeSelf());
}

}  // namespace
}  // namespace tw

// The game in a real window on a private X server, driven the way a desktop drives it
// (xdotool): a window destroyed from outside is a clean quit, the window's size, place and
// fullscreen come back at the next start, the first window follows the desktop's scale,
// the click that gives the window its focus back reaches the game, and a launcher hears when
// the first frame is on screen. Skipped where Xvfb or xdotool is missing (tools/setup
// installs both).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/WindowMemory.h"
#include "engine/Settings.h"
#include "engine/sdl/DesktopScale.h"
#include "engine/sqlite/SqlitePrefsStore.h"
#include "platform/json.h"
#include "platform/prefs.h"
#include "support/XDesktop.h"

extern char** environ;

namespace tw::test {
namespace {

using namespace std::chrono_literals;

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Environment of the spawned programs: ours, with DISPLAY replaced.
std::vector<std::string> EnvWithDisplay(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  return env;
}

// `signalFd`, when given, is handed to the program as its descriptor 3.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env, const std::string& out,
            const std::string& err, int signalFd = -1) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (signalFd >= 0) posix_spawn_file_actions_adddup2(&actions, signalFd, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Exit code, or -1 when it did not end within `limit` (then it is killed).
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One Xvfb for the whole test program: display number TW_TEST_XVFB_DISPLAY, else a free one
// from 300 up (away from the numbers people start by hand). It runs no window manager; a
// test that needs one (a desktop's reparenting, framed windows) makes its own server.
class XServer {
 public:
  static XServer& Get() {
    static XServer server(true);
    return server;
  }
  // A server of its own, with the openbox window manager on it (when installed).
  static std::unique_ptr<XServer> WithWindowManager() {
    std::unique_ptr<XServer> server(new XServer(false));
    if (!server->ok()) return server;
    if (!OnPath("openbox")) {
      server->why_ = "openbox is not installed";
      server->display_.clear();
      return server;
    }
    const auto log = std::filesystem::temp_directory_path() / ("tw-openbox-" + server->display_.substr(1) + ".log");
    server->manager_ = Spawn({"openbox"}, EnvWithDisplay(server->display_), log.string(), log.string());
    for (int i = 0; i < 300 && !WindowManagerRuns(server->display_); ++i) std::this_thread::sleep_for(10ms);
    if (!WindowManagerRuns(server->display_)) {
      server->why_ = "openbox did not start: " + ReadFile(log);
      server->display_.clear();
    }
    return server;
  }
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  ~XServer() {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      WaitExit(manager_, 2000ms);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitExit(pid_, 2000ms);
    }
  }

 private:
  explicit XServer(bool shared) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
      why_ = "Xvfb or xdotool is not installed";
      return;
    }
    int number = -1;
    if (const char* fixed = std::getenv("TW_TEST_XVFB_DISPLAY"); shared && fixed && *fixed) {
      number = std::atoi(fixed);
    } else {
      std::mt19937 pick(std::random_device{}());
      for (int tries = 0; tries < 50 && number < 0; ++tries) {
        const int n = 300 + static_cast<int>(pick() % 600);
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) number = n;
      }
    }
    const std::string name = ":" + std::to_string(number);
    const auto log = std::filesystem::temp_directory_path() / ("tw-xvfb-" + std::to_string(number) + ".log");
    pid_ = Spawn({"Xvfb", name, "-screen", "0", "1600x1200x24", "-nolisten", "tcp"}, EnvWithDisplay(name),
                 log.string(), log.string());
    const auto socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      if (std::filesystem::exists(socket)) {
        display_ = name;
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    why_ = "Xvfb did not start on " + name + ": " + ReadFile(log);
  }
  std::string display_, why_;
  pid_t pid_ = -1;
  pid_t manager_ = -1;
};

class Window : public ::testing::Test {
 protected:
  Window() {
    dir_ = std::filesystem::temp_directory_path() / ("tw-window-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  ~Window() override {
    if (pid_ > 0) WaitExit(pid_, 0ms);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (!XServer::Get().ok()) GTEST_SKIP() << XServer::Get().why();
    display_ = XServer::Get().display();
  }

  // Starts the game in a window and waits for its window; the id is in window_.
  void Launch(std::vector<std::string> args = {}, int signalFd = -1) {
    std::vector<std::string> all = {TW_GAME_BINARY, "--data-dir=" + (dir_ / "data").string(),
                                    "--set=audio.enabled=false"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = Spawn(all, EnvWithDisplay(display_), (dir_ / "out.txt").string(),
                 (dir_ / "err.txt").string(), signalFd);
    ASSERT_GT(pid_, 0);
    for (int i = 0; i < 500 && window_.empty(); ++i) {
      window_ = Tool({"search", "--pid", std::to_string(pid_), "--name", "^Tarnwick$"}, false);
      if (window_.find('\n') != std::string::npos) window_.resize(window_.find('\n'));
      if (window_.empty()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(window_.empty()) << "no window appeared: " << ReadFile(dir_ / "err.txt");
    std::this_thread::sleep_for(300ms);  // the first frames are up
  }
  // Runs xdotool with `args`; returns what it printed. A search that finds nothing fails,
  // which is fine while waiting for a window (`mustWork` false).
  std::string Tool(std::vector<std::string> args, bool mustWork = true) {
    args.insert(args.begin(), "xdotool");
    const std::string out = (dir_ / "tool.txt").string();
    const pid_t pid = Spawn(args, EnvWithDisplay(display_), out, (dir_ / "tool-err.txt").string());
    const int code = WaitExit(pid, 5000ms);
    if (mustWork) {
      EXPECT_EQ(code, 0) << args[1] << ": " << ReadFile(dir_ / "tool-err.txt");
    }
    return ReadFile(out);
  }
  // Destroys the window as another program would, and waits for the game to end.
  int CloseFromOutside() {
    Tool({"windowclose", window_});
    const int code = WaitExit(pid_, 5000ms);
    if (code != 0) ADD_FAILURE() << "the game ended with " << code << ": " << ReadFile(dir_ / "err.txt");
    pid_ = -1;
    window_.clear();
    return code;
  }
  // The window's place and size as the X server has them ("X Y W H").
  std::string Geometry() {
    std::string shell = Tool({"getwindowgeometry", "--shell", window_});
    auto value = [&](const std::string& key) {
      const auto at = shell.find(key + "=");
      return at == std::string::npos ? std::string("?") : shell.substr(at + key.size() + 1, shell.find('\n', at) - at - key.size() - 1);
    };
    return value("X") + " " + value("Y") + " " + value("WIDTH") + " " + value("HEIGHT");
  }
  int Stored(const char* key) {
    auto store = SqlitePrefsStore::Open(dir_ / "data", nullptr);
    int v = -1;
    if (!store || !store->TryGet(key, v)) return -1;
    return v;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string window_;
  std::string display_;  // the X server the game and xdotool talk to
};

TEST_F(Window, DestroyedFromOutsideIsAQuitWithThePreferencesFlushed) {
  Launch();
  EXPECT_EQ(CloseFromOutside(), 0) << ReadFile(dir_ / "err.txt");
  EXPECT_EQ(ReadFile(dir_ / "err.txt").find("X Error"), std::string::npos) << ReadFile(dir_ / "err.txt");
  EXPECT_EQ(Stored("DesktopWindowWidth"), 540) << "written on the way out";
  EXPECT_EQ(Stored("UserSelectedBgIndex"), 0) << "the game's own start-up values are stored too";
}

// On a desktop the window sits in a window manager's frame. Destroyed from outside there,
// the game once hung on its way out: SDL, shutting down, hid the window it believed shown
// and waited for an unmap the server never sent for a window already gone. A few rounds,
// as it did not hang every time.
TEST_F(Window, DestroyedFromOutsideUnderAWindowManagerStillEnds) {
  const std::unique_ptr<XServer> desktop = XServer::WithWindowManager();
  if (!desktop->ok()) GTEST_SKIP() << desktop->why();
  display_ = desktop->display();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Launch();
    EXPECT_EQ(CloseFromOutside(), 0) << "the game must end within 5 s";
  }
  EXPECT_EQ(Stored("DesktopWindowWidth"), 540) << "written on the way out";
}

TEST_F(Window, TellsItsLauncherWhenTheFirstFrameIsOnScreen) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  Launch({"--first-frame-fd=3", "--pref=Policy=1"}, fds[1]);
  close(fds[1]);
  std::string got;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char buf[8];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;  // closed by the game
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  EXPECT_EQ(got, "F") << ReadFile(dir_ / "err.txt");
  int status = 0;
  EXPECT_EQ(waitpid(pid_, &status, WNOHANG), 0) << "the game plays on after telling";
  EXPECT_EQ(CloseFromOutside(), 0);
}

TEST_F(Window, SizePlaceAndFullscreenComeBackAtTheNextStart) {
  Launch();
  Tool({"windowsize", window_, "600", "700"});
  Tool({"windowmove", window_, "30", "40"});
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(CloseFromOutside(), 0);

  Launch();
  EXPECT_EQ(Geometry(), "30 40 600 700");
  Tool({"windowfocus", "--sync", window_});
  Tool({"key", "F11"});
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(CloseFromOutside(), 0);
  EXPECT_EQ(Stored("DesktopWindowFullscreen"), 1);
  EXPECT_EQ(Stored("DesktopWindowWidth"), 600) << "the window's own size, not the screen's";
  EXPECT_EQ(Stored("DesktopWindowHeight"), 700);

  // An asked-for size wins over the remembered one.
  Launch({"--set=window.width=500", "--set=window.height=800"});
  EXPECT_EQ(Geometry().substr(Geometry().rfind(' ', Geometry().rfind(' ') - 1) + 1), "500 800");
  ASSERT_EQ(CloseFromOutside(), 0);
}

TEST_F(Window, TheFirstWindowFollowsTheDesktopsScale) {
  ASSERT_TRUE(SetServerResources(XServer::Get().display(), "Xft.dpi:\t144\n"));
  Launch();
  // 1.5 x 540 x 960 is 810 x 1440; the 1600 x 1200 screen shrinks it to 675 x 1200.
  const std::string g = Geometry();
  SetServerResources(XServer::Get().display(), "");
  EXPECT_EQ(g.substr(g.rfind(' ', g.rfind(' ') - 1) + 1), "675 1200");
  ASSERT_EQ(CloseFromOutside(), 0);
}

TEST_F(Window, TheClickThatBringsTheFocusBackReachesTheGame) {
  // A player who accepted the terms and bought the game without adverts: nothing covers Play.
  Launch({"--report=" + (dir_ / "r.json").string(), "--pref", "Policy=1", "--pref", "TarnwickNoAds=1"});
  // Focus elsewhere (the desktop), then back with a click on Play, as a window manager
  // focusing a clicked window does: the focus and the press arrive together.
  ASSERT_TRUE(FocusTheDesktop(XServer::Get().display()));
  std::this_thread::sleep_for(100ms);
  Tool({"windowfocus", window_, "mousemove", "--window", window_, "270", "557", "click", "1"});
  std::this_thread::sleep_for(700ms);
  ASSERT_EQ(CloseFromOutside(), 0);
  const Json r = Json::parse(ReadFile(dir_ / "r.json"), nullptr, false);
  EXPECT_EQ(r["scene"], "levels") << "Play answered the click";
}

TEST(WindowMemoryTest, OnlyASoundStoredPlacementComesBack) {
  Settings::Get().ResetToDefaults();
  MemoryPrefsStore store;
  PlayerPrefs::SetStore(&store);
  EXPECT_FALSE(RecallWindowPlacement()) << "nothing stored yet";
  RememberWindowPlacement({30, 40, 600, 700, true});
  ASSERT_TRUE(RecallWindowPlacement());
  EXPECT_EQ(*RecallWindowPlacement(), (WindowPlacement{30, 40, 600, 700, true}));

  struct Case {
    const char* key;
    int value;
  };
  const Case damaged[] = {{"DesktopWindowWidth", 0},        {"DesktopWindowHeight", -5},
                          {"DesktopWindowWidth", 1 << 30},  {"DesktopWindowX", -(1 << 30)},
                          {"DesktopWindowFullscreen", 7}};
  for (const Case& c : damaged) {
    RememberWindowPlacement({30, 40, 600, 700, true});
    store.Set(c.key, c.value);
    EXPECT_FALSE(RecallWindowPlacement()) << c.key << " = " << c.value;
  }
  RememberWindowPlacement({30, 40, 600, 700, false});
  std::string error;
  ASSERT_TRUE(Settings::Get().Set("window.width", "720", &error)) << error;
  EXPECT_FALSE(RecallWindowPlacement()) << "a size asked for in the settings wins";
  Settings::Get().ResetToDefaults();
  ASSERT_TRUE(Settings::Get().Set("window.remember", "false", &error)) << error;
  EXPECT_FALSE(RecallWindowPlacement());
  RememberWindowPlacement({1, 2, 300, 400, false});
  Settings::Get().ResetToDefaults();
  EXPECT_EQ(RecallWindowPlacement()->width, 600) << "with remembering off nothing is stored";
  PlayerPrefs::SetStore(nullptr);
}

TEST(DesktopScaleTest, XftDpiGivesTheScale) {
  struct Case {
    const char* resources;
    float scale;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 2.0f},         {"Xft.antialias:\t1\nXft.dpi:\t144\n", 1.5f},
      {"Xft.dpi:\t96\n", 1.0f},          {"Xft.dpi:\t72\n", 1.0f},  // never below 1x
      {"Xft.dpi:\t2000\n", 4.0f},        // a typo does not make a window of a hundred screens
      {"Xft.dpi:\tlarge\n", 1.0f},       {"", 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DesktopScaleFromResources(c.resources), c.scale) << c.resources;
  EXPECT_FLOAT_EQ(DesktopScaleFromResources(nullptr), 1.0f);
}

}  // namespace
}  // namespace tw::test

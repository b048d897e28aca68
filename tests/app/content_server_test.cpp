// tools/content-server: nginx on 127.0.0.1 serving content/, its address printed, stopped
// cleanly with nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/curl/CurlHttp.h"
#include "support/TempDir.h"

namespace tw {
namespace {

const std::string kTool = std::string(TW_SOURCE_CONTENT) + "/../tools/content-server";

// Runs the tool with `args`; its stdout, and the exit code in `code`.
std::string RunTool(const std::string& state, const std::string& args, int& code) {
  // The state folder reaches the tool through its environment. Both paths are quoted for the
  // shell, and stderr is dropped so that only stdout is returned.
  const std::string command = "TARNWICK_CONTENT_SERVER_STATE='" + state + "' '" + kTool + "' " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // pclose returns a wait status rather than the plain exit code, so callers should only compare
  // it with 0. A pipe that did not open gives -1.
  code = pipe ? pclose(pipe) : -1;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(ContentServer, ServesTheContentFolderOnLoopbackAndStopsCleanly) {
  if (!std::filesystem::exists("/usr/sbin/nginx")) GTEST_SKIP() << "nginx-light is not installed";
  TempDir dir;
  const std::string state = (dir / "server").string();
  int code = 0;
  const std::string address = RunTool(state, "start", code);
  // The remaining steps need a running server and its address, so a failure here ends the test.
  ASSERT_EQ(code, 0);
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;

  CurlHttp http;
  Http::SetBackend(&http);
  HttpRequest catalogue = Http::Get(address + "/games/android/newcrosspromotion/gamespromotion.JSON");
  HttpRequest missing = Http::Get(address + "/games/android/newcrosspromotion/300x300/none.jpg");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls until both requests are done, but for 5 seconds at most, so a silent server fails the
  // checks below instead of hanging the run.
  while ((!catalogue.isDone() || !missing.isDone()) && std::chrono::steady_clock::now() < until) {
    http.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The backend is a local object, so it is unset before it goes out of scope.
  Http::SetBackend(nullptr);
  EXPECT_EQ(catalogue.result(), HttpResult::Success) << catalogue.error();
  EXPECT_NE(catalogue.bytes().find("GameDetails"), std::string::npos);
  EXPECT_EQ(missing.responseCode(), 404);

  EXPECT_EQ(RunTool(state, "status", code), address);
  EXPECT_EQ(code, 0);
  RunTool(state, "stop", code);
  EXPECT_EQ(code, 0);
  // After a stop, status must fail, where the same call succeeded above.
  RunTool(state, "status", code);
  EXPECT_NE(code, 0) << "stopped";
  EXPECT_FALSE(std::filesystem::exists(state)) << "its folder is removed";
}

}  // namespace
}  // namespace tw

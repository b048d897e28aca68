/*
 * Spawns a program with its output sent to a file, waits for it and turns the kernel's accounting
 * into a ChildRun. RunChild blocks in wait4 while a second thread samples CPU through
 * ProcessCpuSeconds and enforces the time limit; a mutex, a condition variable and one flag tie
 * the two together. RunGame builds on it: it makes a scratch folder, composes the flags, runs the
 * child and parses the JSON report before the folder is removed.
 */
#include "support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <thread>

#include "support/options.h"

extern char** environ;

namespace bench {

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Compares only the part before '=', so an entry in `extra` drops the inherited one of the same
// name: with PATH=/a inherited and PATH=/b given, only PATH=/b is passed on.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

}  // namespace

ChildRun RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
  ChildRun run;
  if (args.empty()) return run;
  // posix_spawn wants arrays of mutable char pointers ending in null; they point into these string
  // copies, which must stay unchanged until the spawn.
  std::vector<std::string> argStore = args;
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = MergedEnvironment(options.env);
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Runs after the open above, so stderr shares stdout's file and offset.
  posix_spawn_file_actions_adddup2(&io, 1, 2);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int err = posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&io);
  if (err != 0) return run;
  run.started = true;
  // A watcher reads the child's CPU at the asked times and ends a child that hangs; the
  // wait itself blocks, so the exit is seen at once.
  std::mutex m;
  std::condition_variable cv;
  bool exited = false;
  run.cpuSamples.assign(options.cpuSampleTimes.size(), -1.0);
  std::thread watcher([&] {
    std::unique_lock lock(m);
    for (std::size_t i = 0; i < options.cpuSampleTimes.size(); ++i) {
      // Each wait is measured from the spawn, not from the previous sample; true means the child
      // has exited, which leaves the remaining samples at -1.
      if (cv.wait_until(lock, start + std::chrono::duration<double>(options.cpuSampleTimes[i]), [&] { return exited; }))
        return;
      run.cpuSamples[i] = ProcessCpuSeconds(pid);
    }
    if (!cv.wait_until(lock, start + std::chrono::duration<double>(options.timeoutSeconds), [&] { return exited; }))
      kill(pid, SIGKILL);
  });
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // Taken before the join, so the watcher's wind-down is not counted.
  const auto ended = std::chrono::steady_clock::now();
  {
    // The flag is set under the lock so the watcher cannot miss it between testing it and going to
    // sleep.
    std::lock_guard lock(m);
    exited = true;
  }
  cv.notify_one();
  watcher.join();
  run.wallSeconds = std::chrono::duration<double>(ended - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.exitedZero = run.exitCode == 0;
  return run;
}

double ProcessCpuSeconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold spaces, so read from the last ')'):
  // state is field 3, utime 14 and stime 15, in clock ticks.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the ')' and the space after it, so the first token read is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double utime = -1, stime = -1;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stod(field);
    if (index == 15) {
      stime = std::stod(field);
      break;
    }
  }
  if (utime < 0 || stime < 0) return -1;
  // With 100 ticks a second, utime 150 and stime 50 give 2.0 seconds.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

GameRun RunGame(const std::string& game, const std::vector<std::string>& args, const GameOptions& options) {
  GameRun out;
  // Removed on return, so the report has to be read before then; the child's output file goes with
  // it.
  TempDir scratch("tw-bench-game");
  const std::string report = scratch.path() + "/report.json";
  const std::string data = options.dataDir.empty() ? scratch.path() + "/data" : options.dataDir;
  std::vector<std::string> argv = {game, "--data-dir", data, "--report", report};
  if (options.acceptedTerms) argv = Join(argv, {"--pref", "Policy=1"});
  if (options.noAdverts) argv = Join(argv, {"--set", "ads.sim.fill_rate=0"});
  argv = Join(argv, args);
  ChildOptions child;
  child.env = options.env;
  child.timeoutSeconds = options.timeoutSeconds;
  child.output = scratch.path() + "/output.txt";
  child.cpuSampleTimes = options.cpuSampleTimes;
  out.process = RunChild(argv, child);
  std::ifstream in(report);
  // Parsing without exceptions gives a discarded value on malformed text, which the next line
  // turns into null so that ok() fails.
  if (in) out.report = nlohmann::json::parse(in, nullptr, false);
  if (out.report.is_discarded()) out.report = nlohmann::json();
  return out;
}

std::vector<std::string> LargeWindow() { return {"--set", "window.width=1080", "--set", "window.height=1920"}; }

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace bench

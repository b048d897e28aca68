/*
 * Answers questions about the app and device from settings, controls the screen saver, and opens
 * addresses in the desktop's own programs. OpenURL passes each address through ResolveOpenTarget,
 * which refuses it with a reason or gives the target to open, and then hands xdg-open and that
 * target to the spawn function given at construction. SpawnDetached is the one that really starts
 * a process, while SpawnNothing only reports success.
 */
#include "engine/sim/DesktopDevice.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/log.h"
#include "platform/settings.h"

extern char** environ;

namespace tw {
namespace {

constexpr std::string_view kStorePage = "https://play.google.com/store/apps/";

// ASCII only, so the result doesn't depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The scheme before the first ':' in lower case, or "" when there is none (or it is not a
// valid scheme name).
std::string SchemeOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    const char l = Lower(c);
    const bool ok =
        (l >= 'a' && l <= 'z') || (!scheme.empty() && ((l >= '0' && l <= '9') || l == '+' || l == '-' || l == '.'));
    if (!ok) return {};
    scheme += l;
  }
  return scheme;
}

}  // namespace

DesktopDevice::DesktopDevice(SpawnFn spawn) : spawn_(std::move(spawn)) {}

std::string DesktopDevice::AppIdentifier() { return Setting::String("app.identifier"); }
std::string DesktopDevice::ProductName() { return Setting::String("app.product_name"); }
std::string DesktopDevice::Version() { return Setting::String("app.version"); }
std::string DesktopDevice::DeviceModel() { return Setting::String("device.model"); }
std::string DesktopDevice::OperatingSystem() { return Setting::String("device.os"); }

bool DesktopDevice::ResolveOpenTarget(std::string_view url, std::string& target, std::string& reason) {
  // Read as unsigned so that bytes of 0x80 and above, as in UTF-8 text, aren't negative and taken
  // for control characters.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) {
      reason = "the address holds a control character";
      return false;
    }
  }
  const std::string scheme = SchemeOf(url);
  if (scheme.empty()) {
    reason = "the address has no scheme";
    return false;
  }
  // A non-empty scheme proves there is a colon right after it, so this start is within the
  // address.
  std::string_view rest = url.substr(scheme.size() + 1);
  if (scheme == "mailto") {
    if (rest.empty()) {
      reason = "the mail address is empty";
      return false;
    }
    target = std::string(url);
    return true;
  }
  if (scheme != "http" && scheme != "https" && scheme != "market") {
    reason = "the scheme \"" + scheme + "\" is not opened on this device";
    return false;
  }
  if (rest.substr(0, 2) != "//" || rest.size() == 2) {
    reason = "the address has nothing after \"" + scheme + "://\"";
    return false;
  }
  if (scheme == "market") {
    // market://details?id=<package> is the store app's link; the desktop shows the web page.
    target = std::string(kStorePage) + std::string(rest.substr(2));
    return true;
  }
  target = std::string(url);
  return true;
}

void DesktopDevice::OpenURL(std::string_view url) {
  std::string target, reason;
  if (!ResolveOpenTarget(url, target, reason)) {
    Log::Warningf("device", "not opening \"{}\": {}", url, reason);
    return;
  }
  std::string error;
  // The target is one element of the argument list, not part of a command line, so "&" or spaces
  // in it need no quoting.
  if (!spawn_ || !spawn_({"xdg-open", target}, error)) {
    Log::Warningf("device", "cannot open \"{}\": {}", target, spawn_ ? error : std::string("no opener"));
    return;
  }
  // Keeps the address as it was asked for, not the resolved target, and only once the opener has
  // started.
  opened_.emplace_back(url);
  Log::Infof("device", "opened {}", target);
}

bool DesktopDevice::SpawnNothing(const std::vector<std::string>&, std::string&) { return true; }

void DesktopDevice::SetSleepTimeout(int seconds) {
  // Stored even when the call returns early below, before the video subsystem exists.
  sleepTimeout_ = seconds;
  // The screen saver is a property of the video subsystem; before it exists there is nothing
  // to hold off, and the window's creation applies SDL's default (saver disabled).
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (seconds == SleepTimeout::NeverSleep)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

bool DesktopDevice::SpawnDetached(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "nothing to start";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // These pointers refer to argv's strings, which must stay alive until the spawn call returns.
  // The cast is needed because the call takes non-const pointers.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The null entry marks the end of the list for the spawn call.
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child gets no input and its normal output is dropped, while its error output still goes
  // where the game's does.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The call returns the error number itself rather than setting errno. Zero means the process was
  // created, not that the address was shown.
  if (rc != 0) {
    error = argv[0] + ": " + std::strerror(rc);
    return false;
  }
  // The opener hands over to the browser and ends soon; reap it so no zombie stays.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so it is repeated until the child is reaped or another
    // error ends it. The thread is detached so the game never blocks on the opener.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace tw

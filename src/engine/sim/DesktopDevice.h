// The desktop's device services: texts from the settings, addresses handed to the desktop's
// opener (xdg-open), and the screen saver held off while the game asks the display to stay on.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

namespace tw {

class DesktopDevice final : public DeviceServices {
 public:
  // Starts `argv[0]` (looked up in PATH) with exactly these arguments, without a shell, and
  // returns without waiting for it. False with `error` set when it cannot be started.
  using SpawnFn = std::function<bool(const std::vector<std::string>& argv, std::string& error)>;

  // `spawn` defaults to SpawnDetached; tests pass a recorder.
  explicit DesktopDevice(SpawnFn spawn = SpawnDetached);

  // Settings "app.identifier", "app.product_name", "app.version", "device.model" and
  // "device.os" (the last two derived from the machine when empty).
  std::string AppIdentifier() override;
  std::string ProductName() override;
  std::string Version() override;
  std::string DeviceModel() override;
  std::string OperatingSystem() override;
  // Opens http, https and mailto addresses as they are, and market:// store links as the
  // store's web page; anything else is refused with a log line. The address is passed to
  // xdg-open as one argument.
  void OpenURL(std::string_view url) override;
  // The addresses handed to the system in this run, in order, as the game gave them.
  const std::vector<std::string>& opened() const { return opened_; }
  // Records the address and starts nothing (headless runs: no browser or store opens).
  static bool SpawnNothing(const std::vector<std::string>& argv, std::string& error);
  void SetSleepTimeout(int seconds) override;
  int GetSleepTimeout() override { return sleepTimeout_; }

  // What OpenURL hands to the system for `url`: true with `target` set, or false with
  // `reason` set (a refused scheme, a malformed address, a control character).
  static bool ResolveOpenTarget(std::string_view url, std::string& target, std::string& reason);

  // posix_spawnp with stdin and stdout on /dev/null; the child is reaped in the background.
  static bool SpawnDetached(const std::vector<std::string>& argv, std::string& error);

 private:
  SpawnFn spawn_;
  std::vector<std::string> opened_;
  int sleepTimeout_ = SleepTimeout::SystemSetting;
};

}  // namespace tw

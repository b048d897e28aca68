// Test double for the device services: records every opened address, and lets a test set
// the app and device texts.
#pragma once

#include <string>
#include <vector>

#include "platform/device.h"

namespace tw {

// Installs itself for its lifetime and restores the fallback when destroyed (if still installed).
class FakeDevice final : public DeviceServices {
 public:
  FakeDevice() { Device::SetServices(this); }
  ~FakeDevice() override {
    if (&Device::Services() == this) Device::SetServices(nullptr);
  }
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  std::string AppIdentifier() override { return identifier; }
  std::string ProductName() override { return productName; }
  std::string Version() override { return version; }
  std::string DeviceModel() override { return model; }
  std::string OperatingSystem() override { return os; }
  void OpenURL(std::string_view url) override { openedUrls.emplace_back(url); }
  void SetSleepTimeout(int seconds) override { sleepTimeout = seconds; }
  int GetSleepTimeout() override { return sleepTimeout; }

  std::string identifier = "com.brevanto.tarnwick";
  std::string productName = "Tarnwick";
  std::string version = "1.0.0";
  std::string model = "samsung SM-A515F";
  std::string os = "Android OS 11 / API-30 (RP1A.200720.012)";
  int sleepTimeout = SleepTimeout::SystemSetting;
  std::vector<std::string> openedUrls;  // every address, in order, as the game passed it
};

}  // namespace tw

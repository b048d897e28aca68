// The real game headless on a content folder of the test's own (remote_config.json and the
// notification banner), with the services' clock in the test's hand and the log kept on
// and captured.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/sim/ContentRemoteConfig.h"
#include "engine/sim/DesktopNotifications.h"
#include "engine/sim/LocalPush.h"
#include "engine/sim/ServiceClock.h"
#include "services/LocalNotification.h"
#include "services/RemoteConfigTracker.h"
#include "support/GameFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace tw::test {

class RemoteServicesFixture : public GameFixture {
 protected:
  static constexpr long long kStart = 1'800'000'000;  // seconds since 1970

  RemoteServicesFixture() { clock_.Install(); }

  std::string ContentUrl() const { return "file://" + content_.path().string(); }
  void WriteDocument(const std::string& text) { WriteFileBytes(content_ / "remote_config.json", text); }
  // Reopens the game (same data folder) on `contentUrl` with the log kept on.
  void OpenOn(const std::string& contentUrl) {
    std::string error;
    ASSERT_TRUE(Settings::Get().Set("content.base_url", contentUrl, &error)) << error;
    ASSERT_TRUE(Settings::Get().Set("log.keep_on", "true", &error)) << error;
    Restart();
  }
  void OpenOnContent(const std::string& document) {
    WriteDocument(document);
    OpenOn(ContentUrl());
  }
  // The switches as the launch and resume adverts create them on a first run.
  static void StoreFirstRunSwitches() {
    PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, 0);
    PlayerPrefs::SetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig, 1);
  }

  // Fetches whose completion the tracker has handled so far.
  int FetchesEnded() const {
    return log_.Count("Fetch completed successfully!") + log_.Count("Fetch encountered an error.") +
           log_.Count("Fetch canceled.");
  }
  bool WaitForFetchesEnded(int n) {
    return FramesUntil([&] { return FetchesEnded() >= n; }, 600);
  }
  // Closes the game and opens it again: its HTTP client lets go of kept-alive connections,
  // so a test server of the test body stops at once instead of waiting them out.
  void DropConnections() { Restart(); }
  // Minimised and restored, a few frames apart.
  void SendToBackgroundAndBack() {
    session_.world().SendApplicationPause(true);
    Frames(3);
    session_.world().SendApplicationPause(false);
    Frames(1);
  }

  TempDir content_;
  ManualServiceClock clock_{ServiceClock::FromUnixSeconds(kStart)};
  LogCapture log_;
};

}  // namespace tw::test

// The desktop's ad network, the default ads backend of a game run: it fills interstitial,
// rewarded and app-open requests with our own creatives fetched from the content server
// (<content.base_url>/ads/, the bundled content folder by default), after a latency and at a
// fill rate, or fails them as the settings ask; a shown ad is a full-screen overlay (drawn
// by AdOverlay) that covers the game, takes its focus and closes with its close control.
//
// Events, all raised from Step() on the main thread, never from inside the call that caused
// them:
//   load:  LoadAd / LoadAppOpenAd -> `latency` seconds later: OnAdLoaded (or the app-open
//          callback with the ad), or OnAdFailedToLoad (code 3 "no fill", code 2 "network error").
//   show:  Show -> next Step: the game loses focus, then OnAdOpening (app-open:
//          OnAdFullScreenContentOpened, OnAdImpressionRecorded, OnAdPaid); or, without a
//          change of focus, OnAdFailedToShow / OnAdFullScreenContentFailed.
//   reward: a rewarded video played for `rewardedSeconds`: OnUserEarnedReward, while still shown.
//   close: the close control (or the back key) -> next Step: the game gets focus back, then
//          OnAdClosed / OnAdFullScreenContentClosed. A rewarded video closed before its end
//          pays nothing.
// With the same settings, seed and frame times a run raises the same events in the same
// frames (the creatives must arrive within the latency, as local files always do).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/files.h"

namespace tw {

enum class AdFormat { Interstitial, Rewarded, AppOpen };
// "interstitial", "rewarded", "appopen": the names the report and the log use.
std::string_view AdFormatName(AdFormat format);

enum class AdFailureMode {
  None,          // fill at the fill rate
  NoFill,        // every load fails with "no fill"
  NetworkError,  // every load fails with a network error
  FailsToShow,   // loads fill, every show fails
};

// The knobs of the network, from the ads.sim.* settings.
struct LocalAdSettings {
  float fillRate = 1.0f;  // share of loads filled, 0..1
  float latency = 1.0f;   // seconds from a load request to its answer, 0..60
  AdFailureMode failure = AdFailureMode::None;
  float rewardedSeconds = 5.0f;  // length of a rewarded video, 1..120
  float watchSeconds = 2.0f;     // when the ad closes itself: after this many seconds shown, 0..600
  bool closesItself = false;     // headless runs: nobody is there to press close
  int seed = 1;                  // of the fill and creative choices
  std::string contentUrl;        // the content server's base address (creatives under /ads/)

  // Reads ads.sim.fill_rate, latency, failure, rewarded_seconds, watch_seconds, seed and
  // content.base_url (the settings table keeps the numbers in range). False with one line
  // when the failure mode is not one of the four.
  static bool FromSettings(LocalAdSettings& out, std::string& error);
};

// The ad on screen, for the overlay and the report.
struct ShownAd {
  AdFormat format = AdFormat::Interstitial;
  const Picture* creative = nullptr;  // the advert's picture; never null while shown
  std::string_view title;             // the advertised game's name
  float seconds = 0;                  // real seconds on screen
  float length = 0;                   // rewarded: the video's length in seconds; 0 otherwise
  bool rewardEarned = false;          // rewarded: played to its end
};

class LocalAdNetwork final : public AdsBackend {
 public:
  // Told when a shown ad starts covering the game (false) and when it has gone (true).
  using FocusHook = std::function<void(bool gameHasFocus)>;

  LocalAdNetwork(LocalAdSettings settings, FocusHook focus);
  // Ads it made stay safe to use and to delete: they report not loaded and raise nothing.
  ~LocalAdNetwork() override;
  LocalAdNetwork(const LocalAdNetwork&) = delete;
  LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

  void Initialize(std::function<void(const InitializationStatus&)> onComplete) override;
  std::unique_ptr<InterstitialAd> CreateInterstitial(std::string_view unitId) override;
  std::unique_ptr<RewardedAd> CreateRewarded(std::string_view unitId) override;
  void LoadAppOpenAd(std::string_view unitId, ScreenOrientation orientation, const AdRequest& request,
                     AppOpenAdLoadCallback onLoaded) override;

  // Once a frame on the main thread, after the frame's input: advances `seconds` of real
  // time (adverts do not stop with the game's time scale) and raises every event now due.
  // Allocates nothing while nothing new happens.
  void Step(double seconds);
  // The player's close control: the shown ad closes at the next Step. Nothing without one.
  void Close();

  // The ad on screen, or nullptr.
  const ShownAd* shown() const;
  // Every load request and every ad that opened, in order.
  const std::vector<AdFormat>& requested() const;
  const std::vector<AdFormat>& opened() const;
  const LocalAdSettings& settings() const;

  struct Core;  // shared with the ads it made

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tw

// The desktop's ad network in its deterministic mode: fill and its failures, latency, the
// events of a shown ad and their order with the focus changes, rewards only for a video
// watched to the end, the creative list from the content server, and its settings.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Settings.h"
#include "engine/sim/LocalAdNetwork.h"
#include "engine/sim/MainThreadQueue.h"
#include "platform/net.h"

namespace tw {
namespace {

constexpr const char* kBase = "http://content.test";
constexpr double kFrame = 1.0 / 60.0;

// Binary mode keeps the PNG bytes as they are on disk. A file that can't be opened gives an empty
// string, which the server would then hand out as a 200 with no body, so a wrong content directory
// shows up later as failed loads.
std::string ReadBundled(const std::string& name) {
  std::ifstream in(std::string(TW_SOURCE_CONTENT) + "/ads/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A content server that answers at once, on the main thread, from a table of addresses.
class ServedContent final : public HttpBackend {
 public:
  std::map<std::string, std::string> files;
  // Addresses in the order they were asked for, noted before the lookup, so those answered with
  // 404 are here too.
  std::vector<std::string> asked;
  void Start(HttpCompletion completion) override {
    asked.push_back(completion.url());
    const auto it = files.find(completion.url());
    if (it == files.end())
      completion.Answer(404, {});
    else
      completion.Answer(200, it->second);
  }
  // Keys are whole addresses, since the lookup compares the requested URL as it stands; a name not
  // in the table gets a 404.
  void ServeBundled() {
    for (const char* name :
         {"creatives.json", "marble_meadow.png", "lantern_drift.png", "crate_captain.png", "pebble_pop.png"})
      files[std::string(kBase) + "/ads/" + name] = ReadBundled(name);
  }
};

// Each test drives the network by hand: time passes only through Frames and Seconds, and what the
// ads and the focus callback report lands as text in the one list events_, so a single comparison
// checks both the events and their order across ads.
class LocalAdNetworkTest : public testing::Test {
 protected:
  // The network itself isn't made here but in the first Net() call, which leaves a test room to
  // change settings_ first.
  LocalAdNetworkTest() {
    MainThreadQueue::Clear();
    content_.ServeBundled();
    Http::SetBackend(&content_);
    settings_.contentUrl = kBase;
    settings_.latency = 1.0f;
  }
  // The network goes first, while its backend and events_ still exist. The backend is then
  // unhooked because it points at content_, a member about to be destroyed, and the queue is
  // emptied so that nothing left in it runs in the next test.
  ~LocalAdNetworkTest() override {
    network_.reset();
    Http::SetBackend(nullptr);
    MainThreadQueue::Clear();
  }

  // Builds the network on first use from settings_ as they are then. A test that wants other
  // settings changes them before the first call, or resets network_ so that the next call builds a
  // new one.
  LocalAdNetwork& Net() {
    if (!network_)
      network_ = std::make_unique<LocalAdNetwork>(
          settings_, [this](bool focus) { events_.push_back(focus ? "focus gained" : "focus lost"); });
    return *network_;
  }
  // Frames of 1/60 s, as the headless loop runs them.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Net().Step(kFrame);
  }
  // Rounds to the nearest whole frame. Without the added half, a product that lands just under a
  // whole number would lose a frame: 4.9 s must be 294 frames, even if 4.9 * 60 comes out a shade
  // below 294.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }

  // Writes every event of `ad` to the event list.
  void Watch(FullScreenAd& ad) {
    ad.OnAdLoaded.Add(this, [this] { events_.push_back("loaded"); });
    ad.OnAdFailedToLoad.Add(this, [this](const AdError& e) { events_.push_back("failed to load: " + e.message); });
    ad.OnAdOpening.Add(this, [this] { events_.push_back("opening"); });
    ad.OnAdClosed.Add(this, [this] { events_.push_back("closed"); });
    ad.OnAdFailedToShow.Add(this, [this](const AdError& e) { events_.push_back("failed to show: " + e.message); });
  }
  void Watch(RewardedAd& ad) {
    // The cast picks the overload for the base class; without it this call would choose this same
    // function again and never end.
    Watch(static_cast<FullScreenAd&>(ad));
    ad.OnUserEarnedReward.Add(this, [this](const Reward&) { events_.push_back("reward"); });
  }
  // There is no loaded or failed-to-load event to watch here: an app-open ad is handed over only
  // once it has loaded, and LoadAppOpen notes the outcome of the load.
  void Watch(AppOpenAd& ad) {
    ad.OnAdFullScreenContentOpened.Add(this, [this] { events_.push_back("opened"); });
    ad.OnAdImpressionRecorded.Add(this, [this] { events_.push_back("impression"); });
    ad.OnAdPaid.Add(this, [this](const AdValue&) { events_.push_back("paid"); });
    ad.OnAdFullScreenContentClosed.Add(this, [this] { events_.push_back("closed"); });
    ad.OnAdFullScreenContentFailed.Add(this,
                                       [this](const AdError& e) { events_.push_back("failed to show: " + e.message); });
  }
  // Watches before loading, steps through the latency and then clears events_, so a test's list
  // begins with what Show causes. Anything a test still wants from events_ must be checked before
  // calling this, and an ad already on screen goes on playing through the frames stepped here.
  std::unique_ptr<InterstitialAd> LoadedInterstitial() {
    auto ad = Net().CreateInterstitial("unit-i");
    Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    Seconds(settings_.latency);
    EXPECT_TRUE(ad->IsLoaded());
    events_.clear();
    return ad;
  }
  std::unique_ptr<RewardedAd> LoadedRewarded() {
    auto ad = Net().CreateRewarded("unit-r");
    Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    Seconds(settings_.latency);
    EXPECT_TRUE(ad->IsLoaded());
    events_.clear();
    return ad;
  }
  // Returns null when the load fails and leaves the outcome as one entry in events_. The callback
  // writes to a local of this function, so the answer has to come within the latency stepped
  // below, before the function returns.
  std::unique_ptr<AppOpenAd> LoadAppOpen() {
    std::unique_ptr<AppOpenAd> loaded;
    Net().LoadAppOpenAd("unit-a", ScreenOrientation::Portrait, AdRequest::Builder().Build(),
                        [&](std::unique_ptr<AppOpenAd> ad, const AdError* error) {
                          events_.push_back(ad ? "app-open loaded" : "app-open failed: " + error->message);
                          loaded = std::move(ad);
                        });
    Seconds(settings_.latency);
    return loaded;
  }

  ServedContent content_;
  LocalAdSettings settings_;
  std::unique_ptr<LocalAdNetwork> network_;
  // Declared after network_ and therefore destroyed before it, although the focus callback writes
  // here; the reset in the destructor is what keeps that order from mattering.
  std::vector<std::string> events_;
};

using Events = std::vector<std::string>;

TEST_F(LocalAdNetworkTest, EachFormatFillsExactlyWhenTheLatencyHasPassed) {
  settings_.latency = 0.5f;
  auto interstitial = Net().CreateInterstitial("unit-i");
  auto rewarded = Net().CreateRewarded("unit-r");
  Watch(*interstitial);
  Watch(*rewarded);
  // All three requests go out in the same frame, so they fall due together: 0.5 s is 30 frames, 29
  // bring nothing and the 30th brings all three, in the order they were requested.
  interstitial->LoadAd(AdRequest::Builder().Build());
  rewarded->LoadAd(AdRequest::Builder().Build());
  std::unique_ptr<AppOpenAd> appOpen;
  Net().LoadAppOpenAd("unit-a", ScreenOrientation::Portrait, AdRequest::Builder().Build(),
                      [&](std::unique_ptr<AppOpenAd> ad, const AdError*) {
                        events_.push_back("app-open loaded");
                        appOpen = std::move(ad);
                      });
  EXPECT_TRUE(events_.empty()) << "nothing is answered from inside the call";
  Frames(29);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(interstitial->IsLoaded());
  Frames(1);
  EXPECT_EQ(events_, (Events{"loaded", "loaded", "app-open loaded"}));
  EXPECT_TRUE(interstitial->IsLoaded());
  EXPECT_TRUE(rewarded->IsLoaded());
  ASSERT_TRUE(appOpen);
  EXPECT_TRUE(appOpen->IsLoaded());
  EXPECT_EQ(appOpen->adUnitId(), "unit-a");
  const std::vector<AdFormat> requested{AdFormat::Interstitial, AdFormat::Rewarded, AdFormat::AppOpen};
  EXPECT_EQ(Net().requested(), requested);
  EXPECT_TRUE(Net().opened().empty());
}

TEST_F(LocalAdNetworkTest, FailureModesAnswerAsTheSettingsSay) {
  struct Case {
    AdFailureMode failure;
    float fillRate;
    Events afterLoad;
    Events afterShow;  // when loaded: what Show raises
  };
  // The first two rows reach "no fill" by different ways: the failure mode with a full fill rate,
  // and a fill rate of 0 with no failure mode set.
  const Case cases[] = {
      {AdFailureMode::NoFill, 1, {"failed to load: no fill"}, {}},
      {AdFailureMode::None, 0, {"failed to load: no fill"}, {}},
      {AdFailureMode::NetworkError, 1, {"failed to load: network error"}, {}},
      {AdFailureMode::FailsToShow, 1, {"loaded"}, {"failed to show: the ad failed to show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    // A new network for each row, so that the row's failure mode and fill rate are the ones it is
    // built with.
    network_.reset();
    events_.clear();
    settings_.failure = c.failure;
    settings_.fillRate = c.fillRate;
    auto ad = Net().CreateInterstitial("unit-i");
    Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    Seconds(1);
    EXPECT_EQ(events_, c.afterLoad);
    // Show is tried only on an ad that loaded, which in this table is the fails-to-show row.
    if (!ad->IsLoaded()) continue;
    events_.clear();
    ad->Show();
    Frames(1);
    EXPECT_EQ(events_, c.afterShow) << "no change of focus for an ad that does not show";
    EXPECT_EQ(Net().shown(), nullptr);
    EXPECT_TRUE(ad->IsLoaded()) << "an ad that failed to show was not shown";
  }
}

TEST_F(LocalAdNetworkTest, AnAppOpenLoadAnswersWithExactlyOneOfAdAndError) {
  settings_.failure = AdFailureMode::NetworkError;
  EXPECT_EQ(LoadAppOpen(), nullptr);
  EXPECT_EQ(events_, (Events{"app-open failed: network error"}));
}

TEST_F(LocalAdNetworkTest, AShownInterstitialTakesFocusThenGivesItBackWhenClosed) {
  auto ad = LoadedInterstitial();
  ad->Show();
  EXPECT_TRUE(events_.empty()) << "Show returns before anything happens";
  EXPECT_EQ(Net().shown(), nullptr);
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening"}));
  ASSERT_NE(Net().shown(), nullptr);
  EXPECT_EQ(Net().shown()->format, AdFormat::Interstitial);
  EXPECT_FALSE(Net().shown()->creative->empty());
  EXPECT_FALSE(ad->IsLoaded()) << "a shown ad never reports loaded again";

  Seconds(30);  // a player reads the advert: nothing closes it on its own in a window
  EXPECT_EQ(events_.size(), 2u);
  Net().Close();
  EXPECT_EQ(events_.size(), 2u) << "the close is carried out in the next frame";
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "focus gained", "closed"}));
  EXPECT_EQ(Net().shown(), nullptr);

  events_.clear();
  // Showing the same ad again is refused without a focus change, and the refused try isn't added
  // to opened().
  ad->Show();
  Frames(1);
  EXPECT_EQ(events_, (Events{"failed to show: the ad was shown already"}));
  EXPECT_EQ(Net().opened(), std::vector<AdFormat>{AdFormat::Interstitial});
}

TEST_F(LocalAdNetworkTest, RewardedVideoPaysOnlyWhenWatchedToTheEnd) {
  settings_.rewardedSeconds = 5;
  auto early = LoadedRewarded();
  early->Show();
  // 294 frames, the first of which opens the ad, so the 5 s video is still short of its end when
  // it is closed.
  Seconds(4.9);
  ASSERT_NE(Net().shown(), nullptr);
  EXPECT_FALSE(Net().shown()->rewardEarned);
  EXPECT_NEAR(Net().shown()->length, 5.0f, 1e-6f);
  Net().Close();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "focus gained", "closed"})) << "closed early: no reward";

  events_.clear();
  auto full = LoadedRewarded();
  full->Show();
  Frames(1);
  // The frame before this one opened the ad. These 299 frames bring the video to one frame before
  // its end, and the next one, the 300th after opening, pays the reward.
  Seconds(5.0 - kFrame);
  EXPECT_EQ(events_, (Events{"focus lost", "opening"}));
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "reward"})) << "paid at the end, while still on screen";
  EXPECT_TRUE(Net().shown()->rewardEarned);
  // Staying on after the end must not pay a second time: the list below still holds one reward.
  Seconds(3);
  Net().Close();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "reward", "focus gained", "closed"}));
}

TEST_F(LocalAdNetworkTest, AppOpenAdRaisesOpenedImpressionAndPaidThenClosed) {
  auto ad = LoadAppOpen();
  ASSERT_TRUE(ad);
  // The ad exists only after its load, so it can't be watched earlier; the clear then drops the
  // "app-open loaded" entry.
  Watch(*ad);
  events_.clear();
  ad->Show();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opened", "impression", "paid"}));
  EXPECT_EQ(Net().shown()->format, AdFormat::AppOpen);
  Net().Close();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opened", "impression", "paid", "focus gained", "closed"}));
}

TEST_F(LocalAdNetworkTest, OneAdOnScreenAtATime) {
  auto first = LoadedInterstitial();
  auto second = LoadedRewarded();
  first->Show();
  Frames(1);
  // The refusal reaches the second ad alone: no second "focus lost" appears, and the ad stays
  // loaded for a later try.
  second->Show();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "failed to show: another ad is showing"}));
  EXPECT_TRUE(second->IsLoaded());
}

TEST_F(LocalAdNetworkTest, HeadlessAdsCloseThemselvesAfterTheWatchTime) {
  settings_.closesItself = true;
  settings_.watchSeconds = 2;
  settings_.rewardedSeconds = 5;
  auto interstitial = LoadedInterstitial();
  interstitial->Show();
  Frames(1);
  // 119 frames after the opening one, a frame short of the 2 s watch time; the next frame closes
  // the ad.
  Seconds(2.0 - kFrame);
  EXPECT_NE(Net().shown(), nullptr);
  Frames(1);
  EXPECT_EQ(Net().shown(), nullptr);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "focus gained", "closed"}));

  events_.clear();
  auto rewarded = LoadedRewarded();
  // The watch time is 2 s but the video lasts 5 s. Closing at the watch time would leave the
  // reward out of the list, so the video's length has to win.
  rewarded->Show();
  Frames(1);
  Seconds(5);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "reward", "focus gained", "closed"}))
      << "a rewarded video plays to its end before it closes";

  events_.clear();
  auto closedEarly = LoadedRewarded();
  closedEarly->Show();
  // About one second in, before both the 2 s watch time and the 5 s video end, so the close can
  // come only from the call to Close.
  Frames(60);
  Net().Close();  // the script's close-ad
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "focus gained", "closed"}));
}

TEST_F(LocalAdNetworkTest, DestroyedAdsRaiseNothingMore) {
  auto loading = Net().CreateInterstitial("unit-i");
  Watch(*loading);
  loading->LoadAd(AdRequest::Builder().Build());
  loading->Destroy();
  // Twice the latency, so an answer to the dropped request would have come by now.
  Seconds(2);
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(loading->IsLoaded());
  loading->Show();
  Frames(1);
  EXPECT_TRUE(events_.empty());

  // Deleted while on screen: the advert stays until the player closes it, silently.
  auto shown = LoadedInterstitial();
  shown->Show();
  Frames(1);
  // The ad's subscribers go with it, so no "closed" follows. The focus callback belongs to the
  // network and still reports the focus coming back.
  shown.reset();
  Frames(1);
  ASSERT_NE(Net().shown(), nullptr);
  Net().Close();
  Frames(1);
  EXPECT_EQ(events_, (Events{"focus lost", "opening", "focus gained"}));
  EXPECT_EQ(Net().shown(), nullptr);

  // Ads outliving the network stay safe.
  auto orphan = Net().CreateRewarded("unit-r");
  network_.reset();
  orphan->LoadAd(AdRequest::Builder().Build());
  EXPECT_FALSE(orphan->IsLoaded());
}

TEST_F(LocalAdNetworkTest, TheSameSeedGivesTheSameFillsAndCreatives) {
  settings_.fillRate = 0.5f;
  // With no latency, one frame is enough to settle a load.
  settings_.latency = 0;
  // Plays 24 interstitials one after another on a new network and writes one character for each:
  // '-' for no fill, otherwise the first letter of the shown title. Two runs can then be compared
  // as strings, for fills and creatives at once.
  auto run = [&](int seed) {
    network_.reset();
    settings_.seed = seed;
    std::string outcomes;
    for (int i = 0; i < 24; ++i) {
      auto ad = Net().CreateInterstitial("unit-i");
      ad->LoadAd(AdRequest::Builder().Build());
      Frames(1);
      if (!ad->IsLoaded()) {
        outcomes += '-';
        continue;
      }
      ad->Show();
      Frames(1);
      outcomes += Net().shown()->title.front();
      Net().Close();
      Frames(1);
    }
    return outcomes;
  };
  const std::string first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);
  // At a fill rate of 0.5 about 12 of the 24 should fill. The limits accept 5 to 19, wide enough
  // for an uneven draw but not for a rate that is ignored.
  const auto fills = std::count_if(first.begin(), first.end(), [](char c) { return c != '-'; });
  EXPECT_GT(fills, 4) << first;
  EXPECT_LT(fills, 20) << first;
  EXPECT_NE(first.find_first_of("LMP"), std::string::npos) << "interstitials come from the interstitial creatives";
  EXPECT_EQ(first.find('C'), std::string::npos) << "Crate Captain serves rewarded and app-open only";
}

TEST_F(LocalAdNetworkTest, CreativeListFaultsBecomeNetworkErrorsOrNoFill) {
  const std::string list = std::string(kBase) + "/ads/creatives.json";
  struct Case {
    const char* name;
    std::string body;  // empty: the list is missing (404)
    const char* event;
  };
  // A list that can't be had or read is a network error, and so is a picture that can't be had. A
  // readable list with no usable entry for the format is no fill. A bad entry is passed over by
  // itself, so a good one after it still loads.
  const Case cases[] = {
      {"missing list", "", "failed to load: network error"},
      {"not JSON", "{creatives", "failed to load: network error"},
      {"wrong version", R"({"version": 2, "creatives": []})", "failed to load: network error"},
      {"a path in the picture name",
       R"({"version": 1, "creatives": [{"name": "X", "picture": "../../etc/x.png", "formats": ["interstitial"]}]})",
       "failed to load: no fill"},
      {"no creative of the format",
       R"({"version": 1, "creatives": [{"name": "X", "picture": "crate_captain.png", "formats": ["rewarded"]}]})",
       "failed to load: no fill"},
      {"picture missing",
       R"({"version": 1, "creatives": [{"name": "X", "picture": "absent.png", "formats": ["interstitial"]}]})",
       "failed to load: network error"},
      {"good entry after a bad one",
       R"({"version": 1, "creatives": [{"name": 5}, {"name": "X", "picture": "pebble_pop.png", "formats": ["interstitial"]}]})",
       "loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new network must ask for the list again, so an earlier row's list can't answer for this
    // one. The bundled pictures stay served throughout; only the list changes.
    network_.reset();
    events_.clear();
    content_.asked.clear();
    if (c.body.empty())
      content_.files.erase(list);
    else
      content_.files[list] = c.body;
    auto ad = Net().CreateInterstitial("unit-i");
    Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    Seconds(1);
    EXPECT_EQ(events_, Events{c.event});
    // The picture name with ".." must be turned down before a request is made from it, not merely
    // fail to load.
    for (const std::string& url : content_.asked) EXPECT_EQ(url.find(".."), std::string::npos) << url;
  }
}

TEST(LocalAdSettings, ReadsTheSettingsAndRejectsValuesOutOfRange) {
  Settings& s = Settings::Get();
  // The settings are shared by the whole process, so the test starts from the defaults and puts
  // them back at its end.
  s.ResetToDefaults();
  LocalAdSettings read;
  std::string error;
  ASSERT_TRUE(LocalAdSettings::FromSettings(read, error)) << error;
  EXPECT_EQ(read.fillRate, 1.0f);
  EXPECT_EQ(read.latency, 1.0f) << "a launch interstitial within about two seconds";
  EXPECT_EQ(read.rewardedSeconds, 5.0f);
  EXPECT_EQ(read.failure, AdFailureMode::None);
  EXPECT_EQ(read.contentUrl, std::string("file://") + TW_SOURCE_CONTENT);

  struct Case {
    const char* key;
    const char* value;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"ads.sim.fill_rate", "0", nullptr},
      {"ads.sim.fill_rate", "1.5", "setting 'ads.sim.fill_rate' must be from 0 to 1, got '1.5'"},
      {"ads.sim.fill_rate", "-0.1", "setting 'ads.sim.fill_rate' must be from 0 to 1, got '-0.1'"},
      {"ads.sim.latency", "0", nullptr},
      {"ads.sim.latency", "61", "setting 'ads.sim.latency' must be from 0 to 60, got '61'"},
      {"ads.sim.rewarded_seconds", "0.5", "setting 'ads.sim.rewarded_seconds' must be from 1 to 120, got '0.5'"},
      {"ads.sim.watch_seconds", "-1", "setting 'ads.sim.watch_seconds' must be from 0 to 600, got '-1'"},
      {"ads.sim.failure", "no_fill", nullptr},
      {"ads.sim.failure", "fails_to_show", nullptr},
      {"ads.sim.failure", "sometimes",
       "setting 'ads.sim.failure' must be none, no_fill, network_error or fails_to_show, got 'sometimes'"},
  };
  for (const Case& c : cases) {
    s.ResetToDefaults();
    std::string problem;
    // Numbers out of range are refused where they are set, whatever the source.
    if (std::string(c.key) != "ads.sim.failure" && c.error) {
      // The failure mode is handled apart from the numbers: Set takes any of the words in this
      // table, and an unknown one is refused only when FromSettings reads it.
      EXPECT_FALSE(s.Set(c.key, c.value, &problem)) << c.key;
      EXPECT_EQ(problem, c.error);
      continue;
    }
    // Set gets no place for a message here, so whatever is in problem afterwards came from
    // FromSettings; for an accepted value it must still be empty.
    ASSERT_TRUE(s.Set(c.key, c.value, nullptr)) << c.key;
    EXPECT_EQ(LocalAdSettings::FromSettings(read, problem), c.error == nullptr) << c.key << "=" << c.value;
    EXPECT_EQ(problem, c.error ? c.error : "") << c.key << "=" << c.value;
  }
  s.ResetToDefaults();
}

}  // namespace
}  // namespace tw

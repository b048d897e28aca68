// Random orders of advert events, focus changes and taps across the four advert controllers
// (launch, resume, startup, rewarded) with a small level beside them. Whatever the order:
// nothing crashes, no advert is shown twice, no reward is paid twice for one video, and once
// the flows have ended no cover or panel is left on screen (the first-run consent waits).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ads/AppOpenAds.h"
#include "ads/GameStartup.h"
#include "ads/LaunchAds.h"
#include "ads/RewardedAdsScript.h"
#include "core/CrossPromotionAds.h"
#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/input/InputState.h"
#include "engine/sim/NativeShell.h"
#include "level/GameManager.h"
#include "level/LifeManagement.h"
#include "level/PowerController.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "support/ScriptedAds.h"

namespace tw::test {
namespace {

// An object switched off until its fields are set, so Awake sees them.
GameObject* MakeOff(const std::string& name, Transform* parent = nullptr) {
  GameObject* g = CreateGameObject(name);
  // Switched off before the caller adds a component, so Awake waits for the caller's
  // SetActive(true).
  g->SetActive(false);
  if (parent) g->transform().SetParent(parent, false);
  return g;
}
// The flag set here is the child's own. Under an owner that is switched off, a child made active
// still counts as inactive in the hierarchy until the owner is switched on.
GameObject* Child(GameObject* parent, const std::string& name, bool active = true) {
  GameObject* g = CreateGameObject(name);
  g->transform().SetParent(&parent->transform(), false);
  g->SetActive(active);
  return g;
}
// A cover laid out as the controllers expect: child 0 with four children, child 1 labelled.
GameObject* Cover(GameObject* owner, const std::string& name, bool active) {
  GameObject* cover = Child(owner, name, active);
  GameObject* first = Child(cover, "Cover");
  for (int i = 0; i < 4; ++i) {
    // Part3 alone starts switched off.
    GameObject* c = Child(first, "Part" + std::to_string(i), i != 3);
    if (i == 1) c->AddComponent<Text>();
  }
  return cover;
}

class AdFlowsFuzz : public ::testing::Test {
 protected:
  // The network is reported as reachable throughout, so whether an advert arrives depends on the
  // scripted answers and not on the machine running the test.
  AdFlowsFuzz() {
    Settings::Get().ResetToDefaults();
    InputState::SetCurrent(&input_);
    Network::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  }
  // These settings are shared by the whole process, so anything left behind would reach the next
  // test. The store matters most: it points at a local of the test loop, which is gone by now,
  // also when a failed ASSERT has left the body early.
  ~AdFlowsFuzz() override {
    Network::SetReachabilityOverride(std::nullopt);
    InputState::SetCurrent(nullptr);
    PlayerPrefs::SetStore(nullptr);
    AppStateEventNotifier::Notify(AppState::Foreground);
    Time::SetTimeScale(1);
    Log::SetEnabled(true);
  }

  // Builds the run-long objects and the level beside them, with random stored switches.
  void BuildRun(std::mt19937& rng) {
    // Draws 0 to n - 1 from the caller's generator, so building a run uses the same sequence as
    // the steps. The plain remainder is used because the standard fixes the output of mt19937 but
    // not that of its distributions.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Stored before the objects below are switched on, so that a controller reading them in Awake
    // gets this order's values. One run in three has policy 0 and counts as a first run; one in
    // eight has the no-ads key set.
    PlayerPrefs::SetInt(Prefs::Policy, pick(3) == 0 ? 0 : 1);
    PlayerPrefs::SetInt(Prefs::LaunchAdStatusInRemoteConfig, pick(4));
    PlayerPrefs::SetInt(Prefs::LaunchAdTimeoutInRemoteConfig, pick(16));
    PlayerPrefs::SetInt(Prefs::AppResumeAppOpenAdStatusInRemoteConfig, pick(4) == 0 ? 0 : 1);
    PlayerPrefs::SetInt(Settings::Get().String("ads.no_ads_key"), pick(8) == 0 ? 1 : 0);
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 1);

    GameObject* holder = CreateGameObject("CrossPromotionAds");
    holder->AddComponent<CrossPromotionAds>();

    GameObject* launchObj = MakeOff("LaunchAds");
    launchCover_ = Cover(launchObj, "LoadingCanvas", true);
    launchObj->AddComponent<LaunchAds>()->LoadingCanvas = launchCover_.get();
    launchObj->SetActive(true);

    GameObject* resumeObj = MakeOff("AppOpenAds");
    // Starts hidden, unlike the launch and startup covers, because the test takes its being active
    // as the sign that the resume flow was reached.
    welcome_ = Cover(resumeObj, "WelcomeBack", false);
    resumeObj->AddComponent<AppOpenAds>()->loadingCanvas = welcome_.get();
    resumeObj->SetActive(true);

    GameObject* startupObj = MakeOff("GameStartup");
    startupCover_ = Cover(startupObj, "StartupCover", true);
    startupObj->AddComponent<GameStartup>()->LoadingCanvas = startupCover_.get();
    startupObj->SetActive(true);

    CreateGameObject("RewardedAds")->AddComponent<RewardedAdsScript>();

    GameObject* level = MakeOff("Level");
    auto* gm = level->AddComponent<GameManager>();
    gm->GameFailedPanel = Child(level, "GameFailedPanel", false);
    gm->WatchVideoPanel = Child(level, "WatchVideoPanel", false);
    gm->PausePanel = Child(level, "PausePanel", false);
    auto* lives = level->AddComponent<LifeManagement>();
    GameObject* extra = Child(level, "ExtraLife", false);
    extra->tag = Tags::Bird;
    lives->ExtraLife = extra;
    level->AddComponent<PowerController>();
    level->SetActive(true);
    GameObject* bottle = CreateGameObject("Bottle");
    bottle->tag = Tags::Pig;
    // Matches the single object tagged as a pig above.
    gm->TotalBottleCount = 1;
    world_.Frame(0.02);  // every component has started
  }

  // Every object of the run goes, as at the end of the program.
  void EndRun() {
    // Destroy only marks the objects, so the roots can be walked while they are being destroyed.
    // The frame that follows removes them and runs their OnDestroy hooks.
    for (GameObject* g : world_.Roots()) Destroy(g);
    world_.Frame(0.02);
  }

  World world_;
  InputState input_;
  // References rather than raw pointers, since a controller may destroy its own cover during a
  // run; the checks test them before use.
  Ref<GameObject> launchCover_, welcome_, startupCover_;
};

TEST_F(AdFlowsFuzz, TenThousandRandomOrdersKeepEveryRule) {
  // The seed is fixed, so the order number in a failure message names the same sequence of events
  // on the next run.
  std::mt19937 rng(20261224);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  constexpr int kOrders = 10000;
  constexpr int kSteps = 24;
  // How much of each flow the orders reached, so that the rules above are not kept vacuously.
  int totalShows = 0, totalRewards = 0, welcomes = 0;
  for (int order = 0; order < kOrders; ++order) {
    // Each order gets its own store, adverts and shell, so nothing stored or loaded carries over.
    // They live until the end of the loop body, after EndRun has removed the components that use
    // them.
    MemoryPrefsStore prefs;
    PlayerPrefs::SetStore(&prefs);
    ScriptedAds ads;
    NativeShell shell;
    AppStateEventNotifier::Notify(AppState::Foreground);
    world_.SendApplicationFocus(true);
    BuildRun(rng);
    ASSERT_TRUE(RewardedAdsScript::instance && LaunchAds::instance && AppOpenAds::instance && GameStartup::instance);
    // Read before the first step, so that a tap which changes the stored value cannot change what
    // kind of run this was.
    const bool firstRun = PlayerPrefs::GetInt(Prefs::Policy) == 0;
    bool played = false;
    bool welcomeSeen = false;

    // Rewards paid while each rewarded video was the one on screen.
    std::map<int, int> paid;
    // Index in ads.rewardedAds of the video shown last, or -1 before the first. It is not reset on
    // close, so a reward that comes late is still counted against its video.
    int onScreen = -1;
    RewardedAdsScript::instance->RewardGranted.Add(this, [&](RewardedAdsScript::RewardKind) {
      // A failed ASSERT leaves only this handler, not the test. The failure is recorded, the
      // reward is not counted, and the steps go on.
      ASSERT_GE(onScreen, 0) << "order " << order << ": a reward with no video watched";
      ++paid[onScreen];
      ++totalRewards;
    });
    auto rewardedIndex = [&](const FullScreenAdScript* s) {
      for (std::size_t i = 0; i < ads.rewardedAds.size(); ++i)
        if (ads.rewardedAds[i].get() == s) return static_cast<int>(i);
      return -1;
    };
    // The event kinds an ad script can take next, as the ads SDK's rules allow.
    struct Shown {
      // One of the two pointers is set and the other stays null; the code below picks the kind of
      // event by testing fs.
      FullScreenAdScript* fs = nullptr;
      AppOpenScript* ao = nullptr;
      // What has already been sent to this advert, so that an event is not sent twice or after the
      // end.
      bool opened = false, earned = false, closed = false;
    };
    std::vector<Shown> shown;
    // Adds an advert the first time its show count is above zero and finds it by pointer
    // afterwards, so repeated calls add nothing. It runs before each event is picked and again
    // after it, so onScreen is up to date when a reward can next arrive.
    auto noteShows = [&] {
      for (auto& s : ads.interstitials)
        if (s->showCalls > 0 && std::none_of(shown.begin(), shown.end(), [&](const Shown& x) { return x.fs == s.get(); }))
          shown.push_back({s.get(), nullptr});
      for (auto& s : ads.rewardedAds)
        if (s->showCalls > 0 && std::none_of(shown.begin(), shown.end(), [&](const Shown& x) { return x.fs == s.get(); })) {
          shown.push_back({s.get(), nullptr});
          onScreen = rewardedIndex(s.get());
        }
      for (auto& s : ads.appOpenLoads)
        if (s->showCalls > 0 && std::none_of(shown.begin(), shown.end(), [&](const Shown& x) { return x.ao == s.get(); }))
          shown.push_back({nullptr, s.get()});
    };
    auto finish = [&](Shown& s) {  // the player closes whatever is on screen
      if (s.closed) return;
      s.closed = true;
      if (s.fs) s.fs->Close();
      if (s.ao) s.ao->Close();
    };

    for (int step = 0; step < kSteps; ++step) {
      noteShows();
      // Out of 12 draws, two answer a load, two move an advert on, five go one each to focus,
      // background, play, continue and power, and the last three run a frame.
      switch (pick(12)) {
        case 0:
        case 1: {  // a load is answered
          std::vector<FullScreenAdScript*> pending;
          for (auto& s : ads.interstitials)
            if (s->Alive() && !s->loaded && s->loadCalls > 0 && s->showCalls == 0) pending.push_back(s.get());
          for (auto& s : ads.rewardedAds)
            if (s->Alive() && !s->loaded && s->loadCalls > 0 && s->showCalls == 0) pending.push_back(s.get());
          std::vector<AppOpenScript*> appOpen;
          for (auto& s : ads.appOpenLoads)
            if (!s->answered) appOpen.push_back(s.get());
          const std::size_t total = pending.size() + appOpen.size();
          if (total == 0) break;
          // One draw covers both lists. With two pending scripts and one app-open load, i is 0 to
          // 2, and i = 2 takes appOpen[2 - 2], its first entry.
          const std::size_t i = rng() % total;
          const bool fill = pick(4) != 0;
          if (i < pending.size()) {
            FullScreenAdScript* s = pending[i];
            s->loadCalls = 0;  // answered once
            fill ? s->FinishLoad() : s->FailLoad();
          } else {
            fill ? appOpen[i - pending.size()]->Fill() : appOpen[i - pending.size()]->Fail();
          }
          break;
        }
        case 2:
        case 3: {  // an ad on screen moves on: opens, pays, closes or refuses to show
          // Pointers into shown stay valid here because only noteShows adds to it, and that does
          // not run again until the switch is over.
          std::vector<Shown*> live;
          for (auto& s : shown)
            if (!s.closed) live.push_back(&s);
          if (live.empty()) break;
          Shown& s = *live[rng() % live.size()];
          // A drawn event that does not fit falls through to closing: a 1 on an interstitial, or a
          // 0 on an advert already open, closes it just as a 3 does.
          const int what = pick(4);
          if (what == 0 && !s.opened) {
            s.opened = true;
            s.fs ? s.fs->Open() : s.ao->Open();
          } else if (what == 1 && s.fs && s.fs->rewarded && !s.earned) {
            s.earned = true;
            // A paid video must have been on screen, so it counts as opened and can no longer open
            // or fail to show.
            s.opened = true;
            s.fs->EarnReward();
          } else if (what == 2 && !s.opened) {
            // A refused show is the end of that advert, so no close may follow it.
            s.closed = true;
            s.fs ? s.fs->FailShow() : s.ao->FailShow();
          } else {
            finish(s);
          }
          break;
        }
        case 4:
          world_.SendApplicationFocus(pick(2) == 0);
          break;
        case 5:
          if (pick(2) == 0) {
            // The shell is told first, so handlers of the background event and of the focus loss
            // run after it. On the way back the app state again comes before the focus.
            shell.OnMinimised();
            AppStateEventNotifier::Notify(AppState::Background);
            world_.SendApplicationFocus(false);
          } else {
            AppStateEventNotifier::Notify(AppState::Foreground);
            world_.SendApplicationFocus(true);
          }
          break;
        case 6:
          // The tap is sent only while the cover is really visible on a first run, as a player
          // could not press the button otherwise.
          if (launchCover_ && launchCover_->activeInHierarchy() && firstRun) {
            LaunchAds::instance->PlayButton();
            played = true;
          }
          break;
        case 7:
          if (GameManager* gm = GameManager::instance.get()) {
            if (pick(2) == 0) gm->TotalBallCount = 0;  // out of balls: the continue offer is taken
            gm->WatchVideo();
          }
          break;
        case 8:
          if (PowerController* p = PowerController::instance.get()) p->WatchVideoForPower();
          break;
        default:
          // The frame lasts from 0.02 s to just under 0.52 s, so timed waits end at varied points
          // between the events.
          world_.Frame(0.02 + 0.5 * (rng() % 1000) / 1000.0);
          break;
      }
      noteShows();
      // Sampled after every step, because the panel may come and go long before the run ends.
      welcomeSeen = welcomeSeen || (welcome_ && welcome_->activeSelf());
      for (auto& s : ads.interstitials) ASSERT_LE(s->showCalls, 1) << "order " << order << ": interstitial shown twice";
      for (auto& s : ads.rewardedAds) ASSERT_LE(s->showCalls, 1) << "order " << order << ": video shown twice";
      for (auto& s : ads.appOpenLoads) ASSERT_LE(s->showCalls, 1) << "order " << order << ": app-open ad shown twice";
      for (const auto& [video, p] : paid) ASSERT_LE(p, 1) << "order " << order << ": one video paid twice";
    }

    // The flows end: the player is back in front, and closes whatever comes on screen.
    AppStateEventNotifier::Notify(AppState::Foreground);
    world_.SendApplicationFocus(true);
    // 60 frames of 0.5 s give the flows 30 s to run out. Adverts are looked for again on each
    // pass, since closing one or letting time run may bring up another.
    for (int t = 0; t < 60; ++t) {
      noteShows();
      for (auto& s : shown) finish(s);
      world_.Frame(0.5);
    }
    noteShows();
    for (auto& s : ads.interstitials) ASSERT_LE(s->showCalls, 1) << "order " << order;
    for (auto& s : ads.appOpenLoads) ASSERT_LE(s->showCalls, 1) << "order " << order;
    const bool consentWaits = firstRun && !played;
    // Checked both ways: the cover must be up when a first-run player never pressed play, and gone
    // in all other runs.
    ASSERT_EQ(launchCover_ && launchCover_->activeSelf(), consentWaits) << "order " << order << ": launch cover";
    ASSERT_FALSE(startupCover_ && startupCover_->activeSelf()) << "order " << order << ": startup cover left up";
    ASSERT_FALSE(welcome_ && welcome_->activeSelf()) << "order " << order << ": welcome-back panel left up";
    // A flow that stopped the clock must have started it again, or the level would stay frozen.
    ASSERT_EQ(Time::timeScale(), 1.0f) << "order " << order;

    totalShows += static_cast<int>(shown.size());
    welcomes += welcomeSeen ? 1 : 0;
    // The handler refers to locals of this loop pass, so it has to go before they do, and before
    // EndRun destroys the instance it is attached to.
    RewardedAdsScript::instance->RewardGranted.Remove(this);
    EndRun();
  }
  // For 10000 orders the floors are 2500 shows, 200 rewards and 100 orders in which the
  // welcome-back panel was seen. An order adds at most one to welcomes, however often the panel
  // came up.
  EXPECT_GT(totalShows, kOrders / 4);
  EXPECT_GT(totalRewards, kOrders / 50);
  EXPECT_GT(welcomes, kOrders / 100);
}

}  // namespace
}  // namespace tw::test

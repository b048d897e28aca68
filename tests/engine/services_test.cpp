// The services a desktop does not have: opening addresses, the native shell bridge, the
// main-thread hand-over, the no-fill ads backend, service tasks, HTTP of file:// and files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "engine/Settings.h"
#include "engine/core/World.h"
#include "engine/sim/DesktopDevice.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/NativeShell.h"
#include "engine/sim/WorkerThread.h"
#include "platform/ads.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/remote.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "support/FakeDevice.h"
#include "support/ScriptedAds.h"
#include "support/TempDir.h"
#include "support/TestComponents.h"

namespace tw {
namespace {

// Collects the log lines of one subsystem while it lives.
class LogCapture {
 public:
  // The sink keeps a pointer to this object, so a capture must stay where it was made. There is
  // one sink for the whole log, so two captures cannot work side by side.
  explicit LogCapture(std::string subsystem) : subsystem_(std::move(subsystem)) {
    Log::SetEnabled(true);
    Log::SetSink([this](LogLevel, std::string_view subsystem, std::string_view text) {
      // The text arrives as a view, so it is copied into a string of its own here and stays
      // readable after the log call.
      if (subsystem == subsystem_) lines.emplace_back(text);
    });
  }
  // Takes the sink out again; a later log line would otherwise write into a destroyed object.
  ~LogCapture() { Log::SetSink(nullptr); }
  std::vector<std::string> lines;

 private:
  std::string subsystem_;
};

// Every test starts and ends with an empty main-thread queue.
class ServicesTest : public testing::Test {
 protected:
  // The queue is reached through static functions and outlives each test, so leftovers of an
  // earlier one are dropped here.
  ServicesTest() { MainThreadQueue::Clear(); }
  ~ServicesTest() override {
    // The worker has to finish first: a job still running could post to the queue after it was
    // cleared, and the next test would find that work.
    WorkerThread::WaitIdle();
    MainThreadQueue::Clear();
  }
};

// --- Opening addresses -------------------------------------------------------------------

class OpenUrlTest : public ServicesTest {
 protected:
  // Takes the place of the real program start: it records the argument list and can pretend to
  // fail. The lambda reads members declared below it, which is fine because it runs only when an
  // address is opened, after the fixture is complete.
  DesktopDevice device_{[this](const std::vector<std::string>& argv, std::string& error) {
    spawned_.push_back(argv);
    if (failSpawn_) error = "xdg-open: No such file or directory";
    return !failSpawn_;
  }};
  std::vector<std::vector<std::string>> spawned_;
  // Makes the recorded start report an error, as a machine without the opener would.
  bool failSpawn_ = false;
};

struct OpenCase {
  std::string url;
  std::string opened;  // the one argument after "xdg-open"
};

TEST_F(OpenUrlTest, PassesTheAddressAsExactlyOneArgument) {
  const OpenCase cases[] = {
      {"https://www.brevanto.com/terms-of-use/", "https://www.brevanto.com/terms-of-use/"},
      {"https://example.org/a b\"c'd;rm -rf ~;$(touch /tmp/x)`id`&&|>out",
       "https://example.org/a b\"c'd;rm -rf ~;$(touch /tmp/x)`id`&&|>out"},
      {"HTTP://Example.org/Path", "HTTP://Example.org/Path"},
      {"mailto:support@brevanto.com?subject=FEEDBACK%2fSUGGESTION&body=Game%3a%20Tarnwick%0a",
       "mailto:support@brevanto.com?subject=FEEDBACK%2fSUGGESTION&body=Game%3a%20Tarnwick%0a"},
      {"market://details?id=com.brevanto.tarnwick",
       "https://play.google.com/store/apps/details?id=com.brevanto.tarnwick"},
      {"Market://details?id=com.other.game&x=$(id)",
       "https://play.google.com/store/apps/details?id=com.other.game&x=$(id)"},
  };
  for (const auto& c : cases) {
    spawned_.clear();
    device_.OpenURL(c.url);
    ASSERT_EQ(spawned_.size(), 1u) << c.url;
    // The whole argument list is compared, so an address split at its space would fail here as
    // well as a changed one.
    EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", c.opened})) << c.url;
  }
}

TEST_F(OpenUrlTest, RefusesOtherSchemesAndMalformedAddressesWithALogLine) {
  // Besides foreign schemes, the list has addresses with a known scheme but nothing behind it, a
  // missing "//", a line break and a leading dash, which a program could take for an option. The
  // length 22 is needed to keep the zero byte: 20 characters of address, the zero and the x.
  // Without it the string would end at the zero and be a valid address.
  const std::string refused[] = {
      "javascript:alert(1)",
      "file:///etc/passwd",
      "ftp://example.org/",
      "intent://scan/#Intent;end",
      "",
      "www.brevanto.com",
      "https://",
      "https:example.org",
      "market:details?id=x",
      "mailto:",
      "https://example.org/\nline",
      std::string("https://example.org/\0x", 22),
      "-https://example.org",
  };
  for (const auto& url : refused) {
    // A new capture for each address, so that exactly one line can be expected every time.
    LogCapture log("device");
    device_.OpenURL(url);
    EXPECT_TRUE(spawned_.empty()) << url;
    ASSERT_EQ(log.lines.size(), 1u) << url;
    EXPECT_NE(log.lines[0].find("not opening"), std::string::npos) << log.lines[0];
  }
}

TEST_F(OpenUrlTest, AFailedStartIsLoggedAndTheGameGoesOn) {
  // The start is refused with an error text, and OpenURL has no result to pass it on. The log line
  // is the only trace of it, and the call simply returns.
  failSpawn_ = true;
  LogCapture log("device");
  device_.OpenURL("https://www.brevanto.com/");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("No such file"), std::string::npos) << log.lines[0];
}

TEST(DesktopSpawnTest, StartsTheProgramWithoutAShell) {
  TempDir dir;
  // If a shell saw this name, `$(...)`, `;` and the quotes would act instead of naming a file.
  const std::string name = "a b;\"q\" 'r' $(touch hacked) `touch hacked2`";
  std::string error;
  // touch creates a file with the name it is given, so the file's existence under the odd name
  // proves that the name arrived as one unchanged argument.
  ASSERT_TRUE(DesktopDevice::SpawnDetached({"touch", (dir / name).string()}, error)) << error;
  // The program runs detached and nobody waits for its end, so the test looks for the file up to
  // 500 times, 10 ms apart, about 5 seconds at most.
  for (int i = 0; i < 500 && !std::filesystem::exists(dir / name); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(dir / name));
  // A command run by a shell would leave its file in the current folder; the temporary folder is
  // checked as well.
  EXPECT_FALSE(std::filesystem::exists("hacked"));
  EXPECT_FALSE(std::filesystem::exists(dir / "hacked"));

  // A program that does not exist is reported to the caller through the return value and the
  // error, even though a started one is detached.
  EXPECT_FALSE(DesktopDevice::SpawnDetached({"tarnwick-no-such-opener"}, error));
  EXPECT_NE(error.find("tarnwick-no-such-opener"), std::string::npos) << error;
}

TEST(DeviceTextsTest, ComeFromTheSettingsOrTheMachineOrTheInstalledDouble) {
  Settings& settings = Settings::Get();
  // The settings are shared by the whole process. They are reset here and again after the
  // overrides, so this test neither sees nor leaves changed values.
  settings.ResetToDefaults();
  DesktopDevice desktop([](const std::vector<std::string>&, std::string&) { return true; });
  EXPECT_EQ(desktop.AppIdentifier(), "com.brevanto.tarnwick");
  EXPECT_FALSE(desktop.DeviceModel().empty());  // derived from the machine
  EXPECT_FALSE(desktop.OperatingSystem().empty());
  ASSERT_TRUE(settings.Set("device.model", "samsung SM-A515F", nullptr));
  ASSERT_TRUE(settings.Set("device.os", "Android OS 11 / API-30", nullptr));
  // The device was made before the settings changed, so it must look them up on each call and not
  // keep what it found first.
  EXPECT_EQ(desktop.DeviceModel(), "samsung SM-A515F");
  EXPECT_EQ(desktop.OperatingSystem(), "Android OS 11 / API-30");
  settings.ResetToDefaults();

  {
    // While this object lives, the static Device functions answer from it. The block ends its life
    // before the last check, which needs no device to be installed.
    FakeDevice fake;
    fake.model = "Pixel";
    EXPECT_EQ(Device::model(), "Pixel");
    Device::OpenURL("market://details?id=com.brevanto.tarnwick");
    // The double receives the market address as the game wrote it; the rewriting to a web address
    // belongs to the desktop device.
    EXPECT_EQ(fake.openedUrls, std::vector<std::string>{"market://details?id=com.brevanto.tarnwick"});
  }
  // Without installed services nothing is opened; the address is only logged.
  LogCapture log("device");
  Device::OpenURL("https://www.brevanto.com/");
  EXPECT_EQ(log.lines.size(), 1u);
}

// --- The native shell bridge -------------------------------------------------------------

class NativeShellTest : public ServicesTest {
 protected:
  NativeShellTest() { Settings::Get().ResetToDefaults(); }
  // The quit test registers a store that is one of its local variables, so the preferences must
  // not keep pointing to it after the test.
  ~NativeShellTest() override { PlayerPrefs::SetStore(nullptr); }

  // Both hooks write into this fixture, so a shell made with them must not outlive it. The shells
  // in these tests are locals of the test body and end before the fixture does.
  NativeShell::Hooks Hooks() {
    return {[this](std::string text, float seconds) {
              toasts_.push_back({std::move(text), seconds});
            },
            [this] { ++resumes_; }};
  }

  std::vector<std::pair<std::string, float>> toasts_;
  int resumes_ = 0;
};

TEST_F(NativeShellTest, ToastPluginShowsTheTextForTheLengthCode) {
  // The shell makes its classes known for as long as it lives, so it has to exist before a Java
  // object is created by name.
  NativeShell shell(Hooks());
  {
    AndroidJavaObject toast(Setting::String("native.toast_class"));
    toast.Call("makeToast", "Video not loaded, please try again!", 1);
  }
  AndroidJavaObject(Setting::String("native.toast_class")).Call("makeToast", std::string("short"), 0);
  ASSERT_EQ(toasts_.size(), 2u);
  // The length code 1 stands for 3.5 seconds and 0 for 2 seconds. A literal and a std::string are
  // both taken as the text.
  EXPECT_EQ(toasts_[0], (std::pair<std::string, float>{"Video not loaded, please try again!", 3.5f}));
  EXPECT_EQ(toasts_[1], (std::pair<std::string, float>{"short", 2.0f}));

  // Arguments of the wrong kind or number fail visibly, naming the call.
  AndroidJavaObject toast(Setting::String("native.toast_class"));
  // Both arguments are swapped, and the message must name the method and the argument, so that a
  // wrong call can be found from the log alone.
  try {
    toast.Call("makeToast", 1, "text");
    FAIL() << "a toast with swapped arguments was accepted";
  } catch (const NativeCallError& e) {
    EXPECT_NE(std::string(e.what()).find("makeToast argument 1"), std::string::npos) << e.what();
  }
  // One argument too few, and on the next line a method the class does not have: both throw
  // instead of being ignored.
  EXPECT_THROW(toast.Call("makeToast", "text"), NativeCallError);
  EXPECT_THROW(toast.Call("makeToastLater", "text", 1), NativeCallError);
  // Still the two toasts from the start, so no refused call reached the hook.
  EXPECT_EQ(toasts_.size(), 2u);
}

TEST_F(NativeShellTest, WithoutAHookTheToastIsTheUiToolkitsToast) {
  World world;
  // Made without hooks, so the toast falls back to the game's own Toast, which needs the World
  // above.
  NativeShell shell;
  AndroidJavaObject(Setting::String("native.toast_class")).Call("makeToast", "Video not loaded, please try again!", 1);
  EXPECT_TRUE(Toast::IsShowing());
  EXPECT_EQ(Toast::text(), "Video not loaded, please try again!");
  // The toast is kept behind static functions, so it is taken down here and not left for later
  // tests.
  Toast::Hide();
}

TEST_F(NativeShellTest, QuitPluginStoresThePreferencesAndEndsTheProgram) {
  World world;
  // A store in memory that counts its flushes, which shows that the preferences were really
  // written out.
  MemoryPrefsStore store;
  PlayerPrefs::SetStore(&store);
  NativeShell shell(Hooks());

  AndroidJavaClass quitClass(Setting::String("native.quit_class"));
  // The plugin is fetched through the static Instance call, since its class cannot be constructed
  // directly.
  AndroidJavaObject plugin = quitClass.CallStatic<AndroidJavaObject>("Instance");
  ASSERT_FALSE(plugin.isNull());
  EXPECT_FALSE(world.quitRequested);
  plugin.Call("AN_Exit");
  // Exactly one flush: leaving must not lose changed preferences. The quit is only a request on
  // the world, so the test goes on running.
  EXPECT_EQ(store.FlushCount(), 1);
  EXPECT_TRUE(world.quitRequested);
}

TEST_F(NativeShellTest, HostActivityWatchesTheHomeButtonOnceTheListenerRuns) {
  NativeShell shell(Hooks());
  AndroidJavaClass host(Setting::String("native.host_activity_class"));
  AndroidJavaObject activity =
      AndroidJavaClass("com.brevanto.tarnwick.GamePlayer").GetStatic<AndroidJavaObject>("currentActivity");
  ASSERT_FALSE(activity.isNull());

  // Minimising counts only once the listener has been started with an activity, so this first one
  // must leave no trace.
  shell.OnMinimised();  // before the listener: not seen
  EXPECT_FALSE(host.CallStatic<bool>("GetIsHomeButtonPressed"));

  // A null activity is refused with an error, and the listener is then started with the real one.
  // The method name is spelled this way on the Java side of the call too and must match exactly.
  EXPECT_THROW(host.CallStatic("StartHomeButtonListner", AndroidJavaObject()), NativeCallError);
  host.CallStatic("StartHomeButtonListner", activity);
  shell.OnMinimised();
  EXPECT_TRUE(host.CallStatic<bool>("GetIsHomeButtonPressed"));
  EXPECT_TRUE(host.CallStatic<bool>("GetIsHomeButtonPressed"));  // stays until reset
  host.CallStatic("ResetIsHomeButtonPressed");
  EXPECT_FALSE(host.CallStatic<bool>("GetIsHomeButtonPressed"));

  host.CallStatic("ResumeHost");
  // The call is seen twice, by the hook and by the shell's own counter, so resumes can be counted
  // even where no hook is set.
  EXPECT_EQ(resumes_, 1);
  EXPECT_EQ(shell.resumeCalls(), 1);

  // Asking for another result type than the call gives fails instead of converting.
  EXPECT_THROW(host.CallStatic<int>("GetIsHomeButtonPressed"), NativeCallError);
}

TEST_F(NativeShellTest, UnregisteredClassesFailVisibly) {
  // Read while it is needed by both halves of the test: the same name must work while the shell
  // lives and fail after it is gone.
  const std::string toastClass = Setting::String("native.toast_class");
  // Runs a call that has to throw and checks that the error names the class. Taking the call as a
  // generic parameter lets each case pass its own lambda.
  const auto expectMissing = [](const auto& call, const std::string& className) {
    try {
      call();
      FAIL() << className << " answered without being registered";
    } catch (const NativeCallError& e) {
      EXPECT_NE(std::string(e.what()).find(className), std::string::npos) << e.what();
    }
  };
  expectMissing([] { AndroidJavaObject("com.example.Missing"); }, "com.example.Missing");
  expectMissing([] { AndroidJavaClass("com.example.Missing").CallStatic("Instance"); }, "com.example.Missing");

  {
    NativeShell shell(Hooks());
    EXPECT_TRUE(Native::IsRegistered(toastClass));
    // The quit plugin has no public constructor, the toast no static Instance.
    EXPECT_THROW(AndroidJavaObject(Setting::String("native.quit_class")), NativeCallError);
    EXPECT_THROW(AndroidJavaClass(toastClass).CallStatic<AndroidJavaObject>("Instance"), NativeCallError);
  }
  // Once the shell is gone its classes are too.
  expectMissing([&] { AndroidJavaObject toast(toastClass); }, toastClass);
  EXPECT_TRUE(toasts_.empty());
}

// --- The main-thread hand-over -----------------------------------------------------------

TEST_F(ServicesTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadAtDrain) {
  // Needs no lock although another thread posts the work: the vector is touched only when the work
  // runs, and that is on the main thread during the drain.
  std::vector<std::thread::id> ranOn;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) MainThreadQueue::Post([&] { ranOn.push_back(std::this_thread::get_id()); });
  });
  // After the join all three posts are in the queue, so the count below does not depend on timing.
  poster.join();
  EXPECT_EQ(MainThreadQueue::Pending(), 3u);
  EXPECT_TRUE(ranOn.empty());

  // Drain returns how many pieces of work it ran.
  EXPECT_EQ(MainThreadQueue::Drain(), 3u);
  ASSERT_EQ(ranOn.size(), 3u);
  for (const auto& id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(MainThreadQueue::IsMainThread());
}

TEST_F(ServicesTest, DrainRunsInOrderDefersWorkPostedMeanwhileAndSurvivesAThrow) {
  std::vector<int> order;
  LogCapture log("main-thread");
  MainThreadQueue::Post([&] {
    order.push_back(1);
    // Posted while the queue is being drained. If the same drain also ran it, work that posts
    // itself again would keep a frame from ever ending.
    MainThreadQueue::Post([&] { order.push_back(4); });  // belongs to the next frame
  });
  MainThreadQueue::Post([] { throw std::runtime_error("broken handler"); });
  MainThreadQueue::Post([&] { order.push_back(2); });

  // The work that throws is counted too, so the result is 3 although only two numbers were added.
  // The third piece still runs after the throw, and the error goes to the log.
  EXPECT_EQ(MainThreadQueue::Drain(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("broken handler"), std::string::npos);

  // Only the deferred piece is left, and it runs now.
  EXPECT_EQ(MainThreadQueue::Drain(), 1u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4}));
}

// --- The no-fill ads backend -------------------------------------------------------------

TEST_F(ServicesTest, NoFillAdsAnswersEveryLoadWithNoFillAtTheNextDrain) {
  int initialised = 0;
  // Adding the flag counts only answers that say ready, so a final 1 means there was exactly one
  // such answer.
  Ads::Initialize([&](const InitializationStatus& s) { initialised += s.ready; });

  auto interstitial = Ads::CreateInterstitial("tarnwick-interstitial-gameover");
  auto rewarded = Ads::CreateRewarded("tarnwick-rewarded");
  std::vector<std::string> events;
  // The first argument marks who is listening. This handler must never run; it is there so that an
  // unexpected load would show up in the events.
  interstitial->OnAdLoaded.Add(this, [&] { events.push_back("interstitial loaded"); });
  interstitial->OnAdFailedToLoad.Add(this, [&](const AdError& e) { events.push_back("interstitial " + e.message); });
  rewarded->OnAdFailedToLoad.Add(this, [&](const AdError& e) { events.push_back("rewarded " + e.message); });
  std::unique_ptr<AppOpenAd> appOpen;
  // The callback gets either an ad or an error. Here the error is set and the ad is null, which is
  // why appOpen is still null at the end.
  Ads::LoadAppOpenAd("tarnwick-appopen", ScreenOrientation::Portrait, AdRequest::Builder().Build(),
                     [&](std::unique_ptr<AppOpenAd> ad, const AdError* error) {
                       appOpen = std::move(ad);
                       events.push_back("app open " + (error ? error->message : std::string("filled")));
                     });
  interstitial->LoadAd(AdRequest::Builder().Build());
  rewarded->LoadAd(AdRequest::Builder().Build());

  // Nothing arrives from inside the calls.
  EXPECT_TRUE(events.empty());
  // Answers that came from inside the calls would reach the game in the middle of its own code, so
  // they have to wait for the drain.
  EXPECT_EQ(initialised, 0);

  // The answers are delivered by the main thread's drain, once.
  MainThreadQueue::Drain();
  EXPECT_EQ(initialised, 1);
  // The answers come in the order of the load calls: the app open ad was asked for first, although
  // the other two ads were created before it.
  EXPECT_EQ(events, (std::vector<std::string>{"app open no fill", "interstitial no fill", "rewarded no fill"}));
  EXPECT_EQ(appOpen, nullptr);
  EXPECT_FALSE(interstitial->IsLoaded());
  EXPECT_FALSE(rewarded->IsLoaded());
  // A second drain brings nothing more, so each load is answered once.
  MainThreadQueue::Drain();
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(ServicesTest, NoFillAdsStaysSilentForAnAdDestroyedBeforeTheAnswer) {
  // Two ways to lose an ad while its answer is on the way: one is destroyed but its object stays,
  // the other object is deleted outright.
  auto destroyed = Ads::CreateInterstitial("unit");
  auto deleted = Ads::CreateRewarded("unit");
  int failures = 0;
  destroyed->OnAdFailedToLoad.Add(this, [&](const AdError&) { ++failures; });
  deleted->OnAdFailedToLoad.Add(this, [&](const AdError&) { ++failures; });
  destroyed->LoadAd(AdRequest::Builder().Build());
  deleted->LoadAd(AdRequest::Builder().Build());
  destroyed->Destroy();
  destroyed->Destroy();  // twice is fine
  // The pending answer must not touch the deleted object or call its handlers when the queue is
  // drained below.
  deleted.reset();
  MainThreadQueue::Drain();
  EXPECT_EQ(failures, 0);
  // A destroyed ad stays silent for good: a new load on it is neither answered nor reported as a
  // failure.
  destroyed->LoadAd(AdRequest::Builder().Build());
  MainThreadQueue::Drain();
  EXPECT_EQ(failures, 0);
}

TEST_F(ServicesTest, ScriptedAdsFireOnlyWhatTheTestScripts) {
  // Replaces the ads backend for this test, so an ad is answered only when the script says so.
  ScriptedAds ads;
  auto rewarded = Ads::CreateRewarded("tarnwick-rewarded");
  std::vector<std::string> events;
  rewarded->OnAdLoaded.Add(this, [&] { events.push_back("loaded"); });
  rewarded->OnUserEarnedReward.Add(this, [&](const Reward& r) { events.push_back("reward " + r.type); });
  rewarded->OnAdClosed.Add(this, [&] { events.push_back("closed"); });
  rewarded->LoadAd(AdRequest::Builder().Build());
  // The load alone gives no events, not even a no-fill answer, because the script has not finished
  // it yet.
  MainThreadQueue::Drain();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(rewarded->IsLoaded());

  // A reference to the script's record and not to the ad, so it can still be used after the ad has
  // been deleted.
  FullScreenAdScript& script = ads.LastRewarded();
  EXPECT_EQ(script.unitId, "tarnwick-rewarded");
  EXPECT_EQ(script.loadCalls, 1);
  script.FinishLoad();
  EXPECT_TRUE(rewarded->IsLoaded());
  rewarded->Show();
  EXPECT_FALSE(rewarded->IsLoaded());  // a shown ad is not loaded any more
  // Raises the reward first and the closing after it, the order that the check below expects.
  script.WatchToEnd();
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "reward coins", "closed"}));

  rewarded.reset();
  script.Close();  // the ad is gone: nothing is raised
  EXPECT_EQ(events.size(), 3u);
}

// --- Service tasks ------------------------------------------------------------------------

TEST_F(ServicesTest, DependencyCheckContinuesOnAWorkerAndFetchCompletionOnTheMainThread) {
  // Atomic because it is set on the worker and read here. It is set last, after the status and the
  // thread id, so both are complete once it reads true.
  std::atomic<bool> continued = false;
  std::thread::id continuedOn;
  // Starts with the opposite of the expected answer, so the check fails if the continuation never
  // wrote it.
  DependencyStatus status = DependencyStatus::Available;
  RemoteServices::CheckAndFixDependenciesAsync().ContinueWith([&](const Task<DependencyStatus>& task) {
    status = task.Result();
    continuedOn = std::this_thread::get_id();
    continued = true;
  });
  // The continuation runs on the worker, so the test waits for it to go idle before it reads the
  // results.
  WorkerThread::WaitIdle();
  ASSERT_TRUE(continued);
  EXPECT_NE(continuedOn, std::this_thread::get_id());
  EXPECT_EQ(status, DependencyStatus::UnavailableOther);

  bool completed = false;
  // The task returned here stands for the continuation and not for the fetch, so it stays open
  // until the main thread has run the handler.
  Task<Done> after =
      RemoteConfig::FetchAsync(std::chrono::seconds(0)).ContinueWithOnMainThread([&](const Task<>& fetch) {
        EXPECT_TRUE(fetch.IsFaulted());
        EXPECT_EQ(fetch.Error(), "remote services are not available on this build");
        EXPECT_TRUE(MainThreadQueue::IsMainThread());
        completed = true;
      });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(after.IsCompleted());
  MainThreadQueue::Drain();
  EXPECT_TRUE(completed);
  // The fetch failed, yet this task ended well, because its handler ran to the end without
  // throwing.
  EXPECT_TRUE(after.IsCompletedSuccessfully());
}

TEST(TaskSourceTest, EndsOnceAndRunsContinuationsAttachedBeforeAndAfter) {
  TaskSource<int> source;
  Task<int> task = source.task();
  EXPECT_FALSE(task.IsCompleted());
  int before = 0, after = 0;
  // Attached before there is a result, so it has to be kept and run once the result is set.
  task.ContinueWith([&](const Task<int>& t) { before = t.Result(); });
  EXPECT_TRUE(source.SetResult(7));
  // The task has already ended with 7, so later endings are refused and change neither its result
  // nor its error.
  EXPECT_FALSE(source.SetError("late"));
  EXPECT_FALSE(source.SetCancelled());
  // Attached after the end, it still runs, with the stored result: 7 * 2 = 14.
  task.ContinueWith([&](const Task<int>& t) { after = t.Result() * 2; });
  WorkerThread::WaitIdle();
  EXPECT_EQ(before, 7);
  EXPECT_EQ(after, 14);
  EXPECT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_TRUE(task.Error().empty());
}

// --- HTTP of file:// addresses and files ------------------------------------------------

// Drives frames the way the app does: main-thread work first, then the world's frame.
void RunFramesUntil(World& world, const std::function<bool()>& done) {
  // At most 600 frames of 1/60 second, or 10 seconds of game time. Running out of frames is not
  // reported here, so the caller has to check its condition again.
  for (int i = 0; i < 600 && !done(); ++i) {
    // Waiting for the worker first means that its answers are already in the queue for this
    // frame's drain.
    WorkerThread::WaitIdle();
    MainThreadQueue::Drain();
    world.Frame(1.0 / 60);
  }
}

// The address is taken by value because the routine goes on after the call that started it has
// returned. The two pointers must stay valid until finished is set, and the request is stored
// before that.
Routine FetchInto(std::string url, HttpRequest* out, bool* finished) {
  HttpRequest request = co_await Http::Get(url);
  *out = request;
  *finished = true;
}

TEST_F(ServicesTest, ARoutineAwaitsAFileRequestWithoutBlockingFrames) {
  TempDir dir;
  WriteFileBytes(dir / "catalogue.json", "{\"GameDetails\": []}");
  World world;
  // Coroutines belong to a component, so any will do to start them; the Recorder is simply at
  // hand.
  auto* holder = CreateGameObject("Holder")->AddComponent<test::Recorder>();

  // Placeholders only: each routine puts its finished request in their place.
  HttpRequest found(std::make_shared<detail::HttpState>()), missing = found;
  bool foundDone = false, missingDone = false;
  holder->StartCoroutine(FetchInto("file://" + (dir / "catalogue.json").string(), &found, &foundDone));
  holder->StartCoroutine(FetchInto("file://" + (dir / "nothing.json").string(), &missing, &missingDone));
  // Starting the routine must not wait for the file, so nothing is done until frames have run.
  EXPECT_FALSE(foundDone);
  RunFramesUntil(world, [&] { return foundDone && missingDone; });

  ASSERT_TRUE(foundDone && missingDone);
  EXPECT_TRUE(found.succeeded());
  EXPECT_EQ(found.responseCode(), 200);
  EXPECT_EQ(found.bytes(), "{\"GameDetails\": []}");
  // A missing file is answered like a page missing on a web server, so callers can handle both in
  // the same way.
  EXPECT_EQ(missing.result(), HttpResult::ProtocolError);
  EXPECT_EQ(missing.error(), "HTTP/1.1 404 Not Found");

  // A web address still gives a request that ends, with a connection error, so a routine waiting
  // for it would not hang.
  HttpRequest web = Http::Get("https://www.brevanto.com/");
  RunFramesUntil(world, [&] { return web.isDone(); });
  EXPECT_EQ(web.result(), HttpResult::ConnectionError);
  EXPECT_EQ(web.error(), "no HTTP client on this build");
}

TEST_F(ServicesTest, FilesReplaceListAndRefuseUnsafeNames) {
  TempDir dir;
  const std::string icons = (dir / "Resources/Icons").string();
  std::string error;
  // Creates the missing parent folder as well, and accepts a slash at the end of the path.
  ASSERT_TRUE(Files::CreateFolder(icons + "/", &error)) << error;
  ASSERT_TRUE(Files::WriteAllBytes(icons + "/b.jpg", "old", &error)) << error;
  ASSERT_TRUE(Files::WriteAllBytes(icons + "/b.jpg", "new", &error)) << error;
  ASSERT_TRUE(Files::WriteAllBytes(icons + "/a.jpg", "a", &error)) << error;
  ASSERT_TRUE(Files::WriteAllBytes(icons + "/notes.txt", "n", &error)) << error;
  std::string bytes;
  ASSERT_TRUE(Files::ReadAllBytes(icons + "/b.jpg", bytes, &error));
  EXPECT_EQ(bytes, "new");
  // The result has full paths in name order, although b.jpg was written first, and the pattern
  // leaves out notes.txt.
  EXPECT_EQ(Files::ListFiles(icons, "*.jpg"), (std::vector<std::string>{icons + "/a.jpg", icons + "/b.jpg"}));
  EXPECT_TRUE(Files::ListFiles(icons + "/missing", "*").empty());
  // Writing does not create a missing folder; it fails and says why.
  EXPECT_FALSE(Files::WriteAllBytes(icons + "/missing/x.jpg", "x", &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(Files::DeleteFile(icons + "/a.jpg", &error));
  EXPECT_TRUE(Files::DeleteFile(icons + "/a.jpg", &error));  // already gone is fine
  EXPECT_FALSE(Files::FileExists(icons + "/a.jpg"));

  for (const char* ok : {"bottle_smash", "Game Name 2", "icon.v2"}) EXPECT_TRUE(Files::IsSafeFileName(ok)) << ok;
  // Refused are the empty name, the two dot names, anything with a slash or backslash, hidden
  // names and line breaks. Such names could leave the intended folder or be hard to see in it.
  for (const char* bad : {"", ".", "..", "../secrets", "a/b", "a\\b", ".hidden", "a\nb"})
    EXPECT_FALSE(Files::IsSafeFileName(bad)) << bad;
}

TEST(PictureCodecTest, JpegRoundTripKeepsSizeAndColour) {
  Picture picture;
  picture.width = 16;
  picture.height = 8;
  // 16 * 8 pixels of four bytes each, 512 bytes in all, filled with one colour so that any pixel
  // can stand for the whole picture.
  for (int i = 0; i < picture.width * picture.height; ++i) picture.rgba.insert(picture.rgba.end(), {200, 40, 90, 255});
  std::string jpeg, error;
  ASSERT_TRUE(PictureCodec::EncodeJpeg(picture, 75, jpeg, &error)) << error;
  ASSERT_GE(jpeg.size(), 4u);
  // A JPEG stream starts with the bytes FF D8. The cast is needed because char may be signed, and
  // FF would then compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);

  Picture back;
  ASSERT_TRUE(PictureCodec::DecodeJpeg(jpeg, back, &error)) << error;
  EXPECT_EQ(back.width, 16);
  EXPECT_EQ(back.height, 8);
  // JPEG stores no alpha, but the decoded picture must have four bytes a pixel again for the sizes
  // to match.
  ASSERT_EQ(back.rgba.size(), picture.rgba.size());
  // JPEG is lossy, so each colour channel may be off by up to 8.
  EXPECT_NEAR(back.rgba[0], 200, 8);
  EXPECT_NEAR(back.rgba[1], 40, 8);
  EXPECT_NEAR(back.rgba[2], 90, 8);

  EXPECT_FALSE(PictureCodec::DecodeJpeg("not a picture", back, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tw

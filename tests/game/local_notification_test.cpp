// The repeating reminder notification in the running game: scheduled from the scene's title
// and text at each start, left running when the badge shows it fired since the last start,
// and the banner address on the content server.
#include <gtest/gtest.h>

#include "support/RemoteServicesFixture.h"

namespace tw::test {
namespace {

using namespace std::chrono_literals;

// Starts the home scene on a clock the tests control and reads back from the desktop notification
// service what that start scheduled. OpenOn sets the content address, StartAndInitialize runs the
// scene past its delayed set-up, and the tests then look at the schedule entry, the badge number
// and the log. Cases about a later start move clock_ forward and call Restart before
// StartAndInitialize; schedule and badge are expected to outlive that restart. A counting backend
// placed in front of the real service covers calls that leave no trace in the schedule.
class LocalNotificationTest : public RemoteServicesFixture {
 protected:
  // Starts the home screen and waits past the 0.1 s before the notification is set up.
  void StartAndInitialize(LocalNotification::State1 firstTrigger = LocalNotification::State1::thirtyMinutes) {
    Start(Scenes::Home);
    // Waits only until the instance exists, so the trigger below is in place before the delayed
    // set-up reads it; set after the 12 frames, it would miss the schedule already made.
    ASSERT_TRUE(FramesUntil([] { return static_cast<bool>(LocalNotification::instance); }, 10));
    LocalNotification::instance->firstTriggerInSecond = firstTrigger;
    // At 1/60 s a frame, 12 frames are 0.2 s, past the 0.1 s delay.
    Frames(12);
  }
  // Asks the session on each call, so code after a Restart does not lean on a reference taken
  // before it.
  DesktopNotifications& service() { return session_.notifications(); }
};

TEST_F(LocalNotificationTest, FreshInstallSchedulesTheScenesNotification) {
  OpenOn(ContentUrl());
  StartAndInitialize();
  const ScheduledNotification* n = service().Find(LocalNotification::ScheduledNotificationId);
  ASSERT_NE(n, nullptr) << log_.Text();
  EXPECT_EQ(n->request.fireInSeconds, 1800);
  EXPECT_EQ(n->request.repeatSeconds, 86400);
  // The due time counts from kStart: 30 minutes are 1800 s, and the fraction of a second spent in
  // frames does not show in it.
  EXPECT_EQ(n->nextFire, kStart + 1800);
  EXPECT_EQ(n->request.title, "The bottles are back!");
  EXPECT_EQ(n->request.text, "Your slingshot is loaded. Come back and clear the next level.");
  EXPECT_EQ(n->request.profile, "default");
  EXPECT_EQ(n->request.badgeNumber, 1);
  EXPECT_EQ(n->request.userData.at("image_url"),
            ContentUrl() + "/games/android/notificationbanner/com.brevanto.tarnwick.webp");
  // The request carries badge number 1, but that number is applied when the notification fires,
  // not when it is scheduled.
  EXPECT_EQ(service().GetBadgeNumber(), 0);
}

// Needs no scene: BannerUserData is called on the class and builds the address from the configured
// base.
TEST_F(LocalNotificationTest, BannerAddressIsOnTheContentServer) {
  OpenOn("https://content.brevanto.com");
  EXPECT_EQ(LocalNotification::BannerUserData().at("image_url"),
            "https://content.brevanto.com/games/android/notificationbanner/com.brevanto.tarnwick.webp");
}

TEST(LocalNotificationSeconds, EnumerationsStandForTheirSecondsAndAnythingElseForZero) {
  using L = LocalNotification;
  EXPECT_EQ(L::Seconds(L::State1::thirtyMinutes), 1800);
  EXPECT_EQ(L::Seconds(L::State1::twoMinute), 120);
  EXPECT_EQ(L::Seconds(L::State1::fiveMinute), 300);
  // The casts make values that no enumerator has, to show that an unknown setting gives 0 seconds.
  EXPECT_EQ(L::Seconds(static_cast<L::State1>(7)), 0);
  EXPECT_EQ(L::Seconds(L::State2::oneDay), 86400);
  EXPECT_EQ(L::Seconds(L::State2::oneMinute), 60);
  EXPECT_EQ(L::Seconds(L::State2::twoMinute), 120);
  EXPECT_EQ(L::Seconds(static_cast<L::State2>(-1)), 0);
}

TEST_F(LocalNotificationTest, FiredWhileClosedForLongerThanTheFirstTriggerShowsAsBadgeOne) {
  OpenOn(ContentUrl());
  StartAndInitialize(LocalNotification::State1::twoMinute);
  const ScheduledNotification* first = service().Find(2);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->request.fireInSeconds, 120);

  // 180 s pass against a trigger of 120 s, so exactly one firing falls in the closed time; the
  // next is a day off.
  clock_.Advance(3min);  // the game stays closed past the first trigger
  Restart();
  EXPECT_EQ(service().GetBadgeNumber(), 1) << "the badge is up before the game looks";
  StartAndInitialize(LocalNotification::State1::twoMinute);
  EXPECT_EQ(service().GetBadgeNumber(), 0) << "the start clears the badge";
  // Looked up again, because the pointer found before the restart may no longer be valid.
  const ScheduledNotification* kept = service().Find(2);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->scheduledAt, kStart) << "badge 1 leaves the running schedule alone";
  // One repeat after the first firing. Had this start scheduled anew, the value would be kStart +
  // 180 + 120 instead.
  EXPECT_EQ(kept->nextFire, kStart + 120 + 86400);
  EXPECT_TRUE(log_.Contains("fired since the last start")) << log_.Text();
}

// The badge the service shows when the game starts, and whether the start schedules anew.
struct BadgeCase {
  const char* name;
  int badge;
  // True when the start is expected to replace the schedule, which shows as a later scheduledAt.
  bool reschedules;
};

class BadgeAtStartTest : public LocalNotificationTest, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(BadgeAtStartTest, DecidesWhetherToScheduleAgain) {
  OpenOn(ContentUrl());
  StartAndInitialize();
  ASSERT_TRUE(service().IsScheduled(2));
  // Sets the badge by hand, so each case is about the number alone; the 10 minutes that follow
  // stay short of the 30-minute trigger and nothing fires.
  service().SetBadgeNumber(GetParam().badge);
  clock_.Advance(10min);
  Restart();
  StartAndInitialize();
  ASSERT_TRUE(service().IsScheduled(2));
  // A new schedule carries the time of the second start, 10 minutes or 600 s after kStart; a kept
  // one still carries kStart.
  EXPECT_EQ(service().Find(2)->scheduledAt, GetParam().reschedules ? kStart + 600 : kStart);
  EXPECT_EQ(service().GetBadgeNumber(), 0);
}

INSTANTIATE_TEST_SUITE_P(Badges, BadgeAtStartTest,
                         ::testing::Values(BadgeCase{"One", 1, false}, BadgeCase{"Zero", 0, true},
                                           BadgeCase{"Two", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalNotificationTest, SecondCopyRemovesItselfWithoutScheduling) {
  OpenOn(ContentUrl());
  StartAndInitialize();
  // Moves the clock so that a second schedule would be stamped kStart + 60 and could be told from
  // the first.
  clock_.Advance(1min);
  Ref<GameObject> copy = Instantiate(LocalNotification::instance->gameObject());
  Frames(12);
  // The Ref turns false once its object is destroyed, which is how the test sees the copy remove
  // itself.
  EXPECT_FALSE(copy);
  EXPECT_EQ(service().Find(2)->scheduledAt, kStart) << "the copy must not schedule again";
}

// Counts what the game asks of the notification service, and otherwise passes it on.
class CountingNotifications final : public NotificationsBackend {
 public:
  // Installs itself as the backend for its own lifetime; the destructor hands the real one back,
  // so later calls do not reach a dead object.
  explicit CountingNotifications(NotificationsBackend& real) : real_(real) { LocalNotifications::SetBackend(this); }
  ~CountingNotifications() override { LocalNotifications::SetBackend(&real_); }
  bool Initialize(bool a, int b, bool c) override { return real_.Initialize(a, b, c); }
  void RegisterChannel(const NotificationChannel& c) override { real_.RegisterChannel(c); }
  void HideAllShown() override {
    ++hides;
    real_.HideAllShown();
  }
  int GetBadgeNumber() override { return real_.GetBadgeNumber(); }
  void SetBadgeNumber(int n) override { real_.SetBadgeNumber(n); }
  bool Schedule(const LocalNotificationRequest& r) override {
    ++schedules;
    return real_.Schedule(r);
  }
  void Cancel(int id) override { real_.Cancel(id); }
  void CancelAll() override { real_.CancelAll(); }
  bool IsScheduled(int id) override { return real_.IsScheduled(id); }
  std::optional<OpenedNotification> LastOpened() override { return real_.LastOpened(); }

  int hides = 0;
  int schedules = 0;

 private:
  // Not owned, and must outlive this object, since the destructor installs it again.
  NotificationsBackend& real_;
};

TEST_F(LocalNotificationTest, EveryCopyHidesShownNotificationsButOnlyTheFirstSchedules) {
  OpenOn(ContentUrl());
  CountingNotifications counting(service());
  StartAndInitialize();
  EXPECT_EQ(counting.hides, 1);
  EXPECT_EQ(counting.schedules, 1);
  Ref<GameObject> copy = Instantiate(LocalNotification::instance->gameObject());
  Frames(12);
  EXPECT_FALSE(copy);
  EXPECT_EQ(counting.hides, 2) << "the copy hides shown notifications at its creation";
  EXPECT_EQ(counting.schedules, 1) << "and schedules nothing";
}

TEST_F(LocalNotificationTest, DueWhileRunningIsShownAndSetsTheBadge) {
  OpenOn(ContentUrl());
  StartAndInitialize(LocalNotification::State1::twoMinute);
  // The game keeps running here, so the firing must be noticed by its own frames; up to 120 of
  // them, 2 s, are allowed for that.
  clock_.Advance(2min);
  ASSERT_TRUE(FramesUntil([&] { return service().shownCount() == 1; }, 120)) << log_.Text();
  EXPECT_TRUE(log_.Contains("notification 2 is due: \"The bottles are back!\"")) << log_.Text();
  EXPECT_EQ(service().GetBadgeNumber(), 1);
}

}  // namespace
}  // namespace tw::test

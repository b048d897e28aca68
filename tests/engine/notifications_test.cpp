// The desktop's local-notification service: the schedule and badge in the preference
// database, what fell due while the game was closed, and due notifications shown with their
// banner while it runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/sim/DesktopNotifications.h"
#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/ServiceClock.h"
#include "engine/sim/WorkerThread.h"
#include "engine/sqlite/SqliteNotificationStore.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace tw {
namespace {

using namespace std::chrono_literals;

// Keeps what the service would have put on the desktop.
class RecordingPresenter final : public NotificationPresenter {
 public:
  // The service owns the presenter and destroys it with itself, so the records go into the
  // fixture's variables. They outlast each service, and a test that opens several runs collects
  // them all in one place.
  explicit RecordingPresenter(std::vector<ShownNotification>* shown, int* hides) : shown_(shown), hides_(hides) {}
  void Show(const ShownNotification& n) override { shown_->push_back(n); }
  void HideAll() override { ++*hides_; }

 private:
  std::vector<ShownNotification>* shown_;
  int* hides_;
};

// A fixed start lets the expected times be written as sums from it.
constexpr long long kStart = 1'800'000'000;  // seconds since 1970

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  // The manual clock has to be in place before Open, so that the service never sees real time in
  // these tests.
  DesktopNotificationsTest() { clock_.Install(); }
  ~DesktopNotificationsTest() override {
    // Waiting comes before clearing: a worker job still running could post to the queue after it
    // was emptied and leave a callback for the next test.
    WorkerThread::WaitIdle();
    MainThreadQueue::Clear();
  }

  // A service on the test's database, as a new run of the game opens it.
  std::unique_ptr<DesktopNotifications> Open() {
    std::string error;
    // Every call opens the same file, so a later service finds what an earlier one stored.
    auto store = SqliteNotificationStore::Open(data_ / "prefs.db", &error);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(store) << error;
    return std::make_unique<DesktopNotifications>(std::move(store),
                                                  std::make_unique<RecordingPresenter>(&shown_, &hides_));
  }
  // The first number is the delay until the first firing, the second the interval after it; an
  // interval of 0 makes a one-off. The id is always 2, the one the tests look up.
  static LocalNotificationRequest Reminder(long long first, long long every) {
    LocalNotificationRequest r;
    r.id = 2;
    r.title = "The bottles are back!";
    r.text = "Come back";
    r.fireInSeconds = first;
    r.repeatSeconds = every;
    r.badgeNumber = 1;
    return r;
  }
  // Each round lets worker jobs finish, runs what they posted to the main thread, then polls the
  // service. The manual clock does not move here, so only what is already due can appear. After
  // 500 rounds it gives up, and the caller's size check fails.
  void PollUntilShown(DesktopNotifications& service, std::size_t count) {
    for (int i = 0; i < 500 && shown_.size() < count; ++i) {
      WorkerThread::WaitIdle();
      MainThreadQueue::Drain();
      service.Poll();
    }
  }

  TempDir data_;
  ManualServiceClock clock_{ServiceClock::FromUnixSeconds(kStart)};
  std::vector<ShownNotification> shown_;
  int hides_ = 0;
};

TEST_F(DesktopNotificationsTest, FellDueWhileClosedShowsAsTheBadgeAtTheNextStart) {
  {
    // The inner scope ends the first run: the service is gone before the clock moves, so the
    // firing falls into the closed time.
    auto service = Open();
    ASSERT_TRUE(service->Schedule(Reminder(120, 86400)));
  }
  clock_.Advance(121s);
  auto service = Open();
  EXPECT_EQ(service->GetBadgeNumber(), 1);
  EXPECT_TRUE(shown_.empty()) << "what fired while the game was closed is not shown late";
  const ScheduledNotification* n = service->Find(2);
  ASSERT_NE(n, nullptr) << "a repeating notification stays scheduled";
  EXPECT_EQ(n->scheduledAt, kStart);
  // 120 s to the first firing plus one day puts the next one 86520 s after the start, counted from
  // the original schedule and not from the reopening at 121 s.
  EXPECT_EQ(n->nextFire, kStart + 120 + 86400);
}

TEST_F(DesktopNotificationsTest, ClosedForLessThanTheFirstTriggerLeavesTheBadgeAlone) {
  {
    auto service = Open();
    ASSERT_TRUE(service->Schedule(Reminder(120, 86400)));
  }
  // One second short of the first firing at 120 s.
  clock_.Advance(119s);
  EXPECT_EQ(Open()->GetBadgeNumber(), 0);
}

TEST_F(DesktopNotificationsTest, FiringsMissedOverDaysCountOnceAndTheScheduleKeepsItsRhythm) {
  {
    auto service = Open();
    ASSERT_TRUE(service->Schedule(Reminder(1800, 86400)));
  }
  // The clock lands 261005 s after the start. Firings at 1800, 88200, 174600 and 261000 s were
  // missed, yet the badge becomes 1, not 4. The next firing is at 347400 s, which keeps the
  // original time of day.
  clock_.Advance(std::chrono::seconds(1800 + 3 * 86400 + 5));
  auto service = Open();
  EXPECT_EQ(service->GetBadgeNumber(), 1);
  EXPECT_EQ(service->Find(2)->nextFire, kStart + 1800 + 4 * 86400);
}

TEST_F(DesktopNotificationsTest, BadgeAndScheduleOutliveTheRun) {
  {
    auto service = Open();
    // The reminder carries badge 1, so reading 3 back shows that scheduling alone does not touch
    // the badge.
    service->SetBadgeNumber(3);
    ASSERT_TRUE(service->Schedule(Reminder(300, 60)));
  }
  auto service = Open();
  EXPECT_EQ(service->GetBadgeNumber(), 3);
  ASSERT_TRUE(service->IsScheduled(2));
  EXPECT_EQ(service->Find(2)->request.title, "The bottles are back!");
  service->Cancel(2);
  // The first service is still open here, so the cancellation must reach the database at once and
  // not when the service closes.
  EXPECT_FALSE(Open()->IsScheduled(2));
}

TEST_F(DesktopNotificationsTest, DueWhileRunningIsShownWithItsBannerAndSetsTheBadge) {
  auto service = Open();
  LocalNotificationRequest r = Reminder(60, 120);
  // Adjacent string literals are joined by the compiler, so TW_SOURCE_CONTENT has to be a literal
  // itself.
  r.userData["image_url"] = "file://" TW_SOURCE_CONTENT "/games/android/notificationbanner/com.brevanto.tarnwick.webp";
  ASSERT_TRUE(service->Schedule(r));
  service->Poll();
  EXPECT_TRUE(shown_.empty());

  // Exactly at the first trigger: a notification is due when its time is reached, not only once it
  // has passed.
  clock_.Advance(60s);
  PollUntilShown(*service, 1);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].id, 2);
  EXPECT_EQ(shown_[0].title, "The bottles are back!");
  EXPECT_EQ(shown_[0].banner.width, 720) << "the banner is the content server's picture";
  EXPECT_EQ(shown_[0].banner.height, 360);
  EXPECT_EQ(service->GetBadgeNumber(), 1);

  // Time is now 179 s, one second before the repeat at 60 + 120 = 180 s; the next step reaches it.
  clock_.Advance(119s);
  service->Poll();
  EXPECT_EQ(shown_.size(), 1u);
  clock_.Advance(1s);
  PollUntilShown(*service, 2);
  EXPECT_EQ(shown_.size(), 2u) << "it repeats at its interval";
}

TEST_F(DesktopNotificationsTest, MissingBannerStillShowsTheNotification) {
  LogCapture log;
  auto service = Open();
  // Due at once and never repeated.
  LocalNotificationRequest r = Reminder(0, 0);
  r.userData["image_url"] = "file://" + (data_ / "no-such-banner.webp").string();
  ASSERT_TRUE(service->Schedule(r));
  PollUntilShown(*service, 1);
  ASSERT_EQ(shown_.size(), 1u);
  // The failed picture leaves the banner without pixels, and the notification goes out all the
  // same.
  EXPECT_TRUE(shown_[0].banner.rgba.empty());
  EXPECT_TRUE(log.Contains("no banner from")) << log.Text();
  EXPECT_FALSE(service->IsScheduled(2)) << "a one-off notification is done once shown";
}

TEST_F(DesktopNotificationsTest, HideAllShownReachesThePresenter) {
  auto service = Open();
  service->HideAllShown();
  EXPECT_EQ(hides_, 1);
}

// Each case spoils one field of a reminder that is otherwise accepted, so the refusal can come
// only from that field. The last member is a piece of the log message that must name the offending
// value.
struct RefusedCase {
  const char* name;
  std::function<void(LocalNotificationRequest&)> change;
  const char* why;
};

class RefusedScheduleTest : public DesktopNotificationsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedScheduleTest, IsNotScheduled) {
  LogCapture log;
  auto service = Open();
  LocalNotificationRequest r = Reminder(120, 86400);
  GetParam().change(r);
  EXPECT_FALSE(service->Schedule(r));
  EXPECT_FALSE(service->IsScheduled(2));
  EXPECT_TRUE(log.Contains(GetParam().why)) << log.Text();
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedScheduleTest,
    ::testing::Values(RefusedCase{"UnknownProfile", [](auto& r) { r.profile = "news"; }, "no profile \"news\""},
                      RefusedCase{"NegativeFirstTrigger", [](auto& r) { r.fireInSeconds = -1; },
                                  "first firing in -1 s"},
                      RefusedCase{"NegativeInterval", [](auto& r) { r.repeatSeconds = -60; }, "interval of -60 s"},
                      RefusedCase{"HugeBadge", [](auto& r) { r.badgeNumber = 100000; }, "badge 100000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopNotificationsTest, DamagedRowIsLeftOutWithAWarning) {
  {
    auto service = Open();
    ASSERT_TRUE(service->Schedule(Reminder(120, 86400)));
  }
  // Schedule refuses a negative interval, as the cases above show, so the bad row can only be made
  // by writing to the database directly.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data_ / "prefs.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE notification_schedule SET repeat_seconds = -5", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Capture begins just before reopening, so the warning found comes from reading the damaged row.
  LogCapture log;
  EXPECT_FALSE(Open()->IsScheduled(2));
  EXPECT_TRUE(log.Contains("scheduled notification 2")) << log.Text();
}

}  // namespace
}  // namespace tw

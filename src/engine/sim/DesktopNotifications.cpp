/*
 * Keeps scheduled notifications in memory, mirrors changes of the schedule and badge to a store,
 * and hands due ones to a presenter. The constructor loads the stored state and runs TakeDue once
 * without showing anything; after that, Poll drives the work. TakeDue moves the schedule on and
 * commits it, then Present shows a notification at once or parks it in banners_ while its picture
 * is fetched. A parked one lives only in memory, and a later Poll shows it with or without the
 * picture.
 */
#include "engine/sim/DesktopNotifications.h"

#include <algorithm>
#include <cctype>

#include "engine/sim/ServiceClock.h"
#include "platform/format.h"
#include "platform/log.h"

namespace tw {
namespace {

constexpr std::string_view kSubsystem = "notifications";

long long Now() { return ServiceClock::ToUnixSeconds(ServiceClock::Now()); }

bool IsFetchableAddress(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  return starts("https://") || starts("http://") || starts("file:///");
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::unique_ptr<NotificationStore> store,
                                           std::unique_ptr<NotificationPresenter> presenter)
    : store_(std::move(store)), presenter_(std::move(presenter)) {
  channels_["default"] = NotificationChannel{"default", "Default", "Reminders of the game"};
  state_ = store_->Load();
  // What fell due while the game was closed was never on this screen: only its badge remains.
  for (const ScheduledNotification& due : TakeDue(Now()))
    Log::Info(kSubsystem,
              Format("notification {} fell due while the game was closed; badge {}", due.request.id, state_.badge));
}

bool DesktopNotifications::Initialize(bool, int, bool) { return true; }

void DesktopNotifications::RegisterChannel(const NotificationChannel& channel) {
  if (channel.id.empty()) {
    Log::Warning(kSubsystem, "a notification profile needs an id");
    return;
  }
  // Registering an id again replaces the earlier channel, "default" included.
  channels_[channel.id] = channel;
}

void DesktopNotifications::HideAllShown() { presenter_->HideAll(); }

void DesktopNotifications::SetBadgeNumber(int number) {
  // Out-of-range numbers are pulled to the nearest limit, so -3 clears the badge.
  state_.badge = std::clamp(number, 0, NotificationLimits::kMaxBadge);
  store_->Commit({}, {}, state_.badge);
}

bool DesktopNotifications::Schedule(const LocalNotificationRequest& request) {
  std::string why;
  if (!IsUsableRequest(request, why)) {
    Log::Warning(kSubsystem, Format("notification {} not scheduled: {}", request.id, why));
    return false;
  }
  if (channels_.find(request.profile) == channels_.end()) {
    Log::Warning(kSubsystem, Format("notification {} not scheduled: no profile \"{}\"", request.id, request.profile));
    return false;
  }
  const long long now = Now();
  ScheduledNotification n{request, now, now + request.fireInSeconds};
  // A request with an id already scheduled replaces the old one and its times start again from
  // now: at 1000 with a delay of 60, it fires at 1060.
  state_.schedule[request.id] = n;
  Log::Info(kSubsystem, Format("notification {} scheduled in {} s, every {} s", request.id, request.fireInSeconds,
                               request.repeatSeconds));
  return store_->Commit({n}, {}, std::nullopt);
}

void DesktopNotifications::Cancel(int id) {
  // An id that is not scheduled erases nothing, and the store is left alone.
  if (state_.schedule.erase(id)) store_->Commit({}, {id}, std::nullopt);
}

void DesktopNotifications::CancelAll() {
  std::vector<int> ids;
  // The ids are gathered before the schedule is cleared, because the store is told which entries
  // to drop.
  for (const auto& [id, n] : state_.schedule) ids.push_back(id);
  state_.schedule.clear();
  if (!ids.empty()) store_->Commit({}, ids, std::nullopt);
}

const ScheduledNotification* DesktopNotifications::Find(int id) const {
  const auto it = state_.schedule.find(id);
  return it == state_.schedule.end() ? nullptr : &it->second;
}

std::vector<ScheduledNotification> DesktopNotifications::TakeDue(long long now) {
  std::vector<ScheduledNotification> due, kept;
  std::vector<int> finished;
  for (auto it = state_.schedule.begin(); it != state_.schedule.end();) {
    ScheduledNotification& n = it->second;
    if (n.nextFire > now) {
      ++it;
      continue;
    }
    // Copied before nextFire moves, so the caller sees the time at which this firing fell due.
    due.push_back(n);
    // A badge number of 0 leaves the badge as it is; among several due at once, the last one
    // visited with a positive number wins.
    if (n.request.badgeNumber > 0) state_.badge = n.request.badgeNumber;
    // With nextFire 100, a repeat of 60 and now 250, the step is (150 / 60 + 1) * 60 = 180, giving
    // 280, the first firing after now.
    const long long every = n.request.repeatSeconds;
    if (every <= 0) {
      finished.push_back(it->first);
      it = state_.schedule.erase(it);
      continue;
    }
    // Firings missed while the game was closed (or the machine asleep) count once.
    n.nextFire += ((now - n.nextFire) / every + 1) * every;
    kept.push_back(n);
    ++it;
  }
  // One commit covers the whole batch. Without the check, Poll would write to the store on every
  // call.
  if (!due.empty()) store_->Commit(kept, finished, state_.badge);
  return due;
}

void DesktopNotifications::Present(const ScheduledNotification& due, long long now) {
  ShownNotification shown{due.request.id, due.request.title, due.request.text, {}};
  const auto image = due.request.userData.find("image_url");
  if (image != due.request.userData.end() && IsFetchableAddress(image->second)) {
    // The deadline is fixed here, when the fetch starts; shown has been moved from, so nothing
    // below may use it.
    banners_.push_back({std::move(shown), Http::GetPicture(image->second), now + kBannerTimeoutSeconds});
    return;
  }
  if (image != due.request.userData.end())
    Log::Warning(kSubsystem,
                 Format("notification {}: the banner address is not an http, https or file address", due.request.id));
  presenter_->Show(shown);
  ++shown_;
}

void DesktopNotifications::Poll() {
  const long long now = Now();
  for (const ScheduledNotification& due : TakeDue(now)) Present(due, now);
  for (auto it = banners_.begin(); it != banners_.end();) {
    HttpRequest& request = it->request;
    // A finished request is taken even after its deadline; only an unfinished one can time out.
    if (!request.isDone() && now < it->deadline) {
      ++it;
      continue;
    }
    ShownNotification& shown = it->notification;
    const Picture& picture = request.picture();
    if (!request.isDone()) {
      request.Abort();
      Log::Warning(kSubsystem, Format("notification {}: the banner did not arrive in time", shown.id));
    } else if (!request.succeeded()) {
      Log::Warning(kSubsystem,
                   Format("notification {}: no banner from {}: {}", shown.id, request.url(), request.error()));
    } else if (picture.width > kMaxBannerSide || picture.height > kMaxBannerSide) {
      Log::Warning(kSubsystem,
                   Format("notification {}: the banner is larger than {} pixels a side", shown.id, kMaxBannerSide));
    } else {
      shown.banner = picture;
    }
    // Each outcome above ends here, so a failed fetch costs the picture and not the notification.
    // It must come before the erase, since shown refers into the element.
    presenter_->Show(shown);
    ++shown_;
    it = banners_.erase(it);
  }
}

}  // namespace tw

/*
 * Runs at most one dependency check and one fetch of the configuration document at a time, each
 * held in an optional with its request, task and deadline. CheckDependencies and Fetch only start
 * work or answer at once; Poll must be called regularly, as it alone notices answers and timeouts
 * and ends the pending tasks. A good fetch fills fetched_, which readers don't see until Activate
 * copies it to active_, the map GetValue reads.
 */
#include "engine/sim/ContentRemoteConfig.h"

#include <cassert>
#include <cctype>

#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/RemoteConfigDocument.h"
#include "engine/sim/ServiceClock.h"
#include "engine/sim/WorkerThread.h"
#include "platform/format.h"
#include "platform/log.h"

namespace tw {
namespace {

constexpr std::string_view kSubsystem = "remote";
constexpr long kTooManyRequests = 429;

// Only the address is lowered, so the scheme passed in must be lower case already.
bool HasScheme(std::string_view url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return true;
}

bool IsUsableAddress(std::string_view url) {
  return HasScheme(url, "file:///") || HasScheme(url, "http://") || HasScheme(url, "https://");
}

// The status ends on the worker thread, as the platform's dependency checks do.
Task<DependencyStatus> EndOnWorker(TaskSource<DependencyStatus> source, DependencyStatus status) {
  // The lambda holds its own copy of the source, which completes the same task that is returned
  // below.
  WorkerThread::Run([source, status]() mutable { source.SetResult(status); });
  return source.task();
}

}  // namespace

ContentRemoteConfig::ContentRemoteConfig(Options options) : options_(std::move(options)) {
  std::string base = options_.contentBaseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  documentUrl_ = base + "/remote_config.json";
  addressUsable_ = IsUsableAddress(base);
}

ContentRemoteConfig::~ContentRemoteConfig() {
  // Whoever still waits on these tasks gets a cancelled result instead of waiting for a Poll that
  // won't come.
  if (check_) check_->source.SetCancelled();
  if (fetch_) {
    fetch_->request.Abort();
    fetch_->source.SetCancelled();
  }
}

Task<DependencyStatus> ContentRemoteConfig::CheckDependencies() {
  assert(MainThreadQueue::IsMainThread() && "ContentRemoteConfig: start the dependency check on the main thread");
  TaskSource<DependencyStatus> source;
  if (!addressUsable_) {
    Log::Warning(kSubsystem,
                 Format("the content address of {} is not a file://, http:// or https:// address", documentUrl_));
    return EndOnWorker(source, DependencyStatus::UnavailableInvalid);
  }
  if (check_) return check_->source.task();  // one check at a time: the same answer
  check_.emplace(PendingCheck{Http::Get(documentUrl_), source, ServiceClock::Now() + options_.requestTimeout});
  return source.task();
}

void ContentRemoteConfig::FinishCheck(PendingCheck& check, bool answered) {
  const HttpRequest& request = check.request;
  // Being done isn't enough: a request that ended without any status, such as a failed connection,
  // has code 0 or less and counts as unavailable.
  if (answered && request.responseCode() > 0) {
    EndOnWorker(check.source, DependencyStatus::Available);
    return;
  }
  Log::Warning(kSubsystem, Format("the content server does not answer at {}: {}", documentUrl_,
                                  answered ? request.error() : std::string("no answer in time")));
  EndOnWorker(check.source, DependencyStatus::UnavailableOther);
}

Task<> ContentRemoteConfig::Fetch(std::chrono::seconds cacheExpiration) {
  assert(MainThreadQueue::IsMainThread() && "ContentRemoteConfig: fetch from the main thread");
  ++fetchCalls_;
  // The order of these tests matters. A running fetch is shared first, then a fresh enough result
  // is reused even during a throttle, and only then can the throttle or a bad address fail the
  // call.
  if (fetch_) return fetch_->source.task();
  const auto now = ServiceClock::Now();
  // With an expiration of 3600 s, a fetch at 12:00 still serves a call at 12:30 without a request.
  // Zero skips the cache, and hasFetched_ keeps an unset fetchTime from being compared.
  if (cacheExpiration.count() > 0 && hasFetched_ && now - info_.fetchTime < cacheExpiration) {
    info_.lastFetchStatus = LastFetchStatus::Success;
    return Task<>::FromResult(Done{});
  }
  TaskSource<> source;
  if (now < info_.throttledEndTime) {
    Fail(source, FetchFailureReason::Throttled, "fetch throttled until " + FormatLocalTime(info_.throttledEndTime));
    return source.task();
  }
  if (!addressUsable_) {
    Fail(source, FetchFailureReason::Error, "the content address is not usable: " + documentUrl_);
    return source.task();
  }
  ++fetchRequests_;
  // Info() reports Pending from here until FinishFetch settles the outcome.
  info_.lastFetchStatus = LastFetchStatus::Pending;
  fetch_.emplace(PendingFetch{Http::Get(documentUrl_), source, now + options_.requestTimeout});
  return source.task();
}

void ContentRemoteConfig::Fail(TaskSource<>& source, FetchFailureReason reason, std::string error) {
  // The record is updated before the task faults, so code that runs on the error already reads the
  // right status and reason.
  info_.lastFetchStatus = LastFetchStatus::Failure;
  info_.lastFetchFailureReason = reason;
  Log::Warning(kSubsystem, error);
  source.SetError(std::move(error));
}

void ContentRemoteConfig::FinishFetch(PendingFetch& fetch, bool timedOut) {
  HttpRequest& request = fetch.request;
  const auto now = ServiceClock::Now();
  if (timedOut) {
    request.Abort();
    Fail(fetch.source, FetchFailureReason::Error,
         Format("no answer from {} within {} s", documentUrl_, options_.requestTimeout.count()));
    return;
  }
  if (request.responseCode() == kTooManyRequests) {
    // The body may name its own wait; otherwise the default from the options applies, counted from
    // now.
    const long long seconds =
        RemoteConfigDocument::ParseThrottle(request.bytes()).value_or(options_.defaultThrottle.count());
    info_.throttledEndTime = now + std::chrono::seconds(seconds);
    Fail(fetch.source, FetchFailureReason::Throttled,
         "the content server throttles fetches until " + FormatLocalTime(info_.throttledEndTime));
    return;
  }
  if (!request.succeeded()) {
    Fail(fetch.source, FetchFailureReason::Error, Format("fetch of {} failed: {}", documentUrl_, request.error()));
    return;
  }
  // Parsed into a local document, so a bad answer leaves the earlier fetched values and their
  // fetch time as they were.
  RemoteConfigDocument doc;
  std::string error;
  if (!RemoteConfigDocument::Parse(request.bytes(), doc, error)) {
    Fail(fetch.source, FetchFailureReason::Error, Format("{} is not usable: {}", documentUrl_, error));
    return;
  }
  fetched_ = std::move(doc.values);
  hasFetched_ = true;
  fetchedIsNewer_ = true;
  info_.lastFetchStatus = LastFetchStatus::Success;
  info_.lastFetchFailureReason = FetchFailureReason::Invalid;
  info_.fetchTime = now;
  // A success throttles too: with throttleSeconds at 60, a fetch finished at 12:00:00 holds off
  // new requests until 12:01:00.
  info_.throttledEndTime = now + std::chrono::seconds(doc.throttleSeconds);
  fetch.source.SetResult(Done{});
}

void ContentRemoteConfig::Poll() {
  const auto now = ServiceClock::Now();
  if (check_ && (check_->request.isDone() || now >= check_->deadline)) {
    // Moved out first: ending the task may start the next check.
    PendingCheck check = std::move(*check_);
    check_.reset();
    // An answer that arrives by the same Poll as the deadline still counts as an answer, not as a
    // timeout.
    const bool answered = check.request.isDone();
    if (!answered) check.request.Abort();
    FinishCheck(check, answered);
  }
  if (fetch_ && (fetch_->request.isDone() || now >= fetch_->deadline)) {
    // Emptied before finishing for the same reason as the check: a Fetch called as the task ends
    // would otherwise join the finished one instead of starting its own.
    PendingFetch fetch = std::move(*fetch_);
    fetch_.reset();
    FinishFetch(fetch, !fetch.request.isDone());
  }
}

Task<bool> ContentRemoteConfig::Activate() {
  // Compared before the copy below. The result is true only when the new values differ, so a
  // second Activate without a fetch between returns false, as does one after an identical
  // document.
  const bool changed = fetchedIsNewer_ && fetched_ != active_;
  if (fetchedIsNewer_) active_ = fetched_;
  fetchedIsNewer_ = false;
  return Task<bool>::FromResult(changed);
}

ConfigValue ContentRemoteConfig::GetValue(std::string_view key) {
  const auto it = active_.find(key);
  // A missing key gives an empty value marked Static, which lets the caller tell it from a remote
  // value that is itself empty.
  if (it == active_.end()) return ConfigValue{{}, ConfigValueSource::Static};
  return ConfigValue{it->second, ConfigValueSource::Remote};
}

}  // namespace tw

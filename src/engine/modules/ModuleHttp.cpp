/*
 * Routes file: requests to the engine's own reader and network requests to a client that the HTTP
 * module makes. Start hands a request over, queues it in waiting_ or fails it; Allow opens the
 * gate for the queue, and Poll empties it as far as the module's state permits. Connect settles
 * once, on either client_ or failure_, and the other methods go by those two. Requests are queued
 * only with InBackgroundAfterAllow.
 */
#include "engine/modules/ModuleHttp.h"

#include <cctype>
#include <cmath>

#include "engine/Settings.h"
#include "engine/modules/EngineModules.h"
#include "engine/sim/MainThreadQueue.h"
#include "platform/format.h"
#include "platform/log.h"

namespace tw {

namespace {

bool IsFileUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file:";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

}  // namespace

CurlHttpOptions CurlHttpOptions::FromSettings() {
  const Settings& s = Settings::Get();
  CurlHttpOptions o;
  // A value out of range leaves `out` as the fresh options have it. The low bound itself passes:
  // 0.05 as a float is slightly above 0.05 as a double.
  auto seconds = [&](std::string_view key, double& out, double low, double high) {
    const float v = s.Float(key);
    if (std::isfinite(v) && v >= low && v <= high)
      out = v;
    else
      Log::Warning("http", Format("{} = {} is outside {} to {} seconds; {} is used", key, v, low, high, out));
  };
  seconds("http.timeout_seconds", o.timeoutSeconds, 0.05, 3600);
  seconds("http.connect_timeout_seconds", o.connectTimeoutSeconds, 0.05, 600);
  const int bytes = s.Int("http.max_body_bytes");
  if (bytes >= 1024)
    o.maxBodyBytes = bytes;
  else
    Log::Warning("http", Format("http.max_body_bytes = {} is below 1024; {} is used", bytes, o.maxBodyBytes));
  const int redirects = s.Int("http.max_redirects");
  if (redirects >= 0 && redirects <= 20)
    o.maxRedirects = redirects;
  else
    Log::Warning("http", Format("http.max_redirects = {} is outside 0 to 20; {} is used", redirects, o.maxRedirects));
  return o;
}

ModuleHttp::ModuleHttp(CurlHttpOptions options, ModuleLoading loading, Module* module)
    : module_(module ? *module : HttpModule()), options_(options), loading_(loading) {}

ModuleHttp::~ModuleHttp() {
  for (HttpCompletion& c : waiting_) c.Fail("HTTP client shut down");
}

void ModuleHttp::Start(HttpCompletion completion) {
  // A file:// address (the bundled content) is read by the engine's own reader: curl and
  // its TLS libraries are loaded for the network only, never for a level's files.
  if (IsFileUrl(completion.url())) {
    if (loading_ == ModuleLoading::OnFirstUse || allowed_) return Http::FileReader().Start(std::move(completion));
    return waiting_.push_back(std::move(completion));
  }
  // Once the client is there a new request goes straight to it, ahead of requests that wait for
  // the next Poll.
  if (Connect()) return client_->Start(std::move(completion));
  if (!failure_.empty()) return Serve(std::move(completion));
  if (loading_ == ModuleLoading::OnFirstUse) {
    // Blocks until the module is loaded or has failed, so Connect then sets client_ or failure_
    // and Serve has its reason.
    module_.Load();
    if (Connect()) return client_->Start(std::move(completion));
    return Serve(std::move(completion));
  }
  waiting_.push_back(std::move(completion));
  if (allowed_) module_.LoadInBackground();
}

void ModuleHttp::Allow() {
  allowed_ = true;
  for (const HttpCompletion& c : waiting_)
    if (!IsFileUrl(c.url())) return module_.LoadInBackground();
}

bool ModuleHttp::Connect() {
  if (client_) return true;
  // No failure is recorded while the module is still loading, so a later call tries again.
  if (!failure_.empty() || !module_.done()) return false;
  const auto make = module_.loaded() ? ModuleMaker<MakeHttpClientFn>(module_, kHttpEntry) : nullptr;
  if (make) client_.reset(make(options_));
  if (!client_) failure_ = "the HTTP client is not available: " + module_.error();
  return client_ != nullptr;
}

// Without the client: file:// from disk by the engine's own reader, the rest fails.
void ModuleHttp::Serve(HttpCompletion completion) {
  if (IsFileUrl(completion.url())) return Http::FileReader().Start(std::move(completion));
  // The reason is copied into the task, which then does not depend on this object.
  MainThreadQueue::Post([completion = std::move(completion), why = failure_]() mutable { completion.Fail(why); });
}

void ModuleHttp::Poll() {
  if (!waiting_.empty() && allowed_) {
    const bool networkReady = Connect() || !failure_.empty();
    std::deque<HttpCompletion> waiting;
    // The queue is taken out first because the loop puts requests back and a started one may call
    // Start again. From network A, file B, network C with the module still loading, B starts and
    // A, C stay in order.
    waiting.swap(waiting_);
    for (HttpCompletion& c : waiting) {
      if (c.aborted()) continue;
      if (IsFileUrl(c.url()))
        Http::FileReader().Start(std::move(c));
      else if (!networkReady)
        waiting_.push_back(std::move(c));
      else if (client_)
        client_->Start(std::move(c));
      else
        Serve(std::move(c));
    }
  }
  if (client_) client_->Poll();
}

std::size_t ModuleHttp::pending() const { return waiting_.size() + (client_ ? client_->pending() : 0); }

}  // namespace tw

// Test double for the HTTP client: every request waits until the test answers it (an HTTP
// status and body, or no answer at all). Installed for as long as the object lives.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/net.h"

namespace tw {

class ScriptedHttp final : public HttpBackend {
 public:
  ScriptedHttp() { Http::SetBackend(this); }
  ~ScriptedHttp() override { Http::SetBackend(nullptr); }
  ScriptedHttp(const ScriptedHttp&) = delete;
  ScriptedHttp& operator=(const ScriptedHttp&) = delete;

  void Start(HttpCompletion completion) override {
    urls_.push_back(completion.url());
    waiting_.push_back(std::move(completion));
  }

  // Every address asked for so far, in order.
  const std::vector<std::string>& urls() const { return urls_; }
  std::size_t waiting() const { return waiting_.size(); }
  // True when the oldest waiting request was aborted by the caller.
  bool OldestAborted() const { return !waiting_.empty() && waiting_.front().aborted(); }

  // Answers the oldest waiting request.
  void Answer(long status, std::string body = {}) {
    if (waiting_.empty()) return;
    waiting_.front().Answer(status, std::move(body));
    waiting_.pop_front();
  }
  // The oldest waiting request gets no answer (refused, unresolved, timed out).
  void Fail(std::string error = "Connection refused") {
    if (waiting_.empty()) return;
    waiting_.front().Fail(std::move(error));
    waiting_.pop_front();
  }

 private:
  std::deque<HttpCompletion> waiting_;
  std::vector<std::string> urls_;
};

}  // namespace tw

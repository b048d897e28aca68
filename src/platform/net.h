// Network reachability and HTTP GET of bytes and of pictures. A request runs beside the frame
// loop, never blocking it; a routine awaits it:
//   HttpRequest request = co_await Http::Get(url);
//   if (!request.succeeded()) Log::Info("promo", request.error());
// or polls it: while (!request.isDone()) co_await WaitForSecondsRealtime(0.033f);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/routine.h"

namespace tw {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,  // wifi or cable
};

class Network {
 public:
  // What the device's network interfaces say now (no request is made): on the desktop, a
  // running interface other than loopback with an address counts as the local area network.
  static NetworkReachability reachability();
  // Replaces the answer (tests, --set of the app); nullopt asks the interfaces again.
  static void SetReachabilityOverride(std::optional<NetworkReachability> value);
};

enum class HttpResult {
  InProgress,
  Success,
  ConnectionError,      // no answer: name not resolved, refused, time-out, TLS failure
  ProtocolError,        // an answer with a status of 400 or more
  DataProcessingError,  // the body could not be used (a picture that does not decode)
  Aborted,              // Abort() was called before the answer
};

namespace detail {
struct HttpState {
  std::string url;
  bool wantsPicture = false;
  bool done = false;
  HttpResult result = HttpResult::InProgress;
  long responseCode = 0;
  std::string error;
  std::string body;
  Picture picture;
};
}  // namespace detail

// One GET. A shared handle: copies see the same request; the request goes on even when
// every handle is dropped (its answer is then discarded). Main thread only. The fields
// change only on the main thread, between frames, when the answer is handed over; the
// completion check of an awaiting routine sees them then.
class HttpRequest {
 public:
  const std::string& url() const { return state_->url; }
  bool isDone() const { return state_->done; }
  HttpResult result() const { return state_->result; }
  bool succeeded() const { return state_->result == HttpResult::Success; }
  // Empty on success; otherwise a text for the log, such as "HTTP/1.1 404 Not Found" or
  // "Could not resolve host: example.org".
  const std::string& error() const { return state_->error; }
  long responseCode() const { return state_->responseCode; }  // 0 without an answer
  // The body, byte for byte (also for an error status, when the server sent one).
  const std::string& bytes() const { return state_->body; }
  // Http::GetPicture only: the decoded picture on success, empty otherwise.
  const Picture& picture() const { return state_->picture; }
  // Ends a request that is still running with HttpResult::Aborted; does nothing after the end.
  void Abort();

  // Awaitable in a routine: resumes after Update of the first frame in which the request is
  // done (at once if it already is) and yields the request.
  bool await_ready() const noexcept { return state_->done; }
  void await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    p.wait = WaitKind::Condition;
    p.condition = [s = state_] { return s->done; };
    p.frame = detail::FrameNumber();
  }
  HttpRequest await_resume() const noexcept { return *this; }

  explicit HttpRequest(std::shared_ptr<detail::HttpState> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<detail::HttpState> state_;
};

// The backend's handle on one request. Finish it exactly once, ON THE MAIN THREAD (a backend
// that works on another thread hands over with PostToMainThread); later calls are ignored.
class HttpCompletion {
 public:
  const std::string& url() const { return state_->url; }
  bool aborted() const { return state_->done && state_->result == HttpResult::Aborted; }
  // An answer arrived. A status of 400 or more becomes ProtocolError with the error text
  // "HTTP/1.1 <code> <reason>"; a picture request decodes the body (DataProcessingError
  // when it does not decode).
  void Answer(long responseCode, std::string body);
  // No answer: ConnectionError with `error`.
  void Fail(std::string error);

  explicit HttpCompletion(std::shared_ptr<detail::HttpState> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<detail::HttpState> state_;
};

// The HTTP client the engine installs. Start must return at once.
class HttpBackend {
 public:
  virtual ~HttpBackend() = default;
  virtual void Start(HttpCompletion completion) = 0;
};

class Http {
 public:
  // GET of `url` (http, https with the system's certificate checks, or file://).
  static HttpRequest Get(std::string_view url);
  // GET of a picture (JPEG, PNG...), decoded when it arrives.
  static HttpRequest GetPicture(std::string_view url);

  // Borrows `backend`, which must stay alive until replaced. nullptr restores the built-in
  // fallback, which answers file:// addresses from disk (on the worker thread) and fails
  // every other address with "no HTTP client on this build".
  static void SetBackend(HttpBackend* backend);
  // That built-in fallback, for a backend that hands file:// addresses on to it.
  static HttpBackend& FileReader();
};

}  // namespace tw

// The game's HTTP entry points, the hand-over of answers, and the built-in fallback client
// that serves file:// addresses.
#include "platform/net.h"

#include <cctype>

#include "engine/sim/MainThreadQueue.h"
#include "engine/sim/WorkerThread.h"
#include "platform/format.h"

namespace tw {
namespace {

// "Not Found" for 404...; the common ones only, the code says the rest.
std::string_view ReasonPhrase(long code) {
  switch (code) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

// Gives -1 for a character that is not a hex digit, which FilePathOf uses to recognise a broken
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file path of a file:// address ("file:///a%20b" -> "/a b"); false for anything else.
bool FilePathOf(std::string_view url, std::string& path) {
  constexpr std::string_view kPrefix = "file://";
  if (url.size() < kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  std::string_view rest = url.substr(kPrefix.size());
  // Drops the nine letters of "localhost" and keeps the slash: "localhost/a" becomes "/a". Other
  // hosts fail the next test.
  if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return false;
  path.clear();
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A literal '?' or '#' ends the path; an escaped one, such as %3F, is decoded below and stays
    // part of the file name.
    if (rest[i] == '?' || rest[i] == '#') break;
    // An incomplete or invalid escape such as "%4" at the end or "%zz" is copied as it stands. For
    // "%41" the sum is 4 * 16 + 1 = 65, the letter A.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return true;
}

// Serves file:// from disk on the worker thread; no other scheme.
class FileOnlyHttp final : public HttpBackend {
 public:
  void Start(HttpCompletion completion) override {
    std::string path;
    if (!FilePathOf(completion.url(), path)) {
      MainThreadQueue::Post([completion]() mutable { completion.Fail("no HTTP client on this build"); });
      return;
    }
    // The completion and path are captured by value, because Start has returned by the time the
    // worker may run. The worker only reads the file; the answer goes back through the main
    // thread's queue, as the request's state has no lock.
    WorkerThread::Run([completion, path]() mutable {
      std::string body, error;
      // A folder or an unreadable file ends as 404 too, and the read error's text is not passed
      // on.
      const bool ok = Files::FileExists(path) && Files::ReadAllBytes(path, body, &error);
      MainThreadQueue::Post([completion, ok, body = std::move(body)]() mutable {
        if (ok)
          completion.Answer(200, std::move(body));
        else
          completion.Answer(404, {});  // as a server answers for a missing file
      });
    });
  }
};

// Not owned: an installed backend must outlive its use here. Null selects the file reader.
HttpBackend* g_backend = nullptr;

HttpBackend& Backend() { return g_backend ? *g_backend : Http::FileReader(); }

// The completion and the returned request share one state: the backend fills it through the first,
// the caller reads it through the second. The address and picture flag are set before Start, since
// the backend may use them at once.
HttpRequest Begin(std::string_view url, bool picture) {
  auto state = std::make_shared<detail::HttpState>();
  state->url = std::string(url);
  state->wantsPicture = picture;
  Backend().Start(HttpCompletion(state));
  return HttpRequest(state);
}

}  // namespace

void HttpRequest::Abort() {
  // Abort only settles the shared state and does not stop the backend's work. A later Answer or
  // Fail finds done set and changes nothing, so the first outcome stands.
  if (state_->done) return;
  state_->done = true;
  state_->result = HttpResult::Aborted;
  state_->error = "Request aborted";
}

void HttpCompletion::Answer(long responseCode, std::string body) {
  if (state_->done) return;
  state_->responseCode = responseCode;
  state_->body = std::move(body);
  // Codes below 400 count as success, redirects included. 404 gives "HTTP/1.1 404 Not Found",
  // while 418 has no phrase here and gives "HTTP/1.1 418". The body is kept either way.
  if (responseCode >= 400) {
    const std::string_view reason = ReasonPhrase(responseCode);
    state_->result = HttpResult::ProtocolError;
    state_->error =
        reason.empty() ? Format("HTTP/1.1 {}", responseCode) : Format("HTTP/1.1 {} {}", responseCode, reason);
  } else if (state_->wantsPicture) {
    std::string error;
    // A body that does not decode fails the request even after a 200; the response code and body
    // remain readable.
    if (PictureCodec::Decode(state_->body, state_->picture, &error)) {
      state_->result = HttpResult::Success;
    } else {
      state_->result = HttpResult::DataProcessingError;
      state_->error = error;
    }
  } else {
    state_->result = HttpResult::Success;
  }
  state_->done = true;
}

void HttpCompletion::Fail(std::string error) {
  // An outcome already recorded is kept. On this path responseCode is left untouched, as no answer
  // came.
  if (state_->done) return;
  state_->result = HttpResult::ConnectionError;
  state_->error = std::move(error);
  state_->done = true;
}

HttpRequest Http::Get(std::string_view url) { return Begin(url, false); }

HttpRequest Http::GetPicture(std::string_view url) { return Begin(url, true); }

void Http::SetBackend(HttpBackend* backend) { g_backend = backend; }

HttpBackend& Http::FileReader() {
  // Created on first use, so it is ready whenever Backend() falls back to it.
  static FileOnlyHttp reader;
  return reader;
}

}  // namespace tw

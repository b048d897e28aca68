#include "engine/curl/CurlHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/format.h"

namespace tw {
namespace {

constexpr std::string_view kUserAgent = "Tarnwick/" TW_VERSION;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The schemes a request may use; everything else fails without touching the network.
bool SupportedScheme(std::string_view url) {
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return startsWith("http://") || startsWith("https://") || startsWith("file://");
}

bool IsFileUrl(std::string_view url) {
  return url.size() >= 7 && std::equal(url.begin(), url.begin() + 7, "file://", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

long Milliseconds(double seconds) { return static_cast<long>(std::lround(seconds * 1000.0)); }

}  // namespace

struct CurlHttp::Transfer {
  explicit Transfer(HttpCompletion c) : completion(std::move(c)) {}
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
  }

  HttpCompletion completion;
  CURL* easy = nullptr;
  std::string body;
  std::int64_t cap = 0;
  bool tooLarge = false;
  std::string refused;  // set when the request never reached curl
  bool running = false;  // handed to the multi handle (at most maxConnections at once)
  char errorText[CURL_ERROR_SIZE] = {};

  // curl's body callback: keeps at most `cap` bytes; a larger body ends the transfer.
  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    if (static_cast<std::int64_t>(t.body.size() + n) > t.cap) {
      t.tooLarge = true;
      return 0;  // CURLE_WRITE_ERROR
    }
    t.body.append(data, n);
    return n;
  }
};

struct CurlHttp::Multi {
  CURLM* handle = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;  // in start order

  void Remove(Transfer& t) {
    if (t.easy && t.running) curl_multi_remove_handle(handle, t.easy);
    std::erase_if(transfers, [&](const std::unique_ptr<Transfer>& p) { return p.get() == &t; });
  }
};

CurlHttp::CurlHttp(CurlHttpOptions options) : options_(options), multi_(std::make_unique<Multi>()) {
  GlobalInit();
  multi_->handle = curl_multi_init();
}

CurlHttp::~CurlHttp() {
  for (auto& t : multi_->transfers) {
    if (t->easy && t->running) curl_multi_remove_handle(multi_->handle, t->easy);
    t->completion.Fail("HTTP client shut down");
  }
  multi_->transfers.clear();
  curl_multi_cleanup(multi_->handle);
}

std::size_t CurlHttp::pending() const { return multi_->transfers.size(); }

void CurlHttp::Start(HttpCompletion completion) {
  auto t = std::make_unique<Transfer>(std::move(completion));
  t->cap = options_.maxBodyBytes;
  const std::string& url = t->completion.url();
  if (!SupportedScheme(url)) {
    t->refused = "unsupported address (http, https or file only)";
  } else if (!(t->easy = curl_easy_init())) {
    t->refused = "HTTP client out of memory";
  } else {
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server may send the game elsewhere, but never into the device's own files.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, options_.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, Milliseconds(options_.timeoutSeconds));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(options_.connectTimeoutSeconds));
    // Refused up front when the server announces the size; the write callback catches the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  }
  multi_->transfers.push_back(std::move(t));
}

void CurlHttp::Finish(Transfer& t, int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0 && IsFileUrl(t.completion.url())) status = 200;  // a file read to its end
    t.completion.Answer(status, std::move(t.body));
  } else if (code == CURLE_FILE_COULDNT_READ_FILE && IsFileUrl(t.completion.url())) {
    t.completion.Answer(404, {});  // as a server answers for a missing file (and the fallback does)
  } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    t.completion.Fail(Format("response larger than {} bytes", t.cap));
  } else {
    t.completion.Fail(t.errorText[0] ? std::string(t.errorText) : std::string(curl_easy_strerror(code)));
  }
}

void CurlHttp::Poll() {
  if (multi_->transfers.empty()) return;
  // Requests the game gave up on, and those that never reached curl.
  for (std::size_t i = 0; i < multi_->transfers.size();) {
    Transfer& t = *multi_->transfers[i];
    if (t.completion.aborted() || !t.refused.empty()) {
      if (!t.refused.empty()) t.completion.Fail(t.refused);
      multi_->Remove(t);
    } else {
      ++i;
    }
  }
  // Waiting requests start as running ones end; a request's time-out counts from its start,
  // so a queue behind a slow server never times out requests that have not begun.
  int active = 0;
  for (auto& t : multi_->transfers) active += t->running ? 1 : 0;
  for (std::size_t i = 0; i < multi_->transfers.size() && active < options_.maxConnections;) {
    Transfer& t = *multi_->transfers[i];
    if (t.running) {
      ++i;
      continue;
    }
    if (curl_multi_add_handle(multi_->handle, t.easy) != CURLM_OK) {
      t.completion.Fail("HTTP client cannot start the request");
      multi_->Remove(t);
      continue;
    }
    t.running = true;
    ++active;
    ++i;
  }
  int running = 0;
  curl_multi_perform(multi_->handle, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_->handle, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    const CURLcode result = msg->data.result;  // msg is invalid once the handle is removed
    if (!t) continue;
    Finish(*t, result);
    multi_->Remove(*t);
  }
}

}  // namespace tw

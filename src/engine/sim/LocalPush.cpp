/*
 * Turns JSON files dropped into the inbox folder into push-message events, and gives the game a
 * registration token kept on disk between runs. Poll drives both: it registers once the token
 * event has a subscriber, then counts frames down and calls ScanInbox unless the folder's stamp
 * equals the remembered one. ScanInbox lists, sorts, reads, parses and removes files, and raises a
 * message only after its file is gone. scanned_ and scannedKnown_ link the two: a scan sets them
 * and a later Poll compares against them.
 */
#include "engine/sim/LocalPush.h"

#include <sys/stat.h>

#include <ctime>
#include <algorithm>
#include <random>
#include <system_error>
#include <vector>

#include "engine/Paths.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/json.h"
#include "platform/log.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubsystem = "push";
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kMaxFieldBytes = 256;
constexpr std::size_t kMaxDataEntries = 64;
constexpr std::size_t kMaxDataValueBytes = 4096;

// Texts that end up in log lines carry no line breaks or other control characters.
bool IsPrintable(std::string_view text) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
  // accented text would count as control characters.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Accepts exactly the form NewToken makes: 64 hex digits, lower case only. The stored file's line
// end has to be stripped first.
bool IsToken(std::string_view text) {
  return text.size() == kTokenBytes * 2 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string NewToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;  // the system's entropy source
  std::string token;
  token.reserve(kTokenBytes * 2);
  for (std::size_t i = 0; i < kTokenBytes; ++i) {
    // Only the low 8 bits of each draw are used; a byte of 0x3f becomes the digits "3" and "f".
    const unsigned byte = random() & 0xffu;
    token += kHex[byte >> 4];
    token += kHex[byte & 15];
  }
  return token;
}

// An absent optional field succeeds and leaves `out` as it was; a field that is present must be
// valid even when optional. The limit counts bytes, not characters, and an empty text passes.
bool ReadText(const Json& doc, const char* key, bool required, std::string& out, std::string& error) {
  if (!doc.contains(key)) {
    if (required) error = Format("\"{}\" is missing", key);
    return !required;
  }
  const Json& value = doc[key];
  if (!value.is_string()) return error = Format("\"{}\": expected a text", key), false;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() > kMaxFieldBytes || !IsPrintable(text)) {
    error = Format("\"{}\": at most {} printable bytes", key, kMaxFieldBytes);
    return false;
  }
  out = text;
  return true;
}

}  // namespace

// inbox_ and tokenPath_ are built from folder_, so folder_ must stay declared before them in the
// class. A folder that cannot be created is only warned about; scans then find no files.
LocalPush::LocalPush(fs::path pushFolder)
    : folder_(std::move(pushFolder)), inbox_(folder_ / "inbox"), tokenPath_(folder_ / "registration-token") {
  std::error_code ec;
  fs::create_directories(inbox_, ec);
  if (ec) Log::Warning(kSubsystem, Format("cannot create the message folder {}: {}", inbox_.string(), ec.message()));
}

bool LocalPush::ParseMessage(std::string_view text, PushMessage& out, std::string& error) {
  if (text.size() > kMaxMessageBytes) return error = Format("larger than {} bytes", kMaxMessageBytes), false;
  std::string jsonError;
  const std::optional<Json> doc = ParseJson(text, &jsonError);
  if (!doc) return error = "not valid JSON (" + jsonError + ")", false;
  if (!doc->is_object()) return error = "expected a JSON object", false;
  // Filled on the side and moved to `out` at the very end, so a failed parse leaves the caller's
  // message untouched.
  PushMessage message;
  if (!ReadText(*doc, "from", true, message.from, error)) return false;
  if (!ReadText(*doc, "messageId", false, message.messageId, error)) return false;
  if (doc->contains("data")) {
    const Json& data = (*doc)["data"];
    if (!data.is_object() || data.size() > kMaxDataEntries) {
      error = Format("\"data\": expected an object of at most {} texts", kMaxDataEntries);
      return false;
    }
    for (const auto& [key, value] : data.items()) {
      if (!value.is_string() || key.size() > kMaxFieldBytes ||
          value.get_ref<const std::string&>().size() > kMaxDataValueBytes) {
        error = Format("\"data\": entries are texts of at most {} bytes", kMaxDataValueBytes);
        return false;
      }
      message.data.emplace(key, value.get<std::string>());
    }
  }
  out = std::move(message);
  return true;
}

std::string LocalPush::LoadOrCreateToken() {
  std::string stored;
  // A missing or unreadable file goes on to a new token without the warning below, which is for a
  // file that was read but holds something else.
  if (Files::FileExists(tokenPath_.string()) && Files::ReadAllBytes(tokenPath_.string(), stored)) {
    while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
    if (IsToken(stored)) return stored;
    Log::Warning(kSubsystem, Format("{} holds no valid registration token; a new one is issued", tokenPath_.string()));
  }
  std::string token = NewToken();
  std::string error;
  if (!AtomicWriteFile(tokenPath_, token + "\n", &error, 0600)) {
    // The token still serves this run; the next run issues another, as after a reinstall.
    Log::Warning(kSubsystem, "the registration token cannot be stored: " + error);
  }
  return token;
}

void LocalPush::Register() {
  // Set before the event is raised, so a Poll made from inside a subscriber does not register a
  // second time.
  registered_ = true;
  const std::string token = LoadOrCreateToken();
  Log::Info(kSubsystem, "registered for push messages");  // the token itself is never logged
  Messaging::TokenReceived.Raise(token);
}

void LocalPush::Poll() {
  if (!registered_ && Messaging::TokenReceived.HasSubscribers()) Register();
  // The counter starts at 0, so the first Poll goes straight on. After it is set to 30, the next
  // 29 calls return here and the 30th goes on.
  if (--framesToScan_ > 0) return;
  framesToScan_ = kFramesBetweenScans;
  std::int64_t now[3];
  // When the folder cannot be examined the comparison counts as changed, and ScanInbox runs.
  if (scannedKnown_ && InboxStamp(now) && std::equal(now, now + 3, scanned_)) return;
  ScanInbox();
}

bool LocalPush::InboxStamp(std::int64_t (&stamp)[3]) const {
  struct stat info {};
  if (::stat(inbox_.c_str(), &info) != 0) return false;
  // The inode is part of the stamp so that a folder deleted and made again is seen as a different
  // one, whatever its time says.
  stamp[0] = static_cast<std::int64_t>(info.st_ino);
  stamp[1] = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp[2] = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return true;
}

void LocalPush::ScanInbox() {
  // Unread messages wait in the folder until someone listens.
  scannedKnown_ = false;  // until this scan has read the folder
  if (inboxBroken_ || !Messaging::MessageReceived.HasSubscribers()) return;
  // Taken before the folder is read: what comes while it is read moves the time again.
  std::int64_t stamp[3];
  const bool stamped = InboxStamp(stamp);
  ++folderReads_;
  std::vector<fs::path> files;
  std::error_code ec;
  // An error while opening or walking the folder ends the loop without throwing; files gathered up
  // to then are still handled.
  for (fs::directory_iterator it(inbox_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (name.empty() || name.front() == '.' || path.extension() != ".json") continue;
    std::error_code typeError;
    // symlink_status looks at the entry itself, where status would follow a link to its target.
    if (!fs::is_regular_file(fs::symlink_status(path, typeError))) continue;  // no links, no folders
    files.push_back(path);
  }
  // Directory order is unspecified, so names decide the delivery order. They compare as text:
  // "10.json" comes before "2.json".
  std::sort(files.begin(), files.end());
  if (files.size() > kMessagesPerScan) files.resize(kMessagesPerScan);  // the rest at the next scan

  for (const fs::path& path : files) {
    std::string text, error;
    // The size is checked first so that an oversized file is never loaded; exactly 16384 bytes
    // still passes. A failed file_size returns the largest value, which also ends the test here.
    const bool read =
        fs::file_size(path, ec) <= kMaxMessageBytes && !ec && Files::ReadAllBytes(path.string(), text, &error);
    PushMessage message;
    const bool valid = read && ParseMessage(text, message, error);
    // Removal comes before delivery, for valid and invalid files alike, so a message cannot be
    // raised twice even if a subscriber fails or ends the program.
    fs::remove(path, ec);
    if (ec) {
      // A file that cannot be removed would be delivered again at every scan.
      Log::Error(kSubsystem, Format("cannot remove {}: {}; the folder is no longer read", path.string(), ec.message()));
      inboxBroken_ = true;
      return;
    }
    if (!valid) {
      Log::Warning(kSubsystem, Format("{} is not a push message ({}); removed", path.filename().string(),
                                      read ? error : std::string("cannot be read")));
      continue;
    }
    ++delivered_;
    Messaging::MessageReceived.Raise(message);
  }
  // Known unchanged from now on, unless the folder's time is too near the clock to tell a
  // file that came in the same tick of the file system's clock.
  timespec clock {};
  // With a folder time of 100 s, a clock at 101 leaves the stamp unknown and 102 accepts it. The
  // stored stamp predates this scan's own removals, which move the folder's time, so files left
  // over the limit of 16 are found by the next due Poll.
  if (stamped && clock_gettime(CLOCK_REALTIME, &clock) == 0 && clock.tv_sec - stamp[1] >= kRecentSeconds) {
    std::copy(stamp, stamp + 3, scanned_);
    scannedKnown_ = true;
  }
}

}  // namespace tw

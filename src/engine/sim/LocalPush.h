// The desktop's push-messaging service. Messages arrive as files dropped into a watched
// folder (<data folder>/push/inbox/); the service issues the app's registration token and
// raises the two messaging events on the main thread.
//
// A message file is named <anything>.json (names starting with "." are skipped, so a writer
// can write ".name.tmp" and rename it into place) and holds
//   {"from": "/topics/news", "messageId": "m-1", "data": {"key": "text"}}
// where "from" is required. A file is read once and then removed; a file that is not a valid
// message is removed with a warning naming it.
//
// Registration: once the game subscribes to Messaging::TokenReceived, the token is raised
// once per run. It is created on first use (32 random bytes as hex), kept in
// <data folder>/push/registration-token readable by the player only, and never written to
// the log. Messages are delivered only while MessageReceived has subscribers; until then
// they wait in the folder.
#pragma once

#include <filesystem>
#include <optional>
#include <cstdint>
#include <string>

#include "platform/remote.h"

namespace tw {

class LocalPush {
 public:
  static constexpr std::size_t kMaxMessageBytes = 16 * 1024;
  static constexpr int kMessagesPerScan = 16;
  static constexpr int kFramesBetweenScans = 30;  // the folder is read twice a second at 60 fps

  // `pushFolder` holds the token and the inbox; created when missing.
  explicit LocalPush(std::filesystem::path pushFolder);

  // Main thread, once a frame: registers once the game subscribes, and every
  // kFramesBetweenScans frames delivers waiting messages. A folder unchanged since the
  // last scan (its modification time, which a file dropped into it or taken out of it
  // moves) is not read again: reading it allocates, and play frames should not. A scan
  // whose folder time was within kRecentSeconds of the clock reads it again next time,
  // as a file may have come within the same tick of the file system's clock.
  void Poll();
  // Delivers what waits in the inbox now, if anyone listens (tests; Poll calls it on its
  // own schedule).
  void ScanInbox();

  const std::filesystem::path& inbox() const { return inbox_; }
  const std::filesystem::path& tokenPath() const { return tokenPath_; }
  bool registered() const { return registered_; }
  int delivered() const { return delivered_; }
  // How often the folder was read (tests).
  int folderReads() const { return folderReads_; }

  static constexpr int kRecentSeconds = 2;

  // Reads one message file's text; false with `error` saying what is wrong.
  static bool ParseMessage(std::string_view text, PushMessage& out, std::string& error);

 private:
  void Register();
  std::string LoadOrCreateToken();
  // The inbox's identity and modification time now; false when it cannot be read.
  bool InboxStamp(std::int64_t (&stamp)[3]) const;

  std::filesystem::path folder_;
  std::filesystem::path inbox_;
  std::filesystem::path tokenPath_;
  bool registered_ = false;
  bool inboxBroken_ = false;  // a message file could not be removed: reading on would repeat it
  int framesToScan_ = 0;
  int delivered_ = 0;
  int folderReads_ = 0;
  // Inode, modification seconds and nanoseconds of the inbox as the last full scan read it;
  // `scannedKnown_` false: read it at the next poll.
  std::int64_t scanned_[3] = {0, 0, 0};
  bool scannedKnown_ = false;
};

}  // namespace tw

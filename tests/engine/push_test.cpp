// The desktop's push service: the registration token (issued once, kept private, never
// logged) and messages dropped into the watched folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sim/LocalPush.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class LocalPushTest : public ::testing::Test {
 protected:
  ~LocalPushTest() override {
    Messaging::TokenReceived.Clear();
    Messaging::MessageReceived.Clear();
  }
  void Subscribe() {
    Messaging::TokenReceived.Add(this, [this](const std::string& token) { tokens.push_back(token); });
    Messaging::MessageReceived.Add(this, [this](const PushMessage& m) { messages.push_back(m); });
  }
  void Drop(const std::string& name, const std::string& text) { WriteFileBytes(data_ / "push" / "inbox" / name, text); }

  TempDir data_;
  std::vector<std::string> tokens;
  std::vector<PushMessage> messages;
};

TEST_F(LocalPushTest, RegistersOnceSubscribedWithAPrivateTokenThatNeverReachesTheLog) {
  LogCapture log;
  std::string first;
  {
    LocalPush push(data_ / "push");
    push.Poll();
    EXPECT_TRUE(tokens.empty()) << "no registration before the game subscribes";
    Subscribe();
    push.Poll();
    push.Poll();
    ASSERT_EQ(tokens.size(), 1u) << "the token is raised once per run";
    first = tokens[0];
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(ReadFileBytes(push.tokenPath()), first + "\n");
    struct stat info {};
    ASSERT_EQ(stat(push.tokenPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the player may read the token";
  }
  {
    LocalPush again(data_ / "push");
    again.Poll();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1], first) << "the stored token is reused by the next run";
  }
  EXPECT_FALSE(log.Contains(first)) << log.Text();
}

TEST_F(LocalPushTest, DamagedTokenFileIsReplaced) {
  fs::create_directories(data_ / "push");
  WriteFileBytes(data_ / "push" / "registration-token", "not a token");
  LocalPush push(data_ / "push");
  Subscribe();
  push.Poll();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 64u);
  EXPECT_NE(tokens[0], "not a token");
}

TEST_F(LocalPushTest, DeliversDroppedMessagesInNameOrderAndRemovesThem) {
  LocalPush push(data_ / "push");
  Drop("b.json", R"({"from": "/topics/levels", "data": {"level": "12"}})");
  Drop("a.json", R"({"from": "/topics/news", "messageId": "m-1"})");
  Drop(".c.json.tmp", R"({"from": "half written"})");
  Drop("notes.txt", R"({"from": "not a message file"})");
  push.ScanInbox();
  EXPECT_TRUE(messages.empty()) << "messages wait until the game subscribes";
  EXPECT_TRUE(fs::exists(push.inbox() / "a.json"));

  Subscribe();
  push.ScanInbox();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].from, "/topics/news");
  EXPECT_EQ(messages[0].messageId, "m-1");
  EXPECT_EQ(messages[1].from, "/topics/levels");
  EXPECT_EQ(messages[1].data.at("level"), "12");
  EXPECT_FALSE(fs::exists(push.inbox() / "a.json"));
  EXPECT_TRUE(fs::exists(push.inbox() / ".c.json.tmp"));
  EXPECT_TRUE(fs::exists(push.inbox() / "notes.txt"));
  push.ScanInbox();
  EXPECT_EQ(messages.size(), 2u) << "a message is delivered once";
}

// The polls of play frames leave a folder that has not changed alone (reading it allocates),
// and still miss no message: not one that came in the same tick of the file system's clock
// as the last scan, nor one that waited while nobody listened.
TEST_F(LocalPushTest, PollsReadTheFolderOnlyWhenItMayHaveChanged) {
  LocalPush push(data_ / "push");
  const fs::path inbox = push.inbox();
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto pollOnce = [&] {  // the frames until the next scan is due
    for (int i = 0; i < LocalPush::kFramesBetweenScans; ++i) push.Poll();
  };
  auto dropLongAgo = [&](const std::string& name, const std::string& text) {
    Drop(name, text);
    fs::last_write_time(inbox, longAgo);
  };

  // Waiting while nobody listens, in a folder unchanged since: delivered once someone does.
  dropLongAgo("a.json", R"({"from": "/topics/a"})");
  pollOnce();
  EXPECT_TRUE(messages.empty());
  Subscribe();
  pollOnce();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].from, "/topics/a");

  // Just changed (the message taken out) and read again with nothing new: a file that then
  // comes within the same tick of the folder's clock leaves its time as that read saw it.
  // While the change is recent the folder is read at each poll, so the file is still seen.
  pollOnce();
  const fs::file_time_type justNow = fs::last_write_time(inbox);
  Drop("b.json", R"({"from": "/topics/b"})");
  fs::last_write_time(inbox, justNow);
  pollOnce();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].from, "/topics/b");

  // Unchanged for long: read once more, then left alone.
  fs::last_write_time(inbox, longAgo);
  pollOnce();
  const int reads = push.folderReads();
  for (int i = 0; i < 3; ++i) pollOnce();
  EXPECT_EQ(push.folderReads(), reads) << "an unchanged folder is not read";
  // A message dropped in moves the folder's time: read and delivered at the next poll.
  Drop("c.json", R"({"from": "/topics/c"})");
  pollOnce();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].from, "/topics/c");
}

TEST_F(LocalPushTest, BadMessageFileIsRemovedWithAWarningAndNotDelivered) {
  LogCapture log;
  LocalPush push(data_ / "push");
  Subscribe();
  Drop("bad.json", R"({"data": {}})");
  push.ScanInbox();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(fs::exists(push.inbox() / "bad.json"));
  EXPECT_TRUE(log.Contains("bad.json is not a push message (\"from\" is missing)")) << log.Text();
}

struct MessageCase {
  const char* name;
  std::string text;
  const char* errorPart;
};

class PushMessageParseTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PushMessageParseTest, RejectsWhatCannotBeDelivered) {
  PushMessage message;
  std::string error;
  EXPECT_FALSE(LocalPush::ParseMessage(GetParam().text, message, error));
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PushMessageParseTest,
    ::testing::Values(MessageCase{"Malformed", R"({"from": )", "not valid JSON"},
                      MessageCase{"FromNotAText", R"({"from": 7})", "\"from\": expected a text"},
                      // The sender goes into a log line: no forged lines.
                      MessageCase{"FromWithALineBreak", R"({"from": "a\n[remote] forged"})", "printable"},
                      MessageCase{"DataNotTexts", R"({"from": "x", "data": {"n": 1}})", "\"data\""},
                      MessageCase{"TooLarge", "{\"from\": \"" + std::string(17 * 1024, 'x') + "\"}", "larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw

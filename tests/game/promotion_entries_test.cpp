// What a catalogue entry may hold before it becomes a file name, a request or a store link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "promotion/PromotionEntries.h"

namespace tw::promo {
namespace {

// Calls the catalogue checks directly, with no game or server running. Names and package ids are
// tested on their own, then whole entries are read from JSON, where a refused entry comes back
// empty. The last test follows the pauses between download tries.
TEST(PromotionEntries, NamesThatMayBecomeFileNames) {
  struct Case {
    std::string name;
    // The length limit lies between 100 and 101 characters. The explicit length 5 keeps the NUL
    // byte inside the last name, where a plain literal would end at it.
    bool safe;
  } const cases[] = {
      {"pebble_drop", true},       {"Moss-Runner 2", true},   {std::string(100, 'a'), true},
      {std::string(101, 'a'), false}, {"", false},           {"..", false},
      {"a..b", false},             {"../x", false},           {"/etc/passwd", false},
      {"a/b", false},              {"a\\b", false},           {"c:x", false},
      {"tab\tname", false},        {std::string("nul\0x", 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeName(c.name), c.safe) << c.name;
}

TEST(PromotionEntries, PackageIdsHaveTheStoreShape) {
  EXPECT_TRUE(IsPackageId("com.brevanto.pebble_drop2"));
  for (const std::string& bad : std::vector<std::string>{"", "com.x;rm", "com/x", "com x", "com.x&id=y", std::string(151, 'a')})
    EXPECT_FALSE(IsPackageId(bad)) << bad;
}

TEST(PromotionEntries, EntriesAreReadByPositionInTheirTextForm) {
  // The number 7 is accepted and read as the text "7".
  const Json game = Json::parse(R"({"packagename_imagename_gamename": ["com.a.b", 7, "Seven"], "x": 1})");
  const auto g = ReadGame(game);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->iconName, "7");
  std::string why;
  EXPECT_FALSE(ReadGame(Json::parse(R"({"packagename_imagename_gamename": ["com.a.b", "x"]})"), &why));
  EXPECT_NE(why.find("3 values"), std::string::npos) << why;
  EXPECT_FALSE(ReadGame(Json::parse(R"([1, 2, 3])"), &why));
}

TEST(PromotionEntries, VideoAddressesAreWebAddressesOrServerPaths) {
  struct Case {
    std::string url;
    std::string resolved;  // "" when refused
  } const cases[] = {
      {"https://cdn.example.com/v.mp4", "https://cdn.example.com/v.mp4"},
      {"http://127.0.0.1:8080/v.mp4", "http://127.0.0.1:8080/v.mp4"},
      {"/games/android/newcrosspromotion/videos/v.mp4", "file:///c/games/android/newcrosspromotion/videos/v.mp4"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"//evil.example.com/v.mp4", ""},
      {"/games/../../etc/passwd", ""},
      {"https://a.example.com/v v.mp4", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Only the address varies, so a refusal can come from nothing else.
    const Json entry = {{"packagename_videoname_gamename_url", {"com.a.b", "v", "Title", c.url}}};
    const auto v = ReadVideo(entry, "file:///c");
    // A server path is appended to the base, even a file one, while an entry's own file address is
    // refused.
    EXPECT_EQ(v ? v->url : std::string(), c.resolved) << c.url;
  }
}

TEST(PromotionEntries, RetryPauseDoublesUpToItsLongest) {
  RetryDelay delay(1, 60);
  std::vector<float> pauses;
  for (int i = 0; i < 9; ++i) pauses.push_back(delay.Next());
  // 32 doubles to 64, which is cut to the limit of 60.
  EXPECT_EQ(pauses, (std::vector<float>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
  delay.Reset();
  EXPECT_EQ(delay.Next(), 1);
}

}  // namespace
}  // namespace tw::promo

// Every one of the 36 layouts is a fair level: its bottles are named after their colours, it
// stands still until the first throw, and its stored throws win it when the game replays them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/GameNames.h"
#include "level/LifeManagement.h"
#include "platform/json.h"
#include "support/GameFixture.h"
#include "support/ProgramRunner.h"
#include "support/TempDir.h"

namespace tw::test {
namespace {

constexpr int kLevelCount = 36;

Json ReadJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return Json::parse(in, nullptr, false);
}

std::filesystem::path AssetsDir() { return std::filesystem::path(TW_SOURCE_ASSETS); }

std::string LevelName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "Level_%02d", n);
  return name;
}

std::filesystem::path LevelFile(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "levels/level_%02d.json", n);
  return AssetsDir() / name;
}

// The game scene's templates by name: each one's object description.
std::map<std::string, Json> SceneTemplates() {
  std::map<std::string, Json> out;
  const Json scene = ReadJson(AssetsDir() / "scenes/game.json");
  if (!scene.is_object() || !scene.contains("templates")) return out;
  for (const auto& [name, file] : scene["templates"].items()) {
    const Json t = ReadJson(AssetsDir() / file.get<std::string>());
    if (t.is_object() && t.contains("object")) out[name] = t["object"];
  }
  return out;
}

struct Placed {
  std::string name, tag, where;
};

// Every object placed under `objects`, with its template's name and tag unless it overrides them.
void CollectPlaced(const Json& objects, const std::map<std::string, Json>& templates, const std::string& parent,
                   std::vector<Placed>& out) {
  for (const Json& o : objects) {
    Placed p;
    if (o.contains("template")) {
      auto it = templates.find(o["template"].get<std::string>());
      if (it != templates.end()) {
        p.name = it->second.value("name", "");
        p.tag = it->second.value("tag", "");
      }
    }
    p.name = o.value("name", p.name);
    p.tag = o.value("tag", p.tag);
    p.where = parent + "/" + p.name;
    out.push_back(p);
    if (o.contains("children")) CollectPlaced(o["children"], templates, p.where, out);
  }
}

TEST(LevelFiles, EveryLevelHoldsBottlesAndEachIsNamedAfterItsColour) {
  const auto templates = SceneTemplates();
  ASSERT_FALSE(templates.empty()) << "the game scene lists no templates";
  for (int n = 1; n <= kLevelCount; ++n) {
    SCOPED_TRACE(LevelFile(n).string());
    const Json doc = ReadJson(LevelFile(n));
    ASSERT_TRUE(doc.is_object() && doc.contains("objects") && doc["objects"].size() == 1) << "one root object";
    const Json& root = doc["objects"][0];
    EXPECT_EQ(root.value("name", ""), LevelName(n)) << "the scene finds the layout by this name";
    EXPECT_FALSE(root.value("active", true)) << "layouts start switched off; the level set-up switches one on";
    std::vector<Placed> placed;
    CollectPlaced(root.value("children", Json::array()), templates, LevelName(n), placed);
    int bottles = 0;
    for (const Placed& p : placed) {
      if (p.tag != Tags::Pig) continue;
      ++bottles;
      // A bottle with any other name breaks but is never removed, and the level cannot be won.
      EXPECT_TRUE(p.name == "Green" || p.name == "Blue" || p.name == "Pink") << p.where;
    }
    EXPECT_GT(bottles, 0) << "a level without bottles is won before it starts";
  }
}

// The replays run the game binary the player runs, one level per test case.
class LevelReplay : public ::testing::TestWithParam<int> {
 public:
  // Runs the game binary with `args` (no shell); returns its exit code, -1 if it did not run.
  static int RunGame(std::vector<std::string> args, const std::filesystem::path& errFile) {
    return RunGameBinary(std::move(args), errFile);
  }
};

// The phone shapes every level is proven at: 9:16 (its throws in solutions.json), 3:5,
// 9:19.5 and landscape 16:9 (solutions-WxH.json). The slingshot keeps to the screen's edge,
// so the same pulls can land elsewhere on another shape.
struct Shape {
  int width, height;
};
constexpr Shape kShapes[] = {{540, 960}, {600, 1000}, {1080, 2340}, {960, 540}};

std::string SolutionsFile(const Shape& s) {
  if (s.width == kShapes[0].width && s.height == kShapes[0].height) return "levels/solutions.json";
  return "levels/solutions-" + std::to_string(s.width) + "x" + std::to_string(s.height) + ".json";
}

void ExpectStoredThrowsWin(int n, const Shape& shape) {
  const std::string file = SolutionsFile(shape);
  const Json solutions = ReadJson(AssetsDir() / file);
  ASSERT_TRUE(solutions.is_object()) << "assets/" << file << " is missing or not a JSON object";
  const std::string key = std::to_string(n);
  ASSERT_TRUE(solutions.contains(key) && solutions[key].is_string()) << "no stored throws for level " << n;
  const std::string throws = solutions[key].get<std::string>();

  LifeManagement::LevelSetup setup;
  ASSERT_TRUE(LifeManagement::SetupFor(n, setup));
  const long count = 1 + std::count(throws.begin(), throws.end(), ';');
  EXPECT_LE(count, setup.balls) << "level " << n << " hands out " << setup.balls << " balls";

  // The game builds only the chosen layout; with every layout built (as the scene would
  // without keeping them as data) the same throws must play out frame for frame alike.
  Json reports[2];
  for (const bool allLayouts : {false, true}) {
    TempDir dir;
    const std::filesystem::path report = dir / "report.json";
    const int code = LevelReplay::RunGame(
        {"--headless", "--level", key, "--throws", throws, "--report", report.string(), "--data-dir",
         (dir / "data").string(), "--set", "window.width=" + std::to_string(shape.width), "--set",
         "window.height=" + std::to_string(shape.height), "--pref", "Policy=1", "--set",
         std::string("level.build_all_layouts=") + (allLayouts ? "true" : "false")},
        dir / "stderr.txt");
    ASSERT_EQ(code, 0) << ReadFileBytes(dir / "stderr.txt");
    reports[allLayouts] = ReadJson(report);
    ASSERT_TRUE(reports[allLayouts].is_object()) << "no report written";
  }
  const Json& r = reports[0];
  EXPECT_EQ(r.value("CurrentGameState", ""), "Won")
      << "level " << n << " at " << shape.width << "x" << shape.height << " with throws " << throws << ": "
      << r.value("TotalBottleCount", -1) << " bottle(s) left";
  const Json& all = reports[1];
  EXPECT_EQ(r.value("CurrentGameState", ""), all.value("CurrentGameState", "")) << "level " << n;
  EXPECT_EQ(r.value("TotalBottleCount", -1), all.value("TotalBottleCount", -2)) << "level " << n;
  EXPECT_EQ(r.value("bottles", Json()), all.value("bottles", Json())) << "level " << n << ": bottles left where";
  EXPECT_EQ(r.value("frames", -1), all.value("frames", -2)) << "level " << n << ": decided in the same frame";
}

TEST_P(LevelReplay, StoredThrowsWinTheLevelWithinItsBallsAtEveryShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
    ExpectStoredThrowsWin(GetParam(), shape);
  }
}

// The crate pyramid the fault was recorded on: three crates, two, one, a bottle on each side of
// the lowest row and one on top. The game's own level 18 has changed since, so the replay below
// plays this layout from a copy of the assets.
constexpr const char* kRecordedPyramid = R"({"version": 1, "objects": [{"name": "Level_18", "active": false, "children": [
  {"template": "Crate", "name": "Crate1", "position": [3.2, -3.465, 0]},
  {"template": "Crate", "name": "Crate2", "position": [4.05, -3.465, 0]},
  {"template": "Crate", "name": "Crate3", "position": [5.1, -3.465, 0]},
  {"template": "Crate", "name": "Crate4", "position": [3.625, -2.65, 0]},
  {"template": "Crate", "name": "Crate5", "position": [4.475, -2.65, 0]},
  {"template": "Crate", "name": "Crate6", "position": [4.05, -1.835, 0]},
  {"template": "Blue", "name": "Blue", "position": [3.0, -2.46, 0]},
  {"template": "Green", "name": "Green", "position": [5.33, -2.46, 0]},
  {"template": "Pink", "name": "Pink", "position": [4.05, -0.83, 0]}
]}]})";

// Six throws on the recorded pyramid whose last one knocks a bottle that is still falling when
// the last ball's wait ends: the game must report the level's one outcome, the win that the
// bottle's removal brings, and not a loss that the removal then turns around.
TEST_F(LevelReplay, ALevelIsDecidedOnceWhenNothingKnockedIsStillFalling) {
  TempDir dir;
  const std::filesystem::path assets = dir / "assets";
  std::filesystem::copy(AssetsDir(), assets, std::filesystem::copy_options::recursive);
  {
    std::ofstream out(assets / "levels/level_18.json", std::ios::trunc);
    out << kRecordedPyramid;
    ASSERT_TRUE(out.good()) << "could not write the recorded layout";
  }
  const std::filesystem::path report = dir / "report.json";
  const int code = RunGame({"--headless", "--level", "18", "--throws",
                            "-1.5019,-0.7914;-1.9803,0.1187;-0.8991,-0.9991;-0.7154,-1.0656;-1.2969,-0.7230;"
                            "-1.4852,0.1303",
                            "--report", report.string(), "--data-dir", (dir / "data").string(), "--pref", "Policy=1",
                            "--set", "assets_dir=" + assets.string(),
                            // as recorded: six balls, and the ball comes at once, without the level intro
                            "--set", "level.balls=6", "--set", "level.intro=false"},
                           dir / "stderr.txt");
  ASSERT_EQ(code, 0) << ReadFileBytes(dir / "stderr.txt");
  const Json r = ReadJson(report);
  ASSERT_TRUE(r.is_object()) << "no report written";
  EXPECT_EQ(r.value("throwsMade", 0), 6) << "the knocking throw is the last ball's";
  EXPECT_EQ(r.value("CurrentGameState", ""), "Won");
  EXPECT_EQ(r.value("TotalBottleCount", -1), 0);
}

std::string LevelCaseName(const ::testing::TestParamInfo<int>& info) { return LevelName(info.param); }

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelReplay, ::testing::Range(1, kLevelCount + 1), LevelCaseName);

// A layout must not settle, slide or fall apart on its own before the first throw.
class LevelAtRest : public GameFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LevelAtRest, NothingMovesForFiveSecondsWithoutAThrow) {
  StartLevel(GetParam());
  Frames(1);
  struct Start {
    Ref<GameObject> bottle;
    Vec3 at;
    std::string where;
  };
  std::vector<Start> starts;
  for (GameObject* b : FindGameObjectsWithTag(Tags::Pig)) starts.push_back({b, b->transform().position(), b->Path()});
  ASSERT_FALSE(starts.empty());
  const int bottles = gm().TotalBottleCount;
  Seconds(5.0f);
  EXPECT_EQ(gm().TotalBottleCount, bottles) << "a bottle broke or left the field by itself";
  for (const Start& s : starts) {
    ASSERT_TRUE(s.bottle) << s.where << " is gone";
    const Vec3 now = s.bottle->transform().position();
    EXPECT_LE(Vec3::Distance(now, s.at), 0.05f)
        << s.where << " moved from (" << s.at.x << ", " << s.at.y << ") to (" << now.x << ", " << now.y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelAtRest, ::testing::Range(1, kLevelCount + 1), LevelCaseName);

}  // namespace
}  // namespace tw::test

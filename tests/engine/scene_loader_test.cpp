// Scene files: templates with overrides, includes, references by path, and one clear
// message naming file, object path and field for every kind of bad file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// Checks the scene loader from JSON text to built objects, and from bad text to a one-line error.
// Tests write asset files and then load either through the fixture's LoadScene, which returns the
// error text (empty on success) and fills the shared world, or through a SceneLoader of their own.
// The latter hands back detached roots, which the test must discard itself. Tests of reading ahead
// and reloading first set file times by hand, so that they decide whether a rewritten file looks
// changed. Describe turns built objects into text, so that two loads can be compared as strings.
class SceneLoaderTest : public EngineFixture {};

TEST_F(SceneLoaderTest, TemplatesPlacedWithOverridesAndIncludes) {
  // The buddy path starts with "@./", so it is meant relative to the template's own root and must
  // still resolve after a placement renames that root.
  WriteAsset("templates/bottle.json", R"({"version": 1, "object":
    {"name": "Bottle", "tag": "Pig", "scale": 0.5, "components": [{"type": "Recorder", "speed": 1, "buddy": "@./Broken"}],
     "children": [{"name": "Broken", "active": false}]}})");
  // Under children, "match" changes a child that came from the template, while "name" adds a new
  // one. The file uses the template name Bottle without declaring it; the including scene does
  // that.
  WriteAsset("levels/level_01.json", R"({"version": 1, "objects": [
    {"template": "Bottle", "name": "Green", "position": [3, 1],
     "components": [{"type": "Recorder", "speed": 7}],
     "children": [{"match": "Broken", "position": [0, -1]}, {"name": "Extra"}]}]})");
  ASSERT_EQ(LoadScene(R"({"version": 1, "name": "game", "templates": {"Bottle": "templates/bottle.json"},
    "objects": [{"name": "Levels", "children": [{"include": "levels/level_01.json"}]}]})"),
            "");
  GameObject* green = FindObject("Levels/Green");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->tag, "Pig");
  // A single number as scale applies to all three axes, so 0.5 from the template becomes (0.5,
  // 0.5, 0.5). The placement gives no scale of its own and keeps this one.
  EXPECT_EQ(green->transform().localScale(), Vec3(0.5f, 0.5f, 0.5f));
  // A position of two numbers leaves z at 0.
  EXPECT_EQ(green->transform().localPosition(), Vec3(3, 1, 0));
  auto* rec = green->GetComponent<Recorder>();
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->speed, 7) << "the placement's field wins";
  EXPECT_EQ(rec->buddy.get(), FindObject("Levels/Green/Broken")) << "template-relative reference";
  EXPECT_EQ(green->components().size(), 1u) << "same-type component merged, not added";
  GameObject* broken = FindObject("Levels/Green/Broken");
  ASSERT_NE(broken, nullptr);
  // The match entry for Broken gives only a position, so the inactive flag from the template has
  // to survive the merge.
  EXPECT_FALSE(broken->activeSelf());
  EXPECT_EQ(broken->transform().localPosition(), Vec3(0, -1, 0));
  EXPECT_NE(FindObject("Levels/Green/Extra"), nullptr);
}

TEST_F(SceneLoaderTest, ButtonStyleOperationsAreRegisteredWithTheirArgumentKinds) {
  // Components and their operations are looked up by text name, and a name that is not registered
  // shows up as a null pointer. Hence the asserts before the pointers are used.
  const ComponentType* t = ComponentRegistry::Find("Recorder");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->FindOperation("PokeWith"), nullptr);
  EXPECT_EQ(t->FindOperation("PokeWith")->argKind, OperationArg::Kind::Int);
  EXPECT_EQ(t->FindOperation("Poke")->argKind, OperationArg::Kind::None);
}

TEST_F(SceneLoaderTest, BadFilesFailWithOneMessageNamingFileObjectAndField) {
  // The label field takes a text, so the number 5 is the one mistake here. The file is reached
  // through an include below, where the error must name this file and not bad.json.
  WriteAsset("levels/broken.json",
             R"({"version": 1, "objects": [{"name": "Deep", "components": [{"type": "Recorder", "label": 5}]}]})");
  struct Case {
    const char* name;
    const char* text;
    const char* message;  // must appear in the error
  };
  // Each text holds one mistake, so the expected message can only come from that one. Paths join
  // the object names from the root, as in A/B for a component on a nested child. List elements
  // count from 0: in friends, "@/A" is element 0 and the number 3 is reported as element 1.
  const Case cases[] = {
      {"not JSON", R"({"version": 1, "objects": [)", "bad.json: not valid JSON"},
      {"unknown component",
       R"({"version": 1, "objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Bogus"}]}]}]})",
       "bad.json: A/B: Bogus: unknown component \"Bogus\""},
      {"unknown field",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "sped": 1}]}]})",
       "bad.json: A: Recorder.sped: unknown field of Recorder"},
      {"wrong type",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "speed": "fast"}]}]})",
       "bad.json: A: Recorder.speed: expected a number"},
      {"wrong element type",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "friends": ["@/A", 3]}]}]})",
       "bad.json: A: Recorder.friends: element 1: expected a reference"},
      {"broken reference",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "buddy": "@/Nowhere/Man"}]}]})",
       "bad.json: A: Recorder.buddy: broken reference \"@/Nowhere/Man\": no such object"},
      {"missing include",
       R"({"version": 1, "objects": [{"name": "A", "children": [{"include": "levels/missing.json"}]}]})",
       "bad.json: A: missing file \"levels/missing.json\""},
      {"error inside an include names that file", R"({"version": 1, "objects": [{"include": "levels/broken.json"}]})",
       "levels/broken.json: Deep: Recorder.label: expected a text"},
      {"unknown template", R"({"version": 1, "objects": [{"template": "Ghost"}]})",
       "bad.json: template: unknown template \"Ghost\""},
      {"object without name", R"({"version": 1, "objects": [{"tag": "Pig"}]})",
       "bad.json: name: every object needs a text \"name\""},
      {"unknown object key", R"({"version": 1, "objects": [{"name": "A", "positon": [1, 2]}]})",
       "bad.json: A: positon: unknown object key"},
      {"bad vector", R"({"version": 1, "objects": [{"name": "A", "position": [1]}]})",
       "bad.json: A: position: expected [x, y]"},
      {"newer version", R"({"version": 7, "objects": []})", "bad.json: version: unsupported version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the file name the text is loaded under, which is why the expected
    // messages start with bad.json.
    const std::string error = LoadScene(c.text, "bad.json");
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 0) << "one line";
    // The cases share one world, so this also makes sure that the next case starts from an empty
    // one.
    EXPECT_TRUE(world.Roots().empty()) << "nothing of a failed load enters the world";
  }
}

// Files made to crash the loader, exhaust memory or poison the physics fail like any bad file:
// one line naming the file, the object and the field, and nothing enters the world.
TEST_F(SceneLoaderTest, HostileFilesFailWithOneShortLine) {
  // The scene's template table leads to this file, whose own table leads back to it. Without a
  // check for cycles, reading it would never end.
  WriteAsset("templates/self.json",
             R"({"version": 1, "templates": {"Self": "templates/self.json"}, "object": {"name": "S"}})");
  // Ping needs Pong and Pong needs Ping, so the cycle closes only at the second file. Comparing a
  // file with its direct parent would not be enough to find it.
  WriteAsset("templates/ping.json",
             R"({"version": 1, "templates": {"Pong": "templates/pong.json"}, "object": {"name": "P"}})");
  WriteAsset("templates/pong.json",
             R"({"version": 1, "templates": {"Ping": "templates/ping.json"}, "object": {"name": "Q"}})");
  // Builds well-formed JSON, so only the depth can be at fault. Depth 2 gives an object N whose
  // children hold one more N with an empty list. At depth 100 the brackets nest 2 + 2 * 100 = 202
  // deep, which stays under the parser's limit of 256 and lets the limit of 64 objects answer
  // instead.
  auto nestedChildren = [](int depth) {
    std::string text = R"({"version": 1, "objects": [)";
    for (int i = 0; i < depth; ++i) text += R"({"name": "N", "children": [)";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text + "]}";
  };
  // The brackets balance here too, but they go far beyond 256 levels, so the parser has to give up
  // on depth before any object is looked at.
  const std::string deepArrays =
      R"({"version": 1, "objects": [)" + std::string(1000000, '[') + std::string(1000000, ']') + "]}";
  // 10 << 20 is 10,485,760 characters.
  const std::string longName(10 << 20, 'n');
  struct Case {
    const char* name;
    // Texts and messages are owned strings here because some are put together at run time; a plain
    // pointer into such a temporary would dangle once the table is built.
    std::string text;
    std::string message;  // must appear in the error
  };
  // A float ends near 3.4e38, so 1e39 and -1e308 are valid JSON numbers that cannot be stored as
  // finite floats. The position -3.4e38 does fit and is still refused, so positions have a tighter
  // limit of their own. The order 10000000000 is beyond the 2147483647 of a 32-bit int. In
  // messages, a long name is cut to 80 characters plus an ellipsis, and the escape byte is printed
  // as the four characters \x1b.
  const Case cases[] = {
      {"template file naming itself", R"({"version": 1, "templates": {"Self": "templates/self.json"}, "objects": []})",
       "templates/self.json: templates.Self: template file \"templates/self.json\" uses itself"},
      {"template files naming each other",
       R"({"version": 1, "templates": {"Ping": "templates/ping.json"}, "objects": []})",
       "template file \"templates/ping.json\" uses itself"},
      {"children nested 100 deep", nestedChildren(100), "objects nest more than 64 levels deep"},
      {"arrays nested a million deep", deepArrays, "bad.json: not valid JSON: nested more than 256 levels deep"},
      {"position beyond float", R"({"version": 1, "objects": [{"name": "A", "position": [1e39, 0]}]})",
       "bad.json: A: position: out of range (not a finite number)"},
      {"position far beyond any level", R"({"version": 1, "objects": [{"name": "A", "position": [-3.4e38, 0]}]})",
       "bad.json: A: position: out of range"},
      {"scale beyond float", R"({"version": 1, "objects": [{"name": "A", "scale": -1e308}]})",
       "bad.json: A: scale: out of range (not a finite number)"},
      {"rotation beyond float", R"({"version": 1, "objects": [{"name": "A", "rotation": 1e39}]})",
       "bad.json: A: rotation: out of range (not a finite number)"},
      {"number field beyond float",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "speed": 1e39}]}]})",
       "bad.json: A: Recorder.speed: out of range (not a finite number)"},
      {"collider size beyond float",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "BoxCollider2D", "size": [1e39, 1]}]}]})",
       "bad.json: A: BoxCollider2D.size: out of range"},
      {"collider without area",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "CircleCollider2D", "radius": 0}]}]})",
       "bad.json: A: CircleCollider2D.radius: out of range (from 0.001 to 10000)"},
      {"negative density",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "BoxCollider2D", "density": -2}]}]})",
       "bad.json: A: BoxCollider2D.density: out of range (from 0 to 100000)"},
      {"whole number beyond int",
       R"({"version": 1, "objects": [{"name": "A", "components": [{"type": "Recorder", "order": 10000000000}]}]})",
       "bad.json: A: Recorder.order: out of range (too large)"},
      {"a 10 MB name is not echoed back",
       R"({"version": 1, "objects": [{"name": ")" + longName + R"(", "components": [{"type": "Bogus"}]}]})",
       "bad.json: " + std::string(80, 'n') + "\u2026: Bogus: unknown component \"Bogus\""},
      {"control bytes are escaped", R"({"version": 1, "objects": [{"name": "A\u001b[2J", "positon": 1}]})",
       "bad.json: A\\x1b[2J: positon: unknown object key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = LoadScene(c.text, "bad.json");
    // Only the first 300 characters are printed, so that a failure of the long-name case does not
    // flood the test output.
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error.substr(0, 300);
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 0) << "one line";
    // This bound is what catches an echoed name: the 10 MB case would exceed it at once.
    EXPECT_LT(error.size(), 600u) << "a short line";
    EXPECT_TRUE(world.Roots().empty()) << "nothing of a failed load enters the world";
  }
}

TEST_F(SceneLoaderTest, ReferenceToComponentOfWrongKindFails) {
  // The load itself succeeds: buddy accepts B although B has no components at all. The mismatch
  // only appears below, where a reference to a Recorder is asked for.
  const std::string error = LoadScene(R"({"version": 1, "objects": [
    {"name": "A", "components": [{"type": "Recorder", "buddy": "@/B"}]}, {"name": "B"}]})");
  EXPECT_EQ(error, "");
  // A Ref<Recorder> field would need a Recorder on the target: the message says which.
  GameObject* b = FindObject("B");
  Ref<Recorder> out;
  std::string err;
  // The kind of component needed comes from the type of the Ref passed in. On a mismatch the call
  // returns false and puts the reason into err.
  EXPECT_FALSE(AssignReference(*b, out, err));
  EXPECT_EQ(err, "object \"B\" has no Recorder component");
}

// The files of the build list's scenes are read ahead one a step, with what they include and
// take templates from; a load then uses what was read (a file changed behind the loader's
// back, same size and time, still loads as it was read); a missing file is skipped.
TEST_F(SceneLoaderTest, FilesReadAheadOneAStepAreWhatTheLoadUses) {
  // Names in the build list are relative to the scenes folder: a.json here is scenes/a.json below.
  WriteAsset("scenes/build.json", R"({"scenes": ["a.json"]})");
  WriteAsset("scenes/a.json", R"({"version": 1, "templates": {"T": "templates/t.json"},
    "objects": [{"include": "levels/l.json"}, {"include": "levels/missing.json"}]})");
  WriteAsset("templates/t.json", R"({"version": 1, "object": {"name": "T"}})");
  WriteAsset("levels/l.json", R"({"version": 1, "objects": [{"name": "Aa"}]})");
  // One fixed time in the past, kept in a variable so that a rewritten file can be given exactly
  // the time it had before.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* f : {"scenes/a.json", "templates/t.json", "levels/l.json"})
    std::filesystem::last_write_time(assets_ / f, old);
  // A loader of the test's own, made after the files have their times, so nothing has been read
  // through it yet.
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error)) << error;
  // Counting starts at 1 because the call that returns false ends the loop uncounted. Three calls
  // return true and the fourth returns false, which makes 4.
  int steps = 1;
  while (loader.PrefetchStep(world)) ++steps;
  EXPECT_EQ(steps, 4) << "a.json, t.json, l.json, then the missing include (skipped)";

  // "Bb" is as long as "Aa", so the size stays the same, and the next line puts the old time back.
  // Only the content tells the two versions apart.
  WriteAsset("levels/l.json", R"({"version": 1, "objects": [{"name": "Bb"}]})");
  std::filesystem::last_write_time(assets_ / "levels/l.json", old);
  // Reading ahead skipped this file, but the load needs it. It is created now with no objects, so
  // it adds no root.
  WriteAsset("levels/missing.json", R"({"version": 1, "objects": []})");
  SceneInfo info;
  std::vector<GameObject*> roots;
  ASSERT_TRUE(loader.LoadBuildIndex(world, 0, info, roots, error)) << error;
  // Only the object of l.json counts: T is declared as a template but never placed.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]->name, "Aa") << "the document read ahead";
  // LoadBuildIndex hands the roots over detached from the world, so the test has to give them back
  // for disposal.
  world.DiscardDetached(roots);
}

// The start reads its first scene's files on a thread of its own while the window opens: all
// of them at once, with what they include and take templates from; the load that follows
// builds from those documents, and a file that could not be read is left for the load to
// report.
TEST_F(SceneLoaderTest, FilesReadAheadOnAnotherThreadAreWhatTheLoadUses) {
  WriteAsset("scenes/build.json", R"({"scenes": ["a.json", "b.json"]})");
  WriteAsset("scenes/a.json", R"({"version": 1, "templates": {"T": "templates/t.json"},
    "objects": [{"template": "T"}, {"include": "levels/l.json"}]})");
  WriteAsset("templates/t.json", R"({"version": 1, "object": {"name": "T"}})");
  WriteAsset("levels/l.json", R"({"version": 1, "objects": [{"name": "Aa"}]})");
  // The text breaks off in the middle of an object, so it can be read from disk but not parsed.
  WriteAsset("scenes/b.json", R"({"version": 1, "objects": [{"name": "B", "bad": )");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* f : {"scenes/a.json", "templates/t.json", "levels/l.json", "scenes/b.json"})
    std::filesystem::last_write_time(assets_ / f, old);
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error)) << error;
  // The list mixes a good scene, a broken one and one that does not exist; the last two must not
  // stop the reading. The lambda uses the loader and the world by reference, so the join has to
  // come before the test touches either again.
  std::thread reader([&] { loader.ReadAhead(world, {"scenes/a.json", "scenes/b.json", "scenes/none.json"}); });
  reader.join();

  // Changed behind the loader's back with the same size and time: the load still builds what
  // was read ahead, so it did read it (the template and the include too).
  WriteAsset("templates/t.json", R"({"version": 1, "object": {"name": "U"}})");
  WriteAsset("levels/l.json", R"({"version": 1, "objects": [{"name": "Bb"}]})");
  for (const char* f : {"templates/t.json", "levels/l.json"}) std::filesystem::last_write_time(assets_ / f, old);
  SceneInfo info;
  std::vector<GameObject*> roots;
  ASSERT_TRUE(loader.LoadBuildIndex(world, 0, info, roots, error)) << error;
  // Roots keep the order of the scene's object list: the placed template first, then the object
  // from the include.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->name, "T");
  EXPECT_EQ(roots[1]->name, "Aa");
  world.DiscardDetached(roots);
  // The pointers refer to discarded objects now, so they are dropped before the vector is used for
  // the next load.
  roots.clear();
  // Index 1 is b.json. The reading ahead reported nothing about it, so its parse error has to come
  // out here.
  EXPECT_FALSE(loader.LoadBuildIndex(world, 1, info, roots, error));
  EXPECT_NE(error.find("scenes/b.json: not valid JSON"), std::string::npos) << error;
  world.DiscardDetached(roots);
}

// Everything a load built under `roots`, one line an object: path, tag, activity, place,
// components and the Recorder's fields (its reference as the path of what it points at).
std::string Describe(const std::vector<GameObject*>& roots) {
  std::string out;
  // A std::function and not a plain lambda, because the walk calls itself for the children. It
  // writes a parent before its children and keeps their order, so a changed order changes the text
  // as well.
  std::function<void(const GameObject&, const std::string&)> walk = [&](const GameObject& g, const std::string& at) {
    const std::string path = at.empty() ? g.name : at + "/" + g.name;
    const Vec3 p = g.transform().localPosition(), s = g.transform().localScale();
    // std::to_string writes six decimals, so a scale of 0.5 reads 0.500000 in the texts searched
    // for below. The activity is the object's own flag, whatever its parents are.
    out += path + " [" + g.tag + "] " + (g.activeSelf() ? "on" : "off") + " at " + std::to_string(p.x) + "," +
           std::to_string(p.y) + " scale " + std::to_string(s.x) + ":";
    for (const auto& c : g.components()) {
      out += " " + c->Type().name + (c->enabled() ? "" : "(off)") + " order " + std::to_string(c->startOrder);
      // The cast gives null for other component types, which then show only their name, state and
      // order.
      if (const auto* r = dynamic_cast<const Recorder*>(c.get()))
        out += " speed " + std::to_string(r->speed) + " label " + r->label + " buddy " +
               (r->buddy ? r->buddy->name : std::string("-"));
    }
    out += "\n";
    for (const Transform* child : g.transform().children()) walk(child->gameObject(), path);
  };
  for (const GameObject* r : roots) walk(*r, "");
  return out;
}

// A scene loaded again is built from what its first load worked out (templates merged,
// components looked up): the same objects in the same order, with the same fields and
// references; the layouts it keeps as data are still read from their files. A file edited
// since (a template, an include, a layout) is read again and its new values are built.
TEST_F(SceneLoaderTest, ASceneLoadedAgainIsBuiltTheSameUntilAFileChanges) {
  WriteAsset("templates/t.json", R"({"version": 1, "object": {"name": "T", "tag": "Pig", "scale": 0.5,
    "components": [{"type": "Recorder", "speed": 1, "buddy": "@./Inner"}], "children": [{"name": "Inner"}]}})");
  // The placement sets label, order and enabled but not speed, so the built Panel must mix its own
  // values with the template's speed of 1.
  WriteAsset("scenes/ui.json", R"({"version": 1, "objects": [{"template": "T", "name": "Panel", "position": [1, 2],
    "components": [{"type": "Recorder", "label": "panel", "order": 3, "enabled": false}]}]})");
  WriteAsset("levels/a.json", R"({"version": 1, "objects": [{"name": "A", "active": false,
    "children": [{"template": "T", "name": "Bottle", "position": [5, 0]}]}]})");
  // Camera points into Levels, whose inactive children are deferred. The reference therefore
  // forces the layout under A to be built during the load.
  WriteAsset("scenes/s.json", R"({"version": 1, "name": "s", "templates": {"T": "templates/t.json"},
    "objects": [{"name": "Camera", "components": [{"type": "Recorder", "buddy": "@/Levels/A/Bottle"}]},
                {"name": "Levels", "deferInactiveChildren": true, "children": [{"include": "levels/a.json"}]},
                {"include": "scenes/ui.json"}]})");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Sets a file's time to a number of minutes after the common start, so each edit below gets a
  // time that differs from the one before.
  auto age = [&](const char* f, int minutes) {
    std::filesystem::last_write_time(assets_ / f, old + std::chrono::minutes(minutes));
  };
  for (const char* f : {"templates/t.json", "scenes/ui.json", "levels/a.json", "scenes/s.json"}) age(f, 0);

  SceneLoader loader(assets_);
  // Loads the scene once, checks whether the loader replayed its earlier work, and returns the
  // description. The description has to be taken before the roots are discarded, since it reads
  // the live objects.
  auto load = [&](bool replayed) {
    SceneInfo info;
    std::vector<GameObject*> roots;
    std::string error;
    EXPECT_TRUE(loader.LoadFile(world, "scenes/s.json", info, roots, error)) << error;
    EXPECT_EQ(loader.lastLoadReplayed(), replayed);
    EXPECT_EQ(info.name, "s");
    // The kept layout, built by the reference into it, is part of what was built.
    const std::string built = Describe(roots);
    world.DiscardDetached(roots);
    return built;
  };
  const std::string first = load(false);
  // The two spaces after "label" are right: the label is empty, and a space stands on either side
  // of it.
  EXPECT_NE(first.find("Camera [Untagged] on at 0.000000,0.000000 scale 1.000000: Recorder order 0 speed 0.000000 label  "
                       "buddy Bottle"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("Panel [Pig] on at 1.000000,2.000000 scale 0.500000: Recorder(off) order 3 speed 1.000000 "
                       "label panel buddy Inner"),
            std::string::npos)
      << first;
  // Bottle reads "on" although its parent A is inactive, because only its own flag is described.
  EXPECT_NE(first.find("Levels/A/Bottle [Pig] on at 5.000000"), std::string::npos) << first;
  // These are loads 2 and 3, hence i + 2 in the message.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(load(true), first) << "load " << i + 2;

  struct Edit {
    const char* file;
    const char* text;
    const char* seen;  // in the next load's description
  };
  // The edits add up, as no file is put back. The first one changes the tag to Jar and drops the
  // scale, so Panel goes back to 1.000000, and the two later edits still expect Jar. The newline
  // before Menu pins it to the start of a line, which makes it a root.
  const Edit edits[] = {
      {"templates/t.json", R"({"version": 1, "object": {"name": "T", "tag": "Jar",
        "components": [{"type": "Recorder", "speed": 9, "buddy": "@./Inner"}], "children": [{"name": "Inner"}]}})",
       "Panel [Jar] on at 1.000000,2.000000 scale 1.000000: Recorder(off) order 3 speed 9.000000"},
      {"scenes/ui.json", R"({"version": 1, "objects": [{"template": "T", "name": "Menu"}]})", "\nMenu [Jar]"},
      {"levels/a.json", R"({"version": 1, "objects": [{"name": "A", "active": false,
        "children": [{"template": "T", "name": "Bottle", "position": [6, 0]}]}]})",
       "Levels/A/Bottle [Jar] on at 6.000000"},
  };
  // Starts at 1 because the files were first written with minute 0; an edit with the same minute
  // would keep its old time.
  int minutes = 1;
  for (const Edit& e : edits) {
    WriteAsset(e.file, e.text);
    age(e.file, minutes++);
    // The first load after an edit must not be a replay. The one after it must be, and has to give
    // the same text, so the new result was kept in place of the old one.
    const std::string now = load(false);
    EXPECT_NE(now.find(e.seen), std::string::npos) << e.file << " edited:\n" << now;
    EXPECT_EQ(load(true), now) << e.file << " edited, loaded again";
  }
}

}  // namespace
}  // namespace tw::test

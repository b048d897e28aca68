#include "engine/scene/SceneLoader.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <deque>
#include <optional>
#include <set>
#include <sstream>

#include "engine/core/World.h"
#include "platform/fields.h"
#include "platform/text.h"

namespace tw {

namespace {

constexpr int kSupportedVersion = 1;
// The longest problem text of a message; its quoted values are cut shorter still.
constexpr std::size_t kMaxProblemChars = 240;
// Deepest object tree a file may build: real scenes use about ten levels; the cap keeps a
// hostile file from building millions of nested objects.
constexpr int kMaxObjectDepth = 64;
// Transforms beyond these are no game's: the physics engine cannot represent them.
constexpr float kMaxCoordinate = 1.0e6f;
constexpr float kMaxScale = 1.0e4f;

struct LoadFailure {
  std::string message;
};

// A file's size and modification time (nanoseconds since the epoch), from one stat.
struct FileStamp {
  std::int64_t modifiedNs = -1;
  std::int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_size)};
}

// A file as it was last read (its text by length and hash, not kept: the scene files are
// about 200 KB of text) and its document.
struct ParsedFile {
  std::size_t textSize = 0, textHash = 0;
  std::shared_ptr<const Json> doc;
  FileStamp stamp;
};

std::map<std::string, ParsedFile, std::less<>>& ParsedFiles() {
  static std::map<std::string, ParsedFile, std::less<>> files;
  return files;
}

// True when `now` (the file's stamp) is the one it had when `seen` was read, and its time is
// old enough that a file system with coarse times (seconds) would have shown a later edit.
bool Unchanged(const FileStamp& now, const ParsedFile& seen) {
  if (now.size < 0 || !seen.doc || !(now == seen.stamp)) return false;
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return now.modifiedNs < nowNs - 2'000'000'000;
}

bool ReadTextFile(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool WithinBounds(const Vec3& v, float bound) {
  return std::fabs(v.x) <= bound && std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;
}

std::string FormatBound(float bound) { return "\u00b1" + std::to_string(static_cast<long>(bound)); }

// A template: its object description (inside the parsed file that holds it) and that file.
struct TemplateDef {
  std::shared_ptr<const Json> object;
  std::string file;
};
// Shared between the scene's build and the layouts it keeps as data: a layout is built later
// with the templates in effect where it was written, so the table is copied before a change
// while anyone else holds it.
using TemplateTable = std::map<std::string, TemplateDef, std::less<>>;

// The scene's root objects, for the "@/" references of the layouts built after the load.
struct SceneRoots {
  std::vector<Ref<GameObject>> roots;
};

struct BuildOptions {
  bool deferInactiveChildren = true;
};

// A scene file's objects as its last full read built them, replayed by the next loads while
// none of the files it was built from changed: every entry into a level builds the same ~250
// objects of the level scene (camera, scenery, sling, UI), and reading them from the parsed
// documents (looking up keys, copying and merging each placed template) was most of a load.
// A replay creates the same objects, components and field reads in the same order; only
// the lookups and merges are done once. What the layouts hold (the children of the
// switched-off children of an object with "deferInactiveChildren") is not part of it: a kept
// layout is built from its file when it is switched on, and with every layout built at load
// (the benchmark's reference) each is built from its file at every load, as without a plan.
struct PlannedField {
  std::string_view key;  // the field's own name, or in the document the plan holds
  const Json* value = nullptr;  // in a file's document, or a copy the plan holds
  const FieldInfo* field = nullptr;  // null for "order", "enabled" and an unknown key
};
struct PlannedComponent {
  const ComponentType* type = nullptr;
  std::string typeName;
  std::vector<PlannedField> fields;
};
struct PlannedObject {
  std::string name;
  const std::string* file = nullptr;  // in ScenePlan::fileNames
  std::string path;
  int parent = -1;  // index in ScenePlan::objects; -1 for a root
  bool merged = false;  // read from a placed template's merged copy
  std::optional<std::string> tag;
  std::optional<bool> active;
  std::optional<Vec3> position, rotation, scale;
  std::vector<PlannedComponent> components;
};
// A layout's children (those of a switched-off child of an object with
// "deferInactiveChildren"), with the templates in effect where they are written: kept as data
// for the world to build when it is switched on, or (every layout built with the scene)
// built from the file at each load.
struct PlannedChildList {
  int parent = 0;
  const Json* list = nullptr;
  std::shared_ptr<const Json> holder;
  std::string file, parentPath;
  int depth = 0;  // the parent's
  std::shared_ptr<const TemplateTable> templates;
  int includeDepth = 0;
  std::vector<std::string> templateFiles;
  bool kept = false;           // kept as data (else built now)
  bool keepInactive = false;   // the parent's own "deferInactiveChildren"
};
struct ScenePlan {
  std::optional<std::string> name;
  // Every file the build read (relative to assets/) and the document it had.
  std::vector<std::pair<std::string, std::shared_ptr<const Json>>> files;
  std::vector<PlannedObject> objects;
  std::vector<PlannedChildList> childLists;
  struct Step {
    bool childList;
    std::size_t index;
  };
  std::vector<Step> steps;  // in build order
  // While recording, the merged copies of the placed templates; once recorded, the values
  // their objects read are copied out and only the copies a layout's data lives in stay.
  std::vector<std::shared_ptr<const Json>> merged;
  std::deque<Json> values;
  std::deque<std::string> fileNames;  // of the objects, each once in a row

  // Copies what the objects read from merged templates, so the merged copies (most of their
  // keys are structure: names, component lists, children) need not stay in memory.
  void KeepOnlyValues() {
    for (PlannedObject& o : objects) {
      if (!o.merged) continue;
      for (PlannedComponent& c : o.components)
        for (PlannedField& f : c.fields) {
          values.push_back(*f.value);
          f.value = &values.back();
          f.key = f.field ? std::string_view(f.field->name) : f.key == "order" ? "order" : "enabled";
        }
    }
    std::set<const Json*> needed;
    for (const PlannedChildList& l : childLists) needed.insert(l.holder.get());
    std::erase_if(merged, [&](const std::shared_ptr<const Json>& m) { return !needed.count(m.get()); });
    // Kept for the game's whole run: no room left over from growing.
    objects.shrink_to_fit();
    childLists.shrink_to_fit();
    steps.shrink_to_fit();
    files.shrink_to_fit();
    merged.shrink_to_fit();  // (not `values`: the fields point at its elements)
  }
};

std::map<std::pair<std::string, bool>, std::shared_ptr<const ScenePlan>>& ScenePlans() {
  static std::map<std::pair<std::string, bool>, std::shared_ptr<const ScenePlan>> plans;
  return plans;
}

// The component a reference is read for: file, object path and component type, kept once
// for all its reference fields and put into a message only if one fails.
struct RefSite {
  std::string file, objectPath, type;
};

struct PendingRef {
  std::string path;
  std::function<bool(GameObject&, std::string&)> assign;
  GameObject* from = nullptr;
  std::shared_ptr<const RefSite> site;
  std::string field;
};

class Builder final : public LoadContext {
 public:
  Builder(World& world, const std::filesystem::path& assets, BuildOptions options)
      : world_(world), assets_(assets), options_(options), templates_(std::make_shared<TemplateTable>()) {}

  void DeferReference(std::string path, std::function<bool(GameObject&, std::string&)> assign) override {
    if (!site_) site_ = std::make_shared<const RefSite>(RefSite{*whereFile_, *wherePath_, std::string(whereType_)});
    refs_.push_back({std::move(path), std::move(assign), current_, site_, std::string(whereField_)});
  }

  // "file: object: Component.field" of a reference.
  static std::string Where(const PendingRef& r) {
    return Where(r.site->file, r.site->objectPath, r.site->type + "." + r.field);
  }

  // "file: object path: Component.field", each part cut and escaped as a message shows it.
  static std::string Where(const std::string& file, const std::string& objectPath, const std::string& field) {
    std::string m = EchoText(file);
    if (!objectPath.empty()) m += ": " + EchoText(objectPath);
    if (!field.empty()) m += ": " + EchoText(field);
    return m;
  }

  [[noreturn]] void Fail(const std::string& file, const std::string& objectPath, const std::string& field,
                         const std::string& problem) {
    throw LoadFailure{Where(file, objectPath, field) + ": " + EchoText(problem, kMaxProblemChars)};
  }

  // Each file is parsed once: later loads (the level scene with its 36 layouts and its
  // templates, at every entry into a level) reuse the parsed document. A file whose size or
  // modification time changed is read again, and parsed again if its text changed.
  std::shared_ptr<const Json> LoadJsonFile(const std::string& file, const std::string& fromFile,
                                           const std::string& fromObject) {
    if (auto v = verified_.find(file); v != verified_.end()) return v->second;
    const std::filesystem::path path = assets_ / file;
    const std::string key = path.string();
    const FileStamp stamp = StampOf(path);
    auto& files = ParsedFiles();
    std::shared_ptr<const Json> doc;
    if (auto it = files.find(key); it != files.end() && Unchanged(stamp, it->second)) {
      doc = it->second.doc;
    } else {
      ++filesRead_;
      std::string text;
      if (!ReadTextFile(path, text)) Fail(fromFile, fromObject, "", "missing file \"" + EchoText(file) + "\"");
      doc = ParseCached(key, std::move(text), file);
      files[key].stamp = stamp;
    }
    if (recording_ && verified_.emplace(file, doc).second) recording_->files.emplace_back(file, doc);
    return doc;
  }

  // True when every file `plan` was built from still holds the document it had then (each
  // looked at as a load looks at it); the rest of this load reuses them without looking again.
  bool StillCurrent(const ScenePlan& plan) {
    verified_.clear();
    try {
      for (const auto& [file, doc] : plan.files)
        if (LoadJsonFile(file, file, "") != doc) return verified_.clear(), false;
    } catch (const LoadFailure&) {
      verified_.clear();
      return false;  // the full build reports it
    }
    for (const auto& [file, doc] : plan.files) verified_[file] = doc;
    return true;
  }

  // Builds the plan's objects (the scene's own, then each deferred child list from its file).
  void Replay(const ScenePlan& plan, std::vector<GameObject*>& roots) {
    std::vector<GameObject*> built(plan.objects.size(), nullptr);
    for (const ScenePlan::Step& step : plan.steps) {
      if (step.childList) {
        const PlannedChildList& l = plan.childLists[step.index];
        GameObject& parent = *built[static_cast<std::size_t>(l.parent)];
        templates_ = std::const_pointer_cast<TemplateTable>(l.templates);  // shared: copied before a change
        includeDepth_ = l.includeDepth;
        templateFiles_ = l.templateFiles;
        if (l.kept) {
          KeepChildren(parent, std::shared_ptr<const Json>(l.holder, l.list), l.file, l.parentPath, l.depth);
        } else {
          BuildList(*l.list, &parent.transform(), l.file, l.parentPath, nullptr, l.depth + 1, l.holder,
                    l.keepInactive);
        }
        continue;
      }
      const PlannedObject& o = plan.objects[step.index];
      Transform* parent = o.parent < 0 ? nullptr : &built[static_cast<std::size_t>(o.parent)]->transform();
      GameObject* g = NewObject(o.name, parent);
      if (o.tag) g->tag = *o.tag;
      if (o.active) detail::Lifecycle::ActiveSelf(*g) = *o.active;
      if (o.position) g->transform().SetLocalPosition(*o.position);
      if (o.rotation) g->transform().SetLocalEulerAngles(*o.rotation);
      if (o.scale) g->transform().SetLocalScale(*o.scale);
      for (const PlannedComponent& c : o.components) ApplyComponent(c, *g, *o.file, o.path);
      built[step.index] = g;
      if (!parent) roots.push_back(g);
    }
  }

  // Starts recording what this build does into `plan`.
  void Record(ScenePlan* plan) { recording_ = plan; }

  // The document of `text`, parsed only when the text differs (in length or hash) from what
  // `key` held before.
  std::shared_ptr<const Json> ParseCached(const std::string& key, std::string text, const std::string& file) {
    auto& files = ParsedFiles();
    const std::size_t hash = std::hash<std::string>{}(text);
    if (auto it = files.find(key);
        it != files.end() && it->second.doc && it->second.textSize == text.size() && it->second.textHash == hash)
      return it->second.doc;
    auto doc = std::make_shared<const Json>(ParseText(text, file));
    files[key] = ParsedFile{text.size(), hash, doc, {}};
    return doc;
  }

  Json ParseText(const std::string& text, const std::string& file) {
    std::string err;
    auto doc = ParseJson(text, &err);
    if (!doc) Fail(file, "", "", "not valid JSON: " + err);
    if (!doc->is_object()) Fail(file, "", "", "expected a JSON object at the top");
    if (doc->contains("version") && (*doc)["version"] != kSupportedVersion)
      Fail(file, "", "version",
           "unsupported version (this game reads version " + std::to_string(kSupportedVersion) + ")");
    return *doc;
  }

  // The table, copied first when a layout kept as data still shares it.
  TemplateTable& WritableTemplates() {
    if (templates_.use_count() > 1) templates_ = std::make_shared<TemplateTable>(*templates_);
    return *templates_;
  }

  void AddTemplates(const std::shared_ptr<const Json>& parsedDoc, const std::string& file) {
    const Json& doc = *parsedDoc;
    if (!doc.contains("templates")) return;
    const Json& t = doc["templates"];
    if (!t.is_object()) Fail(file, "", "templates", "expected an object of name -> template");
    for (auto& [name, value] : t.items()) {
      if (value.is_string()) {
        const std::string path = value.get<std::string>();
        for (const std::string& open : templateFiles_)
          if (open == path)
            Fail(file, "", "templates." + name,
                 "template file \"" + EchoText(path) + "\" uses itself (directly or through others)");
        if (templateFiles_.size() >= 16) Fail(file, "", "templates." + name, "template files nest too deeply");
        const std::shared_ptr<const Json> parsed = LoadJsonFile(path, file, "");
        const Json& tdoc = *parsed;
        templateFiles_.push_back(path);
        AddTemplates(parsed, path);
        templateFiles_.pop_back();
        if (!tdoc.contains("object") || !tdoc["object"].is_object())
          Fail(path, "", "object", "a template file holds one \"object\"");
        WritableTemplates()[name] = {std::shared_ptr<const Json>(parsed, &tdoc["object"]), path};
      } else if (value.is_object()) {
        WritableTemplates()[name] = {std::shared_ptr<const Json>(parsedDoc, &value), file};
      } else {
        Fail(file, "", "templates." + name, "expected an object or a file path");
      }
    }
  }

  // Places a template: its definition with the placement's keys merged over it.
  Json ApplyTemplate(const Json& placement, const std::string& file, const std::string& parentPath, int depth) {
    if (!placement["template"].is_string()) Fail(file, parentPath, "template", "expected a template name");
    const std::string name = placement["template"].get<std::string>();
    auto it = templates_->find(name);
    if (it == templates_->end()) Fail(file, parentPath, "template", "unknown template \"" + EchoText(name) + "\"");
    if (depth > 16) Fail(file, parentPath, "template", "templates nest too deeply (a template uses itself?)");
    Json base = *it->second.object;
    if (base.contains("template")) base = ApplyTemplate(base, it->second.file, parentPath, depth + 1);
    return Merge(std::move(base), placement, file, parentPath, true);
  }

  // Override rules: plain keys replace; components merge by type; children merge by "match".
  // With `placement`, `over`'s own "template" key names what it places and is not merged.
  Json Merge(Json base, const Json& over, const std::string& file, const std::string& path, bool placement = false) {
    for (auto& [key, value] : over.items()) {
      if (placement && key == "template") {
        continue;
      } else if (key == "components") {
        if (!value.is_array()) Fail(file, path, "components", "expected a list");
        Json& comps = base["components"];
        if (!comps.is_array()) comps = Json::array();
        for (const Json& c : value) {
          bool merged = false;
          if (c.is_object() && c.contains("type"))
            for (Json& bc : comps)
              if (bc.is_object() && bc.contains("type") && bc["type"] == c["type"]) {
                for (auto& [fk, fv] : c.items()) bc[fk] = fv;
                merged = true;
                break;
              }
          if (!merged) comps.push_back(c);
        }
      } else if (key == "children") {
        if (!value.is_array()) Fail(file, path, "children", "expected a list");
        Json& kids = base["children"];
        if (!kids.is_array()) kids = Json::array();
        for (const Json& c : value) {
          if (!(c.is_object() && c.contains("match"))) {
            kids.push_back(c);
            continue;
          }
          bool merged = false;
          for (Json& bk : kids)
            if (bk.is_object() && bk.contains("name") && bk["name"] == c["match"]) {
              Json childOver = c;
              childOver.erase("match");
              bk = Merge(bk, childOver, file, path);
              merged = true;
              break;
            }
          if (!merged) Fail(file, path, "children", "no child named " + EchoText(c["match"].dump()) + " to match");
        }
      } else {
        base[key] = value;
      }
    }
    return base;
  }

  // `holder` keeps `list` alive (the parsed file it is part of, or a placed template's
  // merged copy). With `keepInactive` (the parent's
  // "deferInactiveChildren"), the entries that start switched off get their own children
  // later, when first switched on.
  void BuildList(const Json& list, Transform* parent, const std::string& file, const std::string& parentPath,
                 std::vector<GameObject*>* roots, int depth, const std::shared_ptr<const Json>& holder,
                 bool keepInactive) {
    if (!list.is_array()) Fail(file, parentPath, parentPath.empty() ? "objects" : "children", "expected a list");
    for (const Json& entry : list) {
      if (!entry.is_object()) Fail(file, parentPath, "", "expected an object entry");
      if (entry.contains("include")) {
        if (!entry["include"].is_string()) Fail(file, parentPath, "include", "expected a file path");
        const std::string inc = entry["include"].get<std::string>();
        if (++includeDepth_ > 16)
          Fail(file, parentPath, "include", "includes nest too deeply (a file includes itself?)");
        const std::shared_ptr<const Json> parsed = LoadJsonFile(inc, file, parentPath);
        const Json& doc = *parsed;
        AddTemplates(parsed, inc);
        if (!doc.contains("objects")) Fail(inc, "", "objects", "an included file holds a list of \"objects\"");
        BuildList(doc["objects"], parent, inc, parentPath, roots, depth, parsed, keepInactive);
        --includeDepth_;
        continue;
      }
      GameObject* g = BuildObject(entry, parent, file, parentPath, depth, holder, keepInactive);
      if (!parent && roots) roots->push_back(g);
    }
  }

  GameObject* BuildObject(const Json& raw, Transform* parent, const std::string& file, const std::string& parentPath,
                          int depth, const std::shared_ptr<const Json>& holder, bool keepIfInactive) {
    if (depth >= kMaxObjectDepth)
      Fail(file, parentPath, "children", "objects nest more than " + std::to_string(kMaxObjectDepth) + " levels deep");
    // Only a placed template needs a document of its own; plain entries are read in place.
    std::shared_ptr<const Json> placed;
    if (raw.contains("template")) placed = std::make_shared<const Json>(ApplyTemplate(raw, file, parentPath, 0));
    const Json& node = placed ? *placed : raw;
    if (!node.contains("name") || !node["name"].is_string())
      Fail(file, parentPath, "name", "every object needs a text \"name\"");
    const std::string name = node["name"].get<std::string>();
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;

    GameObject* g = NewObject(name, parent);
    // What a replay of this build does for this object (not inside a deferred child list).
    PlannedObject* planned = nullptr;
    std::size_t plannedIndex = 0;
    if (recording_ && liveLists_ == 0) {
      plannedIndex = recording_->objects.size();
      recording_->steps.push_back({false, plannedIndex});
      PlannedObject& o = recording_->objects.emplace_back();
      o.name = name;
      if (recording_->fileNames.empty() || recording_->fileNames.back() != file) recording_->fileNames.push_back(file);
      o.file = &recording_->fileNames.back();
      o.path = path;
      if (parent) o.parent = plannedIndexOf_.at(&parent->gameObject());
      plannedIndexOf_[g] = static_cast<int>(plannedIndex);
      if (placed) {
        recording_->merged.push_back(placed);
        mergedCopies_.insert(placed.get());
      }
      o.merged = placed || mergedCopies_.count(holder.get());
      planned = &o;
    }
    static const char* kObjectKeys[] = {"name",  "tag",        "active",   "position", "rotation",
                                        "scale", "components", "children", "match",    "deferInactiveChildren"};
    for (auto& [key, value] : node.items()) {
      bool known = false;
      for (const char* k : kObjectKeys) known = known || key == k;
      if (!known)
        Fail(file, path, key,
             "unknown object key (expected name, tag, active, position, rotation, scale, components, children, "
             "deferInactiveChildren)");
    }
    bool deferInactiveChildren = false;
    if (node.contains("deferInactiveChildren")) {
      if (!node["deferInactiveChildren"].is_boolean())
        Fail(file, path, "deferInactiveChildren", "expected true or false");
      deferInactiveChildren = node["deferInactiveChildren"].get<bool>();
    }
    std::string err;
    if (node.contains("tag")) {
      if (!node["tag"].is_string()) Fail(file, path, "tag", "expected a text");
      g->tag = node["tag"].get<std::string>();
      if (planned) planned->tag = g->tag;
    }
    if (node.contains("active")) {
      if (!node["active"].is_boolean()) Fail(file, path, "active", "expected true or false");
      detail::Lifecycle::ActiveSelf(*g) = node["active"].get<bool>();
      if (planned) planned->active = g->activeSelf();
    }
    Vec3 v;
    if (node.contains("position")) {
      if (!FieldCodec<Vec3>::Read(node["position"], v, *this, err)) Fail(file, path, "position", err);
      if (!WithinBounds(v, kMaxCoordinate))
        Fail(file, path, "position", "out of range (each coordinate within " + FormatBound(kMaxCoordinate) + ")");
      g->transform().SetLocalPosition(v);
      if (planned) planned->position = v;
    }
    if (node.contains("rotation")) {
      const Json& r = node["rotation"];
      float z = 0;
      if (r.is_number()) {
        if (!FieldCodec<float>::Read(r, z, *this, err)) Fail(file, path, "rotation", err);
        v = {0, 0, z};
      } else if (!FieldCodec<Vec3>::Read(r, v, *this, err)) {
        Fail(file, path, "rotation",
             err.find("range") != std::string::npos ? err : "expected degrees about z or [x, y, z]");
      }
      g->transform().SetLocalEulerAngles(v);
      if (planned) planned->rotation = v;
    }
    if (node.contains("scale")) {
      const Json& s = node["scale"];
      float k = 0;
      if (s.is_number()) {
        if (!FieldCodec<float>::Read(s, k, *this, err)) Fail(file, path, "scale", err);
        v = {k, k, k};
      } else if (!FieldCodec<Vec3>::Read(s, v, *this, err)) {
        Fail(file, path, "scale", err.find("range") != std::string::npos ? err : "expected a number or [x, y, z]");
      } else if (s.size() == 2) {
        v.z = 1;
      }
      if (!WithinBounds(v, kMaxScale))
        Fail(file, path, "scale", "out of range (each factor within " + FormatBound(kMaxScale) + ")");
      g->transform().SetLocalScale(v);
      if (planned) planned->scale = v;
    }
    if (node.contains("components")) {
      if (!node["components"].is_array()) Fail(file, path, "components", "expected a list");
      for (const Json& c : node["components"]) {
        PlannedComponent resolved = ResolveComponent(c, file, path);
        ApplyComponent(resolved, *g, file, path);
        // `planned` may have moved: the objects built by ApplyComponent add none, but be exact.
        if (recording_ && liveLists_ == 0) recording_->objects[plannedIndex].components.push_back(std::move(resolved));
      }
    }
    if (node.contains("children")) {
      const Json& children = node["children"];
      if (!children.is_array()) Fail(file, path, "children", "expected a list");
      // A placed template's children live in its merged copy.
      const std::shared_ptr<const Json>& childrenHolder = placed ? placed : holder;
      // A layout: what it holds is never part of a plan, so both ways of loading build it
      // from its file, and a replay differs from a full read only in the objects around it.
      const bool layout = keepIfInactive && !g->activeSelf() && !children.empty();
      const bool keep = layout && options_.deferInactiveChildren;
      if (layout && recording_ && liveLists_ == 0) {
        recording_->steps.push_back({true, recording_->childLists.size()});
        recording_->childLists.push_back({static_cast<int>(plannedIndex), &children, childrenHolder, file, path, depth,
                                          templates_, includeDepth_, templateFiles_, keep, deferInactiveChildren});
      }
      if (keep) {
        KeepChildren(*g, std::shared_ptr<const Json>(childrenHolder, &children), file, path, depth);
      } else if (layout) {
        ++liveLists_;
        BuildList(children, &g->transform(), file, path, nullptr, depth + 1, childrenHolder, deferInactiveChildren);
        --liveLists_;
      } else {
        BuildList(children, &g->transform(), file, path, nullptr, depth + 1, childrenHolder, deferInactiveChildren);
      }
    }
    return g;
  }

  // The component type and fields of a component entry, looked up once.
  PlannedComponent ResolveComponent(const Json& c, const std::string& file, const std::string& path) {
    if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
      Fail(file, path, "components", "each component needs a text \"type\"");
    PlannedComponent r;
    r.typeName = c["type"].get<std::string>();
    r.type = ComponentRegistry::Find(r.typeName);
    if (!r.type) Fail(file, path, r.typeName, "unknown component \"" + EchoText(r.typeName) + "\"");
    r.fields.reserve(c.size());
    for (auto& [key, value] : c.items()) {
      if (key == "type") continue;
      const bool own = key == "order" || key == "enabled";
      r.fields.push_back({key, &value, own ? nullptr : r.type->FindField(key)});
    }
    return r;
  }

  // Makes the component and reads its fields in the file's order (an unknown one fails
  // where it stands, after the fields before it were read).
  void ApplyComponent(const PlannedComponent& c, GameObject& g, const std::string& file, const std::string& path) {
    std::unique_ptr<Component> comp = c.type->create();
    current_ = &g;
    site_.reset();
    std::string err;
    for (const PlannedField& f : c.fields) {
      // Where a reference read from this field is written, for its message (made only for
      // reference fields: a level scene reads thousands of other fields).
      whereFile_ = &file;
      wherePath_ = &path;
      whereType_ = c.typeName;
      whereField_ = f.key;
      const Json& value = *f.value;
      if (f.field) {
        if (!f.field->read(*comp, value, *this, err)) Fail(file, path, c.typeName + "." + std::string(f.key), err);
      } else if (f.key == "order") {
        if (!FieldCodec<int>::Read(value, comp->startOrder, *this, err)) Fail(file, path, c.typeName + ".order", err);
      } else if (f.key == "enabled") {
        if (!value.is_boolean()) Fail(file, path, c.typeName + ".enabled", "expected true or false");
        if (!value.get<bool>()) comp->SetEnabled(false);  // detached: no hooks run
      } else {
        Fail(file, path, c.typeName + "." + std::string(f.key), "unknown field of " + c.typeName);
      }
    }
    detail::Lifecycle::Owner(*comp) = &g;
    detail::Lifecycle::Components(g).push_back(std::move(comp));
  }

  // A detached object, made a child of `parent` (or a root).
  GameObject* NewObject(const std::string& name, Transform* parent) {
    GameObject* g = world_.NewDetachedObject(name);
    made_.push_back(g);
    if (parent) {
      detail::Lifecycle::Parent(g->transform()) = parent;
      detail::Lifecycle::Children(*parent).push_back(&g->transform());
    }
    return g;
  }

  // Walks down a path of names, building children the scene keeps as data on the way.
  Transform* Child(Transform& at, std::string_view names, std::string& problem) {
    std::string buildError;
    Transform* t = world_.FindDescendant(at, names, &buildError);
    if (!t && !buildError.empty()) problem = "the objects it leads into failed to build: " + buildError;
    return t;
  }

  GameObject* Resolve(const PendingRef& r, const std::vector<GameObject*>& roots, std::string& problem) {
    std::string_view p = r.path;
    p.remove_prefix(1);  // '@'
    if (p.rfind("/", 0) == 0) {
      p.remove_prefix(1);
      const auto slash = p.find('/');
      const std::string_view first = p.substr(0, slash);
      for (GameObject* root : roots) {
        if (root->name != first) continue;
        if (slash == std::string_view::npos) return root;
        if (Transform* t = Child(root->transform(), p.substr(slash + 1), problem)) return &t->gameObject();
        if (!problem.empty()) return nullptr;
      }
      problem = "broken reference \"" + EchoText(r.path) + "\": no such object";
      return nullptr;
    }
    // Relative: "." is the object itself, ".." its parent, then names.
    Transform* at = &r.from->transform();
    while (!p.empty()) {
      const auto slash = p.find('/');
      const std::string_view part = p.substr(0, slash);
      if (part == ".") {
      } else if (part == "..") {
        at = at->parent();
      } else {
        at = at ? Child(*at, part, problem) : nullptr;
        if (!problem.empty()) return nullptr;
      }
      if (!at) break;
      p = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    }
    if (!at) problem = "broken reference \"" + EchoText(r.path) + "\": no such object";
    return at ? &at->gameObject() : nullptr;
  }

  void ResolveAll(const std::vector<GameObject*>& roots) {
    for (const PendingRef& r : refs_) {
      std::string problem;
      GameObject* target = Resolve(r, roots, problem);
      if (!target) throw LoadFailure{Where(r) + ": " + problem};
      if (!r.assign(*target, problem)) throw LoadFailure{Where(r) + ": " + EchoText(problem, kMaxProblemChars)};
    }
  }

  // `g`'s children stay as data (`children`, written in `file` under `path`) until the world
  // needs them: they are built then with the templates in effect here and the scene's roots.
  void KeepChildren(GameObject& g, std::shared_ptr<const Json> children, const std::string& file,
                    const std::string& path, int depth);

  // The state a kept subtree is built with later.
  void Adopt(std::shared_ptr<TemplateTable> templates, std::shared_ptr<SceneRoots> scene, int includeDepth,
             std::vector<std::string> templateFiles) {
    templates_ = std::move(templates);
    scene_ = std::move(scene);
    includeDepth_ = includeDepth;
    templateFiles_ = std::move(templateFiles);
  }

  std::shared_ptr<SceneRoots> scene_ = std::make_shared<SceneRoots>();
  std::vector<GameObject*> made_;
  int filesRead_ = 0;  // files read from the disk (not found unchanged in the cache)

 private:
  World& world_;
  const std::filesystem::path& assets_;
  BuildOptions options_;
  std::shared_ptr<TemplateTable> templates_;
  std::vector<PendingRef> refs_;
  GameObject* current_ = nullptr;
  // The field being read (valid while ApplyComponent reads it).
  const std::string* whereFile_ = nullptr;
  const std::string* wherePath_ = nullptr;
  std::string_view whereType_, whereField_;
  std::shared_ptr<const RefSite> site_;  // of the component being read, made at its first reference
  int includeDepth_ = 0;
  std::vector<std::string> templateFiles_;  // template files being read, outermost first
  // The files of this load already looked at (by a plan's check or a recording): file -> document.
  std::map<std::string, std::shared_ptr<const Json>, std::less<>> verified_;
  ScenePlan* recording_ = nullptr;
  std::map<const GameObject*, int> plannedIndexOf_;  // objects recorded so far -> their index
  std::set<const Json*> mergedCopies_;  // the placed templates' merged copies recorded so far
  int liveLists_ = 0;  // deferred child lists being built (their objects are not recorded)
};

// Children kept as scene data, built when the world first needs them.
class KeptChildren final : public PendingChildren {
 public:
  KeptChildren(std::shared_ptr<const Json> children, std::string file, std::string path, int depth,
               std::filesystem::path assets, BuildOptions options, std::shared_ptr<TemplateTable> templates,
               std::shared_ptr<SceneRoots> scene, int includeDepth, std::vector<std::string> templateFiles)
      : children_(std::move(children)),
        file_(std::move(file)),
        path_(std::move(path)),
        depth_(depth),
        assets_(std::move(assets)),
        options_(options),
        templates_(std::move(templates)),
        scene_(std::move(scene)),
        includeDepth_(includeDepth),
        templateFiles_(std::move(templateFiles)) {}

  bool Build(World& world, GameObject& parent, std::string& error) override {
    Builder b(world, assets_, options_);
    b.Adopt(templates_, scene_, includeDepth_, templateFiles_);
    try {
      b.BuildList(*children_, &parent.transform(), file_, path_, nullptr, depth_ + 1, children_, false);
      std::vector<GameObject*> roots;
      for (const Ref<GameObject>& r : scene_->roots)
        if (r) roots.push_back(r.get());
      b.ResolveAll(roots);
      return true;
    } catch (const LoadFailure& f) {
      error = f.message;
    } catch (const std::exception& e) {
      error = EchoText(file_) + ": " + EchoText(path_) + ": " + EchoText(e.what(), kMaxProblemChars);
    }
    return false;
  }

 private:
  std::shared_ptr<const Json> children_;
  std::string file_, path_;
  int depth_;
  std::filesystem::path assets_;
  BuildOptions options_;
  std::shared_ptr<TemplateTable> templates_;
  std::shared_ptr<SceneRoots> scene_;
  int includeDepth_;
  std::vector<std::string> templateFiles_;
};

void Builder::KeepChildren(GameObject& g, std::shared_ptr<const Json> children, const std::string& file,
                           const std::string& path, int depth) {
  world_.SetPendingChildren(g, std::make_unique<KeptChildren>(std::move(children), file, path, depth, assets_, options_,
                                                              templates_, scene_, includeDepth_, templateFiles_));
}

// Builds the scene `file` from `text`, or (null) from the file under `assets`.
// `replayed` tells whether the objects came from the plan of an earlier load.
bool BuildDocument(World& world, const std::filesystem::path& assets, BuildOptions options, const std::string* text,
                   const std::string& file, SceneInfo& info, std::vector<GameObject*>& roots, std::string& error,
                   bool& replayed) {
  replayed = false;
  Builder b(world, assets, options);
  const std::pair<std::string, bool> planKey{(assets / file).string(), options.deferInactiveChildren};
  std::shared_ptr<ScenePlan> recording;
  try {
    if (!text) {
      auto& plans = ScenePlans();
      if (auto it = plans.find(planKey); it != plans.end() && b.StillCurrent(*it->second)) {
        const std::shared_ptr<const ScenePlan> plan = it->second;  // held while it builds
        replayed = true;
        if (plan->name) info.name = *plan->name;
        b.Replay(*plan, roots);
        for (GameObject* r : roots) b.scene_->roots.emplace_back(r);
        b.ResolveAll(roots);
        return true;
      }
      recording = std::make_shared<ScenePlan>();
      b.Record(recording.get());
    }
    const std::shared_ptr<const Json> parsed =
        text ? b.ParseCached((assets / file).string(), *text, file) : b.LoadJsonFile(file, file, "");
    const Json& doc = *parsed;
    if (doc.contains("name")) {
      if (!doc["name"].is_string()) b.Fail(file, "", "name", "expected a text");
      info.name = doc["name"].get<std::string>();
      if (recording) recording->name = info.name;
    }
    b.AddTemplates(parsed, file);
    if (!doc.contains("objects")) b.Fail(file, "", "objects", "a scene file holds a list of \"objects\"");
    b.BuildList(doc["objects"], nullptr, file, "", &roots, 0, parsed, false);
    for (GameObject* r : roots) b.scene_->roots.emplace_back(r);
    b.ResolveAll(roots);
    if (recording) {
      recording->KeepOnlyValues();
      ScenePlans()[planKey] = std::move(recording);
    }
    return true;
  } catch (const LoadFailure& f) {
    error = f.message;
  } catch (const std::exception& e) {
    error = EchoText(file) + ": " + EchoText(e.what(), kMaxProblemChars);
  }
  // Hand every object built so far back as a root, so the caller can discard them all.
  roots.clear();
  for (GameObject* g : b.made_)
    if (!g->transform().parent()) roots.push_back(g);
  return false;
}

}  // namespace

void SceneLoader::ForgetEarlierLoads() { ScenePlans().clear(); }

bool SceneLoader::LoadText(World& world, const std::string& text, const std::string& file, SceneInfo& info,
                           std::vector<GameObject*>& roots, std::string& error) {
  return BuildDocument(world, assetsDir_, BuildOptions{deferInactiveChildren_}, &text, file, info, roots, error,
                       lastLoadReplayed_);
}

bool SceneLoader::LoadFile(World& world, const std::string& file, SceneInfo& info, std::vector<GameObject*>& roots,
                           std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(assetsDir_ / file, ec)) {
    error = EchoText(file) + ": missing file";
    return false;
  }
  return BuildDocument(world, assetsDir_, BuildOptions{deferInactiveChildren_}, nullptr, file, info, roots, error,
                       lastLoadReplayed_);
}

namespace {

// The files a parsed document names: its template files and the files it includes.
void NamedFiles(const Json& node, std::vector<std::string>& out, int depth = 0) {
  if (depth > kMaxObjectDepth) return;
  if (node.is_object()) {
    if (auto t = node.find("templates"); t != node.end() && t->is_object())
      for (const auto& [name, value] : t->items())
        if (value.is_string()) out.push_back(value.get<std::string>());
    if (auto inc = node.find("include"); inc != node.end() && inc->is_string()) out.push_back(inc->get<std::string>());
    for (const char* list : {"objects", "children"})
      if (auto l = node.find(list); l != node.end())
        for (const Json& entry : *l) NamedFiles(entry, out, depth + 1);
    if (auto o = node.find("object"); o != node.end()) NamedFiles(*o, out, depth + 1);
  }
}

// Takes the next file from the back of `pending` and, unless `seen` has it, parses it into
// the cache and puts the files it names behind it, to be read next. A missing or bad file
// is skipped: its scene's load says so.
void ReadNextFile(Builder& b, std::vector<std::string>& pending, std::set<std::string>& seen) {
  const std::string file = pending.back();
  pending.pop_back();
  if (!seen.insert(file).second) return;
  std::shared_ptr<const Json> doc;
  try {
    doc = b.LoadJsonFile(file, file, "");
  } catch (const LoadFailure&) {
    return;
  }
  std::vector<std::string> named;
  NamedFiles(*doc, named);
  for (auto it = named.rbegin(); it != named.rend(); ++it)
    if (!seen.count(*it)) pending.push_back(*it);
}

}  // namespace

bool SceneLoader::PrefetchStep(World& world) {
  if (!prefetchStarted_) {
    prefetchStarted_ = true;
    prefetch_.assign(buildList_.rbegin(), buildList_.rend());  // taken from the back: scene 0 first
  }
  Builder b(world, assetsDir_, BuildOptions{deferInactiveChildren_});
  while (!prefetch_.empty() && b.filesRead_ == 0) ReadNextFile(b, prefetch_, prefetched_);  // one from the disk a step
  return !prefetch_.empty();
}

void SceneLoader::ReadAhead(World& world, std::vector<std::string> files) {
  Builder b(world, assetsDir_, BuildOptions{deferInactiveChildren_});
  std::set<std::string> seen;
  std::reverse(files.begin(), files.end());  // taken from the back: in the order given
  while (!files.empty()) ReadNextFile(b, files, seen);
}

bool SceneLoader::LoadBuildList(std::string& error) {
  const std::string file = "scenes/build.json";
  std::string text;
  if (!ReadTextFile(assetsDir_ / file, text)) return error = file + ": missing file", false;
  auto doc = ParseJson(text, &error);
  if (!doc) return error = file + ": not valid JSON: " + error, false;
  if (!doc->contains("scenes") || !(*doc)["scenes"].is_array())
    return error = file + ": scenes: expected a list of files", false;
  buildList_.clear();
  for (const Json& s : (*doc)["scenes"]) {
    if (!s.is_string()) return error = file + ": scenes: expected file names", false;
    buildList_.push_back("scenes/" + s.get<std::string>());
  }
  return true;
}

bool SceneLoader::LoadBuildIndex(World& world, int index, SceneInfo& info, std::vector<GameObject*>& roots,
                                 std::string& error) {
  if (index < 0 || index >= static_cast<int>(buildList_.size()))
    return error = "there is no scene with build index " + std::to_string(index), false;
  info.buildIndex = index;
  return LoadFile(world, buildList_[static_cast<std::size_t>(index)], info, roots, error);
}

}  // namespace tw

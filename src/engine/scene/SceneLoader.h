// Reads scene files (JSON under assets/scenes/) into detached scene objects.
//
// A file holds {"version": 1, "name": ..., "templates": {...}, "objects": [...]}. An object
// has "name", "tag", "active", "position", "rotation" (degrees, a number for z or [x, y, z]),
// "scale" (a number or a vector), "components" (a list of {"type": ..., "order": ...,
// "enabled": ..., field: value}) and "children". An entry {"include": "levels/level_01.json"}
// inserts the objects of another file. {"template": "Bottle", ...} places a template with
// overrides: the placement's own keys win, its components merge into the template's
// component of the same type (or are added), and its children with "match": "Name" merge
// into the template's child of that name (others are added). Template values are inline
// objects or paths (relative to assets/) of files holding one "object". References are
// paths: "@/Root/Child" from the scene root, "@./Child" or "@.." from the object itself.
//
// An object with "deferInactiveChildren": true keeps the children of its switched-off
// children as data: the level scene's "Levels" holds 36 layouts and a level shows one, so
// only that one becomes objects, components and bodies, when it is switched on. A
// reference or a lookup by path that leads into a kept layout builds it (switched off).
//
// A file loaded again is built from what its last load worked out, while none of the files
// it was built from changed: the same objects, components and field reads in the same order,
// without looking up keys or merging templates again (see ScenePlan in the .cpp).
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/scene.h"

namespace tw {

class World;

class SceneLoader {
 public:
  explicit SceneLoader(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {}

  // Builds the objects of `file` (relative to assets/) as detached roots of `world`. On
  // failure returns false with one message "file: object path: Component.field: problem";
  // the objects built so far are in `roots` for the caller to discard.
  bool LoadFile(World& world, const std::string& file, SceneInfo& info, std::vector<GameObject*>& roots,
                std::string& error);
  // The same from text (tests); `file` only names it in messages.
  bool LoadText(World& world, const std::string& text, const std::string& file, SceneInfo& info,
                std::vector<GameObject*>& roots, std::string& error);

  // The scene list: assets/scenes/build.json {"scenes": ["main.json", ...]}.
  bool LoadBuildList(std::string& error);
  const std::vector<std::string>& buildList() const { return buildList_; }
  // A scene loader for World::SetSceneLoader over the build list.
  bool LoadBuildIndex(World& world, int index, SceneInfo& info, std::vector<GameObject*>& roots, std::string& error);

  const std::filesystem::path& assetsDir() const { return assetsDir_; }

  // Reads and parses the next file of the build list's scenes (and of what they include and
  // take templates from) into the cache the loads use, so that the first entry into a scene
  // finds its files parsed: for the level scene that is about a third of a first entry. One
  // file from the disk per call (at most a few ms); a bad file is skipped (its load reports
  // it). False once every file has been read.
  bool PrefetchStep(World& world);
  // Reads and parses `files` and every file they name, all at once, into the same cache. A
  // bad file is skipped (its load reports it). Only touches the cache and the disk, so it may
  // run on another thread while this loader and every other one are left alone until it
  // returns (the start reads the first scenes while the window opens).
  void ReadAhead(World& world, std::vector<std::string> files);

  // False: every object is built with its scene, as if no file asked to keep children as
  // data (the reference side of the level-load benchmark, and a check of every layout).
  void SetDeferInactiveChildren(bool defer) { deferInactiveChildren_ = defer; }
  bool deferInactiveChildren() const { return deferInactiveChildren_; }

  // True when the last load built its objects from what an earlier load of the same file
  // worked out (its templates merged, its components looked up), none of its files having
  // changed since: every load of a file after the first, as long as it loads.
  bool lastLoadReplayed() const { return lastLoadReplayed_; }
  // Forgets what earlier loads worked out: the next load of every file is a full read (tests).
  static void ForgetEarlierLoads();

 private:
  std::filesystem::path assetsDir_;
  bool deferInactiveChildren_ = true;
  bool lastLoadReplayed_ = false;
  std::vector<std::string> buildList_;
  bool prefetchStarted_ = false;
  std::vector<std::string> prefetch_;  // files still to read, the next at the back
  std::set<std::string> prefetched_;
};

}  // namespace tw

// The animation controller: reading it from scene data (every name checked at load) and
// playing it once per frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "engine/ui/NamedValues.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace tw {

// Turns a JSON controller into index-linked parameters, clips, states and transitions, then runs
// it as a state machine that writes values onto game objects. Loading goes through the codec's
// Read, which resolves names to indices, while track targets are filled in later by deferred
// callbacks. At run time LateUpdate takes at most one transition, advances the clock and hands
// over to Apply, which samples each track of the current clip. Enter, ResetToDefaults and
// LateUpdate share the current state, its time and two markers that control the first and the last
// write of a clip.
TW_REGISTER_COMPONENT(Animator)

namespace {

// minValues and maxValues count the numbers after the time, so [t, x, y] counts as 2. shape is the
// wording that error messages show.
struct PropertyInfo {
  std::string_view name;
  AnimProperty property;
  int minValues, maxValues;
  const char* shape;
};
constexpr std::array<PropertyInfo, 6> kProperties{{
    {"localPosition", AnimProperty::LocalPosition, 2, 3, "[t, x, y] or [t, x, y, z]"},
    {"anchoredPosition", AnimProperty::AnchoredPosition, 2, 2, "[t, x, y]"},
    {"localScale", AnimProperty::LocalScale, 1, 3, "[t, s], [t, x, y] or [t, x, y, z]"},
    {"rotation", AnimProperty::Rotation, 1, 1, "[t, degrees]"},
    {"opacity", AnimProperty::Opacity, 1, 1, "[t, alpha]"},
    {"active", AnimProperty::Active, 1, 1, "[t, 0 or 1]"},
}};

// Accepts the same component types that the Opacity case of Apply can write to; a type added in
// one place has to be added in the other.
bool HasOpacityTarget(const GameObject& g) {
  return g.GetComponent<CanvasGroup>() || g.GetComponent<Image>() || g.GetComponent<RawImage>() ||
         g.GetComponent<Text>() || g.GetComponent<SpriteRenderer>();
}

// Returns false so that a reader can set the error and leave in one statement. An empty where
// gives the bare problem without a prefix.
bool Fail(std::string& err, std::string where, const std::string& problem) {
  err = where.empty() ? problem : where + ": " + problem;
  return false;
}

// Refuses misspelt keys instead of ignoring them, and lists the allowed ones in the error.
bool CheckKeys(const Json& obj, std::initializer_list<std::string_view> allowed, const std::string& where,
               std::string& err) {
  for (auto& [key, value] : obj.items()) {
    bool ok = false;
    for (std::string_view a : allowed) ok = ok || key == a;
    if (!ok) {
      std::string list;
      for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
      return Fail(err, where, "unknown key \"" + key + "\" (expected " + list + ")");
    }
  }
  return true;
}

// Appends to t.times and t.values, so t must start out empty. It must also stay at the same
// address until the deferred reference has been resolved.
bool ReadTrack(const Json& j, AnimationTrack& t, LoadContext& ctx, const std::string& where, std::string& err) {
  if (!j.is_object()) return Fail(err, where, "expected {\"path\", \"property\", \"keys\"}");
  if (!CheckKeys(j, {"path", "property", "keys"}, where, err)) return false;
  if (j.contains("path") && !j["path"].is_string())
    return Fail(err, where + ".path", "expected a path such as \"Panel/Child\" or \"\"");
  t.path = j.value("path", std::string());
  if (!j.contains("property") || !j["property"].is_string())
    return Fail(err, where + ".property", "expected a property name");
  const std::string prop = j["property"].get<std::string>();
  const PropertyInfo* info = nullptr;
  for (const PropertyInfo& p : kProperties)
    if (p.name == prop) info = &p;
  if (!info)
    return Fail(err, where + ".property",
                "unknown property \"" + prop +
                    "\" (expected localPosition, anchoredPosition, localScale, rotation, opacity, active)");
  t.property = info->property;
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
    return Fail(err, where + ".keys", "expected a list of keys " + std::string(info->shape));
  const Json& keys = j["keys"];
  // -1 means no key has been read yet; the first key then fixes the number of values for the whole
  // track.
  t.components = -1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string kw = where + ".keys[" + std::to_string(i) + "]";
    const Json& k = keys[i];
    // The first element is the time, so [0.5, 10, 20] gives n = 2. Something that is not an array,
    // or an empty one, gives -1 and fails the range check below.
    const int n = k.is_array() ? static_cast<int>(k.size()) - 1 : -1;
    if (n < info->minValues || n > info->maxValues) return Fail(err, kw, std::string("expected ") + info->shape);
    // Four slots hold the time and up to three values, which the check above guarantees. Values a
    // key leaves out stay 0, and t.components tells Apply which ones were given.
    float v[4]{};
    for (int c = 0; c <= n; ++c) {
      // true and false are accepted only as values of an active track; c > 0 keeps a boolean from
      // standing in for the time.
      if (k[c].is_boolean() && c > 0 && info->property == AnimProperty::Active)
        v[c] = k[c].get<bool>() ? 1.0f : 0.0f;
      else if (!k[c].is_number())
        return Fail(err, kw, std::string("expected numbers ") + info->shape);
      else
        v[c] = k[c].get<float>();
    }
    if (t.components >= 0 && n != t.components)
      return Fail(err, kw, "every key of a track needs the same number of values");
    t.components = n;
    if (v[0] < 0) return Fail(err, kw, "a key's time cannot be negative");
    // Equal times are allowed and make a jump: with keys at 0, 1, 1 and 2, Evaluate blends towards
    // the second key until just before 1 and starts from the third at 1.
    if (!t.times.empty() && v[0] < t.times.back()) return Fail(err, kw, "keys must be in time order");
    t.times.push_back(v[0]);
    t.values.push_back({v[1], v[2], v[3]});
  }
  const AnimProperty property = t.property;
  const std::string path = t.path;
  // The component checks need the real object, so they wait until the reference is resolved. The
  // callback holds t by reference but copies where, because the caller's string is a temporary
  // that is gone by then.
  ctx.DeferReference(t.path.empty() ? "@." : "@./" + t.path,
                     [&t, property, path, where](GameObject& target, std::string& e) {
                       if (property == AnimProperty::AnchoredPosition && !target.GetComponent<RectTransform>()) {
                         e = where + ": object \"" + target.Path() + "\" has no RectTransform for anchoredPosition";
                         return false;
                       }
                       if (property == AnimProperty::Opacity && !HasOpacityTarget(target)) {
                         e = where + ": object \"" + target.Path() +
                             "\" has no CanvasGroup, Image, RawImage, Text or SpriteRenderer for opacity";
                         return false;
                       }
                       // Set only after the checks, so a refused object does not become the
                       // target.
                       t.target = &target;
                       return true;
                     });
  return true;
}

// Fills one clip; its name is required, while tracks and length may be left out.
bool ReadClip(const Json& j, AnimationClip& c, LoadContext& ctx, const std::string& where, std::string& err) {
  if (!j.is_object()) return Fail(err, where, "expected {\"name\", \"length\", \"tracks\"}");
  if (!CheckKeys(j, {"name", "length", "tracks"}, where, err)) return false;
  if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
    return Fail(err, where + ".name", "every clip needs a name");
  c.name = j["name"].get<std::string>();
  if (j.contains("tracks")) {
    if (!j["tracks"].is_array()) return Fail(err, where + ".tracks", "expected a list");
    c.tracks.resize(j["tracks"].size());  // sized once: the deferred references point into it
    for (std::size_t i = 0; i < c.tracks.size(); ++i)
      if (!ReadTrack(j["tracks"][i], c.tracks[i], ctx, where + ".tracks[" + std::to_string(i) + "]", err)) return false;
  }
  // times.back() is valid here because ReadTrack refuses an empty key list. A clip without tracks
  // gets 0.
  float lastKey = 0;
  for (const AnimationTrack& t : c.tracks) lastKey = std::max(lastKey, t.times.back());
  // A given length need not match the last key. With the last key at 1 and length 1.5, the final
  // values hold for half a second; with length 0.5, the later part is not played.
  if (j.contains("length")) {
    if (!j["length"].is_number() || j["length"].get<float>() < 0)
      return Fail(err, where + ".length", "expected seconds (0 or more)");
    c.length = j["length"].get<float>();
  } else {
    c.length = lastKey;
  }
  return true;
}

// Gives a state's index, -1 for "Any" where that is allowed, or -2 with err set. Callers must tell
// -1 from -2, since only the second is a failure.
int StateIndex(const AnimatorController& c, const Json& j, bool allowAny, const std::string& where, std::string& err) {
  // The comma discards Fail's false and returns -2 after err has been set.
  if (!j.is_string()) return Fail(err, where, "expected a state name"), -2;
  const std::string name = j.get<std::string>();
  if (allowAny && name == "Any") return -1;
  const int i = c.FindState(name);
  if (i < 0) return Fail(err, where, "no state named \"" + name + "\""), -2;
  return i;
}

}  // namespace

// Gives the index of the first match or -1, like the two lookups below. The indices stay
// meaningful only while the lists keep their order.
int AnimatorController::FindParameter(std::string_view name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].first == name) return static_cast<int>(i);
  return -1;
}
int AnimatorController::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}
int AnimatorController::FindClip(std::string_view name) const {
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  return -1;
}

// The sections are read in a fixed order, whatever their order in the JSON: states look up clips,
// and the default state and transitions look up states and parameters.
bool FieldCodec<AnimatorController>::Read(const Json& j, AnimatorController& out, LoadContext& ctx, std::string& err) {
  if (!j.is_object())
    return Fail(err, "", "expected {\"parameters\", \"states\", \"defaultState\", \"transitions\", \"clips\"}");
  if (!CheckKeys(j, {"parameters", "states", "defaultState", "transitions", "clips"}, "", err)) return false;
  // Drops whatever out held before, so sections missing from the JSON end up with the defaults. A
  // later error leaves out partly filled.
  out = AnimatorController{};

  if (j.contains("parameters")) {
    const Json& p = j["parameters"];
    if (!p.is_object()) return Fail(err, "parameters", "expected {\"name\": default, ...} with true or false defaults");
    for (auto& [name, value] : p.items()) {
      if (!value.is_boolean())
        return Fail(err, "parameters." + name, "expected true or false (only bool parameters exist)");
      out.parameters.emplace_back(name, value.get<bool>());
    }
  }

  if (j.contains("clips")) {
    const Json& c = j["clips"];
    if (!c.is_array()) return Fail(err, "clips", "expected a list");
    out.clips.resize(c.size());  // sized once: the deferred references point into it
    for (std::size_t i = 0; i < c.size(); ++i) {
      const std::string where = "clips[" + std::to_string(i) + "]";
      if (!ReadClip(c[i], out.clips[i], ctx, where, err)) return false;
      // Comparing with the earlier clips is enough, as each clip is checked when its turn comes.
      for (std::size_t k = 0; k < i; ++k)
        if (out.clips[k].name == out.clips[i].name)
          return Fail(err, where + ".name", "a second clip named \"" + out.clips[i].name + "\"");
    }
  }

  if (j.contains("states")) {
    const Json& s = j["states"];
    if (!s.is_array()) return Fail(err, "states", "expected a list");
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::string where = "states[" + std::to_string(i) + "]";
      const Json& e = s[i];
      if (!e.is_object()) return Fail(err, where, "expected {\"name\", \"clip\", \"loop\"}");
      if (!CheckKeys(e, {"name", "clip", "loop"}, where, err)) return false;
      AnimatorState st;
      if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
        return Fail(err, where + ".name", "every state needs a name");
      st.name = e["name"].get<std::string>();
      // The new state is not in the list yet, so it cannot match itself.
      if (out.FindState(st.name) >= 0) return Fail(err, where + ".name", "a second state named \"" + st.name + "\"");
      // A missing or null clip is allowed: the state then keeps its default clip index and no
      // lookup is made.
      if (e.contains("clip") && !e["clip"].is_null()) {
        if (!e["clip"].is_string()) return Fail(err, where + ".clip", "expected a clip name");
        st.clip = out.FindClip(e["clip"].get<std::string>());
        if (st.clip < 0) return Fail(err, where + ".clip", "no clip named \"" + e["clip"].get<std::string>() + "\"");
      }
      if (e.contains("loop")) {
        if (!e["loop"].is_boolean()) return Fail(err, where + ".loop", "expected true or false");
        st.loop = e["loop"].get<bool>();
      }
      out.states.push_back(std::move(st));
    }
  }

  if (j.contains("defaultState")) {
    // Tested first so that the message names the real cause instead of an unknown state name.
    if (out.states.empty()) return Fail(err, "defaultState", "there are no states");
    const int i = StateIndex(out, j["defaultState"], false, "defaultState", err);
    if (i < 0) return false;
    out.defaultState = i;
  }

  if (j.contains("transitions")) {
    const Json& t = j["transitions"];
    if (!t.is_array()) return Fail(err, "transitions", "expected a list");
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::string where = "transitions[" + std::to_string(i) + "]";
      const Json& e = t[i];
      if (!e.is_object()) return Fail(err, where, "expected {\"from\", \"to\", \"when\"}");
      if (!CheckKeys(e, {"from", "to", "when", "exitTime"}, where, err)) return false;
      AnimatorTransition tr;
      if (!e.contains("from") || !e.contains("to"))
        return Fail(err, where, "a transition needs \"from\" (a state or \"Any\") and \"to\"");
      tr.from = StateIndex(out, e["from"], true, where + ".from", err);
      // -1 is a valid result here, meaning "Any", so only values below it are errors.
      if (tr.from < -1) return false;
      tr.to = StateIndex(out, e["to"], false, where + ".to", err);
      if (tr.to < 0) return false;
      // All listed parameters must match for the transition to fire. Without "when" the list stays
      // empty and nothing but the exit time can hold it back.
      if (e.contains("when")) {
        if (!e["when"].is_object()) return Fail(err, where + ".when", "expected {\"parameter\": true or false, ...}");
        for (auto& [name, value] : e["when"].items()) {
          const int p = out.FindParameter(name);
          if (p < 0) return Fail(err, where + ".when." + name, "no parameter named \"" + name + "\"");
          if (!value.is_boolean()) return Fail(err, where + ".when." + name, "expected true or false");
          tr.when.emplace_back(p, value.get<bool>());
        }
      }
      // Negative times are refused because LateUpdate takes a negative exitTime to mean that there
      // is no such condition.
      if (e.contains("exitTime")) {
        if (!e["exitTime"].is_number() || e["exitTime"].get<float>() < 0)
          return Fail(err, where + ".exitTime", "expected a normalised time (1 = the end of the clip)");
        tr.exitTime = e["exitTime"].get<float>();
      }
      // The order in the JSON is kept and acts as priority: LateUpdate takes the first transition
      // that fits.
      out.transitions.push_back(std::move(tr));
    }
  }
  return true;
}

// Track targets are the controller's references to game objects; states and transitions link by
// index and need no remapping.
void FieldCodec<AnimatorController>::Remap(AnimatorController& c, const RemapTable& table) {
  for (AnimationClip& clip : c.clips)
    for (AnimationTrack& t : clip.tracks) FieldCodec<Ref<GameObject>>::Remap(t.target, table);
}

bool FieldCodec<AnimatorUpdateMode>::Read(const Json& j, AnimatorUpdateMode& out, LoadContext&, std::string& err) {
  static constexpr std::array<std::pair<std::string_view, AnimatorUpdateMode>, 2> kNames{
      {{"Normal", AnimatorUpdateMode::Normal}, {"UnscaledTime", AnimatorUpdateMode::UnscaledTime}}};
  return ui::ReadNamed(j, out, kNames, err);
}

// Samples the track at t, holding the first value before the first key and the last value after
// the last. With keys at 0 and 2 and x going from 10 to 20, t = 0.5 is a quarter of the way and
// gives 12.5.
Vec3 AnimationTrack::Evaluate(float t) const {
  if (times.empty()) return {};
  if (t <= times.front()) return values.front();
  if (t >= times.back()) return values.back();
  // Finds the first key later than t, so i is the last key at or before it. The two early returns
  // above ensure that both i and i + 1 exist.
  const auto next = std::upper_bound(times.begin(), times.end(), t);
  const std::size_t i = static_cast<std::size_t>(next - times.begin()) - 1;
  // On and off do not blend: the value holds until the next key's time is reached.
  if (property == AnimProperty::Active) return values[i];
  const float span = times[i + 1] - times[i];
  if (span <= 0) return values[i + 1];
  return Vec3::Lerp(values[i], values[i + 1], (t - times[i]) / span);
}

// --- the component ---

void Animator::ResetToDefaults() {
  // One slot per parameter, at the same index. A size that differs from the parameter list tells
  // SetBool, GetBool and LateUpdate that the values are not set up.
  values_.assign(controller_.parameters.size(), 0);
  for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = controller_.parameters[i].second;
  // Stays -1 when the controller has no states, which currentState reports as an empty name.
  current_ = -1;
  time_ = 0;
  justEntered_ = false;
  if (!controller_.states.empty()) Enter(controller_.defaultState);
}

void Animator::Awake() { ResetToDefaults(); }

// Disabling forgets the current state and every bool that was set, so play starts again from the
// default state.
void Animator::OnDisable() { ResetToDefaults(); }

// Restarts the clock even if the state is already current. lastApplied_ becomes -1, which no clip
// time equals, so the first Apply of a non-looping clip is not skipped.
void Animator::Enter(int state) {
  current_ = state;
  time_ = 0;
  justEntered_ = true;
  lastApplied_ = -1;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int p = controller_.FindParameter(name);
  if (p < 0) {
    Log::Infof("anim", "{}: the animator has no parameter \"{}\"", gameObject().Path(), name);
    return;
  }
  // Without this the write below could fall outside values_. The reset also restarts the default
  // state.
  if (values_.size() != controller_.parameters.size()) ResetToDefaults();
  values_[static_cast<std::size_t>(p)] = value;
}

bool Animator::GetBool(std::string_view name) const {
  const int p = controller_.FindParameter(name);
  if (p < 0) return false;
  // Being const, this cannot set up the values as SetBool does, so it answers with the parameter's
  // default.
  if (values_.size() != controller_.parameters.size())
    return controller_.parameters[static_cast<std::size_t>(p)].second;
  return values_[static_cast<std::size_t>(p)] != 0;
}

// An unknown clip gives 0, the same as a clip whose length is 0.
float Animator::ClipLength(std::string_view clipName) const {
  const int c = controller_.FindClip(clipName);
  return c < 0 ? 0.0f : controller_.clips[static_cast<std::size_t>(c)].length;
}

std::vector<std::pair<std::string, float>> Animator::Clips() const {
  std::vector<std::pair<std::string, float>> out;
  for (const AnimationClip& c : controller_.clips) out.emplace_back(c.name, c.length);
  return out;
}

const std::string& Animator::currentState() const {
  // Static, because the function returns a reference that has to outlive the call.
  static const std::string none;
  return current_ >= 0 ? controller_.states[static_cast<std::size_t>(current_)].name : none;
}

// Playing the current state restarts it. Parameters are left alone, so a transition that already
// fits can leave the new state in the next LateUpdate.
void Animator::Play(std::string_view stateName) {
  const int s = controller_.FindState(stateName);
  if (s < 0) {
    Log::Infof("anim", "{}: the animator has no state \"{}\"", gameObject().Path(), stateName);
    return;
  }
  Enter(s);
}

// Transitions are tested against the time reached in the previous frame; only then does the clock
// advance and the pose get written.
void Animator::LateUpdate() {
  if (controller_.states.empty()) return;
  if (values_.size() != controller_.parameters.size() || current_ < 0) ResetToDefaults();
  const AnimatorState& state = controller_.states[static_cast<std::size_t>(current_)];
  const float length = state.clip >= 0 ? controller_.clips[static_cast<std::size_t>(state.clip)].length : 0.0f;
  // time_ is not wrapped for loops, so 5 seconds into a 2-second clip gives 2.5, and an exitTime
  // of 2 means two full rounds. A state with no clip or no length counts as finished, at 1.
  const float normalised = length > 0 ? time_ / length : 1.0f;
  for (const AnimatorTransition& t : controller_.transitions) {
    // A transition from "Any" skips the state it leads to; otherwise a bool that stays true would
    // restart that state every frame. One with a named source may lead back to itself.
    if (t.from >= 0 ? t.from != current_ : t.to == current_) continue;
    if (t.exitTime >= 0 && normalised < t.exitTime) continue;
    bool match = true;
    for (const auto& [p, want] : t.when) match = match && (values_[static_cast<std::size_t>(p)] != 0) == want;
    if (!match) continue;
    // Stops after one transition, because normalised and the state it came from no longer describe
    // the current state.
    Enter(t.to);
    break;
  }
  // The frame that enters a state shows its clip at time 0; adding the frame's time at once would
  // skip the opening pose.
  if (justEntered_) {
    justEntered_ = false;
  } else {
    time_ += updateMode_ == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  }
  Apply();
}

// Needs a valid current_, which LateUpdate ensures before calling.
void Animator::Apply() {
  const AnimatorState& state = controller_.states[static_cast<std::size_t>(current_)];
  if (state.clip < 0) return;
  const AnimationClip& clip = controller_.clips[static_cast<std::size_t>(state.clip)];
  // At time 2.5 in a clip of length 2, a looping state samples 0.5 and any other stays at 2. A
  // looping clip of length 0 takes the second branch, which avoids fmod by zero.
  float t = time_;
  if (state.loop && clip.length > 0)
    t = std::fmod(time_, clip.length);
  else
    t = std::min(time_, clip.length);
  // A finished clip stops writing, so code may move its objects afterwards.
  if (!state.loop && t == lastApplied_) return;
  // The exact comparison above works because min returns clip.length itself once the end is
  // passed. The final pose is therefore written once before the writing stops.
  lastApplied_ = t;

  for (const AnimationTrack& track : clip.tracks) {
    GameObject* g = track.target.get();
    // A track without a target is skipped and the others still play.
    if (!g) continue;
    const Vec3 v = track.Evaluate(t);
    Transform& tr = g->transform();
    switch (track.property) {
      case AnimProperty::LocalPosition: {
        // A track with two values leaves the object's own z as it is, so its depth survives the
        // animation.
        const Vec3 p = tr.localPosition();
        tr.SetLocalPosition({v.x, v.y, track.components >= 3 ? v.z : p.z});
        break;
      }
      case AnimProperty::AnchoredPosition:
        if (RectTransform* rt = g->GetComponent<RectTransform>()) rt->SetAnchoredPosition({v.x, v.y});
        break;
      case AnimProperty::LocalScale: {
        const Vec3 s = tr.localScale();
        // A single value scales all three axes: [t, 2] gives (2, 2, 2).
        if (track.components == 1)
          tr.SetLocalScale({v.x, v.x, v.x});
        else
          tr.SetLocalScale({v.x, v.y, track.components >= 3 ? v.z : s.z});
        break;
      }
      case AnimProperty::Rotation: {
        // Only z is animated; x and y are read back and written unchanged.
        const Vec3 e = tr.localEulerAngles();
        tr.SetLocalEulerAngles({e.x, e.y, v.x});
        break;
      }
      case AnimProperty::Opacity: {
        const float a = Mathf::Clamp01(v.x);
        // Only the first component found is written, in this order, so an object with both a
        // CanvasGroup and an Image fades through the group. The colour branches change alpha alone
        // and keep the tint.
        if (CanvasGroup* cg = g->GetComponent<CanvasGroup>()) {
          cg->SetAlpha(a);
        } else if (Image* i = g->GetComponent<Image>()) {
          Color c = i->color();
          c.a = a;
          i->SetColor(c);
        } else if (RawImage* r = g->GetComponent<RawImage>()) {
          Color c = r->color();
          c.a = a;
          r->SetColor(c);
        } else if (Text* x = g->GetComponent<Text>()) {
          Color c = x->color();
          c.a = a;
          x->SetColor(c);
        } else if (SpriteRenderer* s = g->GetComponent<SpriteRenderer>()) {
          Color c = s->color();
          c.a = a;
          s->SetColor(c);
        }
        break;
      }
      case AnimProperty::Active: {
        // Keys may hold any number, so 0.5 is the dividing line: 0.7 counts as on and 0.2 as off.
        const bool on = v.x >= 0.5f;
        // Calls SetActive only on a change, since this runs for every frame the clip is applied.
        if (g->activeSelf() != on) g->SetActive(on);
        break;
      }
    }
  }
}

}  // namespace tw

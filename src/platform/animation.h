// Animation controllers: bool parameters set by name, states that play clips, transitions
// chosen by parameter values, and clips of keyed tracks that move, scale, fade, turn and
// switch objects. The whole controller is scene data:
//
//   {"type": "Animator", "updateMode": "UnscaledTime", "controller": {
//     "parameters": {"GameAnimateIn": false},
//     "states": [{"name": "Idle"}, {"name": "In", "clip": "GameAnimIn", "loop": false}],
//     "defaultState": "Idle",
//     "transitions": [{"from": "Idle", "to": "In", "when": {"GameAnimateIn": true}}],
//     "clips": [{"name": "GameAnimIn", "length": 0.5, "tracks": [
//       {"path": "Panel", "property": "anchoredPosition", "keys": [[0, 0, -1920], [0.5, 0, 0]]},
//       {"path": "", "property": "opacity", "keys": [[0, 0], [0.5, 1]]}]}]}}
//
// Track paths are relative to the animator's object ("" is the object itself) and are
// checked when the scene loads. Values between keys are interpolated linearly; before the
// first key the first value holds, after the last key the last. Properties:
//   localPosition [x, y] or [x, y, z]    anchoredPosition [x, y]    localScale [s] or [x, y] or [x, y, z]
//   rotation [z degrees]    opacity [alpha]: the CanvasGroup's alpha if the object has one,
//   else the alpha of its Image, RawImage, Text or SpriteRenderer colour
//   active [0 or 1]: a step track, the last key at or before the time decides
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fields.h"
#include "platform/scene.h"

namespace tw {

enum class AnimProperty { LocalPosition, AnchoredPosition, LocalScale, Rotation, Opacity, Active };

struct AnimationTrack {
  std::string path;  // from the animator's object; "" is the object itself
  AnimProperty property = AnimProperty::LocalPosition;
  int components = 1;        // values per key
  std::vector<float> times;  // seconds, ascending
  std::vector<Vec3> values;  // one per key (unused components 0)
  Ref<GameObject> target;    // resolved at load

  // The value at `t` seconds (linear between keys; a step for "active").
  Vec3 Evaluate(float t) const;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  std::vector<AnimationTrack> tracks;
};

struct AnimatorState {
  std::string name;
  int clip = -1;  // index into the clips; -1 plays nothing
  bool loop = false;
};

struct AnimatorTransition {
  int from = -1;  // state index; -1 is "Any" (any state but the target itself)
  int to = 0;
  std::vector<std::pair<int, bool>> when;  // parameter index -> required value
  // Normalised time (1 = the clip's end) the source state must have reached; < 0: none.
  float exitTime = -1;
};

struct AnimatorController {
  std::vector<std::pair<std::string, bool>> parameters;  // names with their defaults
  std::vector<AnimatorState> states;
  int defaultState = 0;
  std::vector<AnimatorTransition> transitions;
  std::vector<AnimationClip> clips;

  int FindParameter(std::string_view name) const;
  int FindState(std::string_view name) const;
  int FindClip(std::string_view name) const;
};

template <>
struct FieldCodec<AnimatorController> {
  static bool Read(const Json& j, AnimatorController& out, LoadContext& ctx, std::string& err);
  static void Remap(AnimatorController& c, const RemapTable& table);
};

// Normal follows game time (stops while the time scale is 0); UnscaledTime follows real
// time (for panels that animate while the game is paused).
enum class AnimatorUpdateMode { Normal, UnscaledTime };
template <>
struct FieldCodec<AnimatorUpdateMode> {
  static bool Read(const Json& j, AnimatorUpdateMode& out, LoadContext&, std::string& err);
};

// Plays its controller after every Update of the frame (LateUpdate), so a parameter set in
// Update moves the objects before that frame is drawn. One transition is taken per frame; a
// state is entered at time 0. Deactivating the object or disabling the component stops
// evaluation and returns the controller to its default state and parameter defaults.
class Animator : public Component {
  TW_COMPONENT(Animator)
 public:
  // Unknown names are ignored with a log line.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;  // false for unknown names
  // Length in seconds of the clip with this name; 0 when there is none.
  float ClipLength(std::string_view clipName) const;
  // Every clip with its length, in scene order.
  std::vector<std::pair<std::string, float>> Clips() const;
  // Name of the state playing ("" when the controller has no states).
  const std::string& currentState() const;
  bool IsInState(std::string_view name) const { return currentState() == name; }
  // Seconds since the current state was entered.
  float stateTime() const { return time_; }
  // Enters a state now (unknown names are ignored with a log line).
  void Play(std::string_view stateName);

  AnimatorUpdateMode updateMode() const { return updateMode_; }
  void SetUpdateMode(AnimatorUpdateMode m) { updateMode_ = m; }
  const AnimatorController& controller() const { return controller_; }

  static void DeclareFields(FieldList<Animator>& f) {
    f.field("controller", &Animator::controller_).field("updateMode", &Animator::updateMode_);
  }

 protected:
  // Runs once when the object first becomes active: parameters take their defaults.
  void Awake() override;
  // Runs after Update, routines and tweens: takes a transition, advances time, applies the clip.
  void LateUpdate() override;
  // Runs when deactivated or disabled: back to the default state and parameter values.
  void OnDisable() override;

 private:
  void Enter(int state);
  void Apply();
  void ResetToDefaults();

  AnimatorController controller_;
  AnimatorUpdateMode updateMode_ = AnimatorUpdateMode::Normal;
  std::vector<char> values_;  // parameter values, by index
  int current_ = -1;
  float time_ = 0;
  float lastApplied_ = -1;  // clip time last written (a finished clip is not written again)
  bool justEntered_ = false;
};

}  // namespace tw

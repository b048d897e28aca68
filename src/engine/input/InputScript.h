// Scripted input for tests, QA runs and bug reports, and the recorder that writes a played
// session in the same text format, so it replays headless to the same result.
//
// One line per event (several events of one frame may share a line, separated by " / "),
// '#' starts a comment. Frames are the world's frame numbers (0 is the first frame; the
// headless loop runs exactly 1/60 s per frame). Points are screen pixels with y up, "x y",
// or "@/Path/To/Object" for the centre of that object on screen (quote a path that holds
// spaces: "@/Canvas/Play Button").
//
//   10 down 270 480              primary pointer pressed
//   11 move 250 470              pointer moved (pressed or not)
//   14 up 250 470                released ("up" alone releases where the pointer is)
//   20 tap @/Canvas/PlayButton   pressed in this frame, released 2 frames later, same point
//   30 touch-down 1 100 200      finger 1 (0..9) touches; touch-move, touch-up likewise
//   40 back                      back key released in this frame (pressed in frame 39)
//   50 key-down space            any key going down or up (key-up space)
//   60 focus lost                the window loses focus (focus gained: it comes back)
//   70 home                      the home button: minimised in this frame, back in the next
//   75 minimise                  the window is minimised (restore: it comes back)
//   80 close-ad                  the close control of the advert on screen is pressed
//
// Frames must not go backwards from one line to the next.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputState.h"

namespace tw {

class InputScript {
 public:
  // Turns "@/Path" into a screen point: `path` is the text after '@' ("/Canvas/PlayButton").
  // The app asks the UI toolkit, then the camera for world objects. When the object cannot
  // be tapped there (missing, hidden, inactive, off screen, or covered by another control)
  // it returns false with `why` saying so in a few words ("the object is hidden").
  using Resolver = std::function<bool(std::string_view path, Vec2& point, std::string& why)>;

  // What happens to the app rather than to its input; the program carries it out.
  enum class AppEvent { FocusLost, FocusGained, Home, Minimise, Restore, CloseAd };
  using AppEventSink = std::function<void(AppEvent event)>;

  struct Event {
    enum class Kind { Down, Move, Up, Tap, TouchDown, TouchMove, TouchUp, KeyDown, KeyUp, App };
    long frame = 0;
    int line = 0;  // where it was written (1-based)
    Kind kind = Kind::Down;
    int finger = 0;                      // touch events
    KeyCode key = KeyCode::Escape;       // key events
    AppEvent app = AppEvent::FocusLost;  // app events
    bool hasPoint = false;               // false only for a bare "up"
    Vec2 point;                          // when `path` is empty
    std::string path;                    // "@" target, without the '@'
    bool operator==(const Event&) const = default;
  };

  // Replaces the script with `text`; `name` (a file name) prefixes error messages. On a
  // fault the script is left empty and `error` is "name:line: what was expected".
  bool Parse(std::string_view text, std::string_view name, std::string& error);
  // Reads and parses a file; a missing file is an error naming it.
  bool Load(const std::filesystem::path& file, std::string& error);

  void SetResolver(Resolver resolver) { resolver_ = std::move(resolver); }
  // Where app events go; without a sink they are logged and skipped.
  void SetAppEventSink(AppEventSink sink) { appSink_ = std::move(sink); }

  // Feeds the events due by `frame` (those of earlier frames not yet fed included) after
  // InputState::BeginFrame: first the releases of earlier taps, then the events in the
  // order written. An "@" target that cannot be resolved is a fault of the script: nothing
  // is fed in its place, Apply returns false and error() says "name:line: tap @/Path: why".
  // The script feeds nothing more after a fault (until Rewind).
  bool Apply(long frame, InputState& state);
  const std::string& error() const { return error_; }
  // Back to the first event, for a second replay.
  void Rewind();

  // Every event has been fed and every tap released.
  bool finished() const { return next_ == events_.size() && pending_.empty(); }
  // The last frame that feeds something (a tap's release included); -1 for an empty script.
  long lastFrame() const;
  const std::vector<Event>& events() const { return events_; }

 private:
  struct Release {
    long frame;
    Vec2 point;
  };
  bool Resolve(const Event& e, Vec2& out);

  std::string name_;   // the file name, for messages
  std::string error_;  // the fault that stopped the script, empty while it runs
  std::vector<Event> events_;
  std::size_t next_ = 0;
  std::vector<Release> pending_;
  Resolver resolver_;
  AppEventSink appSink_;
};

// Writes the input of a played session as a script: each frame, after the frame's input has
// been fed, Record() turns the state's edges into lines (mouse button 0 as down/move/up,
// every finger as touch-*, keys as key-down/key-up). Pointer moves are written whenever the
// position changed, so the replay sees the same positions in every frame. Lines are written
// in full, flushed after every frame that had any.
class InputRecorder {
 public:
  InputRecorder() = default;
  // Creates (truncates) `file` and writes a heading comment; false with `error` on failure.
  bool Open(const std::filesystem::path& file, std::string& error);
  // Writes to a stream the caller keeps alive (tests).
  void Attach(std::ostream& out) { out_ = &out; }
  void Record(long frame, const InputState& state);
  // Writes an app event of the window (focus, minimise, restore) as the script line that
  // replays it; call it when it happens, before Record of the same frame.
  void RecordApp(long frame, InputScript::AppEvent event);
  // Flushes and closes the file; false (with `error`) when the recording did not reach it,
  // a full disk say. Closing an unopened recorder succeeds.
  bool Close(std::string* error = nullptr);
  bool isOpen() const { return out_ != nullptr; }

 private:
  void Line(long frame, const char* event, int id, const Vec2* point, const char* word);

  std::ofstream file_;
  std::ostream* out_ = nullptr;
  bool wrote_ = false;
};

}  // namespace tw

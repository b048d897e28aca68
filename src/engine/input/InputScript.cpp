/*
 * Plays text scripts of frame-numbered input into an InputState, and writes live input out in the
 * same text form. Parse, also reached through Load, checks the whole text first and keeps the
 * events sorted by frame. Apply, called with rising frame numbers, walks them with the cursor
 * next_ and holds the releases of taps in pending_ until they are due. Object paths are looked up
 * only when their event is applied; a failed lookup stops the playback through error_ until Rewind
 * or another Parse. InputRecorder writes nothing until Open succeeds, and Close reports whether
 * the output could be flushed and closed.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/log.h"
#include "platform/text.h"

namespace tw {

namespace {

constexpr long kTapHoldFrames = 2;  // a tap releases this many frames after its press

// A view into the script text, so it must not outlive that text; whatever an event keeps, such as
// a path, is copied into a string.
struct Token {
  std::string_view text;
  bool quoted = false;
};

// Splits one line into tokens; '#' outside quotes ends it. False on an open quote.
bool Tokenize(std::string_view line, std::vector<Token>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // A quoted token may hold blanks, '#' or nothing at all. There is no escape, so it cannot
      // contain a quote itself.
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      out.push_back({line.substr(i + 1, end - i - 1), true});
      i = end + 1;
    } else {
      // A '#' ends a bare token even without a blank before it: 5#note gives the token 5, and the
      // rest is a comment.
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#') ++end;
      out.push_back({line.substr(i, end - i), false});
      i = end;
    }
  }
  return true;
}

// The whole text has to be the number: 12px stops at p and is refused, as are an empty text, a
// leading plus sign and a value out of T's range. Since 12px still stores 12 in `out`, callers
// must ignore `out` when this returns false.
template <class T>
bool ParseWhole(std::string_view s, T& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

// from_chars also reads inf and nan as floats, hence the finite check.
bool ParseCoordinate(std::string_view s, float& out) { return ParseWhole(s, out) && std::isfinite(out); }

struct EventName {
  std::string_view name;
  InputScript::Event::Kind kind;
};

using Kind = InputScript::Event::Kind;
// Shared by ParseEvent and KindName. The words back, focus, home, minimise, restore and close-ad
// are missing because ParseEvent handles them before it searches this table.
constexpr EventName kEventNames[] = {
    {"down", Kind::Down},
    {"move", Kind::Move},
    {"up", Kind::Up},
    {"tap", Kind::Tap},
    {"touch-down", Kind::TouchDown},
    {"touch-move", Kind::TouchMove},
    {"touch-up", Kind::TouchUp},
    {"key-down", Kind::KeyDown},
    {"key-up", Kind::KeyUp},
};
// Used only in fault texts and not built from the table above, so a new event word has to be added
// here by hand.
constexpr const char* kEventList =
    "down, move, up, tap, touch-down, touch-move, touch-up, back, key-down, key-up, focus, home, minimise, restore "
    "or close-ad";

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads the arguments of one event from tokens [i, end); returns an empty string or the fault.
class LineParser {
 public:
  // `begin` must not exceed `end`: AtEnd tests for equality, so a start beyond the end would read
  // past the event's tokens.
  LineParser(const std::vector<Token>& tokens, std::size_t begin, std::size_t end) : t_(tokens), i_(begin), end_(end) {}

  bool AtEnd() const { return i_ == end_; }
  const Token& Peek() const { return t_[i_]; }

  // Accepts two numbers or one token starting with "@/". The '@' is dropped and the slash kept, so
  // @/A/B is stored as /A/B. A path with blanks works when the whole token is quoted, as in "@/Big
  // Menu/Play".
  std::string Point(std::string_view event, InputScript::Event& e) {
    const std::string expected = std::string(event) + ": expected a point: x y in screen pixels, or @/Path/To/Object";
    if (AtEnd()) return expected;
    const Token& first = t_[i_];
    if (!first.text.empty() && first.text[0] == '@') {
      if (first.text.size() < 3 || first.text[1] != '/') return expected + ", found " + Quote(first.text);
      e.path = std::string(first.text.substr(1));
      e.hasPoint = true;
      ++i_;
      return "";
    }
    if (end_ - i_ < 2 || !ParseCoordinate(t_[i_].text, e.point.x) || !ParseCoordinate(t_[i_ + 1].text, e.point.y))
      return expected + ", found " + Quote(first.text) + (end_ - i_ >= 2 ? " " + Quote(t_[i_ + 1].text) : "");
    e.hasPoint = true;
    i_ += 2;
    return "";
  }

  std::string Finger(std::string_view event, InputScript::Event& e) {
    // AtEnd comes first because t_[i_] may only be read while tokens remain; the message below
    // repeats the test for the same reason.
    if (AtEnd() || !ParseWhole(t_[i_].text, e.finger) || e.finger < 0 || e.finger >= InputState::kMaxTouches)
      return std::string(event) + ": expected a finger id (a whole number from 0 to " +
             std::to_string(InputState::kMaxTouches - 1) + ")" + (AtEnd() ? "" : ", found " + Quote(t_[i_].text));
    ++i_;
    return "";
  }

  std::string Key(std::string_view event, InputScript::Event& e) {
    if (AtEnd()) return std::string(event) + ": expected a key name such as escape, back, return or space";
    if (!KeyFromName(t_[i_].text, e.key))
      return std::string(event) + ": unknown key " + Quote(t_[i_].text) +
             " (expected escape, back, return, space, "
             "backspace, tab, left-arrow, right-arrow, up-arrow or down-arrow)";
    ++i_;
    return "";
  }

  // Called after an event's arguments are read, so that leftovers such as a third number are
  // reported instead of ignored.
  std::string Finish(std::string_view event) {
    if (AtEnd()) return "";
    return "unexpected " + Quote(t_[i_].text) + " after " + std::string(event) +
           " (several events on one line are separated by \" / \")";
  }

 private:
  const std::vector<Token>& t_;
  std::size_t i_;
  std::size_t end_;
};

// Parses one event from tokens [begin, end) into `out` (one or two events); "" or the fault.
std::string ParseEvent(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, long frame, int line,
                       std::vector<InputScript::Event>& out) {
  // An empty range comes from a line holding only a frame number, or from a separator with nothing
  // before or after it.
  if (begin == end) return std::string("expected an event (") + kEventList + ")";
  const std::string_view name = tokens[begin].text;
  LineParser p(tokens, begin + 1, end);
  InputScript::Event e;
  e.frame = frame;
  e.line = line;
  if (name == "back") {
    // "10 back" becomes a press in frame 9 and a release in frame 10; at frame 0 the press would
    // fall in frame -1.
    if (frame < 1) return "back: the key goes down in the frame before its release, so back needs frame 1 or later";
    std::string fault = p.Finish(name);
    if (!fault.empty()) return fault;
    e.key = KeyCode::Back;
    e.kind = Kind::KeyDown;
    e.frame = frame - 1;
    out.push_back(e);
    e.kind = Kind::KeyUp;
    e.frame = frame;
    out.push_back(e);
    return "";
  }
  if (name == "focus" && !tokens[begin].quoted) {
    e.kind = Kind::App;
    const std::string_view what = p.AtEnd() ? std::string_view{} : p.Peek().text;
    if (what != "lost" && what != "gained")
      return "focus: expected lost or gained" + (p.AtEnd() ? std::string() : ", found " + Quote(what));
    e.app = what == "lost" ? InputScript::AppEvent::FocusLost : InputScript::AppEvent::FocusGained;
    // Starts two tokens on, past the word and its argument. The check above proved that the
    // argument exists, so this start cannot lie beyond `end`.
    LineParser rest(tokens, begin + 2, end);
    std::string fault = rest.Finish("focus " + std::string(what));
    if (!fault.empty()) return fault;
    out.push_back(std::move(e));
    return "";
  }
  using App = InputScript::AppEvent;
  constexpr std::pair<std::string_view, App> kApp[] = {
      {"home", App::Home}, {"minimise", App::Minimise}, {"restore", App::Restore}, {"close-ad", App::CloseAd}};
  for (const auto& [word, app] : kApp) {
    if (name != word || tokens[begin].quoted) continue;
    std::string fault = p.Finish(name);
    if (!fault.empty()) return fault;
    e.kind = Kind::App;
    e.app = app;
    out.push_back(std::move(e));
    return "";
  }
  const EventName* known = nullptr;
  for (const auto& n : kEventNames)
    if (n.name == name && !tokens[begin].quoted) known = &n;
  if (!known) return "unknown event " + Quote(name) + " (expected " + kEventList + ")";
  e.kind = known->kind;
  std::string fault;
  switch (e.kind) {
    case Kind::Up:
      // A mouse release may omit its point; hasPoint then stays false and Apply releases wherever
      // the pointer is at that time.
      if (!p.AtEnd()) fault = p.Point(name, e);
      break;
    case Kind::Down:
    case Kind::Move:
    case Kind::Tap:
      fault = p.Point(name, e);
      break;
    case Kind::TouchDown:
    case Kind::TouchMove:
    case Kind::TouchUp:
      fault = p.Finger(name, e);
      if (fault.empty()) fault = p.Point(name, e);
      break;
    case Kind::KeyDown:
    case Kind::KeyUp:
      fault = p.Key(name, e);
      break;
    case Kind::App:
      break;
  }
  if (fault.empty()) fault = p.Finish(name);
  if (!fault.empty()) return fault;
  // Reached only without a fault, so a refused event adds nothing to `out`.
  out.push_back(std::move(e));
  return "";
}

}  // namespace

// The old script is dropped before the new text is checked, and the new events are collected in a
// local list. After a failure the object therefore holds no events, never half a script. Syntax
// faults go to the caller's `error`; error_ is for faults found while playing.
bool InputScript::Parse(std::string_view text, std::string_view name, std::string& error) {
  name_ = std::string(name);
  error_.clear();
  events_.clear();
  pending_.clear();
  next_ = 0;
  std::vector<Event> parsed;
  std::vector<Token> tokens;
  long lastWrittenFrame = 0;
  int lineNumber = 0;
  std::size_t pos = 0;
  // With <= the text after the last newline counts as a line too, even when empty. The loop still
  // ends, because the last line sets pos to text.size() + 1.
  while (pos <= text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNumber;
    auto fail = [&](const std::string& what) {
      error = std::string(name) + ":" + std::to_string(lineNumber) + ": " + what;
      return false;
    };
    if (!Tokenize(line, tokens)) return fail("a quote is not closed");
    if (tokens.empty()) continue;
    long frame = 0;
    if (tokens[0].quoted || !ParseWhole(tokens[0].text, frame) || frame < 0)
      return fail("expected a frame number (0 or more) at the start of the line, found " + Quote(tokens[0].text));
    // Equal frames are allowed, so one frame may be spread over several lines. The comparison uses
    // the written number, not the earlier frame that back gives its press.
    if (frame < lastWrittenFrame)
      return fail("frame " + std::to_string(frame) + " comes after frame " + std::to_string(lastWrittenFrame) +
                  " of an earlier line; frames must not go backwards");
    lastWrittenFrame = frame;
    std::size_t begin = 1;
    // Runs one step past the last token, so the end of the line closes an event just as a
    // separator does. For "10 down 1 2 / up" the slash is token 4: the ranges are [1, 4) and then
    // [5, 6).
    for (std::size_t i = 1; i <= tokens.size(); ++i) {
      const bool separator = i < tokens.size() && !tokens[i].quoted && tokens[i].text == "/";
      if (!separator && i < tokens.size()) continue;
      const std::string fault = ParseEvent(tokens, begin, i, frame, lineNumber, parsed);
      if (!fault.empty()) return fail(fault);
      begin = i + 1;
    }
  }
  // "back" puts its press in the frame before; keep every frame's events in written order.
  std::stable_sort(parsed.begin(), parsed.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
  // Sorting matters because Apply stops at the first event that is not yet due. "5 down 1 2 /
  // back" is collected as frames 5, 4, 5 and becomes key press at 4, then pointer press and key
  // release at 5.
  events_ = std::move(parsed);
  // Up to eight taps can await their release before Apply has to allocate.
  pending_.reserve(8);
  return true;
}

bool InputScript::Load(const std::filesystem::path& file, std::string& error) {
  // Empties the script, so a failed load cannot leave the previous events ready to play.
  auto refuse = [&](const std::string& why) {
    events_.clear();
    pending_.clear();
    next_ = 0;
    error = EchoText(file.string()) + ": " + why;
    return false;
  };
  std::error_code ec;
  // Asked before opening, since some platforms open a folder as a stream and fail only on reading.
  // With `ec` a missing file does not throw here; the open below reports it.
  if (std::filesystem::is_directory(file, ec)) return refuse("is a folder, not an input script");
  // Binary mode keeps any '\r' of the line ends; Tokenize skips it as a blank.
  std::ifstream in(file, std::ios::binary);
  if (!in) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return refuse(std::string("cannot be read: ") + std::strerror(errno));
  return Parse(text.str(), file.string(), error);
}

// Replays the same events from the first one. Waiting tap releases are forgotten, not sent, and
// the InputState is not touched.
void InputScript::Rewind() {
  error_.clear();
  next_ = 0;
  pending_.clear();
}

// Gives -1 for a script without events. The last event need not decide the result: a tap at 10 is
// released at 12, after a move at 11.
long InputScript::lastFrame() const {
  long last = -1;
  for (const Event& e : events_) last = std::max(last, e.kind == Event::Kind::Tap ? e.frame + kTapHoldFrames : e.frame);
  return last;
}

namespace {
const char* KindName(InputScript::Event::Kind kind) {
  // The names come from string literals, so data() is zero-terminated and can be returned as a C
  // string.
  for (const EventName& n : kEventNames)
    if (n.kind == kind) return n.name.data();
  return "event";
}
}  // namespace

bool InputScript::Resolve(const Event& e, Vec2& out) {
  if (e.path.empty()) {
    out = e.point;
    return true;
  }
  // This text stands when no resolver is set.
  std::string why = "nothing can find objects here";
  if (resolver_ && resolver_(e.path, out, why)) return true;
  // A tap somewhere else would play a different game than the script means.
  error_ = name_ + ":" + std::to_string(e.line) + ": " + KindName(e.kind) + " @" + e.path + ": " + why;
  return false;
}

// Returns false once a path could not be resolved, and on every later call until error_ is
// cleared. Events of the same frame that came before the faulty one have already been applied.
bool InputScript::Apply(long frame, InputState& state) {
  if (!error_.empty()) return false;
  // Releases of earlier taps first, so a tap right after another one presses anew.
  std::size_t kept = 0;
  // Compacts in place: due releases are sent, the others move to the front in their old order, and
  // the resize cuts off the rest.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i].frame <= frame)
      state.PointerUp(pending_[i].point.x, pending_[i].point.y);
    else
      pending_[kept++] = pending_[i];
  }
  pending_.resize(kept);

  // Uses <=, so events of frames that were skipped are caught up in order instead of lost.
  for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
    const Event& e = events_[next_];
    Vec2 p;
    // Handles what needs no resolved point. Here `continue` goes on to the next event, while
    // `break` leads to Resolve below.
    switch (e.kind) {
      case Event::Kind::KeyDown:
        state.Key(e.key, true);
        continue;
      case Event::Kind::KeyUp:
        state.Key(e.key, false);
        continue;
      case Event::Kind::App:
        if (appSink_)
          appSink_(e.app);
        else
          Log::Warningf("input", "script line {}: no program to carry out this app event; skipped", e.line);
        continue;
      case Event::Kind::Up:
        if (!e.hasPoint) {
          state.PointerUp(state.mousePosition().x, state.mousePosition().y);
          continue;
        }
        break;
      default:
        break;
    }
    // Leaves next_ on the faulty event, so it does not count as played.
    if (!Resolve(e, p)) return false;
    switch (e.kind) {
      case Event::Kind::Down:
        state.PointerDown(p.x, p.y);
        break;
      case Event::Kind::Move:
        state.PointerMove(p.x, p.y);
        break;
      case Event::Kind::Up:
        state.PointerUp(p.x, p.y);
        break;
      case Event::Kind::Tap:
        state.PointerDown(p.x, p.y);
        // The releases for this call were handled above, so this one waits for a later call even
        // if the frame number has jumped ahead. Press and release thus never fall into the same
        // call.
        pending_.push_back({e.frame + kTapHoldFrames, p});
        break;
      case Event::Kind::TouchDown:
        state.TouchDown(e.finger, p.x, p.y);
        break;
      case Event::Kind::TouchMove:
        state.TouchMove(e.finger, p.x, p.y);
        break;
      case Event::Kind::TouchUp:
        state.TouchUp(e.finger, p.x, p.y);
        break;
      // Not reached: the first switch has already dealt with these kinds.
      case Event::Kind::KeyDown:
      case Event::Kind::KeyUp:
      case Event::Kind::App:
        break;
    }
  }
  return true;
}

// --- recorder ---

bool InputRecorder::Open(const std::filesystem::path& file, std::string& error) {
  // Ends any recording still running, without reporting its result.
  Close();
  file_.open(file, std::ios::binary | std::ios::trunc);
  if (!file_) {
    error = file.string() + ": cannot be written";
    return false;
  }
  // Tokenize takes this line as a comment, so the recording can be loaded as a script.
  file_ << "# Tarnwick input recording: frame event args (screen pixels, y up)\n";
  file_.flush();
  // Record and RecordApp do nothing while out_ is null, so it is set only after the file has
  // opened.
  out_ = &file_;
  return true;
}

// Succeeds when nothing is open. A stream keeps its failed state, so a write that failed many
// frames ago still shows up at this flush.
bool InputRecorder::Close(std::string* error) {
  bool ok = true;
  if (out_) ok = static_cast<bool>(out_->flush());
  out_ = nullptr;
  if (file_.is_open()) {
    file_.close();
    ok = ok && !file_.fail();
  }
  if (!ok && error) *error = "the recording cannot be written: " + std::string(std::strerror(errno));
  return ok;
}

// Writes one script line; an id below 0, a null point or a null word is left out. Frame 12,
// touch-down, id 0 and the point (3.5, 4) give "12 touch-down 0 3.5 4".
void InputRecorder::Line(long frame, const char* event, int id, const Vec2* point, const char* word) {
  // `event` and `word` are copied without a length check and must stay short. A 64-bit frame needs
  // at most 20 characters, an id 10 and each coordinate 15, which leaves 100 for the words, blanks
  // and newline.
  char buf[160];
  char* p = buf;
  char* const end = buf + sizeof buf;
  p = std::to_chars(p, end, frame).ptr;
  *p++ = ' ';
  for (const char* c = event; *c; ++c) *p++ = *c;
  if (id >= 0) {
    *p++ = ' ';
    p = std::to_chars(p, end, id).ptr;
  }
  if (point) {
    // Shortest text that reads back as the same float: the replay sees identical positions.
    *p++ = ' ';
    p = std::to_chars(p, end, point->x).ptr;
    *p++ = ' ';
    p = std::to_chars(p, end, point->y).ptr;
  }
  if (word) {
    *p++ = ' ';
    for (const char* c = word; *c; ++c) *p++ = *c;
  }
  *p++ = '\n';
  out_->write(buf, p - buf);
  wrote_ = true;
}

// Does not flush; the line goes out with the next Record or with Close.
void InputRecorder::RecordApp(long frame, InputScript::AppEvent event) {
  if (!out_) return;
  using App = InputScript::AppEvent;
  switch (event) {
    case App::FocusLost:
      return Line(frame, "focus", -1, nullptr, "lost");
    case App::FocusGained:
      return Line(frame, "focus", -1, nullptr, "gained");
    case App::Home:
      return Line(frame, "home", -1, nullptr, nullptr);
    case App::Minimise:
      return Line(frame, "minimise", -1, nullptr, nullptr);
    case App::Restore:
      return Line(frame, "restore", -1, nullptr, nullptr);
    case App::CloseAd:
      return Line(frame, "close-ad", -1, nullptr, nullptr);
  }
}

void InputRecorder::Record(long frame, const InputState& s) {
  if (!out_) return;
  // Button 0 of the mouse; touches are written as touches (they drive button 0 themselves).
  const InputState::Button& b = s.mouseButton(0);
  const Vec2 m = s.mousePosition();
  // A press or release line carries the position itself, so a move in the same frame gets no line
  // of its own.
  if (b.down && b.up) {
    // Both changes in one frame: the final state tells their order.
    Line(frame, b.held ? "up" : "down", -1, &m, nullptr);
    Line(frame, b.held ? "down" : "up", -1, &m, nullptr);
  } else if (b.down) {
    Line(frame, "down", -1, &m, nullptr);
  } else if (b.up) {
    Line(frame, "up", -1, &m, nullptr);
  } else if (s.mouseMoved()) {
    Line(frame, "move", -1, &m, nullptr);
  }

  for (int i = 0; i < s.slotCount(); ++i) {
    const InputState::TouchSlot& t = s.slot(i);
    if (t.began) Line(frame, "touch-down", t.fingerId, &t.position, nullptr);
    if (t.ended) Line(frame, "touch-up", t.fingerId, &t.position, nullptr);
    // A slot that began or ended has its position in those lines already; a resting finger writes
    // nothing.
    if (!t.began && !t.ended && !(t.position == t.framePosition))
      Line(frame, "touch-move", t.fingerId, &t.position, nullptr);
  }

  // Keys are written by name, and a replay reads that name through KeyFromName, so the two name
  // functions must agree. A press of the back key also appears as key-down and key-up lines, not
  // as the script's short word back.
  for (int k = 0; k < InputState::kKeyCount; ++k) {
    const KeyCode key = static_cast<KeyCode>(k);
    const InputState::Button& kb = s.key(key);
    if (kb.down && kb.up) {
      Line(frame, kb.held ? "key-up" : "key-down", -1, nullptr, KeyName(key));
      Line(frame, kb.held ? "key-down" : "key-up", -1, nullptr, KeyName(key));
    } else if (kb.down) {
      Line(frame, "key-down", -1, nullptr, KeyName(key));
    } else if (kb.up) {
      Line(frame, "key-up", -1, nullptr, KeyName(key));
    }
  }

  // One flush per frame at most, and none when nothing was written, so a recording cut short still
  // holds the frames flushed before.
  if (wrote_) {
    out_->flush();
    wrote_ = false;
  }
}

}  // namespace tw

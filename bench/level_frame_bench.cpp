// Cost of a headless frame of play in every level (the real game scene through GameSession,
// rendering off: logic, physics, routines, tweens) over one scripted throw, beside Box2D
// stepping the same level with no engine around it; the heap allocations of the frames in
// which the ball flies; and the time to load the level scene until the ball is ready.
//
// The plain Box2D world is built from the same files: the level's layout and the templates
// it places (static shapes for objects without a Rigidbody2D, bodies of their type for the
// others), the game scene's ground, and the ball as one dynamic circle launched with the
// position and velocity the engine's slingshot gave it. It is first run for as many steps
// as the engine ran before the release (so that its pieces have settled too), then timed
// for as many 0.02 s steps as the engine's frames covered. Both balls must be at the same
// point at the end of the free flight: the run prints how far apart they were.
//
// Options (besides Google Benchmark's): --levels A-B, --rounds N, --no-load.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/alloc_trace.h"
#include "support/stats.h"
#include "app/GameSession.h"
#include "app/ThrowsPlayer.h"
#include "bodies/Bird.h"
#include "bodies/SlingShot.h"
#include "core/GameNames.h"
#include "engine/Settings.h"
#include "engine/box2d/Box2DPhysics.h"
#include "engine/core/World.h"
#include "engine/input/InputState.h"
#include "engine/sdl/SdlRenderer.h"
#include "level/GameManager.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "support/options.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr float kStep = 0.02f;
constexpr int kPlayFrames = 180;  // 3 s of play after the release: flight, impact, falling pieces
int g_rounds = 7;                 // engine and plain runs alternate this many times per level (--rounds N)
const Vec2 kFixedPull{-1.6f, -0.8f};

double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

using bench::Median;

Json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  Json j = Json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    std::fprintf(stderr, "level_frame_bench: cannot read %s\n", p.string().c_str());
    std::exit(1);
  }
  return j;
}

// ---------------- the level as plain Box2D data ----------------

struct PlainShape {
  enum class Kind { Circle, Polygon } kind = Kind::Polygon;
  std::vector<b2Vec2> points;  // body-local, scaled
  b2Vec2 centre{0, 0};
  float radius = 0;
  float friction = 0.4f, restitution = 0, density = 1;
  bool sensor = false;
};

struct PlainBody {
  b2BodyType type = b2_staticBody;
  b2Vec2 position{0, 0};
  float angle = 0;  // radians
  float gravityScale = 1, linearDamping = 0, angularDamping = 0.05f;
  bool fixedRotation = false, bullet = false;
  std::vector<PlainShape> shapes;
};

struct Pose {
  b2Vec2 position{0, 0};
  float degrees = 0;
  b2Vec2 scale{1, 1};
};

double Cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) {
  return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

bool Convex(const std::vector<b2Vec2>& poly) {
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i)
    if (Cross(poly[(i + n - 1) % n], poly[i], poly[(i + 1) % n]) <= 1e-9) return false;
  return true;
}

// Convex parts of a simple outline: ear clipping, then neighbouring pieces joined while the
// union stays convex with at most b2_maxPolygonVertices corners.
std::vector<std::vector<b2Vec2>> ConvexParts(std::vector<b2Vec2> outline) {
  double area = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) area += Cross({0, 0}, outline[i], outline[(i + 1) % outline.size()]);
  if (area < 0) std::reverse(outline.begin(), outline.end());
  std::vector<std::vector<b2Vec2>> parts;
  if (Convex(outline) && outline.size() <= b2_maxPolygonVertices) return {outline};
  std::vector<std::size_t> idx(outline.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::vector<std::vector<std::size_t>> pieces;
  while (idx.size() > 3) {
    bool clipped = false;
    for (std::size_t k = 0; k < idx.size() && !clipped; ++k) {
      const std::size_t a = idx[(k + idx.size() - 1) % idx.size()], b = idx[k], c = idx[(k + 1) % idx.size()];
      if (Cross(outline[a], outline[b], outline[c]) <= 1e-9) continue;
      bool empty = true;
      for (std::size_t q : idx) {
        if (q == a || q == b || q == c) continue;
        const b2Vec2 p = outline[q];
        if (Cross(outline[a], outline[b], p) >= 0 && Cross(outline[b], outline[c], p) >= 0 &&
            Cross(outline[c], outline[a], p) >= 0)
          empty = false;
      }
      if (!empty) continue;
      pieces.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<long>(k));
      clipped = true;
    }
    if (!clipped) break;  // not a simple outline: keep what was cut
  }
  if (idx.size() == 3) pieces.push_back(idx);
  // Join pieces that share an edge (b, a) / (a, b).
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < pieces.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < pieces.size() && !merged; ++j) {
        const auto& P = pieces[i];
        const auto& Q = pieces[j];
        for (std::size_t u = 0; u < P.size() && !merged; ++u) {
          const std::size_t a = P[u], b = P[(u + 1) % P.size()];
          for (std::size_t v = 0; v < Q.size() && !merged; ++v) {
            if (Q[v] != b || Q[(v + 1) % Q.size()] != a) continue;
            std::vector<std::size_t> joined;
            for (std::size_t s = 0; s < P.size(); ++s) joined.push_back(P[(u + 1 + s) % P.size()]);  // b ... a
            for (std::size_t s = 2; s < Q.size(); ++s) joined.push_back(Q[(v + s) % Q.size()]);  // after a, before b
            std::vector<b2Vec2> pts;
            for (std::size_t q : joined) pts.push_back(outline[q]);
            if (joined.size() > b2_maxPolygonVertices || !Convex(pts)) continue;
            pieces[i] = joined;
            pieces.erase(pieces.begin() + static_cast<long>(j));
            merged = true;
          }
        }
      }
  }
  for (const auto& piece : pieces) {
    std::vector<b2Vec2> pts;
    for (std::size_t q : piece) pts.push_back(outline[q]);
    parts.push_back(pts);
  }
  return parts;
}

b2Vec2 ReadVec2(const Json& j, b2Vec2 fallback) {
  if (!j.is_array() || j.size() < 2) return fallback;
  return {j[0].get<float>(), j[1].get<float>()};
}

class LevelReader {
 public:
  explicit LevelReader(fs::path assets) : assets_(std::move(assets)) {
    const Json game = ReadJson(assets_ / "scenes/game.json");
    AddTemplates(game);
    for (const Json& o : game["objects"])
      if (o.value("name", "") == "Ground") Place(o, Pose{}, ground_);
  }

  // The level's bodies and the ground, ready to be made in a fresh b2World.
  std::vector<PlainBody> Level(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "levels/level_%02d.json", n);
    const Json doc = ReadJson(assets_ / name);
    AddTemplates(doc);
    std::vector<PlainBody> out = ground_;
    for (const Json& o : doc["objects"]) Place(o, Pose{}, out, true);
    return out;
  }

  // The ball as its template describes it (radius before scale, material, body settings).
  Json BallTemplate() const { return templates_.at("Ball"); }

 private:
  void AddTemplates(const Json& doc) {
    if (!doc.contains("templates")) return;
    for (auto& [key, value] : doc["templates"].items())
      templates_[key] = value.is_string() ? ReadJson(assets_ / value.get<std::string>())["object"] : value;
  }

  // A placement over its template: plain keys replace, components merge by type, children
  // named by "match" merge into the template's child of that name.
  Json Expand(const Json& node) const {
    if (!node.contains("template")) return node;
    Json base = Expand(templates_.at(node["template"].get<std::string>()));
    for (auto& [key, value] : node.items()) {
      if (key == "template") continue;
      if (key == "components") {
        for (const Json& c : value) {
          bool merged = false;
          for (Json& bc : base["components"])
            if (bc["type"] == c["type"]) {
              for (auto& [fk, fv] : c.items()) bc[fk] = fv;
              merged = true;
              break;
            }
          if (!merged) base["components"].push_back(c);
        }
      } else if (key == "children") {
        for (const Json& c : value) {
          if (!c.contains("match")) {
            base["children"].push_back(c);
            continue;
          }
          for (Json& bk : base["children"])
            if (bk.value("name", "") == c["match"].get<std::string>())
              for (auto& [ck, cv] : c.items())
                if (ck != "match") bk[ck] = cv;
        }
      } else {
        base[key] = value;
      }
    }
    return base;
  }

  void Place(const Json& raw, const Pose& parent, std::vector<PlainBody>& out, bool root = false) {
    const Json node = Expand(raw);
    if (!root && !node.value("active", true)) return;  // the level root is switched on by the game
    b2Vec2 local = ReadVec2(node.value("position", Json()), {0, 0});
    float degrees = 0;
    if (node.contains("rotation"))
      degrees = node["rotation"].is_number() ? node["rotation"].get<float>() : node["rotation"][2].get<float>();
    b2Vec2 scale{1, 1};
    if (node.contains("scale")) {
      const Json& s = node["scale"];
      scale = s.is_number() ? b2Vec2(s.get<float>(), s.get<float>()) : ReadVec2(s, {1, 1});
    }
    const float pr = parent.degrees * b2_pi / 180.0f;
    const b2Vec2 scaled{local.x * parent.scale.x, local.y * parent.scale.y};
    Pose pose;
    pose.position = parent.position + b2Vec2(std::cos(pr) * scaled.x - std::sin(pr) * scaled.y,
                                             std::sin(pr) * scaled.x + std::cos(pr) * scaled.y);
    pose.degrees = parent.degrees + degrees;
    pose.scale = {parent.scale.x * scale.x, parent.scale.y * scale.y};

    PlainBody body;
    body.position = pose.position;
    body.angle = pose.degrees * b2_pi / 180.0f;
    for (const Json& c : node.value("components", Json::array())) {
      if (!c.value("enabled", true)) continue;
      const std::string type = c["type"];
      if (type == "Rigidbody2D") {
        const Json bt = c.value("bodyType", Json("Dynamic"));
        const std::string t = bt.is_string() ? bt.get<std::string>() : std::to_string(bt.get<int>());
        body.type = t == "Kinematic" || t == "1" ? b2_kinematicBody
                    : t == "Static" || t == "2"  ? b2_staticBody
                                                 : b2_dynamicBody;
        body.gravityScale = c.value("gravityScale", 1.0f);
        body.linearDamping = c.value("linearDrag", 0.0f);
        body.angularDamping = c.value("angularDrag", 0.05f);
        body.fixedRotation = c.value("fixedRotation", false);
        body.bullet = c.value("bullet", false);
        continue;
      }
      if (type != "BoxCollider2D" && type != "CircleCollider2D" && type != "PolygonCollider2D") continue;
      PlainShape base;
      base.friction = c.value("friction", 0.4f);
      base.restitution = c.value("bounciness", 0.0f);
      base.density = c.value("density", 1.0f);
      base.sensor = c.value("isTrigger", false);
      const b2Vec2 off = ReadVec2(c.value("offset", Json()), {0, 0});
      auto S = [&](b2Vec2 p) { return b2Vec2((p.x + off.x) * pose.scale.x, (p.y + off.y) * pose.scale.y); };
      if (type == "CircleCollider2D") {
        PlainShape s = base;
        s.kind = PlainShape::Kind::Circle;
        s.centre = S({0, 0});
        s.radius = c.value("radius", 0.5f) * std::max(std::fabs(pose.scale.x), std::fabs(pose.scale.y));
        body.shapes.push_back(s);
      } else if (type == "BoxCollider2D") {
        const b2Vec2 size = ReadVec2(c.value("size", Json()), {1, 1});
        const float hx = std::fabs(size.x) * 0.5f, hy = std::fabs(size.y) * 0.5f;
        PlainShape s = base;
        s.points = {S({-hx, -hy}), S({hx, -hy}), S({hx, hy}), S({-hx, hy})};
        body.shapes.push_back(s);
      } else {
        std::vector<b2Vec2> outline;
        for (const Json& p : c["points"]) outline.push_back(S(ReadVec2(p, {0, 0})));
        for (auto& part : ConvexParts(outline)) {
          PlainShape s = base;
          s.points = part;
          body.shapes.push_back(s);
        }
      }
    }
    if (!body.shapes.empty()) out.push_back(body);
    for (const Json& child : node.value("children", Json::array())) Place(child, pose, out);
  }

  fs::path assets_;
  std::map<std::string, Json> templates_;
  std::vector<PlainBody> ground_;
};

b2Body* Make(b2World& w, const PlainBody& desc) {
  b2BodyDef def;
  def.type = desc.type;
  def.position = desc.position;
  def.angle = desc.angle;
  def.gravityScale = desc.gravityScale;
  def.linearDamping = desc.linearDamping;
  def.angularDamping = desc.angularDamping;
  def.fixedRotation = desc.fixedRotation;
  def.bullet = desc.bullet;
  b2Body* b = w.CreateBody(&def);
  for (const PlainShape& s : desc.shapes) {
    b2FixtureDef fd;
    fd.friction = s.friction;
    fd.restitution = s.restitution;
    fd.density = s.density;
    fd.isSensor = s.sensor;
    b2CircleShape circle;
    b2PolygonShape poly;
    if (s.kind == PlainShape::Kind::Circle) {
      circle.m_p = s.centre;
      circle.m_radius = s.radius;
      fd.shape = &circle;
    } else {
      poly.Set(s.points.data(), static_cast<int>(s.points.size()));
      fd.shape = &poly;
    }
    b->CreateFixture(&fd);
  }
  return b;
}

// ---------------- the engine's run ----------------

struct Launch {
  b2Vec2 position{0, 0}, velocity{0, 0};
  float scale = 1;  // the ball's lossy scale at the release
};

struct EngineRun {
  bool ok = false;
  std::string error;
  double seconds = 0;  // the timed play frames, in total
  int frames = 0;
  int preSteps = 0;   // physics steps from the load to the release
  int playSteps = 0;  // physics steps the timed frames covered
  Launch launch;
  long flightAllocs = 0;
  int flightFrames = 0;
  int flightSteps = 0;     // physics steps from the release to the end of the last flight frame
  b2Vec2 flightEnd{0, 0};  // the ball's position then
  long playAllocs = 0;
  int bodies = 0, fixtures = 0;  // in the engine's world at the release
  GameState endState = GameState::Start;
};

b2Body* BodyOf(const GameObject* g) {
  Box2DPhysics* physics = Box2DPhysics::Active();
  if (!g || !physics || !physics->world()) return nullptr;
  for (b2Body* b = physics->world()->GetBodyList(); b; b = b->GetNext()) {
    auto* rec = reinterpret_cast<detail::PhysicsBody*>(b->GetUserData().pointer);
    if (rec && rec->object == g) return b;
  }
  return nullptr;
}

bool Touching(b2Body* b) {
  for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
    if (e->contact->IsTouching()) return true;
  return false;
}

// Physics steps the world ran since a moment given by its game time and step accumulator then.
struct StepClock {
  double gameTime, accumulator;
  explicit StepClock(const World& w) : gameTime(w.gameTime), accumulator(w.fixedAccumulator) {}
  int StepsSince(const World& w) const {
    return static_cast<int>(std::lround((w.gameTime - gameTime + accumulator - w.fixedAccumulator) / kStep));
  }
};

// Which frames' allocation sites are sampled.
enum class Sampling { None, Flight, Play };

EngineRun RunEngine(GameSession& session, int level, Vec2 pull, Sampling sampling) {
  EngineRun run;
  World& world = session.world();
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, level);
  if (!world.LoadSceneNow(Scenes::Level, &run.error)) return run;
  const StepClock loadedAt(world);
  ThrowsPlayer player({PlannedThrow{pull.x, pull.y}});
  for (int i = 0; i < 60 * 20 && player.throwsMade() == 0; ++i)
    session.Frame(kFrameSeconds, [&] { player.Feed(session.input()); });
  SlingShot* sling = SlingShot::instance.get();
  GameObject* ball = sling ? sling->BirdToThrow.get() : nullptr;
  auto* rb = ball ? ball->GetComponent<Rigidbody2D>() : nullptr;
  auto* bird = ball ? ball->GetComponent<Bird>() : nullptr;
  if (player.throwsMade() == 0 || !rb || !bird || bird->State != BirdState::Thrown) {
    run.error = "the ball was not thrown within 20 s (pull too short?)";
    return run;
  }
  run.preSteps = loadedAt.StepsSince(world);
  const Vec3 p = ball->transform().position();
  run.launch = {{p.x, p.y}, {rb->velocity().x, rb->velocity().y}, ball->transform().lossyScale().x};
  if (Box2DPhysics* physics = Box2DPhysics::Active(); physics && physics->world()) {
    run.bodies = physics->world()->GetBodyCount();
    for (b2Body* b = physics->world()->GetBodyList(); b; b = b->GetNext())
      for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++run.fixtures;
  }

  const Ref<GameObject> ballRef(ball);
  bool flying = true;
  const StepClock releasedAt(world);
  for (int f = 0; f < kPlayFrames; ++f) {
    const benchalloc::Mark mark = benchalloc::SampleMark();
    if ((sampling == Sampling::Flight && flying) || sampling == Sampling::Play) benchalloc::StartSampling(false);
    benchalloc::Window window;
    const auto t = std::chrono::steady_clock::now();
    session.Frame();
    run.seconds += Since(t);
    const long news = window.News();
    benchalloc::StopSampling();
    run.playAllocs += news;
    if (!flying) continue;
    b2Body* body = ballRef ? BodyOf(ballRef.get()) : nullptr;
    if (!body || Touching(body)) {
      flying = false;  // this frame saw the first touch (or the ball's end): not a flight frame
      if (sampling == Sampling::Flight) benchalloc::SampleRewind(mark);
      continue;
    }
    run.flightAllocs += news;
    ++run.flightFrames;
    run.flightSteps = releasedAt.StepsSince(world);
    run.flightEnd = body->GetPosition();
  }
  run.frames = kPlayFrames;
  run.playSteps = releasedAt.StepsSince(world);
  run.endState = GameManager::CurrentGameState;
  run.ok = true;
  return run;
}

// ---------------- the plain run ----------------

struct PlainRun {
  double seconds = 0;
  int bodies = 0, fixtures = 0;
  float flightDeviation = 0;  // metres between the two balls at the end of the engine's flight
};

PlainRun RunPlain(const std::vector<PlainBody>& level, const PlainBody& ballTemplate, const EngineRun& e) {
  PlainRun out;
  b2World w(b2Vec2(0, -9.81f));
  for (const PlainBody& s : level) Make(w, s);
  for (int i = 0; i < e.preSteps; ++i)
    w.Step(kStep, Box2DPhysics::kVelocityIterations, Box2DPhysics::kPositionIterations);
  PlainBody ball = ballTemplate;
  ball.type = b2_dynamicBody;
  ball.position = e.launch.position;
  for (PlainShape& s : ball.shapes) s.radius *= e.launch.scale;
  b2Body* b = Make(w, ball);
  b->SetLinearVelocity(e.launch.velocity);
  out.bodies = w.GetBodyCount();
  for (b2Body* body = w.GetBodyList(); body; body = body->GetNext())
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ++out.fixtures;
  b2Vec2 flightEnd = b->GetPosition();
  const auto t = std::chrono::steady_clock::now();
  for (int i = 0; i < e.playSteps; ++i) {
    w.Step(kStep, Box2DPhysics::kVelocityIterations, Box2DPhysics::kPositionIterations);
    if (i + 1 == e.flightSteps) flightEnd = b->GetPosition();
  }
  out.seconds = Since(t);
  // The same launch flies the same path: a check that both worlds simulate the same throw.
  out.flightDeviation = e.flightSteps > 0 ? (flightEnd - e.flightEnd).Length() : 0.0f;
  benchmark::DoNotOptimize(b->GetPosition());
  return out;
}

PlainBody BallBody(const Json& tmpl) {
  PlainBody ball;
  ball.type = b2_dynamicBody;
  for (const Json& c : tmpl["components"]) {
    if (c["type"] == "Rigidbody2D") {
      ball.bullet = c.value("bullet", false);
      ball.angularDamping = c.value("angularDrag", 0.05f);
      ball.linearDamping = c.value("linearDrag", 0.0f);
    } else if (c["type"] == "CircleCollider2D") {
      PlainShape s;
      s.kind = PlainShape::Kind::Circle;
      s.radius = c.value("radius", 0.5f);  // times the ball's scale at the release
      s.friction = c.value("friction", 0.4f);
      s.restitution = c.value("bounciness", 0.0f);
      s.density = c.value("density", 1.0f);
      ball.shapes.push_back(s);
    }
  }
  return ball;
}

// ---------------- the session ----------------

struct Bench {
  fs::path dataDir;
  GameSession session;
  long logLines = 0;

  Bench() {
    std::random_device rd;
    dataDir = fs::temp_directory_path() / ("tw-level-bench-" + std::to_string(rd()));
    Settings::Get().ResetToDefaults();
    // The game logs as it always does; the lines go nowhere instead of to the terminal.
    Log::SetEnabled(true);
    Log::SetSink([this](LogLevel, std::string_view, std::string_view) { ++logLines; });
    std::string error;
    // A player who has accepted the terms, with no advert filled: the level itself is measured.
    Settings::Get().Set("ads.sim.fill_rate", "0", nullptr);
    const bool opened = session.Open(SessionOptions{true, dataDir.string()}, error);
    if (opened) PlayerPrefs::SetInt(Prefs::Policy, 1);
    if (!opened || !session.Start(Scenes::Level, 1, error)) {
      std::fprintf(stderr, "level_frame_bench: cannot start the game: %s\n", error.c_str());
      std::exit(1);
    }
  }
  ~Bench() {
    Log::SetSink(nullptr);
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
};

Bench* g_bench = nullptr;

std::optional<Vec2> StoredPull(const Json& solutions, int level) {
  const std::string key = std::to_string(level);
  if (!solutions.is_object() || !solutions.contains(key) || !solutions[key].is_string()) return std::nullopt;
  std::vector<PlannedThrow> throws;
  std::string error;
  if (!ParseThrows(solutions[key].get<std::string>(), throws, error) || throws.empty()) return std::nullopt;
  return Vec2{throws[0].dx, throws[0].dy};
}

// Google Benchmark views of the two sides: a frame of level 1 with the ball waiting in the
// slingshot (rendering off), and one plain Box2D step of the same level at rest.
void BM_Level1WaitingFrame(benchmark::State& state) {
  GameSession& s = g_bench->session;
  s.world().SetRenderer(nullptr);
  PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 1);
  s.world().LoadSceneNow(Scenes::Level);
  for (int i = 0; i < 120; ++i) s.Frame();
  for (auto _ : state) s.Frame();
}
BENCHMARK(BM_Level1WaitingFrame)->Unit(benchmark::kMicrosecond);

void BM_Level1PlainStep(benchmark::State& state) {
  LevelReader reader(TW_SOURCE_ASSETS);
  const auto level = reader.Level(1);
  b2World w(b2Vec2(0, -9.81f));
  for (const PlainBody& b : level) Make(w, b);
  for (int i = 0; i < 100; ++i) w.Step(kStep, 8, 3);
  for (auto _ : state) w.Step(kStep, 8, 3);
}
BENCHMARK(BM_Level1PlainStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  using namespace tw;
  // Own options (taken out before Google Benchmark reads the rest): --levels A-B, --rounds N,
  // --no-load (skip the load timing, for profiling the frames of play).
  int firstLevel = 1, lastLevel = Scenes::LevelCount;
  bool measureLoad = true;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--levels" && i + 1 < argc) {
      const std::string v = argv[++i];
      const auto dash = v.find('-');
      firstLevel = std::stoi(v.substr(0, dash));
      lastLevel = dash == std::string::npos ? firstLevel : std::stoi(v.substr(dash + 1));
    } else if (a == "--no-load") {
      measureLoad = false;
    } else if (a == "--rounds" && i + 1 < argc) {
      g_rounds = std::max(1, std::stoi(argv[++i]));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  Bench bench;
  g_bench = &bench;
  if (!bench::RunRegisteredBenchmarks(bench::ReadOptions(argc, argv))) return 1;

  GameSession& session = bench.session;
  World& world = session.world();
  world.SetRenderer(nullptr);  // frames of play are measured without drawing
  LevelReader reader(TW_SOURCE_ASSETS);
  const PlainBody ballTemplate = BallBody(reader.BallTemplate());
  const Json solutions = [] {
    std::ifstream in(std::string(TW_SOURCE_ASSETS) + "/levels/solutions.json");
    return Json::parse(in, nullptr, false);
  }();

  // What every frame walks: the game scene holds all 36 layouts (35 of them switched off),
  // the UI panels and the run-long objects.
  {
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 1);
    world.LoadSceneNow(Scenes::Level);
    for (int i = 0; i < 30; ++i) session.Frame();
    long objects = 0, active = 0, components = 0, runnable = 0;
    for (const auto& o : world.Objects()) {
      ++objects;
      active += o->activeInHierarchy();
      for (const auto& c : o->components()) {
        ++components;
        runnable += c->isActiveAndEnabled();
      }
    }
    std::printf("level scene: %ld objects (%ld active), %ld components (%ld enabled in active objects)\n", objects,
                active, components, runnable);
  }

  double worstRatio = 0;
  int worstLevel = 0;
  long flightAllocs = 0, playAllocs = 0;
  long flightFrames = 0, playFrames = 0;
  std::vector<double> allRatios;
  float worstDeviation = 0;
  for (int level = firstLevel; level <= lastLevel; ++level) {
    const std::optional<Vec2> stored = StoredPull(solutions, level);
    const Vec2 pull = stored.value_or(kFixedPull);
    const std::vector<PlainBody> layout = reader.Level(level);
    std::vector<double> engineUs, plainUs, ratios;
    EngineRun last;
    PlainRun lastPlain;
    for (int round = 0; round < g_rounds; ++round) {
      const EngineRun e = RunEngine(session, level, pull, round == 0 ? Sampling::Flight : Sampling::None);
      if (!e.ok) {
        std::printf("level %d failed: %s\n", level, e.error.c_str());
        break;
      }
      const PlainRun p = RunPlain(layout, ballTemplate, e);
      engineUs.push_back(e.seconds / e.frames * 1e6);
      plainUs.push_back(p.seconds / e.frames * 1e6);
      ratios.push_back(e.seconds / p.seconds);
      if (round == 0) {
        flightAllocs += e.flightAllocs;
        flightFrames += e.flightFrames;
        playAllocs += e.playAllocs;
        playFrames += e.frames;
      }
      last = e;
      lastPlain = p;
      worstDeviation = std::max(worstDeviation, p.flightDeviation);
    }
    if (ratios.empty()) continue;
    const double ratio = Median(ratios);
    allRatios.push_back(ratio);
    if (ratio > worstRatio) worstRatio = ratio, worstLevel = level;
    std::printf("level %d engine_us %.2f box2d_us %.2f ratio %.3f\n", level, Median(engineUs), Median(plainUs), ratio);
    std::printf(
        "  (throw %s %.3f,%.3f; %d steps settled, %d timed; bodies/fixtures engine %d/%d plain %d/%d; "
        "flight %d frames, %.2f allocs/frame; whole play %.2f allocs/frame; ends %s)\n",
        stored ? "stored" : "fixed", pull.x, pull.y, last.preSteps, last.playSteps, last.bodies, last.fixtures,
        lastPlain.bodies, lastPlain.fixtures, last.flightFrames,
        last.flightFrames ? double(last.flightAllocs) / last.flightFrames : 0.0, double(last.playAllocs) / last.frames,
        ToString(last.endState));
  }

  // Loading the level scene from the home scene until the ball is ready (state Playing),
  // with the renderer on as in the game.
  world.SetRenderer(&session.renderer());
  std::vector<double> loadMs, loadOnlyMs;
  std::vector<double> loadFrames;
  for (int i = 0; i < (measureLoad ? 9 : 0); ++i) {
    world.LoadSceneNow(Scenes::Home);
    for (int f = 0; f < 10; ++f) session.Frame();
    PlayerPrefs::SetInt(Prefs::SelectedLevelNumber, 1);
    const auto t = std::chrono::steady_clock::now();
    world.LoadSceneNow(Scenes::Level);
    loadOnlyMs.push_back(Since(t) * 1e3);
    int frames = 0;
    while (GameManager::CurrentGameState != GameState::Playing && frames < 600) {
      session.Frame();
      ++frames;
    }
    loadMs.push_back(Since(t) * 1e3);
    loadFrames.push_back(frames);
  }

  const double flightPerFrame = flightFrames ? double(flightAllocs) / flightFrames : 0.0;
  std::printf(
      "play frames: %.2f allocs/frame over %ld frames after the release (%ld of them in flight); %ld log lines\n",
      playFrames ? double(playAllocs) / playFrames : 0.0, playFrames, flightFrames, bench.logLines);
  std::printf("level load: scene file to state Playing %.1f ms (the load itself %.1f ms, then %.0f frames)\n",
              Median(loadMs), Median(loadOnlyMs), Median(loadFrames));
  std::printf("level frame ratio: median over levels %.3f, worst level %d\n", Median(allRatios), worstLevel);
  std::printf("plain world check: the two balls at most %.4f m apart at the end of the free flight\n", worstDeviation);
  std::printf("figure level_frame_ratio_max %.3f\n", worstRatio);
  if (flightAllocs > 0) benchalloc::PrintSites(stdout, "frames in flight, first round of every level", 7, 15);
  if (playAllocs > 0 && measureLoad) {
    // Where the other frames of play allocate: one more run of every level, all 180 frames.
    world.SetRenderer(nullptr);
    benchalloc::StartSampling();
    benchalloc::StopSampling();
    for (int level = firstLevel; level <= lastLevel; ++level)
      RunEngine(session, level, StoredPull(solutions, level).value_or(kFixedPull), Sampling::Play);
    benchalloc::PrintSites(stdout, "all frames of play after the release", 7, 15);
  }
  return 0;
}

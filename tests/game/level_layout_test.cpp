// The layout rules a level keeps, checked on the level as the game loads it (its colliders in
// the world, not a copy of the level files): static scenery rests on the ground or on another
// piece and stays out of the slingshot's stone, the pieces lie still until the first throw, a
// whole bottle is in the 9:16 start view, and the waiting balls sit on the stone, in view, at
// every phone shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "level/LifeManagement.h"
#include "level/WaitingBalls.h"
#include "platform/physics.h"
#include "support/GameFixture.h"
#include "view/Align.h"
#include "view/CameraFollow.h"
#include "view/LevelIntro.h"

namespace tw::test {
namespace {

// The levels these checks cover: all of them. A level designer working on a few checks just
// those with a local run: TW_LAYOUT_LEVELS=13-24 build/tarnwick_tests --gtest_filter='*LevelLayout*'
struct LevelRange {
  int first, last;
};
constexpr LevelRange kCheckedLevels{1, Scenes::LevelCount};

std::vector<int> CheckedLevels() {
  LevelRange range = kCheckedLevels;
  if (const char* env = std::getenv("TW_LAYOUT_LEVELS")) {
    int a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(env, "%d-%d%c", &a, &b, &tail) == 2 && 1 <= a && a <= b && b <= Scenes::LevelCount)
      range = {a, b};
    else
      std::fprintf(stderr, "TW_LAYOUT_LEVELS=%s is not a range A-B within 1-%d; checking %d-%d\n", env,
                   Scenes::LevelCount, range.first, range.last);
  }
  std::vector<int> out;
  for (int n = range.first; n <= range.last; ++n) out.push_back(n);
  return out;
}

struct Shape {
  int width, height;
};
// 9:16 (the reference), 3:5, 9:19.5 and landscape 16:9.
constexpr Shape kShapes[] = {{540, 960}, {600, 1000}, {1080, 2340}, {960, 540}};

std::string ShapeName(const Shape& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// How far a piece may sit above or sink into what carries it, world units (a pedestal's foot
// stands a little into the grass).
constexpr float kRestTolerance = 0.06f;

// A collider's shape in world units: its convex parts.
struct WorldShape {
  std::vector<std::vector<Vec2>> parts;
  float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;

  // The lowest / highest point of the shape over x, if the shape spans x.
  bool BottomAt(float x, float& y) const { return Envelope(x, y, true); }
  bool TopAt(float x, float& y) const { return Envelope(x, y, false); }
  bool Overlaps(const WorldShape& o, float depth) const {
    return left < o.right - depth && o.left < right - depth && bottom < o.top - depth && o.bottom < top - depth;
  }

 private:
  bool Envelope(float x, float& y, bool lowest) const {
    bool found = false;
    for (const auto& part : parts) {
      for (std::size_t i = 0; i < part.size(); ++i) {
        const Vec2 a = part[i], b = part[(i + 1) % part.size()];
        if (std::fabs(a.x - b.x) < 1e-6f || x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
        const float at = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        if (!found || (lowest ? at < y : at > y)) y = at;
        found = true;
      }
    }
    return found;
  }
};

class WorldSink final : public detail::ShapeSink {
 public:
  WorldSink(const Transform& t, WorldShape& out) : t_(t), out_(out) {}
  void Circle(Vec2 c, float r) override {
    std::vector<Vec2> ring;
    for (int i = 0; i < 16; ++i) {
      const float a = static_cast<float>(i) * 6.2831853f / 16;
      ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    ConvexPolygon(ring.data(), static_cast<int>(ring.size()));
  }
  void ConvexPolygon(const Vec2* points, int count) override {
    std::vector<Vec2> part;
    for (int i = 0; i < count; ++i) {
      const Vec3 w = t_.TransformPoint({points[i].x, points[i].y, 0});
      part.push_back({w.x, w.y});
      out_.left = std::min(out_.left, w.x);
      out_.right = std::max(out_.right, w.x);
      out_.bottom = std::min(out_.bottom, w.y);
      out_.top = std::max(out_.top, w.y);
    }
    out_.parts.push_back(std::move(part));
  }

 private:
  const Transform& t_;
  WorldShape& out_;
};

WorldShape ShapeOf(const Collider2D& c) {
  WorldShape s;
  WorldSink sink(c.transform(), s);
  c.DescribeShape(sink);
  return s;
}

struct Piece {
  std::string where;
  WorldShape shape;
  bool dynamic = false;
  bool bottle = false;
  float rotation = 0;
  Ref<GameObject> object;
};

// Every piece with a collider in the active layout of the level being played.
std::vector<Piece> LayoutPieces(int level) {
  std::vector<Piece> out;
  LifeManagement* life = LifeManagement::instance.get();
  if (!life || static_cast<std::size_t>(level - 1) >= life->Levels.size()) return out;
  GameObject* root = life->Levels[static_cast<std::size_t>(level - 1)].get();
  if (!root) return out;
  std::vector<Transform*> open{&root->transform()};
  while (!open.empty()) {
    Transform* t = open.back();
    open.pop_back();
    for (Transform* c : t->children()) open.push_back(c);
    GameObject& g = t->gameObject();
    const Collider2D* collider = g.GetComponent<Collider2D>();
    if (!collider || !g.activeInHierarchy() || collider->isTrigger()) continue;
    const Rigidbody2D* body = collider->attachedRigidbody();
    out.push_back({g.Path(), ShapeOf(*collider), body && body->bodyType() == RigidbodyType2D::Dynamic,
                   g.CompareTag(Tags::Pig), t->rotationZ(), &g});
  }
  return out;
}

// The slingshot's stone (the collider under the slingshot's stand, its child 6).
WorldShape StoneShape() {
  Transform* stand = SlingShot::instance ? SlingShot::instance->transform().GetChild(6) : nullptr;
  const Collider2D* c = stand ? stand->gameObject().GetComponentInChildren<Collider2D>(true) : nullptr;
  return c ? ShapeOf(*c) : WorldShape{};
}

struct View {
  float left, bottom, right, top;
};
// What the camera shows from its start, at the current shape and zoom.
View StartView() {
  const Camera* cam = Camera::main();
  const CameraFollow* follow = cam ? cam->gameObject().GetComponent<CameraFollow>() : nullptr;
  if (!cam || !follow) return {0, 0, 0, 0};
  const float halfH = cam->orthographicSize, halfW = halfH * cam->aspect();
  const Vec3 c = follow->StartingPosition;
  return {c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH};
}

std::string LevelCaseName(const ::testing::TestParamInfo<int>& info) {
  char name[16];
  std::snprintf(name, sizeof name, "Level_%02d", info.param);
  return name;
}

// The level's balls that still wait: all of them before the first one leaves for the
// slingshot (the level intro holds it back where there is a bottle to glide to), later the
// ones after the ball that is loaded or on its way.
std::vector<GameObject*> StillWaiting() {
  std::vector<GameObject*> out;
  GameManager* gm = GameManager::instance.get();
  if (!gm) return out;
  const int loaded = GameManager::CurrentGameState == GameState::Start ? -1 : gm->currentBirdIndex;
  for (int i = loaded + 1; i < static_cast<int>(gm->Birds.size()); ++i)
    if (GameObject* b = gm->Birds[static_cast<std::size_t>(i)].get()) out.push_back(b);
  return out;
}

class LevelLayout : public GameFixture, public ::testing::WithParamInterface<int> {
 protected:
  void StartAt(const Shape& shape, int level) {
    session_.Resize(shape.width, shape.height);
    StartLevel(level);
    Frames(1);
  }
};

TEST_P(LevelLayout, StaticSceneryRestsOnTheGroundOrOnAnotherPiece) {
  StartAt(kShapes[0], GetParam());
  const std::vector<Piece> pieces = LayoutPieces(GetParam());
  ASSERT_FALSE(pieces.empty());
  const Collider2D* ground = Obj("Ground").GetComponent<Collider2D>();
  ASSERT_NE(ground, nullptr);
  std::vector<const WorldShape*> supports;
  const WorldShape groundShape = ShapeOf(*ground);
  supports.push_back(&groundShape);
  for (const Piece& p : pieces)
    if (!p.dynamic) supports.push_back(&p.shape);

  for (const Piece& p : pieces) {
    if (p.dynamic) continue;
    // Where along its underside the piece lies on something: sampled across its width, and
    // at every corner of what might carry it (a leaning plank rests on a corner).
    std::vector<float> xs;
    constexpr int kSamples = 24;
    for (int i = 0; i < kSamples; ++i)
      xs.push_back(p.shape.left + (p.shape.right - p.shape.left) * (0.01f + 0.98f * i / (kSamples - 1)));
    for (const WorldShape* s : supports)
      for (const auto& part : s->parts)
        for (const Vec2& v : part)
          if (s != &p.shape && v.x > p.shape.left && v.x < p.shape.right) xs.push_back(v.x);
    std::vector<float> resting;  // the x of every point where it rests
    for (const float x : xs) {
      float under = 0;
      if (!p.shape.BottomAt(x, under)) continue;
      for (const WorldShape* s : supports) {
        float top = 0;
        if (s != &p.shape && s->TopAt(x, top) && std::fabs(under - top) <= kRestTolerance) {
          resting.push_back(x);
          break;
        }
      }
    }
    const float third = (p.shape.right - p.shape.left) / 3;
    const auto restsWithin = [&](float from, float to) {
      return std::any_of(resting.begin(), resting.end(), [&](float x) { return x >= from && x <= to; });
    };
    const float turn = std::fmod(std::fabs(p.rotation), 90.0f);
    const bool tilted = turn > 1.0f && turn < 89.0f;
    std::ostringstream where;
    where << p.where << " (x " << p.shape.left << " to " << p.shape.right << ", bottom " << p.shape.bottom << ")";
    if (tilted)  // a ramp lies on something at both ends
      EXPECT_TRUE(restsWithin(p.shape.left, p.shape.left + third) && restsWithin(p.shape.right - third, p.shape.right))
          << where.str() << " is tilted and does not rest on something at both ends";
    else
      EXPECT_FALSE(resting.empty()) << where.str() << " rests on nothing: it hangs in the air";
  }
}

TEST_P(LevelLayout, NothingPassesIntoTheSlingshotStoneAtAnyShape) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(ShapeName(shape));
    StartAt(shape, GetParam());
    const WorldShape stone = StoneShape();
    ASSERT_FALSE(stone.parts.empty()) << "the slingshot has no stone";
    for (const Piece& p : LayoutPieces(GetParam())) {
      for (const auto& part : stone.parts) {
        WorldShape block;
        block.parts.push_back(part);
        for (const Vec2& v : part) {
          block.left = std::min(block.left, v.x), block.right = std::max(block.right, v.x);
          block.bottom = std::min(block.bottom, v.y), block.top = std::max(block.top, v.y);
        }
        EXPECT_FALSE(p.shape.Overlaps(block, 0.02f))
            << p.where << " (x " << p.shape.left << " to " << p.shape.right << ") passes into the stone (x "
            << block.left << " to " << block.right << ", y " << block.bottom << " to " << block.top << ")";
      }
    }
  }
}

TEST_P(LevelLayout, EveryPieceLiesStillUntilTheFirstThrow) {
  StartAt(kShapes[0], GetParam());
  struct At {
    const Piece* piece;
    Vec3 position;
    float rotation;
  };
  const std::vector<Piece> pieces = LayoutPieces(GetParam());
  std::vector<At> starts;
  for (const Piece& p : pieces)
    if (p.dynamic) starts.push_back({&p, p.object->transform().position(), p.object->transform().rotationZ()});
  Seconds(3.0f);
  for (const At& s : starts) {
    ASSERT_TRUE(s.piece->object) << s.piece->where << " is gone";
    const Transform& t = s.piece->object->transform();
    float turned = std::fabs(t.rotationZ() - s.rotation);
    turned = std::min(turned, 360.0f - turned);
    EXPECT_LE(Vec3::Distance(t.position(), s.position), 0.05f)
        << s.piece->where << " moved from (" << s.position.x << ", " << s.position.y << ") to (" << t.position().x
        << ", " << t.position().y << ")";
    EXPECT_LE(turned, 2.0f) << s.piece->where << " turned by " << turned << " degrees";
  }
}

TEST_P(LevelLayout, AWholeBottleIsInTheStartViewAt9By16) {
  StartAt(kShapes[0], GetParam());
  const View v = StartView();
  constexpr float kMargin = 0.1f;
  std::ostringstream seen;
  bool whole = false;
  for (const Piece& p : LayoutPieces(GetParam())) {
    if (!p.bottle) continue;
    seen << " " << p.where << " x " << p.shape.left << " to " << p.shape.right << ";";
    whole = whole || (p.shape.left >= v.left + kMargin && p.shape.right <= v.right - kMargin &&
                      p.shape.bottom >= v.bottom + kMargin && p.shape.top <= v.top - kMargin);
  }
  EXPECT_TRUE(whole) << "the start view spans x " << v.left << " to " << v.right << "; bottles:" << seen.str();
}

// Every ball of `balls` stands wholly in the start view, over the stone's flat top, on the
// stone itself or in the hollow between two other balls of `balls` that stand lower.
void ExpectOnTheStoneInView(const std::vector<GameObject*>& balls) {
  const View v = StartView();
  const WorldShape stone = StoneShape();
  ASSERT_FALSE(stone.parts.empty()) << "the slingshot has no stone";
  for (GameObject* b : balls) {
    const Vec3 c = b->transform().position();
    const WorldShape shape = ShapeOf(*b->GetComponent<CircleCollider2D>());
    const float r = (shape.right - shape.left) / 2;
    std::ostringstream where;
    where << b->Path() << " at (" << c.x << ", " << c.y << ")";
    EXPECT_TRUE(shape.left >= v.left && shape.right <= v.right && shape.bottom >= v.bottom && shape.top <= v.top)
        << where.str() << " is not wholly in the start view (x " << v.left << " to " << v.right << ")";
    float top = 0;
    ASSERT_TRUE(stone.TopAt(c.x, top)) << where.str() << " is not over the stone (x " << stone.left << " to "
                                       << stone.right << ")";
    if (std::fabs(c.y - r - top) <= 0.01f) continue;
    int carriers = 0;
    for (GameObject* o : balls) {
      const Vec3 d = o->transform().position();
      if (o != b && d.y < c.y && std::fabs(Vec3::Distance(c, d) - 2 * r) <= 0.01f) ++carriers;
    }
    EXPECT_EQ(carriers, 2) << where.str() << " stands neither on the stone (top " << top
                           << ") nor in the hollow between two balls";
  }
}

TEST_P(LevelLayout, WaitingBallsSitOnTheStoneInViewAtEveryShape) {
  // The intro holds every ball back: all of them wait at first.
  Settings::Get().Set("level.intro", "true", nullptr);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(ShapeName(shape));
    StartAt(shape, GetParam());
    ASSERT_GT(gm().Birds.size(), 1u);
    ExpectOnTheStoneInView(StillWaiting());
    // Once the first ball is loaded, nothing of the rest has lost what it stood on.
    ASSERT_TRUE(LevelIntro::instance);
    LevelIntro::instance->Skip();
    ASSERT_TRUE(WaitForLoadedBall());
    ExpectOnTheStoneInView(StillWaiting());
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLayout, ::testing::ValuesIn(CheckedLevels()), LevelCaseName);

// A centred slingshot has the least room at the narrowest shape: a resize there from a wide
// screen places the waiting balls again.
class WaitingBallsResize : public GameFixture {};

TEST_F(WaitingBallsResize, PlacesThemAgainForANarrowerScreen) {
  int level = 0;
  for (int n = 1; n <= Scenes::LevelCount && !level; ++n) {
    LifeManagement::LevelSetup s;
    if (LifeManagement::SetupFor(n, s) && s.anchor == static_cast<int>(Align::Alignment::MiddleCenter)) level = n;
  }
  ASSERT_GT(level, 0) << "no level has a centred slingshot";
  Settings::Get().Set("level.intro", "true", nullptr);
  Settings::Get().Set("level.balls", "7", nullptr);
  session_.Resize(960, 540);
  StartLevel(level);
  Frames(1);
  session_.Resize(1080, 2340);
  Frames(2);
  ASSERT_EQ(gm().Birds.size(), 7u);
  ExpectOnTheStoneInView(StillWaiting());
}

// The seats for a few rooms on the stone: in view, on the stone or between two balls that
// leave later, and behind the slingshot first.
TEST(WaitingBallSeats, FillBehindThePostFirstAndEveryBallLeavesBeforeWhatCarriesIt) {
  constexpr float r = 0.23f;
  struct Case {
    const char* what;
    tw::WaitingBalls::Room room;
    int count;
    int behind;  // seats expected behind the post
  };
  const Case cases[] = {
      {"left edge close behind, stone ahead", {0, -2.6f, -2.7f, 1.1f, -1.8f, 3.4f, r, -1}, 7, 6},
      {"right-hand slingshot, bottles on the left", {0.5f, -2.6f, 0.2f, 4.0f, -2.6f, 2.6f, r, 1}, 7, 7},
      {"no room behind: every seat in front", {0, -2.6f, -0.3f, 3.5f, -0.4f, 5.0f, r, -1}, 4, 0},
      {"one ball", {0, -2.6f, -2.7f, 1.1f, -2.0f, 3.0f, r, -1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vec2> seats = tw::WaitingBalls::Slots(c.room, c.count);
    ASSERT_EQ(static_cast<int>(seats.size()), c.count);
    EXPECT_GE(tw::WaitingBalls::Capacity(c.room), c.count);
    int behind = 0;
    for (std::size_t i = 0; i < seats.size(); ++i) {
      const Vec2 s = seats[i];
      if ((s.x - c.room.postX) * static_cast<float>(c.room.backSide) > 0) ++behind;
      EXPECT_GE(s.x - r, std::max(c.room.stoneLeft, c.room.viewLeft) - 1e-4f) << "seat " << i;
      EXPECT_LE(s.x + r, std::min(c.room.stoneRight, c.room.viewRight) + 1e-4f) << "seat " << i;
      EXPECT_GE(std::fabs(s.x - c.room.postX), r + 0.1f) << "seat " << i << " touches the post";
      int carriers = 0;
      for (std::size_t j = 0; j < seats.size(); ++j) {
        if (j == i) continue;
        const float d = std::hypot(s.x - seats[j].x, s.y - seats[j].y);
        EXPECT_GE(d, 2 * r - 1e-4f) << "seats " << i << " and " << j << " overlap";
        // The ball of a higher seat is thrown first, so what carries a seat has a lower one.
        if (seats[j].y < s.y - 1e-4f && std::fabs(d - 2 * r) < 1e-3f) {
          ++carriers;
          EXPECT_LT(j, i) << "seat " << i << " rests on seat " << j << ", whose ball leaves first";
        }
      }
      if (std::fabs(s.y - r - c.room.stoneTop) > 1e-4f) {
        EXPECT_EQ(carriers, 2) << "seat " << i << " floats";
      }
    }
    EXPECT_EQ(behind, c.behind);
  }
}

TEST(WaitingBallSeats, ARoomTooSmallSaysSoAndStillSeatsEveryBall) {
  // A right-hand slingshot close to the screen's edge, its stone ending just in front of it.
  const tw::WaitingBalls::Room room{0, -2.6f, -0.3f, 3.5f, -3.0f, 0.9f, 0.23f, 1};
  EXPECT_EQ(tw::WaitingBalls::Capacity(room), 1);
  const std::vector<Vec2> seats = tw::WaitingBalls::Slots(room, 3);
  ASSERT_EQ(seats.size(), 3u);
  for (std::size_t i = 1; i < seats.size(); ++i)
    EXPECT_GT(seats[i].y, seats[i - 1].y) << "stacked, not piled on one spot";
}

}  // namespace
}  // namespace tw::test

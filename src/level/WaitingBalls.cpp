#include "level/WaitingBalls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "level/GameManager.h"
#include "level/LifeManagement.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace tw {

TW_REGISTER_COMPONENT(WaitingBalls)

namespace {
constexpr float kGap = 0.015f;           // between two balls of a row, and from the view's side
constexpr float kPostClearance = 0.17f;  // from the post's centre to the nearest ball's edge
constexpr int kStandChild = 6;           // the slingshot's child that holds the stone
constexpr float kFlatTopSlack = 0.01f;   // stone corners this close to its top count as the top

struct Side {
  int dir;     // -1 left of the post, +1 right
  int bottom;  // balls in its bottom row
};

// Balls a bottom row of `n` holds with the rows stacked in its hollows.
int Pyramid(int n) { return n * (n + 1) / 2; }

}  // namespace

int WaitingBalls::Capacity(const Room& room) {
  const float pitch = 2 * room.radius + kGap;
  const float clear = room.radius + kPostClearance;  // post centre to the nearest ball's centre
  int total = 0;
  for (int dir : {room.backSide, -room.backSide}) {
    const float reach = dir < 0 ? room.postX - (std::max(room.stoneLeft, room.viewLeft + kGap) + room.radius)
                                : (std::min(room.stoneRight, room.viewRight - kGap) - room.radius) - room.postX;
    if (reach + 1e-4f >= clear) total += Pyramid(static_cast<int>(std::floor((reach - clear) / pitch + 1e-4f)) + 1);
  }
  return total;
}

std::vector<Vec2> WaitingBalls::Slots(const Room& room, int count) {
  std::vector<Vec2> out;
  if (count <= 0) return out;
  const float r = room.radius;
  const float pitch = 2 * r + kGap;
  const float clear = r + kPostClearance;
  // A ball in a hollow touches the two below it.
  const float rise = std::sqrt(std::max(0.0f, 4 * r * r - pitch * pitch / 4));
  for (int dir : {room.backSide, -room.backSide}) {
    const float reach = dir < 0 ? room.postX - (std::max(room.stoneLeft, room.viewLeft + kGap) + r)
                                : (std::min(room.stoneRight, room.viewRight - kGap) - r) - room.postX;
    if (reach + 1e-4f < clear) continue;
    const int bottom = static_cast<int>(std::floor((reach - clear) / pitch + 1e-4f)) + 1;
    for (int row = 0; row < bottom; ++row) {
      for (int i = 0; i < bottom - row; ++i) {
        if (static_cast<int>(out.size()) == count) return out;
        const float along = clear + (static_cast<float>(i) + 0.5f * static_cast<float>(row)) * pitch;
        out.push_back(
            {room.postX + static_cast<float>(dir) * along, room.stoneTop + r + static_cast<float>(row) * rise});
      }
    }
  }
  // No room left in view: the rest stand on the last one (or beside the post on the back).
  Vec2 last = out.empty() ? Vec2{room.postX + static_cast<float>(room.backSide) * clear, room.stoneTop + r - 2 * r}
                          : out.back();
  while (static_cast<int>(out.size()) < count) {
    last.y += 2 * r;
    out.push_back(last);
  }
  return out;
}

bool WaitingBalls::MeasureRoom(Room& room) const {
  Camera* cam = Camera::main();
  Transform* stand = transform().GetChild(kStandChild);
  if (!cam || !stand) return false;
  // The stone's outline in world units, from its collider.
  std::vector<Vec2> outline;
  if (auto* poly = stand->gameObject().GetComponentInChildren<PolygonCollider2D>(true)) {
    for (const Vec2& p : poly->points()) {
      const Vec3 w = poly->transform().TransformPoint({p.x + poly->offset().x, p.y + poly->offset().y, 0});
      outline.push_back({w.x, w.y});
    }
  } else if (auto* box = stand->gameObject().GetComponentInChildren<BoxCollider2D>(true)) {
    const Vec2 h = box->size() * 0.5f, o = box->offset();
    for (Vec2 c : {Vec2{-h.x, -h.y}, Vec2{h.x, -h.y}, Vec2{h.x, h.y}, Vec2{-h.x, h.y}}) {
      const Vec3 w = box->transform().TransformPoint({c.x + o.x, c.y + o.y, 0});
      outline.push_back({w.x, w.y});
    }
  }
  if (outline.empty()) return false;
  room.stoneTop = outline[0].y;
  for (const Vec2& p : outline) room.stoneTop = std::max(room.stoneTop, p.y);
  room.stoneLeft = 1e9f;
  room.stoneRight = -1e9f;
  for (const Vec2& p : outline) {
    if (p.y < room.stoneTop - kFlatTopSlack) continue;
    room.stoneLeft = std::min(room.stoneLeft, p.x);
    room.stoneRight = std::max(room.stoneRight, p.x);
  }
  room.postX = transform().position().x;
  const float halfW = cam->orthographicSize * cam->aspect();
  room.viewLeft = cameraStart_.x - halfW;
  room.viewRight = cameraStart_.x + halfW;
  for (const Seat& s : seats_) {
    if (!s.ball) continue;
    if (auto* c = s.ball->GetComponent<CircleCollider2D>()) {
      const Vec3 scale = s.ball->transform().lossyScale();
      room.radius = c->radius() * std::max(std::fabs(scale.x), std::fabs(scale.y));
      break;
    }
  }
  // Behind the slingshot is the side away from the bottles.
  room.backSide = -1;
  if (GameManager* gm = GameManager::instance.get()) {
    float sum = 0;
    int n = 0;
    for (const Ref<GameObject>& b : gm->Pigs)
      if (b) sum += b->transform().position().x, ++n;
    if (n > 0 && sum / static_cast<float>(n) < room.postX) room.backSide = 1;
  }
  return true;
}

void WaitingBalls::Start() {
  if (Camera* cam = Camera::main()) cameraStart_ = cam->transform().position();
  seats_.clear();
  // The first ball thrown takes the last seat (the top of the pile, or the front): a ball
  // leaves only when none rests on it.
  if (GameManager* gm = GameManager::instance.get())
    for (std::size_t i = 0; i < gm->Birds.size(); ++i)
      seats_.push_back({gm->Birds[i], static_cast<int>(gm->Birds.size() - 1 - i), static_cast<int>(i)});
  // An extra ball comes when the others are used: it waits where the first one did.
  if (LifeManagement* life = LifeManagement::instance.get(); life && life->ExtraLife)
    seats_.push_back({life->ExtraLife, 0, -1});
  PlaceAll(false);
}

void WaitingBalls::LateUpdate() {
  if (!replace_) return;
  replace_ = false;
  PlaceAll(true);
}

void WaitingBalls::PlaceAll(bool onlyWaiting) {
  Room room;
  if (!MeasureRoom(room)) return;
  int count = 0;
  for (const Seat& s : seats_) count = std::max(count, s.slot + 1);
  if (const int fits = Capacity(room); fits < count)
    Log::Info("level", "the slingshot's stone holds " + std::to_string(fits) + " of " + std::to_string(count) +
                           " waiting balls in view");
  const std::vector<Vec2> slots = Slots(room, count);
  const GameManager* gm = GameManager::instance.get();
  for (const Seat& s : seats_) {
    GameObject* ball = s.ball.get();
    if (!ball) continue;
    if (onlyWaiting && s.birdIndex >= 0 && gm) {
      // Only balls still waiting move: not the one loaded or on its way, nor a thrown one.
      const auto it = std::find(gm->Birds.begin(), gm->Birds.end(), s.ball);
      if (it == gm->Birds.end()) continue;
      const int at = static_cast<int>(it - gm->Birds.begin());
      const bool waiting = at > gm->currentBirdIndex ||
                           (at == gm->currentBirdIndex && GameManager::CurrentGameState == GameState::Start);
      if (!waiting) continue;
    }
    const Vec2 p = slots[static_cast<std::size_t>(s.slot)];
    ball->transform().SetPosition({p.x, p.y, ball->transform().position().z});
  }
}

}  // namespace tw

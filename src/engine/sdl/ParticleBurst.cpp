/*
 * Simulates and draws short-lived particles from a pool that is reused rather than allocated per
 * particle. Play sizes the pool, clears it and emits the burst; Update ages and moves the living
 * ones and, while looping, emits more; Draw sends them out as one batch. The alive flags and
 * alive_ must change together, since Draw returns early on a count of zero.
 */
#include <cmath>

#include "engine/sdl/DrawContext.h"

namespace tw {

// The pool and the emission state are not copied, so a copy starts with no particles. Its
// generator state is derived from the source's, so that the two do not throw identical bursts.
ParticleBurst::ParticleBurst(const ParticleBurst& o)
    : Renderer(o),
      count(o.count),
      speedMin(o.speedMin),
      speedMax(o.speedMax),
      lifetime(o.lifetime),
      gravity(o.gravity),
      startSize(o.startSize),
      endSize(o.endSize),
      startColor(o.startColor),
      endColor(o.endColor),
      spin(o.spin),
      direction(o.direction),
      spread(o.spread),
      playOnEnable(o.playOnEnable),
      loop(o.loop),
      rate(o.rate),
      sprite_(o.sprite_),
      rng_(o.rng_ * 747796405u + 2891336453u) {}

float ParticleBurst::Random01() {
  // xorshift32: cheap, and the same sequence on every run.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // The top 24 bits fit a float exactly, so the result can be 0 but never reaches 1.
  return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleBurst::OnEnable() {
  if (playOnEnable) Play();
}

void ParticleBurst::Play() {
  // Room for the steady stream on top of the burst: rate 20 and lifetime 0.5 give 10 + 1 places,
  // so a count of 10 needs 21.
  const int looping = loop ? static_cast<int>(std::ceil(std::max(rate, 0.0f) * std::max(lifetime, 0.0f))) + 1 : 0;
  const std::size_t needed = static_cast<std::size_t>(std::max(count, 0) + looping);
  if (pool_.size() < needed) pool_.resize(needed);
  for (auto& p : pool_) p.alive = false;
  alive_ = 0;
  emitDebt_ = 0;
  emitting_ = loop;
  const Vec2 origin = transform().position().xy();
  for (int i = 0; i < count; ++i) Emit(origin);
}

void ParticleBurst::Stop() { emitting_ = false; }

// Takes the first dead place; when the pool is full, nothing is emitted. Direction 90 with spread
// 60 gives angles from 60 up to 120 degrees.
void ParticleBurst::Emit(Vec2 origin) {
  for (auto& p : pool_) {
    if (p.alive) continue;
    const float angle = (direction + (Random01() - 0.5f) * spread) * Mathf::Deg2Rad;
    const float speed = speedMin + (speedMax - speedMin) * Random01();
    p.position = origin;
    p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
    p.age = 0;
    p.angle = Random01() * 360.0f;
    p.angularSpeed = (Random01() * 2 - 1) * spin;
    p.alive = true;
    ++alive_;
    return;
  }
}

void ParticleBurst::Update() {
  const float dt = Time::deltaTime();
  for (auto& p : pool_) {
    if (!p.alive) continue;
    p.age += dt;
    if (p.age >= lifetime) {
      p.alive = false;
      --alive_;
      continue;
    }
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
    p.angle += p.angularSpeed * dt;
  }
  if (emitting_ && loop) {
    // The fraction carries over between frames: at rate 20 and 0.016 s a frame the debt grows by
    // 0.32, so the fourth frame emits one particle and keeps 0.28.
    emitDebt_ += rate * dt;
    const Vec2 origin = transform().position().xy();
    while (emitDebt_ >= 1) {
      Emit(origin);
      emitDebt_ -= 1;
    }
  }
}

void ParticleBurst::Draw(detail::DrawContext& ctx) {
  if (alive_ == 0) return;
  const SpriteAsset* sprite = sprite_.get();
  // The size is the width and the height follows the picture: 200 by 100 gives 0.5. Without a
  // sprite the particle is square.
  const float aspect = sprite && sprite->width > 0 ? static_cast<float>(sprite->height) / sprite->width : 1.0f;
  const Color tint = MaterialColor();
  const float z = transform().position().z;
  ctx.BeginBatch(sprite);
  for (const auto& p : pool_) {
    if (!p.alive) continue;
    const float f = lifetime > 0 ? p.age / lifetime : 1;
    const float size = startSize + (endSize - startSize) * f;
    const Color c = Multiply(LerpColor(startColor, endColor, f), tint);
    if (c.a <= 0 || size <= 0) continue;
    float px, py, ppu;
    if (!ctx.projection().ToPixels({p.position.x, p.position.y, z}, px, py, ppu)) continue;
    const float half = 0.5f * size * ppu;
    ctx.BatchQuad({px, py}, {half, half * aspect}, p.angle, ToSdl(c));
  }
  ctx.EndBatch();
}
TW_REGISTER_COMPONENT(ParticleBurst)

}  // namespace tw

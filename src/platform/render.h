// What the game draws with: sprite assets, materials, the renderer components (sprite, mesh
// quad, line, trail, particle burst), the camera with its screen/world conversion, and the
// screen size. The drawing itself happens in the engine after LateUpdate of every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fields.h"
#include "platform/math.h"
#include "platform/scene.h"

namespace tw {

namespace detail {
struct SpriteImage;  // the decoded pixels, owned by the engine
class DrawContext;   // the engine's per-frame drawing state
}  // namespace detail

// An image loaded from assets/. World size at scale 1 is width / pixelsPerUnit by
// height / pixelsPerUnit world units (the artwork is drawn at 100 pixels per unit).
struct SpriteAsset {
  std::string path;  // relative to assets/, e.g. "sprites/balls/ball.svg"
  int width = 0;     // pixels
  int height = 0;    // pixels
  float pixelsPerUnit = 100;
  std::shared_ptr<const detail::SpriteImage> image;  // engine side; shared by copies

  Vec2 worldSize() const { return {width / pixelsPerUnit, height / pixelsPerUnit}; }
};
using SpriteRef = std::shared_ptr<const SpriteAsset>;

class Sprites {
 public:
  // The sprite at `path` (relative to assets/). Loading goes through a cache: the same path
  // gives the same asset for the rest of the run. Returns nullptr when the file is missing or
  // cannot be decoded; `error` (if given) then names the asset and the reason.
  static SpriteRef Load(std::string_view path, std::string* error = nullptr);
};

// Scene files name sprites by path: "sprite": "sprites/balls/ball.svg"; null means none.
// A file that is missing or unreadable fails the load with: missing asset "<path>".
template <>
struct FieldCodec<SpriteRef> {
  static bool Read(const Json& j, SpriteRef& out, LoadContext&, std::string& err) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    if (!j.is_string()) return err = "expected a sprite path such as \"sprites/balls/ball.svg\"", false;
    const std::string path = j.get<std::string>();
    out = Sprites::Load(path);
    if (!out) return err = "missing asset \"" + path + "\"", false;
    return true;
  }
};

// Surface properties shared by the renderers that point at the same material. The main
// colour is the property "_Color" (white when never set).
struct Material {
  std::string name;
  Color color = Color::White();

  void SetColor(std::string_view property, Color c);
  Color GetColor(std::string_view property) const;  // white for a property never set

 private:
  std::vector<std::pair<std::string, Color>> extra_;  // properties other than "_Color"
};
using MaterialRef = std::shared_ptr<Material>;

// Inline in scene files: "material": {"name": "Blue", "color": "#3366ff"}; null means none.
bool ReadMaterial(const Json& j, MaterialRef& out, std::string& err);
template <>
struct FieldCodec<MaterialRef> {
  static bool Read(const Json& j, MaterialRef& out, LoadContext&, std::string& err) {
    return ReadMaterial(j, out, err);
  }
};

// Sorting layers in draw order: "Background", "Default", "Foreground", "UI".
struct SortingLayer {
  int index = 1;  // "Default"

  static constexpr int kCount = 4;
  static std::string_view Name(int index);
  // False when `name` is not one of the four layers.
  static bool FromName(std::string_view name, SortingLayer& out);
};
template <>
struct FieldCodec<SortingLayer> {
  static bool Read(const Json& j, SortingLayer& out, LoadContext&, std::string& err);
};

// Base of everything the world pass draws. Draw order: sorting layer, then sorting order
// (lower first), then depth (larger world z is farther and drawn first), then creation order.
// Disabled renderers and renderers of inactive objects are not drawn.
class Renderer : public Component {
 public:
  std::string sortingLayerName() const { return std::string(SortingLayer::Name(sortingLayer_.index)); }
  int sortingLayerIndex() const { return sortingLayer_.index; }
  // An unknown name logs a warning and puts the renderer on "Default".
  void SetSortingLayer(std::string_view name);
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // The renderer's material; empty when none was given. Instantiate gives the copy its own
  // material (same values), so changing one instance's colour leaves the others alone.
  const MaterialRef& material() const { return material_; }
  void SetMaterial(MaterialRef m) { material_ = std::move(m); }

  // Engine side: draws this renderer into the current frame.
  virtual void Draw(detail::DrawContext& ctx) = 0;
  // Creation sequence number; the last tie-breaker of the draw order.
  std::uint64_t sequence() const { return sequence_; }

  template <class C>
  static void DeclareBaseFields(FieldList<C>& f) {
    f.field("sortingLayerName", &Renderer::sortingLayer_)
        .field("sortingOrder", &Renderer::sortingOrder_)
        .field("material", &Renderer::material_);
  }

 protected:
  Renderer();
  Renderer(const Renderer& o);
  ~Renderer() override;
  Color MaterialColor() const { return material_ ? material_->color : Color::White(); }

 private:
  SortingLayer sortingLayer_;
  int sortingOrder_ = 0;
  MaterialRef material_;
  std::uint64_t sequence_ = 0;
  std::size_t registryIndex_ = 0;
  friend struct RendererRegistryAccess;
};

// A sprite centred on its object, turned by the object's z rotation and scaled by its world
// scale (a negative x scale, or flipX, mirrors it). The colour tints it, alpha included.
class SpriteRenderer : public Renderer {
  TW_COMPONENT(SpriteRenderer)
 public:
  const SpriteRef& sprite() const { return sprite_; }
  void SetSprite(SpriteRef s) { sprite_ = std::move(s); }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }

  bool flipX = false;
  // World size at scale 1; (0, 0) means the sprite's own size (pixels / pixels per unit).
  Vec2 size{0, 0};

  void Draw(detail::DrawContext& ctx) override;

  static void DeclareFields(FieldList<SpriteRenderer>& f) {
    DeclareBaseFields(f);
    f.field("sprite", &SpriteRenderer::sprite_)
        .field("color", &SpriteRenderer::color_)
        .field("flipX", &SpriteRenderer::flipX)
        .field("size", &SpriteRenderer::size);
  }

 private:
  SpriteRef sprite_;
  Color color_ = Color::White();
};

// A sprite quad tinted by its material's "_Color" (white without a material); the fade
// effects change that colour over time.
class MeshRenderer : public Renderer {
  TW_COMPONENT(MeshRenderer)
 public:
  const SpriteRef& sprite() const { return sprite_; }
  void SetSprite(SpriteRef s) { sprite_ = std::move(s); }
  Vec2 size{0, 0};  // as SpriteRenderer::size

  void Draw(detail::DrawContext& ctx) override;

  static void DeclareFields(FieldList<MeshRenderer>& f) {
    DeclareBaseFields(f);
    f.field("sprite", &MeshRenderer::sprite_).field("size", &MeshRenderer::size);
  }

 private:
  SpriteRef sprite_;
};

// A thick polyline through its points (world units; relative to the object when
// useWorldSpace is false). Width and colour run from the start values at the first point to
// the end values at the last, by length along the line; with a material the colours are
// multiplied by its "_Color". The points' z is ignored by the orthographic view.
class LineRenderer : public Renderer {
  TW_COMPONENT(LineRenderer)
 public:
  int positionCount() const { return static_cast<int>(positions_.size()); }
  // New points are (0, 0, 0); growing past the largest count so far allocates, nothing else does.
  void SetPositionCount(int n);
  // Out-of-range indices are ignored (set) or give (0, 0, 0) (get), with a warning.
  void SetPosition(int index, Vec3 p);
  Vec3 GetPosition(int index) const;
  void SetPositions(std::span<const Vec3> points);
  std::span<const Vec3> positions() const { return positions_; }

  float startWidth = 0.1f;  // world units
  float endWidth = 0.1f;
  Color startColor = Color::White();
  Color endColor = Color::White();
  bool useWorldSpace = true;

  void Draw(detail::DrawContext& ctx) override;

  static void DeclareFields(FieldList<LineRenderer>& f) {
    DeclareBaseFields(f);
    f.field("positions", &LineRenderer::positions_)
        .field("startWidth", &LineRenderer::startWidth)
        .field("endWidth", &LineRenderer::endWidth)
        .field("startColor", &LineRenderer::startColor)
        .field("endColor", &LineRenderer::endColor)
        .field("useWorldSpace", &LineRenderer::useWorldSpace);
  }

 private:
  std::vector<Vec3> positions_;
};

// A ribbon behind a moving object: while enabled and emitting it records the object's drawn
// world position after LateUpdate (a new point once it has moved minVertexDistance world
// units), each point living `time` seconds of game time. A point's width and colour go from
// startWidth/startColor when recorded to endWidth/endColor when it expires, so the ribbon
// narrows and fades towards its tail; with a material the colours are multiplied by its
// "_Color". Becoming enabled starts a fresh ribbon. Points are kept in a fixed ring of
// kMaxPoints; the oldest is dropped when it is full.
class TrailRenderer : public Renderer {
  TW_COMPONENT(TrailRenderer)
 public:
  static constexpr int kMaxPoints = 256;

  float time = 0.5f;  // seconds a point lives
  float startWidth = 0.2f;
  float endWidth = 0.0f;
  Color startColor = Color::White();
  Color endColor = {1, 1, 1, 0};
  float minVertexDistance = 0.1f;  // world units
  bool emitting = true;

  void Clear();
  int pointCount() const { return count_; }  // recorded points still alive

  void Draw(detail::DrawContext& ctx) override;

  TrailRenderer() = default;
  TrailRenderer(const TrailRenderer& o);

  static void DeclareFields(FieldList<TrailRenderer>& f) {
    DeclareBaseFields(f);
    f.field("time", &TrailRenderer::time)
        .field("startWidth", &TrailRenderer::startWidth)
        .field("endWidth", &TrailRenderer::endWidth)
        .field("startColor", &TrailRenderer::startColor)
        .field("endColor", &TrailRenderer::endColor)
        .field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .field("emitting", &TrailRenderer::emitting);
  }

 protected:
  // Runs each time the trail becomes enabled and active: the ribbon starts empty here.
  void OnEnable() override;
  // Runs after Update, routines and tweens: records the object's drawn position.
  void LateUpdate() override;

 private:
  struct Point {
    Vec3 position;
    float time;  // game seconds when recorded
  };
  void Record(Vec3 head, float now);
  void Expire(float now);
  std::vector<Point> ring_;  // kMaxPoints entries once recording started
  int first_ = 0;            // index of the oldest point
  int count_ = 0;
  Vec3 head_{};  // where the object is now (the ribbon's live end)
  bool hasHead_ = false;
};

// Simple effects: a burst of `count` sprites flying out of the object's position with a
// speed between speedMin and speedMax (world units/s), in directions within `spread` degrees
// around `direction` (degrees, 90 = up), falling with `gravity` (world units/s², downwards),
// living `lifetime` seconds while their size (world units) and colour go from the start to
// the end values, each spinning at up to `spin` degrees/s either way. A looping effect
// (flames) keeps emitting `rate` particles/s until stopped. Each activation of the object
// plays it again when playOnEnable is set. Particles live in world space, in a fixed pool.
class ParticleBurst : public Renderer {
  TW_COMPONENT(ParticleBurst)
 public:
  int count = 12;
  float speedMin = 1, speedMax = 3;
  float lifetime = 1;  // seconds
  float gravity = 0;
  float startSize = 0.3f, endSize = 0.1f;
  Color startColor = Color::White();
  Color endColor = {1, 1, 1, 0};
  float spin = 0;
  float direction = 90, spread = 360;
  bool playOnEnable = true;
  bool loop = false;
  float rate = 10;  // particles per second while looping

  const SpriteRef& sprite() const { return sprite_; }
  void SetSprite(SpriteRef s) { sprite_ = std::move(s); }

  // Starts again: emits `count` particles now (and keeps emitting when looping).
  void Play();
  // Stops emitting; particles in flight live out their time.
  void Stop();
  bool isPlaying() const { return emitting_ || alive_ > 0; }
  int aliveCount() const { return alive_; }

  void Draw(detail::DrawContext& ctx) override;

  ParticleBurst() = default;
  ParticleBurst(const ParticleBurst& o);

  static void DeclareFields(FieldList<ParticleBurst>& f) {
    DeclareBaseFields(f);
    f.field("sprite", &ParticleBurst::sprite_)
        .field("count", &ParticleBurst::count)
        .field("speedMin", &ParticleBurst::speedMin)
        .field("speedMax", &ParticleBurst::speedMax)
        .field("lifetime", &ParticleBurst::lifetime)
        .field("gravity", &ParticleBurst::gravity)
        .field("startSize", &ParticleBurst::startSize)
        .field("endSize", &ParticleBurst::endSize)
        .field("startColor", &ParticleBurst::startColor)
        .field("endColor", &ParticleBurst::endColor)
        .field("spin", &ParticleBurst::spin)
        .field("direction", &ParticleBurst::direction)
        .field("spread", &ParticleBurst::spread)
        .field("playOnEnable", &ParticleBurst::playOnEnable)
        .field("loop", &ParticleBurst::loop)
        .field("rate", &ParticleBurst::rate);
  }

 protected:
  // Runs each time the object becomes active (and the component enabled): plays the burst
  // again when playOnEnable is set.
  void OnEnable() override;
  // Runs every frame: moves and ages the particles by the frame's game time, emits new ones
  // while looping.
  void Update() override;

 private:
  struct Particle {
    Vec2 position, velocity;
    float age = 0, angle = 0, angularSpeed = 0;
    bool alive = false;
  };
  void Emit(Vec2 origin);
  float Random01();
  SpriteRef sprite_;
  std::vector<Particle> pool_;
  int alive_ = 0;
  bool emitting_ = false;
  float emitDebt_ = 0;  // particles owed to the looping rate
  std::uint32_t rng_ = 0x9E3779B9u;
};

// The view onto the world. Looks down +z from its object's position: an object at z = 0 is
// at distance 10 from a camera at z = -10. Orthographic: the visible height is
// 2 * orthographicSize world units whatever the distance; the width follows the screen's
// aspect. A perspective camera (orthographic false) sees a height of 2 * d * tan(fov / 2) at
// distance d. Screen points are pixels from the lower-left corner, y up; their z is the
// distance from the camera along its view axis.
class Camera : public Component {
  TW_COMPONENT(Camera)
 public:
  bool orthographic = true;
  float orthographicSize = 5;  // half the visible height, world units
  float fieldOfView = 60;      // vertical, degrees (perspective only)
  Color backgroundColor = {0.19f, 0.30f, 0.47f, 1};

  float aspect() const;  // screen width / height
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 forward() const { return {0, 0, 1}; }

  // The enabled camera of an active object tagged "MainCamera", else the first enabled camera
  // of an active object; nullptr when there is none.
  static Camera* main();

  Camera();
  Camera(const Camera& o);
  ~Camera() override;

  static void DeclareFields(FieldList<Camera>& f) {
    f.field("orthographic", &Camera::orthographic)
        .field("orthographicSize", &Camera::orthographicSize)
        .field("fieldOfView", &Camera::fieldOfView)
        .field("backgroundColor", &Camera::backgroundColor);
  }
};

// The drawable size in pixels: the window's pixel size (high-DPI aware), or the offscreen
// surface when headless; 540 x 960 before any video exists.
class Screen {
 public:
  static int width();
  static int height();
};

}  // namespace tw

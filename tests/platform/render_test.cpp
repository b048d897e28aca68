// The renderer drawn headless into an offscreen frame: sprite placement and pixels, draw
// order, camera conversions at three screen shapes, lines, trails, particles, asset errors.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/scene/SceneLoader.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/SpriteDiskCache.h"
#include "engine/sdl/SdlVideo.h"
#include "engine/sdl/SpriteImage.h"
#include "engine/sdl/TextureCache.h"
#include "platform/render.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

std::string Svg(int w, int h, const std::string& body) {
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + ws + "\" height=\"" + hs + "\" viewBox=\"0 0 " + ws +
         " " + hs + "\">" + body + "</svg>";
}
std::string SolidSvg(int w, int h, const std::string& fill) {
  return Svg(w, h,
             "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" +
                 fill + "\"/>");
}

struct Rgb {
  int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

class RenderTest : public EngineFixture {
 protected:
  RenderTest() {
    SpriteStore::SetAssetsDir(assets_);
    WriteAsset("sprites/red.svg", SolidSvg(100, 100, "#ff0000"));
    WriteAsset("sprites/blue.svg", SolidSvg(100, 100, "#0000ff"));
    WriteAsset("sprites/white.svg", SolidSvg(100, 100, "#ffffff"));
    // Left half red, right half blue: shows mirroring and turning.
    WriteAsset("sprites/halves.svg", Svg(100, 100,
                                         "<rect x=\"0\" y=\"0\" width=\"50\" height=\"100\" fill=\"#ff0000\"/>"
                                         "<rect x=\"50\" y=\"0\" width=\"50\" height=\"100\" fill=\"#0000ff\"/>"));
    Open(540, 960);
  }
  ~RenderTest() override {
    world.SetRenderer(nullptr);
    renderer_.reset();
    video_.reset();
  }

  void Open(int w, int h) {
    world.SetRenderer(nullptr);
    renderer_.reset();
    std::string error;
    VideoOptions options;
    options.headless = true;
    options.width = w;
    options.height = h;
    video_ = SdlVideo::Create(options, &error);
    ASSERT_TRUE(video_) << error;
    renderer_ = std::make_unique<SdlRenderer>(*video_);
    world.SetRenderer(renderer_.get());
  }

  Camera* MakeCamera(Vec3 at, float size = 5) {
    GameObject* go = CreateGameObject("Main Camera");
    go->tag = "MainCamera";
    go->transform().SetPosition(at);
    auto* cam = go->AddComponent<Camera>();
    cam->orthographicSize = size;
    cam->backgroundColor = Color::Black();
    return cam;
  }

  SpriteRenderer* MakeSprite(const std::string& name, const std::string& sprite, Vec3 at) {
    GameObject* go = CreateGameObject(name);
    go->transform().SetPosition(at);
    auto* sr = go->AddComponent<SpriteRenderer>();
    std::string error;
    sr->SetSprite(Sprites::Load(sprite, &error));
    EXPECT_TRUE(sr->sprite()) << error;
    return sr;
  }

  Rgb Pixel(int x, int y) const {
    Uint32 argb = 0;
    EXPECT_TRUE(renderer_->ReadPixel(x, y, argb));
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
  }
  // Pixel position of a world point under the main camera (SDL coordinates, y down).
  void PixelOf(Vec3 world, int& x, int& y) const {
    const Vec3 s = Camera::main()->WorldToScreenPoint(world);
    x = static_cast<int>(std::floor(s.x));
    y = static_cast<int>(std::floor(video_->height() - s.y));
  }

  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<SdlRenderer> renderer_;
};

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 8) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << "), want (" << want.r
                                       << ", " << want.g << ", " << want.b << ")";
}

TEST_F(RenderTest, SpriteCoversItsWorldRectangleOnScreen) {
  MakeCamera({0, 0, -10});
  MakeSprite("Red", "sprites/red.svg", {1, 2, 0});
  Frames(1);
  // Size 5 on 960 rows: 96 pixels per unit. The 1x1-unit sprite centred at (1, 2) covers
  // columns 270 + 96 +- 48 and rows 480 - 192 +- 48.
  EXPECT_TRUE(Near(Pixel(366, 288), kRed));
  EXPECT_TRUE(Near(Pixel(366 - 46, 288 - 46), kRed));
  EXPECT_TRUE(Near(Pixel(366 + 46, 288 + 46), kRed));
  EXPECT_TRUE(Near(Pixel(366 + 50, 288), kBlack));
  EXPECT_TRUE(Near(Pixel(366, 288 - 50), kBlack));
  EXPECT_TRUE(Near(Pixel(270, 480), kBlack));
  EXPECT_EQ(renderer_->lastFrame().renderers, 1);
}

TEST_F(RenderTest, TurningMirroringScaleAndTint) {
  struct Case {
    const char* what;
    float rotation;
    bool flipX;
    Vec3 scale;
    Rgb left, right, top, bottom;  // probes 25 px from the centre
  };
  const Case cases[] = {
      {"plain", 0, false, {1, 1, 1}, kRed, kBlue, kBlack, kBlack},
      {"flipX", 0, true, {1, 1, 1}, kBlue, kRed, kBlack, kBlack},
      {"negative x scale", 0, false, {-1, 1, 1}, kBlue, kRed, kBlack, kBlack},
      {"flipX and negative scale cancel", 0, true, {-1, 1, 1}, kRed, kBlue, kBlack, kBlack},
      {"half turn", 180, false, {1, 1, 1}, kBlue, kRed, kBlack, kBlack},
      {"quarter turn counter-clockwise", 90, false, {1, 1, 1}, kBlack, kBlack, kBlue, kRed},
      {"quarter turn clockwise", -90, false, {1, 1, 1}, kBlack, kBlack, kRed, kBlue},
  };
  MakeCamera({0, 0, -10});
  SpriteRenderer* sr = MakeSprite("Halves", "sprites/halves.svg", {0, 0, 0});
  // 1 x 0.4 units: probes 25 px off the centre land inside along x and outside along y.
  sr->size = {1.0f, 0.4f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sr->transform().SetLocalEulerAngles({0, 0, c.rotation});
    sr->transform().SetLocalScale(c.scale);
    sr->flipX = c.flipX;
    Frames(1);
    EXPECT_TRUE(Near(Pixel(270 - 25, 480), c.left));
    EXPECT_TRUE(Near(Pixel(270 + 25, 480), c.right));
    EXPECT_TRUE(Near(Pixel(270, 480 - 25), c.top));
    EXPECT_TRUE(Near(Pixel(270, 480 + 25), c.bottom));
  }

  sr->transform().SetLocalEulerAngles({});
  sr->transform().SetLocalScale({1, 1, 1});
  sr->flipX = false;
  sr->SetSprite(Sprites::Load("sprites/white.svg"));
  sr->SetColor({0, 1, 0, 1});
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kGreen));
  sr->SetColor({1, 1, 1, 0.5f});
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), {128, 128, 128}, 10));
  sr->transform().SetLocalEulerAngles({0, 0, 30});  // the turned path blends the same way
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), {128, 128, 128}, 10));
}

TEST_F(RenderTest, DrawOrderIsLayerThenOrderThenDepthThenCreation) {
  struct Case {
    const char* what;
    const char* redLayer;
    int redOrder;
    float redZ;
    const char* blueLayer;
    int blueOrder;
    float blueZ;
    Rgb top;
  };
  // Red is created first, blue second, both at the same x and y.
  const Case cases[] = {
      {"same everything: the later one", "Default", 0, 0, "Default", 0, 0, kBlue},
      {"higher order on top", "Default", 1, 0, "Default", 0, 0, kRed},
      {"higher layer beats order", "Foreground", -5, 0, "Default", 9, 0, kRed},
      {"background under default", "Default", 0, 0, "Background", 3, 0, kRed},
      {"UI over foreground", "UI", 0, 0, "Foreground", 0, 0, kRed},
      {"nearer depth on top", "Default", 0, -1, "Default", 0, 0, kRed},
      {"farther depth below", "Default", 0, 0, "Default", 0, 2, kRed},
      {"order beats depth", "Default", 0, -3, "Default", 1, 5, kBlue},
  };
  MakeCamera({0, 0, -10});
  SpriteRenderer* red = MakeSprite("Red", "sprites/red.svg", {0, 0, 0});
  SpriteRenderer* blue = MakeSprite("Blue", "sprites/blue.svg", {0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    red->SetSortingLayer(c.redLayer);
    red->SetSortingOrder(c.redOrder);
    red->transform().SetPosition({0, 0, c.redZ});
    blue->SetSortingLayer(c.blueLayer);
    blue->SetSortingOrder(c.blueOrder);
    blue->transform().SetPosition({0, 0, c.blueZ});
    Frames(1);
    // Depth only orders; an orthographic view draws both at the same place and size.
    EXPECT_TRUE(Near(Pixel(270, 480), c.top));
  }

  red->SetSortingLayer("Foreground");
  blue->SetSortingLayer("Default");
  red->SetEnabled(false);
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kBlue)) << "a disabled renderer is not drawn";
  red->SetEnabled(true);
  red->gameObject().SetActive(false);
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kBlue)) << "an inactive object is not drawn";
  red->gameObject().SetActive(true);
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kRed));

  red->SetSortingLayer("Nowhere");
  EXPECT_EQ(red->sortingLayerName(), "Default");
}

class CameraShapes : public RenderTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(CameraShapes, ScreenToWorldAndBackMatchTheDrawnFrame) {
  const auto [w, h] = GetParam();
  Open(w, h);
  const Vec3 at{3.0f, 1.5f, -10.0f};
  Camera* cam = MakeCamera(at);
  EXPECT_EQ(Screen::width(), w);
  EXPECT_EQ(Screen::height(), h);
  EXPECT_FLOAT_EQ(cam->aspect(), static_cast<float>(w) / h);
  const float halfW = 5.0f * w / h;

  struct Probe {
    Vec3 screen, world;
  };
  const Probe probes[] = {
      {{w * 0.5f, h * 0.5f, 10}, {3.0f, 1.5f, 0}},
      {{0, 0, 10}, {3.0f - halfW, 1.5f - 5.0f, 0}},
      {{static_cast<float>(w), static_cast<float>(h), 10}, {3.0f + halfW, 1.5f + 5.0f, 0}},
      {{w * 0.25f, h * 0.75f, 4}, {3.0f - halfW * 0.5f, 1.5f + 2.5f, -6}},
  };
  for (const Probe& p : probes) {
    const Vec3 world = cam->ScreenToWorldPoint(p.screen);
    EXPECT_NEAR(world.x, p.world.x, 1e-4f);
    EXPECT_NEAR(world.y, p.world.y, 1e-4f);
    EXPECT_NEAR(world.z, p.world.z, 1e-4f);
    const Vec3 back = cam->WorldToScreenPoint(world);
    EXPECT_NEAR(back.x, p.screen.x, 1e-2f);
    EXPECT_NEAR(back.y, p.screen.y, 1e-2f);
    EXPECT_NEAR(back.z, p.screen.z, 1e-4f);
  }

  // A sprite placed at a screen point is drawn there (screen y up, pixel rows down).
  const Vec3 spot = cam->ScreenToWorldPoint({w * 0.25f, h * 0.75f, 10});
  SpriteRenderer* sr = MakeSprite("Marker", "sprites/red.svg", spot);
  sr->size = {0.2f, 0.2f};
  Frames(1);
  EXPECT_TRUE(Near(Pixel(w / 4, h / 4), kRed));
  const int off = static_cast<int>(0.2f * h / 10.0f) + 3;  // just past its edge
  EXPECT_TRUE(Near(Pixel(w / 4 + off, h / 4), kBlack));
  EXPECT_TRUE(Near(Pixel(w / 4, h / 4 + off), kBlack));
}

INSTANTIATE_TEST_SUITE_P(PortraitAndLandscape, CameraShapes,
                         ::testing::Values(std::pair{540, 960}, std::pair{600, 1000}, std::pair{960, 540}));

TEST_F(RenderTest, MainCameraPrefersTheTaggedEnabledOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  GameObject* plain = CreateGameObject("Plain");
  auto* first = plain->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), first);
  Camera* tagged = MakeCamera({0, 0, -10});
  EXPECT_EQ(Camera::main(), tagged);
  tagged->SetEnabled(false);
  EXPECT_EQ(Camera::main(), first);
  plain->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderTest, LineIsAThickPolylineInItsColours) {
  MakeCamera({0, 0, -10});
  GameObject* go = CreateGameObject("Band");
  auto* line = go->AddComponent<LineRenderer>();
  // An L: right along y = 0, then up along x = 2. Width 0.5 units = 48 px.
  const Vec3 points[] = {{-2, 0, 0}, {2, 0, 0}, {2, 3, -1}};
  line->SetPositions(points);
  line->startWidth = line->endWidth = 0.5f;
  line->startColor = line->endColor = {0, 1, 0, 1};
  Frames(1);
  int x, y;
  PixelOf({0, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kGreen));
  EXPECT_TRUE(Near(Pixel(x, y - 20), kGreen));
  EXPECT_TRUE(Near(Pixel(x, y + 20), kGreen));
  EXPECT_TRUE(Near(Pixel(x, y - 30), kBlack));
  PixelOf({2, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x + 20, y + 20), kGreen)) << "the mitred corner is filled";
  PixelOf({2, 1.5f, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kGreen));
  EXPECT_TRUE(Near(Pixel(x - 30, y), kBlack));
  PixelOf({-2.3f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack)) << "no cap past the first point";

  // Colours run from start to end; a material multiplies them.
  line->startColor = {1, 0, 0, 1};
  line->endColor = {0, 0, 1, 1};
  auto material = std::make_shared<Material>();
  material->SetColor("_Color", {1, 1, 1, 1});
  line->SetMaterial(material);
  Frames(1);
  PixelOf({-1.9f, 0, 0}, x, y);
  const Rgb nearStart = Pixel(x, y);
  EXPECT_GT(nearStart.r, 200);
  EXPECT_LT(nearStart.b, 50);
  PixelOf({2, 2.9f, 0}, x, y);
  const Rgb nearEnd = Pixel(x, y);
  EXPECT_GT(nearEnd.b, 200);
  EXPECT_LT(nearEnd.r, 50);
  material->SetColor("_Color", {0, 0, 0, 1});
  Frames(1);
  PixelOf({-1.9f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack));

  // Points relative to the object when not in world space.
  material->SetColor("_Color", Color::White());
  line->useWorldSpace = false;
  line->startColor = line->endColor = Color::White();
  go->transform().SetPosition({0, -3, 0});
  Frames(1);
  PixelOf({0, -3, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kWhite));
  PixelOf({0, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack));

  line->SetPositionCount(1);
  Frames(1);
  PixelOf({0, -3, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack)) << "a single point draws nothing";
  line->SetPosition(5, {});  // out of range: ignored
  EXPECT_EQ(line->positionCount(), 1);
}

TEST_F(RenderTest, TrailFollowsTheObjectAndForgetsOldPoints) {
  MakeCamera({0, 0, -10});
  GameObject* ball = CreateGameObject("Ball");
  ball->transform().SetPosition({-4, 0, 0});
  auto* trail = ball->AddComponent<TrailRenderer>();
  trail->time = 0.5f;
  trail->startWidth = trail->endWidth = 0.4f;
  trail->startColor = trail->endColor = {1, 1, 1, 1};
  trail->minVertexDistance = 0.05f;
  // 3 units per second to the right for one second.
  for (int i = 0; i < 60; ++i) {
    ball->transform().SetPosition({-4 + 3.0f * (i + 1) / 60.0f, 0, 0});
    Frames(1);
  }
  int x, y;
  renderer_->SaveScreenshot("/tmp/trail.png");
  PixelOf({-1.3f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kWhite)) << "drawn just behind the ball";
  PixelOf({-2.2f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kWhite)) << "points younger than 0.5 s remain";
  PixelOf({-3.5f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack)) << "points older than 0.5 s are gone";
  EXPECT_LE(trail->pointCount(), 32);

  // Standing still, the whole ribbon expires.
  Frames(40);
  EXPECT_LE(trail->pointCount(), 1);
  PixelOf({-1.5f, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack));

  // A fast mover fills the fixed ring and never grows it (recording needs no drawing).
  trail->time = 100;
  trail->minVertexDistance = 0.01f;
  world.SetRenderer(nullptr);
  for (int i = 0; i < 300; ++i) {
    ball->transform().SetPosition({std::sin(i * 0.1f) * 3, std::cos(i * 0.1f) * 3, 0});
    Frames(1);
  }
  world.SetRenderer(renderer_.get());
  EXPECT_EQ(trail->pointCount(), TrailRenderer::kMaxPoints);

  // Switching it off and on starts a fresh ribbon; not emitting records nothing.
  trail->SetEnabled(false);
  trail->SetEnabled(true);
  EXPECT_EQ(trail->pointCount(), 0);
  trail->emitting = false;
  ball->transform().SetPosition({1, 1, 0});
  Frames(3);
  EXPECT_EQ(trail->pointCount(), 0);
}

TEST_F(RenderTest, ParticleBurstPlaysOnEveryActivation) {
  MakeCamera({0, 0, -10});
  GameObject* fx = CreateGameObject("Fragments");
  fx->SetActive(false);
  auto* burst = fx->AddComponent<ParticleBurst>();
  burst->count = 20;
  burst->lifetime = 0.5f;
  burst->speedMin = burst->speedMax = 2;
  burst->startColor = burst->endColor = {1, 1, 1, 1};
  burst->startSize = burst->endSize = 0.2f;
  EXPECT_FALSE(burst->isPlaying());

  fx->SetActive(true);
  EXPECT_EQ(burst->aliveCount(), 20);
  Frames(15);  // 0.25 s: every particle 0.5 units out
  int x, y, lit = 0;
  for (int deg = 0; deg < 360; deg += 10) {
    PixelOf({0.5f * std::cos(deg * Mathf::Deg2Rad), 0.5f * std::sin(deg * Mathf::Deg2Rad), 0}, x, y);
    if (Pixel(x, y).r > 128) ++lit;
  }
  EXPECT_GE(lit, 5) << "particles on the ring they have flown out to";
  PixelOf({0, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack)) << "none left at the centre";
  Frames(20);
  EXPECT_FALSE(burst->isPlaying());

  fx->SetActive(false);
  fx->SetActive(true);
  EXPECT_EQ(burst->aliveCount(), 20) << "bursts again when activated again";

  // A looping effect keeps about rate x lifetime particles alive until stopped.
  burst->count = 0;
  burst->loop = true;
  burst->rate = 40;
  burst->Play();
  Frames(60);
  EXPECT_NEAR(burst->aliveCount(), 20, 2);
  burst->Stop();
  EXPECT_TRUE(burst->isPlaying());
  Frames(40);
  EXPECT_FALSE(burst->isPlaying());
}

// A physics stand-in that reports a pose for one object, as a moving body between steps.
class OnePose final : public PhysicsSystem {
 public:
  const GameObject* body = nullptr;
  Vec3 position;
  float rotation = 0;
  float lastAlpha = -1;
  void Step(float) override {}
  void OnSceneUnloaded() override {}
  bool InterpolatedPose(const GameObject& o, float alpha, Vec3& p, float& r) const override {
    if (&o != body) return false;
    const_cast<OnePose*>(this)->lastAlpha = alpha;
    p = position;
    r = rotation;
    return true;
  }
};

TEST_F(RenderTest, MovingBodiesAndTheirChildrenAreDrawnAtTheInterpolatedPose) {
  MakeCamera({0, 0, -10});
  SpriteRenderer* body = MakeSprite("Body", "sprites/red.svg", {-3, 0, 0});
  body->size = {0.5f, 0.5f};
  SpriteRenderer* child = MakeSprite("Child", "sprites/blue.svg", {0, 0, 0});
  child->size = {0.5f, 0.5f};
  child->transform().SetParent(&body->transform(), false);
  child->transform().SetLocalPosition({1, 0, 0});
  OnePose physics;
  physics.body = &body->gameObject();
  physics.position = {2, 1, 0};
  physics.rotation = 90;  // the child, one unit to the right, swings to one unit above
  world.SetPhysics(&physics);
  Frames(1);
  world.SetPhysics(nullptr);
  int x, y;
  PixelOf({2, 1, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kRed));
  PixelOf({2, 2, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlue));
  PixelOf({-3, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack)) << "not at the transform's position";
  EXPECT_GE(physics.lastAlpha, 0.0f);
  EXPECT_LE(physics.lastAlpha, 1.0f);
}

TEST_F(RenderTest, SceneFilesNameSpritesMaterialsAndLayers) {
  const std::string ok = R"({"version": 1, "name": "t", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#000000"}]},
    {"name": "Ball", "components": [
      {"type": "SpriteRenderer", "sprite": "sprites/red.svg", "sortingLayerName": "Foreground", "sortingOrder": 3,
       "color": [1, 1, 1, 1], "flipX": true},
      {"type": "TrailRenderer", "enabled": false, "time": 0.3, "startWidth": 0.5}]},
    {"name": "Fade", "position": [2, 0, 0], "components": [
      {"type": "MeshRenderer", "sprite": "sprites/white.svg", "material": {"name": "Blue", "color": "#0000ff"}}]}
  ]})";
  ASSERT_EQ(LoadScene(ok), "");
  auto* sr = FindObject("Ball")->GetComponent<SpriteRenderer>();
  ASSERT_NE(sr, nullptr);
  EXPECT_EQ(sr->sortingLayerName(), "Foreground");
  EXPECT_EQ(sr->sortingOrder(), 3);
  EXPECT_TRUE(sr->flipX);
  EXPECT_EQ(sr->sprite(), Sprites::Load("sprites/red.svg")) << "one asset per path";
  EXPECT_EQ(sr->sprite()->width, 100);
  EXPECT_FLOAT_EQ(sr->sprite()->worldSize().x, 1.0f);
  auto* mesh = FindObject("Fade")->GetComponent<MeshRenderer>();
  ASSERT_TRUE(mesh && mesh->material());
  EXPECT_EQ(mesh->material()->name, "Blue");
  Frames(1);
  int x, y;
  PixelOf({2, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlue)) << "the mesh quad takes its material's colour";
  mesh->material()->SetColor("_Color", {1, 1, 1, 0});
  Frames(1);
  EXPECT_TRUE(Near(Pixel(x, y), kBlack));

  // A copy gets its own material: fading one leaves the other alone.
  GameObject* copy = Instantiate(mesh->gameObject(), {-2, 0, 0}, {});
  copy->GetComponent<MeshRenderer>()->material()->SetColor("_Color", {0, 1, 0, 1});
  EXPECT_EQ(mesh->material()->GetColor("_Color").a, 0.0f);

  WriteAsset("sprites/junk.png", "not a picture at all");
  struct Bad {
    const char* component;
    const char* expected;
  };
  const Bad bad[] = {
      {R"({"type": "SpriteRenderer", "sprite": "sprites/nope.svg"})",
       "bad.json: Thing/Part: SpriteRenderer.sprite: missing asset \"sprites/nope.svg\""},
      {R"({"type": "ParticleBurst", "sprite": "sprites/junk.png"})",
       "bad.json: Thing/Part: ParticleBurst.sprite: missing asset \"sprites/junk.png\""},
      {R"({"type": "SpriteRenderer", "sprite": 7})",
       "bad.json: Thing/Part: SpriteRenderer.sprite: expected a sprite path"},
      {R"({"type": "LineRenderer", "sortingLayerName": "Middle"})",
       "bad.json: Thing/Part: LineRenderer.sortingLayerName: unknown sorting layer \"Middle\""},
      {R"({"type": "MeshRenderer", "material": {"colour": "#fff"}})",
       "bad.json: Thing/Part: MeshRenderer.material: unknown material key \"colour\""},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.component);
    const std::string scene = std::string(R"({"version": 1, "name": "bad", "objects": [{"name": "Thing", "children": [
      {"name": "Part", "components": [)") +
                              b.component + "]}]}]}";
    const std::string error = LoadScene(scene, "bad.json");
    EXPECT_NE(error.find(b.expected), std::string::npos) << error;
  }
}

TEST_F(RenderTest, ScreenshotIsAPngOfTheLastFrame) {
  MakeCamera({0, 0, -10});
  MakeSprite("Red", "sprites/red.svg", {0, 0, 0});
  Frames(1);
  const std::string path = (assets_ / "shot.png").string();
  std::string error;
  ASSERT_TRUE(renderer_->SaveScreenshot(path, &error)) << error;
  SDL_Surface* raw = IMG_Load(path.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, 540);
  EXPECT_EQ(shot->h, 960);
  auto at = [&](int px, int py) { return static_cast<const Uint32*>(shot->pixels)[py * (shot->pitch / 4) + px]; };
  EXPECT_EQ(at(270, 480), 0xFFFF0000u);
  EXPECT_EQ(at(10, 10), 0xFF000000u);
  SDL_FreeSurface(shot);

  EXPECT_FALSE(renderer_->SaveScreenshot((assets_ / "no/such/dir/shot.png").string(), &error));
  EXPECT_NE(error.find("shot.png"), std::string::npos);

  // PNG files load as sprites too.
  const SpriteRef png = Sprites::Load("shot.png", &error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(png->width, 540);
  EXPECT_EQ(png->height, 960);
}

TEST_F(RenderTest, TexturesLiveAsLongAsTheirSprites) {
  MakeCamera({0, 0, -10});
  SpriteRenderer* sr = MakeSprite("Label", "sprites/red.svg", {0, 0, 0});
  SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 50, 50, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(pixels, nullptr, 0xFF00FF00u);
  sr->SetSprite(SpriteStore::FromSurface(pixels, "label"));
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kGreen));
  EXPECT_EQ(renderer_->textures().size(), 1u);

  // A new picture for the label (as a changed text makes): the old texture goes.
  SDL_Surface* next = SDL_CreateRGBSurfaceWithFormat(0, 50, 50, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(next, nullptr, 0xFF0000FFu);
  sr->SetSprite(SpriteStore::FromSurface(next, "label"));
  Frames(1);
  EXPECT_TRUE(Near(Pixel(270, 480), kBlue));
  renderer_->textures().Collect();
  EXPECT_EQ(renderer_->textures().size(), 1u);
}


// A picture of 200 x 100 pixels whose left half is red and right half blue, drawn at other
// sizes by the camera's zoom.
TEST_F(RenderTest, VectorSpritesAreRasterisedAtTheSizeTheyAreShownAndAgainWhenTheZoomSettles) {
  WriteAsset("sprites/wide.svg", Svg(200, 100,
                                     "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#ff0000\"/>"
                                     "<rect x=\"100\" y=\"0\" width=\"100\" height=\"100\" fill=\"#0000ff\"/>"));
  Camera* cam = MakeCamera({0, 0, -10}, 5);  // 96 pixels per unit at 540 x 960
  MakeSprite("Wide", "sprites/wide.svg", {0, 0, 0});  // 2 x 1 units at 100 pixels per unit
  TextureCache& cache = renderer_->textures();
  Frames(1);
  EXPECT_EQ(cache.rasterCount(), 1u);
  EXPECT_EQ(cache.sizedBytes(), std::size_t{192} * 96 * 4) << "one texture of exactly the drawn size";
  // A plain copy keeps the hard edge between the halves.
  EXPECT_TRUE(Near(Pixel(269, 480), kRed, 0));
  EXPECT_TRUE(Near(Pixel(270, 480), kBlue, 0));
  Frames(5);
  EXPECT_EQ(cache.rasterCount(), 1u) << "a size already made is reused";

  // A zoom in progress reuses the nearest texture; the size it settles on is rasterised.
  cam->orthographicSize = 2.5f;  // 192 pixels per unit
  Frames(1);
  EXPECT_EQ(cache.rasterCount(), 1u);
  EXPECT_TRUE(Near(Pixel(170, 480), kRed));
  Frames(TextureCache::kSettleFrames);
  EXPECT_EQ(cache.rasterCount(), 2u);
  EXPECT_TRUE(Near(Pixel(269, 480), kRed, 0));
  EXPECT_TRUE(Near(Pixel(270, 480), kBlue, 0));

  // However many sizes it is shown at, the sized textures stay within their budget.
  for (int step = 0; step < 12; ++step) {
    cam->orthographicSize = 0.5f + step * 0.01f;  // about 1900 x 950 pixels: 7 MiB each
    Frames(TextureCache::kSettleFrames + 1);
  }
  EXPECT_GE(cache.rasterCount(), 12u);
  EXPECT_LE(cache.sizedBytes(), cache.sizedBudgetBytes());
}

// Two tiles laid side by side, 96.4 pixels wide each, under a camera that moves a tenth of a
// pixel a step: the drawn size does not follow the fraction of the position (one texture
// for both tiles at every step), and no seam opens between them.
TEST_F(RenderTest, PicturesMovingByLessThanAPixelKeepOneSizeAndNoSeam) {
  Camera* cam = MakeCamera({0, 0, -10}, 5);  // 96 pixels per unit
  const float width = 1.004f;
  SpriteRenderer* left = MakeSprite("Left", "sprites/red.svg", {-width / 2, 0, 0});
  SpriteRenderer* right = MakeSprite("Right", "sprites/red.svg", {width / 2, 0, 0});
  left->size = right->size = {width, 1};
  TextureCache& cache = renderer_->textures();
  for (int step = 0; step < 10; ++step) {
    cam->transform().SetPosition({step * 0.1f / 96, 0, -10});
    Frames(TextureCache::kSettleFrames + 1);
    int from = 0, to = 0, y = 0;
    PixelOf({-width * 0.9f, 0, 0}, from, y);
    PixelOf({width * 0.9f, 0, 0}, to, y);
    for (int x = from; x <= to; ++x) ASSERT_TRUE(Near(Pixel(x, y), kRed, 0)) << "step " << step << ", x " << x;
  }
  EXPECT_EQ(cache.rasterCount(), 1u);
}

// Scenes loaded in turn as the game loads them: the sized textures only the scene left
// behind drew are let go a few frames into the next one, but for the most recent ones
// within a reserve of half a screen of pixels; a scene loaded again (Retry) makes none anew.
TEST_F(RenderTest, PicturesOnlyTheSceneLeftBehindDrewAreLetGoAFewFramesOn) {
  const std::string camera = R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#000000"}]})";
  auto sprite = [](const std::string& name, const std::string& file, float x, float w, float h) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
           R"(, 0, 0], "components": [{"type": "SpriteRenderer", "sprite": ")" + file + R"(", "size": [)" +
           std::to_string(w) + ", " + std::to_string(h) + "]}]}";
  };
  // One: a full-screen picture (576 x 960 pixels, 2.2 MB: more than the reserve) and a box.
  WriteAsset("scenes/one.json", R"({"version": 1, "name": "one", "objects": [)" + camera + ", " +
                                    sprite("Back", "sprites/red.svg", 0, 6, 10) + ", " +
                                    sprite("Box", "sprites/blue.svg", 2, 1, 1) + "]}");
  // Two: another box only.
  WriteAsset("scenes/two.json", R"({"version": 1, "name": "two", "objects": [)" + camera + ", " +
                                    sprite("Other", "sprites/white.svg", -2, 1, 1) + "]}");
  WriteAsset("scenes/build.json", R"({"scenes": ["one.json", "two.json"]})");
  SceneLoader loader(assets_);
  std::string error;
  ASSERT_TRUE(loader.LoadBuildList(error)) << error;
  world.SetSceneLoader([&](int i, SceneInfo& info, std::vector<GameObject*>& roots, std::string& err) {
    return loader.LoadBuildIndex(world, i, info, roots, err);
  });
  TextureCache& cache = renderer_->textures();
  const std::size_t back = std::size_t{576} * 960 * 4, box = std::size_t{96} * 96 * 4;

  ASSERT_TRUE(world.LoadSceneNow(0, &error)) << error;
  Frames(5);
  EXPECT_EQ(cache.sizedBytes(), back + box);
  EXPECT_EQ(cache.rasterCount(), 2u);

  ASSERT_TRUE(world.LoadSceneNow(1, &error)) << error;
  Frames(2);
  EXPECT_EQ(cache.sizedBytes(), back + 2 * box) << "nothing is let go in the new scene's first frames";
  Frames(1);
  EXPECT_EQ(cache.sizedBytes(), 2 * box) << "the large picture is let go; the box fits in the reserve";
  int x = 0, y = 0;
  PixelOf({-2, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kWhite, 0)) << "the scene shown is drawn as before";

  // Back to the first scene: the large picture is made again, the box was kept.
  ASSERT_TRUE(world.LoadSceneNow(0, &error)) << error;
  Frames(5);
  EXPECT_EQ(cache.rasterCount(), 4u);
  PixelOf({2, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kBlue, 0));
  PixelOf({-2, 0, 0}, x, y);
  EXPECT_TRUE(Near(Pixel(x, y), kRed, 0));
  // Loaded again (a Retry): every picture it draws is still there.
  ASSERT_TRUE(world.LoadSceneNow(0, &error)) << error;
  Frames(5);
  EXPECT_EQ(cache.rasterCount(), 4u);
  world.SetSceneLoader(nullptr);
}

TEST_F(RenderTest, PlainPicturesAndUnzoomedFramesNeedNoClearUnderAFullScreenBackground) {
  // An opaque picture that covers the frame: what the clear would paint never shows.
  Camera* cam = MakeCamera({0, 0, -10}, 5);
  cam->backgroundColor = Color{0, 1, 0, 1};
  SpriteRenderer* back = MakeSprite("Back", "sprites/white.svg", {0, 0, 0});
  back->size = {6, 10};  // 576 x 960 pixels: the whole frame
  Frames(1);
  EXPECT_TRUE(Near(Pixel(2, 2), kWhite, 0));
  EXPECT_TRUE(Near(Pixel(537, 957), kWhite, 0));
  // A background that leaves a strip open gets the clear colour there.
  back->size = {5, 10};
  Frames(1);
  EXPECT_TRUE(Near(Pixel(2, 2), kGreen, 0));
  EXPECT_TRUE(Near(Pixel(270, 480), kWhite, 0));
}

TEST_F(RenderTest, RasterisedPicturesAreKeptOnDiskAndCheckedOnRead) {
  const std::filesystem::path folder = assets_ / "SpriteCache";
  SpriteDiskCache::SetFolder(folder);
  struct Reset {
    ~Reset() { SpriteDiskCache::SetFolder({}); }
  } reset;
  MakeCamera({0, 0, -10});
  SpriteRenderer* sr = MakeSprite("Red", "sprites/red.svg", {0, 0, 0});
  Frames(1);
  ASSERT_EQ(renderer_->textures().rasterCount(), 1u);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << "one file, no temporary left";
  EXPECT_NE(files[0].filename().string().find("-96x96.px"), std::string::npos) << files[0];

  // A second start (a new renderer) reads the picture instead of rasterising it.
  auto second = [&] {
    Open(540, 960);
    Frames(1);
    return Pixel(270, 480);
  };
  const std::uint64_t hits = SpriteDiskCache::hits();
  EXPECT_TRUE(Near(second(), kRed, 0));
  EXPECT_EQ(SpriteDiskCache::hits(), hits + 1);

  // A damaged file is not used: the picture is made again and the file replaced.
  {
    std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-10, std::ios::end);
    f.put('\x01');
  }
  EXPECT_TRUE(Near(second(), kRed, 0));
  EXPECT_EQ(SpriteDiskCache::hits(), hits + 1);
  EXPECT_TRUE(Near(second(), kRed, 0));
  EXPECT_EQ(SpriteDiskCache::hits(), hits + 2) << "the replaced file reads back";

  // An edited picture has another content hash: its old file is never read for it.
  WriteAsset("sprites/red.svg", SolidSvg(100, 100, "#0000ff"));
  SpriteStore::Clear();
  std::string error;
  sr->SetSprite(Sprites::Load("sprites/red.svg", &error));
  EXPECT_TRUE(Near(second(), kBlue, 0));
  EXPECT_EQ(SpriteDiskCache::hits(), hits + 2);

  // An unwritable folder: the game goes on drawing.
  SpriteDiskCache::SetFolder("/proc/no-such-folder");
  SpriteStore::Clear();
  sr->SetSprite(Sprites::Load("sprites/red.svg", &error));
  EXPECT_TRUE(Near(second(), kBlue, 0));
}

TEST_F(RenderTest, AColouredPictureIsMadeOnceInItsColourAndKeptSoOnDisk) {
  // The look without any cache: the picture modulated by SDL as it is drawn.
  MakeCamera({0, 0, -10});
  SpriteRenderer* sr = MakeSprite("Tinted", "sprites/white.svg", {0, 0, 0});
  sr->SetColor({0.75f, 0.25f, 0.5f, 1});
  TextureCache::SetRasteriseAtDrawnSize(false);
  Frames(1);
  TextureCache::SetRasteriseAtDrawnSize(true);
  const Rgb modulated = Pixel(270, 480);
  EXPECT_TRUE(Near(modulated, {191, 63, 127}, 1));

  const std::filesystem::path folder = assets_ / "SpriteCache";
  SpriteDiskCache::SetFolder(folder);
  struct Reset {
    ~Reset() { SpriteDiskCache::SetFolder({}); }
  } reset;
  const std::uint64_t hits = SpriteDiskCache::hits();
  Open(540, 960);
  Frames(3);
  EXPECT_EQ(renderer_->textures().rasterCount(), 1u) << "made in its colour at once, not plain first";
  EXPECT_TRUE(Near(Pixel(270, 480), modulated, 0));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.path().extension() == ".px";
  EXPECT_EQ(files, 2) << "the plain picture and the coloured one";

  // The next start reads the coloured picture as it is drawn, and nothing else.
  Open(540, 960);
  Frames(1);
  EXPECT_EQ(SpriteDiskCache::hits(), hits + 1);
  EXPECT_TRUE(Near(Pixel(270, 480), modulated, 0));
}

TEST_F(RenderTest, OverlayPassesRunAfterTheWorldInOrder) {
  MakeCamera({0, 0, -10});
  MakeSprite("Red", "sprites/red.svg", {0, 0, 0});
  std::string order;
  renderer_->AddOverlayPass([&](SDL_Renderer* r) {
    order += "a";
    SDL_SetRenderDrawColor(r, 0, 255, 0, 255);
    const SDL_Rect box{260, 470, 20, 20};
    SDL_RenderFillRect(r, &box);
  });
  const int second = renderer_->AddOverlayPass([&](SDL_Renderer*) { order += "b"; });
  Frames(1);
  EXPECT_EQ(order, "ab");
  EXPECT_TRUE(Near(Pixel(270, 480), kGreen)) << "drawn over the world";
  EXPECT_TRUE(Near(Pixel(270, 500), kRed));
  renderer_->RemoveOverlayPass(second);
  Frames(1);
  EXPECT_EQ(order, "aba");
}

}  // namespace
}  // namespace tw::test

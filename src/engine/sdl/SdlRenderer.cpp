#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/ImageLibrary.h"


#include <algorithm>

#include "engine/sdl/FrameHash.h"
#include "engine/sdl/RendererRegistry.h"

namespace tw {

namespace {
SdlRenderer* g_active = nullptr;
}

SdlRenderer* SdlRenderer::Active() { return g_active; }

SdlRenderer::SdlRenderer(SdlVideo& video)
    : video_(video), textures_(video.renderer()), ctx_(video.renderer(), textures_), previousActive_(g_active) {
  items_.reserve(256);
  g_active = this;
}

SdlRenderer::~SdlRenderer() {
  if (g_active == this) g_active = previousActive_;
}

int SdlRenderer::AddOverlayPass(OverlayPass pass, OverlaySignature signature, OverlayCovers covers,
                                OverlayChangedArea changedArea) {
  passes_.push_back({nextPassId_, std::move(pass), std::move(signature), std::move(covers), std::move(changedArea)});
  return nextPassId_++;
}

void SdlRenderer::RemoveOverlayPass(int id) {
  passes_.erase(std::remove_if(passes_.begin(), passes_.end(), [id](const Pass& p) { return p.id == id; }),
                passes_.end());
}

void SdlRenderer::CollectItems(float alpha) {
  video_.UpdateScreenSize();
  textures_.BeginFrame();
  ctx_.BeginFrame(Projection::From(Camera::main(), video_.width(), video_.height()), alpha);
  items_.clear();
  for (Renderer* r : AllRenderers()) {
    if (!r->isActiveAndEnabled()) continue;
    items_.push_back({r, r->sortingLayerIndex(), r->sortingOrder(), r->transform().position().z, r->sequence()});
  }
  std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    if (a.depth != b.depth) return a.depth > b.depth;  // farther first
    return a.sequence < b.sequence;
  });
  // A walk without drawing tells whether a full-screen picture comes first.
  FrameHash scratch;
  ctx_.SetHashing(&scratch);
  for (const DrawItem& item : items_) item.renderer->Draw(ctx_);
  ctx_.SetHashing(nullptr);
  coveredLastCollect_ = ctx_.firstCoversScreen();
  worldHash_ = scratch.value();
}

std::uint64_t SdlRenderer::Signature() {
  FrameHash fixed;
  const Camera* camera = Camera::main();
  const Color bg = camera ? camera->backgroundColor : Color::Black();
  fixed.Add(worldHash_).Add(video_.width()).Add(video_.height()).Add(bg);
  // A texture made since the last frame may replace a stretched stand-in at the same place.
  fixed.Add(textures_.rasterCount()).Add(textures_.standInCount());
  FrameHash all;
  for (const Pass& pass : passes_) {
    if (!pass.signature) {
      fixedSignature_ = ++lastSignature_ ^ 0x9E3779B97F4A7C15ull;  // always changed
      return fixedSignature_;
    }
    pass.signature(pass.changedArea ? all : fixed);
  }
  fixedSignature_ = fixed.value();
  all.Add(fixedSignature_);
  return all.value();
}

// Where this frame differs from the last presented one, when only passes that can tell
// changed; false when the whole frame must be drawn.
bool SdlRenderer::ChangedArea(SDL_Rect& area) const {
  if (presented_ == 0 || fixedSignature_ != presentedFixedSignature_) return false;
  area = {0, 0, 0, 0};
  for (const Pass& pass : passes_) {
    if (!pass.changedArea) continue;
    SDL_Rect own;
    if (!pass.changedArea(own)) return false;
    if (own.w <= 0 || own.h <= 0) continue;
    if (area.w <= 0 || area.h <= 0)
      area = own;
    else
      SDL_UnionRect(&area, &own, &area);
  }
  const SDL_Rect screen{0, 0, video_.width(), video_.height()};
  return SDL_IntersectRect(&area, &screen, &area) == SDL_TRUE;
}

void SdlRenderer::DrawWorld(float alpha) {
  CollectItems(alpha);
  DrawCollected(alpha);
}

void SdlRenderer::DrawCollected(float alpha, const SDL_Rect* area) {
  SDL_Renderer* sdl = video_.renderer();
  ctx_.BeginFrame(ctx_.projection(), alpha);
  ctx_.turned().BeginFrame();
  // The clear is left out when the first picture covers the whole frame opaquely.
  if (!coveredLastCollect_) {
    const Camera* camera = Camera::main();
    const SDL_Color bg = ToSdl(camera ? camera->backgroundColor : Color::Black());
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl, bg.r, bg.g, bg.b, 255);
    if (area)
      SDL_RenderFillRect(sdl, area);  // a clear ignores the clip
    else
      SDL_RenderClear(sdl);
  }
  for (const DrawItem& item : items_) item.renderer->Draw(ctx_);
  stats_.renderers = static_cast<int>(items_.size());
  stats_.drawCalls = ctx_.drawCalls();
}

void SdlRenderer::SceneChanged() {
  textures_.MarkSceneStart();
  releaseInRenders_ = 3;
}

void SdlRenderer::ReleaseLeftBehind() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(video_.renderer(), &w, &h);
  textures_.ReleaseUndrawn(static_cast<std::size_t>(std::max(0, w)) * static_cast<std::size_t>(std::max(0, h)) * 2);
}

void SdlRenderer::Render(float alpha) {
  // Counted on every call, drawn or not (a hidden window draws nothing, and a scene that
  // draws nothing new needs nothing of the old one).
  if (releaseInRenders_ > 0 && --releaseInRenders_ == 0) ReleaseLeftBehind();
  lastUnchanged_ = false;
  if (!drawing_) return;
  readAhead_.BeginFrame(World::Exists() ? std::string_view(World::Current().activeScene().name) : std::string_view());
  CollectItems(alpha);
  SDL_Rect area{0, 0, video_.width(), video_.height()};
  bool part = false;
  if (skipUnchanged_) {
    const std::uint64_t signature = Signature();
    if (presented_ > 0 && signature == presentedSignature_ && !redrawWhole_) {
      lastUnchanged_ = true;
      ++unchanged_;
      readAhead_.EndFrame(false, releaseInRenders_ == 0);
      return;
    }
    part = !redrawWhole_ && ChangedArea(area);
    redrawWhole_ = false;
    presentedSignature_ = signature;
    presentedFixedSignature_ = fixedSignature_;
  }
  const bool worldHidden =
      std::any_of(passes_.begin(), passes_.end(), [](const Pass& p) { return p.covers && p.covers(); });
  SDL_Renderer* sdl = video_.renderer();
  // Everything is drawn again inside the changed part, the world under it included, and
  // nothing outside it.
  if (part) SDL_RenderSetClipRect(sdl, &area);
  if (worldHidden)
    stats_ = {};
  else
    DrawCollected(alpha, part ? &area : nullptr);
  for (const Pass& pass : passes_) pass.draw(sdl);
  if (part) {
    SDL_RenderSetClipRect(sdl, nullptr);
    video_.PresentArea(area);
    ++partial_;
  } else {
    area = {0, 0, video_.width(), video_.height()};
    video_.Present();
  }
  lastArea_ = area;
  ++presented_;
  // After the present, so that the picture made ahead delays no frame's showing.
  readAhead_.EndFrame(!worldHidden, releaseInRenders_ == 0);
}

bool SdlRenderer::SaveScreenshot(const std::string& path, std::string* error) const {
  SDL_Renderer* sdl = video_.renderer();
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(sdl, &w, &h) != 0 || w <= 0 || h <= 0) {
    if (error) *error = std::string("no frame to save: ") + SDL_GetError();
    return false;
  }
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  bool ok = shot && SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0;
  if (ok) {
    // The frame is opaque; clear any alpha left by blending so viewers show it as drawn.
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch);
      for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    // Saved through our own handle so that a failed write or close (a full disk) is seen:
    // SDL_image's file form ignores the result of the close that flushes the last bytes.
    SDL_RWops* out = SDL_RWFromFile(path.c_str(), "wb");
    ok = out && img::SavePNG_RW(shot, out, 0) == 0;
    if (out && SDL_RWclose(out) != 0) ok = false;
  }
  if (!ok && error) *error = "cannot save \"" + path + "\": " + SDL_GetError();
  SDL_FreeSurface(shot);
  return ok;
}

bool SdlRenderer::ReadPixel(int x, int y, Uint32& argb) const {
  const SDL_Rect one{x, y, 1, 1};
  return SDL_RenderReadPixels(video_.renderer(), &one, SDL_PIXELFORMAT_ARGB8888, &argb, 4) == 0;
}

}  // namespace tw

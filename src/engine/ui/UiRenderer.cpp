/*
 * Draws the UI node list over the frame through SDL: images, raw pictures, texts, then the toast.
 * Install hands the frame renderer four callbacks; Signature hashes what each visible node would
 * look like, ChangedArea compares that with the frame last drawn, CoversScreen tells whether a
 * plain cover hides what is below, and Draw paints. Signature must run before ChangedArea and Draw
 * for changes to be confined to an area, and Draw then turns its record into the next baseline.
 * Textures, fonts and measurements are cached per text or picture object, dropped when the SDL
 * renderer changes and swept when their owner is gone.
 */
#include "engine/ui/UiRenderer.h"
#include "engine/ui/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/sdl/FrameHash.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/sdl/TextureCache.h"
#include "engine/ui/TextDiskCache.h"
#include "platform/log.h"

namespace tw {

namespace {

// The two font paths are also part of the disk cache key in RenderText, so regular and bold
// renders of the same text are kept apart.
constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The toast's look, in units of a 1080 x 1920 reference screen (scaled like a canvas with
// match 0.5).
constexpr float kToastFontSize = 40;
// Padding on one side; DrawToast adds it twice to the width and twice to the height of the text.
constexpr float kToastPadX = 56, kToastPadY = 30;
constexpr float kToastBottom = 230;    // from the screen's bottom edge to the pill's
constexpr float kToastMaxWidth = 900;  // text wraps beyond this
constexpr const char* kToastSprite = "sprites/ui/toast.svg";

// Clamps before scaling, so a colour above 1 does not wrap around in the 8-bit result. 0.5 gives
// 127.5, which rounds to 128.
Uint8 Channel(float v) { return static_cast<Uint8>(std::lround(Mathf::Clamp01(v) * 255.0f)); }

// The modulation stays on the texture after the copy, and one cached texture may serve several
// nodes, so it has to be set again before each use.
void Tint(SDL_Texture* t, Color c) {
  SDL_SetTextureColorMod(t, Channel(c.r), Channel(c.g), Channel(c.b));
  SDL_SetTextureAlphaMod(t, Channel(c.a));
}

// `tw` x `th` fitted inside `dst`, centred, aspect kept.
SDL_FRect Fitted(const SDL_FRect& dst, int tw, int th) {
  // Without a known size there is no aspect to keep, and the division below would be by zero.
  if (tw <= 0 || th <= 0) return dst;
  // The smaller ratio wins, so both sides fit: a 50 x 50 picture in a 200 x 100 box gets 2 and
  // becomes 100 x 100, moved 50 to the right.
  const float s = std::min(dst.w / tw, dst.h / th);
  return {dst.x + (dst.w - tw * s) * 0.5f, dst.y + (dst.h - th * s) * 0.5f, tw * s, th * s};
}

// The rectangle with its edges on whole pixels: SDL's software renderer truncates position
// and size separately, and a texture of exactly the resulting size is copied, not scaled.
SDL_FRect WholePixels(const SDL_FRect& r) {
  // Both edges are rounded and the size is their difference, so rectangles that share an edge
  // still share it afterwards. x 10.4 with width 20.3 runs from 10 to 31 and is 21 wide, not 20.
  const float left = std::round(r.x), top = std::round(r.y);
  return {left, top, std::round(r.x + r.w) - left, std::round(r.y + r.h) - top};
}

// Horizontal (0 left, 1 centre, 2 right) and vertical (0 upper, 1 middle, 2 lower) parts.
int HAlign(int anchor) { return anchor % 3; }
// Together with HAlign this splits a row-by-row anchor number: 5 gives 5 / 3 = 1 and 5 % 3 = 2,
// the middle row at the right.
int VAlign(int anchor) { return anchor / 3; }

// Draws `tw` x `th` texture pixels scaled by (sx, sy) screen pixels per texture pixel,
// centred in `dst`, cut to `dst`.
void DrawFitted(SDL_Renderer* r, SDL_Texture* tex, int tw, int th, const SDL_FRect& dst, float sx, float sy) {
  // A 200 x 100 texture at scale 1 in a 100 x 100 box starts 50 left of it; the visible part is 0
  // to 100, so the source starts at texel 50 and is 100 wide.
  const float w = tw * sx, h = th * sy;
  const float x0 = dst.x + (dst.w - w) * 0.5f, y0 = dst.y + (dst.h - h) * 0.5f;
  const float cx0 = std::max(x0, dst.x), cy0 = std::max(y0, dst.y);
  const float cx1 = std::min(x0 + w, dst.x + dst.w), cy1 = std::min(y0 + h, dst.y + dst.h);
  // Leaves before the divisions by the scales below, and when nothing of the picture falls inside
  // the box.
  if (cx1 <= cx0 || cy1 <= cy0 || sx <= 0 || sy <= 0) return;
  // The source starts at the texel that holds the first visible pixel and ends at the one that
  // holds the last, so a partly shown texel is still read.
  SDL_Rect src{static_cast<int>(std::floor((cx0 - x0) / sx)), static_cast<int>(std::floor((cy0 - y0) / sy)), 0, 0};
  src.w = std::max(1, static_cast<int>(std::ceil((cx1 - x0) / sx)) - src.x);
  src.h = std::max(1, static_cast<int>(std::ceil((cy1 - y0) / sy)) - src.y);
  // Rounding up can step past the last texel; the cut keeps the source inside the texture.
  src.w = std::min(src.w, tw - src.x);
  src.h = std::min(src.h, th - src.y);
  const SDL_FRect out{cx0, cy0, cx1 - cx0, cy1 - cy0};
  SDL_RenderCopyF(r, tex, &src, &out);
}

// Nine patches: corners keep their size, edges stretch one way, the centre both.
void DrawSliced(SDL_Renderer* r, SDL_Texture* tex, int tw, int th, const SDL_FRect& dst, SliceBorder px, float scale) {
  // Border widths on screen. The source borders stay in texture pixels, so `scale` changes the
  // size of the corners without changing what is read.
  float dl = px.left * scale, dr = px.right * scale, dt = px.top * scale, db = px.bottom * scale;
  // Borders wider than the target are shrunk in proportion so that they meet instead of crossing.
  // Two of 40 in a width of 40 get the factor 0.5 and become 20 each, which leaves the middle
  // column empty.
  if (dl + dr > dst.w && dl + dr > 0) {
    const float f = dst.w / (dl + dr);
    dl *= f;
    dr *= f;
  }
  if (dt + db > dst.h && dt + db > 0) {
    const float f = dst.h / (dt + db);
    dt *= f;
    db *= f;
  }
  const int sl = static_cast<int>(px.left), sr = static_cast<int>(px.right);
  const int st = static_cast<int>(px.top), sb = static_cast<int>(px.bottom);
  // Four edges bound three columns of the texture; `sy` does the same for the rows, counted from
  // the top.
  const int sx[4] = {0, sl, tw - sr, tw};
  const int sy[4] = {0, st, th - sb, th};
  // Slice edges on whole pixels, each slice spanning exactly to the next edge: the software
  // renderer truncates positions and sizes separately, which left see-through seams.
  const float dx[4] = {std::round(dst.x), std::round(dst.x + dl), std::round(dst.x + dst.w - dr),
                       std::round(dst.x + dst.w)};
  const float dy[4] = {std::round(dst.y), std::round(dst.y + dt), std::round(dst.y + dst.h - db),
                       std::round(dst.y + dst.h)};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const SDL_Rect src{sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
      const SDL_FRect out{dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]};
      // A border of zero or a collapsed middle gives an empty patch. SDL would otherwise be asked
      // to copy a rectangle with no area.
      if (src.w <= 0 || src.h <= 0 || out.w <= 0 || out.h <= 0) continue;
      SDL_RenderCopyF(r, tex, &src, &out);
    }
}

}  // namespace

// Clears the pointers and sizes too, so a second call does nothing and DrawRaster skips the
// emptied raster. The textures have to be released while their SDL renderer still exists.
void UiRenderer::Raster::Free() {
  if (fill) SDL_DestroyTexture(fill);
  if (outline) SDL_DestroyTexture(outline);
  fill = outline = nullptr;
  width = height = outlinePx = 0;
}

// `alive_` holds the address of this object; the callbacks from Install reach it through a weak
// pointer and so do not keep it alive.
UiRenderer::UiRenderer() : alive_(std::make_shared<UiRenderer*>(this)) {}

// The address is cleared first so that the callbacks do nothing from here on.
// BindRenderer(nullptr) then closes the fonts, which has to happen before the font library is shut
// down.
UiRenderer::~UiRenderer() {
  *alive_ = nullptr;
  BindRenderer(nullptr);
  if (ttfStarted_) ttf::Quit();
}

// The callbacks may outlast this object, so each one locks the weak pointer and checks the address
// before using it. Once the object is gone, drawing and hashing do nothing and the two questions
// answer false.
void UiRenderer::Install(SdlRenderer& renderer) {
  std::weak_ptr<UiRenderer*> weak = alive_;
  renderer.AddOverlayPass(
      [weak](SDL_Renderer* r) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->Draw(r);
      },
      [weak](FrameHash& hash) {
        if (auto alive = weak.lock(); alive && *alive) (*alive)->Signature(hash);
      },
      [weak] {
        auto alive = weak.lock();
        return alive && *alive && (*alive)->CoversScreen();
      },
      [weak](SDL_Rect& area) {
        auto alive = weak.lock();
        return alive && *alive && (*alive)->ChangedArea(area);
      });
}

// A plain colour, opaque, upright and unclipped, over the whole screen.
bool UiRenderer::PaintsWholeScreen(const ui::Node& n) const {
  // A turned or clipped rectangle may leave corners or edges of the screen uncovered even when its
  // box is large enough.
  if (n.rotation != 0 || n.clipped) return false;
  const Image* image = n.parts.image;
  if (!image || !image->enabled() || image->sprite() || image->color().a * n.alpha < 1.0f) return false;
  if (const Button* b = n.parts.button; b && b->enabled()) return false;  // its tint may lower the alpha
  // Tested on whole pixels, as it will be drawn: a box from -0.3 to 1080.2 rounds to 0 and 1080
  // and counts as covering a screen 1080 wide.
  const SDL_FRect r = WholePixels(ToSdl(n.screen));
  const Vec2 screen = ui::ScreenSize();
  return r.x <= 0 && r.y <= 0 && r.x + r.w >= screen.x && r.y + r.h >= screen.y;
}

// Nodes before the last one that paints the whole screen cannot be seen: they are not drawn,
// so their pictures and texts are neither read nor rasterised (a loading cover over the
// home screen at start-up).
std::size_t UiRenderer::FirstSeenNode() const {
  // Searches from the top down, since the topmost cover hides the earlier ones as well. The index
  // is tested before it is lowered, which keeps the unsigned counter from wrapping at zero.
  for (std::size_t i = nodes_.size(); i-- > 0;)
    if (nodes_[i].alpha > 0 && PaintsWholeScreen(nodes_[i])) return i;
  // Zero also means that no cover was found, so CoversScreen tests the node again.
  return 0;
}

// Runs the layout and collects the nodes itself, so it does not depend on Signature or Draw having
// run. The screen height is set first because ToSdl needs it.
bool UiRenderer::CoversScreen() {
  screenHeight_ = ui::ScreenSize().y;
  UiSystem::UpdateLayout();
  ui::Collect(nodes_, true);
  if (nodes_.empty()) return false;
  const ui::Node& first = nodes_[FirstSeenNode()];
  return first.alpha > 0 && PaintsWholeScreen(first);
}

void UiRenderer::BindRenderer(SDL_Renderer* renderer) {
  // The same SDL renderer may be drawn by a new SdlRenderer (the one whose cache we used
  // is gone): bound afresh.
  if (renderer == renderer_ && (!sharedFrom_ || sharedFrom_ == SdlRenderer::Active())) return;
  // Textures belong to one SDL renderer: drop everything made for the old one.
  for (auto& [slot, e] : texts_) e.raster.Free();
  // The entries hold plain texture pointers, so the textures are destroyed by hand before the map
  // is emptied.
  texts_.clear();
  for (auto& [slot, e] : pictures_)
    if (e.texture) SDL_DestroyTexture(e.texture);
  pictures_.clear();
  toastRaster_.Free();
  toastText_.clear();
  toastSprite_.reset();
  // Lets DrawToast try to load its sprite once more with the new renderer.
  toastSpriteTried_ = false;
  // `textures_` does not own its cache: it points either into the frame renderer or at
  // `ownTextures_`, so it is cleared before the latter is destroyed.
  textures_ = nullptr;
  sharedFrom_ = nullptr;
  ownTextures_.reset();
  composed_.reset();
  // Closing the fonts here lets the destructor quit the font library afterwards; Font opens them
  // again when a text next needs one.
  for (Face& face : faces_) {
    ttf::CloseFont(face.font);
    face = {};
  }
  measures_.clear();
  renderer_ = renderer;
  if (renderer_) {
    // When the active frame renderer draws with this same SDL renderer its texture cache is
    // shared, so a sprite used by both is held once. `sharedFrom_` remembers whose cache it is, to
    // notice when that renderer is replaced.
    if (SdlRenderer* frame = SdlRenderer::Active(); frame && frame->Handle() == renderer_) {
      textures_ = &frame->textures();
      sharedFrom_ = frame;
    } else {
      ownTextures_ = std::make_unique<TextureCache>(renderer_);
      textures_ = ownTextures_.get();
    }
    composed_ = std::make_unique<detail::ComposedPictures>(renderer_);
  }
}

// Turns bottom-left origin with y up into top-left origin with y down. On a screen 1920 high, a
// rectangle at y 100 with height 50 gets its top at 1770. `screenHeight_` must be current.
SDL_FRect UiRenderer::ToSdl(const Rect& r) const { return {r.x, screenHeight_ - r.y - r.height, r.width, r.height}; }

// Rounds outwards so that pixels partly inside the clip stay visible: 10.5 to 30.5 becomes 10 to
// 31, a width of 21. A clip of negative size becomes empty.
SDL_Rect UiRenderer::ClipRect(const ui::Node& n) const {
  const SDL_FRect f = ToSdl(n.clip);
  return {static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
          std::max(0, static_cast<int>(std::ceil(f.x + f.w)) - static_cast<int>(std::floor(f.x))),
          std::max(0, static_cast<int>(std::ceil(f.y + f.h)) - static_cast<int>(std::floor(f.y)))};
}

// Keeps SDL's clip in step with the node about to be drawn. nullptr or an unclipped node goes back
// to the clip that was set when Draw began, or to none.
void UiRenderer::SetClip(const ui::Node* n) {
  const bool want = n && n->clipped;
  if (!want) {
    if (clipping_) SDL_RenderSetClipRect(renderer_, frameClipped_ ? &frameClip_ : nullptr);
    clipping_ = false;
    return;
  }
  // Neighbours in one scroll view share a clip, so the SDL call is skipped for them.
  if (clipping_ && clip_ == n->clip) return;
  SDL_Rect c = ClipRect(*n);
  // A node clip may narrow the frame's clip but not widen it. When the two do not meet, an empty
  // rectangle is set, since passing no rectangle would turn clipping off.
  if (frameClipped_ && !SDL_IntersectRect(&c, &frameClip_, &c)) c = {frameClip_.x, frameClip_.y, 0, 0};
  SDL_RenderSetClipRect(renderer_, &c);
  clipping_ = true;
  clip_ = n->clip;
}

// Collects the nodes afresh, paints them bottom first, and then settles what is known about the
// finished frame for the next ChangedArea.
void UiRenderer::Draw(SDL_Renderer* renderer) {
  BindRenderer(renderer);
  if (!renderer_) return;
  if (ownTextures_) ownTextures_->BeginFrame();  // the shared cache's frame began with the world pass
  composed_->BeginFrame();
  screenHeight_ = ui::ScreenSize().y;
  UiSystem::UpdateLayout();
  ui::Collect(nodes_, true);
  // The clip already on the renderer is kept as the outer limit for SetClip and put back after the
  // nodes.
  frameClipped_ = SDL_RenderIsClipEnabled(renderer_);
  if (frameClipped_) SDL_RenderGetClipRect(renderer_, &frameClip_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  for (std::size_t i = FirstSeenNode(); i < nodes_.size(); ++i) {
    const ui::Node& n = nodes_[i];
    if (n.alpha <= 0) continue;
    SetClip(&n);
    // One object may carry several of these components; the order puts its text above its
    // pictures.
    if (const Image* i = n.parts.image; i && i->enabled()) DrawImage(n, *i);
    if (const RawImage* r = n.parts.rawImage; r && r->enabled()) DrawRawImage(n, *r);
    if (const Text* t = n.parts.text; t && t->enabled()) DrawText(n, *t);
  }
  // The toast belongs to no node and must not be cut by the last scroll view.
  SetClip(nullptr);
  DrawToast();
  Sweep();
  // What this frame shows is what the next frame's changes are measured against. Drawn
  // without a Signature first (no frame skipping), nothing is known of it.
  drawnKnown_ = signedThisFrame_;
  // Signature filled `signed_` for this frame, so it becomes the baseline. The swap keeps both
  // buffers allocated; the old contents are cleared by the next Signature.
  if (drawnKnown_) {
    drawn_.swap(signed_);
    drawnBase_ = signedBase_;
    // A text seen for the first time is placed now: its pixels are known from here on.
    for (std::size_t i = 0; i < drawn_.size() && i < nodes_.size(); ++i) {
      Shown& shown = drawn_[i];
      // The handle check guards against the list having changed between Signature and this Draw,
      // which would pair an entry with another object's bounds.
      if (shown.known || !(shown.object == nodes_[i].object->handle())) continue;
      const Text* t = nodes_[i].parts.text;
      bool known = true;
      const SDL_Rect bounds = Bounds(nodes_[i], t && t->enabled() ? t : nullptr, known);
      if (known) shown = {shown.object, shown.look, bounds, true};
    }
  }
  signedThisFrame_ = false;
}

// A conservative rectangle of the pixels the node paints: its box on whole pixels (turned
// about its pivot when it is turned), and where its text went when last drawn, with two
// pixels to spare for rounding and smoothing at the edges.
SDL_Rect UiRenderer::Bounds(const ui::Node& n, const Text* t, bool& known) const {
  constexpr float kSpare = 2;
  // `known` is lowered here but not raised, so the caller provides its starting value.
  SDL_FRect box = WholePixels(ToSdl(n.screen));
  float x0 = box.x, y0 = box.y, x1 = box.x + box.w, y1 = box.y + box.h;
  if (n.rotation != 0) {
    // The pivot is flipped to y down like the box, so the corners can be turned in SDL's
    // coordinates.
    const float px = n.pivotScreen.x, py = screenHeight_ - n.pivotScreen.y;
    const float rad = n.rotation * 3.14159265f / 180.0f, c = std::cos(rad), sn = std::sin(rad);
    const float xs[2] = {x0, x1}, ys[2] = {y0, y1};
    float minX = px, minY = py, maxX = px, maxY = py;
    bool first = true;
    for (float x : xs)
      for (float y : ys) {
        // Counter-clockwise as seen on screen, with y down: a corner 1 to the right of the pivot,
        // turned by 90 degrees, lands 1 above it, at py - 1.
        const float rx = px + (x - px) * c + (y - py) * sn, ry = py - (x - px) * sn + (y - py) * c;
        if (first) minX = maxX = rx, minY = maxY = ry, first = false;
        minX = std::min(minX, rx), maxX = std::max(maxX, rx), minY = std::min(minY, ry), maxY = std::max(maxY, ry);
      }
    x0 = minX, y0 = minY, x1 = maxX, y1 = maxY;
  }
  if (t && !t->text().empty() && t->color().a * n.alpha > 0.001f) {
    // Slots are keyed by handle index, which another object may come to use, so the owner is
    // compared too. A placement recorded for other settings says nothing about the coming pixels,
    // and the bounds are then reported as unknown.
    auto it = texts_.find(t->handle().index);
    if (it == texts_.end() || !(it->second.owner == t->handle()) || it->second.placedFor != TextPlacementKey(n, *t)) {
      known = false;
    } else {
      // The placement is relative to the box, so it remains valid when the box moves: offset -5
      // and width 60 cover 95 to 155 for a box at 100, and 125 to 185 for one at 130.
      const SDL_Rect& p = it->second.placed;
      x0 = std::min(x0, box.x + p.x), y0 = std::min(y0, box.y + p.y);
      x1 = std::max(x1, box.x + p.x + p.w), y1 = std::max(y1, box.y + p.y + p.h);
    }
  }
  // With the spare pixels a box from 10 to 50 gives 8 to 52, a width of 44.
  const int left = static_cast<int>(std::floor(x0 - kSpare)), top = static_cast<int>(std::floor(y0 - kSpare));
  return {left, top, static_cast<int>(std::ceil(x1 + kSpare)) - left, static_cast<int>(std::ceil(y1 + kSpare)) - top};
}

// Everything a text's placement inside its box depends on.
std::uint64_t UiRenderer::TextPlacementKey(const ui::Node& n, const Text& text) const {
  // The box's size goes into the key but its position does not, so a text that merely moves keeps
  // its recorded placement.
  const SDL_FRect box = WholePixels(ToSdl(n.screen));
  FrameHash h;
  h.Add(text.handle()).Add(text.revision()).Add(text.fontSize()).Add(n.pixelScale).Add(text.outlineWidth());
  h.Add(text.outline().a > 0).Add(text.bestFit()).Add(text.alignment()).Add(text.bold()).Add(box.w).Add(box.h);
  h.Bytes(text.text().data(), text.text().size());
  return h.value();
}

// True with an empty area means that no node changed. False means that the changes cannot be
// confined to a rectangle.
bool UiRenderer::ChangedArea(SDL_Rect& area) const {
  area = {0, 0, 0, 0};
  // Needs a Signature for the coming frame and a baseline from the last one. A different base hash
  // or number of entries can affect pixels outside the entries compared below.
  if (!signedThisFrame_ || !drawnKnown_ || signedBase_ != drawnBase_ || signed_.size() != drawn_.size()) return false;
  for (std::size_t i = 0; i < signed_.size(); ++i) {
    const Shown& now = signed_[i];
    const Shown& was = drawn_[i];
    // Entries are compared by position, so an object added, removed or reordered makes the pairs
    // meaningless.
    if (!(now.object == was.object)) return false;
    if (now.look == was.look) continue;
    if (!now.known || !was.known) return false;
    // Both places count, the old one to be repaired and the new one to be painted: a move from
    // 0-50 to 100-150 gives an area of 0-150.
    for (const SDL_Rect& r : {now.bounds, was.bounds}) {
      if (r.w <= 0 || r.h <= 0) continue;
      if (area.w <= 0 || area.h <= 0)
        area = r;
      else
        SDL_UnionRect(&area, &r, &area);
    }
  }
  return true;
}

// Hashes what the frame would show without drawing it, and records look and bounds per node for
// ChangedArea. Every property that alters the drawn pixels has to enter the node's hash, or a
// change to it goes unnoticed.
void UiRenderer::Signature(FrameHash& hash) {
  UiSystem::UpdateLayout();
  ui::Collect(nodes_, true);
  screenHeight_ = ui::ScreenSize().y;
  // Holds what is not tied to one node, the screen size and the texture cache's counters. A change
  // here makes ChangedArea give up.
  FrameHash base;
  base.Add(ui::ScreenSize());
  // A shared cache belongs to another renderer and may be gone with it, so the pointer is followed
  // only while that renderer is still the active one.
  if (textures_ && (!sharedFrom_ || sharedFrom_ == SdlRenderer::Active()))
    base.Add(textures_->rasterCount()).Add(textures_->standInCount());
  hash.Add(base.value());
  signedBase_ = base.value();
  signed_.clear();
  auto imageId = [](const SpriteRef& s) -> std::uint64_t { return s && s->image ? s->image->id : 0; };
  for (const ui::Node& n : nodes_) {
    Shown& shown = signed_.emplace_back();
    shown.object = n.object->handle();
    // The entry stays in the list although nothing is hashed, because entries and nodes are
    // matched by index.
    if (n.alpha <= 0) continue;  // nothing of it on screen
    FrameHash node;
    // Everything is drawn from the rectangle on whole pixels, so a drift below a pixel does
    // not count as a change.
    node.Add(n.object->handle()).Add(WholePixels(ToSdl(n.screen))).Add(n.rotation).Add(n.alpha).Add(n.clipped);
    // The pivot does not affect the pixels of an upright node, so leaving it out avoids needless
    // redraws.
    if (n.rotation != 0) node.Add(n.pivotScreen);
    if (n.clipped) node.Add(ClipRect(n));
    if (const Image* i = n.parts.image; i && i->enabled()) {
      // The leading 1, and the 2 and 3 further down, mark the kind of component, so equal values
      // in different kinds do not hash alike.
      node.Add(1).Add(i->color()).Add(imageId(i->sprite())).Add(i->type()).Add(i->border()).Add(i->preserveAspect());
      node.Add(i->borderScale());
      if (const Button* b = n.parts.button; b && b->enabled())
        node.Add(b->IsInteractable()).Add(b->isPressed()).Add(b->pressedColor()).Add(b->disabledColor());
    }
    if (const RawImage* r = n.parts.rawImage; r && r->enabled()) {
      node.Add(2).Add(r->color()).Add(r->aspectRatio()).Add(imageId(r->sprite()));
      // The same frame object can receive new pixels; its serial tells them apart where the
      // pointer cannot.
      if (const auto& frame = r->frame()) node.Add(frame.get()).Add(frame->serial);
    }
    if (const Text* t = n.parts.text; t && t->enabled()) {
      node.Add(3).Add(t->color()).Add(t->outline()).Add(t->outlineWidth()).Add(t->fontSize()).Add(t->alignment());
      node.Add(n.pixelScale);
      node.Add(t->bold()).Bytes(t->text().data(), t->text().size());
    }
    shown.look = node.value();
    hash.Add(shown.look);
    // Unchanged since the frame last drawn: the same pixels (and no second look at its text).
    const std::size_t i = signed_.size() - 1;
    // The index must name the same object with the same look before the old bounds are taken over.
    if (drawnKnown_ && i < drawn_.size() && drawn_[i].object == shown.object && drawn_[i].look == shown.look) {
      shown.bounds = drawn_[i].bounds;
      shown.known = drawn_[i].known;
    } else {
      const Text* t = n.parts.text;
      shown.bounds = Bounds(n, t && t->enabled() ? t : nullptr, shown.known);
    }
  }
  if (Toast::IsShowing()) {
    // Drawn over everything, where its text puts it: its changes redraw the whole frame.
    FrameHash toast;
    toast.Add(Toast::Opacity()).Bytes(Toast::text().data(), Toast::text().size());
    Shown& shown = signed_.emplace_back();
    // The default object handle stays in place, as the toast has no node. With `known` false, any
    // change of its text or opacity makes ChangedArea return false.
    shown.look = toast.value();
    shown.known = false;
    hash.Add(shown.look);
  }
  signedThisFrame_ = true;
}

// Picks one of four ways: a covering picture cut to its box, a picture rasterised at its shown
// size, a nine-patch, or a plain colour when there is no texture.
void UiRenderer::DrawImage(const ui::Node& n, const Image& image) {
  Color c = image.color();
  // A disabled button takes its disabled colour even while it is held.
  if (const Button* b = n.parts.button; b && b->enabled()) {
    if (!b->IsInteractable())
      c = Multiply(c, b->disabledColor());
    else if (b->isPressed())
      c = Multiply(c, b->pressedColor());
  }
  c.a *= n.alpha;
  if (c.a <= 0.001f) return;
  const SDL_FRect dst = WholePixels(ToSdl(n.screen));
  const SliceBorder b = image.border();
  // A sliced image whose borders are all zero has nothing to slice and is drawn as an ordinary
  // picture.
  const bool sliced = image.type() == ImageType::Sliced && (b.left > 0 || b.right > 0 || b.top > 0 || b.bottom > 0);
  SDL_Texture* tex = nullptr;
  if (const SpriteRef& sprite = image.sprite(); sprite && image.cover() && sprite->width > 0 && sprite->height > 0) {
    // Rasterised at the covering size, then cut to the rectangle.
    const float k = std::max(dst.w / static_cast<float>(sprite->width), dst.h / static_cast<float>(sprite->height));
    // The larger ratio makes the picture cover the box: 100 x 50 in a 100 x 100 box gets 2 and is
    // rasterised at 200 x 100, of which 50 are cut off at either side.
    const int cw = std::max(1, static_cast<int>(std::lround(sprite->width * k)));
    const int ch = std::max(1, static_cast<int>(std::lround(sprite->height * k)));
    // Asked for in white, so the colour is applied by Tint below and is not baked into the pixels.
    const TextureCache::Sized sized = textures_->GetTinted(*sprite, cw, ch, {255, 255, 255, 255});
    tex = sized.texture;
    const bool opaque = sized.opaque;
    int tw = 0, th = 0;
    if (tex && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0 && tw > 0 && th > 0) {
      Tint(tex, c);
      // Without any see-through pixel the copy can overwrite the target, which spares the software
      // renderer the blending.
      SDL_SetTextureBlendMode(tex, opaque && c.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      // A plain opaque picture (the home screen's sky) is copied from its copy in the
      // window's format, rows as they are.
      const bool plain = opaque && c.r >= 1.0f && c.g >= 1.0f && c.b >= 1.0f && c.a >= 1.0f;
      const SDL_Rect& in = sized.solidArea;
      // The window-format copy may stand for the picture only when its solid area spans the whole
      // texture; elsewhere it would lack the transparent parts.
      const bool whole = sized.solid && in.x == 0 && in.y == 0 && in.w == tw && in.h == th;
      // The texture may differ in size from what was asked, so the scale is taken from its real
      // size: asked 200, got 100, drawn at 2.
      DrawFitted(renderer_, plain && whole ? sized.solid : tex, tw, th, dst, static_cast<float>(cw) / tw,
                 static_cast<float>(ch) / th);
      return;
    }
  }
  if (const SpriteRef& sprite = image.sprite(); sprite && !sliced) {
    // Rasterised at the size it is shown (vector pictures): a plain copy, not a stretch.
    const SDL_FRect shown = image.preserveAspect() ? Fitted(dst, sprite->width, sprite->height) : dst;
    const SDL_FRect whole = WholePixels(shown);
    // The alpha is left at 255 here and applied by modulation, so a fade does not ask for a
    // differently coloured picture.
    const SDL_Color rgb{Channel(c.r), Channel(c.g), Channel(c.b), 255};
    const TextureCache::Sized t =
        textures_->GetTinted(*sprite, static_cast<int>(whole.w), static_cast<int>(whole.h), rgb);
    tex = t.texture;
    if (tex) {
      Tint(tex, t.tinted ? Color{1, 1, 1, c.a} : c);  // modulation only where the colour is not baked in
      SDL_SetTextureBlendMode(tex, t.opaque && c.a >= 1.0f ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      if (n.rotation != 0) {
        // SDL wants the rotation centre relative to the target's top-left corner, with y down.
        const SDL_FPoint centre{n.pivotScreen.x - whole.x, screenHeight_ - n.pivotScreen.y - whole.y};
        // SDL turns clockwise for positive angles while the node's rotation is counter-clockwise,
        // hence the minus.
        SDL_RenderCopyExF(renderer_, tex, nullptr, &whole, -n.rotation, &centre, SDL_FLIP_NONE);
      } else {
        // The opaque middle of a large picture (the title's badge) from its window-format copy.
        const bool plain = c.a >= 1.0f && (t.tinted || (c.r >= 1.0f && c.g >= 1.0f && c.b >= 1.0f));
        // The split copy is tried for upright, uncoloured or already tinted, fully opaque
        // pictures; when it declines, the whole texture is copied as usual.
        if (!(plain && TextureCache::CopyWithSolidMiddle(renderer_, t, whole))) SDL_RenderCopyF(renderer_, tex, nullptr, &whole);
      }
      return;
    }
  } else if (sprite) {
    // Sliced sprites are taken without a display size, because the patches are scaled separately
    // and the corners must keep their proportions.
    tex = textures_->Get(*sprite);
  }
  // Reached without a sprite, and also when no texture could be had for it.
  if (!tex) {
    // An opaque colour is written, not blended: the software renderer's blending fill costs
    // several times a plain one (the full-screen start-up cover at 1080 x 1920: 7 ms).
    const Uint8 alpha = Channel(c.a);
    SDL_SetRenderDrawBlendMode(renderer_, alpha == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, Channel(c.r), Channel(c.g), Channel(c.b), alpha);
    SDL_RenderFillRectF(renderer_, &dst);
    // Later fills, such as the toast's plain box, rely on the renderer being left in blending
    // mode.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return;
  }
  int tw = 0, th = 0;
  SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  Tint(tex, c);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  const SpriteAsset& sprite = *image.sprite();
  if (sliced) {
    // Borders are in the sprite's pixels; the texture may be rasterised at another size.
    const float texPerPx = sprite.width > 0 ? static_cast<float>(tw) / sprite.width : 1.0f;
    // A sprite 64 wide rasterised at 128 gives 2 texels per pixel, so a border of 10 reads 20
    // texels; `scale` divides by the same 2, and the border's size on screen does not depend on
    // the raster.
    const SliceBorder inTex{b.left * texPerPx, b.bottom * texPerPx, b.right * texPerPx, b.top * texPerPx};
    const float scale = image.borderScale() * n.pixelScale / texPerPx;
    // Composed once at its size (whole pixels), then one copy a frame.
    std::uint64_t key = sprite.image ? sprite.image->id : 0;
    // Fractions enter the key in steps of 1/1024, so 1.5 counts as 1536 and tiny float noise does
    // not compose the picture again.
    for (float f : {inTex.left, inTex.bottom, inTex.right, inTex.top, scale})
      key = key * 1000003u ^ static_cast<std::uint64_t>(std::lround(f * 1024.0f));
    // The target's size is part of the key, its position and colour are not: those are passed to
    // Draw separately.
    key = (key * 1000003u ^ static_cast<std::uint64_t>(dst.w)) * 1000003u ^ static_cast<std::uint64_t>(dst.h);
    const SDL_Color mod{Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)};
    const bool whole = dst.x == std::floor(dst.x) && dst.y == std::floor(dst.y) && dst.w == std::floor(dst.w) &&
                       dst.h == std::floor(dst.h);
    if (whole && composed_->Draw(key, tex, dst, mod, [&](SDL_Renderer* r, const SDL_FRect& into) {
          // Patches are composed with neutral modulation and no blending, so the texture's colour
          // and alpha arrive unchanged; the tint is given to the finished picture as `mod`. The
          // texture's own state is put back for the direct drawing below.
          SDL_SetTextureColorMod(tex, 255, 255, 255);
          SDL_SetTextureAlphaMod(tex, 255);
          SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
          DrawSliced(r, tex, tw, th, into, inTex, scale);
          SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
          Tint(tex, c);
        }))
      return;
    // Direct drawing, patch by patch, for when the composed picture could not be drawn.
    DrawSliced(renderer_, tex, tw, th, dst, inTex, scale);
    return;
  }
  if (image.preserveAspect() && tw > 0 && th > 0) {
    const float s = std::min(dst.w / tw, dst.h / th);
    const SDL_FRect fit{dst.x + (dst.w - tw * s) * 0.5f, dst.y + (dst.h - th * s) * 0.5f, tw * s, th * s};
    const SDL_FPoint centre{n.pivotScreen.x - fit.x, screenHeight_ - n.pivotScreen.y - fit.y};
    SDL_RenderCopyExF(renderer_, tex, nullptr, &fit, -n.rotation, &centre, SDL_FLIP_NONE);
    return;
  }
  if (n.rotation != 0) {
    const SDL_FPoint centre{n.pivotScreen.x - dst.x, screenHeight_ - n.pivotScreen.y - dst.y};
    SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, -n.rotation, &centre, SDL_FLIP_NONE);
  } else {
    SDL_RenderCopyF(renderer_, tex, nullptr, &dst);
  }
}

void UiRenderer::DrawRawImage(const ui::Node& n, const RawImage& raw) {
  Color c = raw.color();
  c.a *= n.alpha;
  if (c.a <= 0.001f) return;
  SDL_Texture* tex = nullptr;
  int tw = 0, th = 0;
  if (const auto& frame = raw.frame()) {
    const Picture& pic = frame->picture;
    // SDL reads width x height x 4 bytes from the buffer, so a shorter one would be read past its
    // end. The cast makes the product size_t and keeps it from overflowing an int.
    if (pic.empty() || pic.rgba.size() < static_cast<std::size_t>(pic.width) * pic.height * 4) return;
    PictureEntry& e = pictures_[raw.handle().index];
    // Pixels are uploaded when the owner, the frame object or its serial differs; a still picture
    // costs one copy a frame.
    if (!(e.owner == raw.handle()) || e.frame != frame.get() || e.serial != frame->serial || !e.texture) {
      // A texture of the right size with the same owner is kept and refilled, so a running video
      // does not create one per picture.
      if (e.texture && (e.width != pic.width || e.height != pic.height || !(e.owner == raw.handle()))) {
        SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
      }
      if (!e.texture) {
        e.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, pic.width, pic.height);
        // The entry is left without a texture, so the next frame tries again.
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
      }
      SDL_UpdateTexture(e.texture, nullptr, pic.rgba.data(), pic.width * 4);
      e.owner = raw.handle();
      // Kept for comparison; the picture is not read through this pointer later.
      e.frame = frame.get();
      e.serial = frame->serial;
      e.width = pic.width;
      e.height = pic.height;
    }
    tex = e.texture;
    tw = e.width;
    th = e.height;
  } else if (const SpriteRef& sprite = raw.sprite()) {
    tex = textures_->Get(*sprite);
    if (tex) SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
  }
  if (!tex || tw <= 0 || th <= 0) return;
  Tint(tex, c);
  const SDL_FRect dst = WholePixels(ToSdl(n.screen));
  // Starts as a stretch, and the modes below adjust it. For 1920 x 1080 in a 1080 x 1080 box the
  // scales are 0.5625 and 1: FitInside takes 0.5625 and leaves bands, FitOutside takes 1 and
  // DrawFitted cuts the sides.
  float sx = dst.w / tw, sy = dst.h / th;
  switch (raw.aspectRatio()) {
    case VideoAspectRatio::Stretch:
      break;
    case VideoAspectRatio::NoScaling:
      sx = sy = 1;
      break;
    case VideoAspectRatio::FitVertically:
      sx = sy;
      break;
    case VideoAspectRatio::FitHorizontally:
      sy = sx;
      break;
    case VideoAspectRatio::FitInside:
      sx = sy = std::min(sx, sy);
      break;
    case VideoAspectRatio::FitOutside:
      sx = sy = std::max(sx, sy);
      break;
  }
  DrawFitted(renderer_, tex, tw, th, dst, sx, sy);
}

// One open font per weight is resized and re-outlined on demand, so the returned pointer has the
// requested settings until the next call for that weight. Finish rendering with it before asking
// for another size or outline.
TTF_Font* UiRenderer::Font(bool bold, int pixelSize, int outlinePx) {
  Face& face = faces_[bold ? 1 : 0];
  if (face.font) {
    if (face.pixelSize != pixelSize) {
      if (ttf::SetFontSize(face.font, pixelSize) != 0) {
        // The remembered size is left as it was, so the next call for this size tries again.
        Log::Errorf("ui", "cannot size the UI font to {} pixels: {}", pixelSize, TTF_GetError());
        return nullptr;
      }
      face.pixelSize = pixelSize;
    }
    if (face.outlinePx != outlinePx) {
      ttf::SetFontOutline(face.font, outlinePx);
      face.outlinePx = outlinePx;
    }
    return face.font;
  }
  if (!ttfStarted_) {
    if (ttf::Init() != 0) {
      // Logged once, since a text could otherwise repeat the message frame after frame.
      if (!fontFailed_) Log::Errorf("ui", "texts cannot be drawn: {}", TTF_GetError());
      fontFailed_ = true;
      return nullptr;
    }
    ttfStarted_ = true;
  }
  TTF_Font* font = ttf::OpenFont(bold ? kFontBold : kFontRegular, pixelSize);
  if (!font) {
    if (!fontFailed_) Log::Errorf("ui", "cannot open the UI font: {}", TTF_GetError());
    fontFailed_ = true;
    return nullptr;
  }
  if (outlinePx > 0) ttf::SetFontOutline(font, outlinePx);
  face = {font, pixelSize, outlinePx};
  return font;
}

namespace {
// TTF's blended renders are ARGB8888 already; anything else is converted (the caller frees).
SDL_Surface* AsArgb(SDL_Surface* s) {
  // Null passes straight through, so a failed render can be handed in unchecked. In the conversion
  // below the source is freed even when converting fails.
  if (!s || s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return argb;
}
}  // namespace

// The text and its outline as surfaces: from the text disk cache, else rendered (and kept).
bool UiRenderer::RenderText(const std::string& text, bool bold, int pixelSize, int wrapWidth, int hAlign, int outlinePx,
                            SDL_Surface*& fill, SDL_Surface*& rim) {
  // The colour is not in the key: texts are rendered white and tinted when drawn, so a new colour
  // reuses the same render.
  const std::uint64_t key = TextDiskCache::Key(bold ? kFontBold : kFontRegular, text, pixelSize, wrapWidth, hAlign,
                                               outlinePx);
  // On a hit no font is opened, and the font library is not even started for it.
  if (TextDiskCache::Read(key, fill, rim)) return true;
  TTF_Font* font = Font(bold, pixelSize, 0);
  if (!font) return false;
  const int align = hAlign == 0   ? TTF_WRAPPED_ALIGN_LEFT
                    : hAlign == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                  : TTF_WRAPPED_ALIGN_RIGHT;
  const SDL_Color white{255, 255, 255, 255};
  // A wrapped render is as wide as the wrap width: a line that fits is rendered on its own,
  // so its surface is the text's own width.
  int lineW = 0, lineH = 0;
  const bool oneLine = text.find('\n') == std::string::npos && ttf::SizeUTF8(font, text.c_str(), &lineW, &lineH) == 0 &&
                       lineW <= wrapWidth;
  auto render = [&](TTF_Font* f) {
    if (oneLine) return AsArgb(ttf::RenderUTF8_Blended(f, text.c_str(), white));
    ttf::SetFontWrappedAlign(f, align);
    return AsArgb(ttf::RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(std::max(1, wrapWidth))));
  };
  fill = render(font);
  if (!fill) return false;
  // Must come after the fill is rendered, because this call changes the outline on the same font
  // object. If it fails, `rim` stays null and the text is drawn without an outline.
  if (outlinePx > 0)
    if (TTF_Font* outlined = Font(bold, pixelSize, outlinePx)) rim = render(outlined);
  TextDiskCache::Write(key, *fill, rim);
  return true;
}

// Turns the surfaces into textures of the current renderer. The old raster is released first, so a
// failure leaves an empty one, which DrawRaster skips.
bool UiRenderer::Rasterise(const std::string& text, bool bold, int pixelSize, int wrapWidth, int hAlign, int outlinePx,
                           Raster& out) {
  out.Free();
  ++rasterCount_;
  SDL_Surface *fill = nullptr, *rim = nullptr;
  if (!RenderText(text, bold, pixelSize, wrapWidth, hAlign, outlinePx, fill, rim)) return false;
  out.fill = SDL_CreateTextureFromSurface(renderer_, fill);
  out.width = fill->w;
  out.height = fill->h;
  SDL_FreeSurface(fill);
  if (out.fill) SDL_SetTextureBlendMode(out.fill, SDL_BLENDMODE_BLEND);
  if (rim) {
    // An outline without its fill is not wanted; its surface is freed either way.
    out.outline = out.fill ? SDL_CreateTextureFromSurface(renderer_, rim) : nullptr;
    SDL_FreeSurface(rim);
    if (out.outline) SDL_SetTextureBlendMode(out.outline, SDL_BLENDMODE_BLEND);
    out.outlinePx = outlinePx;
  }
  return out.fill != nullptr;
}

void UiRenderer::DrawRaster(const Raster& r, const Rect& box, int alignment, Color color, Color outline, float alpha) {
  if (!r.fill) return;
  const SDL_FRect area = WholePixels(ToSdl(box));
  // The free space is multiplied by 0, 0.5 or 1: a text 80 wide in a box of 200 starts at 0, 60 or
  // 120. A text larger than the box sticks out by the same rule.
  const float x = area.x + (area.w - r.width) * 0.5f * HAlign(alignment);
  const float y = area.y + (area.h - r.height) * 0.5f * VAlign(alignment);
  // The outline goes first, so that the fill covers its inner part.
  if (r.outline && outline.a > 0) {
    int ow = 0, oh = 0;
    SDL_QueryTexture(r.outline, nullptr, nullptr, &ow, &oh);
    Tint(r.outline, {outline.r, outline.g, outline.b, outline.a * alpha});
    // The outlined render is larger by the outline on every side, so it starts that much further
    // left and up to stay around the fill.
    const SDL_FRect o{std::round(x) - r.outlinePx, std::round(y) - r.outlinePx, static_cast<float>(ow),
                      static_cast<float>(oh)};
    SDL_RenderCopyF(renderer_, r.outline, nullptr, &o);
  }
  Tint(r.fill, {color.r, color.g, color.b, color.a * alpha});
  const SDL_FRect f{std::round(x), std::round(y), static_cast<float>(r.width), static_cast<float>(r.height)};
  SDL_RenderCopyF(renderer_, r.fill, nullptr, &f);
}

// Assumes that the text's size grows in step with the font's. 40 pixels, a text of 300 x 50 and a
// box of 200 x 60 give 0.667 and so 26, rounded down to stay inside. A box without area gives 1.
int UiRenderer::FittedPixels(int px, int textW, int textH, float boxW, float boxH) {
  if (textW <= 0 || textH <= 0 || (textW <= boxW && textH <= boxH)) return px;
  const float shrink = std::min(boxW / static_cast<float>(textW), boxH / static_cast<float>(textH));
  return std::clamp(static_cast<int>(std::floor(static_cast<float>(px) * shrink)), 1, px);
}

void UiRenderer::DrawText(const ui::Node& n, const Text& text) {
  if (text.text().empty() || text.color().a * n.alpha <= 0.001f) return;
  int px = static_cast<int>(std::lround(text.fontSize() * n.pixelScale));
  // Text below one pixel cannot be sized, and FittedPixels needs at least 1 for its clamp.
  if (px < 1) return;
  const int wrap = std::max(1, static_cast<int>(std::floor(n.screen.width)));
  // A visible outline gets at least one pixel, however small the canvas scale makes it.
  const int outlinePx =
      text.outline().a > 0 ? std::max(1, static_cast<int>(std::lround(text.outlineWidth() * n.pixelScale))) : 0;
  // Measured at the full size and then shrunk; a text with line breaks keeps its size and is laid
  // out by wrapping.
  if (text.bestFit() && text.text().find('\n') == std::string::npos) {
    Measure& m = measures_[text.handle().index];
    if (!(m.owner == text.handle()) || m.revision != text.revision() || m.pixelSize != px || m.bold != text.bold()) {
      int w = 0, h = 0;
      TTF_Font* font = Font(text.bold(), px, 0);
      // A failed measurement is stored as zero, and the check below then leaves the size alone.
      if (!font || ttf::SizeUTF8(font, text.text().c_str(), &w, &h) != 0) w = h = 0;
      m = {text.handle(), text.revision(), px, text.bold(), w, h};
    }
    if (m.w > 0 && m.h > 0)
      px = FittedPixels(px, m.w + 2 * outlinePx, m.h + 2 * outlinePx, n.screen.width, n.screen.height);
  }
  TextEntry& e = texts_[text.handle().index];
  if (!(e.owner == text.handle()) || e.revision != text.revision() || e.pixelSize != px || e.wrapWidth != wrap ||
      e.outlinePx != outlinePx) {
    // The settings are stored before rasterising, so a text that fails is not tried again until
    // one of them changes. Colour and alpha are not compared, as they are applied at drawing time.
    e.owner = text.handle();
    e.revision = text.revision();
    e.pixelSize = px;
    e.wrapWidth = wrap;
    e.outlinePx = outlinePx;
    Rasterise(text.text(), text.bold(), px, wrap, HAlign(static_cast<int>(text.alignment())), outlinePx, e.raster);
  }
  DrawRaster(e.raster, n.screen, static_cast<int>(text.alignment()), text.color(), text.outline(), n.alpha);
  // Where it went, for telling which pixels a later change of the box's place touches.
  const SDL_FRect area = WholePixels(ToSdl(n.screen));
  // Repeats DrawRaster's arithmetic and must stay in step with it, or Bounds would report the
  // wrong pixels.
  const int alignment = static_cast<int>(text.alignment());
  const float x = std::round(area.x + (area.w - e.raster.width) * 0.5f * HAlign(alignment));
  const float y = std::round(area.y + (area.h - e.raster.height) * 0.5f * VAlign(alignment));
  int ow = e.raster.width, oh = e.raster.height;
  if (e.raster.outline) SDL_QueryTexture(e.raster.outline, nullptr, nullptr, &ow, &oh);
  const int rim = e.raster.outline ? e.raster.outlinePx : 0;
  // With an outline of 2, a raster 100 wide placed 20 into the box is recorded as starting at 18
  // and 104 wide.
  e.placed = {static_cast<int>(x - area.x) - rim, static_cast<int>(y - area.y) - rim,
              std::max(e.raster.width + 2 * rim, ow), std::max(e.raster.height + 2 * rim, oh)};
  // Bounds uses the placement while this key still matches.
  e.placedFor = TextPlacementKey(n, text);
}

void UiRenderer::DrawToast() {
  if (!Toast::IsShowing()) return;
  const float alpha = Toast::Opacity();
  const Vec2 screen = ui::ScreenSize();
  // On a 1080 x 1920 screen the factor is 1 and the toast's constants are plain pixels.
  const float k = CanvasScaler::ScaleFactor({1080, 1920}, 0.5f, screen.x, screen.y);
  const int px = std::max(1, static_cast<int>(std::lround(kToastFontSize * k)));
  if (toastText_ != Toast::text() || toastPixelSize_ != px) {
    toastText_ = Toast::text();
    toastPixelSize_ = px;
    // The second limit leaves room for the padding, so the pill does not grow wider than the
    // screen: at 1080 it is 1080 - 112 = 968, and the 900 wins.
    const int wrap = static_cast<int>(std::min(kToastMaxWidth * k, screen.x - 2 * kToastPadX * k));
    Rasterise(toastText_, false, px, wrap, 1, 0, toastRaster_);
  }
  if (!toastRaster_.fill) return;
  const float w = toastRaster_.width + 2 * kToastPadX * k, h = toastRaster_.height + 2 * kToastPadY * k;
  // The position counts from the bottom with y up; ToSdl flips it, so a pill 100 high on a 1920
  // screen has its top at 1590.
  const Rect pill{(screen.x - w) * 0.5f, kToastBottom * k, w, h};
  const SDL_FRect dst = ToSdl(pill);
  if (!toastSpriteTried_) {
    // Set before loading, so a missing sprite is looked for once per bound renderer and not in
    // every frame.
    toastSpriteTried_ = true;
    std::string error;
    toastSprite_ = Sprites::Load(kToastSprite, &error);  // without it the pill is a plain dark box
  }
  SDL_Texture* tex = toastSprite_ ? textures_->Get(*toastSprite_) : nullptr;
  if (tex) {
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    Tint(tex, {1, 1, 1, alpha});
    const float half = th * 0.5f;  // round ends: slice at half the height
    // The scale maps the texture's height to the pill's: 64 texels on a pill 128 high give 2, so
    // each end of 32 texels becomes 64 wide, half the pill's height. With no top or bottom border,
    // the one row fills the height.
    DrawSliced(renderer_, tex, tw, th, dst, {half, 0, half, 0}, h / th);
  } else {
    SDL_SetRenderDrawColor(renderer_, 20, 20, 20, Channel(0.85f * alpha));
    SDL_RenderFillRectF(renderer_, &dst);
  }
  DrawRaster(toastRaster_, pill, static_cast<int>(TextAnchor::MiddleCenter), Color::White(), {}, alpha);
}

// Runs after drawing and drops what belongs to destroyed objects. Hidden or disabled ones still
// resolve and keep their entries, so showing them again needs no new render.
void UiRenderer::Sweep() {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (!ObjectRegistry::Resolve(it->second.owner)) {
      // Erasing the entry does not release the textures by itself, so they are freed first; erase
      // then returns the next valid position.
      it->second.raster.Free();
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(measures_, [](const auto& m) { return !ObjectRegistry::Resolve(m.second.owner); });
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (!ObjectRegistry::Resolve(it->second.owner)) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace tw

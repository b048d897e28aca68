// The user-interface toolkit on the scene tree: screen-space canvases with a scaler, anchored
// rectangles, images (plain or 9-sliced), raw images, texts, buttons with click actions,
// canvas groups, grid layouts, scroll views and the toast.
//
// Units. A canvas measures its rectangles in canvas units: screen pixels divided by the
// canvas's scale factor, so a 1080 x 1920 reference layout fills any phone screen. y goes
// up and (0, 0) is the canvas's lower-left corner. Screen rectangles are in pixels with the
// same orientation (origin bottom-left, y up), like Input::mousePosition().
//
// A UI object's Transform still counts: its localPosition (x, y) moves the rectangle by that
// many canvas units, its localScale scales the rectangle and its children about the pivot, and
// its z rotation turns the object's own picture about the pivot (children are not turned).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields.h"
#include "platform/math.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/video.h"

namespace tw {

// An axis-aligned rectangle: (x, y) is its lower-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

// Where a text block or a grid's cells sit inside their rectangle. Scene data names them
// "UpperLeft" .. "LowerRight"; "Center" is MiddleCenter.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

template <>
struct FieldCodec<TextAnchor> {
  static bool Read(const Json& j, TextAnchor& out, LoadContext&, std::string& err);
};

// ---------------------------------------------------------------------------------------
// Canvas and scaler

// The root of a screen-space overlay. Root canvases are drawn after the world, lowest
// sortingOrder first (equal orders in the order they were enabled); inside one canvas the
// hierarchy draws in order, so later siblings are on top. A canvas under another canvas is
// part of its parent's drawing.
class Canvas : public Component {
  TW_COMPONENT(Canvas)
 public:
  int sortingOrder() const { return sortingOrder_; }
  void SetSortingOrder(int order) { sortingOrder_ = order; }
  // Screen pixels per canvas unit: the CanvasScaler's factor on the same object, else 1.
  float scaleFactor() const;
  // The canvas's size in canvas units (the screen size over scaleFactor()).
  Vec2 size() const;
  bool isRootCanvas() const;

  // Enabled root and nested canvases, in the order they were enabled.
  static const std::vector<Canvas*>& All();

  static void DeclareFields(FieldList<Canvas>& f) { f.field("sortingOrder", &Canvas::sortingOrder_); }

 protected:
  // Runs each time the canvas becomes active: it joins the list of drawn canvases.
  void OnEnable() override;
  // Runs when the canvas is deactivated or disabled: it is no longer drawn nor clicked.
  void OnDisable() override;

 private:
  int sortingOrder_ = 0;
};

// Scales a canvas with the screen. The factor is
//   exp2(lerp(log2(w / refW), log2(h / refH), match)),
// so match 0 follows the width, 1 follows the height and values between blend the two in
// log space (a screen twice as wide and half as tall keeps factor 1 at match 0.5).
class CanvasScaler : public Component {
  TW_COMPONENT(CanvasScaler)
 public:
  Vec2 referenceResolution() const { return referenceResolution_; }
  void SetReferenceResolution(Vec2 r) { referenceResolution_ = r; }
  float matchWidthOrHeight() const { return matchWidthOrHeight_; }
  void SetMatchWidthOrHeight(float match) { matchWidthOrHeight_ = Mathf::Clamp01(match); }
  // The factor for a screen of `width` x `height` pixels.
  float ScaleFactorFor(float width, float height) const {
    return ScaleFactor(referenceResolution_, matchWidthOrHeight_, width, height);
  }
  static float ScaleFactor(Vec2 referenceResolution, float match, float width, float height);

  static void DeclareFields(FieldList<CanvasScaler>& f) {
    f.field("referenceResolution", &CanvasScaler::referenceResolution_)
        .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight_);
  }

 private:
  Vec2 referenceResolution_{1080, 1920};
  float matchWidthOrHeight_ = 0;
};

// ---------------------------------------------------------------------------------------
// Rectangles

// Places a UI object inside its parent's rectangle. The anchors are fractions of the parent
// rectangle (equal anchors pin a point; different anchors stretch), sizeDelta is the size
// beyond the anchored span, and anchoredPosition moves the pivot away from the anchors'
// reference point, all in canvas units. An object under a canvas without a RectTransform
// fills its parent's rectangle.
class RectTransform : public Component {
  TW_COMPONENT(RectTransform)
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  Vec2 anchorMax() const { return anchorMax_; }
  Vec2 pivot() const { return pivot_; }
  Vec2 anchoredPosition() const { return anchoredPosition_; }
  Vec2 sizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vec2 v) { anchorMin_ = v; }
  void SetAnchorMax(Vec2 v) { anchorMax_ = v; }
  void SetPivot(Vec2 v) { pivot_ = v; }
  void SetAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
  void SetSizeDelta(Vec2 v) { sizeDelta_ = v; }

  // The rectangle in the object's own space, canvas units, relative to the pivot: x and y
  // are -pivot * size. Scales of this object and its parents are not applied.
  Rect rect() const;
  // The rectangle in canvas units of its root canvas, with every scale applied.
  Rect CanvasRect() const;
  // The same in screen pixels (origin bottom-left, y up). Empty when not under a canvas.
  Rect ScreenRect() const;

  static void DeclareFields(FieldList<RectTransform>& f) {
    f.field("anchorMin", &RectTransform::anchorMin_)
        .field("anchorMax", &RectTransform::anchorMax_)
        .field("pivot", &RectTransform::pivot_);
    f.field("anchoredPosition", &RectTransform::anchoredPosition_).field("sizeDelta", &RectTransform::sizeDelta_);
  }

 private:
  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 anchoredPosition_{};
  Vec2 sizeDelta_{100, 100};
};

// ---------------------------------------------------------------------------------------
// Graphics

// How an Image fills its rectangle (scene field "imageType", since "type" names the
// component): stretched whole, or as 9 slices whose corners keep their size ("border":
// left, bottom, right, top in sprite pixels).
enum class ImageType { Simple, Sliced };
template <>
struct FieldCodec<ImageType> {
  static bool Read(const Json& j, ImageType& out, LoadContext&, std::string& err);
};

// Slice widths of a 9-slice image in sprite pixels. Scene data: [left, bottom, right, top]
// or one number for all four.
struct SliceBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
  constexpr bool operator==(const SliceBorder&) const = default;
};
template <>
struct FieldCodec<SliceBorder> {
  static bool Read(const Json& j, SliceBorder& out, LoadContext&, std::string& err);
};

// A sprite drawn into the rectangle, tinted by `color`. Without a sprite it is a plain
// rectangle of `color` (backgrounds, darkening layers). A raycast-target image catches the
// pointer, so clicks do not pass through it to what lies below.
class Image : public Component {
  TW_COMPONENT(Image)
 public:
  const SpriteRef& sprite() const { return sprite_; }
  void SetSprite(const SpriteRef& sprite) { sprite_ = sprite; }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  bool preserveAspect() const { return preserveAspect_; }
  void SetPreserveAspect(bool v) { preserveAspect_ = v; }
  // The sprite keeps its shape and covers the whole rectangle, cut at two opposite sides
  // (backgrounds: a round moon stays round on a screen of any shape). Wins over
  // preserveAspect, which fits the sprite inside instead.
  bool cover() const { return cover_; }
  void SetCover(bool v) { cover_ = v; }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool v) { raycastTarget_ = v; }
  ImageType type() const { return type_; }
  void SetType(ImageType t) { type_ = t; }
  SliceBorder border() const { return border_; }
  void SetBorder(SliceBorder b) { border_ = b; }
  // Canvas units per sprite pixel of the slice borders (1: a 40 px border is 40 units).
  float borderScale() const { return borderScale_; }

  static void DeclareFields(FieldList<Image>& f) {
    f.field("sprite", &Image::sprite_).field("color", &Image::color_).field("preserveAspect", &Image::preserveAspect_);
    f.field("raycastTarget", &Image::raycastTarget_)
        .field("imageType", &Image::type_)
        .field("border", &Image::border_)
        .field("borderScale", &Image::borderScale_)
        .field("cover", &Image::cover_);
  }

 private:
  SpriteRef sprite_;
  Color color_ = Color::White();
  bool preserveAspect_ = false;
  bool cover_ = false;
  bool raycastTarget_ = true;
  ImageType type_ = ImageType::Simple;
  SliceBorder border_;
  float borderScale_ = 1;
};

// A picture drawn into the rectangle, tinted by `color`, fitted by aspectRatio (stretched by
// default). Its source is one of: a sprite (scene data "texture": an asset path, checked at
// load), a file loaded at first draw (SetTexture(path): an asset path or an absolute path,
// such as a downloaded picture), pixels in memory (SetPicture) or a live frame that a
// VideoPlayer keeps updating (SetFrame). Setting one source clears the others.
class RawImage : public Component {
  TW_COMPONENT(RawImage)
 public:
  // The sprite shown, loading a path set with SetTexture(path) on first call (nullptr when
  // the file is missing; that is logged once).
  const SpriteRef& sprite() const;
  // The path of the sprite source ("" for pictures and frames).
  std::string texture() const;
  void SetTexture(std::string path);
  void SetTexture(SpriteRef sprite);
  void SetPicture(const Picture& picture);
  void SetFrame(std::shared_ptr<const VideoFrame> frame);
  const std::shared_ptr<const VideoFrame>& frame() const { return frame_; }
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool v) { raycastTarget_ = v; }
  VideoAspectRatio aspectRatio() const { return aspectRatio_; }
  void SetAspectRatio(VideoAspectRatio a) { aspectRatio_ = a; }

  static void DeclareFields(FieldList<RawImage>& f) {
    f.field("texture", &RawImage::sprite_)
        .field("color", &RawImage::color_)
        .field("raycastTarget", &RawImage::raycastTarget_);
    f.field("aspectRatio", &RawImage::aspectRatio_);
  }

 private:
  mutable SpriteRef sprite_;
  mutable std::string pendingPath_;  // set by SetTexture(path), loaded by sprite()
  std::shared_ptr<const VideoFrame> frame_;
  Color color_ = Color::White();
  bool raycastTarget_ = true;
  VideoAspectRatio aspectRatio_ = VideoAspectRatio::Stretch;
};

// A label in the rectangle, wrapped at its width and placed by `alignment`. fontSize is in
// canvas units (pixels at the reference resolution). "outline" draws a rim of that colour
// (a transparent colour, the default, draws none). Texts do not catch the pointer unless
// raycastTarget is set. The renderer rasterises the text again only when it changes.
class Text : public Component {
  TW_COMPONENT(Text)
 public:
  const std::string& text() const { return text_; }
  void SetText(std::string_view t);
  int fontSize() const { return fontSize_; }
  void SetFontSize(int size);
  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  TextAnchor alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a);
  bool bold() const { return bold_; }
  void SetBold(bool b);
  Color outline() const { return outline_; }
  void SetOutline(Color c) { outline_ = c; }
  float outlineWidth() const { return outlineWidth_; }
  bool raycastTarget() const { return raycastTarget_; }
  void SetRaycastTarget(bool v) { raycastTarget_ = v; }
  // A one-line text drawn smaller than fontSize where it would not fit its rectangle (its
  // outline included): a label that must stay inside a button on every screen shape.
  bool bestFit() const { return bestFit_; }
  void SetBestFit(bool v) { bestFit_ = v; }
  // Bumped by every change that needs the text rasterised again (not by colour changes).
  std::uint32_t revision() const { return revision_; }

  static void DeclareFields(FieldList<Text>& f) {
    f.field("text", &Text::text_)
        .field("fontSize", &Text::fontSize_)
        .field("color", &Text::color_)
        .field("alignment", &Text::alignment_);
    f.field("bold", &Text::bold_)
        .field("outline", &Text::outline_)
        .field("outlineWidth", &Text::outlineWidth_)
        .field("raycastTarget", &Text::raycastTarget_)
        .field("bestFit", &Text::bestFit_);
  }

 private:
  std::string text_;
  int fontSize_ = 40;
  Color color_{0.2f, 0.2f, 0.2f, 1};
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  bool bold_ = false;
  Color outline_{0, 0, 0, 0};
  float outlineWidth_ = 3;  // canvas units
  bool raycastTarget_ = false;
  bool bestFit_ = false;
  std::uint32_t revision_ = 1;
};

// ---------------------------------------------------------------------------------------
// Buttons

// One click action from scene data: {"target": "@/Path", "component": "GameManager",
// "operation": "OnPause", "arg": 20 | 1.5 | true | "text" | "@/Path"}. The component type,
// the operation and the kind of the argument are checked when the scene loads.
struct ButtonAction {
  Ref<GameObject> target;
  std::string component;
  std::string operation;
  OperationArg arg;
  const ComponentType* type = nullptr;  // the registered type named by `component`
  const OperationInfo* info = nullptr;  // its operation named by `operation`
};

// What a button does when clicked: the scene's actions in order, then the listeners that
// code added. Copies (Instantiate) keep the scene's actions, not the code listeners.
class ButtonClickedEvent {
 public:
  ButtonClickedEvent() = default;
  ButtonClickedEvent(const ButtonClickedEvent& o) : actions_(o.actions_) {}
  ButtonClickedEvent& operator=(const ButtonClickedEvent& o) {
    actions_ = o.actions_;
    listeners_.clear();
    return *this;
  }

  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  // Removes the code listeners; the scene's actions stay.
  void RemoveAllListeners() { listeners_.clear(); }
  void Invoke() const;
  int persistentCount() const { return static_cast<int>(actions_.size()); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }
  const std::vector<ButtonAction>& actions() const { return actions_; }
  std::vector<ButtonAction>& actions() { return actions_; }

 private:
  std::vector<ButtonAction> actions_;
  std::vector<std::function<void()>> listeners_;
};

template <>
struct FieldCodec<ButtonClickedEvent> {
  static bool Read(const Json& j, ButtonClickedEvent& out, LoadContext& ctx, std::string& err);
  static void Remap(ButtonClickedEvent& e, const RemapTable& table);
};

// A clickable control. A press that starts on the button and is released over it clicks,
// when the button is interactable and every CanvasGroup above it allows interaction. While
// held it shows its pressed look: the Image on its object tinted by pressedColor and the
// whole button scaled by pressedScale; a non-interactable button is tinted disabledColor.
class Button : public Component {
  TW_COMPONENT(Button)
 public:
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  ButtonClickedEvent& onClick() { return onClick_; }
  const ButtonClickedEvent& onClick() const { return onClick_; }
  // Interactable itself, enabled, active, and no CanvasGroup above forbids interaction.
  bool IsInteractable() const;
  // True while a press that began on this button is held over it.
  bool isPressed() const { return pressed_; }
  Color pressedColor() const { return pressedColor_; }
  Color disabledColor() const { return disabledColor_; }
  float pressedScale() const { return pressedScale_; }

  static void DeclareFields(FieldList<Button>& f) {
    f.field("interactable", &Button::interactable_)
        .field("onClick", &Button::onClick_)
        .field("pressedColor", &Button::pressedColor_);
    f.field("disabledColor", &Button::disabledColor_).field("pressedScale", &Button::pressedScale_);
  }

 private:
  friend class UiSystem;
  bool interactable_ = true;
  ButtonClickedEvent onClick_;
  Color pressedColor_{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor_{0.78f, 0.78f, 0.78f, 0.5f};
  float pressedScale_ = 0.95f;
  bool pressed_ = false;
};

// ---------------------------------------------------------------------------------------
// Groups, layout and scrolling

// Fades and locks a whole panel: alpha multiplies the opacity of everything below (and of
// nested groups); interactable false makes every button below unclickable (they still
// catch the pointer); blocksRaycasts false lets the pointer pass through everything below.
class CanvasGroup : public Component {
  TW_COMPONENT(CanvasGroup)
 public:
  float alpha() const { return alpha_; }
  void SetAlpha(float a) { alpha_ = Mathf::Clamp01(a); }
  bool interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void SetBlocksRaycasts(bool v) { blocksRaycasts_ = v; }

  static void DeclareFields(FieldList<CanvasGroup>& f) {
    f.field("alpha", &CanvasGroup::alpha_)
        .field("interactable", &CanvasGroup::interactable_)
        .field("blocksRaycasts", &CanvasGroup::blocksRaycasts_);
  }

 private:
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
};

// Fades `group`'s alpha from its current value to `to` over `seconds` (game time unless the
// builder's setIgnoreTimeScale(true) is chained). The tween ends with the group.
TweenBuilder FadeCanvasGroup(CanvasGroup& group, float to, float seconds);

// Inner margins of a layout in canvas units. Scene data: [left, right, top, bottom].
struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
  constexpr bool operator==(const RectOffset&) const = default;
};
template <>
struct FieldCodec<RectOffset> {
  static bool Read(const Json& j, RectOffset& out, LoadContext&, std::string& err);
};

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };
enum class GridCorner { UpperLeft, UpperRight, LowerLeft, LowerRight };
enum class GridAxis { Horizontal, Vertical };
template <>
struct FieldCodec<GridConstraint> {
  static bool Read(const Json& j, GridConstraint& out, LoadContext&, std::string& err);
};
template <>
struct FieldCodec<GridCorner> {
  static bool Read(const Json& j, GridCorner& out, LoadContext&, std::string& err);
};
template <>
struct FieldCodec<GridAxis> {
  static bool Read(const Json& j, GridAxis& out, LoadContext&, std::string& err);
};

// Arranges the active children in a grid of equal cells. Flexible fits as many columns as
// the width allows; FixedColumnCount / FixedRowCount fix one count to constraintCount. Cells
// fill from startCorner along startAxis; the block of cells sits in the padded rectangle by
// childAlignment. Each laid-out child gets size
// cellSize, with anchors at the upper left (its pivot is kept). The layout is applied every
// frame before pointer routing and drawing, and by SetLayout() on demand.
class GridLayoutGroup : public Component {
  TW_COMPONENT(GridLayoutGroup)
 public:
  Vec2 cellSize() const { return cellSize_; }
  void SetCellSize(Vec2 v) { cellSize_ = v; }
  Vec2 spacing() const { return spacing_; }
  void SetSpacing(Vec2 v) { spacing_ = v; }
  GridConstraint constraint() const { return constraint_; }
  void SetConstraint(GridConstraint c) { constraint_ = c; }
  int constraintCount() const { return constraintCount_; }
  void SetConstraintCount(int n) { constraintCount_ = n < 1 ? 1 : n; }
  GridCorner startCorner() const { return startCorner_; }
  GridAxis startAxis() const { return startAxis_; }
  TextAnchor childAlignment() const { return childAlignment_; }
  RectOffset padding() const { return padding_; }

  // Positions the active children now.
  void SetLayout();
  // Columns and rows the current children and rectangle give.
  void CellCounts(int childCount, int& columns, int& rows) const;

  // Every enabled grid (laid out by the UI system each frame).
  static const std::vector<GridLayoutGroup*>& All();

  static void DeclareFields(FieldList<GridLayoutGroup>& f) {
    f.field("cellSize", &GridLayoutGroup::cellSize_)
        .field("spacing", &GridLayoutGroup::spacing_)
        .field("constraint", &GridLayoutGroup::constraint_);
    f.field("constraintCount", &GridLayoutGroup::constraintCount_).field("startCorner", &GridLayoutGroup::startCorner_);
    f.field("startAxis", &GridLayoutGroup::startAxis_)
        .field("childAlignment", &GridLayoutGroup::childAlignment_)
        .field("padding", &GridLayoutGroup::padding_);
  }

 protected:
  // Runs each time the grid becomes active: the UI system lays it out every frame from now on.
  void OnEnable() override;
  // Runs when the grid is deactivated or disabled: its children keep their last places.
  void OnDisable() override;
  // Runs before the first Update: the children are placed before anyone reads their rects.
  void Start() override { SetLayout(); }

 private:
  Vec2 cellSize_{100, 100};
  Vec2 spacing_{};
  GridConstraint constraint_ = GridConstraint::Flexible;
  int constraintCount_ = 2;
  GridCorner startCorner_ = GridCorner::UpperLeft;
  GridAxis startAxis_ = GridAxis::Horizontal;
  TextAnchor childAlignment_ = TextAnchor::UpperLeft;
  RectOffset padding_;
};

// A scroll view: its own rectangle is the viewport (drawing and clicks are clipped to it),
// `content` is the moving rectangle. Dragging the pointer that started inside the viewport
// moves the content along the enabled axes, clamped so the content never leaves a gap at
// an edge (content smaller than the viewport stays at its top / left). A drag that moves
// more than a few pixels cancels the click of the button it started on.
class ScrollRect : public Component {
  TW_COMPONENT(ScrollRect)
 public:
  RectTransform* content() const { return content_.get(); }
  void SetContent(RectTransform* c) { content_ = c; }
  bool horizontal() const { return horizontal_; }
  bool vertical() const { return vertical_; }
  // Moves the content by `delta` canvas units along the enabled axes, then clamps it.
  void ScrollBy(Vec2 delta);
  // Pulls the content back inside the limits (after its size changed).
  void Clamp();

  static void DeclareFields(FieldList<ScrollRect>& f) {
    f.field("content", &ScrollRect::content_)
        .field("horizontal", &ScrollRect::horizontal_)
        .field("vertical", &ScrollRect::vertical_);
  }

 private:
  Ref<RectTransform> content_;
  bool horizontal_ = false;
  bool vertical_ = true;
};

// ---------------------------------------------------------------------------------------
// Toast

// A short message in a dark pill at the bottom centre of the screen, over everything. One
// at a time: a new message replaces the one showing. It fades in and out and lasts its
// seconds of real time (so it also runs while the game is paused).
class Toast {
 public:
  static constexpr float kShort = 2.0f;  // seconds
  static constexpr float kLong = 3.5f;   // seconds
  static void Show(std::string_view text, float seconds);
  static void Hide();
  static bool IsShowing();
  static const std::string& text();
  // Opacity now, 0..1 (fade in over the first 0.25 s, out over the last 0.25 s).
  static float Opacity();
};

// ---------------------------------------------------------------------------------------
// Pointer routing

// One frame's primary pointer: pressed this frame, held, released this frame, and where (screen
// pixels, origin bottom-left, y up).
struct PointerSample {
  bool down = false;
  bool held = false;
  bool up = false;
  Vec2 position;
};

class UiSystem {
 public:
  // Routes this frame's primary pointer (from Input) to the UI. The app calls it once per
  // frame after polling input and before the world's frame, so clicks run before Update.
  static void ProcessPointer();
  // The same with an explicit sample (scripted input and tests).
  static void ProcessPointer(const PointerSample& pointer);

  // True when the last routed pointer position is over a UI element that catches it.
  static bool IsPointerOverUi();
  static bool IsPointerOverUi(Vec2 screenPosition);
  // The object that catches the pointer at this screen position (an element with a raycast
  // target, or a button or scroll view without a picture of its own), nullptr when none.
  static GameObject* Raycast(Vec2 screenPosition);
  // The centre of a UI object's rectangle in screen pixels (y up). False when the object is
  // not active under an enabled canvas.
  static bool ScreenCentreOf(const GameObject& object, Vec2& out);

  // Lays out every grid now (the pointer routing and the renderer call it each frame).
  static void UpdateLayout();
  // Forgets the pressed button and any drag (a scene change or a test's fresh start).
  static void Reset();
  // The button the current press started on, if any.
  static Button* pressedButton();

 private:
  static void SetPressed(Button* button, bool pressed);
};

}  // namespace tw

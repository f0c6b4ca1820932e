#pragma once
// A retained UI model: canvases, rect transforms, texts, images, buttons, sliders, toggles,
// scroll views, canvas groups, and the pointer routing between them. Nothing here draws; a
// renderer asks BuildDrawList for what to show, where (screen pixels) and in which order.
//
// Coordinates: screen pixels with the origin at the bottom left and y up (as in
// Camera::ScreenPointToRay); input with a top-left origin converts with y = height - y.
// Inside a canvas everything is in canvas units: screen pixels divided by the canvas's scale.
//
// UI elements are components on scene objects, so they live and die with their objects and
// scenes. The hierarchy gives the draw order: parents before children, siblings in order, and
// canvases by sortingOrder. Raycasts see the same order backwards: the last drawn is on top.
//
// Sections: basic types · layout components · graphics · rich text · selectables · scrolling and
// layout groups · drawing and pointer routing · prefabs and orientation paths.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/world.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

// ---------------------------------------------------------------- basic types

using engine::Vec2;  // the engine's one 2-D vector

/// Linear RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr bool operator==(const Color&) const = default;
  /// "#RRGGBB" or "#RRGGBBAA"; false (and `out` untouched) for anything else.
  static bool FromHex(std::string_view text, Color& out);
  template <class V>
  void Fields(V& v) {
    v("r", r);
    v("g", g);
    v("b", b);
    v("a", a);
  }
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vec2 center() const { return {x + width / 2, y + height / 2}; }
  constexpr bool Contains(Vec2 p) const {
    return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax();
  }
  constexpr bool operator==(const Rect&) const = default;
};

/// A 2D affine map: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  constexpr Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  constexpr Affine2 operator*(const Affine2& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  /// False when the map squashes everything onto a line (a scale of 0).
  bool Invert(Affine2& out) const;
  static Affine2 TRS(Vec2 translation, float degrees, Vec2 scale);
};

class Canvas;
class RectTransform;
class Graphic;

// ---------------------------------------------------------------- layout components

/// Where an element sits in its parent's rect. The anchors are fractions of the parent's rect
/// (0,0 bottom left, 1,1 top right); equal anchors pin a point, different ones stretch. The
/// pivot is a fraction of the element's own rect, the point that `anchoredPosition` places
/// relative to the anchors and that scale and rotation turn around. The object's Transform adds
/// its local scale (x, y) and its rotation about z; its local position is not used.
class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition;
  Vec2 sizeDelta{100, 100};  // the size when the anchors meet; added to the anchor span else

  void SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
  }
  /// Fills the parent's rect.
  void Stretch();

  // Results of the last layout pass (LayoutCanvases, BuildDrawList or a pointer event).
  /// The element's rect in its own units, relative to its pivot.
  const Rect& rect() const { return rect_; }
  /// From the element's own units to screen pixels.
  const Affine2& toScreen() const { return toScreen_; }
  /// The corners in screen pixels: bottom left, top left, top right, bottom right.
  std::array<Vec2, 4> ScreenCorners() const;
  /// The smallest screen rect holding the corners.
  Rect ScreenRect() const;
  bool ContainsScreenPoint(Vec2 screenPoint) const;
  /// Where the pivot sits in the parent's units (relative to the parent's pivot).
  Vec2 localPivotPosition() const { return pivotInParent_; }

  template <class V>
  void Fields(V& v) {
    v("anchorMin", anchorMin);
    v("anchorMax", anchorMax);
    v("pivot", pivot);
    v("anchoredPosition", anchoredPosition);
    v("sizeDelta", sizeDelta);
  }

 private:
  friend struct LayoutPass;
  friend class ScrollRect;
  Rect rect_;
  Affine2 toScreen_;
  Vec2 pivotInParent_;
};

enum class ScaleMode : uint8_t {
  ConstantPixelSize,    // canvas units are pixels times scaleFactor
  ScaleWithScreenSize,  // scaled towards referenceResolution
};

/// A screen-space root. Its rect is the whole screen in canvas units.
class Canvas : public Component {
 public:
  int sortingOrder = 0;  // higher draws later, on top
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  Vec2 referenceResolution{1920, 1080};
  /// 0 follows the width, 1 the height, between blends them (in log space, so halfway between
  /// twice as wide and as high is the geometric mean).
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1;  // for ConstantPixelSize

  /// Canvas scale for a screen of that many pixels; always above 0.
  float ScaleFor(Vec2 screenPixels) const;
  /// From the last layout: the scale and the canvas size in canvas units.
  float scale() const { return scale_; }
  Vec2 size() const { return size_; }

  /// The live root canvases of a world in draw order (sortingOrder, then the order they became
  /// live). Canvases under another canvas are plain containers.
  static std::vector<Canvas*> RootCanvases(const World& world);

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("sortingOrder", sortingOrder);
    v("scaleMode", scaleMode);
    v("referenceResolution", referenceResolution);
    v("matchWidthOrHeight", matchWidthOrHeight);
    v("scaleFactor", scaleFactor);
  }

 private:
  friend struct LayoutPass;
  float scale_ = 1;
  Vec2 size_;
  uint64_t liveSerial_ = 0;
};

/// Fades and disables the elements below it. Its values multiply (alpha) or combine (and) with
/// the groups above unless `ignoreParentGroups`.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;  // false lets pointers through to what lies below
  bool ignoreParentGroups = false;

  template <class V>
  void Fields(V& v) {
    v("alpha", alpha);
    v("interactable", interactable);
    v("blocksRaycasts", blocksRaycasts);
    v("ignoreParentGroups", ignoreParentGroups);
  }
};

/// What the canvas groups above an object (and on it) allow.
struct GroupState {
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
};
GroupState GroupStateOf(const GameObject& object);

/// Clips the drawing and raycasts of everything below it to its rect.
class RectMask : public Component {};

// ---------------------------------------------------------------- graphics

class Graphic : public Component {
 public:
  Color color;
  bool raycastTarget = true;  // false: pointers pass through this graphic

 protected:
  template <class V>
  void GraphicFields(V& v) {
    v("color", color);
    v("raycastTarget", raycastTarget);
  }
};

enum class ImageType : uint8_t { Simple, Sliced, Filled };
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };

/// The edges of a sliced sprite that keep their size, in texture pixels.
struct SpriteBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
  constexpr bool operator==(const SpriteBorder&) const = default;
  template <class V>
  void Fields(V& v) {
    v("left", left);
    v("bottom", bottom);
    v("right", right);
    v("top", top);
  }
};

/// A part of an atlas texture in pixels, x and y from its top-left corner; a width or height of
/// 0 takes the whole texture.
struct SpriteRect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const SpriteRect&) const = default;
  template <class V>
  void Fields(V& v) {
    v("x", x);
    v("y", y);
    v("width", width);
    v("height", height);
  }
};

class Image : public Graphic {
 public:
  std::string sprite;       // resource path of the texture; empty draws a plain rect in `color`
  SpriteRect spriteRect;    // the sprite's part of an atlas texture
  SpriteBorder border;      // Sliced: corners and edges that keep their size
  float pixelsPerUnit = 1;  // Sliced: texture pixels per UI unit of the borders, > 0
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial: 0 bottom, 1 right, 2 top,
  /// 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;  // the renderer fits the sprite inside the rect

  /// 0..1; only Filled images use it.
  float fillAmount() const;
  /// Clamped to 0..1; a value that is not a number gives 0.
  void SetFillAmount(float amount);

  template <class V>
  void Fields(V& v) {
    GraphicFields(v);
    v("sprite", sprite);
    v("spriteRect", spriteRect);
    v("border", border);
    v("pixelsPerUnit", pixelsPerUnit);
    v("imageType", type);  // "type" names the component in a prefab entry
    v("fillMethod", fillMethod);
    v("fillAmount", fillAmount_);
    v("fillOrigin", fillOrigin);
    v("fillClockwise", fillClockwise);
    v("preserveAspect", preserveAspect);
  }

 private:
  float fillAmount_ = 1;
};

// ---------------------------------------------------------------- rich text

enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
enum class FontStyle : uint8_t { Normal, Bold, Italic, BoldItalic };

/// A stretch of text in one style.
struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  Color color;
  float fontSize = 14;
  bool operator==(const TextRun&) const = default;
};

/// Splits text with <b>, <i>, <color=#RRGGBB[AA]|name> and <size=N> tags (closed by </b>, </i>,
/// </color>, </size>) into runs that start from `base`. A tag that is unknown, has a bad value or
/// has no partner is kept as literal text. Adjacent runs of one style are merged.
std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base);

class Text : public Graphic {
 public:
  std::string text;
  std::string font;     // resource path; empty is the renderer's default font
  float fontSize = 14;  // canvas units
  FontStyle fontStyle = FontStyle::Normal;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wrap = true;  // wrap at the rect's width; else overflow it
  float lineSpacing = 1;

  /// The text in runs, parsed again only when text or base style changed.
  const std::vector<TextRun>& runs() const;
  /// The text without markup.
  std::string PlainText() const;

  template <class V>
  void Fields(V& v) {
    GraphicFields(v);
    v("text", text);
    v("font", font);
    v("fontSize", fontSize);
    v("fontStyle", fontStyle);
    v("alignment", alignment);
    v("richText", richText);
    v("wrap", wrap);
    v("lineSpacing", lineSpacing);
  }

 private:
  mutable std::vector<TextRun> runs_;
  mutable TextRun parsedBase_;
  mutable std::string parsedText_;
  mutable bool parsedRich_ = false;
  mutable bool parsed_ = false;
};

// ---------------------------------------------------------------- selectables

enum class SelectionState : uint8_t { Normal, Highlighted, Pressed, Disabled };

/// Tints of the target graphic by state.
struct ColorBlock {
  Color normal{1, 1, 1, 1};
  Color highlighted{0.96f, 0.96f, 0.96f, 1};
  Color pressed{0.78f, 0.78f, 0.78f, 1};
  Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
  template <class V>
  void Fields(V& v) {
    v("normal", normal);
    v("highlighted", highlighted);
    v("pressed", pressed);
    v("disabled", disabled);
  }
};

struct PointerEventData;

/// Base of the elements a pointer acts on. Paths to other elements are relative to this object
/// ("Fill Area/Fill", "../Group"); they are resolved when it wakes unless a handle is set.
class Selectable : public Component {
 public:
  bool interactable = true;
  ColorBlock colors;
  Handle<Graphic> targetGraphic;  // tinted by state; the Graphic on this object by default
  std::string targetGraphicPath;

  /// Its own switch, live, and every canvas group above allows interaction.
  bool IsInteractable() const;
  SelectionState state() const;
  Color Tint() const;
  Graphic* target() const;

  void Awake() override;
  void OnDisable() override;

 protected:
  template <class V>
  void SelectableFields(V& v) {
    v("interactable", interactable);
    v("colors", colors);
    v("targetGraphic", targetGraphicPath);
  }
  friend class UiEventSystem;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerDrag(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&, bool /*over*/) {}

  int pressedBy_ = 0;  // pointers holding it down while over it
  int hoveredBy_ = 0;
};

class Button : public Selectable {
 public:
  Event<> onClick;
  /// Clicks as a tap would: only when interactable. Returns whether it clicked.
  bool Click();

  template <class V>
  void Fields(V& v) {
    SelectableFields(v);
  }

 protected:
  void OnPointerUp(const PointerEventData& e, bool over) override;
};

enum class SliderDirection : uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable {
 public:
  SliderDirection direction = SliderDirection::LeftToRight;
  bool wholeNumbers = false;
  Handle<RectTransform> fillRect;    // its anchors follow the value
  Handle<RectTransform> handleRect;  // its anchors sit at the value
  std::string fillRectPath, handleRectPath;
  Event<float> onValueChanged;  // once per change, not per call

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  /// Sets the range (swapped when given backwards) and clamps the value into it.
  void SetRange(float min, float max);
  float value() const { return value_; }
  /// Clamped to the range and rounded (halves to even) with wholeNumbers; notifies on change.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    SelectableFields(v);
    v("minValue", min_);
    v("maxValue", max_);
    v("wholeNumbers", wholeNumbers);
    v("value", value_);
    v("direction", direction);
    v("fillRect", fillRectPath);
    v("handleRect", handleRectPath);
  }

 protected:
  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerDrag(const PointerEventData& e) override;

 private:
  float Sanitize(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();
  void SetFromPointer(const PointerEventData& e);
  float min_ = 0, max_ = 1, value_ = 0;
};

class ToggleGroup;

class Toggle : public Selectable {
 public:
  Handle<Graphic> graphic;  // the check mark: enabled while on
  Handle<ToggleGroup> group;
  std::string graphicPath, groupPath;
  Event<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void SetGroup(ToggleGroup* g);

  void Awake() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    SelectableFields(v);
    v("isOn", isOn_);
    v("graphic", graphicPath);
    v("group", groupPath);
  }

 protected:
  void OnPointerUp(const PointerEventData& e, bool over) override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  bool isOn_ = false;
};

/// At most one of its toggles is on; with allowSwitchOff none need be.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;
  Toggle* ActiveToggle() const;
  const std::vector<Handle<Toggle>>& toggles() const { return toggles_; }

  template <class V>
  void Fields(V& v) {
    v("allowSwitchOff", allowSwitchOff);
  }

 private:
  friend class Toggle;
  void Add(Toggle& t);
  void Remove(Toggle& t);
  void TurnedOn(Toggle& t);
  std::vector<Handle<Toggle>> toggles_;
};

/// A single-line text field; the event system sends it typed text while it has the focus.
class InputField : public Selectable {
 public:
  Handle<Text> textComponent;   // shows the text
  Handle<Graphic> placeholder;  // shown while the text is empty
  std::string textComponentPath, placeholderPath;
  int characterLimit = 0;  // 0 is none; counts code points
  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  void SetText(std::string text);  // notifies on change
  void SetTextWithoutNotify(std::string text);
  bool isFocused() const { return focused_; }

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    SelectableFields(v);
    v("text", text_);
    v("characterLimit", characterLimit);
    v("textComponent", textComponentPath);
    v("placeholder", placeholderPath);
  }

 private:
  friend class UiEventSystem;
  void Apply(std::string text, bool notify);
  std::string text_;
  bool focused_ = false;
};

// ---------------------------------------------------------------- scrolling and layout groups

/// Moves `content` (a child of the viewport, by default of this object) within the viewport's
/// rect by dragging or scrolling, clamped so the content never leaves a gap.
class ScrollRect : public Component {
 public:
  Handle<RectTransform> content, viewport;
  std::string contentPath, viewportPath;
  bool horizontal = true;
  bool vertical = true;
  float scrollSensitivity = 20;  // canvas units per wheel step
  Event<Vec2> onValueChanged;    // the normalized position

  /// Moves the content by canvas units (only along the enabled axes), then clamps it.
  void ScrollBy(Vec2 delta);
  /// x: 0 left … 1 right; y: 0 bottom … 1 top. From the last layout.
  Vec2 normalizedPosition() const;
  void SetNormalizedPosition(Vec2 p);

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    v("content", contentPath);
    v("viewport", viewportPath);
    v("horizontal", horizontal);
    v("vertical", vertical);
    v("scrollSensitivity", scrollSensitivity);
  }

 private:
  friend class UiEventSystem;
  struct Extents {
    Rect content, view;  // in the viewport's units
  };
  bool GetExtents(Extents& out) const;
  RectTransform* View() const;
  Vec2 lastNormalized_{-1, -1};
};

enum class LayoutKind : uint8_t { Horizontal, Vertical, Grid };

/// Places its active children in a row, a column or a grid from the top left, in sibling order,
/// using each child's sizeDelta (or cellSize in a grid). With fitContent it sizes itself along
/// its axis (both axes for a grid) to hold them, as lists in scroll views need.
class LayoutGroup : public Component {
 public:
  LayoutKind layout = LayoutKind::Vertical;
  float spacing = 0;
  float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
  Vec2 cellSize{100, 100};
  int constraintCount = 0;  // grid columns; 0 fits as many as the width allows
  bool fitContent = false;

  template <class V>
  void Fields(V& v) {
    v("layout", layout);
    v("spacing", spacing);
    v("paddingLeft", paddingLeft);
    v("paddingRight", paddingRight);
    v("paddingTop", paddingTop);
    v("paddingBottom", paddingBottom);
    v("cellSize", cellSize);
    v("constraintCount", constraintCount);
    v("fitContent", fitContent);
  }
};

// ---------------------------------------------------------------- drawing and pointer routing

enum class DrawKind : uint8_t { Image, Text };

/// One element to draw. Pointers stay valid until the scene changes; use them at once.
struct DrawItem {
  DrawKind kind = DrawKind::Image;
  const Graphic* graphic = nullptr;
  const Image* image = nullptr;  // set for DrawKind::Image
  const Text* text = nullptr;    // set for DrawKind::Text
  Affine2 toScreen;              // from the element's units to screen pixels
  Rect rect;                     // the element's rect in its own units
  Color color;                   // colour × state tint × canvas-group alpha
  float scale = 1;               // canvas scale × element scale: font sizes × this are pixels
  bool clipped = false;          // draw only inside `clip`
  Rect clip;                     // screen pixels
  int sortingOrder = 0;
};

/// Lays out every live root canvas of `world` for a screen of that many pixels.
void LayoutCanvases(World& world, Vec2 screenPixels);
/// Lays out and lists what to draw, back to front, replacing `out`'s contents.
void BuildDrawList(World& world, Vec2 screenPixels, std::vector<DrawItem>& out);
/// Presses and releases a pointer at the centre of the first live, interactable button whose
/// object is named `name`, through the event system, as a person's tap would (so whatever
/// covers the button takes the tap instead). True when that button's click fired.
bool TapButtonNamed(World& world, std::string_view name);
/// The same for a button already found; false when it is not live and interactable.
bool TapButton(World& world, Button& button);

struct PointerEventData {
  int pointerId = 0;
  Vec2 position;       // screen pixels
  Vec2 pressPosition;  // where it went down
  Vec2 delta;          // since the last event, screen pixels
  float canvasScale = 1;
};

struct RaycastHit {
  Graphic* graphic = nullptr;
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;
};

/// Routes pointer and touch input to the UI of one world. Each call says whether the UI
/// consumed the pointer, so game controls below can ignore it: a press that lands on a raycast
/// target (even a plain panel) is the UI's until it is released.
class UiEventSystem final : public Object {
 public:
  explicit UiEventSystem(World& world, Vec2 screenPixels = {1920, 1080});
  ~UiEventSystem() override;
  UiEventSystem(const UiEventSystem&) = delete;
  UiEventSystem& operator=(const UiEventSystem&) = delete;

  /// The event system created for `world`, or null.
  static UiEventSystem* Of(const World& world);

  void SetScreenSize(Vec2 pixels);
  Vec2 screenSize() const { return screen_; }
  float dragThreshold = 10;  // pixels a press moves before it becomes a drag

  bool PointerDown(int pointerId, Vec2 position);
  bool PointerMove(int pointerId, Vec2 position);
  bool PointerUp(int pointerId, Vec2 position);
  /// Forgets a pointer without clicking anything (touch cancelled, window lost focus).
  void PointerCancel(int pointerId);
  /// Mouse wheel: scrolls the scroll view under the point. `steps` up is positive.
  bool Scroll(Vec2 position, Vec2 steps);

  /// The top-most raycast target under the point.
  RaycastHit Raycast(Vec2 position);
  bool IsPointerOverUi(Vec2 position) { return Raycast(position).graphic != nullptr; }
  /// Whether this pointer's current press belongs to the UI.
  bool IsPointerCaptured(int pointerId) const;

  // Text for the focused input field.
  InputField* focused() const { return focused_.Get(); }
  void Focus(InputField* field);
  void TextInput(std::string_view utf8);
  void Backspace();
  void Submit();  // ends editing (onEndEdit) and drops the focus

 private:
  struct Pointer {
    int id = 0;
    bool captured = false;
    bool dragging = false;
    bool inside = false;  // over what it pressed, which then looks pressed
    Handle<Selectable> press;
    Handle<Component> scroll;  // a ScrollRect that may take the drag
    Vec2 down, last;
    float scale = 1;
  };
  Pointer* FindPointer(int id);
  PointerEventData Data(const Pointer& p, Vec2 position) const;
  void SetHover(Selectable* s);

  World* world_;
  Vec2 screen_;
  std::vector<Pointer> pointers_;
  Handle<Selectable> hover_;
  Handle<InputField> focused_;
};

// ---------------------------------------------------------------- prefabs and orientation paths

/// Registers "Canvas", "RectTransform", "CanvasGroup", "RectMask", "Image", "Text", "Button",
/// "Slider", "Toggle", "ToggleGroup", "InputField", "ScrollRect" and "LayoutGroup" for prefabs.
/// Call once at start-up (static registration is dropped from static libraries). In UI prefab
/// entries a 2D vector may be written [x, y], a colour [r, g, b] / [r, g, b, a] or
/// "#RRGGBB[AA]", and enumerations by name ("alignment": "MiddleCenter").
void RegisterUiComponentTypes();

enum class UiOrientation : uint8_t { Landscape, Portrait };
/// "Landscape" or "Portrait".
const char* OrientationName(UiOrientation orientation);
/// Portrait when the screen is taller than wide.
UiOrientation OrientationOf(Vec2 screenPixels);
/// Replaces every "{0}" with the orientation's name: "Rate-Dialog ({0})" → "Rate-Dialog
/// (Portrait)".
std::string OrientationPath(std::string_view pattern, UiOrientation orientation);

/// Resolves a path relative to `from`: "a/b" walks down by name, each leading "../" walks up.
Transform* FindRelative(Transform& from, std::string_view path);

}  // namespace engine::ui

/*
 * Implements the behaviour of the interactive UI controls and of the image fill amount. Awake
 * turns the paths written in prefabs into handles, and later calls read those handles anew, since
 * their targets may be gone. Setters correct the value, store it, update the linked graphics or
 * rects, and raise the change event last, because a listener may change or destroy the objects
 * involved. Pointer handlers feed the same setters, so input and code follow one path. Scrolling
 * works on the rects of the last layout and moves them along with the anchored position.
 */
#include <engine/log.h>

#include <algorithm>
#include <cmath>

#include "ui_internal.h"

namespace engine::ui {

// ---------------------------------------------------------------- image

float Image::fillAmount() const {
  // A prefab may have written any number into the field.
  return std::isfinite(fillAmount_) ? std::clamp(fillAmount_, 0.0f, 1.0f) : 0.0f;
}

void Image::SetFillAmount(float amount) {
  // NaN needs its own test because clamp would pass it through; infinities simply clamp to 0 or 1.
  if (std::isnan(amount)) {
    LogWarning("Image '" + name() + "': fill amount is not a number; using 0");
    amount = 0;
  }
  fillAmount_ = std::clamp(amount, 0.0f, 1.0f);
}

// ---------------------------------------------------------------- selectable

bool Selectable::IsInteractable() const {
  // An enabled control is still not interactable if a CanvasGroup on it or above it turns
  // interaction off.
  return interactable && isActiveAndEnabled() && GroupStateOf(gameObject()).interactable;
}

// The order sets the priority: disabled beats pressed, and pressed beats hovered.
SelectionState Selectable::state() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pressedBy_ > 0) return SelectionState::Pressed;
  if (hoveredBy_ > 0) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::Tint() const {
  switch (state()) {
    case SelectionState::Normal:
      return colors.normal;
    case SelectionState::Highlighted:
      return colors.highlighted;
    case SelectionState::Pressed:
      return colors.pressed;
    case SelectionState::Disabled:
      return colors.disabled;
  }
  return colors.normal;
}

// Without a usable target the control tints the graphic on its own object.
Graphic* Selectable::target() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return gameObject().GetComponent<Graphic>();
}

void Selectable::Awake() {
  // A handle that is already set wins over the path.
  if (!targetGraphic && !targetGraphicPath.empty())
    targetGraphic = ResolvePath<Graphic>(*this, targetGraphicPath, "targetGraphic");
}

// Clearing the counts keeps a control that was disabled while held from showing as pressed once it
// is enabled again.
void Selectable::OnDisable() {
  pressedBy_ = 0;
  hoveredBy_ = 0;
}

// ---------------------------------------------------------------- button

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();  // a listener may destroy this button: nothing after this
  return true;
}

void Button::OnPointerUp(const PointerEventData&, bool over) {
  // Releasing outside the button cancels the click.
  if (over) Click();
}

// ---------------------------------------------------------------- slider

float Slider::Sanitize(float v) const {
  // clamp needs ordered limits, so they are sorted here whatever order the fields hold.
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (!std::isfinite(v)) {
    LogWarning("Slider '" + name() + "': value is not a finite number; using " +
               std::to_string(lo));
    v = lo;
  }
  v = std::clamp(v, lo, hi);
  // nearbyint rounds halves to even, as the game's rating expects of whole-number sliders.
  if (wholeNumbers) {
    float wlo = std::ceil(lo), whi = std::floor(hi);
    // Limits are first narrowed to whole numbers: a range of 0.5 to 3.5 allows 1 to 3, and 2.5
    // rounds to 2. A range such as 0.2 to 0.8 holds no whole number, so the clamped value is kept.
    v = wlo <= whi ? std::clamp(std::nearbyint(v), wlo, whi) : v;
  }
  return v;
}

// Visuals are refreshed even when the value stays the same, because SetRange can move the handle
// without changing it.
void Slider::Set(float v, bool notify) {
  float nv = Sanitize(v);
  bool changed = nv != value_;
  value_ = nv;
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) {
  Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
  Set(v, false);
}

void Slider::SetRange(float min, float max) {
  if (!std::isfinite(min) || !std::isfinite(max)) {
    LogWarning("Slider '" + name() + "': range must be finite; kept");
    return;
  }
  if (min > max) std::swap(min, max);
  min_ = min;
  max_ = max;
  // The old value is fitted to the new range and listeners hear of it if it moves: 8 becomes 5
  // when the range shrinks to 0..5.
  Set(value_, true);
}

float Slider::normalizedValue() const {
  float span = max_ - min_;
  // An empty range would divide by zero, so it reports 0.
  return span != 0 ? (value_ - min_) / span : 0;
}

void Slider::SetNormalizedValue(float t) {
  // Infinities also count as 0 here, not as the nearer end.
  if (!std::isfinite(t)) t = 0;
  Set(min_ + std::clamp(t, 0.0f, 1.0f) * (max_ - min_), true);
}

void Slider::Awake() {
  Selectable::Awake();
  // The range must be repaired before the value is sanitized against it. The value is then stored
  // directly, so start-up raises no event.
  if (!std::isfinite(min_) || !std::isfinite(max_)) {
    LogWarning("Slider '" + name() + "': range must be finite; using 0..1");
    min_ = 0;
    max_ = 1;
  }
  if (min_ > max_) std::swap(min_, max_);
  if (!fillRect && !fillRectPath.empty())
    fillRect = ResolvePath<RectTransform>(*this, fillRectPath, "fillRect");
  if (!handleRect && !handleRectPath.empty())
    handleRect = ResolvePath<RectTransform>(*this, handleRectPath, "handleRect");
  value_ = Sanitize(value_);
  UpdateVisuals();
}

// Expresses the position through anchors, so the parts follow their parent's size. At 0.3 a
// LeftToRight fill spans 0 to 0.3 and a RightToLeft one 0.7 to 1. The handle gets equal anchors on
// the sliding axis, at 0.3 or 0.7, and the full extent on the other.
void Slider::UpdateVisuals() {
  const float t = normalizedValue();
  const bool horizontal =
      direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
  const bool reversed =
      direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  if (RectTransform* fill = fillRect.Get()) {
    Vec2 lo{0, 0}, hi{1, 1};
    float& a = horizontal ? lo.x : lo.y;
    float& b = horizontal ? hi.x : hi.y;
    if (reversed)
      a = 1 - t;
    else
      b = t;
    fill->SetAnchors(lo, hi);
  }
  if (RectTransform* handle = handleRect.Get()) {
    float at = reversed ? 1 - t : t;
    Vec2 lo{0, 0}, hi{1, 1};
    (horizontal ? lo.x : lo.y) = at;
    (horizontal ? hi.x : hi.y) = at;
    handle->SetAnchors(lo, hi);
  }
}

void Slider::SetFromPointer(const PointerEventData& e) {
  // The track is the area the handle (or the fill) moves in, else the slider itself.
  RectTransform* area = nullptr;
  // The handle's parent is preferred over the fill's; the first one that has a RectTransform ends
  // the search.
  for (RectTransform* r : {handleRect.Get(), fillRect.Get()})
    if (r && r->transform().parent())
      if ((area = r->transform().parent()->gameObject().GetComponent<RectTransform>())) break;
  if (!area) area = gameObject().GetComponent<RectTransform>();
  if (!area) return;
  Affine2 inv;
  // A transform squashed to nothing has no inverse, so the pointer cannot be placed and the value
  // stays.
  if (!area->toScreen().Invert(inv)) return;
  Vec2 p = inv.Apply(e.position);
  const Rect& r = area->rect();
  const bool horizontal =
      direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
  float span = horizontal ? r.width : r.height;
  if (span <= 0) return;
  // With the area starting at -50 and 200 wide, a pointer at 0 gives 0.25, or 0.75 after the flip
  // for RightToLeft. SetNormalizedValue clamps drags beyond the ends.
  float t = horizontal ? (p.x - r.x) / span : (p.y - r.y) / span;
  if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom)
    t = 1 - t;
  SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
  SetFromPointer(e);
}
void Slider::OnPointerDrag(const PointerEventData& e) {
  SetFromPointer(e);
}

// ---------------------------------------------------------------- toggle

void Toggle::Set(bool on, bool notify) {
  if (on == isOn_) return;
  ToggleGroup* g = group.Get();
  // A group that needs one toggle on keeps its last one on.
  if (!on && g && !g->allowSwitchOff && g->isActiveAndEnabled() && g->ActiveToggle() == this)
    return;
  isOn_ = on;
  if (Graphic* mark = graphic.Get()) mark->SetEnabled(isOn_);
  // TurnedOn runs listeners of other toggles, which may destroy this one; the handle tells whether
  // it still exists before its own event is raised.
  Handle<Toggle> self(this);
  if (on && g) g->TurnedOn(*this);
  if (self && notify) onValueChanged.Invoke(isOn_);
}

void Toggle::SetIsOn(bool on) {
  Set(on, true);
}
void Toggle::SetIsOnWithoutNotify(bool on) {
  Set(on, false);
}

void Toggle::SetGroup(ToggleGroup* g) {
  // Leaving the old group first also makes this work when the group is unchanged: the toggle is
  // removed and added once. Awake uses that to register with a group set beforehand.
  if (ToggleGroup* old = group.Get()) old->Remove(*this);
  group = g;
  if (g) {
    g->Add(*this);
    if (isOn_) g->TurnedOn(*this);
  }
}

void Toggle::Awake() {
  Selectable::Awake();
  if (!graphic && !graphicPath.empty())
    graphic = ResolvePath<Graphic>(*this, graphicPath, "graphic");
  if (!group && !groupPath.empty()) group = ResolvePath<ToggleGroup>(*this, groupPath, "group");
  if (ToggleGroup* g = group.Get()) SetGroup(g);
  if (Graphic* mark = graphic.Get()) mark->SetEnabled(isOn_);
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group.Get()) g->Remove(*this);
}

void Toggle::OnPointerUp(const PointerEventData&, bool over) {
  if (over && IsInteractable()) SetIsOn(!isOn_);
}

Toggle* ToggleGroup::ActiveToggle() const {
  // If several are on, the one that joined first counts as active.
  for (auto& h : toggles_)
    if (Toggle* t = h.Get(); t && t->isOn()) return t;
  return nullptr;
}

void ToggleGroup::Add(Toggle& t) {
  Handle<Toggle> h(&t);
  if (std::find(toggles_.begin(), toggles_.end(), h) == toggles_.end()) toggles_.push_back(h);
}

void ToggleGroup::Remove(Toggle& t) {
  // Handles whose toggle is gone are dropped along the way.
  std::erase_if(toggles_, [&](const Handle<Toggle>& h) { return !h || h == &t; });
}

void ToggleGroup::TurnedOn(Toggle& on) {
  auto copy = toggles_;  // listeners may change the group
  for (auto& h : copy) {
    Toggle* t = h.Get();
    if (!t || t == &on || !t->isOn()) continue;
    // The flag is written directly because Set could refuse. With A on and B just turned on,
    // ActiveToggle may still return A, and a group without allowSwitchOff would then keep A on.
    t->isOn_ = false;
    if (Graphic* mark = t->graphic.Get()) mark->SetEnabled(false);
    t->onValueChanged.Invoke(false);
  }
}

// ---------------------------------------------------------------- input field

namespace {
// Cuts a UTF-8 string after `limit` code points (continuation bytes do not count).
void LimitCodePoints(std::string& s, int limit) {
  // Zero or a negative limit means no limit.
  if (limit <= 0) return;
  int count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // Cutting at the first byte of the surplus character never splits one. With a limit of 2,
    // "aéb" is cut at byte 3, leaving "aé".
    if (++count > limit) {
      s.resize(i);
      return;
    }
  }
}
}  // namespace

// The label and placeholder are brought up to date before the event, so listeners see them match
// the text.
void InputField::Apply(std::string text, bool notify) {
  LimitCodePoints(text, characterLimit);
  bool changed = text != text_;
  text_ = std::move(text);
  if (Text* t = textComponent.Get()) t->text = text_;
  if (Graphic* p = placeholder.Get()) p->SetEnabled(text_.empty());
  if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string text) {
  Apply(std::move(text), true);
}
void InputField::SetTextWithoutNotify(std::string text) {
  Apply(std::move(text), false);
}

void InputField::Awake() {
  Selectable::Awake();
  if (!textComponent && !textComponentPath.empty())
    textComponent = ResolvePath<Text>(*this, textComponentPath, "textComponent");
  if (!placeholder && !placeholderPath.empty())
    placeholder = ResolvePath<Graphic>(*this, placeholderPath, "placeholder");
  // Running the stored text through Apply enforces the limit and sets the label and placeholder
  // without raising an event.
  Apply(text_, false);
}

// ---------------------------------------------------------------- scroll rect

void ScrollRect::Awake() {
  if (!content && !contentPath.empty())
    content = ResolvePath<RectTransform>(*this, contentPath, "content");
  if (!viewport && !viewportPath.empty())
    viewport = ResolvePath<RectTransform>(*this, viewportPath, "viewport");
}

RectTransform* ScrollRect::View() const {
  if (RectTransform* v = viewport.Get()) return v;
  return gameObject().GetComponent<RectTransform>();
}

bool ScrollRect::GetExtents(Extents& out) const {
  RectTransform* c = content.Get();
  RectTransform* v = View();
  if (!c || !v) return false;
  Affine2 fromScreen;
  if (!v->toScreen().Invert(fromScreen)) return false;
  out.view = v->rect();
  // Content goes from its own units to the screen and back into the view's units, so both rects
  // can be compared directly.
  out.content = Bounds(fromScreen * c->toScreen(), c->rect());
  return true;
}

void ScrollRect::ScrollBy(Vec2 delta) {
  RectTransform* c = content.Get();
  Extents e;
  if (!c || !GetExtents(e)) return;
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  Rect moved = e.content;
  moved.x += delta.x;
  moved.y += delta.y;
  // Keep the content over the whole view; a short list sits at the top left.
  const Rect& v = e.view;
  if (horizontal) {
    // With a view of 0..100 and content of 0..300, a delta of 20 would open a gap on the left and
    // is cut to 0, while -250 is cut to -200, where the right edges meet.
    if (moved.width <= v.width || moved.x > v.x)
      delta.x += v.x - moved.x;
    else if (moved.xMax() < v.xMax())
      delta.x += v.xMax() - moved.xMax();
  }
  if (vertical) {
    // The top edge is yMax, so this axis tests the top end first, mirroring the horizontal case.
    if (moved.height <= v.height || moved.yMax() < v.yMax())
      delta.y += v.yMax() - moved.yMax();
    else if (moved.y > v.y)
      delta.y += v.y - moved.y;
  }
  c->anchoredPosition = c->anchoredPosition + delta;
  // Move the cached layout too, so another scroll before the next layout sees the new place.
  if (RectTransform* view = View()) {
    const Affine2& m = view->toScreen();
    // The delta is in view units and is a direction, so only the linear part of the view's matrix
    // applies, without its translation.
    c->toScreen_.tx += m.a * delta.x + m.c * delta.y;
    c->toScreen_.ty += m.b * delta.x + m.d * delta.y;
    c->pivotInParent_ = c->pivotInParent_ + delta;
  }
  Vec2 n = normalizedPosition();
  if (!(n == lastNormalized_)) {
    lastNormalized_ = n;
    onValueChanged.Invoke(n);
  }
}

// x is 0 at the left and y is 1 at the top; content that fits the view reports {0, 1}. With a view
// 100 high, content 300 high and its top 50 above the view's, y is 1 - 50 / 200 = 0.75.
Vec2 ScrollRect::normalizedPosition() const {
  Extents e;
  if (!GetExtents(e)) return {0, 0};
  const Rect &c = e.content, &v = e.view;
  Vec2 n{0, 1};
  if (c.width > v.width) n.x = std::clamp((v.x - c.x) / (c.width - v.width), 0.0f, 1.0f);
  if (c.height > v.height)
    n.y = std::clamp(1 - (c.yMax() - v.yMax()) / (c.height - v.height), 0.0f, 1.0f);
  return n;
}

void ScrollRect::SetNormalizedPosition(Vec2 p) {
  Extents e;
  if (!GetExtents(e)) return;
  const Rect &c = e.content, &v = e.view;
  p = {std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)};
  Vec2 delta;
  // This inverts normalizedPosition: for widths 300 and 100 with the view at 0, p.x of 0.5 puts
  // the content at -100. Going through ScrollBy keeps the axis switches, edge limits and event in
  // force.
  if (c.width > v.width) delta.x = (v.x - p.x * (c.width - v.width)) - c.x;
  if (c.height > v.height) delta.y = (v.yMax() + (1 - p.y) * (c.height - v.height)) - c.yMax();
  ScrollBy(delta);
}

}  // namespace engine::ui

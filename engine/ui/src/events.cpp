/*
 * Turns pointer, wheel and text input into calls on the world's UI components. Every hit test runs
 * a fresh layout pass, then searches the collected targets from the topmost down. A press stores a
 * Pointer record with handles to what it pressed and what it may scroll, and later moves and the
 * release with the same id work from that record. Handlers and listeners may destroy objects or
 * re-enter the system, so state is settled before they are called. The systems are registered by
 * world, which is how the tap helpers at the end find theirs.
 */
#include <engine/log.h>

#include <algorithm>
#include <cmath>

#include "ui_internal.h"

namespace engine::ui {

namespace {

std::vector<std::pair<const World*, UiEventSystem*>>& Systems() {
  static std::vector<std::pair<const World*, UiEventSystem*>> s;
  return s;
}

bool ValidScreen(Vec2 s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && s.x > 0 && s.y > 0;
}

float Distance(Vec2 a, Vec2 b) {
  Vec2 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y);
}

// Pointer handlers are found from the hit graphic upwards, as labels sit inside buttons.
Selectable* HandlerOf(const RaycastHit& hit) {
  return hit.object ? FindUp<Selectable>(hit.object) : nullptr;
}

}  // namespace

// The default size goes in first, so a rejected argument still leaves a usable screen. A newer
// system for the same world takes over the registry entry.
UiEventSystem::UiEventSystem(World& world, Vec2 screen) : world_(&world), screen_({1920, 1080}) {
  SetScreenSize(screen);
  auto& s = Systems();
  std::erase_if(s, [&](const auto& e) { return e.first == &world; });
  s.push_back({&world, this});
}

UiEventSystem::~UiEventSystem() {
  // Matched by system, not by world: a system that was replaced must not remove its successor's
  // entry.
  std::erase_if(Systems(), [this](const auto& e) { return e.second == this; });
}

UiEventSystem* UiEventSystem::Of(const World& world) {
  for (auto& e : Systems())
    if (e.first == &world) return e.second;
  return nullptr;
}

void UiEventSystem::SetScreenSize(Vec2 pixels) {
  if (!ValidScreen(pixels)) {
    LogWarning("UI: screen size " + std::to_string(pixels.x) + " x " + std::to_string(pixels.y) +
               " is not a positive size; kept " + std::to_string(screen_.x) + " x " +
               std::to_string(screen_.y));
    return;
  }
  screen_ = pixels;
}

RaycastHit UiEventSystem::Raycast(Vec2 position) {
  std::vector<RaycastTarget> targets;
  LayoutPass pass;
  pass.screen = screen_;
  pass.targets = &targets;
  pass.Run(*world_);
  // Targets come in draw order, so the reverse walk meets the topmost graphic first.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    Graphic* g = it->graphic.Get();
    if (!g) continue;
    // The clip is in screen space and takes the position as it is. The rect is local to the
    // element, so the position is mapped back first, which makes rotated elements hit by their
    // true shape.
    if (it->clipped && !it->clip.Contains(position)) continue;
    if (it->rect.Contains(it->fromScreen.Apply(position))) return {g, &g->gameObject(), it->canvas};
  }
  return {};
}

// The result points into pointers_ and is valid only until a record is added or erased.
UiEventSystem::Pointer* UiEventSystem::FindPointer(int id) {
  for (auto& p : pointers_)
    if (p.id == id) return &p;
  return nullptr;
}

bool UiEventSystem::IsPointerCaptured(int pointerId) const {
  for (auto& p : pointers_)
    if (p.id == pointerId) return p.captured;
  return false;
}

// The delta is taken from p.last, so a caller must build the data before it updates that field.
PointerEventData UiEventSystem::Data(const Pointer& p, Vec2 position) const {
  PointerEventData d;
  d.pointerId = p.id;
  d.position = position;
  d.pressPosition = p.down;
  d.delta = position - p.last;
  d.canvasScale = p.scale;
  return d;
}

void UiEventSystem::SetHover(Selectable* s) {
  Selectable* old = hover_.Get();
  if (old == s) return;
  if (old) old->hoveredBy_ = std::max(0, old->hoveredBy_ - 1);
  hover_ = s;
  if (s) ++s->hoveredBy_;
}

bool UiEventSystem::PointerDown(int pointerId, Vec2 position) {
  // A repeated press without a release drops the old record first, which keeps ids unique and
  // gives back its pressedBy_ count.
  PointerCancel(pointerId);
  RaycastHit hit = Raycast(position);
  if (!hit.graphic) {
    Focus(nullptr);
    return false;
  }
  Pointer p;
  p.id = pointerId;
  p.captured = true;
  p.down = p.last = position;
  p.scale = hit.canvas ? hit.canvas->scale() : 1;
  Selectable* sel = HandlerOf(hit);
  if (sel && !sel->IsInteractable()) sel = nullptr;  // the press is still the UI's
  // A slider keeps its drag for itself; with any other press, an enclosing ScrollRect may take
  // over later.
  if (!dynamic_cast<Slider*>(sel)) p.scroll = FindUp<ScrollRect>(hit.object);
  Handle<Selectable> pressed(sel);
  Focus(dynamic_cast<InputField*>(sel));  // an end-of-edit listener may destroy things
  sel = pressed.Get();
  if (sel) {
    p.press = sel;
    p.inside = true;
    ++sel->pressedBy_;
  }
  // Stored before the handler runs, so a handler that cancels this pointer finds the record.
  pointers_.push_back(p);
  if (sel) sel->OnPointerDown(Data(p, position));  // may destroy anything; handles guard it
  return true;
}

bool UiEventSystem::PointerMove(int pointerId, Vec2 position) {
  Pointer* p = FindPointer(pointerId);
  if (!p) {
    // A pointer without a press only hovers (a mouse).
    RaycastHit hit = Raycast(position);
    Selectable* s = HandlerOf(hit);
    SetHover(s && s->IsInteractable() ? s : nullptr);
    return hit.graphic != nullptr;
  }
  RaycastHit hit = Raycast(position);  // also lays out for the handlers below
  PointerEventData data = Data(*p, position);
  p->last = position;
  Selectable* sel = p->press.Get();
  if (auto* slider = dynamic_cast<Slider*>(sel); slider && slider->IsInteractable()) {
    sel->OnPointerDrag(data);
    return true;
  }
  // Measured from the press point, so slow drags add up: with a threshold of 10, steps of 2 in one
  // direction start the scroll on the sixth move.
  if (!p->dragging && p->scroll && Distance(position, p->down) > dragThreshold) {
    // The press turns into a scroll: the button under it will not click.
    p->dragging = true;
    if (sel && p->inside) sel->pressedBy_ = std::max(0, sel->pressedBy_ - 1);
    p->inside = false;
    p->press.Reset();
    sel = nullptr;
  }
  if (p->dragging) {
    if (auto* sr = dynamic_cast<ScrollRect*>(p->scroll.Get())) {
      RectTransform* view = sr->View();
      Affine2 inv;
      if (view && view->toScreen().Invert(inv)) {
        // Subtracting the mapped origin removes the translation and leaves a pure offset in view
        // units: at scale 2, a move of 20 pixels scrolls by 10.
        Vec2 d = inv.Apply(data.delta) - inv.Apply({0, 0});
        sr->ScrollBy(d);
      }
    }
    return true;
  }
  if (sel) {
    // Pressed looks only while the pointer is over what it pressed.
    bool over = HandlerOf(hit) == sel;
    // The count changes only when the pointer crosses the edge, so repeated moves on one side do
    // not add up.
    if (over != p->inside) sel->pressedBy_ = std::max(0, sel->pressedBy_ + (over ? 1 : -1));
    p->inside = over;
  }
  return true;
}

bool UiEventSystem::PointerUp(int pointerId, Vec2 position) {
  Pointer* found = FindPointer(pointerId);
  if (!found) return false;
  // Copied and erased before the handler runs, so the handler may start a new press with the same
  // id.
  Pointer p = *found;
  std::erase_if(pointers_, [&](const Pointer& q) { return q.id == pointerId; });
  Selectable* sel = p.press.Get();
  // A press that became a scroll, or whose target is gone, ends here without a click but still
  // counts as the UI's.
  if (!sel) return p.captured;
  if (p.inside) sel->pressedBy_ = std::max(0, sel->pressedBy_ - 1);
  RaycastHit hit = Raycast(position);
  bool over = HandlerOf(hit) == sel;
  if (sel->IsInteractable()) sel->OnPointerUp(Data(p, position), over);
  return p.captured;
}

// Takes back the pressed look without calling OnPointerUp, so no release reaches the component.
void UiEventSystem::PointerCancel(int pointerId) {
  Pointer* p = FindPointer(pointerId);
  if (!p) return;
  if (Selectable* sel = p->press.Get(); sel && p->inside)
    sel->pressedBy_ = std::max(0, sel->pressedBy_ - 1);
  std::erase_if(pointers_, [&](const Pointer& q) { return q.id == pointerId; });
}

bool UiEventSystem::Scroll(Vec2 position, Vec2 steps) {
  RaycastHit hit = Raycast(position);
  if (!hit.graphic) return false;
  if (auto* sr = FindUp<ScrollRect>(hit.object)) {
    // Wheel up shows what lies above: the content moves down.
    sr->ScrollBy({-steps.x * sr->scrollSensitivity, -steps.y * sr->scrollSensitivity});
  }
  return true;
}

// Both fields are updated before the listener runs and nothing is touched after it, so the
// listener may move the focus again.
void UiEventSystem::Focus(InputField* field) {
  InputField* old = focused_.Get();
  if (old == field) return;
  focused_ = field;
  if (field) field->focused_ = true;
  if (old) {
    old->focused_ = false;
    old->onEndEdit.Invoke(old->text());
  }
}

void UiEventSystem::TextInput(std::string_view utf8) {
  InputField* f = focused_.Get();
  if (!f || !f->IsInteractable() || utf8.empty()) return;
  f->SetText(f->text() + std::string(utf8));
}

void UiEventSystem::Backspace() {
  InputField* f = focused_.Get();
  if (!f || !f->IsInteractable() || f->text().empty()) return;
  std::string t = f->text();
  size_t i = t.size() - 1;
  // For "é", bytes C3 A9, the loop steps from A9 back to C3 and both go. The i > 0 test stops it
  // on malformed text.
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80)
    --i;  // back to the first byte of the last code point
  t.resize(i);
  f->SetText(std::move(t));
}

void UiEventSystem::Submit() {
  Focus(nullptr);
}

// Sends a real press and release through the hit test, so a button covered by another graphic
// reports false.
bool TapButton(World& world, Button& b) {
  UiEventSystem* events = UiEventSystem::Of(world);
  auto* rt = b.GetComponent<RectTransform>();
  if (!events || !rt || !b.isActiveAndEnabled() || !b.IsInteractable()) return false;
  // Laid out only now that there is something to press.
  LayoutCanvases(world, events->screenSize());
  bool clicked = false;
  SubscriptionId id = b.onClick.Subscribe([&clicked] { clicked = true; });
  const Vec2 at = rt->ScreenRect().center();
  constexpr int kScriptPointer = 90;  // apart from real touches
  events->PointerDown(kScriptPointer, at);
  events->PointerUp(kScriptPointer, at);
  b.onClick.Unsubscribe(id);
  return clicked;
}

bool TapButtonNamed(World& world, std::string_view name) {
  if (!UiEventSystem::Of(world)) return false;
  // Several buttons may share a name; those that do not click are passed over.
  for (Button* b : world.FindObjectsOfType<Button>())
    if (b->gameObject().name() == name && TapButton(world, *b)) return true;
  return false;
}

}  // namespace engine::ui

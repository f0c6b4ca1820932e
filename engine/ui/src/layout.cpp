/*
 * Computes where the active UI elements of a world lie on screen and, in the same walk, can
 * collect raycast targets and draw items. Canvases register themselves when enabled, and a
 * LayoutPass takes the root ones from back to front. Going down the tree, each object gets a copy
 * of its parent's State, with rect, transform, clip and group values, and passes its own on to its
 * children. Layout groups write anchors and positions into their children before these are
 * visited. The results stay in the RectTransforms, so the screen queries there answer for the
 * latest pass.
 */
#include <engine/log.h>

#include <algorithm>
#include <cmath>

#include "ui_internal.h"

namespace engine::ui {

namespace {

// Live root canvases of every world, in the order they became live. Entries are handles, so a
// canvas destroyed without passing OnDisable can never be reached through the list.
struct LiveCanvas {
  const World* world;
  Handle<Canvas> canvas;
};
std::vector<LiveCanvas>& LiveCanvases() {
  static std::vector<LiveCanvas> list;
  return list;
}
// Enabling a canvas again gives it a higher serial, which puts it above others of equal sorting
// order.
uint64_t& CanvasSerial() {
  static uint64_t serial = 0;
  return serial;
}

// Only an active and enabled canvas further up counts, so a canvas below a disabled one is treated
// as a root.
bool IsNestedCanvas(const Canvas& c) {
  for (Transform* p = c.transform().parent(); p; p = p->parent())
    for (auto& comp : p->gameObject().components())
      if (auto* other = dynamic_cast<Canvas*>(comp.get()); other && other->isActiveAndEnabled())
        return true;
  return false;
}

// The layout divides by this scale, so zero, negative, tiny and non-finite values become 1.
float SafeScale(float s) {
  return std::isfinite(s) && s > 1e-4f ? s : 1.0f;
}

float Length(float x, float y) {
  return std::sqrt(x * x + y * y);
}

}  // namespace

// ---------------------------------------------------------------- components

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

// Corners run from the local bottom left through top left and top right to bottom right, with y
// up.
std::array<Vec2, 4> RectTransform::ScreenCorners() const {
  const Rect& r = rect_;
  return {toScreen_.Apply({r.x, r.y}), toScreen_.Apply({r.x, r.yMax()}),
          toScreen_.Apply({r.xMax(), r.yMax()}), toScreen_.Apply({r.xMax(), r.y})};
}

Rect RectTransform::ScreenRect() const {
  return Bounds(toScreen_, rect_);
}

// Tests in local space, so rotation counts. A transform without an inverse, such as one with zero
// scale, contains no point.
bool RectTransform::ContainsScreenPoint(Vec2 p) const {
  Affine2 inv;
  return toScreen_.Invert(inv) && rect_.Contains(inv.Apply(p));
}

float Canvas::ScaleFor(Vec2 screen) const {
  if (scaleMode == ScaleMode::ConstantPixelSize) return SafeScale(scaleFactor);
  // Written as a negated test so that NaN, which fails every comparison, also ends up here.
  if (!(screen.x > 0 && screen.y > 0 && referenceResolution.x > 0 && referenceResolution.y > 0))
    return 1;
  float match = std::isfinite(matchWidthOrHeight) ? std::clamp(matchWidthOrHeight, 0.0f, 1.0f) : 0;
  // Blending in log space keeps the halfway point fair: twice as wide and half as high is 1.
  float w = std::log2(screen.x / referenceResolution.x);
  float h = std::log2(screen.y / referenceResolution.y);
  // A match of 0 follows the width, 1 the height. With reference 1920 x 1080, screen 3840 x 1080
  // and match 0.5, w is 1 and h is 0, giving 2^0.5, about 1.41.
  return SafeScale(std::exp2(w + (h - w) * match));
}

void Canvas::OnEnable() {
  liveSerial_ = ++CanvasSerial();
  LiveCanvases().push_back({&world(), Handle<Canvas>(this)});
}

void Canvas::OnDisable() {
  // Also sweeps out entries whose canvas is already gone.
  std::erase_if(LiveCanvases(),
                [this](const LiveCanvas& l) { return !l.canvas || l.canvas == this; });
}

std::vector<Canvas*> Canvas::RootCanvases(const World& world) {
  std::vector<Canvas*> out;
  for (auto& l : LiveCanvases())
    if (l.world == &world)
      if (Canvas* c = l.canvas.Get(); c && c->isActiveAndEnabled() && !IsNestedCanvas(*c))
        out.push_back(c);
  // Lowest order first, so later canvases are drawn over earlier ones and are hit before them.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder
                                              : a->liveSerial_ < b->liveSerial_;
  });
  return out;
}

// ---------------------------------------------------------------- layout pass

void LayoutPass::Run(World& world) {
  // Both hold raw pointers gathered during a run, so nothing may carry over from the one before.
  drawIndex_.clear();
  selectables_.clear();
  for (Canvas* canvas : Canvas::RootCanvases(world)) {
    float s = canvas->ScaleFor(screen);
    canvas->scale_ = s;
    // Size in canvas units: a 1920 pixel wide screen at scale 2 is 960 units, running from -480 to
    // 480 around the centre.
    canvas->size_ = {screen.x / s, screen.y / s};
    State st;
    st.canvas = canvas;
    st.rect = {-canvas->size_.x / 2, -canvas->size_.y / 2, canvas->size_.x, canvas->size_.y};
    st.toScreen = Affine2::TRS({screen.x / 2, screen.y / 2}, 0, {s, s});
    GameObject& o = canvas->gameObject();
    // The screen decides the root's rect; its own anchors and sizeDelta are not read.
    if (auto* rt = o.GetComponent<RectTransform>()) {
      rt->rect_ = st.rect;
      rt->toScreen_ = st.toScreen;
      rt->pivotInParent_ = {screen.x / 2, screen.y / 2};
    }
    st.group = GroupStateOf(o);
    Emit(o, st);
    for (GameObject* child : o.transform().children())
      if (child->activeSelf()) Visit(*child, st);
  }
  // Tints wait until the whole tree is walked, because a selectable is often met before the child
  // graphic it tints.
  if (!draw) return;
  // State tints of buttons and the rest go onto their target graphics.
  for (const Selectable* sel : selectables_)
    if (const Graphic* g = sel->target())
      if (auto it = drawIndex_.find(g); it != drawIndex_.end())
        (*draw)[it->second].color = (*draw)[it->second].color * sel->Tint();
}

void LayoutPass::Visit(GameObject& o, const State& parent) {
  RectTransform* rt = nullptr;
  LayoutGroup* group = nullptr;
  CanvasGroup* canvasGroup = nullptr;
  bool mask = false;
  for (auto& c : o.components()) {
    Component* p = c.get();
    if (!rt) rt = dynamic_cast<RectTransform*>(p);
    if (auto* g = dynamic_cast<LayoutGroup*>(p); g && g->enabled()) group = g;
    if (auto* g = dynamic_cast<CanvasGroup*>(p); g && g->enabled()) canvasGroup = g;
    if (auto* m = dynamic_cast<RectMask*>(p); m && m->enabled()) mask = true;
  }

  // An object without a RectTransform hands its parent's rect and transform on unchanged.
  State st = parent;
  if (rt) {
    // Has to come first, as Fit writes the sizeDelta that the size below is computed from.
    if (group && group->fitContent) Fit(*group, o, *rt, parent.rect);
    const Rect& p = parent.rect;
    Vec2 a0{p.x + rt->anchorMin.x * p.width, p.y + rt->anchorMin.y * p.height};
    Vec2 a1{p.x + rt->anchorMax.x * p.width, p.y + rt->anchorMax.y * p.height};
    // The anchors span part of the parent and sizeDelta is added to it: in a parent 400 wide,
    // anchors 0.25 to 0.75 give 200, and a sizeDelta of -20 makes it 180.
    Vec2 size = (a1 - a0) + rt->sizeDelta;
    Vec2 pivotPos{a0.x + (a1.x - a0.x) * rt->pivot.x + rt->anchoredPosition.x,
                  a0.y + (a1.y - a0.y) * rt->pivot.y + rt->anchoredPosition.y};
    // The rect is relative to the pivot, so the element turns and scales around that point.
    st.rect = {-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y};
    const Transform& t = o.transform();
    Vec3 scale = t.localScale();
    float angle = t.localEulerAngles().z;
    st.toScreen = parent.toScreen * Affine2::TRS(pivotPos, angle, {scale.x, scale.y});
    rt->rect_ = st.rect;
    rt->toScreen_ = st.toScreen;
    rt->pivotInParent_ = pivotPos;
  }
  if (canvasGroup) {
    // Reset before this group's own values are applied, so only the inherited ones are dropped.
    if (canvasGroup->ignoreParentGroups) st.group = {};
    st.group.alpha *= canvasGroup->alpha;
    st.group.interactable = st.group.interactable && canvasGroup->interactable;
    st.group.blocksRaycasts = st.group.blocksRaycasts && canvasGroup->blocksRaycasts;
  }
  if (mask) {
    Rect own = Bounds(st.toScreen, st.rect);
    // Nested masks can only narrow the clip. It is set before Emit, so the mask also clips
    // graphics on its own object.
    st.clip = st.clipped ? Intersect(st.clip, own) : own;
    st.clipped = true;
  }
  // Parents are emitted before their children, so children are drawn on top and hit first.
  Emit(o, st);
  if (group) Arrange(*group, o, st.rect);
  for (GameObject* child : o.transform().children())
    if (child->activeSelf()) Visit(*child, st);
}

void LayoutPass::Emit(GameObject& o, const State& st) {
  for (auto& c : o.components()) {
    Component* p = c.get();
    if (!p->isActiveAndEnabled()) continue;
    if (auto* sel = dynamic_cast<Selectable*>(p)) {
      selectables_.push_back(sel);
      continue;
    }
    auto* g = dynamic_cast<Graphic*>(p);
    if (!g) continue;
    if (targets && g->raycastTarget && st.group.blocksRaycasts) {
      RaycastTarget t;
      t.graphic = g;
      t.canvas = st.canvas;
      t.rect = st.rect;
      t.clipped = st.clipped;
      t.clip = st.clip;
      // An element whose transform cannot be inverted has no area to hit and is left out.
      if (st.toScreen.Invert(t.fromScreen)) targets->push_back(t);
    }
    if (draw) {
      DrawItem item;
      item.graphic = g;
      if (auto* img = dynamic_cast<const Image*>(g)) {
        item.kind = DrawKind::Image;
        item.image = img;
      } else if (auto* txt = dynamic_cast<const Text*>(g)) {
        item.kind = DrawKind::Text;
        item.text = txt;
      } else {
        continue;  // a graphic kind the renderer does not know
      }
      item.toScreen = st.toScreen;
      item.rect = st.rect;
      item.color = g->color;
      item.color.a *= st.group.alpha;
      // The length keeps its value under rotation: at scale 2 turned by 90 degrees, a is 0 but the
      // result is still 2.
      item.scale = Length(st.toScreen.a, st.toScreen.b);
      item.clipped = st.clipped;
      item.clip = st.clip;
      item.sortingOrder = st.canvas ? st.canvas->sortingOrder : 0;
      // The size before the push is the index the item will get. An index stays valid when the
      // vector grows, where a pointer would not.
      drawIndex_[g] = draw->size();
      draw->push_back(item);
    }
  }
}

namespace {
struct Slot {
  RectTransform* rt;
  Vec2 size;
};

// Inactive children and those without a RectTransform take no slot. Negative sizes count as zero,
// so they cannot pull the following siblings back.
std::vector<Slot> LayoutChildren(GameObject& o, const LayoutGroup& g) {
  std::vector<Slot> out;
  for (GameObject* child : o.transform().children()) {
    if (!child->activeSelf()) continue;
    auto* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    Vec2 size = g.layout == LayoutKind::Grid ? g.cellSize : rt->sizeDelta;
    out.push_back({rt, {std::max(0.0f, size.x), std::max(0.0f, size.y)}});
  }
  return out;
}

int GridColumns(const LayoutGroup& g, float width) {
  if (g.constraintCount > 0) return g.constraintCount;
  // n columns need only n - 1 gaps, hence the one extra spacing. With width 320, paddings of 10,
  // spacing 10 and cells of 90, 310 / 100 gives 3 columns. The result is at least 1, so callers
  // can divide by it.
  float inner = width - g.paddingLeft - g.paddingRight + g.spacing;
  float cell = g.cellSize.x + g.spacing;
  return cell > 0 ? std::max(1, static_cast<int>(std::floor(inner / cell))) : 1;
}

// The room the children take, padding included.
Vec2 ContentSize(const LayoutGroup& g, const std::vector<Slot>& slots, float width) {
  Vec2 size{g.paddingLeft + g.paddingRight, g.paddingTop + g.paddingBottom};
  // Returning early also keeps size() - 1 below from wrapping around on an empty list.
  if (slots.empty()) return size;
  const float gaps = g.spacing * static_cast<float>(slots.size() - 1);
  float maxW = 0, maxH = 0, sumW = 0, sumH = 0;
  for (auto& s : slots) {
    maxW = std::max(maxW, s.size.x);
    maxH = std::max(maxH, s.size.y);
    sumW += s.size.x;
    sumH += s.size.y;
  }
  switch (g.layout) {
    case LayoutKind::Horizontal:
      return size + Vec2{sumW + gaps, maxH};
    case LayoutKind::Vertical:
      return size + Vec2{maxW, sumH + gaps};
    case LayoutKind::Grid: {
      int cols = GridColumns(g, width);
      // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
      int rows = (static_cast<int>(slots.size()) + cols - 1) / cols;
      // Columns that stay empty take no width: 2 children in a grid of 3 columns count as 2.
      int usedCols = std::min(cols, static_cast<int>(slots.size()));
      return size + Vec2{usedCols * g.cellSize.x + (usedCols - 1) * g.spacing,
                         rows * g.cellSize.y + (rows - 1) * g.spacing};
    }
  }
  return size;
}
}  // namespace

void LayoutPass::Fit(LayoutGroup& g, GameObject& o, RectTransform& rt, const Rect& parentRect) {
  // The width a flexible grid wraps at is the element's current one.
  float width = (rt.anchorMax.x - rt.anchorMin.x) * parentRect.width + rt.sizeDelta.x;
  Vec2 need = ContentSize(g, LayoutChildren(o, g), width);
  // A flexible grid keeps its width, since its column count depends on it, and fits only its
  // height.
  bool fitWidth =
      g.layout == LayoutKind::Horizontal || (g.layout == LayoutKind::Grid && g.constraintCount > 0);
  bool fitHeight = g.layout != LayoutKind::Horizontal;
  // Solves the size formula in Visit for sizeDelta: to be 300 wide with anchors 0 to 0.5 in a
  // parent of 400, it becomes 100.
  if (fitWidth) rt.sizeDelta.x = need.x - (rt.anchorMax.x - rt.anchorMin.x) * parentRect.width;
  if (fitHeight) rt.sizeDelta.y = need.y - (rt.anchorMax.y - rt.anchorMin.y) * parentRect.height;
}

void LayoutPass::Arrange(LayoutGroup& g, GameObject& o, const Rect& rect) {
  std::vector<Slot> slots = LayoutChildren(o, g);
  const int cols = g.layout == LayoutKind::Grid ? GridColumns(g, rect.width) : 1;
  float cursor = 0;
  for (size_t k = 0; k < slots.size(); ++k) {
    RectTransform& c = *slots[k].rt;
    Vec2 size = slots[k].size;
    // Offset of the child's top-left corner from the parent's top-left corner (y down).
    Vec2 at;
    switch (g.layout) {
      case LayoutKind::Horizontal:
        at = {g.paddingLeft + cursor, g.paddingTop};
        cursor += size.x + g.spacing;
        break;
      case LayoutKind::Vertical:
        at = {g.paddingLeft, g.paddingTop + cursor};
        cursor += size.y + g.spacing;
        break;
      case LayoutKind::Grid: {
        int col = static_cast<int>(k) % cols, row = static_cast<int>(k) / cols;
        at = {g.paddingLeft + col * (g.cellSize.x + g.spacing),
              g.paddingTop + row * (g.cellSize.y + g.spacing)};
        // Only a grid sets the child's size; rows and columns keep the child's own.
        c.sizeDelta = g.cellSize;
        break;
      }
    }
    // With both anchors on the parent's top-left corner, sizeDelta alone is the child's size.
    c.anchorMin = c.anchorMax = {0, 1};
    // Moves from the child's corner to its pivot and flips y to point up: a 100 x 40 child with a
    // centred pivot at offset (10, 20) gets (60, -40).
    c.anchoredPosition = {at.x + c.pivot.x * size.x, -(at.y + (1 - c.pivot.y) * size.y)};
  }
}

// ---------------------------------------------------------------- entry points

void LayoutCanvases(World& world, Vec2 screen) {
  // With no output list given, the run only refreshes the stored canvas scales, rects and
  // transforms.
  LayoutPass pass;
  pass.screen = screen;
  pass.Run(world);
}

// Replaces the contents of out with items ordered back to front. They point at live graphics, so
// the list should be used before any of these are destroyed.
void BuildDrawList(World& world, Vec2 screen, std::vector<DrawItem>& out) {
  out.clear();
  LayoutPass pass;
  pass.screen = screen;
  pass.draw = &out;
  pass.Run(world);
}

}  // namespace engine::ui

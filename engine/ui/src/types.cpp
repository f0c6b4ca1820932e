/*
 * Holds the helpers shared by layout, drawing and input: colour parsing, 2D transforms and rects,
 * group state, orientation names and relative lookup. They keep no state of their own and work
 * only on what they are given. Failure is reported through a false or null result without logging,
 * so the caller decides what it means.
 */
#include <engine/log.h>

#include <algorithm>
#include <cmath>

#include "ui_internal.h"

namespace engine::ui {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Takes '#' with six or eight digits; without the last pair alpha stays 1. "#FF8000" gives 1,
// 128/255 and 0. The result is written only once each digit is valid, so a failure leaves `out` as
// it was and callers can try another format.
bool Color::FromHex(std::string_view text, Color& out) {
  if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return false;
  float v[4] = {1, 1, 1, 1};
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool Affine2::Invert(Affine2& out) const {
  float det = a * d - b * c;
  // The negated test also rejects a NaN determinant, which a plain "less than" would let through.
  if (!(std::fabs(det) > 1e-12f)) return false;
  float inv = 1 / det;
  out.a = d * inv;
  out.b = -b * inv;
  out.c = -c * inv;
  out.d = a * inv;
  // The translation uses the inverse parts just written, so `out` must not be this same matrix.
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

// Scale applies first, then rotation, then translation. At 90 degrees with a scale of {2, 1}, the
// point {1, 0} lands at {0, 2} plus t.
Affine2 Affine2::TRS(Vec2 t, float degrees, Vec2 s) {
  float r = degrees * kDeg2Rad, cs = std::cos(r), sn = std::sin(r);
  return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
}

Rect Bounds(const Affine2& m, const Rect& r) {
  // Any corner can become an extreme under rotation or mirroring, so two opposite ones would not
  // do.
  Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x, r.yMax()}), m.Apply({r.xMax(), r.yMax()}),
               m.Apply({r.xMax(), r.y})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (auto& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  // Rects that do not meet give a size of zero rather than a negative one.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Walks from the object to the root, combining enabled groups: alphas multiply, so two of 0.5 give
// 0.25, and one group that is off switches a flag off for everything below it.
GroupState GroupStateOf(const GameObject& object) {
  GroupState s;
  for (const GameObject* o = &object; o;
       o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
    for (auto& c : o->components()) {
      auto* g = dynamic_cast<const CanvasGroup*>(c.get());
      if (!g || !g->enabled()) continue;
      s.alpha *= g->alpha;
      s.interactable = s.interactable && g->interactable;
      s.blocksRaycasts = s.blocksRaycasts && g->blocksRaycasts;
      // The group that ignores its parents still counts itself; only what follows it is skipped.
      if (g->ignoreParentGroups) return s;
    }
  }
  return s;
}

const char* OrientationName(UiOrientation orientation) {
  return orientation == UiOrientation::Portrait ? "Portrait" : "Landscape";
}

UiOrientation OrientationOf(Vec2 screen) {
  // A square screen counts as landscape.
  return screen.y > screen.x ? UiOrientation::Portrait : UiOrientation::Landscape;
}

// Each "{0}" is replaced, so "ui/{0}/menu" becomes "ui/Portrait/menu"; other characters are copied
// unchanged.
std::string OrientationPath(std::string_view pattern, UiOrientation orientation) {
  std::string out;
  const std::string_view name = OrientationName(orientation);
  for (size_t i = 0; i < pattern.size();) {
    if (pattern.substr(i, 3) == "{0}") {
      out += name;
      i += 3;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

Transform* FindRelative(Transform& from, std::string_view path) {
  Transform* t = &from;
  // Leading ".." steps climb one parent each, and climbing past the root gives null. "../../A"
  // looks for A from the grandparent, while "../" alone yields the parent.
  while (path.substr(0, 3) == "../" || path == "..") {
    t = t->parent();
    if (!t) return nullptr;
    path.remove_prefix(path.size() >= 3 ? 3 : 2);
  }
  if (path.empty() || path == ".") return t;
  return t->Find(path);
}

}  // namespace engine::ui

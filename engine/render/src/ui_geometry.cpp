/*
 * Computes the geometry for radially filled images and for sprites cut from an atlas.
 * RadialFillFan returns points in the unit square, the pivot first and then boundary points in
 * sweep order, each placed by SquareExit. SpriteQuads turns an atlas part into texture coordinates
 * and returns one quad, or up to nine when the sprite is sliced. The two are independent and keep
 * no state between calls.
 */
#include <engine/render/ui_geometry.h>

#include <algorithm>
#include <cmath>

namespace engine::render {
namespace {

// Where a ray from `c` (inside the unit square) along `angle` degrees leaves the square.
Vec2 SquareExit(Vec2 c, float angle) {
  Vec2 d{std::cos(angle * kDeg2Rad), std::sin(angle * kDeg2Rad)};
  // Longer than the square's diagonal, so for a unit direction at least one side below replaces
  // it. The smallest t is the first side hit: from the centre at 45 degrees t is 0.707, giving (1,
  // 1).
  float t = 4;
  if (d.x > 1e-6f) t = std::min(t, (1 - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
  if (d.y > 1e-6f) t = std::min(t, (1 - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
  return {c.x + d.x * t, c.y + d.y * t};
}

}  // namespace

std::vector<Vec2> RadialFillFan(ui::FillMethod method, int origin, bool clockwise, float amount) {
  // NaN would pass through clamp unchanged, so non-finite amounts become 0 first.
  amount = std::clamp(std::isfinite(amount) ? amount : 0.0f, 0.0f, 1.0f);
  origin = std::clamp(origin, 0, 3);
  Vec2 c;
  float ccwStart = 0, total = 360;
  switch (method) {
    case ui::FillMethod::Radial90: {
      static constexpr Vec2 corners[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      // Angles from which a counter-clockwise quarter turn stays inside the square: corner (1, 1)
      // sweeps 180 to 270.
      static constexpr float starts[] = {0, -90, 180, 90};
      c = corners[origin];
      ccwStart = starts[origin];
      total = 90;
      break;
    }
    case ui::FillMethod::Radial180: {
      static constexpr Vec2 edges[] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      static constexpr float starts[] = {0, -90, 180, 90};
      c = edges[origin];
      ccwStart = starts[origin];
      total = 180;
      break;
    }
    default: {
      static constexpr float starts[] = {-90, 0, 90, 180};
      c = {0.5f, 0.5f};
      ccwStart = starts[origin];
      break;
    }
  }
  // A clockwise partial fill begins at the far end of the same range: corner (0, 0) at amount 0.5
  // goes from 90 down to 45. A full circle starts at the same angle both ways.
  float start = clockwise ? ccwStart + (total < 360 ? total : 0) : ccwStart;
  float sweep = (clockwise ? -1.0f : 1.0f) * total * amount;
  // Even steps, plus the square's corners inside the sweep so the edge keeps its corners.
  int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / 6)));
  std::vector<float> at;  // fractions of the sweep
  for (int k = 0; k <= steps; ++k)
    at.push_back(static_cast<float>(k) / static_cast<float>(steps));
  // Guards the division by the sweep below.
  if (std::fabs(sweep) > 1e-4f)
    for (Vec2 corner : {Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}) {
      Vec2 d = corner - c;
      // A pivot sitting on this corner has no direction to it.
      if (d.Length() < 1e-6f) continue;
      float a = std::atan2(d.y, d.x) * kRad2Deg;
      // atan2 answers within -180..180 while the sweep may lie outside that, so whole turns are
      // tried. Starting at 180 with a sweep of 360, corner (0, 0) at -135 matches after one turn:
      // (225 - 180) / 360 = 0.125.
      for (int turn = -2; turn <= 2; ++turn) {
        float f = (a + 360.0f * static_cast<float>(turn) - start) / sweep;
        // Strictly inside, because fractions 0 and 1 are already in the list.
        if (f > 1e-4f && f < 1 - 1e-4f) at.push_back(f);
      }
    }
  // Corners were appended after the even steps; the fan needs them in sweep order.
  std::sort(at.begin(), at.end());
  std::vector<Vec2> fan{c};
  for (float f : at)
    fan.push_back(SquareExit(c, start + sweep * f));
  return fan;
}

}  // namespace engine::render

namespace engine::render {

std::vector<SpriteQuad> SpriteQuads(const ui::Rect& rect, Vec2 texture, const SpriteCut& cut) {
  // The atlas part in texture pixels from the bottom-left, as the UV's go.
  float px = 0, py = 0, pw = texture.x, ph = texture.y;
  const ui::SpriteRect& p = cut.part;
  const bool inside = p.width > 0 && p.height > 0 && p.x >= 0 && p.y >= 0 &&
                      p.x + p.width <= texture.x + 1e-3f && p.y + p.height <= texture.y + 1e-3f;
  // The part's y counts down from the top, so it is flipped: in a texture 100 high, y 10 and
  // height 20 give py 70. A part that does not fit leaves the whole texture selected.
  if (inside) px = p.x, py = texture.y - p.y - p.height, pw = p.width, ph = p.height;
  if (!(texture.x > 0 && texture.y > 0)) {
    texture = {1, 1};
    px = py = 0, pw = ph = 1;
  }
  auto u = [&](float pixels) { return (px + pixels) / texture.x; };
  auto v = [&](float pixels) { return (py + pixels) / texture.y; };
  if (!cut.sliced) return {{rect, u(0), v(0), u(pw), v(ph)}};

  auto clean = [](float b) { return std::isfinite(b) ? std::max(b, 0.0f) : 0.0f; };
  ui::SpriteBorder b{clean(cut.border.left), clean(cut.border.bottom), clean(cut.border.right),
                     clean(cut.border.top)};
  // Borders cannot take more of the sprite than it has.
  auto fitPixels = [](float& lo, float& hi, float size) {
    // Shrinks both borders in proportion: 30 and 30 in a size of 40 become 20 and 20.
    if (lo + hi > size && lo + hi > 0) {
      float k = size / (lo + hi);
      lo *= k, hi *= k;
    }
  };
  fitPixels(b.left, b.right, pw);
  fitPixels(b.bottom, b.top, ph);
  const float ppu =
      cut.pixelsPerUnit > 0 && std::isfinite(cut.pixelsPerUnit) ? cut.pixelsPerUnit : 1;
  float l = b.left / ppu, r = b.right / ppu, bo = b.bottom / ppu, t = b.top / ppu;
  // Only the drawn borders shrink here; the texture cuts keep using `b`, so in a small rect the
  // corners are squeezed, not cropped. A negative size counts as 0.
  auto fitUnits = [](float& lo, float& hi, float size) {
    if (lo + hi > size && lo + hi > 0) {
      float k = std::max(size, 0.0f) / (lo + hi);
      lo *= k, hi *= k;
    }
  };
  fitUnits(l, r, rect.width);
  fitUnits(bo, t, rect.height);
  // Four cut positions per axis bound three columns and three rows, and the same index picks the
  // matching texture coordinate.
  const float xs[4] = {rect.x, rect.x + l, rect.xMax() - r, rect.xMax()};
  const float ys[4] = {rect.y, rect.y + bo, rect.yMax() - t, rect.yMax()};
  const float us[4] = {u(0), u(b.left), u(pw - b.right), u(pw)};
  const float vs[4] = {v(0), v(b.bottom), v(ph - b.top), v(ph)};
  std::vector<SpriteQuad> out;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      ui::Rect q{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      // A zero border leaves an empty strip, which is dropped; with no borders only the centre
      // quad remains.
      if (q.width <= 1e-6f || q.height <= 1e-6f) continue;
      out.push_back({q, us[col], vs[row], us[col + 1], vs[row + 1]});
    }
  return out;
}

}  // namespace engine::render

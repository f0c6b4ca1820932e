#pragma once
// Shapes the UI pass draws that need no GL, kept apart so their conventions are testable.
#include <engine/ui.h>

#include <vector>

namespace engine::render {

/// The filled part of a radial fill (Radial90, Radial180 or Radial360) as a triangle fan in the
/// unit square (0,0 bottom left): the centre first, then points on the square's edge. Origins
/// are the UI model's (Radial90: corners from the bottom left, clockwise; Radial180: edges
/// bottom, left, top, right; Radial360: bottom, right, top, left). `amount` in 0..1.
std::vector<Vec2> RadialFillFan(ui::FillMethod method, int origin, bool clockwise, float amount);

/// One textured rectangle of an image: where it goes and the part of the texture it shows
/// (v = 0 at the texture's bottom row, as GL reads it).
struct SpriteQuad {
  ui::Rect rect;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

/// How an image cuts its sprite (the Image fields of the same names).
struct SpriteCut {
  ui::SpriteRect part;  // empty: the whole texture
  ui::SpriteBorder border;
  float pixelsPerUnit = 1;
  bool sliced = false;
};

/// The quads that draw a sprite into `rect` from a texture of `textureSize` pixels: one for a
/// plain sprite (its atlas part; the whole texture when that part is empty or reaches outside),
/// nine for a sliced one whose corners keep their size (border / pixelsPerUnit UI units) while
/// the edges and middle stretch. Borders wider than the rect shrink in proportion until they
/// meet; parts with no area are left out.
std::vector<SpriteQuad> SpriteQuads(const ui::Rect& rect, Vec2 textureSize, const SpriteCut& cut);

}  // namespace engine::render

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

}  // namespace engine::render

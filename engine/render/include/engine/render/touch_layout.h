#pragma once
// Where the on-screen controls go: sized in density-independent pixels (dp, 1/160 inch) so a
// touch target is never smaller than 48 dp nor closer than 8 dp to the next, whatever the
// screen. The layout is applied to the input's touch kit, so what is drawn is what is hit.
#include <engine/input.h>
#include <engine/ui.h>

#include <span>
#include <string>
#include <vector>

namespace engine::render {

inline constexpr float kMinTouchTargetDp = 48;
inline constexpr float kMinTouchGapDp = 8;

enum class TouchControlKind : uint8_t { Joystick, TouchPad, Button };

struct TouchControlRect {
  std::string name;
  TouchControlKind kind = TouchControlKind::Button;
  ui::Rect pixels;  // screen pixels, origin bottom left; a joystick's is its base circle's box
  ui::Rect area;    // the rect that takes presses (wider than `pixels` for a joystick)
};

/// A screen the game supports: its size in pixels and its density in pixels per dp.
struct DisplayProfile {
  const char* name;
  float width, height;
  float pixelsPerDp;
};
/// Phones, tablets and desktops in both orientations.
std::span<const DisplayProfile> SupportedDisplays();

/// Pixels per dp from a display's dots per inch (160 dpi is 1); 1 for a value that is not
/// positive and finite, clamped to 0.75..4.
float PixelsPerDp(float dpi);

/// The joystick bottom left, the touch pad over the rest, and TouchKit::kButtons in a cluster
/// bottom right, for a screen of `screenPixels` at `pixelsPerDp`.
std::vector<TouchControlRect> LayoutTouchControls(Vec2 screenPixels, float pixelsPerDp);
/// Replaces the kit's controls with the layout's (normalized to the screen).
void ApplyTouchLayout(TouchKit& kit, std::span<const TouchControlRect> layout, Vec2 screenPixels);

}  // namespace engine::render

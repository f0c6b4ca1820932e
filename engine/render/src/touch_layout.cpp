#include <engine/render/touch_layout.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::render {

namespace {

// Button edge and gap, in dp; the cluster grows with the screen up to these.
constexpr float kButtonDp = 64;
constexpr float kButtonMaxFraction = 0.15f;  // of the screen's shorter side
constexpr float kGapDp = 12;
constexpr float kMarginDp = 16;

// Rows from the bottom, right to left: thumbs reach the bottom-right corner first.
constexpr std::array<std::array<const char*, 3>, 3> kCluster = {{
    {"Shoot", "Punch", "Sprint"},
    {"Aim", "ReloadKey", nullptr},
    {"SwitchAimSide", "Drop", nullptr},
}};

constexpr DisplayProfile kDisplays[] = {
    {"desktop 1280x720", 1280, 720, 1},
    {"desktop 1920x1080", 1920, 1080, 1},
    {"desktop 2560x1440 at 150%", 2560, 1440, 1.5f},
    {"desktop 3840x2160 at 200%", 3840, 2160, 2},
    {"small phone 800x480 hdpi", 800, 480, 1.5f},
    {"phone 1280x720 xhdpi", 1280, 720, 2},
    {"phone 1920x1080 xxhdpi", 1920, 1080, 3},
    {"phone 2340x1080 xxhdpi", 2340, 1080, 2.625f},
    {"phone 3200x1440 xxxhdpi", 3200, 1440, 3.5f},
    {"tablet 2048x1536", 2048, 1536, 2},
    {"tablet 1280x800 mdpi", 1280, 800, 1},
    {"portrait phone 720x1280 xhdpi", 720, 1280, 2},
    {"portrait phone 1080x2340 xxhdpi", 1080, 2340, 2.625f},
    {"portrait small phone 480x800 hdpi", 480, 800, 1.5f},
    {"portrait tablet 1536x2048", 1536, 2048, 2},
};

}  // namespace

std::span<const DisplayProfile> SupportedDisplays() {
  return kDisplays;
}

float PixelsPerDp(float dpi) {
  if (!(dpi > 0) || !std::isfinite(dpi)) return 1;
  return std::clamp(dpi / 160.0f, 0.75f, 4.0f);
}

std::vector<TouchControlRect> LayoutTouchControls(Vec2 screen, float ppd) {
  if (!(ppd > 0) || !std::isfinite(ppd)) ppd = 1;
  const float w = std::max(screen.x, 1.0f), h = std::max(screen.y, 1.0f);
  const float shorter = std::min(w, h);
  // Never under the minimum target; on roomy screens up to a share of the shorter side.
  const float button = std::max(kMinTouchTargetDp * ppd,
                                std::min(kButtonDp * ppd * 1.25f, shorter * kButtonMaxFraction));
  const float gap = std::max(kMinTouchGapDp * ppd, kGapDp * ppd);
  const float margin = kMarginDp * ppd;

  std::vector<TouchControlRect> out;
  out.push_back({"Touchpad", TouchControlKind::TouchPad, {0, 0, w, h}, {0, 0, w, h}});

  // Button cluster, anchored bottom right.
  float clusterLeft = w;
  for (size_t row = 0; row < kCluster.size(); ++row)
    for (size_t col = 0; col < kCluster[row].size(); ++col) {
      const char* name = kCluster[row][col];
      if (!name) continue;
      // Upper rows sit half a step in so the thumb's arc reaches them.
      float inset = row == 0 ? 0 : (button + gap) * 0.5f;
      float x = w - margin - inset - (static_cast<float>(col) + 1) * button -
                static_cast<float>(col) * gap;
      float y = margin + static_cast<float>(row) * (button + gap);
      ui::Rect r{x, y, button, button};
      out.push_back({name, TouchControlKind::Button, r, r});
      clusterLeft = std::min(clusterLeft, x);
    }

  // Joystick bottom left; its press area stops a gap short of the cluster.
  const float radius = std::max(kMinTouchTargetDp * ppd, std::min(70 * ppd, shorter * 0.16f));
  Vec2 c{margin + radius, margin + radius};
  ui::Rect base{c.x - radius, c.y - radius, 2 * radius, 2 * radius};
  float areaRight = std::max(base.xMax(), std::min(w * 0.45f, clusterLeft - gap));
  ui::Rect area{0, 0, areaRight, std::max(base.yMax() + margin, h * 0.55f)};
  out.insert(out.begin() + 1, {"Joystick", TouchControlKind::Joystick, base, area});
  return out;
}

void ApplyTouchLayout(TouchKit& kit, std::span<const TouchControlRect> layout, Vec2 screen) {
  const float w = std::max(screen.x, 1.0f), h = std::max(screen.y, 1.0f);
  auto norm = [&](const ui::Rect& r) {
    return ScreenRect{r.x / w, r.y / h, r.width / w, r.height / h};
  };
  kit.Clear();
  for (const TouchControlRect& c : layout) {
    switch (c.kind) {
      case TouchControlKind::TouchPad: {
        TouchPadDef def;
        def.name = c.name;
        def.area = norm(c.area);
        kit.AddTouchPad(def);
        break;
      }
      case TouchControlKind::Joystick: {
        TouchJoystickDef def;
        def.name = c.name;
        def.area = norm(c.area);
        def.center = {c.pixels.center().x / w, c.pixels.center().y / h};
        def.radius = c.pixels.width * 0.5f / h;
        kit.AddJoystick(def);
        break;
      }
      case TouchControlKind::Button:
        kit.AddButton({c.name, norm(c.area)});
        break;
    }
  }
}

}  // namespace engine::render

#pragma once
// A camera: the eye the renderer draws from and the origin of aim rays. Renderer-neutral; the
// renderer reads its fields and its transform.
#include <engine/math.h>
#include <engine/object.h>

namespace engine {

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  // Degrees, (0, 180), across the screen's short side: vertical on a landscape screen,
  // horizontal on a portrait one, so turning a phone keeps the view as wide.
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float aspect = 16.0f / 9.0f;  // width / height; the renderer keeps it in step with the screen
  float depth = 0;              // cameras draw in increasing depth
  Vec3 backgroundColor{0.1f, 0.12f, 0.15f};

  /// The vertical angle, in degrees, that `fieldOfView` gives at `aspect` (width / height).
  static float VerticalFieldOfView(float fieldOfView, float aspect);

  /// The first live camera on an object tagged "MainCamera" in the current world.
  static Camera* main();

  /// A ray through a viewport point: x, y in 0..1 from the bottom left, z ignored.
  Ray ViewportPointToRay(const Vec3& viewport) const;
  /// A ray through a pixel of a screen of the given size (origin at the bottom left).
  Ray ScreenPointToRay(float x, float y, float screenWidth, float screenHeight) const;
  /// Viewport coordinates (x, y in 0..1 when visible) and the distance in front in z.
  Vec3 WorldToViewportPoint(const Vec3& world) const;

  template <class V>
  void Fields(V& v) {
    v("fieldOfView", fieldOfView);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
    v("depth", depth);
  }
};

}  // namespace engine

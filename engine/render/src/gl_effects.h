#pragma once
// Draws the frame's effect quads (EffectList): decals over opaque surfaces, then particles, one
// draw per blend mode. A GL context must be current for every call.
#include <engine/render.h>
#include <engine/render/effects.h>
#include <engine/render/gather.h>

#include <epoxy/gl.h>

#include <vector>

namespace engine::render::gl {

class EffectsPass {
 public:
  bool Init();
  void Release();
  /// Decals, drawn after the opaque scene with depth tests on and writes off.
  void DrawDecals(const SceneList& list, const RenderSettings& settings, FrameStats& stats);
  /// Particles, drawn last in the scene: smoke back to front, then the glowing ones added.
  void DrawParticles(const SceneList& list, const RenderSettings& settings, FrameStats& stats);

 private:
  void Use(const SceneList& list, const RenderSettings& settings, float edge, float additive);
  void Upload(const std::vector<EffectVertex>& vertices, FrameStats& stats);

  GLuint program_ = 0, vao_ = 0, vbo_ = 0;
  GLint uViewProjection_ = -1, uEye_ = -1, uFogColor_ = -1, uFogRange_ = -1, uEdge_ = -1,
        uAdditive_ = -1;
};

}  // namespace engine::render::gl

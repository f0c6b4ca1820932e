/*
 * Draws the coloured quads of an effect list as round, fogged discs, using one shader program and
 * one vertex buffer for decals and particles alike. Init must succeed first; while there is no
 * program, both draw methods return at once. Each draw method sets the blend, cull and depth
 * state, then calls Use for the uniforms and Upload to refill the buffer and issue the draw. Use
 * comes before Upload because the draw runs with whatever program and uniforms are current.
 */
#include "gl_effects.h"

#include <algorithm>
#include <cstddef>

#include "gl_internal.h"

namespace engine::render::gl {

namespace {

// Quads come with their corners in -1..1, so the fragment rounds every quad off into a disc:
// soft from the centre for particles, a hard rim for decals.
constexpr const char* kEffectSource = R"(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vWorld = aPosition;
  vCorner = aCorner;
  vColor = aColor;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
#endif
#ifdef FRAGMENT
in vec3 vWorld;
in vec2 vCorner;
in vec4 vColor;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uEdge;
uniform float uAdditive;
layout(location = 0) out vec4 oColor;
void main() {
  float r = length(vCorner);
  if (r >= 1.0) discard;
  float shape = 1.0 - smoothstep(uEdge, 1.0, r);
  vec3 color = vColor.rgb;
  float alpha = vColor.a * shape;
  if (uFogRange.y > uFogRange.x) {
    float f = clamp((distance(vWorld, uEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    if (uAdditive > 0.5) alpha *= 1.0 - f;
    else color = mix(color, uFogColor, f);
  }
  oColor = vec4(color, alpha);
}
#endif
)";

}  // namespace

// Attributes 0, 1 and 2 must match the layout locations in the shader source. The vertex array
// remembers both the layout and the buffer it reads, so this setup is needed only once.
bool EffectsPass::Init() {
  program_ = BuildProgram("effects", "", kEffectSource);
  if (!program_) return false;
  auto at = [this](const char* n) { return glGetUniformLocation(program_, n); };
  uViewProjection_ = at("uViewProjection");
  uEye_ = at("uEye");
  uFogColor_ = at("uFogColor");
  uFogRange_ = at("uFogRange");
  uEdge_ = at("uEdge");
  uAdditive_ = at("uAdditive");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  constexpr GLsizei kStride = sizeof(EffectVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(offsetof(EffectVertex, position)));
  glEnableVertexAttribArray(1);
  // Two floats are read starting at u, so the second corner coordinate must sit directly after it
  // in EffectVertex.
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(offsetof(EffectVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride,
                        reinterpret_cast<void*>(offsetof(EffectVertex, color)));
  glBindVertexArray(0);
  return true;
}

// The names go back to 0, so a second call deletes nothing and the draw methods return early.
void EffectsPass::Release() {
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  program_ = vao_ = vbo_ = 0;
}

// The program is bound first because glUniform calls act on the current program.
void EffectsPass::Use(const SceneList& list, const RenderSettings& s, float edge, float additive) {
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProjection_, 1, GL_FALSE, list.view.viewProjection.m.data());
  glUniform3f(uEye_, list.view.eye.x, list.view.eye.y, list.view.eye.z);
  glUniform3f(uFogColor_, list.view.background.x, list.view.background.y, list.view.background.z);
  // Fog is complete by the far plane at the latest. With a start of 50, an end of 300 and a far
  // plane of 200, the range is 50 to 200, and a point at distance 125 is half fogged.
  const float fogEnd = std::min(s.fogEnd, list.view.farPlane);
  // With fog off both ends are 0, which fails the shader's end > start test and skips the fog,
  // along with its division by the range.
  glUniform2f(uFogRange_, s.fog ? s.fogStart : 0, s.fog ? fogEnd : 0);
  glUniform1f(uEdge_, edge);
  glUniform1f(uAdditive_, additive);
}

// Replaces the buffer's whole contents and draws them as a plain triangle list: 600 vertices count
// as one draw call and 200 triangles.
void EffectsPass::Upload(const std::vector<EffectVertex>& vertices, FrameStats& stats) {
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(EffectVertex)),
               vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
  ++stats.sceneDrawCalls;
  stats.triangles += static_cast<int64_t>(vertices.size() / 3);
}

void EffectsPass::DrawDecals(const SceneList& list, const RenderSettings& s, FrameStats& stats) {
  if (!program_ || list.effects.decals.empty()) return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Decals are still tested against the scene's depth but do not write their own, so overlapping
  // ones blend instead of hiding each other.
  glDepthMask(GL_FALSE);
  // Pulled towards the eye so the mark wins the depth test against its own wall.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-2.0f, -4.0f);
  // The disc keeps its full alpha out to radius 0.65 and fades to nothing at 1; halfway between,
  // at 0.825, half is left.
  Use(list, s, 0.65f, 0);
  Upload(list.effects.decals, stats);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}

void EffectsPass::DrawParticles(const SceneList& list, const RenderSettings& s, FrameStats& stats) {
  const EffectList& e = list.effects;
  if (!program_ || (e.alpha.empty() && e.additive.empty())) return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  if (!e.alpha.empty()) {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // An edge of 0 starts the fade at the centre, so alpha is already halved at radius 0.5.
    Use(list, s, 0.0f, 0);
    Upload(e.alpha, stats);
  }
  if (!e.additive.empty()) {
    // The colour is added to what is already there, so fog has to lower the alpha; mixing in the
    // fog colour would brighten the scene instead.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    Use(list, s, 0.0f, 1);
    Upload(e.additive, stats);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace engine::render::gl

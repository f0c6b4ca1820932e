/*
 * Draws a scene list with OpenGL: a depth-only pass from the sun, then the lit scene into the
 * given target. Init builds the shader programs and shared buffers and must succeed before Draw,
 * which runs the shadow pass, instanced opaque meshes, humanoids, decals, blended meshes, lines
 * and particles in that order. Meshes and textures are built on first use, cached in ScenePass and
 * freed by Release. Each shader variant comes from one source plus a define, and its uniform
 * locations sit in a Uniforms object where absent names are simply skipped. The passes share GL
 * state such as culling, depth writes and texture units, so their order matters.
 */
#include <engine/log.h>
#include <engine/render/texture.h>

#include <algorithm>
#include <cmath>

#include "gl_effects.h"
#include "gl_internal.h"

namespace engine::render::gl {

namespace {

// One source per program, both stages; written in the subset GLSL 3.30 and GLSL ES 3.00 share.
constexpr const char* kLitSource = R"(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aExtra;
layout(location = 9) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
#ifdef SKINNED
uniform mat4 uBones[21];
#elif defined(INSTANCED)
layout(location = 3) in mat4 aModel;  // 3..6
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec3 aEmissive;
layout(location = 10) in vec2 aUvScale;
out vec4 vColor;
out vec3 vEmissive;
#else
uniform mat4 uModel;
uniform mat4 uNormalMatrix;
uniform vec2 uUvScale;
#endif
out vec2 vUv;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vShadow;
out float vSlot;
void main() {
#ifdef SKINNED
  mat4 model = uBones[int(aExtra.x + 0.5)];
  vNormal = mat3(model) * aNormal;
#elif defined(INSTANCED)
  mat4 model = aModel;
  vNormal = transpose(inverse(mat3(model))) * aNormal;
  vColor = aColor;
  vEmissive = aEmissive;
  vUv = aUv * aUvScale;
#else
  mat4 model = uModel;
  vNormal = mat3(uNormalMatrix) * aNormal;
#ifdef SKINNED
  vUv = aUv;
#else
  vUv = aUv * uUvScale;
#endif
#endif
  vec4 world = model * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vSlot = aExtra.y;
  vShadow = uLightViewProjection * world;
  gl_Position = uViewProjection * world;
}
#endif
#ifdef FRAGMENT
in vec2 vUv;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vShadow;
in float vSlot;
#ifdef INSTANCED
in vec4 vColor;
in vec3 vEmissive;
#endif
uniform vec4 uColor;
uniform vec4 uSlotColors[3];
uniform vec3 uEmissive;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform float uShadowOn;
uniform float uShadowTexel;
uniform highp sampler2DShadow uShadowMap;
uniform sampler2D uAlbedo;  // white when the material has no texture
uniform vec4 uPointLights[4];  // xyz position, w range
uniform vec3 uPointColors[4];
uniform int uPointCount;
layout(location = 0) out vec4 oColor;
float Shadow(vec3 n) {
  if (uShadowOn < 0.5) return 1.0;
  vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float slope = 1.0 - abs(dot(n, uSunDirection));
  float bias = 0.0008 + 0.002 * slope;
  float s = 0.0;
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, p.z - bias));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, p.z - bias));
  s += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, p.z - bias));
  s += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, p.z - bias));
  return s * 0.25;
}
void main() {
#ifdef SKINNED
  int slot = int(vSlot + 0.5);
  vec4 base = slot == 1 ? uSlotColors[1] : (slot == 2 ? uSlotColors[2] : uSlotColors[0]);
  vec3 emissive = uEmissive;
#elif defined(INSTANCED)
  vec4 base = vColor;
  vec3 emissive = vEmissive;
#else
  vec4 base = uColor;
  vec3 emissive = uEmissive;
#endif
  base *= texture(uAlbedo, vUv);
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float diffuse = max(dot(n, -uSunDirection), 0.0) * Shadow(n);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  vec3 light = ambient + uSunColor * diffuse;
  for (int i = 0; i < 4; ++i) {
    if (i >= uPointCount) break;
    vec3 toLight = uPointLights[i].xyz - vWorld;
    float d = length(toLight);
    float fade = clamp(1.0 - d / uPointLights[i].w, 0.0, 1.0);
    light += uPointColors[i] * (fade * fade * max(dot(n, toLight / max(d, 1e-4)), 0.0));
  }
  vec3 color = base.rgb * light + emissive;
  if (uFogRange.y > uFogRange.x) {
    float f = clamp((distance(vWorld, uEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    color = mix(color, uFogColor, f);
  }
  oColor = vec4(color, base.a);
}
#endif
)";

// Reads position, bone and instance matrix from the same attribute locations as the lit source, so
// one mesh VAO serves both passes. The empty fragment stage writes no colour; the rasteriser still
// stores depth.
constexpr const char* kDepthSource = R"(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aExtra;
uniform mat4 uViewProjection;
#ifdef SKINNED
uniform mat4 uBones[21];
#elif defined(INSTANCED)
layout(location = 3) in mat4 aModel;
#else
uniform mat4 uModel;
#endif
void main() {
#ifdef SKINNED
  mat4 model = uBones[int(aExtra.x + 0.5)];
#elif defined(INSTANCED)
  mat4 model = aModel;
#else
  mat4 model = uModel;
#endif
  gl_Position = uViewProjection * model * vec4(aPosition, 1.0);
}
#endif
#ifdef FRAGMENT
void main() {}
#endif
)";

// Points arrive in world space, so there is no model matrix. Fog uses the same formula as the lit
// shader, so lines fade in step with the meshes around them.
constexpr const char* kLineSource = R"(
#ifdef VERTEX
layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProjection;
out vec3 vWorld;
void main() {
  vWorld = aPosition;
  gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
#endif
#ifdef FRAGMENT
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEye;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
layout(location = 0) out vec4 oColor;
void main() {
  vec3 color = uColor.rgb;
  if (uFogRange.y > uFogRange.x) {
    float f = clamp((distance(vWorld, uEye) - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    color = mix(color, uFogColor, f);
  }
  oColor = vec4(color, uColor.a);
}
#endif
)";

// Returns the driver's message for a shader, or for a program when the flag is set, since GL has
// separate calls for the two.
std::string ShaderLog(GLuint object, bool program) {
  GLint length = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // At least one byte is allocated, so an empty log still yields a valid string.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  if (program)
    glGetProgramInfoLog(object, length, nullptr, log.data());
  else
    glGetShaderInfoLog(object, length, nullptr, log.data());
  // Going through c_str() cuts the text at the first zero byte, which drops the terminator GL
  // counts in the length and any unused tail.
  return log.c_str();
}

// Gives back a shader the caller must delete, or 0 after logging the error and deleting the failed
// object.
GLuint Compile(const char* name, GLenum stage, const std::string& text) {
  GLuint s = glCreateShader(stage);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    LogError(std::string("Renderer: the ") + (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
             " shader of '" + name + "' does not compile: " + ShaderLog(s, false));
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// GL reports -1 for a uniform the linked program does not use, so negative locations are skipped
// here and in the two setters below. GL_FALSE means no transpose: Mat4 must store its 16 floats
// column by column.
void SetMatrix(GLint location, const Mat4& m) {
  if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, m.m.data());
}
void SetVec3(GLint location, const Vec3& v) {
  if (location >= 0) glUniform3f(location, v.x, v.y, v.z);
}
void SetColor(GLint location, const ui::Color& c) {
  if (location >= 0) glUniform4f(location, c.r, c.g, c.b, c.a);
}

}  // namespace

// Returns a linked program owned by the caller, or 0 on failure. The version line has to come
// first in GLSL, so the text is joined as header, stage define, variant defines, then source. Any
// define passed in must end with a newline or it would run into the source.
GLuint BuildProgram(const char* name, const std::string& defines, const char* source) {
  const std::string header =
      epoxy_is_desktop_gl() ? "#version 330 core\n"
                            : "#version 300 es\nprecision highp float;\nprecision highp int;\n";
  // Both stages are compiled before either result is tested, so one run logs the errors of both.
  GLuint vs = Compile(name, GL_VERTEX_SHADER, header + "#define VERTEX\n" + defines + source);
  GLuint fs = Compile(name, GL_FRAGMENT_SHADER, header + "#define FRAGMENT\n" + defines + source);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here; GL keeps them until the program itself
  // goes, so nothing has to track them later.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    LogError(std::string("Renderer: the shader program '") + name +
             "' does not link: " + ShaderLog(p, true));
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Replaces whatever the mesh held, so uploading twice does not leak. The VAO must be bound before
// the index buffer and the attribute pointers are set, because it records both; draws then need
// only the VAO.
void GpuMesh::Upload(const MeshData& data) {
  Release();
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &vbo);
  glGenBuffers(1, &ibo);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
               data.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)), data.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, normal)));
  // Two floats are read starting at bone, so the next member of Vertex must be a float directly
  // after it. The shaders round the first to a bone index, and the lit one takes the second as the
  // colour slot.
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, bone)));
  // Locations 3 to 8 and 10 belong to the per-instance data set up in DrawInstanced, hence the
  // jump to 9. As above, two adjacent floats are read from u onwards.
  glEnableVertexAttribArray(9);
  glVertexAttribPointer(9, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  glBindVertexArray(0);
  indexCount = static_cast<GLsizei>(data.indices.size());
}

// Zeroing the names makes a repeated call do nothing, and lets Upload begin with this call even on
// a mesh that holds no buffers yet.
void GpuMesh::Release() {
  if (vao) glDeleteVertexArrays(1, &vao);
  if (vbo) glDeleteBuffers(1, &vbo);
  if (ibo) glDeleteBuffers(1, &ibo);
  vao = vbo = ibo = 0;
  indexCount = 0;
}

// Locations are valid only for the program they were queried from, so each program gets its own
// object, made after a successful link. A variant that lacks a uniform stores -1, which lets one
// setup routine serve every lit variant and the line program.
struct Uniforms {
  GLint viewProjection, lightViewProjection, model, normalMatrix, bones, color, slotColors,
      emissive, sunDirection, sunColor, ambientSky, ambientGround, eye, fogColor, fogRange,
      shadowOn, shadowTexel, shadowMap, pointLights, pointColors, pointCount, albedo, uvScale;
  explicit Uniforms(GLuint p) {
    auto at = [p](const char* n) { return glGetUniformLocation(p, n); };
    viewProjection = at("uViewProjection");
    lightViewProjection = at("uLightViewProjection");
    model = at("uModel");
    normalMatrix = at("uNormalMatrix");
    bones = at("uBones");
    color = at("uColor");
    slotColors = at("uSlotColors");
    emissive = at("uEmissive");
    sunDirection = at("uSunDirection");
    sunColor = at("uSunColor");
    ambientSky = at("uAmbientSky");
    ambientGround = at("uAmbientGround");
    eye = at("uEye");
    fogColor = at("uFogColor");
    fogRange = at("uFogRange");
    shadowOn = at("uShadowOn");
    shadowTexel = at("uShadowTexel");
    shadowMap = at("uShadowMap");
    pointLights = at("uPointLights");
    pointColors = at("uPointColors");
    pointCount = at("uPointCount");
    albedo = at("uAlbedo");
    uvScale = at("uUvScale");
  }
};

// Constructor and destructor are defined here, below Uniforms, because destroying a unique_ptr to
// it needs the complete type.
ScenePass::ScenePass() = default;
ScenePass::~ScenePass() = default;

// Needs a current GL context. All seven programs are attempted before any is tested, so every
// shader error is logged at once. On false, the programs that did build stay in their members,
// where Release can delete them.
bool ScenePass::Init() {
  lit_ = BuildProgram("lit", "", kLitSource);
  litSkinned_ = BuildProgram("lit skinned", "#define SKINNED\n", kLitSource);
  depth_ = BuildProgram("shadow depth", "", kDepthSource);
  depthSkinned_ = BuildProgram("shadow depth skinned", "#define SKINNED\n", kDepthSource);
  lines_ = BuildProgram("lines", "", kLineSource);
  litInstanced_ = BuildProgram("lit instanced", "#define INSTANCED\n", kLitSource);
  depthInstanced_ = BuildProgram("shadow depth instanced", "#define INSTANCED\n", kDepthSource);
  effects_ = std::make_unique<EffectsPass>();
  if (!lit_ || !litSkinned_ || !depth_ || !depthSkinned_ || !lines_ || !litInstanced_ ||
      !depthInstanced_ || !effects_->Init())
    return false;
  uLitInstanced_ = std::make_unique<Uniforms>(litInstanced_);
  uDepthInstanced_ = std::make_unique<Uniforms>(depthInstanced_);
  glGenBuffers(1, &instanceVbo_);
  uLit_ = std::make_unique<Uniforms>(lit_);
  uLitSkinned_ = std::make_unique<Uniforms>(litSkinned_);
  uDepth_ = std::make_unique<Uniforms>(depth_);
  uDepthSkinned_ = std::make_unique<Uniforms>(depthSkinned_);
  uLines_ = std::make_unique<Uniforms>(lines_);
  glGenVertexArrays(1, &lineVao_);
  glGenBuffers(1, &lineVbo_);
  // The VAO remembers lineVbo_ along with the pointer, so later uploads into the same buffer name
  // need no attribute setup. Points are tightly packed, three floats each.
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glBindVertexArray(0);
  return true;
}

// Must run while the GL context is current; the defaulted destructor does not call it. Names are
// reset and the caches emptied, so a second call deletes nothing twice here.
void ScenePass::Release() {
  for (GLuint* p :
       {&lit_, &litSkinned_, &depth_, &depthSkinned_, &lines_, &litInstanced_, &depthInstanced_})
    if (*p) {
      glDeleteProgram(*p);
      *p = 0;
    }
  for (auto& [k, m] : meshes_)
    m.Release();
  meshes_.clear();
  for (auto& [k, m] : humanoids_)
    m.Release();
  humanoids_.clear();
  for (auto& [id, t] : textures_)
    if (t) glDeleteTextures(1, &t);
  textures_.clear();
  if (white_) glDeleteTextures(1, &white_);
  white_ = 0;
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
  if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
  if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
  shadowFbo_ = shadowTex_ = lineVao_ = lineVbo_ = instanceVbo_ = 0;
  if (effects_) effects_->Release();
  // Without this reset, EnsureShadowMap would see a matching size and return early with no texture
  // behind it.
  shadowSize_ = 0;
}

namespace {

// One key per GPU mesh: capsules differ by their height in tenths of a diameter, props by
// their size in centimetres (16 bits a side).
uint64_t MeshKey(const MeshItem& m) {
  // Kinds that are neither capsule nor prop keep a zero payload, so each has exactly one mesh and
  // relies on the model matrix for its size.
  uint64_t payload = 0;
  if (m.kind == MeshKind::Capsule) {
    // A height of 1.84 becomes 18, and the clamp keeps the result within 10 to 500, so it fits the
    // low 16 bits that MeshFor reads back.
    payload = static_cast<uint64_t>(std::lround(std::clamp(m.capsuleHeight, 1.0f, 50.0f) * 10));
  } else if (IsPropMesh(m.kind)) {
    auto cm = [](float metres) {
      return static_cast<uint64_t>(std::clamp(std::lround(metres * 100), 1L, 65535L));
    };
    // A prop of 2.5 by 1 by 0.5 metres packs as 250, 100 and 50. The clamp to 1..65535 stops one
    // side from spilling into the next; together they fill 48 bits, and the kind sits above them.
    payload = cm(m.propSize.x) << 32 | cm(m.propSize.y) << 16 | cm(m.propSize.z);
  }
  return static_cast<uint64_t>(m.kind) << 48 | payload;
}

// Draws batch by mesh and texture together.
std::pair<uint64_t, uint32_t> BatchKey(const MeshItem& m) {
  // Pairs compare by mesh first and texture second, so sorting puts equal meshes side by side and,
  // within them, equal textures.
  return {MeshKey(m), m.texture};
}

}  // namespace

// The caller binds an instanced program and sets its uniforms first. Items should come sorted by
// SortByMesh: an unsorted list still draws, but in more, shorter runs. The lit flag turns on
// texture binding and triangle counting, and calls is whichever counter the caller wants raised.
// Face culling is left as the last run needed it.
void ScenePass::DrawInstanced(std::span<const MeshItem* const> items, bool lit, FrameStats& stats,
                              int& calls) {
  // Each run of the same mesh is one instanced draw from one upload of every instance.
  instanceScratch_.clear();
  for (const MeshItem* m : items) {
    // One instance is 16 floats of matrix, 4 of colour, 3 of emissive and 2 of texture scale, 25
    // in all. kInstanceFloats must equal that sum, and the offsets 16, 20 and 23 below follow from
    // this order.
    instanceScratch_.insert(instanceScratch_.end(), m->model.m.begin(), m->model.m.end());
    instanceScratch_.insert(instanceScratch_.end(),
                            {m->color.r, m->color.g, m->color.b, m->color.a, m->emissive.x,
                             m->emissive.y, m->emissive.z, m->textureScale.x, m->textureScale.y});
  }
  if (items.empty()) return;
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceScratch_.size() * sizeof(float)),
               instanceScratch_.data(), GL_STREAM_DRAW);
  constexpr GLsizei kStride = kInstanceFloats * sizeof(float);
  for (size_t first = 0; first < items.size();) {
    const MeshItem& head = *items[first];
    const auto key = BatchKey(head);
    // Finds the end of the run. With keys A, A, B the first pass covers items 0 and 1 and draws
    // two instances; the next starts at 2 and draws one.
    size_t end = first + 1;
    while (end < items.size() && BatchKey(*items[end]) == key)
      ++end;
    const GpuMesh& g = MeshFor(head);
    if (lit) BindAlbedo(head.texture);
    // A plane is drawn from both sides, so culling goes off for it and has to come back on for the
    // other kinds.
    if (head.kind == MeshKind::Plane)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    glBindVertexArray(g.vao);
    // MeshFor may have just uploaded a mesh, which leaves that mesh's vertex buffer bound. The
    // pointers below capture the current array buffer, so the instance buffer is bound again
    // first.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // The run's start goes into the attribute offsets, since core GL 3.3 and ES 3.0 have no
    // base-instance draw. A run starting at item 2 begins at 2 * 25 * 4 = 200 bytes. The offsets
    // live in the mesh's VAO and are therefore set anew for each run.
    const size_t base = first * kInstanceFloats * sizeof(float);
    // A mat4 attribute takes four locations, one per column of four floats. Divisor 1 advances the
    // data once per instance instead of once per vertex.
    for (GLuint c = 0; c < 4; ++c) {
      glEnableVertexAttribArray(3 + c);
      glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, kStride,
                            reinterpret_cast<void*>(base + c * 4 * sizeof(float)));
      glVertexAttribDivisor(3 + c, 1);
    }
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<void*>(base + 16 * sizeof(float)));
    glVertexAttribDivisor(7, 1);
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<void*>(base + 20 * sizeof(float)));
    glVertexAttribDivisor(8, 1);
    glEnableVertexAttribArray(10);
    glVertexAttribPointer(10, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<void*>(base + 23 * sizeof(float)));
    glVertexAttribDivisor(10, 1);
    const auto count = static_cast<GLsizei>(end - first);
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++calls;
    // Only the lit pass counts triangles, so shadow casters are not added in. A mesh of 36 indices
    // drawn five times adds 12 * 5 = 60.
    if (lit) stats.triangles += static_cast<int64_t>(g.indexCount / 3) * count;
    first = end;
  }
}

// Looks the mesh up by MeshKey and builds and uploads it on a miss. A miss changes the bound array
// buffer and unbinds the VAO, so callers bind their VAO after this call.
const GpuMesh& ScenePass::MeshFor(const MeshItem& item) {
  const uint64_t key = MeshKey(item);
  // Meaningful for capsules only. Building from the rounded value rather than the item's own
  // height gives every capsule with this key the same shape: 1.84 yields 18 and a mesh of height
  // 1.8.
  const auto tenths = static_cast<int>(key & 0xffff);
  auto it = meshes_.find(key);
  if (it != meshes_.end()) return it->second;
  MeshData data;
  switch (item.kind) {
    case MeshKind::Box:
      data = MakeBox();
      break;
    case MeshKind::Plane:
      data = MakePlane();
      break;
    case MeshKind::Cylinder:
      data = MakeCylinder();
      break;
    case MeshKind::Capsule:
      data = MakeCapsule(static_cast<float>(tenths) / 10.0f);
      break;
    case MeshKind::Sphere:
      data = MakeSphere();
      break;
    // Props are built from the exact size of the first item with this key; later items that round
    // to the same centimetres share that mesh.
    default:
      data = MakePropMesh(item.kind, item.propSize);
      break;
  }
  GpuMesh& m = meshes_[key];
  m.Upload(data);
  return m;
}

namespace {

// Pixels must hold width * height * 4 bytes with the top row first. The caller owns the returned
// texture, which stays bound on whichever unit is active.
GLuint UploadTexture(const RgbaImage& image) {
  // GL's rows start at the bottom; v = 0 is the bottom of each face.
  std::vector<uint8_t> flipped(image.pixels.size());
  const size_t row = static_cast<size_t>(image.width) * 4;
  // In an image four rows high, source row 0 lands in row 3 and row 3 in row 0.
  for (int y = 0; y < image.height; ++y)
    std::copy_n(&image.pixels[static_cast<size_t>(y) * row], row,
                &flipped[static_cast<size_t>(image.height - 1 - y) * row]);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               flipped.data());
  // Runs after level 0 is filled, because the smaller levels derive from it. The minifying filter
  // below reads them, and a texture lacking them would be incomplete.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  // Close up, texels stay crisp: the generated textures are small.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return id;
}

}  // namespace

void ScenePass::BindAlbedo(uint32_t id) {
  // Uploads bind on the active unit too, so unit 0 (the shadow map) is left alone throughout.
  glActiveTexture(GL_TEXTURE1);
  GLuint tex = 0;
  // Id 0 means no texture. The single white texel multiplies the base colour by one, so the shader
  // needs no untextured branch.
  if (id == 0) {
    if (!white_) {
      RgbaImage white;
      white.width = white.height = 1;
      white.pixels = {255, 255, 255, 255};
      white_ = UploadTexture(white);
    }
    tex = white_;
  } else if (auto it = textures_.find(id); it != textures_.end()) {
    tex = it->second;
  } else {
    // The first use of an id loads and uploads its image; later uses find it in textures_ until
    // Release.
    tex = textures_[id] = UploadTexture(LoadTextureImage(TexturePath(id)).image);
  }
  glBindTexture(GL_TEXTURE_2D, tex);
  // Unit 0 becomes active again because other code here binds textures without choosing a unit.
  glActiveTexture(GL_TEXTURE0);
}

// The avatar must not be null, as a miss dereferences it. The key is the pointer, not the
// contents, so changing an avatar in place does not rebuild its mesh.
const GpuMesh& ScenePass::HumanoidMesh(const Avatar* avatar) {
  auto it = humanoids_.find(avatar);
  if (it != humanoids_.end()) return it->second;
  GpuMesh& m = humanoids_[avatar];
  m.Upload(MakeHumanoidMesh(*avatar));
  return m;
}

void ScenePass::EnsureShadowMap(int resolution) {
  // Clamping comes before the comparison, so a setting of 100 becomes 256 and matches on the next
  // frame instead of reallocating each time.
  resolution = std::clamp(resolution, 256, 8192);
  if (shadowSize_ == resolution) return;
  if (!shadowTex_) glGenTextures(1, &shadowTex_);
  if (!shadowFbo_) glGenFramebuffers(1, &shadowFbo_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, resolution, resolution, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Comparison mode is what a sampler2DShadow requires. With LEQUAL a lookup gives 1 where the
  // tested depth is no farther than the stored one, meaning lit.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  // The framebuffer has only a depth attachment, so colour drawing and reading are both switched
  // off for it.
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  shadowSize_ = resolution;
}

// The stable sort keeps items with equal keys in scene order.
void ScenePass::SortByMesh(std::vector<const MeshItem*>& items) {
  std::stable_sort(items.begin(), items.end(), [](const MeshItem* a, const MeshItem* b) {
    return BatchKey(*a) < BatchKey(*b);
  });
}

// EnsureShadowMap must have run, and Draw must already have set the depth and culling state. The
// polygon offset pushes stored depths away from the sun, which works with the shader's own bias to
// keep surfaces from shadowing themselves.
void ScenePass::DrawShadows(const SceneList& list, FrameStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  Frustum light = Frustum::FromViewProjection(list.sun.viewProjection);

  glUseProgram(depthInstanced_);
  SetMatrix(uDepthInstanced_->viewProjection, list.sun.viewProjection);
  // Casters are tested against the sun's frustum, not the camera's, since something off screen can
  // still throw a shadow into view. The visible flag is not consulted, so a hidden mesh with
  // castShadows set still casts.
  casters_.clear();
  for (const MeshItem& m : list.meshes)
    if (m.castShadows && m.color.a >= 0.5f && light.Intersects(m.bounds)) casters_.push_back(&m);
  SortByMesh(casters_);
  DrawInstanced(casters_, false, stats, stats.shadowDrawCalls);
  // The last run may have been a plane, which leaves culling off.
  glEnable(GL_CULL_FACE);
  glUseProgram(depthSkinned_);
  SetMatrix(uDepthSkinned_->viewProjection, list.sun.viewProjection);
  for (const HumanoidItem& h : list.humanoids) {
    if (!h.castShadows || !light.Intersects(h.bounds)) continue;
    const GpuMesh& g = HumanoidMesh(h.avatar);
    // Bones are uniforms, so each humanoid takes its own draw. The skin must hold kHumanBoneCount
    // matrices back to back, and that count must agree with the 21 declared in the shaders.
    glUniformMatrix4fv(uDepthSkinned_->bones, kHumanBoneCount, GL_FALSE, h.skin[0].m.data());
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.shadowDrawCalls;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Init must have succeeded. Without a camera the target is only cleared. After a full draw, depth
// writes are on, blending is off and no VAO is bound.
void ScenePass::Draw(const SceneList& list, const RenderSettings& s, int width, int height,
                     GLuint target, FrameStats& stats) {
  const SceneView& view = list.view;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask and the scissor test, so both are reset before the shadow and
  // scene clears.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glFrontFace(GL_CW);  // outward winding turns clockwise once the view flips z
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);

  const bool shadows = list.sun.shadows && view.hasCamera;
  if (shadows) {
    EnsureShadowMap(s.shadowResolution);
    DrawShadows(list, stats);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  Vec3 bg = view.hasCamera ? view.background : Vec3{0.02f, 0.02f, 0.03f};
  glClearColor(bg.x, bg.y, bg.z, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!view.hasCamera) return;

  // Ending fog no later than the far plane lets geometry fade out fully before it is clipped: a
  // fogEnd of 500 with a far plane of 300 becomes 300.
  const float fogEnd = std::min(s.fogEnd, view.farPlane);
  // Uniform values belong to the program in use, so this runs after each glUseProgram.
  auto common = [&](const Uniforms& u) {
    SetMatrix(u.viewProjection, view.viewProjection);
    SetMatrix(u.lightViewProjection, list.sun.viewProjection);
    SetVec3(u.sunDirection, list.sun.direction);
    SetVec3(u.sunColor, list.sun.color);
    SetVec3(u.ambientSky, s.ambientSky);
    SetVec3(u.ambientGround, s.ambientGround);
    SetVec3(u.eye, view.eye);
    SetVec3(u.fogColor, view.background);
    // With fog off both ends are 0, which fails the shader's test that the end exceeds the start,
    // so the fog step is skipped.
    if (u.fogRange >= 0) glUniform2f(u.fogRange, s.fog ? s.fogStart : 0, s.fog ? fogEnd : 0);
    if (u.shadowOn >= 0) glUniform1f(u.shadowOn, shadows ? 1.0f : 0.0f);
    if (u.shadowTexel >= 0)
      glUniform1f(u.shadowTexel, shadowSize_ > 0 ? 1.0f / static_cast<float>(shadowSize_) : 0);
    if (u.shadowMap >= 0) glUniform1i(u.shadowMap, 0);
    if (u.albedo >= 0) glUniform1i(u.albedo, 1);
    if (u.pointCount >= 0) {
      float positions[4 * kPointLightsPerFrame] = {}, colors[3 * kPointLightsPerFrame] = {};
      // Lights past kPointLightsPerFrame are dropped in list order. Unused entries stay zero, and
      // the shader stops at uPointCount, so it never divides by their zero range. The constant
      // must match the shader's arrays of four.
      int n = static_cast<int>(std::min<size_t>(list.pointLights.size(), kPointLightsPerFrame));
      for (int i = 0; i < n; ++i) {
        const PointLightItem& l = list.pointLights[static_cast<size_t>(i)];
        positions[4 * i] = l.position.x, positions[4 * i + 1] = l.position.y;
        positions[4 * i + 2] = l.position.z, positions[4 * i + 3] = l.range;
        colors[3 * i] = l.color.x, colors[3 * i + 1] = l.color.y, colors[3 * i + 2] = l.color.z;
      }
      glUniform1i(u.pointCount, n);
      glUniform4fv(u.pointLights, kPointLightsPerFrame, positions);
      glUniform3fv(u.pointColors, kPointLightsPerFrame, colors);
    }
  };
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadows ? shadowTex_ : 0);

  // Draws one item through uLit_, so lit_ must be the program in use. Blended items take this path
  // because grouping them into instances would break their depth order.
  auto drawMesh = [&](const MeshItem& m) {
    const GpuMesh& g = MeshFor(m);
    BindAlbedo(m.texture);
    if (uLit_->uvScale >= 0) glUniform2f(uLit_->uvScale, m.textureScale.x, m.textureScale.y);
    if (m.kind == MeshKind::Plane)
      glDisable(GL_CULL_FACE);
    else
      glEnable(GL_CULL_FACE);
    SetMatrix(uLit_->model, m.model);
    SetMatrix(uLit_->normalMatrix, m.model.NormalMatrix());
    SetColor(uLit_->color, m.color);
    SetVec3(uLit_->emissive, m.emissive);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.sceneDrawCalls;
    stats.triangles += g.indexCount / 3;
  };

  // Opaque meshes, grouped by mesh so buffers change rarely.
  std::vector<const MeshItem*> opaque, blended;
  for (const MeshItem& m : list.meshes) {
    // Alpha below 0.999 sends a mesh to the sorted, blended list. An item at 0.5 is blended yet
    // still passes the shadow pass's alpha test; one at 0.3 is blended and casts nothing.
    if (!m.visible) continue;
    (m.color.a < 0.999f ? blended : opaque).push_back(&m);
  }
  SortByMesh(opaque);
  glUseProgram(litInstanced_);
  common(*uLitInstanced_);
  DrawInstanced(opaque, true, stats, stats.sceneDrawCalls);

  glEnable(GL_CULL_FACE);
  glUseProgram(litSkinned_);
  common(*uLitSkinned_);
  // Replaces the texture left by the last mesh run, which would otherwise tint the humanoids.
  BindAlbedo(0);
  for (const HumanoidItem& h : list.humanoids) {
    if (!h.visible) continue;
    const GpuMesh& g = HumanoidMesh(h.avatar);
    glUniformMatrix4fv(uLitSkinned_->bones, kHumanBoneCount, GL_FALSE, h.skin[0].m.data());
    // The order is fixed by the vertex slot: 0 picks clothes, 1 skin, 2 trim. The upload reads
    // twelve floats in a row, so ui::Color must be exactly four packed floats.
    const ui::Color slots[3] = {h.clothes, h.skinColor, h.trim};
    glUniform4fv(uLitSkinned_->slotColors, 3, &slots[0].r);
    SetVec3(uLitSkinned_->emissive, h.emissive);
    glBindVertexArray(g.vao);
    glDrawElements(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.sceneDrawCalls;
    stats.triangles += g.indexCount / 3;
  }

  effects_->DrawDecals(list, s, stats);

  // Blended meshes back to front, then the lines and the particles.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Blended surfaces still test against opaque depth but write none, so they cannot hide what is
  // drawn after them.
  glDepthMask(GL_FALSE);
  auto depthOf = [&](const MeshItem* m) {
    // Distance along the view direction to the centre of the bounds. Items at 10 and 4 are drawn
    // in that order, far one first.
    return Dot(m->bounds.center() - view.eye, view.forward);
  };
  std::sort(blended.begin(), blended.end(),
            [&](const MeshItem* a, const MeshItem* b) { return depthOf(a) > depthOf(b); });
  glUseProgram(lit_);
  common(*uLit_);
  for (const MeshItem* m : blended)
    drawMesh(*m);

  if (!list.lines.empty()) {
    // Strip triangles may face either way, so neither side is culled.
    glDisable(GL_CULL_FACE);
    glUseProgram(lines_);
    common(*uLines_);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    for (const LineItem& line : list.lines) {
      // Points 0 to 3 give triangles 0,1,2 and 1,3,2; six points add 2,3,4 and 3,5,4, making 12
      // vertices. Fewer than four points give nothing, and the line is skipped below.
      lineScratch_.clear();
      // The strip as triangles, so every line goes through one buffer upload.
      for (size_t i = 0; i + 3 < line.strip.size(); i += 2)
        for (size_t k : {i, i + 1, i + 2, i + 1, i + 3, i + 2}) {
          const Vec3& p = line.strip[k];
          lineScratch_.insert(lineScratch_.end(), {p.x, p.y, p.z});
        }
      if (lineScratch_.empty()) continue;
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineScratch_.size() * sizeof(float)),
                   lineScratch_.data(), GL_STREAM_DRAW);
      SetColor(uLines_->color, line.color);
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineScratch_.size() / 3));
      ++stats.sceneDrawCalls;
    }
  }
  effects_->DrawParticles(list, s, stats);
  // Depth writes and blending are restored only after the particles, which share the blended state
  // set above.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace engine::render::gl

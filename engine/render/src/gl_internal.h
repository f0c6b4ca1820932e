#pragma once
// Shared pieces of the GL renderer: shader programs, GPU meshes, the scene pass and the UI pass.
// Only the renderer's own sources include this; a GL context must be current for every call.
#include <engine/render.h>
#include <engine/render/gather.h>
#include <engine/render/text.h>
#include <engine/render/touch_layout.h>
#include <engine/video.h>

#include <epoxy/gl.h>

#include "font_atlas.h"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::render::gl {

/// Compiles and links; 0 with an error line naming `name` and the driver's log on failure.
/// `source` holds both stages, split by "#ifdef VERTEX" / "#ifdef FRAGMENT" sections.
GLuint BuildProgram(const char* name, const std::string& defines, const char* source);

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  void Upload(const MeshData& data);
  void Release();
};

struct Uniforms;    // per program locations, gl_scene.cpp
class EffectsPass;  // particles and decals, gl_effects.cpp

/// Shadow map, lit scene, transparent pass and lines.
class ScenePass {
 public:
  ScenePass();
  ~ScenePass();
  bool Init();
  void Release();
  /// Draws `list` into the bound framebuffer of `width` x `height`.
  void Draw(const SceneList& list, const RenderSettings& settings, int width, int height,
            GLuint targetFramebuffer, FrameStats& stats);

 private:
  const GpuMesh& MeshFor(const MeshItem& item);
  /// Binds the texture of TextureId `id` (white for 0) to unit 1, loading it on first use.
  void BindAlbedo(uint32_t id);
  const GpuMesh& HumanoidMesh(const Avatar* avatar);
  void EnsureShadowMap(int resolution);
  void DrawShadows(const SceneList& list, FrameStats& stats);
  static void SortByMesh(std::vector<const MeshItem*>& items);
  /// Opaque meshes sorted by mesh, one instanced draw per run of the same mesh; `calls` counts.
  void DrawInstanced(std::span<const MeshItem* const> items, bool lit, FrameStats& stats,
                     int& calls);
  // model (16), colour (4), emissive (3), texture scale (2)
  static constexpr size_t kInstanceFloats = 25;

  GLuint lit_ = 0, litSkinned_ = 0, depth_ = 0, depthSkinned_ = 0, lines_ = 0;
  std::unique_ptr<Uniforms> uLit_, uLitSkinned_, uDepth_, uDepthSkinned_, uLines_;
  std::map<uint64_t, GpuMesh> meshes_;  // by kind, capsules also by height, props by size
  std::unordered_map<uint32_t, GLuint> textures_;  // by TextureId; a bad one holds the checker
  GLuint white_ = 0;
  std::unordered_map<const Avatar*, GpuMesh> humanoids_;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowSize_ = 0;
  GLuint lineVao_ = 0, lineVbo_ = 0;
  std::vector<float> lineScratch_;
  GLuint litInstanced_ = 0, depthInstanced_ = 0, instanceVbo_ = 0;
  std::unique_ptr<Uniforms> uLitInstanced_, uDepthInstanced_;
  std::vector<float> instanceScratch_;
  std::vector<const MeshItem*> casters_;
  std::unique_ptr<EffectsPass> effects_;
};

struct UiVertex {
  float x, y, u, v;
  float r, g, b, a;
};

/// The UI model's draw list, the touch controls and the frame-time overlay.
class UiPass {
 public:
  bool Init();
  void Release();
  /// Draws over the bound framebuffer.
  void Draw(World& world, const RenderSettings& settings, Vec2 screen,
            std::span<const TouchControlRect> touchControls, const std::string& overlay,
            FrameStats& stats);

 private:
  struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
  };
  struct Batch {
    GLuint texture;
    bool clipped;
    ui::Rect clip;
    size_t first, count;  // vertices
  };
  // A player's pictures, re-uploaded only when a new one is decoded.
  struct VideoTexture {
    Handle<VideoPlayer> player;
    Texture texture;
    uint64_t serial = 0;
    bool used = false;  // drawn this frame; unused ones are released after it
  };
  struct Face {
    std::shared_ptr<const Font> font;
    std::vector<GlyphTable> sizes;  // per baked size
  };

  void BuildAtlas();
  const Texture& SpriteTexture(const std::string& path);
  /// The texture showing `player`'s current picture; null while it has none.
  const Texture* VideoFrameTexture(const VideoPlayer& player);
  void ReleaseUnusedVideos();
  void Quad(GLuint texture, const ui::Affine2& toScreen, const ui::Rect& r, float u0, float v0,
            float u1, float v1, const ui::Color& c);
  void Polygon(GLuint texture, const std::vector<Vec2>& fan, const ui::Affine2& toScreen,
               const ui::Rect& r, const ui::Color& c);
  void Push(GLuint texture, const UiVertex* v, size_t n);
  void DrawImage(const ui::DrawItem& item);
  void DrawText(const ui::DrawItem& item);
  void DrawString(const std::string& text, Vec2 at, float pixelSize, const ui::Color& color,
                  ui::TextAnchor anchor, float width);
  void DrawLayout(const TextLayout& layout, const ui::Affine2& toScreen, float pixelScale,
                  const ui::Color& tint);
  void DrawTouchControls(World& world, std::span<const TouchControlRect> controls);
  void Flush(Vec2 screen, FrameStats& stats);

  GLuint program_ = 0;
  GLint uScreen_ = -1, uTex_ = -1;
  GLuint vao_ = 0, vbo_ = 0;
  Texture white_, disc_, ring_, atlas_, placeholder_;
  std::unordered_map<std::string, Texture> sprites_;
  std::vector<VideoTexture> videos_;
  std::vector<uint8_t> flipScratch_;
  int videoUploads_ = 0;
  Face faces_[2];  // regular, bold
  std::vector<float> bakedSizes_;
  std::vector<UiVertex> vertices_;
  std::vector<Batch> batches_;
  bool clipped_ = false;
  ui::Rect clip_;
  std::vector<ui::DrawItem> items_;
};

}  // namespace engine::render::gl

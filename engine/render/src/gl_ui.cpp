/*
 * Draws the user interface as coloured, textured triangles gathered in one vertex buffer. Draw
 * fetches the world's draw list, turns images and text into vertices that pass through Push, adds
 * touch controls and an overlay line, and sends the lot in Flush. Plain fills, discs, sprites,
 * video pictures and letters share one shader, so a change of texture or clip rectangle is what
 * splits the work into draw calls. Coordinates are pixels with y growing upwards from the bottom
 * of the screen. Init must succeed before the first Draw, and the GL context must be current for
 * Init, Draw and Release.
 */
#include <engine/input.h>
#include <engine/log.h>
#include <engine/resources.h>

#include <algorithm>
#include <cmath>

#include <engine/render/ui_geometry.h>

#include "gl_internal.h"

#define STBI_ONLY_PNG
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace engine::render::gl {

namespace {

// Both shader stages live in one string, told apart by the VERTEX and FRAGMENT macros. Positions
// arrive already transformed to pixels and are scaled to clip space: on a screen 1920 wide, x =
// 480 becomes 480 / 1920 * 2 - 1 = -0.5. The attribute locations must agree with the pointers set
// in UiPass::Init.
constexpr const char* kUiSource = R"(
#ifdef VERTEX
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
layout(location = 0) out vec4 oColor;
void main() {
  oColor = texture(uTexture, vUv) * vColor;
}
#endif
)";

constexpr int kAtlasSize = 2048;
// Must stay in ascending order: DrawLayout takes the first entry that is large enough and falls
// back to the last one.
constexpr float kBakedSizes[] = {18, 36, 72};
constexpr uint32_t kFallbackGlyph = '?';

GLuint MakeTexture(int w, int h, GLenum format, const void* pixels, bool linear) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // GL assumes rows padded to four bytes unless told otherwise, while pixel rows here are tightly
  // packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum internal = format == GL_RED ? GL_R8 : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
               pixels);
  GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  // One level is uploaded, and GL's default minifying filter expects mipmaps; without this line
  // the texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (format == GL_RED) {
    // Coverage in red reads as white with that alpha, so text shares the image shader.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
  }
  return t;
}

// A white disc or ring with a soft edge, for the round on-screen controls.
std::vector<uint8_t> RoundPixels(int size, float inner) {
  // Colour stays white up to the corners and just the alpha varies, so filtering at the rim blends
  // in no dark fringe.
  std::vector<uint8_t> px(static_cast<size_t>(size) * size * 4, 255);
  float r = static_cast<float>(size) * 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
      float d = std::sqrt(dx * dx + dy * dy) / r;
      // The distance to the rim in pixels, halved, gives a ramp two pixels wide. With size 128, r
      // is 64: one pixel inside the rim the alpha is 0.5, and from two pixels inside it is 1.
      float outer = std::clamp((1.0f - d) * r * 0.5f, 0.0f, 1.0f);
      // The same ramp outwards from the inner edge. With inner 0.86 and r = 64 the ring starts at
      // 55.04 pixels and is solid from 57.04.
      float hole = inner > 0 ? std::clamp((d - inner) * r * 0.5f, 0.0f, 1.0f) : 1.0f;
      px[(static_cast<size_t>(y) * size + x) * 4 + 3] =
          static_cast<uint8_t>(std::lround(255 * outer * hole));
    }
  return px;
}

const char* ButtonLabel(std::string_view name) {
  if (name == "SwitchAimSide") return "Side";
  if (name == "ReloadKey") return "Reload";
  return nullptr;
}

}  // namespace

bool UiPass::Init() {
  program_ = BuildProgram("ui", "", kUiSource);
  if (!program_) return false;
  uScreen_ = glGetUniformLocation(program_, "uScreen");
  uTex_ = glGetUniformLocation(program_, "uTexture");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  // glVertexAttribPointer records the buffer bound at that moment, so the vertex buffer has to be
  // bound before the pointers are set.
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<void*>(offsetof(UiVertex, r)));
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  white_ = {MakeTexture(1, 1, GL_RGBA, white, false), 1, 1};
  auto disc = RoundPixels(128, 0), ring = RoundPixels(128, 0.86f);
  disc_ = {MakeTexture(128, 128, GL_RGBA, disc.data(), true), 128, 128};
  ring_ = {MakeTexture(128, 128, GL_RGBA, ring.data(), true), 128, 128};
  std::vector<uint8_t> checker(8 * 8 * 4);
  for (int i = 0; i < 64; ++i) {
    bool on = ((i % 8) / 2 + (i / 8) / 2) % 2 == 0;
    uint8_t* p = &checker[static_cast<size_t>(i) * 4];
    p[0] = on ? 230 : 90, p[1] = on ? 0 : 90, p[2] = on ? 230 : 90, p[3] = 255;
  }
  placeholder_ = {MakeTexture(8, 8, GL_RGBA, checker.data(), false), 8, 8};
  BuildAtlas();
  return true;
}

// On an early return atlas_ gets no texture, and DrawLayout takes its zero id as the sign to draw
// boxes. Otherwise the available faces are packed at the baked sizes into one bitmap, which is
// uploaded once packing has ended.
void UiPass::BuildAtlas() {
  faces_[0].font = Font::Default(false);
  faces_[1].font = Font::Default(true);
  if (!faces_[0].font && !faces_[1].font) return;  // boxes stand in for text
  std::vector<uint8_t> pixels;
  void* pack = BeginGlyphPacking(pixels, kAtlasSize);
  if (!pack) {
    LogWarning("Renderer: the glyph atlas cannot be made; text shows as boxes");
    return;
  }
  bakedSizes_.assign(std::begin(kBakedSizes), std::end(kBakedSizes));
  bool complete = true;
  for (Face& face : faces_) {
    face.sizes.assign(bakedSizes_.size(), {});
    // BakeGlyphs stands left of the && so that it still runs after the first face has failed to
    // fit; swapped round, the second face would be skipped.
    if (face.font)
      complete = BakeGlyphs(*face.font, bakedSizes_, kAtlasSize, pack, face.sizes) && complete;
  }
  EndGlyphPacking(pack);
  if (!complete) LogWarning("Renderer: the glyph atlas is full; some letters will be missing");
  atlas_ = {MakeTexture(kAtlasSize, kAtlasSize, GL_RED, pixels.data(), true), kAtlasSize,
            kAtlasSize};
}

void UiPass::Release() {
  for (Texture* t : {&white_, &disc_, &ring_, &atlas_, &placeholder_})
    if (t->id) {
      glDeleteTextures(1, &t->id);
      *t = {};
    }
  for (auto& [k, t] : sprites_)
    if (t.id && t.id != placeholder_.id) glDeleteTextures(1, &t.id);
  sprites_.clear();
  for (VideoTexture& v : videos_)
    if (v.texture.id) glDeleteTextures(1, &v.texture.id);
  videos_.clear();
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  program_ = vao_ = vbo_ = 0;
}

// Loads a sprite on first use and serves it from the cache afterwards. Failures are cached too:
// the entry keeps the placeholder, so a bad path is looked up and logged once and not on each
// frame.
const UiPass::Texture& UiPass::SpriteTexture(const std::string& path) {
  auto it = sprites_.find(path);
  if (it != sprites_.end()) return it->second;
  Texture& t = sprites_[path];
  t = placeholder_;
  auto file = Resources::Locate(path, ".png");
  if (!file) {
    LogWarning("Sprite '" + path + "' is not a resource path; drawn as a placeholder");
    return t;
  }
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load(1);  // rows bottom first, as GL's texture origin
  // The final 4 asks for RGBA whatever the file holds, which is the layout MakeTexture is told to
  // expect.
  unsigned char* px = stbi_load(file->string().c_str(), &w, &h, &n, 4);
  if (!px) {
    LogWarning("Sprite '" + path + "' cannot be loaded from " + file->string() + " (" +
               stbi_failure_reason() + "); drawn as a placeholder");
    return t;
  }
  t = {MakeTexture(w, h, GL_RGBA, px, true), w, h};
  stbi_image_free(px);
  return t;
}

// Returns the player's current picture as a texture, uploading it when the serial has changed, or
// null when there is nothing to show, and DrawImage then falls back. The pointer leads into
// videos_, so use it before the next call, which may grow that list.
const UiPass::Texture* UiPass::VideoFrameTexture(const VideoPlayer& player) {
  const VideoFrame& frame = player.CurrentFrame();
  if (frame.serial == 0 || frame.width <= 0 || frame.height <= 0) return nullptr;
  auto it = std::find_if(videos_.begin(), videos_.end(),
                         [&](const VideoTexture& v) { return v.player == &player; });
  if (it == videos_.end()) {
    // ReleaseUnusedVideos later tests this handle to learn whether the player still exists. Serial
    // 0 marks a fresh entry; frames with serial 0 were turned away above, so the first picture
    // counts as new.
    videos_.push_back({Handle<VideoPlayer>(const_cast<VideoPlayer*>(&player)), {}, 0, false});
    it = videos_.end() - 1;
  }
  // Set before the serial check, so an unchanged picture also counts as drawn and keeps its
  // texture.
  it->used = true;
  if (it->serial == frame.serial) return it->texture.id ? &it->texture : nullptr;
  const size_t bytes = static_cast<size_t>(frame.width) * frame.height * 4;
  if (frame.rgba.size() < bytes) {
    // Once per picture: the serial is taken, so the same short picture is not looked at again.
    LogWarning("Video on '" + player.name() + "': a " + std::to_string(frame.width) + "x" +
               std::to_string(frame.height) + " picture with " + std::to_string(frame.rgba.size()) +
               " bytes; the sprite is drawn instead");
    if (it->texture.id) glDeleteTextures(1, &it->texture.id);
    it->texture = {};
    it->serial = frame.serial;
    return nullptr;
  }
  // Rows arrive top first; textures here keep GL's bottom-first order so the fill paths hold.
  flipScratch_.resize(bytes);
  const size_t row = static_cast<size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(&frame.rgba[static_cast<size_t>(frame.height - 1 - y) * row], row,
                &flipScratch_[static_cast<size_t>(y) * row]);
  Texture& t = it->texture;
  // Storage is reused while the size stays the same, with just the texels replaced; a new size
  // needs a new texture.
  if (!t.id || t.width != frame.width || t.height != frame.height) {
    if (t.id) glDeleteTextures(1, &t.id);
    t = {MakeTexture(frame.width, frame.height, GL_RGBA, flipScratch_.data(), true), frame.width,
         frame.height};
  } else {
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    flipScratch_.data());
  }
  it->serial = frame.serial;
  ++videoUploads_;
  return &t;
}

void UiPass::ReleaseUnusedVideos() {
  // A player that is gone or no longer drawn gives its texture back.
  std::erase_if(videos_, [](VideoTexture& v) {
    if (v.used && v.player) {
      v.used = false;
      return false;
    }
    if (v.texture.id) glDeleteTextures(1, &v.texture.id);
    return true;
  });
}

// Appends vertices and extends the last batch if texture and clip state match, otherwise opens a
// new one. Earlier batches are not considered, because joining one would move the item beneath
// whatever was drawn in between. Six quads in a row with one texture and the same clip make one
// draw call of 36 vertices.
void UiPass::Push(GLuint texture, const UiVertex* v, size_t n) {
  Batch* last = batches_.empty() ? nullptr : &batches_.back();
  if (!last || last->texture != texture || last->clipped != clipped_ ||
      (clipped_ && !(last->clip == clip_)))
    batches_.push_back({texture, clipped_, clip_, vertices_.size(), 0});
  vertices_.insert(vertices_.end(), v, v + n);
  batches_.back().count += n;
}

// Corner (r.x, r.y) takes (u0, v0) and the opposite one (u1, v1). Corners are transformed here and
// not in the shader, so quads under different transforms can share a batch.
void UiPass::Quad(GLuint texture, const ui::Affine2& m, const ui::Rect& r, float u0, float v0,
                  float u1, float v1, const ui::Color& c) {
  Vec2 p0 = m.Apply({r.x, r.y}), p1 = m.Apply({r.xMax(), r.y});
  Vec2 p2 = m.Apply({r.xMax(), r.yMax()}), p3 = m.Apply({r.x, r.yMax()});
  const UiVertex v[6] = {
      {p0.x, p0.y, u0, v0, c.r, c.g, c.b, c.a}, {p1.x, p1.y, u1, v0, c.r, c.g, c.b, c.a},
      {p2.x, p2.y, u1, v1, c.r, c.g, c.b, c.a}, {p0.x, p0.y, u0, v0, c.r, c.g, c.b, c.a},
      {p2.x, p2.y, u1, v1, c.r, c.g, c.b, c.a}, {p3.x, p3.y, u0, v1, c.r, c.g, c.b, c.a},
  };
  Push(texture, v, 6);
}

void UiPass::Polygon(GLuint texture, const std::vector<Vec2>& fan, const ui::Affine2& m,
                     const ui::Rect& r, const ui::Color& c) {
  auto vertex = [&](Vec2 t) {
    Vec2 p = m.Apply({r.x + t.x * r.width, r.y + t.y * r.height});
    return UiVertex{p.x, p.y, t.x, t.y, c.r, c.g, c.b, c.a};
  };
  // A fan of n points gives n - 2 triangles around fan[0]. Testing i + 1 < size avoids size - 1,
  // which would wrap around for an empty fan.
  for (size_t i = 1; i + 1 < fan.size(); ++i) {
    const UiVertex v[3] = {vertex(fan[0]), vertex(fan[i]), vertex(fan[i + 1])};
    Push(texture, v, 3);
  }
}

// Picks the texture, fits the rectangle to the picture's aspect if asked, then cuts the geometry
// by image type. A video picture wins over the sprite, and an image with neither uses the white
// texture, which leaves the item's colour unchanged.
void UiPass::DrawImage(const ui::DrawItem& item) {
  const ui::Image& img = *item.image;
  GLuint tex = white_.id;
  ui::Rect r = item.rect;
  const VideoPlayer* video = img.gameObject().GetComponent<VideoPlayer>();
  const Texture* frame = video ? VideoFrameTexture(*video) : nullptr;
  Vec2 textureSize{1, 1};
  SpriteCut cut;
  if (frame || !img.sprite.empty()) {
    const Texture& t = frame ? *frame : SpriteTexture(img.sprite);
    tex = t.id;
    textureSize = {static_cast<float>(t.width), static_cast<float>(t.height)};
    if (!frame) {
      // A video picture is always whole; a sprite may be a sliced part of an atlas.
      cut = {img.spriteRect, img.border, img.pixelsPerUnit, img.type == ui::ImageType::Sliced};
    }
    const bool part = cut.part.width > 0 && cut.part.height > 0;
    float tw = part ? cut.part.width : textureSize.x, th = part ? cut.part.height : textureSize.y;
    if (img.preserveAspect && tw > 0 && th > 0 && r.width > 0 && r.height > 0) {
      float aspect = tw / th;
      // The largest box of that aspect that fits, centred by the next line. A square picture in a
      // 200 x 100 rectangle gets w = min(200, 100) = 100 and starts 50 units in.
      float w = std::min(r.width, r.height * aspect), h = w / aspect;
      r = {r.x + (r.width - w) * 0.5f, r.y + (r.height - h) * 0.5f, w, h};
    }
  }
  if (img.type != ui::ImageType::Filled) {
    for (const SpriteQuad& q : SpriteQuads(r, textureSize, cut))
      Quad(tex, item.toScreen, q.rect, q.u0, q.v0, q.u1, q.v1, item.color);
    return;
  }
  float amount = img.fillAmount();
  if (amount <= 0) return;
  switch (img.fillMethod) {
    case ui::FillMethod::Horizontal: {
      bool fromRight = img.fillOrigin == 1;
      // Rectangle and texture range are cut by the same share, so the picture is uncovered and not
      // squeezed. At amount 0.25 from the right, the last quarter of the rectangle shows u from
      // 0.75 to 1.
      ui::Rect part{fromRight ? r.xMax() - r.width * amount : r.x, r.y, r.width * amount, r.height};
      float u0 = fromRight ? 1 - amount : 0, u1 = fromRight ? 1 : amount;
      Quad(tex, item.toScreen, part, u0, 0, u1, 1, item.color);
      return;
    }
    case ui::FillMethod::Vertical: {
      bool fromTop = img.fillOrigin == 1;
      ui::Rect part{r.x, fromTop ? r.yMax() - r.height * amount : r.y, r.width, r.height * amount};
      float v0 = fromTop ? 1 - amount : 0, v1 = fromTop ? 1 : amount;
      Quad(tex, item.toScreen, part, 0, v0, 1, v1, item.color);
      return;
    }
    default:
      if (amount >= 1) {
        Quad(tex, item.toScreen, r, 0, 0, 1, 1, item.color);
        return;
      }
      Polygon(tex, RadialFillFan(img.fillMethod, img.fillOrigin, img.fillClockwise, amount),
              item.toScreen, r, item.color);
  }
}

// Draws glyphs already placed by LayoutText, in the element's own units. m takes them to the
// screen, while pixelScale, the pixels covered by one unit, serves to choose the baked size.
void UiPass::DrawLayout(const TextLayout& layout, const ui::Affine2& m, float pixelScale,
                        const ui::Color& tint) {
  for (const PlacedGlyph& g : layout.glyphs) {
    ui::Color c = g.color * tint;
    if (c.a <= 0) continue;
    Face& face = faces_[g.bold && faces_[1].font ? 1 : 0];
    if (!face.font || face.sizes.empty() || !atlas_.id) {
      // No font: a box where the letter goes, so layout and colour still show.
      ui::Rect box{g.x + g.size * 0.06f, g.baseline, g.size * 0.42f, g.size * 0.62f};
      ui::Color dim = c;
      dim.a *= 0.7f;
      Quad(white_.id, m, box, 0, 0, 1, 1, dim);
      continue;
    }
    float px = g.size * pixelScale;
    size_t si = bakedSizes_.size() - 1;
    // Accepts a size from 90% of the one on screen, so slight enlarging is allowed. At 19 pixels
    // the bar is 17.1 and 18 is taken; at 30 it is 27 and 36 is taken; at 100 nothing qualifies
    // and 72 is stretched.
    for (size_t i = 0; i < bakedSizes_.size(); ++i)
      if (bakedSizes_[i] >= px * 0.9f) {
        si = i;
        break;
      }
    auto& glyphs = face.sizes[si];
    auto it = glyphs.find(g.codepoint);
    // An unknown character becomes a question mark; if that is missing too, the glyph is skipped
    // and its space stays empty.
    if (it == glyphs.end()) it = glyphs.find(kFallbackGlyph);
    if (it == glyphs.end()) continue;
    const AtlasGlyph& q = it->second;
    float k = g.size / bakedSizes_[si];  // element units per baked pixel
    ui::Rect r{g.x + q.x0 * k, g.baseline + q.y0 * k, (q.x1 - q.x0) * k, (q.y1 - q.y0) * k};
    if (!g.italic) {
      Quad(atlas_.id, m, r, q.u0, q.v0, q.u1, q.v1, c);
    } else {
      // A slant of about 12 degrees, leaning from the baseline.
      float s0 = (r.y - g.baseline) * 0.21f, s1 = (r.yMax() - g.baseline) * 0.21f;
      // Lower corners move by s0 and upper ones by s1, in step with their height above the
      // baseline, so parts below it lean left. The result is no upright rectangle, so Quad cannot
      // build it.
      Vec2 p0 = m.Apply({r.x + s0, r.y}), p1 = m.Apply({r.xMax() + s0, r.y});
      Vec2 p2 = m.Apply({r.xMax() + s1, r.yMax()}), p3 = m.Apply({r.x + s1, r.yMax()});
      const UiVertex v[6] = {{p0.x, p0.y, q.u0, q.v0, c.r, c.g, c.b, c.a},
                             {p1.x, p1.y, q.u1, q.v0, c.r, c.g, c.b, c.a},
                             {p2.x, p2.y, q.u1, q.v1, c.r, c.g, c.b, c.a},
                             {p0.x, p0.y, q.u0, q.v0, c.r, c.g, c.b, c.a},
                             {p2.x, p2.y, q.u1, q.v1, c.r, c.g, c.b, c.a},
                             {p3.x, p3.y, q.u0, q.v1, c.r, c.g, c.b, c.a}};
      Push(atlas_.id, v, 6);
    }
    if (g.bold && !faces_[1].font) {
      ui::Rect shifted = r;
      shifted.x += 0.04f * g.size;  // no bold face: a second pass a little to the right
      Quad(atlas_.id, m, shifted, q.u0, q.v0, q.u1, q.v1, c);
    }
  }
}

void UiPass::DrawText(const ui::DrawItem& item) {
  const ui::Text& text = *item.text;
  TextLayoutDef def;
  def.rect = item.rect;
  def.alignment = text.alignment;
  def.wrap = text.wrap;
  def.lineSpacing = text.lineSpacing;
  const Font* font = faces_[0].font ? faces_[0].font.get() : faces_[1].font.get();
  TextLayout layout = LayoutText(font, text.runs(), def);
  // Runs carry the text's own colour; the item adds the state tint and the group's alpha.
  auto ratio = [](float drawn, float own) { return own > 1e-4f ? drawn / own : 1.0f; };
  ui::Color tint{ratio(item.color.r, text.color.r), ratio(item.color.g, text.color.g),
                 ratio(item.color.b, text.color.b), ratio(item.color.a, text.color.a)};
  DrawLayout(layout, item.toScreen, item.scale, tint);
}

// Draws one unwrapped run directly in screen pixels. The position is the lower left corner of a
// box 1.3 times the letter size high, and the anchor places the text inside it.
void UiPass::DrawString(const std::string& text, Vec2 at, float pixelSize, const ui::Color& color,
                        ui::TextAnchor anchor, float width) {
  ui::TextRun run;
  run.text = text;
  run.color = color;
  run.fontSize = pixelSize;
  TextLayoutDef def;
  def.rect = {at.x, at.y, width, pixelSize * 1.3f};
  def.alignment = anchor;
  def.wrap = false;
  const Font* font = faces_[0].font.get();
  DrawLayout(LayoutText(font, {run}, def), {}, 1, {1, 1, 1, 1});
}

void UiPass::DrawTouchControls(World& world, std::span<const TouchControlRect> controls) {
  InputSystem* input = InputSystem::Of(world);
  if (!input) return;
  const TouchKit& kit = input->touch();
  const ui::Affine2 identity;
  for (const TouchControlRect& c : controls) {
    switch (c.kind) {
      case TouchControlKind::TouchPad:
        break;  // the rest of the screen; nothing to show
      case TouchControlKind::Joystick: {
        Vec2 v = kit.HasAxis(c.name) ? kit.GetAxis(c.name) : Vec2{};
        float held = v.Length() > 0 ? 1.0f : 0.0f;
        Quad(ring_.id, identity, c.pixels, 0, 0, 1, 1, {1, 1, 1, 0.45f + 0.3f * held});
        Quad(disc_.id, identity, c.pixels, 0, 0, 1, 1, {0, 0, 0, 0.18f});
        // The knob's travel is shortened by its own radius. On a 100-pixel control, radius is 50
        // and knob 22.5, so a vector of length 1 moves the centre 27.5 pixels and the knob's edge
        // just meets the rim.
        float radius = c.pixels.width * 0.5f, knob = radius * 0.45f;
        Vec2 center = c.pixels.center() + v * (radius - knob);
        Quad(disc_.id, identity, {center.x - knob, center.y - knob, 2 * knob, 2 * knob}, 0, 0, 1, 1,
             {1, 1, 1, 0.55f + 0.3f * held});
        break;
      }
      case TouchControlKind::Button: {
        bool down = kit.HasButton(c.name) && kit.GetButton(c.name);
        Quad(disc_.id, identity, c.pixels, 0, 0, 1, 1,
             down ? ui::Color{1, 0.78f, 0.3f, 0.75f} : ui::Color{0, 0, 0, 0.35f});
        Quad(ring_.id, identity, c.pixels, 0, 0, 1, 1, {1, 1, 1, down ? 0.95f : 0.6f});
        const char* label = ButtonLabel(c.name);
        std::string text = label ? label : c.name;
        // Letters take 24% of the height unless the caption is too long. On a 100-pixel button six
        // letters stay at 24, because 150 / 6 is 25, while ten go down to 15. The lower bound of 1
        // avoids dividing by zero for an empty name.
        float size = std::min(c.pixels.height * 0.24f,
                              c.pixels.width * 1.5f / std::max<float>(text.size(), 1));
        DrawString(text, {c.pixels.x, c.pixels.center().y - size * 0.65f}, size, {1, 1, 1, 0.95f},
                   ui::TextAnchor::MiddleCenter, c.pixels.width);
        break;
      }
    }
  }
}

// Uploads the gathered vertices once, draws the batches in the order they were pushed, so later
// items cover earlier ones, and empties both lists.
void UiPass::Flush(Vec2 screen, FrameStats& stats) {
  if (vertices_.empty()) return;
  glUseProgram(program_);
  glUniform2f(uScreen_, screen.x, screen.y);
  glUniform1i(uTex_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(UiVertex)),
               vertices_.data(), GL_STREAM_DRAW);
  for (const Batch& b : batches_) {
    if (b.clipped) {
      glEnable(GL_SCISSOR_TEST);
      // The scissor origin is the lower left, as for the UI's coordinates, so the clip needs no
      // flip. A negative size would raise a GL error and leave the former scissor in place, hence
      // the clamp to 0.
      glScissor(static_cast<GLint>(std::floor(b.clip.x)), static_cast<GLint>(std::floor(b.clip.y)),
                static_cast<GLsizei>(std::ceil(std::max(b.clip.width, 0.0f))),
                static_cast<GLsizei>(std::ceil(std::max(b.clip.height, 0.0f))));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++stats.uiDrawCalls;
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  vertices_.clear();
  batches_.clear();
}

// World items come first, touch controls over them and the overlay line on top. Depth testing and
// culling are still off on return, so a pass that needs them must turn them on again.
void UiPass::Draw(World& world, const RenderSettings& settings, Vec2 screen,
                  std::span<const TouchControlRect> touchControls, const std::string& overlay,
                  FrameStats& stats) {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha has a source factor of one so that coverage builds up: 0.5 over an opaque pixel gives
  // 0.5 + 1 * 0.5 = 1. With the colour factors it would drop to 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  vertices_.clear();
  batches_.clear();
  ui::BuildDrawList(world, screen, items_);
  for (const ui::DrawItem& item : items_) {
    clipped_ = item.clipped;
    clip_ = item.clip;
    // Items dropped here do not reach DrawImage, so a fully faded video is not marked as used and
    // loses its texture this frame unless another item shows it.
    if (item.color.a <= 0) continue;
    if (item.kind == ui::DrawKind::Image && item.image)
      DrawImage(item);
    else if (item.kind == ui::DrawKind::Text && item.text)
      DrawText(item);
  }
  // Clears what the last item left behind; otherwise the controls and the overlay would be cut to
  // its rectangle.
  clipped_ = false;
  if (settings.showTouchControls) DrawTouchControls(world, touchControls);
  if (!overlay.empty()) {
    float size = std::max(14.0f, screen.y / 40);
    Quad(white_.id, {}, {0, screen.y - size * 1.6f, size * 18, size * 1.6f}, 0, 0, 1, 1,
         {0, 0, 0, 0.55f});
    DrawString(overlay, {size * 0.4f, screen.y - size * 1.35f}, size, {1, 0.95f, 0.3f, 1},
               ui::TextAnchor::MiddleLeft, size * 17);
  }
  Flush(screen, stats);
  // Must follow Flush, because batches hold bare GL names and a texture deleted earlier could
  // still be waiting to be drawn.
  ReleaseUnusedVideos();
  stats.videoUploads = videoUploads_;
  videoUploads_ = 0;
  glDisable(GL_BLEND);
}

}  // namespace engine::render::gl

/*
 * Produces RGBA pixel images on the CPU, either by computing a named pattern or by decoding an
 * image file with stb_image. LoadTextureImage sends a path with the generated prefix to
 * MakeGeneratedTexture and looks up other paths as resources; a failure on either route logs a
 * warning and gives a checker flagged as a placeholder. The patterns depend only on pixel
 * position, size and fixed seeds, so repeated calls give the same picture. Their noise grows from
 * an integer hash, through a wrapping lattice, to summed octaves.
 */
#include <engine/log.h>
#include <engine/render/texture.h>
#include <engine/resources.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace engine::render {

namespace {

RgbaImage Blank(int size) {
  RgbaImage image;
  image.width = image.height = size;
  image.pixels.assign(static_cast<size_t>(size) * size * 4, 255);
  return image;
}

void Put(RgbaImage& image, int x, int y, float r, float g, float b) {
  // No bounds check here: callers keep x and y inside the image.
  uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  auto byte = [](float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = 255;
}

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  // Unsigned arithmetic wraps modulo 2^32, so overflow is well defined. Separate multipliers keep
  // (1, 2) and (2, 1) from hashing alike.
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  // Folds high bits into low ones, which matters because Random01 keeps only the low 16.
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Random01(uint32_t x, uint32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) & 0xffffu) / 65535.0f;
}

// Smooth value noise on a lattice that wraps every `periodX` x `periodY` cells, so a picture
// spanning whole periods tiles.
float ValueNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
  // Floor, not truncation, so a negative coordinate still lands in the cell to its left and the
  // fraction stays in 0..1.
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto wrap = [](int v, int period) {
    // The % operator keeps the sign, hence the added period: with period 4, -1 becomes 3 and 4
    // becomes 0.
    return static_cast<uint32_t>(((v % period) + period) % period);
  };
  auto at = [&](int dx, int dy) {
    return Random01(wrap(x0 + dx, periodX), wrap(y0 + dy, periodY), seed);
  };
  // Smoothstep weights have zero slope at lattice points, which hides the cell edges; a fraction
  // of 0.25 becomes 0.15625.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// Octaves of value noise in 0..1 at pixel (x, y) of a `size` square.
float Fractal(int x, int y, int size, int baseCells, uint32_t seed) {
  float sum = 0, weight = 0, amplitude = 1;
  for (int octave = 0, cells = baseCells; octave < 4; ++octave, cells *= 2, amplitude *= 0.5f) {
    // Scales pixels to lattice cells so that x = size lands exactly on `cells`, the period passed
    // below; the two must agree or the picture shows a seam.
    float k = static_cast<float>(cells) / static_cast<float>(size);
    sum += amplitude * ValueNoise(static_cast<float>(x) * k, static_cast<float>(y) * k, cells,
                                  cells, seed + static_cast<uint32_t>(octave));
    weight += amplitude;
  }
  // The weights 1, 0.5, 0.25 and 0.125 add up to 1.875; dividing by that brings the sum back to
  // 0..1.
  return sum / weight;
}

RgbaImage Concrete(int size) {
  RgbaImage image = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float n = Fractal(x, y, size, 4, 11);
      // Roughly 3% of the pixels become darker specks.
      float speck =
          Random01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 5) > 0.97f ? -0.12f : 0;
      float v = 0.48f + 0.22f * (n - 0.5f) + speck;
      Put(image, x, y, v, v * 0.99f, v * 0.96f);
    }
  return image;
}

RgbaImage Tiles(int size) {
  // Four tiles a side with dark grout; each tile a slightly different off-white.
  RgbaImage image = Blank(size);
  // Half the grout on each side of a tile, so the picture's edges meet grout to grout.
  const int tile = std::max(size / 4, 4), grout = std::max(tile / 32, 1);
  // For size 256 a tile is 64 pixels and grout 2, so offsets 0, 1, 62 and 63 count as grout and
  // neighbouring tiles share a 4 pixel line.
  auto onGrout = [&](int v) { return v % tile < grout || v % tile >= tile - grout; };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The tile index, not the pixel, feeds the random shade below, so a tile keeps one base
      // brightness.
      const int tx = x / tile, ty = y / tile;
      const bool line = onGrout(x) || onGrout(y);
      float n = Fractal(x, y, size, 8, 23);
      float v =
          line ? 0.32f + 0.05f * n
               : 0.82f +
                     0.06f * (Random01(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 3) -
                              0.5f) +
                     0.04f * (n - 0.5f);
      Put(image, x, y, v, v, v * 0.97f);
    }
  return image;
}

RgbaImage Metal(int size) {
  // Brushed steel: streaks along x from noise stretched that way, a cool grey.
  RgbaImage image = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // 4 lattice cells along x and 64 down y over the picture: long, thin streaks.
      const float fx = static_cast<float>(x) / static_cast<float>(size);
      const float fy = static_cast<float>(y) / static_cast<float>(size);
      // The factors 4 and 64 equal the periods, which makes the streaks tile.
      float streak = ValueNoise(fx * 4, fy * 64, 4, 64, 41);
      float grain = Random01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 43);
      float v = 0.55f + 0.12f * (streak - 0.5f) + 0.04f * (grain - 0.5f);
      Put(image, x, y, v * 0.96f, v, v * 1.04f);
    }
  return image;
}

}  // namespace

RgbaImage MakeCheckerImage(int size, int cell) {
  // Size is clamped first because it is the upper bound for the cell; a cell of at least 1 also
  // keeps the divisions below from dividing by zero.
  size = std::clamp(size, 2, 4096);
  cell = std::clamp(cell, 1, size);
  RgbaImage image = Blank(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool odd = ((x / cell) + (y / cell)) % 2 != 0;
      if (odd)
        Put(image, x, y, 1, 0, 1);
      else
        Put(image, x, y, 0.2f, 0.2f, 0.2f);
    }
  return image;
}

std::optional<RgbaImage> MakeGeneratedTexture(std::string_view name, int size) {
  size = std::clamp(size, 8, 2048);
  // Names match exactly, including case; an unknown one gives nullopt and leaves the fallback to
  // the caller.
  if (name == "Concrete") return Concrete(size);
  if (name == "Tiles") return Tiles(size);
  if (name == "Metal") return Metal(size);
  if (name == "Checker") return MakeCheckerImage(size, std::max(size / 8, 1));
  return std::nullopt;
}

TextureLoad LoadTextureImage(std::string_view path) {
  TextureLoad out;
  // Fills `out` by reference and returns it, so each error path can end in a single return.
  auto fail = [&](const std::string& why) {
    LogWarning("Texture '" + std::string(path) + "' " + why + "; drawn as a checker");
    out.image = MakeCheckerImage();
    out.placeholder = true;
    return out;
  };
  if (path.starts_with(kGeneratedTexturePrefix)) {
    std::string_view name = path.substr(kGeneratedTexturePrefix.size());
    if (auto image = MakeGeneratedTexture(name)) {
      out.image = std::move(*image);
      return out;
    }
    return fail("is not one we generate (Concrete, Tiles, Metal, Checker)");
  }
  auto file = Resources::Locate(path, ".png");
  if (!file) return fail("is not a resource path");
  int w = 0, h = 0, n = 0;
  // This setting is global to stb_image, so it is set before the load; off means the first row in
  // memory is the top of the picture.
  stbi_set_flip_vertically_on_load(0);
  // The last argument forces four channels whatever `n` reports, and the w * h * 4 copy below
  // relies on that.
  unsigned char* px = stbi_load(file->string().c_str(), &w, &h, &n, 4);
  if (!px)
    return fail("cannot be read from " + file->string() + " (" + stbi_failure_reason() + ")");
  out.image.width = w;
  out.image.height = h;
  // The pixels are copied before the free, since the buffer belongs to stb_image.
  out.image.pixels.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return out;
}

}  // namespace engine::render

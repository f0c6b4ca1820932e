#pragma once
// Glyph atlas baking, next to the font code so stb_truetype stays private to one file.
#include <engine/render/text.h>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine::render {

/// A baked glyph: its quad around the pen at the baked size (pixels, y up) and its atlas rect.
struct AtlasGlyph {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;  // v0 at the quad's bottom
};
using GlyphTable = std::unordered_map<uint32_t, AtlasGlyph>;

/// Bakes Latin-1 (U+0020..U+00FF) of `font` at each of `sizes` (pixels) into `pixels` (one byte
/// of coverage each, `atlasSize` square, shared between calls); `out` gets one table per size.
/// False when the atlas ran out of room (the glyphs that fit are kept).
bool BakeGlyphs(const Font& font, std::span<const float> sizes, int atlasSize, void* packContext,
                std::vector<GlyphTable>& out);

/// Starts and ends packing into `pixels`; the context is opaque to callers.
void* BeginGlyphPacking(std::vector<uint8_t>& pixels, int atlasSize);
void EndGlyphPacking(void* packContext);

}  // namespace engine::render

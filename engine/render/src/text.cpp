/*
 * Loads TrueType fonts, bakes their glyphs into an atlas and lays styled runs out as positioned
 * glyphs. Font metrics are scaled so that ascent minus descent is 1, which lets the layout
 * multiply them directly by a font size. LayoutText decodes runs to code points, breaks them into
 * lines, sets baselines and finally moves the block into its rect. Baking has a fixed order:
 * BeginGlyphPacking, then BakeGlyphs, then EndGlyphPacking, with the pixel buffer kept alive and
 * unresized throughout.
 */
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/render/text.h>

#include <fstream>
#include <iterator>

#include "font_atlas.h"

// Private to this file, so another library bundling the same header cannot clash with it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace engine::render {

struct Font::Info {
  stbtt_fontinfo info;
};

// Defined here because deleting the Info behind the unique_ptr needs its complete type.
Font::~Font() = default;

std::shared_ptr<const Font> Font::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    LogWarning("Font '" + file.string() + "' cannot be read; text shows as boxes");
    return nullptr;
  }
  std::shared_ptr<Font> f(new Font());
  f->data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  f->info_ = std::make_unique<Info>();
  // The font header takes 12 bytes, so a shorter file is refused before stb reads it. The
  // stbtt_fontinfo keeps a pointer into data_, which therefore must not change after InitFont.
  int offset = f->data_.size() >= 12 ? stbtt_GetFontOffsetForIndex(f->data_.data(), 0) : -1;
  if (offset < 0 || !stbtt_InitFont(&f->info_->info, f->data_.data(), offset)) {
    LogWarning("Font '" + file.string() + "' is not a TrueType font; text shows as boxes");
    return nullptr;
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&f->info_->info, &ascent, &descent, &gap);
  if (ascent - descent <= 0) {
    LogWarning("Font '" + file.string() + "' has no usable line metrics; text shows as boxes");
    return nullptr;
  }
  // Descent is normally negative: ascent 1900 and descent -500 give a scale of 1/2400, so ascent_
  // is about 0.79 and descent_ about -0.21.
  f->scale_ = 1.0f / static_cast<float>(ascent - descent);
  f->ascent_ = static_cast<float>(ascent) * f->scale_;
  f->descent_ = static_cast<float>(descent) * f->scale_;
  f->lineGap_ = static_cast<float>(gap) * f->scale_;
  return f;
}

std::shared_ptr<const Font> Font::Default(bool bold) {
  // Loaded once per face; a missing file warns once and stays missing.
  static std::shared_ptr<const Font> faces[2];
  static bool tried[2] = {false, false};
  int i = bold ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    faces[i] = Load(AssetsPath() / "Fonts" / (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
  }
  return faces[i];
}

// The result is for a font size of 1; callers multiply by the real size. A character the font
// lacks gets the advance of its missing-glyph shape.
float Font::Advance(uint32_t cp) const {
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&info_->info, static_cast<int>(cp), &advance, &bearing);
  return static_cast<float>(advance) * scale_;
}

float Font::Kerning(uint32_t a, uint32_t b) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&info_->info, static_cast<int>(a),
                                                          static_cast<int>(b))) *
         scale_;
}

bool Font::HasGlyph(uint32_t cp) const {
  // Glyph index 0 is TrueType's slot for missing characters.
  return stbtt_FindGlyphIndex(&info_->info, static_cast<int>(cp)) != 0;
}

const void* Font::info() const {
  return &info_->info;
}

void* BeginGlyphPacking(std::vector<uint8_t>& pixels, int atlasSize) {
  pixels.assign(static_cast<size_t>(atlasSize) * static_cast<size_t>(atlasSize), 0);
  auto* pack = new stbtt_pack_context();
  // Rows are tightly packed, one byte per pixel, with one pixel of padding between glyphs. The
  // context keeps the pointer to `pixels`.
  if (!stbtt_PackBegin(pack, pixels.data(), atlasSize, atlasSize, 0, 1, nullptr)) {
    delete pack;
    return nullptr;
  }
  return pack;
}

void EndGlyphPacking(void* context) {
  auto* pack = static_cast<stbtt_pack_context*>(context);
  if (!pack) return;
  stbtt_PackEnd(pack);
  delete pack;
}

// Gives `out` one table per size, keyed by code point, even when it returns false. False with a
// valid context means some glyphs may be absent, not that the tables are useless.
bool BakeGlyphs(const Font& font, std::span<const float> sizes, int atlasSize, void* context,
                std::vector<GlyphTable>& out) {
  auto* pack = static_cast<stbtt_pack_context*>(context);
  out.assign(sizes.size(), {});
  if (!pack) return false;
  const auto* info = static_cast<const stbtt_fontinfo*>(font.info());
  const float inv = 1.0f / static_cast<float>(atlasSize);
  bool complete = true;
  for (size_t si = 0; si < sizes.size(); ++si) {
    // Small sizes are sampled finer so they stay crisp when drawn a little off their size.
    unsigned int over = sizes[si] < 30 ? 2 : 1;
    stbtt_PackSetOversampling(pack, over, over);
    // The ranges cover 32 to 126 and 160 to 255, the printable ASCII and upper Latin-1 characters,
    // skipping the control codes between them.
    const int firsts[] = {32, 160};
    const int counts[] = {95, 96};
    for (int r = 0; r < 2; ++r) {
      // The entries start zeroed, so a glyph that was never packed shows up below as an empty box.
      std::vector<stbtt_packedchar> chars(static_cast<size_t>(counts[r]));
      stbtt_pack_range range{};
      range.font_size = sizes[si];
      range.first_unicode_codepoint_in_range = firsts[r];
      range.num_chars = counts[r];
      range.chardata_for_range = chars.data();
      if (!stbtt_PackFontRanges(pack, font.data().data(), info->fontstart, &range, 1))
        complete = false;
      for (int i = 0; i < counts[r]; ++i) {
        const stbtt_packedchar& pc = chars[static_cast<size_t>(i)];
        // A space has no pixels of its own, so its empty box is not taken for a miss and it keeps
        // its entry.
        if (pc.x1 <= pc.x0 && firsts[r] + i != ' ') continue;  // did not fit
        // stb measures y downwards and the table upwards, so signs flip and bottom comes first:
        // yoff -10 and yoff2 2 become bottom -2 and top 10. The texture rows y1 and y0 are swapped
        // to match.
        out[si][static_cast<uint32_t>(firsts[r] + i)] = {pc.xoff,     -pc.yoff2,   pc.xoff2,
                                                         -pc.yoff,    pc.x0 * inv, pc.y1 * inv,
                                                         pc.x1 * inv, pc.y0 * inv};
      }
    }
  }
  return complete;
}

// Malformed input yields U+FFFD and moves on by one byte, so decoding picks up again at the next
// valid lead byte. A lone E2 82 at the end gives two of them.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // Continuation bytes must lie inside the string. For a single-byte character the limit is
    // raised by one, so this test never rejects it.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shifted mask keeps the lead byte's payload: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

namespace {

struct StyledChar {
  uint32_t cp;
  size_t run;
};

// Metrics with or without a font; placeholder boxes are a little over half an em wide.
struct Metrics {
  // Null selects the box metrics, whose ascent and descent also span 1, so the layout code needs
  // no separate path.
  const Font* font;
  float ascent() const { return font ? font->ascent() : 0.8f; }
  float descent() const { return font ? font->descent() : -0.2f; }
  float lineGap() const { return font ? font->lineGap() : 0.0f; }
  float Advance(uint32_t cp) const {
    if (font) return font->Advance(cp);
    return cp == ' ' ? 0.3f : 0.55f;
  }
  float Kerning(uint32_t a, uint32_t b) const { return font ? font->Kerning(a, b) : 0.0f; }
};

}  // namespace

TextLayout LayoutText(const Font* font, const std::vector<ui::TextRun>& runs,
                      const TextLayoutDef& def) {
  Metrics m{font};
  // All runs go into one list so that a line can continue across runs. Dropping '\r' makes "\r\n"
  // a single break.
  std::vector<StyledChar> chars;
  for (size_t r = 0; r < runs.size(); ++r)
    for (uint32_t cp : DecodeUtf8(runs[r].text))
      if (cp != '\r') chars.push_back({cp, r});

  auto sizeOf = [&](const StyledChar& c) { return std::max(runs[c.run].fontSize, 0.0f); };
  auto advanceOf = [&](size_t i) {
    float a = m.Advance(chars[i].cp) * sizeOf(chars[i]);
    // Kerning applies only within a run, since neighbours in different runs may differ in size.
    if (i + 1 < chars.size() && chars[i + 1].run == chars[i].run)
      a += m.Kerning(chars[i].cp, chars[i + 1].cp) * sizeOf(chars[i]);
    return a;
  };

  // Break into lines: each line is a range of chars, trailing spaces dropped.
  struct Range {
    size_t begin, end;
  };
  std::vector<Range> lines;
  // Zero means no wrapping, so a rect without width leaves the lines unbroken as well.
  const float maxWidth = def.wrap ? std::max(def.rect.width, 0.0f) : 0;
  size_t lineStart = 0;
  float x = 0;
  size_t lastSpace = SIZE_MAX;  // index of the last space on the current line
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t cp = chars[i].cp;
    if (cp == '\n') {
      lines.push_back({lineStart, i});
      lineStart = i + 1;
      x = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    float a = advanceOf(i);
    if (cp == ' ') {
      lastSpace = i;
      x += a;
      continue;
    }
    // Requiring i > lineStart gives each wrapped line at least one character, however narrow the
    // rect. With letters 10 wide, spaces 5 and a limit of 50, "aa bbb" reaches 55 at the last b
    // and breaks at the space.
    if (maxWidth > 0 && x + a > maxWidth + 1e-3f && i > lineStart) {
      if (lastSpace != SIZE_MAX && lastSpace >= lineStart) {
        lines.push_back({lineStart, lastSpace});
        lineStart = lastSpace + 1;
      } else {
        lines.push_back({lineStart, i});  // a word longer than the line breaks inside
        lineStart = i;
      }
      lastSpace = SIZE_MAX;
      x = 0;
      // The characters already carried over to the new line are measured again; in that example x
      // restarts at 20.
      for (size_t k = lineStart; k < i; ++k)
        x += advanceOf(k);
    }
    x += a;
  }
  // Pushed even when empty, so empty text still has one line and a trailing newline adds a blank
  // one.
  lines.push_back({lineStart, chars.size()});

  TextLayout out;
  const float baseSize = runs.empty() ? 14.0f : std::max(runs.front().fontSize, 0.0f);
  float spacing = std::isfinite(def.lineSpacing) ? def.lineSpacing : 1.0f;
  float cursorY = 0;  // from the block's top, downwards
  for (size_t li = 0; li < lines.size(); ++li) {
    Range r = lines[li];
    while (r.end > r.begin && chars[r.end - 1].cp == ' ')
      --r.end;
    float size = 0;
    for (size_t i = r.begin; i < r.end; ++i)
      size = std::max(size, sizeOf(chars[i]));
    // A blank line has no characters to measure and takes the first run's size.
    if (size <= 0) size = baseSize;
    TextLine line;
    // The first ascent is not scaled by spacing, so the text starts at the block's top. With box
    // metrics, size 10 and spacing 1.5, the baselines fall at 8 and 8 + 3 + 12 = 23.
    cursorY += (li == 0 ? 1.0f : spacing) * size * m.ascent();
    line.baseline = -cursorY;
    line.firstGlyph = out.glyphs.size();
    float pen = 0;
    for (size_t i = r.begin; i < r.end; ++i) {
      float a = advanceOf(i);
      // Spaces move the pen but produce no glyph.
      if (chars[i].cp != ' ') {
        const ui::TextRun& run = runs[chars[i].run];
        out.glyphs.push_back({chars[i].cp, pen, 0, sizeOf(chars[i]), a, run.color, run.bold,
                              run.italic, static_cast<int>(li)});
      }
      pen += a;
    }
    line.width = pen;
    line.glyphCount = out.glyphs.size() - line.firstGlyph;
    cursorY += spacing * size * (-m.descent() + m.lineGap());
    out.width = std::max(out.width, pen);
    out.lines.push_back(line);
  }
  out.height = cursorY;

  // Place the block in the rect.
  using A = ui::TextAnchor;
  int column = 0, row = 0;
  switch (def.alignment) {
    case A::UpperLeft:
      column = 0, row = 0;
      break;
    case A::UpperCenter:
      column = 1, row = 0;
      break;
    case A::UpperRight:
      column = 2, row = 0;
      break;
    case A::MiddleLeft:
      column = 0, row = 1;
      break;
    case A::MiddleCenter:
      column = 1, row = 1;
      break;
    case A::MiddleRight:
      column = 2, row = 1;
      break;
    case A::LowerLeft:
      column = 0, row = 2;
      break;
    case A::LowerCenter:
      column = 1, row = 2;
      break;
    case A::LowerRight:
      column = 2, row = 2;
      break;
  }
  const ui::Rect& rc = def.rect;
  // The rect's y grows upwards. A block 40 high, centred in a rect 100 high at y 0, has its top at
  // 70.
  float top = row == 0   ? rc.yMax()
              : row == 1 ? rc.y + rc.height * 0.5f + out.height * 0.5f
                         : rc.y + out.height;
  // Each line is aligned by its own width, so a line wider than the rect sticks out equally on
  // both sides when centred.
  for (TextLine& line : out.lines) {
    float left = column == 0   ? rc.x
                 : column == 1 ? rc.x + (rc.width - line.width) * 0.5f
                               : rc.xMax() - line.width;
    // Until here the baseline was a negative offset from the block's top; now it is in the rect's
    // coordinates, and the glyphs get a copy.
    line.baseline += top;
    for (size_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
      out.glyphs[g].x += left;
      out.glyphs[g].baseline = line.baseline;
    }
  }
  return out;
}

}  // namespace engine::render

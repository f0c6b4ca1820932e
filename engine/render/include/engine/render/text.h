#pragma once
// Fonts and text layout. Layout works in the text element's own units (font sizes as the UI
// model gives them) and needs no GL, so wrapping and alignment are testable; the renderer turns
// the placed glyphs into quads from its glyph atlas.
#include <engine/ui.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::render {

/// A TrueType font read whole into memory.
class Font {
 public:
  /// Null, with a warning naming the file and the cause, when it is missing or not a font.
  static std::shared_ptr<const Font> Load(const std::filesystem::path& file);
  /// The shipped regular or bold face (assets/Fonts); null with a warning when missing.
  static std::shared_ptr<const Font> Default(bool bold = false);
  ~Font();

  // Metrics for a font size of 1 (the em); multiply by the size.
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }  // negative: below the baseline
  float lineGap() const { return lineGap_; }
  float Advance(uint32_t codepoint) const;
  float Kerning(uint32_t left, uint32_t right) const;
  bool HasGlyph(uint32_t codepoint) const;

  const std::vector<unsigned char>& data() const { return data_; }
  const void* info() const;  // the stb_truetype font info, for the glyph atlas

 private:
  Font() = default;
  struct Info;
  std::vector<unsigned char> data_;
  std::unique_ptr<Info> info_;
  float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0, scale_ = 1;
};

/// One glyph placed by the layout.
struct PlacedGlyph {
  uint32_t codepoint = 0;
  float x = 0, baseline = 0;  // pen position, element units
  float size = 14;            // font size, element units
  float advance = 0;
  ui::Color color;
  bool bold = false, italic = false;
  int line = 0;
};

struct TextLine {
  float width = 0;
  float baseline = 0;  // element units
  size_t firstGlyph = 0, glyphCount = 0;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;  // spaces are left out
  std::vector<TextLine> lines;
  float width = 0, height = 0;  // of the laid-out block
};

struct TextLayoutDef {
  ui::Rect rect;  // the element's rect in its own units
  ui::TextAnchor alignment = ui::TextAnchor::UpperLeft;
  bool wrap = true;  // break lines at spaces (or inside a word too long for a line)
  float lineSpacing = 1;
};

/// Lays out styled runs in `def.rect`. Lines break at '\n' and, when wrapping, before a word
/// that would cross the rect's width. Without a font (null) glyphs take placeholder metrics, so
/// a missing font still shows boxes where the text goes. Bytes that are not UTF-8 read as U+FFFD.
TextLayout LayoutText(const Font* font, const std::vector<ui::TextRun>& runs,
                      const TextLayoutDef& def);

/// Code points of UTF-8 text.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace engine::render

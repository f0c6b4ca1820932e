/*
 * Splits marked-up text into runs that each have a single style, and keeps the result for Text
 * until its inputs change. Parsing takes three passes: cut the source into tag and text tokens,
 * pair opening with closing tags, then walk the tokens with a stack of styles. Tokens refer to the
 * source by offsets, so a tag that finds no partner can still be shown exactly as written.
 * Malformed markup therefore never fails; it comes out as ordinary text.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "ui_internal.h"

namespace engine::ui {

namespace {

enum class TagKind : uint8_t { Bold, Italic, Color, Size };

struct Token {
  bool isTag = false;
  bool closing = false;
  TagKind kind = TagKind::Bold;
  Color color;
  float size = 0;
  size_t begin = 0, end = 0;  // the source text it covers
  int partner = -1;           // index of the matching tag, -1 while unmatched
};

// The match is exact and case-sensitive: "red" is found, "Red" is not.
bool NamedColor(std::string_view name, Color& out) {
  struct Named {
    const char* name;
    Color color;
  };
  static const Named kNames[] = {
      {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
      {"red", {1, 0, 0, 1}},           {"green", {0, 0.5f, 0, 1}},
      {"lime", {0, 1, 0, 1}},          {"blue", {0, 0, 1, 1}},
      {"yellow", {1, 1, 0, 1}},        {"cyan", {0, 1, 1, 1}},
      {"magenta", {1, 0, 1, 1}},       {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.647f, 0, 1}},
  };
  for (const auto& n : kNames)
    if (name == n.name) {
      out = n.color;
      return true;
    }
  return false;
}

// Strips one pair of equal quotes; a lone or mismatched quote stays and makes the value fail
// later.
std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Reads a tag body ("b", "/color", "size=30"); false for anything this parser does not know.
bool ParseTag(std::string_view body, Token& t) {
  t.closing = !body.empty() && body[0] == '/';
  if (t.closing) body.remove_prefix(1);
  std::string_view name = body, value;
  if (auto eq = body.find('='); eq != std::string_view::npos) {
    name = body.substr(0, eq);
    value = Unquote(body.substr(eq + 1));
    // A closing tag takes no value, so "/color=red" stays text.
    if (t.closing) return false;
  }
  if (name == "b" || name == "i") {
    t.kind = name == "b" ? TagKind::Bold : TagKind::Italic;
    // Looking for '=' as well as a value rejects "b=", whose value is empty.
    return value.empty() && body.find('=') == std::string_view::npos;
  }
  if (name == "color") {
    t.kind = TagKind::Color;
    if (t.closing) return true;
    return Color::FromHex(value, t.color) || NamedColor(value, t.color);
  }
  if (name == "size") {
    t.kind = TagKind::Size;
    if (t.closing) return true;
    float size = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), size);
    // The number must use up the whole value, so "30px" is refused.
    if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return false;
    if (!std::isfinite(size) || size <= 0) return false;
    t.size = size;
    return true;
  }
  return false;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const TextRun& base) {
  // Pass 1: tokens. Anything between '<' and '>' that is not a known tag stays text.
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      size_t close = text.find('>', i + 1);
      size_t nextOpen = text.find('<', i + 1);
      // A '<' followed by another '<' before any '>' cannot start a tag. In "a < b <b>" the first
      // one is text and the second opens a tag.
      if (close != std::string_view::npos &&
          (nextOpen == std::string_view::npos || close < nextOpen)) {
        Token t;
        if (ParseTag(text.substr(i + 1, close - i - 1), t)) {
          t.isTag = true;
          t.begin = i;
          t.end = close + 1;
          tokens.push_back(t);
          i = close + 1;
          continue;
        }
      }
    }
    // Searching from i + 1 steps over a '<' that was just refused, so the loop always moves
    // forward.
    size_t next = text.find('<', i + 1);
    if (next == std::string_view::npos) next = text.size();
    // Text after text extends the last token, so a refused '<' does not split it.
    if (!tokens.empty() && !tokens.back().isTag) {
      tokens.back().end = next;
    } else {
      Token t;
      t.begin = i;
      t.end = next;
      tokens.push_back(t);
    }
    i = next;
  }
  // Pass 2: pair tags. A closing tag matches the innermost open tag only when it is of its kind;
  // every tag left without a partner is shown as text.
  std::vector<int> open;
  for (int k = 0; k < static_cast<int>(tokens.size()); ++k) {
    Token& t = tokens[k];
    if (!t.isTag) continue;
    if (!t.closing) {
      open.push_back(k);
    } else if (!open.empty() && tokens[open.back()].kind == t.kind) {
      t.partner = open.back();
      tokens[open.back()].partner = k;
      open.pop_back();
    }
  }
  // Pass 3: runs, with a style stack of the paired tags.
  std::vector<TextRun> runs;
  // The base style at the bottom is never popped, because a closing tag gets here only if its
  // partner pushed a style.
  std::vector<TextRun> stack{base};
  auto append = [&](std::string_view s) {
    if (s.empty()) return;
    const TextRun& style = stack.back();
    // Equal neighbours are joined, so an empty pair as in "a<b></b>c" still yields the single run
    // "ac".
    if (!runs.empty() && runs.back().bold == style.bold && runs.back().italic == style.italic &&
        runs.back().color == style.color && runs.back().fontSize == style.fontSize) {
      runs.back().text += s;
      return;
    }
    TextRun r = style;
    r.text = std::string(s);
    runs.push_back(std::move(r));
  };
  for (const Token& t : tokens) {
    if (!t.isTag || t.partner < 0) {
      append(text.substr(t.begin, t.end - t.begin));
      continue;
    }
    if (t.closing) {
      stack.pop_back();
      continue;
    }
    // Starting from the current style lets nested tags add up, such as bold inside a colour.
    TextRun s = stack.back();
    s.text.clear();
    switch (t.kind) {
      case TagKind::Bold:
        s.bold = true;
        break;
      case TagKind::Italic:
        s.italic = true;
        break;
      case TagKind::Color:
        s.color = t.color;
        break;
      case TagKind::Size:
        s.fontSize = t.size;
        break;
    }
    stack.push_back(std::move(s));
  }
  return runs;
}

const std::vector<TextRun>& Text::runs() const {
  TextRun base;
  base.bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldItalic;
  base.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldItalic;
  base.color = color;
  base.fontSize = fontSize;
  // The fields can be assigned directly, as InputField does with text, so the inputs are compared
  // on each call instead of relying on a change flag. The returned reference shows new contents
  // after a later call that parses again.
  if (parsed_ && parsedText_ == text && parsedBase_ == base && parsedRich_ == richText)
    return runs_;
  parsed_ = true;
  parsedText_ = text;
  parsedBase_ = base;
  parsedRich_ = richText;
  if (richText) {
    runs_ = ParseRichText(text, base);
  } else {
    runs_.clear();
    if (!text.empty()) {
      runs_.push_back(base);
      runs_.back().text = text;
    }
  }
  return runs_;
}

// Paired tags are gone from the result, while unmatched ones remain as the characters shown.
std::string Text::PlainText() const {
  std::string out;
  for (const auto& r : runs())
    out += r.text;
  return out;
}

}  // namespace engine::ui

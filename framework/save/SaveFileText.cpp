/*
 * Converts between bytes and UTF-16 units in two ways that share Decode and Put. The strict pair,
 * Utf8ToUtf16 and Utf16ToUtf8, handles real text and refuses lone surrogates. EncodeUnits and
 * DecodeUnits treat each unit as a bare number, so scrambled text with broken surrogate pairs
 * survives the round trip. Malformed input gives an empty optional, not a partial result.
 */
#include "framework/save/SaveFileText.h"

#include <cstdint>

namespace VelmarGames::Pellux::SaveFileText {
namespace {

bool IsSurrogate(uint32_t u) {
  return u >= 0xD800 && u <= 0xDFFF;
}

// One decoder for both readers; only the file reader lets a 3-byte form carry a surrogate.
std::optional<std::u16string> Decode(std::string_view bytes, bool allowSurrogates) {
  std::u16string out;
  // No form yields more units than it has bytes, so this capacity is enough.
  out.reserve(bytes.size());
  size_t i = 0, n = bytes.size();
  auto cont = [&](size_t at, uint32_t& cp) {
    // Catches a sequence cut off by the end of the input before the byte is read.
    if (at >= n) return false;
    auto b = static_cast<uint8_t>(bytes[at]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
    return true;
  };
  while (i < n) {
    auto b0 = static_cast<uint8_t>(bytes[i]);
    uint32_t cp = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      i += 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1F;
      if (!cont(i + 1, cp)) return std::nullopt;
      out.push_back(static_cast<char16_t>(cp));
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0F;
      if (!cont(i + 1, cp) || !cont(i + 2, cp)) return std::nullopt;
      // Values below 0x800 have a shorter form, so E0 80 80 is refused; E2 82 AC gives 0x20AC and
      // passes.
      if (cp < 0x800 || (IsSurrogate(cp) && !allowSurrogates)) return std::nullopt;
      out.push_back(static_cast<char16_t>(cp));
      i += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07;
      if (!cont(i + 1, cp) || !cont(i + 2, cp) || !cont(i + 3, cp)) return std::nullopt;
      if (cp < 0x10000 || cp > 0x10FFFF) return std::nullopt;
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      i += 4;
    } else {
      // Stray continuation bytes, the overlong leads C0 and C1, and leads above F4 end here.
      return std::nullopt;
    }
  }
  return out;
}

// Writes the shortest form and does not check for surrogates; callers that must refuse them do so
// first.
void Put(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  return Decode(text, false);
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      Put(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      // Skips the low half, which is already part of the code point just written.
      ++i;
    } else if (IsSurrogate(u)) {
      return std::nullopt;
    } else {
      Put(out, u);
    }
  }
  return out;
}

// Surrogate pairs are not joined: 0xD83D 0xDE00 becomes two 3-byte forms, six bytes where UTF-8
// uses four. Joining needs no unit to be lost, but the stored bytes would differ.
std::string EncodeUnits(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() + units.size() / 2);
  for (char16_t u : units)
    Put(out, u);
  return out;
}

// Reads back whatever EncodeUnits wrote, unit for unit.
std::optional<std::u16string> DecodeUnits(std::string_view bytes) {
  return Decode(bytes, true);
}

}  // namespace VelmarGames::Pellux::SaveFileText

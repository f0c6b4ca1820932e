#pragma once
// Text encodings of the save file. The scrambled text is any sequence of 16-bit units, lone
// surrogates included, so it is written one unit at a time in UTF-8 form; a standard UTF-8
// writer would replace lone surrogates and make the file unreadable.
#include <optional>
#include <string>
#include <string_view>

namespace VelmarGames::Pellux::SaveFileText {

/// Standard UTF-8 to UTF-16; nothing on a malformed, overlong or surrogate sequence.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
/// Standard UTF-16 to UTF-8; nothing on a lone surrogate.
std::optional<std::string> Utf16ToUtf8(std::u16string_view units);

/// Writes every unit alone as its 1-, 2- or 3-byte UTF-8 form, surrogates included. Equals
/// standard UTF-8 whenever the units hold no surrogate.
std::string EncodeUnits(std::u16string_view units);
/// Reads what EncodeUnits writes; also takes a standard 4-byte sequence as a surrogate pair.
/// Nothing on any other byte sequence.
std::optional<std::u16string> DecodeUnits(std::string_view bytes);

}  // namespace VelmarGames::Pellux::SaveFileText

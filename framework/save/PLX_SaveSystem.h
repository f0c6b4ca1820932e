#pragma once
// Stores SaveData::Instance in "SaveData.sav" in the persistent-data folder as its JSON text,
// scrambled unit by unit with a key derived from the project id, and reads it back at start.
// Converts the older plain "SavedGame.json" once. Main thread only; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VelmarGames::Pellux {

class PLX_SaveSystem {
 public:
  // Stored files depend on these two values: they never change.
  /// Stands in for the project id while it is unset (-1).
  static constexpr int32_t kUnsetProjectIdSeed = 0x2F6B5E31;
  /// XORed into the project id before hashing.
  static constexpr uint8_t kProjectIdMask = 0xA7;

  /// Larger save files are rejected unread.
  static constexpr size_t kMaxSaveFileBytes = size_t{8} << 20;

  /// Writes SaveData::Instance atomically: a crash leaves the old file or the new one whole.
  /// False, with an error line naming the path and cause, when nothing was written.
  static bool SaveProgress();
  /// Fills SaveData::Instance (normally a fresh default record) from the legacy file, the save
  /// file, or leaves it at its defaults; unreadable files are moved aside, never lost.
  static void LoadProgress();
  /// Deletes the save file if it exists.
  static void DeleteProgress();
  /// Starts over: a new default record, no save file, then a load that writes the defaults.
  static void ResetProgress();

  static std::string GetSavePath();
  static std::string GetLegacySavePath();
  /// Where an unreadable save file is kept (the last one only).
  static std::string GetRejectedSavePath();
  /// Where an unreadable legacy file is kept (the last one only).
  static std::string GetRejectedLegacyPath();

  /// XORs every unit with the key's low 16 bits; applying it twice gives the input back.
  static std::u16string EncryptDecryptData(std::u16string text);
  /// The scrambling key: |first 4 bytes of SHA-256 of the masked id's decimal text|, read as a
  /// little-endian signed 32-bit value. Recomputed on each call; never negative.
  static int64_t GetIntegerValue();

  /// The file bytes for a record's JSON text with the current key; nothing when the text is
  /// not valid UTF-8.
  static std::optional<std::string> EncodeSaveFile(std::string_view json);
  /// The JSON text held in save file bytes; nothing, with the cause in `error`, when the bytes
  /// do not decode or do not unscramble to valid UTF-16.
  static std::optional<std::string> DecodeSaveFile(std::string_view bytes,
                                                   std::string* error = nullptr);
};

}  // namespace VelmarGames::Pellux

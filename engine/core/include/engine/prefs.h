#pragma once
// Stored preferences: string, int and float values by key, kept in "prefs.json" in the
// persistent-data folder. Changes are written at the end of the frame (and by Save), atomically.
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

class PlayerPrefs {
 public:
  static int GetInt(std::string_view key, int fallback = 0);
  static float GetFloat(std::string_view key, float fallback = 0);
  static std::string GetString(std::string_view key, std::string_view fallback = {});
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  /// Writes pending changes; false (with an error line naming path and cause) on failure.
  static bool Save();
  static bool IsDirty();
  /// Forgets what is in memory so the next access reads the file again (data folder changed).
  static void Reload();
  static std::filesystem::path FilePath();
};

}  // namespace engine

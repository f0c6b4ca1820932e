#pragma once
// Shipped data loaded by resource path, e.g. "VelmarGames/Pellux/PLXSettings" is the file
// <assets>/Resources/VelmarGames/Pellux/PLXSettings.json.
#include <engine/json_record.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Resources {
 public:
  /// The file a resource path names, or nothing for a path that leaves the Resources folder.
  static std::optional<std::filesystem::path> Locate(std::string_view path,
                                                     std::string_view extension = ".json");
  static bool Exists(std::string_view path, std::string_view extension = ".json");
  /// The parsed JSON of a resource; nothing (and a warning naming the cause) when it is missing
  /// only if `warnIfMissing`, and always a warning when it exists but cannot be read or parsed.
  static std::optional<json::Json> LoadJson(std::string_view path, bool warnIfMissing = false);
  static std::optional<std::string> LoadText(std::string_view path,
                                             std::string_view extension = ".txt");

  /// Reads a resource into a record; false when it is missing or cannot be read (with a line
  /// naming the path and what was wrong), leaving the record as it was.
  template <class T>
  static bool LoadRecord(std::string_view path, T& record, const json::ReadOptions& opt = {}) {
    auto j = LoadJson(path);
    if (!j) return false;
    auto r = json::FromJson(*j, record, opt);
    if (!r) ReportBadRecord(path, r.error);
    return r.ok;
  }

 private:
  static void ReportBadRecord(std::string_view path, const std::string& error);
};

}  // namespace engine

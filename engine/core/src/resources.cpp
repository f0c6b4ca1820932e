/*
 * Maps resource names to files under the "Resources" folder of the assets path and loads them as
 * JSON or text. Locate does the mapping and refuses names that could leave the folder; the other
 * lookups go through it. Failures come back as an empty optional instead of an exception.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/resources.h>

namespace engine {
namespace fs = std::filesystem;

std::optional<fs::path> Resources::Locate(std::string_view path, std::string_view extension) {
  fs::path rel(std::string(path) + std::string(extension));
  // The absolute check matters because joining an absolute path with operator/ discards the folder
  // on its left.
  if (path.empty() || rel.is_absolute()) return std::nullopt;
  // Compares whole path parts, so "a..b" is allowed while "a/../b" is refused.
  for (const auto& part : rel)
    if (part == "..") return std::nullopt;  // resource paths never climb out of the folder
  return AssetsPath() / "Resources" / rel;
}

bool Resources::Exists(std::string_view path, std::string_view extension) {
  auto p = Locate(path, extension);
  return p && FileExists(*p);
}

// warnIfMissing silences only the missing-file case; an invalid path, a failed read or bad JSON is
// always logged.
std::optional<json::Json> Resources::LoadJson(std::string_view path, bool warnIfMissing) {
  auto file = Locate(path);
  if (!file) {
    LogWarning("Resource path '" + std::string(path) + "' is not a valid resource path");
    return std::nullopt;
  }
  if (!FileExists(*file)) {
    if (warnIfMissing) LogWarning("Resource '" + std::string(path) + "' not found");
    return std::nullopt;
  }
  std::string err;
  auto text = ReadFile(*file, &err, 16u << 20);
  if (!text) {
    LogWarning("Resource '" + std::string(path) + "': " + err);
    return std::nullopt;
  }
  json::Json j = json::Json::parse(*text, nullptr, false);
  if (j.is_discarded()) {
    LogWarning("Resource '" + std::string(path) + "' is not valid JSON");
    return std::nullopt;
  }
  return j;
}

// Unlike LoadJson, this logs nothing itself: any failure is just an empty result.
std::optional<std::string> Resources::LoadText(std::string_view path, std::string_view extension) {
  auto file = Locate(path, extension);
  if (!file || !FileExists(*file)) return std::nullopt;
  return ReadFile(*file, nullptr, 16u << 20);
}

void Resources::ReportBadRecord(std::string_view path, const std::string& error) {
  LogError("Resource '" + std::string(path) + "' could not be read: " + error);
}

}  // namespace engine

#pragma once
// File helpers with explicit outcomes: nothing here throws.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct IoResult {
  bool ok = true;
  std::string error;  // names the path and the cause when !ok
  explicit operator bool() const { return ok; }
  static IoResult Fail(std::string e) { return IoResult{false, std::move(e)}; }
};

/// Replaces `path` with `bytes` so that a crash at any moment leaves either the old file or the
/// new one whole: writes a temporary file in the same folder, flushes and fsyncs it, renames it
/// over the target and fsyncs the folder. Missing folders are created.
IoResult WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

/// Reads a whole file. Refuses files larger than `maxBytes` so a huge file cannot stall a frame.
std::optional<std::string> ReadFile(const std::filesystem::path& path, std::string* error = nullptr,
                                    size_t maxBytes = 64u << 20);

bool FileExists(const std::filesystem::path& path);
IoResult RemoveFile(const std::filesystem::path& path);
/// Renames `from` to `to`, replacing `to` when it exists.
IoResult MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);
IoResult EnsureDirectory(const std::filesystem::path& dir);

}  // namespace engine

/*
 * Resolves two folders, one for saved data and one for game assets. Each lookup tries the override
 * set in this process first, then environment variables, then a fallback. The answer is worked out
 * again on every call, so a changed override or variable takes effect at the next lookup.
 */
#include <engine/paths.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

#ifndef GAME_ASSETS_DIR
#define GAME_ASSETS_DIR "assets"
#endif

namespace engine {
namespace fs = std::filesystem;
namespace {
// A function-local static is built on first use, so a setter may run before this file's own
// globals would be ready.
std::optional<fs::path>& DataOverride() {
  static std::optional<fs::path> p;
  return p;
}
std::optional<fs::path>& AssetsOverride() {
  static std::optional<fs::path> p;
  return p;
}
// An empty variable counts as unset, so HOME="" falls through to the next choice.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}
fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe.parent_path();
}
}  // namespace

fs::path PersistentDataPath() {
  if (DataOverride()) return *DataOverride();
  if (const char* d = Env(kDataDirEnv)) return d;
  if (const char* x = Env("XDG_DATA_HOME")) return fs::path(x) / kGameFolderName;
  if (const char* h = Env("HOME")) return fs::path(h) / ".local" / "share" / kGameFolderName;
  return fs::current_path() / kGameFolderName;
}

void SetPersistentDataPath(const fs::path& dir) {
  DataOverride() = dir;
}
void ClearPersistentDataPathOverride() {
  DataOverride().reset();
}

fs::path AssetsPath() {
  if (AssetsOverride()) return *AssetsOverride();
  if (const char* a = Env(kAssetsDirEnv)) return a;
  std::error_code ec;
  // An installed game keeps assets beside (or one or two folders above) the executable.
  fs::path dir = ExecutableDir();
  // For /opt/game/bin/run this tries /opt/game/bin, /opt/game and /opt. The count is needed
  // because the parent of "/" is "/" and never becomes empty.
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path()) {
    if (fs::is_directory(dir / "assets" / "Resources", ec)) return dir / "assets";
  }
  return GAME_ASSETS_DIR;
}

void SetAssetsPath(const fs::path& dir) {
  AssetsOverride() = dir;
}

}  // namespace engine

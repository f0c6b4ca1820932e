#pragma once
// Where the app keeps its data and where it finds its shipped assets.
#include <filesystem>
#include <string>

namespace engine {

inline constexpr const char* kGameFolderName = "prison-escape";
inline constexpr const char* kDataDirEnv = "PRISON_ESCAPE_DATA_DIR";
inline constexpr const char* kAssetsDirEnv = "PRISON_ESCAPE_ASSETS_DIR";

/// The persistent-data folder: the override when set, else $PRISON_ESCAPE_DATA_DIR, else
/// $XDG_DATA_HOME/prison-escape, else ~/.local/share/prison-escape. Not created here.
std::filesystem::path PersistentDataPath();
/// Overrides the persistent-data folder for the rest of the process (the --data-dir flag, tests).
void SetPersistentDataPath(const std::filesystem::path& dir);
void ClearPersistentDataPathOverride();

/// The shipped assets folder (holds Resources/): the override, $PRISON_ESCAPE_ASSETS_DIR, an
/// "assets" folder beside or above the executable, else the source tree's folder.
std::filesystem::path AssetsPath();
void SetAssetsPath(const std::filesystem::path& dir);

}  // namespace engine

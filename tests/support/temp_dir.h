#pragma once
// A fresh folder per test that is removed afterwards; also points the game's data folder at it.
#include <engine/paths.h>
#include <engine/prefs.h>

#include <filesystem>
#include <random>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("pe-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Data folder in a temporary place for the lifetime of the object.
class ScopedDataDir {
 public:
  ScopedDataDir() {
    engine::SetPersistentDataPath(dir_.path() / "data");
    engine::PlayerPrefs::Reload();
  }
  ~ScopedDataDir() {
    engine::PlayerPrefs::Reload();
    engine::ClearPersistentDataPathOverride();
  }
  std::filesystem::path path() const { return dir_.path() / "data"; }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace testsupport

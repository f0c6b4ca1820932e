#pragma once
// Scenes registered by name and built by C++ functions (optionally from JSON layout data).
#include <engine/object.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class LoadSceneMode { Single, Additive };

struct Scene {
  SceneId id = 0;
  std::string name;
  int buildIndex = -1;
  bool isLoaded = false;
  bool IsValid() const { return id != 0; }
};

using SceneBuilder = std::function<void(World&, const Scene&)>;

/// Progress of a background load. While `allowSceneActivation` is false the load holds at 0.9.
struct AsyncLoad {
  std::string sceneName;
  LoadSceneMode mode = LoadSceneMode::Single;
  float progress = 0;
  bool allowSceneActivation = true;
  bool isDone = false;
  std::vector<std::function<void(AsyncLoad&)>> completed;
};

}  // namespace engine

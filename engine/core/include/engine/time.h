#pragma once
#include <cstdint>

namespace engine {

/// The world's clock. Scaled values follow `timeScale`; unscaled ones follow the real frame time
/// given to World::Frame (a test passes fixed steps, so nothing sleeps).
struct Time {
  float deltaTime = 0;  // scaled; equals fixedDeltaTime inside FixedUpdate
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;          // seconds of scaled time per physics step
  float maximumDeltaTime = 1.0f / 3.0f;  // a longer frame is clamped to this
  float timeScale = 1;                   // 0 or more
  double time = 0;                       // scaled seconds since start
  double unscaledTime = 0;
  double fixedTime = 0;
  double realtimeSinceStartup = 0;
  int64_t frameCount = 0;
  bool inFixedStep = false;
};

}  // namespace engine

#pragma once
// The game's random source: one seeded generator, so a run with the same seed repeats.
#include <engine/math.h>

#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(uint64_t seed);
  static uint64_t Seed();
  /// [min, max) for integers; max <= min gives min.
  static int Range(int min, int max);
  /// [min, max] for floats.
  static float Range(float min, float max);
  static float Value();  // [0, 1]
  static Vec3 InsideUnitSphere();
  static Vec3 OnUnitSphere();
};

}  // namespace engine

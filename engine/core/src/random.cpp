/*
 * Draws random numbers, ranges and points from one generator shared by the whole process, so the
 * same seed and the same order of calls repeat the same results.
 */
#include <engine/random.h>

#include <random>

namespace engine {
namespace {
struct RandomState {
  uint64_t seed = 1;
  std::mt19937_64 gen{1};
};
RandomState& State() {
  static RandomState s;
  return s;
}
}  // namespace

void Random::InitState(uint64_t seed) {
  State().seed = seed;
  State().gen.seed(seed);
}

uint64_t Random::Seed() {
  return State().seed;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // The upper bound is exclusive, so Range(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
  return static_cast<int>(d(State().gen));
}

float Random::Range(float min, float max) {
  // Written as a negation so that a NaN bound also returns min.
  if (!(max > min)) return min;
  std::uniform_real_distribution<float> d(min, max);
  return d(State().gen);
}

float Random::Value() {
  return Range(0.0f, 1.0f);
}

// Picks points in the enclosing cube until one falls in the sphere, about 52% of tries, so the
// number of draws varies.
Vec3 Random::InsideUnitSphere() {
  for (;;) {
    Vec3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.SqrLength() <= 1.0f) return v;
  }
}

Vec3 Random::OnUnitSphere() {
  for (;;) {
    Vec3 v = InsideUnitSphere();
    float l = v.Length();
    // Dividing by a tiny length would magnify rounding error.
    if (l > 1e-3f) return v / l;
  }
}

}  // namespace engine

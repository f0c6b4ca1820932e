#pragma once
// Vectors and rotations in weapon prefabs are written as arrays ([x, y, z], [x, y, z, w]), the way
// prefab poses are. The record reader has no vector type, so these pass an array through a
// `Fields` visitor and copy it back: a writer sees the current value, a reader fills it.
#include <engine/log.h>
#include <engine/math.h>

#include <string>
#include <vector>

namespace Zerezevo_Zezezo::Weapon {

template <class V>
void VectorField(V& v, const char* key, engine::Vec3& value) {
  std::vector<float> a{value.x, value.y, value.z};
  v(key, a);
  engine::Vec3 r = a.size() == 3 ? engine::Vec3{a[0], a[1], a[2]} : value;
  if (a.size() != 3 || !r.IsFinite())
    engine::LogWarning(std::string("Weapon field '") + key +
                       "' needs three finite numbers; kept the old value");
  else
    value = r;
}

template <class V>
void RotationField(V& v, const char* key, engine::Quat& value) {
  std::vector<float> a{value.x, value.y, value.z, value.w};
  v(key, a);
  engine::Quat r = a.size() == 4 ? engine::Quat{a[0], a[1], a[2], a[3]} : value;
  if (a.size() != 4 || !r.IsFinite())
    engine::LogWarning(std::string("Weapon field '") + key +
                       "' needs four finite numbers; kept the old value");
  else
    value = r;
}

}  // namespace Zerezevo_Zezezo::Weapon

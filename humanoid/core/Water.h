#pragma once
// Water helpers: a float for any rigid body, and the water object's own start-up.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <string>

namespace Zerezevo_Zezezo::Core::Helpers {

/// Keeps its object's rigid body afloat on water found by a ray straight down.
class WaterPhysics : public engine::Component {
 public:
  static constexpr float HeightFromGroundRaycast = 5;
  static constexpr float RaycastDownDistance = 0.35f;

  engine::LayerMask waterLayer{1u << engine::layers::Water};
  bool debug = false;
  float floatHeight = 0;  // depth scale of the buoyancy, metres; 0 or less: no buoyancy
  engine::Vec3 buoyancyCentreOffset{};
  float bounceDamp = 0;
  engine::Handle<engine::Rigidbody> rb;  // its own, found before the first frame
  engine::Vec3 anchorPoint{}, startPosition{};
  bool hasDetectableHit = false;
  engine::RaycastHit detectableHit;  // valid in the step that found it

  // The buoyancy offset is set from code.
  template <class V>
  void Fields(V& v) {
    v("waterLayer", waterLayer.value);
    v("debug", debug);
    v("floatHeight", floatHeight);
    v("bounceDamp", bounceDamp);
  }

  void Start() override;
  void FixedUpdate() override;

 private:
  bool warnedFloatHeight_ = false;
  float warnedValue_ = 0;
};

}  // namespace Zerezevo_Zezezo::Core::Helpers

namespace Zerezevo_Zezezo::Core {

/// On a water object: hides the water's navigation surface at start and checks the volume, whose
/// top face is the surface swimmers and floats find.
class WaterController : public engine::Component {
 public:
  static constexpr float kMinDepth = 0.1f;  // metres given to a volume made with no height

  engine::Handle<engine::GameObject> waterNavMesh;
  float waterNavMeshY = -1.251f;  // not read
  std::string waterNavMeshName;   // a layout's name for waterNavMesh, below this object

  template <class V>
  void Fields(V& v) {
    v("waterNavMesh", waterNavMeshName);
    v("waterNavMeshY", waterNavMeshY);
  }

  void Start() override;
};

}  // namespace Zerezevo_Zezezo::Core

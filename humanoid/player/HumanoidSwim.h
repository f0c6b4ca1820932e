#pragma once
// Swimming: every physics step a ray looks for water ("Water" layer) around the body; in deep
// water the core's gravity goes off, the animator swims, a buoyancy force holds the body up and
// the wanted movement becomes swimming speed.
#include <engine/audio.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <memory>

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidSwim : public engine::Component {
 public:
  /// A hit nearer than this is deep water: the surface is more than 1.25 m above the body's
  /// base with the default ray.
  static constexpr float kDeepWaterDistance = 3.75f;

  engine::Handle<HumanoidCore> humanoidCore;  // same object, found before the first frame
  float normalSpeed = 2.3f;
  float fastSpeed = 2.3f;
  float currentHeight = 0;
  float swimHeight = 0.5f;
  float normalHeight = 0;  // the body's capsule height, taken before the first frame
  /// The surface the buoyancy holds to; the water test sets it to the water object's height.
  float waterLevel = 0;
  float floatHeight = 0;  // depth scale of the buoyancy, metres; 0 or less: no buoyancy
  engine::Vec3 buoyancyCentreOffset{};
  float bounceDamp = 0;
  bool isSwimming = false;
  float heightFromGroundRaycast = 5;
  float raycastDownDistance = 0.35f;
  engine::LayerMask waterLayer;  // not read
  engine::LayerMask waterLayerMasker{1u << engine::layers::Water};
  /// Played through the core's audio source: on entering deep water, and a stroke at a time
  /// while swimming along. Loaded from Audio/Humanoid before the first frame when unset.
  std::shared_ptr<const engine::AudioClip> splashAudio, swimAudio;
  float strokeInterval = 0.9f;  // seconds between strokes while moving

  /// The water test (every physics step): sets isSwimming, currentHeight, the core's gravity
  /// and the animator's "Swimming".
  bool CanSwim();

  /// Whether the character is in the water: the core's own swim flag, or the last water test
  /// of a live swim component on the core's object or its body. The controls steer and frame a
  /// swimmer by this, as this component leaves the core's flag alone.
  static bool InWater(const HumanoidCore& core);

  // The buoyancy offset is set from code.
  template <class V>
  void Fields(V& v) {
    v("normalSpeed", normalSpeed);
    v("fastSpeed", fastSpeed);
    v("swimHeight", swimHeight);
    v("waterLevel", waterLevel);
    v("floatHeight", floatHeight);
    v("bounceDamp", bounceDamp);
    v("heightFromGroundRaycast", heightFromGroundRaycast);
    v("raycastDownDistance", raycastDownDistance);
    v("waterLayer", waterLayer.value);
    v("waterLayerMasker", waterLayerMasker.value);
    v("strokeInterval", strokeInterval);
  }

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Buoyancy();
  void Sounds(bool entered);
  bool warnedFloatHeight_ = false;
  float warnedValue_ = 0;
  bool warnedNoBody_ = false;
  float strokeTimer_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player

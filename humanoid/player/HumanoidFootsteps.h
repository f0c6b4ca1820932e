#pragma once
// Footsteps: a sound each time the feet come together after a stride, chosen by the floor.
#include <engine/audio.h>
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>
#include <memory>
#include <string>

#include "humanoid/core/FloorType.h"

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

class HumanoidFootsteps : public engine::Component {
 public:
  using Clip = std::shared_ptr<const engine::AudioClip>;
  struct AudioClips {
    Clip defaultAudioClip, dirtAudioClip, woodAudioClip, grassAudioClip, stoneAudioClip,
        metalAudioClip, snowAudioClip, waterAudioClip;
    /// The clips shipped under Audio/Humanoid; a clip already set is kept.
    void LoadShipped();
  };
  static constexpr const char* Version = "1.0.0";
  static constexpr float kVolume = 0.3f;

  engine::Handle<HumanoidCore> humanoidCore;  // same object, found before the first frame
  AudioClips audioClips;
  /// The foot bones; before the first frame the animator's foot bones when unset.
  engine::Handle<engine::GameObject> leftFoot, rightFoot;
  bool leftCanStep = false;  // a stride was seen; the next closing of the feet sounds
  std::string groundType = "Default";
  float distance = 0;
  float factor = 0.65f;        // feet distance between a stride and a closed stance, metres
  float hitDistance = 100000;  // kept for the scenes that set it; not read
  Clip lastPlayed;             // the clip of the last footstep

  /// Checks the stride and plays the floor's clip when the feet close (every frame).
  void FootStepAudio();
  /// The floor kind's name and clip; an unknown kind gives "Default" and the default clip.
  static const char* TypeName(Core::FloorType::Types type);
  const Clip& ClipFor(Core::FloorType::Types type) const;

  template <class V>
  void Fields(V& v) {
    v("factor", factor);
    v("hitDistance", hitDistance);
  }

  void Start() override;
  void Update() override { FootStepAudio(); }

 private:
  void WarnOnce(uint32_t bit, const std::string& what);
  uint32_t warned_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player

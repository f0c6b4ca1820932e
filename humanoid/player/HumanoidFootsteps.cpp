/*
 * Plays a footstep when the character's feet close after a stride, with the clip picked by the
 * floor below. Start finds the core and the foot bones and fills the empty clip slots. After that
 * each frame runs one pass: leave if the body is not walking on ground, measure the gap between
 * the feet, and on a closing step go from the core's floor hit to a floor kind, a clip and the
 * core's audio source. The stride flag carries over between frames and keeps one closing from
 * sounding repeatedly.
 */
#include "humanoid/player/HumanoidFootsteps.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/physics.h>
#include <engine/world.h>

#include <cmath>
#include <string>

#include "humanoid/player/HumanoidCore.h"
#include "humanoid/player/HumanoidSwim.h"

namespace Zerezevo_Zezezo::Player {

using Types = Core::FloorType::Types;

namespace {

// One bit for each kind of problem, collected in warned_. The checks run every frame, so without
// them a single bad floor would flood the log; the price is that a second floor with the same
// problem is not reported.
enum WarnBit : uint32_t {
  kWarnNoCore = 1u << 0,
  kWarnNoFeet = 1u << 1,
  kWarnNoFloorType = 1u << 2,
  kWarnUnknownType = 1u << 3,
  kWarnNoClip = 1u << 4,
};

void LoadIfUnset(HumanoidFootsteps::Clip& clip, const char* resource) {
  if (!clip) clip = engine::AudioClip::Load(resource);
}

// Only floors on these two layers are asked for a FloorType. Anything else underfoot gets the
// default clip without a warning.
bool OnFloorLayer(const engine::GameObject& o) {
  return o.layer() == engine::LayerMask::NameToLayer("Water") ||
         o.layer() == engine::LayerMask::NameToLayer("Ground");
}

}  // namespace

// Stone shares the concrete sound with the default, and snow shares the dirt sound. To give either
// its own sound, set its clip before Start runs.
void HumanoidFootsteps::AudioClips::LoadShipped() {
  LoadIfUnset(defaultAudioClip, "Audio/Humanoid/FootstepConcrete");
  LoadIfUnset(dirtAudioClip, "Audio/Humanoid/FootstepDirt");
  LoadIfUnset(woodAudioClip, "Audio/Humanoid/FootstepWood");
  LoadIfUnset(grassAudioClip, "Audio/Humanoid/FootstepGrass");
  LoadIfUnset(stoneAudioClip, "Audio/Humanoid/FootstepConcrete");
  LoadIfUnset(metalAudioClip, "Audio/Humanoid/FootstepMetal");
  LoadIfUnset(snowAudioClip, "Audio/Humanoid/FootstepDirt");
  LoadIfUnset(waterAudioClip, "Audio/Humanoid/FootstepWater");
}

// The switch has no default label, so a number outside the enum falls through to the last return.
// FootStepAudio relies on that to recognise an unknown kind.
const char* HumanoidFootsteps::TypeName(Types type) {
  switch (type) {
    case Types::Default:
      return "Default";
    case Types::Dirt:
      return "Dirt";
    case Types::Grass:
      return "Grass";
    case Types::Wood:
      return "Wood";
    case Types::Stone:
      return "Stone";
    case Types::Metal:
      return "Metal";
    case Types::Snow:
      return "Snow";
    case Types::Water:
      return "Water";
  }
  return "Default";
}

const HumanoidFootsteps::Clip& HumanoidFootsteps::ClipFor(Types type) const {
  const AudioClips& c = audioClips;
  switch (type) {
    case Types::Default:
      return c.defaultAudioClip;
    case Types::Dirt:
      return c.dirtAudioClip;
    case Types::Grass:
      return c.grassAudioClip;
    case Types::Wood:
      return c.woodAudioClip;
    case Types::Stone:
      return c.stoneAudioClip;
    case Types::Metal:
      return c.metalAudioClip;
    case Types::Snow:
      return c.snowAudioClip;
    case Types::Water:
      return c.waterAudioClip;
  }
  return c.defaultAudioClip;
}

void HumanoidFootsteps::WarnOnce(uint32_t bit, const std::string& what) {
  if (warned_ & bit) return;
  warned_ |= bit;
  engine::LogWarning("HumanoidFootsteps on '" + gameObject().name() + "': " + what);
}

void HumanoidFootsteps::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  HumanoidCore* core = humanoidCore.Get();
  if (!core) {
    WarnOnce(kWarnNoCore, "no HumanoidCore on the object; no footsteps");
    return;
  }
  if (engine::Animator* a = core->playerAnimator.Get()) {
    // Fills a foot only when it is unset, so a foot assigned beforehand wins over the animator's
    // bone.
    auto bone = [&](engine::Handle<engine::GameObject>& foot, engine::HumanBodyBones b) {
      if (foot) return;
      if (engine::Transform* t = a->GetBoneTransform(b)) foot = &t->gameObject();
    };
    bone(leftFoot, engine::HumanBodyBones::LeftFoot);
    bone(rightFoot, engine::HumanBodyBones::RightFoot);
  }
  audioClips.LoadShipped();
}

void HumanoidFootsteps::FootStepAudio() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core) return;
  // The swim component keeps its own flag, so both say whether the body is in water.
  const engine::GameObject* body = core->body();
  const HumanoidSwim* swim = body ? body->GetComponent<HumanoidSwim>() : nullptr;
  if (!swim) swim = GetComponent<HumanoidSwim>();
  const bool swimming = core->isSwimming || (swim && swim->isSwimming);
  // Leaving here keeps leftCanStep as it was, so a stride begun before a jump can still sound on
  // landing.
  if (!core->grounded || core->isClimbing || swimming) return;

  engine::GameObject* l = leftFoot.Get();
  engine::GameObject* r = rightFoot.Get();
  if (!l || !r) {
    WarnOnce(kWarnNoFeet, "leftFoot or rightFoot is not set; no footsteps");
    return;
  }
  distance = engine::Distance(l->transform().position(), r->transform().position());
  if (distance > factor) leftCanStep = true;
  if (!(distance < factor && leftCanStep)) return;
  leftCanStep = false;

  Types type = Types::Default;
  // The stored hit is read only while the core says it has one; otherwise the kind stays Default.
  engine::GameObject* floor = core->hasDetectableHit ? core->detectableHit.gameObject() : nullptr;
  if (floor && OnFloorLayer(*floor)) {
    if (const auto* f = floor->GetComponent<Core::FloorType>()) {
      type = f->type;
      // A named kind such as Dirt never matches "Default", so this is true only for a number the
      // enum does not define.
      if (std::string(TypeName(type)) == "Default" && type != Types::Default) {
        WarnOnce(kWarnUnknownType, "floor '" + floor->name() + "' has an unknown FloorType " +
                                       std::to_string(static_cast<int>(type)) +
                                       "; the default clip plays");
        type = Types::Default;
      }
    } else {
      WarnOnce(kWarnNoFloorType,
               "floor '" + floor->name() + "' carries no FloorType; the default clip plays");
    }
  }
  groundType = TypeName(type);
  const Clip* clip = &ClipFor(type);
  // A missing default clip has nothing to fall back on, so it gives no warning and the step is
  // silent.
  if (!*clip && type != Types::Default) {
    WarnOnce(kWarnNoClip,
             std::string("no clip for floor kind ") + groundType + "; the default clip plays");
    clip = &audioClips.defaultAudioClip;
  }
  // Records the chosen clip even when there is no audio source to play it.
  lastPlayed = *clip;
  engine::AudioSource* audio = core->audioSource.Get();
  if (audio && *clip) audio->PlayOneShot(*clip, kVolume);
}

}  // namespace Zerezevo_Zezezo::Player

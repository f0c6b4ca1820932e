#include "humanoid/player/HumanoidSwim.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>

#include <cmath>
#include <string>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

using engine::Vec3;

void HumanoidSwim::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  HumanoidCore* core = humanoidCore.Get();
  if (!core) {
    engine::LogWarning("HumanoidSwim on '" + gameObject().name() +
                       "': no HumanoidCore on the object; the character does not swim");
    return;
  }
  // The core may start after this component; its body's capsule is there either way.
  engine::CapsuleCollider* capsule = core->capsuleCollider.Get();
  if (!capsule && core->body()) capsule = core->body()->GetComponent<engine::CapsuleCollider>();
  if (capsule) normalHeight = capsule->height();
  currentHeight = normalHeight;
  core->writesSwimmingParameter = false;
  if (!splashAudio) splashAudio = engine::AudioClip::Load("Audio/Humanoid/Splash");
  if (!swimAudio) swimAudio = engine::AudioClip::Load("Audio/Humanoid/SwimStroke");
}

void HumanoidSwim::OnDisable() {
  // Hands the body back as it was on land: gravity on, the core's own swim flag animating.
  HumanoidCore* core = humanoidCore.Get();
  if (!core) return;
  if (isSwimming) core->playerFeatures.useGravity = true;
  isSwimming = false;
  currentHeight = normalHeight;
  core->writesSwimmingParameter = true;
  if (engine::Animator* a = core->playerAnimator.Get())
    a->SetBool(HumanoidCore::SwimmingHash, core->isSwimming);
}

bool HumanoidSwim::CanSwim() {
  HumanoidCore* core = humanoidCore.Get();
  engine::GameObject* body = core ? core->body() : nullptr;
  if (!body) {
    if (!warnedNoBody_ && core) {
      warnedNoBody_ = true;
      engine::LogWarning("HumanoidSwim on '" + gameObject().name() +
                         "': the core has no animator object; the character does not swim");
    }
    return false;
  }
  const Vec3 p = body->transform().position();
  isSwimming = false;
  currentHeight = normalHeight;
  engine::RaycastHit hit;
  const Vec3 from{p.x, p.y + heightFromGroundRaycast, p.z};
  // The water is a trigger volume, so the ray must see triggers.
  if (engine::Physics(world()).Raycast(
          from, {0, -1, 0}, hit, raycastDownDistance + heightFromGroundRaycast, waterLayerMasker,
          engine::QueryTriggerInteraction::Collide)) {
    engine::GameObject* water = hit.collider ? &hit.collider->gameObject() : nullptr;
    if (water && water->layer() == engine::LayerMask::NameToLayer("Water") &&
        hit.distance < kDeepWaterDistance) {
      isSwimming = true;
      currentHeight = swimHeight;
      // The surface is the water object's own height, wherever the volume is placed.
      waterLevel = water->transform().position().y;
    }
  }
  core->playerFeatures.useGravity = !isSwimming;
  if (engine::Animator* a = core->playerAnimator.Get())
    a->SetBool(HumanoidCore::SwimmingHash, isSwimming);
  return isSwimming;
}

bool HumanoidSwim::InWater(const HumanoidCore& core) {
  if (core.isSwimming) return true;
  const HumanoidSwim* swim = core.GetComponent<HumanoidSwim>();
  if (!swim)
    if (const engine::GameObject* b = core.body()) swim = b->GetComponent<HumanoidSwim>();
  return swim && swim->isActiveAndEnabled() && swim->isSwimming;
}

void HumanoidSwim::Buoyancy() {
  HumanoidCore* core = humanoidCore.Get();
  engine::Rigidbody* r = core ? core->rb.Get() : nullptr;
  if (!r || r->isKinematic()) return;
  if (!(floatHeight > 0) || !std::isfinite(floatHeight)) {
    // Dividing by it would give an infinite push for a body below the surface.
    // Once per bad value, so a value put right and broken again is reported again.
    const bool same = warnedFloatHeight_ && (floatHeight == warnedValue_ ||
                                             (std::isnan(floatHeight) && std::isnan(warnedValue_)));
    if (!same) {
      warnedFloatHeight_ = true;
      warnedValue_ = floatHeight;
      engine::LogWarning("HumanoidSwim on '" + gameObject().name() + "': floatHeight is " +
                         std::to_string(floatHeight) + "; no buoyancy");
    }
    return;
  }
  const Vec3 b = r->position() + r->rotation() * buoyancyCentreOffset;
  float k = 1 - (b.y - waterLevel) / floatHeight;
  if (!(k > 0)) return;
  k -= r->velocity().y * bounceDamp;
  // As an acceleration, so a body floats whatever its mass.
  r->AddForceAtPosition(engine::Physics(world()).gravity() * -k, b,
                        engine::ForceMode::Acceleration);
}

void HumanoidSwim::FixedUpdate() {
  if (!humanoidCore) return;
  const bool was = isSwimming;
  if (CanSwim()) Buoyancy();
  if (isSwimming != was && !isSwimming) strokeTimer_ = 0;
  if (isSwimming && !was) Sounds(true);
}

void HumanoidSwim::Sounds(bool entered) {
  HumanoidCore* core = humanoidCore.Get();
  engine::AudioSource* audio = core ? core->audioSource.Get() : nullptr;
  if (!audio) return;
  if (entered) {
    if (splashAudio) audio->PlayOneShot(splashAudio, 0.8f);
    strokeTimer_ = strokeInterval;  // the first stroke after the splash has settled
    return;
  }
  if (swimAudio) audio->PlayOneShot(swimAudio, core->isRunning ? 0.7f : 0.5f);
}

void HumanoidSwim::Update() {
  HumanoidCore* core = humanoidCore.Get();
  if (!core || !isSwimming) return;
  const Vec3 d = core->moveAxis.Length() > 1e-5f ? core->moveAxis.Normalized() : Vec3{};
  const float speed = core->isRunning ? fastSpeed : normalSpeed;
  if (engine::Rigidbody* r = core->rb.Get(); r && !r->isKinematic())
    r->SetVelocity({d.x * speed, r->velocity().y, d.z * speed});
  if (d.SqrLength() == 0) {
    strokeTimer_ = 0;
    return;
  }
  strokeTimer_ -= core->DeltaTime();
  if (strokeTimer_ <= 0) {
    Sounds(false);
    strokeTimer_ = strokeInterval;
  }
}

}  // namespace Zerezevo_Zezezo::Player

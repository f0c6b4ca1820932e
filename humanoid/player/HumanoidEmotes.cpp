/*
 * Plays emote animations on their own animator layer and fades that layer in and out. PlayEmote
 * starts a clip and stores when it ends; Update watches the clock, clears isEmoting at that time
 * and moves the layer weight towards blendLayer. Both reach the animator through the core and do
 * nothing without it.
 */
#include "humanoid/player/HumanoidEmotes.h"

#include <engine/anim.h>
#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "humanoid/player/HumanoidCore.h"

namespace Zerezevo_Zezezo::Player {

void HumanoidEmotes::Reseed() {
  for (size_t i = 0; i < animationList.size(); ++i)
    animationList[i].id = static_cast<int>(i);
}

void HumanoidEmotes::Start() {
  if (!humanoidCore) humanoidCore = GetComponent<HumanoidCore>();
  if (!humanoidCore)
    engine::LogWarning("HumanoidEmotes on '" + gameObject().name() +
                       "': no HumanoidCore on the object; emotes do not play");
}

bool HumanoidEmotes::CanPlayEmote() const {
  // emoteLastPlayed holds the end time of the last emote, not its start.
  if (isEmoting || world().time().time < emoteLastPlayed) return false;
  const HumanoidCore* core = humanoidCore.Get();
  return !(core && core->equippedWeapon);
}

void HumanoidEmotes::PlayEmote(int id) {
  if (id < 0 || static_cast<size_t>(id) >= animationList.size()) {
    engine::LogWarning("HumanoidEmotes on '" + gameObject().name() + "': emote index " +
                       std::to_string(id) + " is outside the list of " +
                       std::to_string(animationList.size()) + "; nothing played");
    return;
  }
  if (!CanPlayEmote()) return;
  HumanoidCore* core = humanoidCore.Get();
  engine::Animator* a = core ? core->playerAnimator.Get() : nullptr;
  if (!a) return;
  const EmoteAnimation& e = animationList[static_cast<size_t>(id)];
  // With a NaN or infinite length the end test in Update would never pass, so it counts as 0. A
  // 2.5 s clip started at 10 ends at 12.5.
  const float length = std::isfinite(e.animLength) ? std::max(e.animLength, 0.0f) : 0.0f;
  isEmoting = true;
  blendLayer = kEmoteWeight;
  a->Play(e.name, kEmoteLayer);
  emoteLastPlayed = static_cast<float>(world().time().time) + length;
}

void HumanoidEmotes::Update() {
  HumanoidCore* core = humanoidCore.Get();
  engine::Animator* a = core ? core->playerAnimator.Get() : nullptr;
  if (!a || a->layerCount() <= kEmoteLayer) return;
  if (isEmoting && world().time().time >= emoteLastPlayed) {
    isEmoting = false;
    blendLayer = 0;
  }
  const float w = a->GetLayerWeight(kEmoteLayer);
  // Each frame closes a share of the remaining gap: 0.02 s gives 4%, so a fade-out goes from 0.5
  // to 0.48. The clamp keeps long frames from overshooting.
  if ((w < 1 && isEmoting) || (w > 0 && !isEmoting))
    currentBlend = w + (blendLayer - w) * std::clamp(core->DeltaTime() * 2, 0.0f, 1.0f);
  a->SetLayerWeight(kEmoteLayer, currentBlend);
}

}  // namespace Zerezevo_Zezezo::Player

#include "framework/startup/FadeSystem.h"

#include "framework/settings/PLXSettings.h"

namespace VelmarGames::Pellux {

void FadeSystem::Initialize(engine::Transform& parent) {
  if (initialized_) return;
  initialized_ = true;
  overlayParent_ = &parent.gameObject();
  fadeSpeed = PLXSettings::GetFadeSpeed();
}

}  // namespace VelmarGames::Pellux

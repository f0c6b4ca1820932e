/*
 * Drives the loading scene from a held background load to the switch into the next scene. Start
 * sets up the display and runs StartLevelLoad, which stores the load in Async; from then on Update
 * moves the fill until bar and load are both ready, then starts ActivateLevel once. The switch is
 * decided by fill_, not by the image, so it also works with an icon or with no bar at all.
 */
#include "framework/startup/PLX_LoadingScreen.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/facades/AdsManager.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/startup/FadeSystem.h"
#include "framework/startup/ShellServices.h"

namespace VelmarGames::Pellux {

using Generic::Scenes;

void PLX_LoadingScreen::SetFill(float f) {
  // std::clamp would pass NaN through, and a NaN fill would fail every comparison in Update.
  if (!std::isfinite(f)) f = 0;
  fill_ = std::clamp(f, 0.0f, 1.0f);
  if (auto* image = LoadingBarFill.Get()) image->SetFillAmount(fill_);
}

void PLX_LoadingScreen::Start() {
  if (!std::isfinite(DelayTime) || DelayTime < 0) {
    engine::LogWarning("PLX_LoadingScreen: DelayTime " + std::to_string(DelayTime) +
                       " is not a duration; using " + std::to_string(kDefaultDelayTime));
    DelayTime = kDefaultDelayTime;
  }
  if (auto* bar = LoadingBar.Get()) bar->SetActive(false);
  if (auto* icon = LoadingIcon.Get()) icon->SetActive(false);
  SetFill(0);
  // Any value other than Icon shows the bar.
  if (LoadingType == LoadingTypes::Icon) {
    if (auto* icon = LoadingIcon.Get()) icon->SetActive(true);
  } else {
    if (auto* bar = LoadingBar.Get()) bar->SetActive(true);
  }
  StartCoroutine(StartLevelLoad());
  AdsManager::ShowBanner();
  AdsManager::ShowMRECBanner();
}

engine::Routine PLX_LoadingScreen::StartLevelLoad() {
  Scenes target = PLX_GameManager::Instance().NextSceneToLoad;
  std::string name(Generic::SceneName(target));
  if (target == Scenes::LoadingScreen || !world().HasScene(name)) {
    // Loading the loading scene would loop for ever; an unknown one would hold here for good.
    engine::LogError("PLX_LoadingScreen: NextSceneToLoad \"" + name +
                     "\" cannot be loaded from the loading screen; loading \"MainMenu\"");
    name = Generic::SceneName(Scenes::MainMenu);
    // The replacement is written back because ActivateLevel reads NextSceneToLoad again to choose
    // the music.
    PLX_GameManager::Instance().NextSceneToLoad = Scenes::MainMenu;
  }
  Async = world().LoadSceneAsync(name);
  // Activation stays held until ActivateLevel or the fader releases it; otherwise the scene could
  // switch before the bar and DelayTime are done.
  if (Async) Async->allowSceneActivation = false;
  co_return;
}

void PLX_LoadingScreen::Update() {
  if (LoadingType == LoadingTypes::Icon)
    if (auto* icon = LoadingIcon.Get())
      icon->transform().Rotate({0, 0, -kIconDegreesPerSecond * world().time().deltaTime});
  if (!Async || Async->isDone) return;
  const float dt = world().time().deltaTime;
  // Each frame closes the share dt of the gap, at most all of it, so a long frame cannot
  // overshoot. progress starts at -1 and shows as 0 until it turns positive: with the load at 0.9
  // and short frames, the bar needs about 2.9 seconds to reach 0.8.
  progress += (Async->progress - progress) * std::clamp(dt, 0.0f, 1.0f);
  if (fill_ < 0.8f) {
    SetFill(progress);
    return;
  }
  // A full bar does not end the checks: the load may report 0.9 only later.
  if (fill_ < 1) SetFill(fill_ + (1 - fill_) * std::clamp(dt * 5, 0.0f, 1.0f));
  if (fill_ >= 0.98f && Async->progress >= 0.9f && !LevelLoadComplete) {
    // Update keeps running during DelayTime, and this flag stops it from starting ActivateLevel
    // again on each frame.
    LevelLoadComplete = true;
    readyTime_ = world().time().time;
    StartCoroutine(ActivateLevel());
  }
}

engine::Routine PLX_LoadingScreen::ActivateLevel() {
  co_await engine::WaitForSeconds{DelayTime};
  if (PLX_GameManager::Instance().NextSceneToLoad == Scenes::GamePlay &&
      ShellServices::SoundAvailable() && ShellServices::SwitchToGameplayMusic)
    ShellServices::SwitchToGameplayMusic();
  AdsManager::HideMRECBanner();
  AdsManager::HideBanner();
  if (FadeSystem* fader = FadeSystem::Instance()) {
    // When the fader accepts, it releases the load itself. If it refuses, control falls through
    // and the scene is activated without a fade, so the player is not left here.
    if (fader->LoadSceneAsync(Async)) co_return;
  } else {
    engine::LogWarning("PLX_LoadingScreen: no FadeSystem; switching without a fade");
  }
  if (Async) Async->allowSceneActivation = true;
}

}  // namespace VelmarGames::Pellux

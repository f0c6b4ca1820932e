/*
 * Fills and clears the ShellServices function slots through which the shell reaches sound and
 * settings without including their classes. The lambdas capture nothing and ask for Instance() at
 * call time, so a call made while the component is gone does nothing.
 */
#include "framework/audio/ShellServiceLinks.h"

#include "framework/audio/PLX_GameSettings.h"
#include "framework/audio/PLX_SFXController.h"
#include "framework/startup/ShellServices.h"

namespace VelmarGames::Pellux {

// Called from the sound controller's Awake once it knows it is not a duplicate; its OnDestroy
// calls RemoveSoundServices.
void InstallSoundServices() {
  using SoundType = Generic::SoundType;
  ShellServices::PlaySound = [](SoundType t) {
    if (auto* s = PLX_SFXController::Instance()) s->PlaySingleSFX(t);
  };
  ShellServices::PlayMusicLoop = [](SoundType t) {
    if (auto* s = PLX_SFXController::Instance()) s->PlayMusicLoop(t);
  };
  ShellServices::ResumeMusic = [] {
    if (auto* s = PLX_SFXController::Instance()) s->ResumMusicLoop();
  };
  ShellServices::LoadDefaultVolumes = [] {
    if (auto* s = PLX_SFXController::Instance()) s->LoadDefaultVolumes();
  };
  ShellServices::SwitchToGameplayMusic = [] {
    if (auto* s = PLX_SFXController::Instance()) s->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  };
}

// Must clear the same five slots that InstallSoundServices fills; a slot added there belongs here
// too.
void RemoveSoundServices() {
  ShellServices::PlaySound = nullptr;
  ShellServices::PlayMusicLoop = nullptr;
  ShellServices::ResumeMusic = nullptr;
  ShellServices::LoadDefaultVolumes = nullptr;
  ShellServices::SwitchToGameplayMusic = nullptr;
}

void InstallSettingsServices() {
  ShellServices::OpenSettingsScreen = [](bool menuStyle) {
    // The flag is inverted: OpenSettings expects whether to stop time, so a menu (true) opens the
    // panel with false, and gameplay (false) opens it with true.
    if (auto* g = PLX_GameSettings::Instance()) g->OpenSettings(!menuStyle);
  };
}

void RemoveSettingsServices() {
  ShellServices::OpenSettingsScreen = nullptr;
}

}  // namespace VelmarGames::Pellux

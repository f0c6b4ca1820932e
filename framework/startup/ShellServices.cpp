/*
 * Guards the optional sound calls: each needs both an installed function and a live sound
 * controller.
 */
#include "framework/startup/ShellServices.h"

#include "framework/session/PLX_GameManager.h"

namespace VelmarGames::Pellux {

bool ShellServices::SoundAvailable() {
  // HasInstance comes first, so asking about sound never calls Instance() without a session state.
  return PLX_GameManager::HasInstance() && PLX_GameManager::Instance().IsSFXControllerAvailable();
}

void ShellServices::Play(SoundType sound) {
  if (PlaySound && SoundAvailable()) PlaySound(sound);
}

void ShellServices::Music(SoundType sound) {
  if (PlayMusicLoop && SoundAvailable()) PlayMusicLoop(sound);
}

void ShellServices::Reset() {
  PlaySound = nullptr;
  PlayMusicLoop = nullptr;
  ResumeMusic = nullptr;
  LoadDefaultVolumes = nullptr;
  SwitchToGameplayMusic = nullptr;
  OpenSettingsScreen = nullptr;
  OpenGameStore = nullptr;
}

}  // namespace VelmarGames::Pellux

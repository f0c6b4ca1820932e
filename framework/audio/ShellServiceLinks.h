#pragma once
// Hands the shell (start-up, menus, store) its calls into the sound controller and the settings
// panel; each call looks the component up when it runs, so a link outliving it does nothing.

namespace VelmarGames::Pellux {

void InstallSoundServices();
void RemoveSoundServices();
void InstallSettingsServices();
void RemoveSettingsServices();

}  // namespace VelmarGames::Pellux

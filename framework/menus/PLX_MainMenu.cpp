/*
 * Shows or hides the main menu's entries from the scene's mode switches and the project settings,
 * and turns presses into a scene change, a settings or store screen, an exit prompt or an external
 * link. Starting a mode records it in the game manager before the scene changes, and
 * StartLoadNextScene blocks further starts once a change has begun. Screens owned by other systems
 * are reached through optional ShellServices callbacks, tested before use and logged when absent.
 * Links pass IsOpenableLink before they are opened.
 */
#include "framework/menus/PLX_MainMenu.h"

#include <engine/application.h>
#include <engine/log.h>
#include <engine/world.h>

#include "framework/facades/AdsManager.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/SceneChange.h"
#include "framework/startup/ShellServices.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux::Controllers {
namespace {
using Shared::SharedUtils;

// An unassigned or destroyed object is skipped silently, so a scene may leave out entries it does
// not use.
void Show(const GameObjectRef& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}
void ButtonSound() {
  ShellServices::Play(Generic::SoundType::ButtonPressed);
}
}  // namespace

bool PLX_MainMenu::IsOpenableLink(const std::optional<std::string>& url) {
  if (!url || url->empty()) return false;
  for (const char* scheme : {"https://", "http://", "market://", "itms-apps://"})
    if (url->rfind(scheme, 0) == 0 && url->size() > std::char_traits<char>::length(scheme))
      return true;
  return false;
}

void PLX_MainMenu::Awake() {
  engine::Handle<PLX_MainMenu> self(this);
  PLX_GameManager::Instance().RunAfterInitialization([self] {
    if (PLX_MainMenu* m = self.Get()) m->InitializeController();
  });
}

void PLX_MainMenu::Start() {
  // Music is resumed before the menu track is requested, and only if sound is available and the
  // callback is set.
  if (ShellServices::SoundAvailable() && ShellServices::ResumeMusic) ShellServices::ResumeMusic();
  ShellServices::Music(Generic::SoundType::MenusMusic);
}

void PLX_MainMenu::InitializeController() {
  Show(MainMenuUI.ExitScreen, false);
  Show(MainMenuUI.LevelsButton, EnableLevelsMode);
  Show(MainMenuUI.SurvivalButton, EnableSurvivalMode);
  Show(MainMenuUI.SandboxButton, EnableSandboxMode);
  // RateUs and Share keep this state, while MoreGames is set again at the end of the method, where
  // the last call decides.
  if (PLXSettings::GetPlatform() == Shared::Platforms::UDP) {
    Show(MainMenuUI.RateUs, false);
    Show(MainMenuUI.MoreGames, false);
    Show(MainMenuUI.Share, false);
  }
  // Other stages leave Reset as the scene has it; nothing here switches it on.
  if (PLXSettings::GetProjectStage() == PLXSettings::Stage::PRODUCTION)
    Show(MainMenuUI.Reset, false);
  // More games only where ads are on and there is a link to open (a UDP build has none).
  Show(MainMenuUI.MoreGames,
       PLXSettings::IsAdvertisementsEnabled() && IsOpenableLink(PLXSettings::GetMoreGamesURL()));
}

void PLX_MainMenu::PlayMode(GameMode mode) {
  if (StartLoadNextScene) return;
  ButtonSound();
  PLX_GameManager& gm = PLX_GameManager::Instance();
  gm.SessionStartScene = Scenes::MainMenu;
  // Start scene and mode are written before ChangeScene, so they are already in place when the
  // target scene loads.
  gm.CurrentGameMode = mode;
  // NextScene remains the target only for a mode value that none of the cases names.
  Scenes target = NextScene;
  switch (mode) {
    case GameMode::LevelMode:
      target = LevelsModeScene;
      break;
    case GameMode::SurvivalMode:
      target = SurvivalModeScene;
      break;
    case GameMode::SandboxMode:
      target = SandboxModeScene;
      break;
  }
  // Holds the result of ChangeScene, so a change that did not start leaves the menu usable for
  // another try.
  StartLoadNextScene = ChangeScene(target, EnableLoadingScreen);
}

void PLX_MainMenu::OpenSettingsScreen() {
  AdsManager::HideSpotlightVideo();
  ButtonSound();
  if (ShellServices::OpenSettingsScreen)
    ShellServices::OpenSettingsScreen(true);
  else
    SharedUtils::Log("The settings screen is not present: OpenSettingsScreen()",
                     SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
}

void PLX_MainMenu::OpenExitScreen() {
  ButtonSound();
  Show(MainMenuUI.ExitScreen, true);
}

void PLX_MainMenu::CloseExitScreen() {
  ButtonSound();
  Show(MainMenuUI.ExitScreen, false);
}

void PLX_MainMenu::ExitGame() {
  // Only raises a flag on the world; this call returns normally and the current frame's code
  // carries on.
  world().quitRequested = true;
}

void PLX_MainMenu::OpenGameStore() {
  ButtonSound();
  // The callback is tested first because calling an empty std::function would throw. An absent
  // callback and one that returns false give the same log entry.
  if (!ShellServices::OpenGameStore || !ShellServices::OpenGameStore())
    SharedUtils::Log(
        "PLX_StoreManager is not present in the scene or it is disabled: OpenGameStore()",
        SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
}

void PLX_MainMenu::PrivacyDialogue() {
  if (auto* z = Zentabi::Zentabi::Instance())
    z->ShowConsentDialogue();
  else
    engine::LogWarning("PLX_MainMenu.PrivacyDialogue: no Zentabi object to show the consent form");
}

void PLX_MainMenu::OpenMoreGames() {
  ButtonSound();
  auto url = PLXSettings::GetMoreGamesURL();
  // The link is read and tested again at the press, whatever the button's visibility.
  // Dereferencing url below relies on this check, which also refuses an empty optional.
  if (!IsOpenableLink(url)) {
    engine::LogWarning("PLX_MainMenu.OpenMoreGames: no more-games link for this platform");
    return;
  }
  engine::Application::OpenURL(*url);
}

void PLX_MainMenu::RateGame() {
  // On platforms other than Amazon the press ends here, without a log entry.
  if (PLXSettings::GetPlatform() != Shared::Platforms::Amazon) return;
  auto url = PLXSettings::GetRateUsURL();
  if (!IsOpenableLink(url)) {
    engine::LogWarning("PLX_MainMenu.RateGame: no rate-us link for this platform");
    return;
  }
  engine::Application::OpenURL(*url);
}

void PLX_MainMenu::ResetGame() {
  PLX_SaveSystem::ResetProgress();
}

void PLX_MainMenu::OnDestroy() {
  // Leaving the menu by any route that destroys this component also hides the spotlight video, not
  // just opening the settings.
  AdsManager::HideSpotlightVideo();
}

}  // namespace VelmarGames::Pellux::Controllers

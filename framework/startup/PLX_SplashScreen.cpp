/*
 * Times the splash and leaves it once. Init can come from the initializer or from Start; it queues
 * InitializeController, which starts the StartGame wait, and listens for OnInitComplete, which
 * replaces that wait by a shorter one. Both paths end in LoadNextScene, where leaving_ lets only
 * one scene change through.
 */
#include "framework/startup/PLX_SplashScreen.h"

#include <engine/log.h>

#include <cmath>

#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/FadeSystem.h"
#include "framework/startup/PLX_Initializer.h"
#include "framework/startup/SceneChange.h"
#include "framework/startup/ShellServices.h"

namespace VelmarGames::Pellux {

void PLX_SplashScreen::Init() {
  if (initCalled_) return;
  initCalled_ = true;
  // Checked before InitializeController can use it, since NaN or a negative number is no usable
  // wait.
  if (!std::isfinite(WaitTime) || WaitTime < 0) {
    engine::LogWarning("PLX_SplashScreen: WaitTime " + std::to_string(WaitTime) +
                       " is not a duration; using " + std::to_string(kDefaultWaitTime));
    WaitTime = kDefaultWaitTime;
  }
  if (engine::ui::Image* logo = BrandLogo.Get()) {
    // A missing logo leaves the image without a texture.
    logo->sprite = PLXSettings::GetBrandLogo().value_or("");
  }
  // Both callbacks may run after this scene is gone, so they hold a handle and look the splash up
  // when called.
  engine::Handle<PLX_SplashScreen> self(this);
  PLX_GameManager::Instance().RunAfterInitialization([self] {
    if (PLX_SplashScreen* s = self.Get()) s->InitializeController();
  });
  ShellServices::Play(Generic::SoundType::GameSplash);
  if (PLX_Initializer* init = PLX_Initializer::Instance()) {
    initCompleteId_ = init->OnInitComplete.Subscribe([self] {
      if (PLX_SplashScreen* s = self.Get()) s->OverrideSceneLoad();
    });
  }
}

void PLX_SplashScreen::InitializeController() {
  if (ShellServices::SoundAvailable() && ShellServices::LoadDefaultVolumes)
    ShellServices::LoadDefaultVolumes();
  StartCoroutine(StartGame(WaitTime));
  SaveData::SizeLists(PLXSettings::GetTotalPlayers(), true);
}

void PLX_SplashScreen::Start() {
  // A splash scene loaded again finds the initializer alive already; it starts itself.
  if (!initCalled_) Init();
}

void PLX_SplashScreen::OverrideSceneLoad() {
  if (leaving_) return;
  // Drops the wait still running, so the new one replaces it; a further OnInitComplete restarts
  // the 1.5 seconds again.
  StopAllCoroutines();
  StartCoroutine(StartGame(kAfterAppOpenWait));
}

engine::Routine PLX_SplashScreen::StartGame(float time) {
  co_await engine::WaitForSecondsRealtime{time};
  LoadNextScene();
}

void PLX_SplashScreen::LoadNextScene() {
  // One scene change per splash: a late app-open failure must not start a second one.
  if (leaving_) return;
  leaving_ = true;
  PLX_GameManager::Instance().SessionStartScene = Generic::Scenes::SplashScreen;
  // A refused change clears the flag again, so a later OnInitComplete can make another try.
  if (!ChangeScene(NextScene, false)) leaving_ = false;
}

void PLX_SplashScreen::OnDestroy() {
  // The initializer persists across scenes and would otherwise keep one dead handler for each
  // splash shown.
  if (initCompleteId_)
    if (PLX_Initializer* init = PLX_Initializer::Instance())
      init->OnInitComplete.Unsubscribe(initCompleteId_);
  initCompleteId_ = 0;
}

}  // namespace VelmarGames::Pellux

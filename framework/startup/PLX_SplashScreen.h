#pragma once
// The splash screen: shows the brand logo, creates the session state and loads progress,
// prepares the saved character and gun lists, and moves on after a fixed real-time wait, or
// 1.5 seconds after the last app-open load failure while it is up.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <string>

#include "framework/session/Generic.h"

namespace VelmarGames::Pellux {

class PLX_SplashScreen : public engine::Component {
 public:
  using Scenes = Generic::Scenes;
  static constexpr float kDefaultWaitTime = 3;
  static constexpr float kAfterAppOpenWait = 1.5f;  // real seconds after an app-open failure

  Scenes NextScene = Scenes::MainMenu;
  float WaitTime = kDefaultWaitTime;  // real seconds the splash stays up
  engine::Handle<engine::ui::Image> BrandLogo;

  template <class V>
  void Fields(V& v) {
    v("NextScene", NextScene);
    v("WaitTime", WaitTime);
  }

  /// Called by the initializer at its creation (or by Start when no initializer did).
  void Init();
  void InitializeController();
  /// The initializer's OnInitComplete: the wait restarts at 1.5 seconds.
  void OverrideSceneLoad();
  engine::Routine StartGame(float time);
  void LoadNextScene();

  bool initialized() const { return initCalled_; }
  bool leaving() const { return leaving_; }

  void Start() override;
  void OnDestroy() override;

 private:
  bool initCalled_ = false;
  bool leaving_ = false;
  engine::SubscriptionId initCompleteId_ = 0;
};

}  // namespace VelmarGames::Pellux

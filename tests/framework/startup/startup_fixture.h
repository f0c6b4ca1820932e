#pragma once
// A session with the engine systems the shell needs (web requests, tweens, UI routing), scenes
// that only say they were loaded, and a step that lets real web requests land between frames.
#include <engine/log.h>
#include <engine/net.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/startup/FadeSystem.h"
#include "framework/startup/PLX_Initializer.h"
#include "framework/startup/PLX_SplashScreen.h"
#include "framework/startup/ShellServices.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedConstants.h"
#include "support/session_fixture.h"

namespace startuptest {

using VelmarGames::Pellux::FadeSystem;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_Initializer;
using VelmarGames::Pellux::PLX_SplashScreen;
using VelmarGames::Shared::SharedConstants;
using VelmarGames::Zentabi::Zentabi;
using Scenes = VelmarGames::Pellux::Generic::Scenes;

class StartupTest : public testsupport::SessionTest {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  StartupTest() {
    engine::ui::RegisterUiComponentTypes();
    Zentabi::ClearStaticEvents();
    VelmarGames::Pellux::ShellServices::Reset();
    SharedConstants::CORE_URL.clear();
    // Shipped-like settings with the waits of a test: no fades unless a test turns them on.
    PLXSettings::SetInstance(TestSettings());
    for (const char* name :
         {"MainMenu", "LoadingScreen", "LevelSelection", "PlayerSelection", "GamePlay", "Other"})
      world.RegisterScene(name, [this, n = std::string(name)](
                                    engine::World&, const engine::Scene&) { loaded.push_back(n); });
  }
  ~StartupTest() override {
    Zentabi::ClearStaticEvents();
    VelmarGames::Pellux::ShellServices::Reset();
    SharedConstants::CORE_URL.clear();
  }

  /// Settings of a shipped build with a test's waits: no fades, a short timeout.
  static PLXSettings TestSettings() {
    PLXSettings s;
    s.ProjectID = 1042;
    s.UserSignature = std::string(kSignature);
    s.ProjectData_Google = PLXSettings::ProjectInfo("Prison Escape", {}, {}, "com.example.pe");
    s.ProjectData_Google->Version = "0.1.0";
    s.FadeSpeed = 0;
    s.BackendTimeout = 2;
    s.EnableLogs = true;
    return s;
  }

  /// A case of a table starts from an empty world (persistent objects too) and a new session.
  void NewCase(const PLXSettings& settings) {
    std::vector<engine::GameObject*> roots;
    for (engine::GameObject* o : world.AllObjects())
      if (!o->transform().parent()) roots.push_back(o);
    for (engine::GameObject* o : roots)
      world.DestroyImmediate(o);
    ResetStatics();
    Zentabi::ClearStaticEvents();
    SharedConstants::CORE_URL.clear();
    PLXSettings::SetInstance(settings);
    loaded.clear();
    splash = nullptr;
  }

  /// The splash scene as the app builds it: the splash first, then the initializer.
  PLX_SplashScreen* BuildSplash(float waitTime = 3) {
    world.RegisterScene("SplashScreen", [this, waitTime](engine::World& w, const engine::Scene&) {
      engine::GameObject* o = w.CreateObject("SplashScreen");
      o->SetActive(false);
      splash = o->AddComponent<PLX_SplashScreen>();
      splash->WaitTime = waitTime;
      o->SetActive(true);
      w.CreateObject("PLX_Initializer")->AddComponent<PLX_Initializer>();
    });
    world.LoadSceneNow("SplashScreen");
    return splash;
  }

  /// One frame; while a request is out it first waits up to a frame's length of real time for
  /// the answer, as the headless app does.
  void Frame() {
    if (net.pendingCount() > 0) net.WaitForActivity(std::chrono::milliseconds(16));
    world.Step(1, kDt);
  }
  void StepSeconds(double seconds) {
    for (int i = 0, n = static_cast<int>(std::ceil(seconds / kDt - 1e-9)); i < n; ++i)
      Frame();
  }
  /// Frames until `done` holds, at most `seconds` of game time; whether it held.
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kDt) + 1; i < n; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  double Now() const { return world.time().unscaledTime; }

  static constexpr const char* kSignature = "sig-0123456789-abcdefghijklmnopqrstuvwx";

  engine::NetSystem net{world};
  engine::TweenSystem tweens{world};
  engine::ui::UiEventSystem ui{world};
  std::vector<std::string> loaded;
  PLX_SplashScreen* splash = nullptr;
};

}  // namespace startuptest

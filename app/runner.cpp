#include "app/runner.h"

#include <engine/anim.h>
#include <engine/application.h>
#include <engine/audio.h>
#include <engine/files.h>
#include <engine/input.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/net.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/prefs.h>
#include <engine/random.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/scenes.h"
#include "framework/session/PLX_GameManager.h"
#include "mediation/facade/ZentabiHost.h"
#include "mediation/sdk/SimProfile.h"
#include "shared/SharedConstants.h"

namespace game {
namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// A headless run without a limit stops after this long, so scripts never hang on it.
constexpr double kDefaultHeadlessSeconds = 3.0;
constexpr float kFrameSeconds = 1.0f / 60.0f;

}  // namespace

int Run(const Options& o) {
  engine::SetLogThreshold(o.logLevel);
  if (o.dataDir) engine::SetPersistentDataPath(*o.dataDir);
  if (o.assetsDir) engine::SetAssetsPath(*o.assetsDir);
  engine::Random::InitState(o.seed);
  if (o.backend) VelmarGames::Shared::SharedConstants::CORE_URL = *o.backend;

  // The window renderer is not part of this build yet, so every run takes the headless path;
  // with a display present the player is told why no window opens.
  const bool headless = true;
  if (!o.headless && HasDisplay())
    engine::LogInfo("This build has no window renderer yet; running headless");

  engine::Application::SetHeadless(headless);
  engine::RegisterAnimationComponentTypes();
  engine::RegisterAudioComponentTypes();
  engine::RegisterNavigationComponents();
  engine::ui::RegisterUiComponentTypes();

  engine::World world;
  world.MakeCurrent();
  // The engine's systems live beside the world and go before it (declared after it).
  engine::Physics(world);
  engine::InputSystem input(world);
  engine::NavigationWorld navigation(world);
  engine::NetSystem net(world);
  engine::TweenSystem tweens(world);
  engine::AudioSystemDef audioDef;
  audioDef.backend = headless ? engine::AudioBackend::Null : engine::AudioBackend::Auto;
  engine::AudioSystem audio(world, audioDef);
  engine::ui::UiEventSystem ui(world);
  if (o.inputFile) {
    engine::InputTimeline timeline = engine::LoadInputTimeline(*o.inputFile, &input);
    if (!timeline.ok()) {
      std::fprintf(stderr, "error: --input:");
      for (const auto& e : timeline.errors)
        std::fprintf(stderr, "\n  %s", e.c_str());
      std::fprintf(stderr, "\n");
      return 2;
    }
    engine::LogInfo("Scripted input: " + std::to_string(timeline.entries.size()) +
                    " entries from " + *o.inputFile);
    input.AddSource(std::make_unique<engine::ScriptedInputSource>(std::move(timeline.entries)));
  }
  // The ad, consent and analytics services are simulations; the profile says how they behave.
  if (o.adProfile) {
    auto names = VelmarGames::Zentabi::Sdk::AvailableAdProfiles();
    if (std::find(names.begin(), names.end(), *o.adProfile) == names.end()) {
      std::fprintf(stderr, "error: --ad-profile: no profile named '%s'; known profiles:",
                   o.adProfile->c_str());
      for (const auto& n : names)
        std::fprintf(stderr, " %s", n.c_str());
      std::fprintf(stderr, "\n");
      return 2;
    }
  }
  auto ads = VelmarGames::Zentabi::InstallSimulatedSdks(world, o.adProfile.value_or("default"),
                                                        static_cast<uint32_t>(o.seed));
  RegisterScenes(world);
  std::string scene = o.scene.value_or(kStartScene);
  if (!world.HasScene(scene)) {
    std::fprintf(stderr, "error: --scene: no scene named '%s'; known scenes:", scene.c_str());
    for (auto& n : world.SceneNames())
      std::fprintf(stderr, " %s", n.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  engine::LogInfo("Data folder: " + engine::PersistentDataPath().string());
  world.LoadSceneNow(scene);

  double limitSeconds = o.seconds.value_or(headless && !o.frames ? kDefaultHeadlessSeconds : -1);
  auto last = std::chrono::steady_clock::now();
  while (!gStop && !world.quitRequested) {
    if (o.frames && world.time().frameCount >= *o.frames) break;
    if (limitSeconds >= 0 && world.time().unscaledTime + 1e-9 >= limitSeconds) break;
    if (headless) {
      world.Frame(kFrameSeconds);  // deterministic clock, as fast as the CPU allows
    } else {
      auto now = std::chrono::steady_clock::now();
      float dt = std::chrono::duration<float>(now - last).count();
      last = now;
      world.Frame(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  world.SendApplicationQuit();
  engine::PlayerPrefs::Save();
  VelmarGames::Pellux::PLX_GameManager::DestroyInstance();
  return 0;
}

}  // namespace game

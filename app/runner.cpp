#include "app/runner.h"

#include "app/gameplay_scene.h"
#include "app/pointer_capture.h"
#include "gameplay/days/AutoplayBot.h"
#include "gameplay/level/PrisonLevelScene.h"

#include <engine/anim.h>
#include <engine/application.h>
#include <engine/audio.h>
#include <engine/files.h>
#include <engine/input.h>
#include <engine/input_sdl.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/nav.h>
#include <engine/net.h>
#include <engine/paths.h>
#include <engine/physics.h>
#include <engine/physics_components.h>
#include <engine/prefab.h>
#include <engine/prefs.h>
#include <engine/random.h>
#include <engine/render.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/video.h>
#include <engine/world.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "app/scenes.h"
#include "framework/audio/QualitySettings.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/FadeSystem.h"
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

// Writes the last rendered frame; false with a line saying why.
bool TakeScreenshot(engine::Renderer& renderer, const std::string& file) {
  engine::RgbaImage image;
  if (!renderer.ReadPixels(image)) {
    engine::LogError("Screenshot: no frame was rendered");
    return false;
  }
  if (!engine::WritePng(file, image)) return false;
  const engine::FrameStats& st = renderer.stats();
  engine::LogInfo("Screenshot written to " + file + " (" + std::to_string(image.width) + "x" +
                  std::to_string(image.height) + "; " + std::to_string(st.drawCalls) +
                  " draw calls: " + std::to_string(st.shadowDrawCalls) + " shadow, " +
                  std::to_string(st.sceneDrawCalls) + " scene, " + std::to_string(st.uiDrawCalls) +
                  " UI; " + std::to_string(st.visible) + " visible)");
  return true;
}

// What the fader is doing, for the line a scripted close writes.
std::string FadeNote() {
  const auto* fader = VelmarGames::Pellux::FadeSystem::Instance();
  return fader && fader->IsChangingScene() ? " while the fader changes scenes" : "";
}

// A headless run without a limit stops after this long, so scripts never hang on it.
constexpr double kDefaultHeadlessSeconds = 3.0;
constexpr float kNavAgentRadius = 0.45f;  // metres; a body's capsule is 0.3
constexpr float kFrameSeconds = 1.0f / 60.0f;

}  // namespace

int Run(const Options& o) {
  engine::SetLogThreshold(o.logLevel);
  if (o.dataDir) engine::SetPersistentDataPath(*o.dataDir);
  if (o.assetsDir) engine::SetAssetsPath(*o.assetsDir);
  engine::Random::InitState(o.seed);
  if (o.backend) VelmarGames::Shared::SharedConstants::CORE_URL = *o.backend;
  if (o.signatureFile) {
    // The backend credential comes from a file so it never shows in the process list.
    std::optional<std::string> sig = engine::ReadFile(*o.signatureFile);
    if (!sig) {
      std::fprintf(stderr, "error: --signature-file: cannot read %s\n", o.signatureFile->c_str());
      return 2;
    }
    while (!sig->empty() && std::isspace(static_cast<unsigned char>(sig->back())))
      sig->pop_back();
    PLXSettings::Instance().UserSignature = *sig;
  }

  // A window opens unless asked not to or there is no display; without a usable GL the run
  // goes headless with a line saying why.
  std::unique_ptr<engine::Renderer> renderer;
  if (!o.headless && HasDisplay()) {
    engine::WindowDef window;
    window.mouseActsAsTouch = o.touch;
    window.hidden = o.screenshot.has_value();
    // A portrait game opens upright, as a phone held that way shows it.
    if (PLXSettings::Instance().ProjectOrientation == VelmarGames::Shared::Orientation::Portrait)
      std::swap(window.width, window.height);
    renderer = engine::CreateGlRenderer(window);
    if (!renderer) engine::LogWarning("No window could be opened; running headless");
  }
  if (o.screenshot && !renderer) {
    std::fprintf(stderr, "error: --screenshot: no window (no display or no OpenGL 3.3)\n");
    return 1;
  }
  const bool headless = !renderer;
  if (!renderer) renderer = engine::CreateNullRenderer();

  engine::Application::SetHeadless(headless);
  engine::RegisterCoreComponentTypes();
  engine::RegisterPhysicsComponentTypes();
  engine::RegisterAnimationComponentTypes();
  engine::RegisterAudioComponentTypes();
  engine::RegisterNavigationComponents();
  engine::ui::RegisterUiComponentTypes();
  engine::RegisterRenderComponentTypes();
  RegisterPrisonComponentTypes();
  // The bot works the on-screen controls, as a player on a phone would.
  SetGameplayControls(o.touch || o.autoplay ? GameplayControls::Mobile : GameplayControls::Pc);

  engine::World world;
  world.MakeCurrent();
  // The engine's systems live beside the world and go before it (declared after it).
  engine::Physics(world);
  engine::InputSystem input(world);
  // Paths keep a hand's width off the walls, so bodies following them do not scrape corners.
  engine::NavigationWorldDef navigationDef;
  navigationDef.bake.agentRadius = kNavAgentRadius;
  engine::NavigationWorld navigation(world, navigationDef);
  engine::NetSystem net(world);
  engine::TweenSystem tweens(world);
  engine::AudioSystemDef audioDef;
  audioDef.backend = headless ? engine::AudioBackend::Null : engine::AudioBackend::Auto;
  engine::AudioSystem audio(world, audioDef);
  engine::VideoSystem video(world);
  engine::ui::UiEventSystem ui(world);
  engine::RenderSystem rendering(world, *renderer);
  PointerCaptureDriver pointerCapture(world);  // mouse-look while a day is played
  rendering.orientationChanged.Subscribe([&world](engine::ui::UiOrientation turned) {
    if (!RebuildMenuForOrientation(world, turned)) TurnGameplayScreen(world, turned);
  });
  rendering.autoDress = !headless;  // no art yet: colliders and characters get stand-in meshes
  renderer->settings.showFrameTime = o.fps;
  // The settings panel's level, applied as it changes; --quality pins one for the run.
  engine::GraphicsQualityFollower quality(*renderer, VelmarGames::Pellux::QualitySettings::Level(),
                                          VelmarGames::Pellux::QualitySettings::OnLevelChanged,
                                          o.quality);
  if (!headless)
    renderer->SetInputSource(static_cast<engine::SdlInputSource*>(
        input.AddSource(std::make_unique<engine::SdlInputSource>())));
  std::unique_ptr<UiClickScript> clicks;
  if (o.inputFile) {
    // Button presses by name go to the UI; the rest of the timeline to the input system.
    std::vector<UiClickScript::Click> presses;
    std::vector<std::string> clickErrors;
    std::optional<std::string> text = engine::ReadFile(*o.inputFile);
    engine::InputTimeline timeline =
        text ? engine::ParseInputTimeline(SplitUiClicks(*text, presses, clickErrors), *o.inputFile,
                                          &input)
             : engine::LoadInputTimeline(*o.inputFile, &input);
    timeline.errors.insert(timeline.errors.end(), clickErrors.begin(), clickErrors.end());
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
    if (!presses.empty()) {
      engine::LogInfo("Scripted input: " + std::to_string(presses.size()) + " button presses");
      clicks = std::make_unique<UiClickScript>(world, std::move(presses));
    }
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
  std::unique_ptr<prison::AutoplayBot> bot;
  if (o.autoplay)
    bot = std::make_unique<prison::AutoplayBot>(
        world, prison::AutoplayOptions{o.day.value_or(0), {}, 1800});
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

  double limitSeconds =
      o.seconds.value_or(headless && !o.frames && !bot ? kDefaultHeadlessSeconds : -1);
  engine::FramePacer pacer(60);
  bool shotTaken = false;
  bool closePosted = false;
  while (!gStop && !world.quitRequested) {
    if (o.frames && world.time().frameCount >= *o.frames) break;
    if (o.closeAt && !closePosted && world.time().unscaledTime + 1e-9 >= *o.closeAt) {
      // A person closing the window mid-fade or mid-load: the quit path must leave whole files.
      closePosted = true;
      engine::LogInfo("Closing the window at " + std::to_string(world.time().unscaledTime) +
                      " s in scene " + world.GetActiveScene().name + FadeNote());
      renderer->PostClose(world);
      if (world.quitRequested) break;
    }
    if (limitSeconds >= 0 && world.time().unscaledTime + 1e-9 >= limitSeconds) break;
    if (headless) {
      // The clock runs ahead of real time, except while a web request is out: then each frame
      // waits up to its own length for an answer, so answers arrive in game time about when
      // they would on a device, and in order.
      if (net.pendingCount() > 0)
        net.WaitForActivity(std::chrono::milliseconds(static_cast<int>(kFrameSeconds * 1000)));
      world.Frame(kFrameSeconds);  // deterministic clock, as fast as the CPU allows
    } else if (o.screenshot) {
      // A fixed clock, so the frame taken is the same on every run and machine.
      renderer->PumpEvents(world);
      world.Frame(kFrameSeconds);
      if (world.time().unscaledTime + 1e-9 >= o.screenshotAt) {
        shotTaken = TakeScreenshot(*renderer, *o.screenshot);
        break;
      }
    } else {
      renderer->PumpEvents(world);
      world.Frame(pacer.Wait());  // rendering pauses while minimised; the world goes on
    }
  }
  clicks.reset();
  int status = 0;
  if (bot) {
    if (!bot->done())
      std::printf("day %d: lost (the run stopped first) after %.1f s\n", bot->day(),
                  world.time().time);
    status = bot->exitCode();
    bot.reset();
  }
  world.SendApplicationQuit();
  engine::PlayerPrefs::Save();
  VelmarGames::Pellux::PLX_GameManager::DestroyInstance();
  if (o.screenshot && !shotTaken) {
    std::fprintf(stderr, "error: --screenshot: no frame at %g s was written\n", o.screenshotAt);
    return 1;
  }
  return status;
}

}  // namespace game

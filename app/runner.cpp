#include "app/runner.h"

#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefs.h>
#include <engine/random.h>
#include <engine/world.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/scenes.h"
#include "framework/session/PLX_GameManager.h"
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

bool CheckInputFile(const std::string& path, std::string& error) {
  std::string readError;
  auto text = engine::ReadFile(path, &readError, 16u << 20);
  if (!text) {
    error = readError;
    return false;
  }
  auto j = engine::json::Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !(j.is_array() || j.is_object())) {
    error = "'" + path + "' is not a JSON input timeline";
    return false;
  }
  return true;
}

}  // namespace

int Run(const Options& o) {
  engine::SetLogThreshold(o.logLevel);
  if (o.dataDir) engine::SetPersistentDataPath(*o.dataDir);
  if (o.assetsDir) engine::SetAssetsPath(*o.assetsDir);
  engine::Random::InitState(o.seed);
  if (o.backend) VelmarGames::Shared::SharedConstants::CORE_URL = *o.backend;
  if (o.inputFile) {
    std::string err;
    if (!CheckInputFile(*o.inputFile, err)) {
      std::fprintf(stderr, "error: --input: %s\n", err.c_str());
      return 2;
    }
  }

  // The window renderer is not part of this build yet, so every run takes the headless path;
  // with a display present the player is told why no window opens.
  const bool headless = true;
  if (!o.headless && HasDisplay())
    engine::LogInfo("This build has no window renderer yet; running headless");

  engine::World world;
  world.MakeCurrent();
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

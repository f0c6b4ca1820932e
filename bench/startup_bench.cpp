// Start-up and the loading screen, headless, with the shell's fixed waits at 0 (test settings
// "Tests/Startup/PLXSettings" and "Tests/Startup/ShellScenes"): cold start from an empty world
// to the main menu with a project backend on loopback and with none, against the engine's floor
// (the same world and systems loading two empty scenes); and a loading-screen switch into a
// scene of 200 objects, against loading that scene directly.
//
// The shell scenes are built here from the same UI templates and controllers as the app's
// scene builders (the app library is not linked into benchmarks); the button wiring is left out.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <engine/log.h>
#include <engine/net.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/menus/PLX_MainMenu.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/startup/PLX_Initializer.h"
#include "framework/startup/PLX_LoadingScreen.h"
#include "framework/startup/PLX_SplashScreen.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/facade/ZentabiHost.h"
#include "ratio_reporter.h"
#include "shared/SharedConstants.h"
#include "support/temp_dir.h"

namespace {

using namespace VelmarGames::Pellux;
using VelmarGames::Pellux::Controllers::PLX_MainMenu;
using VelmarGames::Shared::SharedConstants;
using VelmarGames::Zentabi::Zentabi;

constexpr float kDt = 1.0f / 60.0f;
// Shared by both ends: ResetSession puts it in the settings and LoopbackBackend looks for it in
// the request, so a mismatch gives a 401 instead of the document.
constexpr const char* kSignature = "bench-signature-0123456789-abcdefghijkl";

/// A loopback backend that answers the project request with a small document: plain sockets,
/// one connection at a time (the benchmarks link no HTTP server library).
class LoopbackBackend {
 public:
  // The socket is listening before the thread starts, so a client that connects early waits in the
  // backlog until Serve accepts it.
  LoopbackBackend() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one, for url().
    addr.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: the flag is set first so that Serve sees it once shutdown has woken its
  // blocked accept, and the join comes last so the thread never outlives the members it uses.
  ~LoopbackBackend() {
    stopping_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Runs on thread_ until stopping_ is set, answering one request per connection and then closing
  // it.
  void Serve() {
    static const std::string kBody =
        R"({"ProjectConfig": {"IsShowAdsEnabled": true, "IsLogsEnabled": false},)"
        R"( "AdPlacements": [{"IsEnabled": true, "PlacementName": "MainMenu"}]})";
    while (!stopping_) {
      int c = ::accept(listen_, nullptr, nullptr);
      // A failed accept returns to the loop test, which is how the destructor's shutdown ends the
      // thread.
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      // Headers may arrive in several pieces, so they are gathered until the blank line that ends
      // them; a closed or failed connection ends the reading early.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // The match is on exact text, including the lower-case header name and the single space
      // after the colon.
      bool signed_ = request.find(std::string("signature: ") + kSignature) != std::string::npos;
      // Content-Length is taken from the body itself, so kBody can be edited without touching the
      // header. Connection: close matches the loop, which serves one request per connection.
      std::string answer =
          signed_ ? "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody
                  : std::string(
                        "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n");
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it on one thread while Serve reads it on another.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A resource that cannot be loaded gives an empty object; AddConfigured then finds no entry and
// leaves the components at their defaults.
engine::json::Json ShellConfig() {
  return engine::Resources::LoadJson("Tests/Startup/ShellScenes")
      .value_or(engine::json::Json::object());
}

// Adds a T and overwrites its fields from the config entry named by type, if there is one. Callers
// keep the object inactive around this call, so the component is filled in before the object is
// activated.
template <class T>
T* AddConfigured(engine::GameObject& o, const engine::json::Json& config, const char* type) {
  T* c = o.AddComponent<T>();
  if (auto it = config.find(type); it != config.end()) engine::json::FromJsonInPlace(*it, *c);
  return c;
}

// Drops the static state that would otherwise carry over from one iteration to the next, then
// installs the test settings. The settings are unloaded before the new instance is set, and the
// signature is written after the record is loaded so that the record cannot replace it.
void ResetSession(const std::string& backendUrl) {
  PLX_GameManager::DestroyInstance();
  SaveData::Instance.reset();
  Zentabi::ClearStaticEvents();
  PLXSettings::Unload();
  PLXSettings settings;
  engine::Resources::LoadRecord("Tests/Startup/PLXSettings", settings);
  settings.UserSignature = std::string(kSignature);
  PLXSettings::SetInstance(settings);
  SharedConstants::CORE_URL = backendUrl;
}

/// A fresh world with the systems the app creates, and the simulated ad services.
struct ShellWorld {
  // The systems below are members and already exist when this body runs, so the ad services are
  // installed into a world that has its net, tween and UI systems.
  ShellWorld() {
    world.MakeCurrent();
    ads = VelmarGames::Zentabi::InstallSimulatedSdks(world, "default", 1u);
  }
  // The ad services go first, while the world and its systems are still alive; the static events
  // are cleared afterwards so no handler is left for the next world.
  ~ShellWorld() {
    ads.reset();
    Zentabi::ClearStaticEvents();
  }
  /// One headless frame; while a request is out it waits up to a frame for the answer.
  void Frame() {
    // World time advances by kDt however quickly a frame runs, so without this real-time wait the
    // frame limits in the benchmarks could run out before the loopback thread has answered.
    if (net.pendingCount() > 0) net.WaitForActivity(std::chrono::milliseconds(16));
    world.Frame(kDt);
  }

  // Declared first because the systems below hold on to it: it is built before them and destroyed
  // after them.
  engine::World world;
  engine::NetSystem net{world};
  engine::TweenSystem tweens{world};
  engine::ui::UiEventSystem ui{world};
  std::unique_ptr<VelmarGames::Zentabi::SimulatedSdkHost> ads;
};

// Registers the two shell scenes. The builders keep references to config and inMenu, so both must
// stay alive for as long as either scene can still be loaded.
void RegisterShell(engine::World& world, const engine::json::Json& config, bool& inMenu) {
  world.RegisterScene("SplashScreen", [&config](engine::World& w, const engine::Scene&) {
    engine::InstantiateResource(w, "VelmarGames/Pellux/Templates/SplashScreen (Landscape)");
    engine::GameObject* o = w.CreateObject("SplashScreen");
    // Inactive while the controller is added and configured; activating it afterwards means it
    // starts with its values in place.
    o->SetActive(false);
    AddConfigured<PLX_SplashScreen>(*o, config, "PLX_SplashScreen");
    o->SetActive(true);
    w.CreateObject("PLX_Initializer")->AddComponent<PLX_Initializer>();
  });
  world.RegisterScene("MainMenu", [&config, &inMenu](engine::World& w, const engine::Scene&) {
    engine::InstantiateResource(w, "VelmarGames/Pellux/Templates/MainMenu (Landscape)");
    engine::GameObject* o = w.CreateObject("MainMenu");
    o->SetActive(false);
    AddConfigured<PLX_MainMenu>(*o, config, "PLX_MainMenu");
    o->SetActive(true);
    // Set last, so a true value means the whole menu has been built and not merely requested.
    inMenu = true;
  });
}

// arg 0: with the loopback backend (1) or none (0).
void BM_ColdStartToMainMenu(benchmark::State& state) {
  testsupport::ScopedDataDir data;
  std::unique_ptr<LoopbackBackend> backend;
  // One backend serves all iterations, which keeps the socket and thread set-up out of the timing.
  if (state.range(0)) backend = std::make_unique<LoopbackBackend>();
  const engine::json::Json config = ShellConfig();
  for (auto _ : state) {
    // The reset, the building of the world and its teardown are all inside the timed body; the
    // baseline pays for the world too, but not for the reset.
    ResetSession(backend ? backend->url() : "");
    ShellWorld shell;
    bool inMenu = false;
    RegisterShell(shell.world, config, inMenu);
    shell.world.LoadSceneNow("SplashScreen");
    PLX_Initializer* init = PLX_Initializer::Instance();
    // Ends once the menu is built, at least one request has been tried and none is still out, so
    // the backend's answer is part of the measured time. The limit of 600 frames is 10 simulated
    // seconds; a null init never meets the condition and uses them all.
    for (int i = 0; i < 600 && !(inMenu && init && init->attempts() > 0 && !init->requestPending());
         ++i)
      shell.Frame();
    if (!inMenu) state.SkipWithError("the main menu was not reached");
    // The backend's document sets IsShowAdsEnabled to true, so advertisements still being off here
    // is reported as an error.
    if (backend && !PLXSettings::IsAdvertisementsEnabled())
      state.SkipWithError("the backend's answer was not applied");
  }
  // The session singletons are static, so they are dropped here to keep them from reaching the
  // next benchmark.
  PLX_GameManager::DestroyInstance();
  SaveData::Instance.reset();
}
// The arguments become the name suffixes /0 and /1, which the ratio table in main refers to.
BENCHMARK(BM_ColdStartToMainMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EmptyScenesBaseline(benchmark::State& state) {
  for (auto _ : state) {
    ShellWorld shell;
    shell.world.RegisterScene("A", [](engine::World&, const engine::Scene&) {});
    shell.world.RegisterScene("B", [](engine::World&, const engine::Scene&) {});
    shell.world.LoadSceneNow("A");
    shell.world.LoadScene("B");
    shell.Frame();
    shell.Frame();
  }
}
BENCHMARK(BM_EmptyScenesBaseline)->Unit(benchmark::kMillisecond);

// A gameplay-sized scene: 200 objects in 20 groups, each with a UI rect and an image.
void BuildLevel200(engine::World& w, const engine::Scene&) {
  // Each group holds 9 props and a marker, so 20 groups give 20 * 10 = 200 objects below the group
  // objects; the 180 props carry the rect and image, the markers carry neither.
  for (int g = 0; g < 20; ++g) {
    engine::GameObject* group = w.CreateObject("Group " + std::to_string(g));
    for (int i = 0; i < 9; ++i) {
      engine::GameObject* o = w.CreateObject("Prop " + std::to_string(i), group);
      o->transform().SetLocalPosition({static_cast<float>(i), 0, static_cast<float>(g)});
      o->AddComponent<engine::ui::RectTransform>();
      o->AddComponent<engine::ui::Image>();
    }
    w.CreateObject("Marker", group);
  }
}

void BM_LoadingScreenSwitch200(benchmark::State& state) {
  testsupport::ScopedDataDir data;
  const engine::json::Json config = ShellConfig();
  for (auto _ : state) {
    ResetSession("");
    ShellWorld shell;
    bool arrived = false;
    shell.world.RegisterScene("GamePlay", [&arrived](engine::World& w, const engine::Scene& s) {
      BuildLevel200(w, s);
      // Set after the level is built, so the frame loop below stops only when the objects exist.
      arrived = true;
    });
    shell.world.RegisterScene("LoadingScreen", [&config](engine::World& w, const engine::Scene&) {
      engine::GameObject* ui =
          engine::InstantiateResource(w, "VelmarGames/Pellux/Templates/LoadingScreen (Landscape)");
      engine::GameObject* o = w.CreateObject("LoadingScreen");
      o->SetActive(false);
      auto* l = AddConfigured<PLX_LoadingScreen>(*o, config, "PLX_LoadingScreen");
      // The template's bar and its fill are looked up by name, and a missing one leaves the field
      // untouched. This is done before the activation below, so the controller starts with its bar
      // connected.
      if (engine::Transform* bar = ui->transform().FindDeep("LoadingBar")) {
        l->LoadingBar = &bar->gameObject();
        if (engine::Transform* fill = bar->Find("Fill"))
          l->LoadingBarFill = fill->gameObject().GetComponent<engine::ui::Image>();
      }
      o->SetActive(true);
    });
    // Has to follow ResetSession, which destroys the manager, and precede the load of the loading
    // screen that leads to this scene.
    PLX_GameManager::Instance().NextSceneToLoad = Generic::Scenes::GamePlay;
    shell.world.LoadSceneNow("LoadingScreen");
    // The limit of 1200 frames is 20 simulated seconds; normally the loop stops on the frame in
    // which the level is built.
    for (int i = 0; i < 1200 && !arrived; ++i)
      shell.Frame();
    if (!arrived) state.SkipWithError("the gameplay scene was not reached");
  }
  PLX_GameManager::DestroyInstance();
  SaveData::Instance.reset();
}
BENCHMARK(BM_LoadingScreenSwitch200)->Unit(benchmark::kMillisecond);

// Uses the same ShellWorld and level builder as the switch above, so the difference between the
// two is the loading screen and the session reset.
void BM_DirectLoad200Baseline(benchmark::State& state) {
  for (auto _ : state) {
    ShellWorld shell;
    shell.world.RegisterScene("GamePlay", BuildLevel200);
    shell.world.LoadSceneNow("GamePlay");
    shell.Frame();
  }
}
BENCHMARK(BM_DirectLoad200Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Installed before the run and discards messages of every level, errors included; failures show
  // through SkipWithError instead.
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});  // measure work, not printing
  return RunBenchmarksWithRatios(argc, argv,
                                 {{"cold_start_no_backend_vs_empty_scenes",
                                   {"BM_ColdStartToMainMenu/0", "BM_EmptyScenesBaseline"}},
                                  {"cold_start_loopback_backend_vs_empty_scenes",
                                   {"BM_ColdStartToMainMenu/1", "BM_EmptyScenesBaseline"}},
                                  {"loading_screen_switch_200_vs_direct_load",
                                   {"BM_LoadingScreenSwitch200", "BM_DirectLoad200Baseline"}}});
}

// What the ad-mediation package costs the game: a frame with the facade running (idle, and with
// every format cycling) against an empty frame, and analytics events through the adapter to the
// NDJSON sink against plain file writes of the same lines.
#include <engine/object.h>
#include <engine/paths.h>
#include <engine/world.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediation/analytics/ZT_GameAnalytics.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/facade/ZentabiHost.h"
#include "mediation/sdk/SimProfile.h"
#include "mediation/settings/ZTSettings.h"
#include "ratio_reporter.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

namespace {

using VelmarGames::Zentabi::Zentabi;
using VelmarGames::Zentabi::ZT_GameAnalytics;
using VelmarGames::Zentabi::ZTSettings;
namespace Sdk = VelmarGames::Zentabi::Sdk;

constexpr float kDt = 1.0f / 60.0f;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int64_t kAnalyticsEvents = 1000000;

// Nanoseconds per frame of each frame benchmark's last (reported) run, for the budget line.
std::map<std::string, double>& FrameNanos() {
  static std::map<std::string, double> nanos;
  return nanos;
}

// Times the loop body once more by hand: the reporter's figures stay inside the library.
class FrameTimer {
 public:
  explicit FrameTimer(std::string name) : name_(std::move(name)) {}
  void Start() { start_ = std::chrono::steady_clock::now(); }
  void Stop(int64_t iterations) {
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start_);
    if (iterations > 0) FrameNanos()[name_] = ns.count() / static_cast<double>(iterations);
  }

 private:
  std::string name_;
  std::chrono::steady_clock::time_point start_;
};

// A data folder, a world with the profile's simulated SDKs and the framework's answers (ads on,
// every placement on). The host goes before the world, as it asks.
struct SdkWorld {
  explicit SdkWorld(Sdk::AdProfile profile) {
    world.MakeCurrent();
    VelmarGames::Zentabi::FrameworkQueries q;
    q.advertisementsEnabled = [] { return true; };
    q.placementEnabled = [](VelmarGames::Shared::PlacementNames) -> std::optional<bool> {
      return true;
    };
    ZTSettings::SetFrameworkQueries(std::move(q));
    Zentabi::ClearStaticEvents();
    host = VelmarGames::Zentabi::InstallSimulatedSdks(world, std::move(profile));
  }
  ~SdkWorld() {
    host.reset();
    Zentabi::ClearStaticEvents();
    ZTSettings::SetFrameworkQueries({});
  }
  SdkWorld(const SdkWorld&) = delete;
  SdkWorld& operator=(const SdkWorld&) = delete;

  testsupport::ScopedDataDir data;
  engine::World world;
  std::unique_ptr<VelmarGames::Zentabi::SimulatedSdkHost> host;
};

// The facade on its object, started without backend data and run until its networks are ready
// and the start-up app-open has come and gone.
struct FacadeWorld : SdkWorld {
  FacadeWorld() : SdkWorld(Sdk::LoadAdProfileOrDefault("default")) {
    z = world.CreateObject("Zentabi")->AddComponent<Zentabi>();
    z->Initialize(std::nullopt, std::nullopt);
    for (int i = 0; i < 20 * 60 && !z->IsInitialized(); ++i)
      world.Frame(kDt);
    world.Step(10 * 60, kDt);
  }
  Zentabi* z = nullptr;
};

// Drives every format from outside, as the game's screens would: banner and MREC shown and
// hidden in turn, one full-screen ad every 6 s (app-open, interstitial, rewarded, then a gap
// long enough for the rewarded video to end), each requested again when it is neither loaded
// nor on its way.
class FormatCycler {
 public:
  explicit FormatCycler(Zentabi& z) : z_(z) {}

  void Tick() {
    ++frame_;
    if (frame_ % kBannerFrames == 0) CycleBanners();
    if (frame_ % kFullScreenFrames == 0) NextFullScreen();
  }

 private:
  static constexpr int64_t kBannerFrames = 60;       // 1 s
  static constexpr int64_t kFullScreenFrames = 360;  // 6 s

  bool Idle(Sdk::AdFormat f) const { return !z_.IsLoadPending(f) && !z_.IsRetryScheduled(f); }

  void CycleBanners() {
    if (z_.IsBannerShowing()) {
      z_.HideBanner();
      z_.DestroyBanner();
    } else if (z_.IsBannerAvailable(0)) {
      z_.ShowBanner(0);
    } else if (Idle(Sdk::AdFormat::Banner)) {
      z_.RequestBanner(0);
    }
    if (z_.IsMRECBannerShowing()) {
      z_.HideMRECBanner();
      z_.DestroyMRECBanner();
    } else if (z_.IsMRECBannerAvailable(0)) {
      z_.ShowMRECBanner(0);
    } else if (Idle(Sdk::AdFormat::Mrec)) {
      z_.RequestMRECBanner(0);
    }
  }

  void NextFullScreen() {
    switch (slot_++ % 6) {
      case 0:
        if (z_.IsAppOpenAvailable(0))
          z_.ShowAppOpen(0, true);
        else if (Idle(Sdk::AdFormat::AppOpen))
          z_.RequestAppOpen(0);
        break;
      case 1:
        if (z_.IsInterstitialAvailable(0)) z_.ShowInterstitial("bench", 0);
        break;
      case 2:
        if (z_.IsRewardedVideoAvailable(0)) z_.ShowRewardedVideo("bench", 0);
        break;
      default:
        break;  // the rewarded video plays
    }
  }

  Zentabi& z_;
  int64_t frame_ = 0;
  int64_t slot_ = 0;
};

void BM_EmptyFrame(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  FrameTimer timer("empty");
  timer.Start();
  for (auto _ : state)
    world.Frame(kDt);
  timer.Stop(state.iterations());
}
BENCHMARK(BM_EmptyFrame);

void BM_MediationIdleFrame(benchmark::State& state) {
  FacadeWorld fw;
  FrameTimer timer("idle");
  timer.Start();
  for (auto _ : state)
    fw.world.Frame(kDt);
  timer.Stop(state.iterations());
}
BENCHMARK(BM_MediationIdleFrame);

void BM_MediationCyclingFrame(benchmark::State& state) {
  // Shows seen, so the output proves every format went round; it outlives the facade's events.
  std::map<std::string, int64_t> shows;
  FacadeWorld fw;
  FormatCycler cycler(*fw.z);
  std::vector<std::pair<std::string, engine::Event<>*>> watched = {
      {"banner", &Zentabi::OnBannerAdShowEvent},
      {"mrec", &Zentabi::OnMRECBannerAdShowEvent},
      {"interstitial", &Zentabi::OnInterstitialAdShownEvent},
      {"rewarded", &Zentabi::OnRewardedVideoOpenEvent},
      {"app_open", &Zentabi::OnAppOpenShowEvent}};
  for (auto& [name, event] : watched)
    event->Subscribe([&shows, n = name] { ++shows[n]; });
  FrameTimer timer("cycling");
  timer.Start();
  for (auto _ : state) {
    cycler.Tick();
    fw.world.Frame(kDt);
  }
  timer.Stop(state.iterations());
  for (auto& [name, event] : watched)
    state.counters[name] = static_cast<double>(shows[name]);
}
BENCHMARK(BM_MediationCyclingFrame);

// The line the sink writes for one design event, kept from the sink's run for the baseline.
std::string& SampleLine() {
  static std::string line =
      R"({"category":"design","consent":true,"dimensions":["","",""],"eventId":"bench:event",)"
      R"("queued":false,"seq":1,"time":12.5})";
  return line;
}

void BM_AnalyticsDesignEvents(benchmark::State& state) {
  // The lines go to the file only, as a long session would want; the rest is the default
  // profile.
  Sdk::AdProfile profile = Sdk::LoadAdProfileOrDefault("default");
  profile.Analytics.KeepEventsInMemory = false;
  SdkWorld sw(profile);
  auto* ga = sw.world.CreateObject("Analytics")->AddComponent<ZT_GameAnalytics>();
  ga->Initialize();
  sw.world.Frame(kDt);
  const std::string name = "bench:event";
  for (auto _ : state)
    ga->GenericDesignEvent(name);
  sw.world.Frame(kDt);  // the end-of-frame write of what is left (timing has stopped)
  std::string path = (engine::PersistentDataPath() / profile.Analytics.EventsFile).string();
  std::ifstream in(path);
  std::string line, last;
  int64_t lines = 0;
  while (std::getline(in, line)) {
    if (line.find("\"design\"") != std::string::npos) {
      ++lines;
      last = line;
    }
  }
  if (!last.empty()) SampleLine() = last;
  state.SetItemsProcessed(state.iterations());
  state.counters["lines_in_file"] = static_cast<double>(lines);
}
BENCHMARK(BM_AnalyticsDesignEvents)->Iterations(kAnalyticsEvents)->Unit(benchmark::kNanosecond);

void BM_OfstreamLines(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string line = SampleLine();
  std::ofstream out(dir.path() / "lines.jsonl", std::ios::binary);
  for (auto _ : state)
    out << line << '\n';
  out.flush();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OfstreamLines)->Iterations(kAnalyticsEvents)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  // Info lines off, as in a release build: a console write per event would be all we measured.
  VelmarGames::Shared::SharedUtils::EnableLogs = false;
  int rc = RunBenchmarksWithRatios(
      argc, argv,
      {{"mediation_idle_frame", {"BM_MediationIdleFrame", "BM_EmptyFrame"}},
       {"mediation_cycling_frame", {"BM_MediationCyclingFrame", "BM_EmptyFrame"}},
       {"analytics_1m_events", {"BM_AnalyticsDesignEvents", "BM_OfstreamLines"}}});
  const auto& nanos = FrameNanos();
  auto empty = nanos.find("empty"), idle = nanos.find("idle"), cycling = nanos.find("cycling");
  if (empty != nanos.end() && idle != nanos.end() && cycling != nanos.end()) {
    auto share = [&](double ns) { return (ns - empty->second) / 1e6 / kFrameBudgetMs * 100.0; };
    std::printf("frame_budget_share idle=%.4f%% cycling=%.4f%%\n", share(idle->second),
                share(cycling->second));
    std::fflush(stdout);
  }
  return rc;
}

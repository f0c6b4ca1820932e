#pragma once
// A facade on a fresh world with the simulated SDKs of a quick profile, the framework's answers
// (ads switch, placements) under the test's control, and a recorder on the facade's events.
#include <engine/log.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mediation/adapters/ZT_AdMob.h"
#include "mediation/adapters/ZT_AppLovin.h"
#include "mediation/facade/Zentabi.h"
#include "mediation/sdk/SimAnalytics.h"
#include "mediation/sdk/SimCore.h"
#include "mediation/sdk/SimDirectAdNetwork.h"
#include "mediation/sdk/SimMediationNetwork.h"
#include "mediation_fixture.h"

namespace zentabitest {

// Names the facade's tests share.
using engine::LogLevel;
using VelmarGames::Shared::Networks;
using VelmarGames::Shared::PlacementNames;
using VelmarGames::Shared::Platforms;
using VelmarGames::Zentabi::MRECPositions;
using VelmarGames::Zentabi::Zentabi;
using VelmarGames::Zentabi::ZTSettings;
namespace Sdk = VelmarGames::Zentabi::Sdk;
using Sdk::AdFormat;

/// Short latencies, every format filled, users who watch rewarded videos to the end.
inline Sdk::NetworkProfile QuickNetwork(const char* name) {
  Sdk::NetworkProfile p;
  p.NetworkName = name;
  p.InitLatency = 0.1f;
  for (int i = 0; i < Sdk::kAdFormatCount; ++i) {
    Sdk::FormatProfile& f = Sdk::detail::FormatOf(p, static_cast<Sdk::AdFormat>(i));
    f.LoadLatency = 0.5f;
    f.DisplayLatency = 0.1f;
    f.AdDuration = 3;
    f.SkipAfter = 1;
  }
  return p;
}

inline Sdk::AdProfile QuickProfile() {
  Sdk::AdProfile p;
  p.Name = "quick";
  p.Mediation = QuickNetwork("simnet-mediated");
  p.Direct = QuickNetwork("simnet-direct");
  p.Consent.Region = "Other";
  p.Consent.LoadLatency = 0.1f;
  return p;
}

/// Each of the facade's events, by name, in the order raised.
inline std::vector<std::pair<const char*, engine::Event<>*>> FacadeEvents() {
  return {
      {"NetworksInitialize", &Zentabi::OnNetworksInitializeEvent},
      {"AppOpenLoadSuccess", &Zentabi::OnAppOpenLoadSuccessEvent},
      {"AppOpenShow", &Zentabi::OnAppOpenShowEvent},
      {"AppOpenLoadFailed", &Zentabi::OnAppOpenLoadFailedEvent},
      {"AppOpenClosed", &Zentabi::OnAppOpenClosedEvent},
      {"BannerLoadSuccess", &Zentabi::OnBannerAdLoadSuccessEvent},
      {"BannerLoadFailed", &Zentabi::OnBannerAdLoadFailedEvent},
      {"BannerShow", &Zentabi::OnBannerAdShowEvent},
      {"BannerHide", &Zentabi::OnBannerAdHideEvent},
      {"BannerDestroy", &Zentabi::OnBannerAdDestroyEvent},
      {"MrecLoadSuccess", &Zentabi::OnMRECBannerAdLoadSuccessEvent},
      {"MrecLoadFailed", &Zentabi::OnMRECBannerAdLoadFailedEvent},
      {"MrecShow", &Zentabi::OnMRECBannerAdShowEvent},
      {"MrecHide", &Zentabi::OnMRECBannerAdHideEvent},
      {"MrecDestroy", &Zentabi::OnMRECBannerAdDestroyEvent},
      {"InterstitialLoadSuccess", &Zentabi::OnInterstitialAdLoadSuccessEvent},
      {"InterstitialLoadFailed", &Zentabi::OnInterstitialAdLoadFailedEvent},
      {"InterstitialShown", &Zentabi::OnInterstitialAdShownEvent},
      {"InterstitialClosed", &Zentabi::OnInterstitialAdClosedEvent},
      {"RewardedLoadSuccess", &Zentabi::OnRewardedVideoLoadSuccessEvent},
      {"RewardedLoadFailed", &Zentabi::OnRewardedVideoLoadFailedEvent},
      {"RewardedOpen", &Zentabi::OnRewardedVideoOpenEvent},
      {"RewardedComplete", &Zentabi::OnRewardedVideoCompleteEvent},
  };
}

/// A facade with its SDKs on a world. Uninstalls the SDKs and drops the facade's event
/// subscribers when it goes (before the world, which must outlive it).
struct Rig {
  Rig(engine::World& w, Sdk::SdkClock& c, mediationtest::Recorder& r)
      : world(w), clock(c), recorder(r) {
    Zentabi::ClearStaticEvents();
  }
  ~Rig() {
    Sdk::SdkServices::Uninstall();
    Zentabi::ClearStaticEvents();
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  static constexpr float kDt = 1.0f / 60.0f;

  void Install(const Sdk::AdProfile& profile, uint32_t seed = 5) {
    sims = Sdk::MakeSimulatedSdks(clock, profile, seed);
    Sdk::SdkServices::Install(sims.AsSet());
  }

  /// The facade on its object, as the session state creates it.
  Zentabi* CreateFacade() {
    engine::GameObject* o = world.CreateObject("Zentabi");
    z = o->AddComponent<Zentabi>();
    return z;
  }

  /// Installs the profile, creates the facade, starts it without backend data and runs until
  /// the networks are ready (their first app-open request then runs).
  Zentabi* StartReady(const Sdk::AdProfile& profile = QuickProfile()) {
    Install(profile);
    CreateFacade();
    z->Initialize(std::nullopt, std::nullopt);
    EXPECT_TRUE(StepUntil([&] { return z->IsInitialized(); }, 10));
    return z;
  }

  /// Records every facade event from now on (as "Name").
  void RecordEvents() {
    for (auto& [name, event] : FacadeEvents()) {
      std::string n = name;
      event->Subscribe([this, n] { recorder.Add(n); });
    }
  }

  void StepSeconds(double seconds, float dt = kDt) {
    world.Step(static_cast<int>(std::ceil(seconds / dt - 1e-9)), dt);
  }

  /// Runs frames until `done` holds or `seconds` of real time passed; whether it held.
  bool StepUntil(const std::function<bool()>& done, double seconds, float dt = kDt) {
    int frames = static_cast<int>(seconds / dt) + 1;
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      world.Step(1, dt);
    }
    return done();
  }

  /// The design events the analytics SDK received, in order.
  std::vector<std::string> DesignEvents() const {
    std::vector<std::string> out;
    if (!sims.analytics) return out;
    for (const auto& e : sims.analytics->Events())
      if (e.value("category", "") == "design") out.push_back(e.value("eventId", ""));
    return out;
  }

  VelmarGames::Zentabi::ZT_AppLovin* AppLovin() const { return z ? z->_AppLovin.Get() : nullptr; }
  VelmarGames::Zentabi::ZT_AdMob* AdMob() const { return z ? z->_AdMob.Get() : nullptr; }

  engine::World& world;
  Sdk::SdkClock& clock;
  mediationtest::Recorder& recorder;
  Sdk::SimulatedSdks sims;
  Zentabi* z = nullptr;
};

/// A rig with a world of its own, for tables whose cases each need a fresh facade.
struct OwnRig {
  OwnRig() { world.MakeCurrent(); }
  engine::World world;
  Sdk::SdkClock clock{world};
  mediationtest::Recorder recorder{{}, &clock};
  Rig rig{world, clock, recorder};
};

/// A data folder, the framework's answers (ads switch, placements) under the test's control and
/// the asset's settings with MEDIATION first, then ADMOB.
class ZentabiTest : public mediationtest::MediationTest {
 protected:
  ZentabiTest() {
    VelmarGames::Zentabi::FrameworkQueries q;
    q.advertisementsEnabled = [this] { return adsOn; };
    q.placementEnabled = [this](PlacementNames p) -> std::optional<bool> {
      auto it = placements.find(p);
      return it == placements.end() ? std::nullopt : std::optional<bool>(it->second);
    };
    VelmarGames::Zentabi::ZTSettings::SetFrameworkQueries(std::move(q));
    Settings().NetworkPriority = {Networks::MEDIATION, Networks::ADMOB};
  }

  static VelmarGames::Zentabi::ZTSettings& Settings() {
    return VelmarGames::Zentabi::ZTSettings::Instance();
  }

  void Install(const Sdk::AdProfile& profile, uint32_t seed = 5) { r.Install(profile, seed); }
  Zentabi* CreateFacade() { return r.CreateFacade(); }
  Zentabi* StartReady(const Sdk::AdProfile& profile = QuickProfile()) {
    return r.StartReady(profile);
  }
  void RecordEvents() { r.RecordEvents(); }
  bool StepUntil(const std::function<bool()>& done, double seconds, float dt = kDt) {
    return r.StepUntil(done, seconds, dt);
  }
  std::vector<std::string> DesignEvents() const { return r.DesignEvents(); }
  VelmarGames::Zentabi::ZT_AppLovin* AppLovin() const { return r.AppLovin(); }
  VelmarGames::Zentabi::ZT_AdMob* AdMob() const { return r.AdMob(); }

  bool adsOn = true;
  std::map<PlacementNames, bool> placements;
  Rig r{world, clock, recorder};
  Sdk::SimulatedSdks& sims = r.sims;
  Zentabi*& z = r.z;
};

}  // namespace zentabitest

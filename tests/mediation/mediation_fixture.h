#pragma once
// A fresh world, a temporary data folder and an SDK clock for the mediation tests, with a
// recorder of callbacks in the order and at the real time they arrive and a subscription that
// goes with the test.
#include <engine/event.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SdkServices.h"
#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

namespace mediationtest {

/// A subscription to one of the package's static events, dropped with the test.
template <class E, class F>
struct Sub {
  E& event;
  engine::SubscriptionId id;
  Sub(E& e, F f) : event(e), id(e.Subscribe(std::move(f))) {}
  ~Sub() { event.Unsubscribe(id); }
};
template <class E, class F>
Sub(E&, F) -> Sub<E, F>;

struct Recorder {
  struct Entry {
    std::string what;
    double at;
  };
  std::vector<Entry> entries;
  const VelmarGames::Zentabi::Sdk::SdkClock* clock = nullptr;

  void Add(std::string what) { entries.push_back({std::move(what), clock ? clock->Now() : 0}); }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : entries)
      out.push_back(e.what);
    return out;
  }
  size_t Count(const std::string& what) const {
    size_t n = 0;
    for (const auto& e : entries)
      n += e.what == what ? 1 : 0;
    return n;
  }
  const Entry* Find(const std::string& what) const {
    for (const auto& e : entries)
      if (e.what == what) return &e;
    return nullptr;
  }
  void Clear() { entries.clear(); }
};

class MediationTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  MediationTest() {
    world.MakeCurrent();
    recorder.clock = &clock;
    VelmarGames::Shared::SharedUtils::EnableLogs = true;
    VelmarGames::Zentabi::ZTSettings::Unload();
    VelmarGames::Zentabi::ZTSettings::SetFrameworkQueries({});
    VelmarGames::Zentabi::Sdk::SdkServices::Uninstall();
  }
  ~MediationTest() override {
    VelmarGames::Zentabi::Sdk::SdkServices::Uninstall();
    VelmarGames::Zentabi::ZTSettings::SetFrameworkQueries({});
    VelmarGames::Zentabi::ZTSettings::Unload();
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
  }

  /// Runs frames of real time `seconds` long in all (rounded up to whole frames).
  void StepSeconds(double seconds, float dt = kDt) {
    world.Step(static_cast<int>(std::ceil(seconds / dt - 1e-9)), dt);
  }

  testsupport::ScopedDataDir data;
  engine::World world;
  VelmarGames::Zentabi::Sdk::SdkClock clock{world};
  Recorder recorder;
};

}  // namespace mediationtest

#pragma once
// A daily reward system built from its shipped prefab, asking a reference backend on loopback
// for the time, stepped against real I/O.
#include <engine/log.h>
#include <engine/net.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "framework/dailyreward/DailyRewardSystem.h"
#include "framework/save/SaveData.h"
#include "support/session_fixture.h"
#include "tools/backend/backend.h"

namespace drstest {

using namespace std::chrono_literals;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::DailyRewards::DailyRewardSystem;
using VelmarGames::Pellux::DailyRewards::DateTime;
using VelmarGames::Pellux::DailyRewards::FormatIsoUtc;

/// The backend's present: a summer day, when Amsterdam is two hours ahead of UTC.
inline const DateTime kNow = std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h;

class DrsTest : public testsupport::SessionTest {
 protected:
  DrsTest() {
    backend::BackendDef def;
    def.clock.fixed = backend::TimePoint(kNow);
    server = std::make_unique<backend::ReferenceBackend>(def);
    std::string error;
    EXPECT_TRUE(server->Start(&error)) << error;
    PLXSettings settings;
    settings.TimeServerURL = server->Url(backend::Endpoint::ServerTime);
    settings.BackupTimeServerURL =
        server->Url(backend::Endpoint::BackupTime) + "?timeZone=Europe/Amsterdam";
    PLXSettings::SetInstance(settings);
    SaveData::Instance = std::make_unique<SaveData>();
  }

  /// Builds the system, lets `setup` adjust it before its first frame, and steps until its time
  /// check has finished.
  DailyRewardSystem* Launch(const std::function<void(DailyRewardSystem&)>& setup = {}) {
    drs = DailyRewardSystem::Spawn(world);
    EXPECT_NE(drs, nullptr);
    if (!drs) return nullptr;
    drs->debugPanel = false;
    if (setup) setup(*drs);
    EXPECT_TRUE(StepUntil([&] { return drs->timeFetchComplete; })) << "the time check hangs";
    return drs;
  }
  /// An app restart: the system goes, the backend moves to `now`, a new system starts.
  DailyRewardSystem* Relaunch(DateTime now,
                              const std::function<void(DailyRewardSystem&)>& setup = {}) {
    if (drs) world.DestroyImmediate(&drs->gameObject());
    drs = nullptr;
    backend::Clock clock;
    clock.fixed = backend::TimePoint(now);
    server->SetClock(clock);
    server->ClearReceived();
    log.Clear();
    return Launch(setup);
  }
  bool StepUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + 15s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      net.WaitForActivity(std::chrono::milliseconds(20));
      world.Step(1);
    }
    return true;
  }
  static bool Shown(const engine::Handle<engine::GameObject>& o) {
    return o && o->activeInHierarchy();
  }
  template <class T>
  static bool Shown(const engine::Handle<T>& c) {
    return c && c->gameObject().activeInHierarchy();
  }
  static void SetProgress(int32_t rewardDay, std::string claim) {
    SaveData::Instance->RewardDay = rewardDay;
    SaveData::Instance->DailyRewardClaimTime = std::move(claim);
  }

  engine::LogCapture log;
  engine::NetSystem net{world};
  std::unique_ptr<backend::ReferenceBackend> server;
  DailyRewardSystem* drs = nullptr;
};

}  // namespace drstest

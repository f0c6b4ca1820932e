#pragma once
// A clean session for framework tests: its own world, a temporary data folder, shipped-free
// settings, and no session object, save record or shared state left over from other tests.
#include <engine/world.h>
#include <gtest/gtest.h>

#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"
#include "framework/settings/PLXSettings.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

namespace testsupport {

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    world.MakeCurrent();
    ResetStatics();
    PLXSettings::SetInstance(PLXSettings{});
  }
  ~SessionTest() override { ResetStatics(); }

  static void ResetStatics() {
    VelmarGames::Pellux::PLX_GameManager::DestroyInstance();
    VelmarGames::Pellux::SaveData::Instance.reset();
    PLXSettings::Unload();
    using VelmarGames::Shared::SharedUtils;
    SharedUtils::ProjectID = -1;
    SharedUtils::Signature.clear();
    SharedUtils::EnableLogs = true;
    SharedUtils::TestAds = true;
    SharedUtils::Brand = static_cast<VelmarGames::Shared::Brands>(0);
    SharedUtils::Platform = VelmarGames::Shared::Platforms::Google;
    SharedUtils::Category = VelmarGames::Shared::ProjectCategory::Action;
    SharedUtils::GameOrientation = VelmarGames::Shared::Orientation::Landscape;
  }

  ScopedDataDir data;
  engine::World world;
};

}  // namespace testsupport

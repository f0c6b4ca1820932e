/*
 * Copies the shared static settings when a guard is built and writes them back when it is
 * destroyed, so tests in one process do not see each other's changes. Plain tests can hold the
 * guard as a local; the fixture combines it with a log capture.
 */
#pragma once
// Puts the shared static state back after a test that changes it, and keeps every log line.
#include <engine/application.h>
#include <engine/log.h>
#include <gtest/gtest.h>

#include <string>

#include "shared/SharedConstants.h"
#include "shared/SharedUtils.h"

namespace sharedtest {

class SharedStateGuard {
 public:
  using SharedUtils = VelmarGames::Shared::SharedUtils;
  using SharedConstants = VelmarGames::Shared::SharedConstants;

  SharedStateGuard() { engine::Application::ClearOpenedUrls(); }
  ~SharedStateGuard() {
    SharedUtils::ProjectID = projectId_;
    SharedUtils::Signature = signature_;
    SharedUtils::EnableLogs = enableLogs_;
    SharedUtils::TestAds = testAds_;
    SharedUtils::Brand = brand_;
    SharedUtils::Platform = platform_;
    SharedUtils::Category = category_;
    SharedUtils::GameOrientation = orientation_;
    SharedConstants::CORE_URL = coreUrl_;
    SharedConstants::API_URL = apiUrl_;
    SharedConstants::GET_SKADNETWORK_IDS = skadUrl_;
    engine::Application::ClearOpenedUrls();
    // Drops an opener whose captures may refer to locals of the test body that has just ended.
    engine::Application::SetUrlOpener({});
  }
  SharedStateGuard(const SharedStateGuard&) = delete;
  SharedStateGuard& operator=(const SharedStateGuard&) = delete;

 private:
  // These initialisers take the snapshot. A further static setting needs a member here and a
  // matching line in the destructor.
  int32_t projectId_ = SharedUtils::ProjectID;
  std::string signature_ = SharedUtils::Signature;
  bool enableLogs_ = SharedUtils::EnableLogs;
  bool testAds_ = SharedUtils::TestAds;
  VelmarGames::Shared::Brands brand_ = SharedUtils::Brand;
  VelmarGames::Shared::Platforms platform_ = SharedUtils::Platform;
  VelmarGames::Shared::ProjectCategory category_ = SharedUtils::Category;
  VelmarGames::Shared::Orientation orientation_ = SharedUtils::GameOrientation;
  std::string coreUrl_ = SharedConstants::CORE_URL;
  std::string apiUrl_ = SharedConstants::API_URL;
  std::string skadUrl_ = SharedConstants::GET_SKADNETWORK_IDS;
};

/// Shared state restored afterwards, logs on, every line captured.
class SharedTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the saved log switch is the value from before this
  // change.
  SharedTest() { VelmarGames::Shared::SharedUtils::EnableLogs = true; }

  SharedStateGuard state_;
  engine::LogCapture log_;
};

}  // namespace sharedtest

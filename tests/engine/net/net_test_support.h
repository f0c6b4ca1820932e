#pragma once
// A world with a network system and a reference backend on loopback, stepped against real I/O.
#include <engine/log.h>
#include <engine/net.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tools/backend/backend.h"

namespace nettest {

inline constexpr const char* kSignature = "s1gn-Secret-9f27";

inline nlohmann::json SampleProject() {
  return nlohmann::json::parse(R"({
    "ProjectConfig": {"IsTestAdsEnabled": true, "IsShowAdsEnabled": true,
                      "IsShowCrossPromoEnabled": false, "IsLogsEnabled": true},
    "AdPlacements": [{"IsEnabled": true, "PlacementName": "LevelComplete"}],
    "AdConfigs": [],
    "CampaignsData": [{"ProjectId": 7, "ProjectName": "Other Game",
                       "DownloadURL": "https://example.invalid/store",
                       "VideoURL": "https://example.invalid/v/clip.mp4"}]
  })");
}

/// A port nothing listens on: bound to find a free one, then closed.
int ClosedPort();

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Steps frames until `done` holds, waiting on the network between them; false after 15 s.
  bool StepUntil(const std::function<bool()>& done);
  /// Sends `r` (no callback) and steps until it is done.
  std::shared_ptr<engine::WebRequest> Run(std::shared_ptr<engine::WebRequest> r);
  std::string Url(backend::Endpoint e) const { return server->Url(e); }

  engine::LogCapture log;  // first: outlives everything that may log
  engine::World world;
  engine::NetSystem net{world};
  std::unique_ptr<backend::ReferenceBackend> server;
};

}  // namespace nettest

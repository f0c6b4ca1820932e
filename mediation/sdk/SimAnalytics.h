#pragma once
// An analytics SDK simulated on the SDK clock: every event it receives becomes one JSON line,
// appended to a file in the data folder (written at the end of each frame) and kept in memory.
// Events made before Initialize are queued and delivered, in order, when it runs.
#include <engine/json_record.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mediation/sdk/AnalyticsSdk.h"
#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk {

class SimAnalytics final : public AnalyticsSdk {
 public:
  struct PlatformEntry {
    AnalyticsPlatform platform;
    std::string gameKey, secretKey;
  };

  /// The clock outlives the SDK.
  SimAnalytics(SdkClock& clock, AnalyticsProfile profile);
  ~SimAnalytics() override;
  SimAnalytics(const SimAnalytics&) = delete;
  SimAnalytics& operator=(const SimAnalytics&) = delete;

  void ResetSettings() override;
  int AddPlatform(AnalyticsPlatform platform) override;
  bool SetPlatformKeys(int index, const std::string& gameKey,
                       const std::string& secretKey) override;
  void SetUseAppBuildNumber(bool use) override { useAppBuild_ = use; }
  void Initialize() override;
  bool IsInitialized() const override { return initialized_; }
  void SetConsent(bool granted) override { consent_ = granted; }
  void SetCustomDimension(int slot, const std::string& value) override;
  void DesignEvent(const std::string& eventId) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& level1,
                        int32_t score) override;
  void ProgressionEvent(ProgressionStatus status, const std::string& level1,
                        const std::string& level2) override;
  void ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                     const std::string& itemType, const std::string& itemId) override;
  void AdEvent(AdAction action, AdType type, const std::string& adSdkName,
               const std::string& placement) override;
  void RequestTrackingAuthorization(std::function<void(TrackingStatus)> onAnswer,
                                    Liveness alive) override;

  /// Which platform entry the running build uses (the build target); 0 unless set.
  void SetBuildTarget(int platformIndex) { buildTarget_ = platformIndex; }
  const std::vector<PlatformEntry>& Platforms() const { return platforms_; }
  bool UsesAppBuildNumber() const { return useAppBuild_; }
  bool basicSettings() const { return basic_; }

  /// Delivered events as their JSON lines, oldest first (none when the profile keeps none).
  const std::vector<std::string>& EventLines() const { return lines_; }
  /// The same, parsed.
  std::vector<engine::json::Json> Events() const;
  size_t QueuedCount() const { return queue_.size(); }
  uint64_t RejectedEvents() const { return rejected_; }
  uint64_t WriteFailures() const { return writeFailures_; }
  std::filesystem::path EventsFilePath() const;
  /// Writes the lines not yet in the file; false after an error line when that fails.
  bool Flush();

 private:
  engine::json::Json NewEvent(const char* category);
  // The fields both progression forms share; none (the event refused) without a level.
  std::optional<engine::json::Json> NewProgression(ProgressionStatus status,
                                                   const std::string& level1);
  void Receive(engine::json::Json event);
  void Deliver(engine::json::Json event, bool queued);
  bool Reject(const std::string& what);

  SdkClock& clock_;
  AnalyticsProfile profile_;
  SdkClock::GroupId group_;
  SdkClock::HookId hook_ = 0;
  std::vector<PlatformEntry> platforms_;
  bool basic_ = true, useAppBuild_ = false;
  int buildTarget_ = 0;
  bool initialized_ = false;
  std::optional<bool> consent_;
  std::string dimensions_[kCustomDimensionSlots];
  uint64_t seq_ = 0;
  std::vector<engine::json::Json> queue_;
  std::vector<std::string> lines_;
  std::string pending_;  // lines not yet written
  std::FILE* file_ = nullptr;
  std::filesystem::path filePath_;
  bool failing_ = false;
  uint64_t writeFailures_ = 0, rejected_ = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

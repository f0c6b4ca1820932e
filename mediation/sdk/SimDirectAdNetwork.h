#pragma once
// A direct ad-network SDK simulated on the SDK clock, driven by a network profile and a seed.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mediation/sdk/DirectAdSdk.h"
#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SimAdSurface.h"
#include "mediation/sdk/SimCore.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk {

class SimDirectAdNetwork final : public DirectAdNetworkSdk {
 public:
  /// The clock outlives the SDK. The profile is validated here.
  SimDirectAdNetwork(SdkClock& clock, NetworkProfile profile, uint32_t seed);
  ~SimDirectAdNetwork() override;
  SimDirectAdNetwork(const SimDirectAdNetwork&) = delete;
  SimDirectAdNetwork& operator=(const SimDirectAdNetwork&) = delete;

  void SetPauseAppInBackground(bool pause) override { pauseInBackground_ = pause; }
  void SetRaiseAdEventsOnMainThread(bool mainThread) override { mainThread_ = mainThread; }
  void SetRequestConfiguration(const RequestConfiguration& configuration) override {
    configuration_ = configuration;
  }
  void Initialize(std::function<void(const InitializationStatus&)> onComplete,
                  Liveness alive) override;
  bool IsInitialized() const override { return initialized_; }
  void RunOnNextUpdate(std::function<void()> action, Liveness alive) override;
  AdHandle LoadAd(AdFormat format, const std::string& adUnitId, const AdRequest& request,
                  DirectAdCallbacks callbacks, Liveness alive) override;
  bool CanShowAd(AdHandle ad) const override;
  void ShowAd(AdHandle ad) override;
  AdHandle CreateView(AdFormat format, const std::string& adUnitId, ViewSize size,
                      ViewPosition position, DirectAdCallbacks callbacks, Liveness alive) override;
  void LoadView(AdHandle view, const AdRequest& request) override;
  void ShowView(AdHandle view) override;
  void HideView(AdHandle view) override;
  void Destroy(AdHandle ad) override;
  bool IsValid(AdHandle ad) const override;
  std::optional<ResponseInfo> GetResponseInfo(AdHandle ad) const override;

  // What the SDK was told, for tests and the debug overlay.
  struct RequestRecord {
    AdFormat format;
    std::string adUnitId;
    bool nonPersonalizedAds;
    TagState childDirected;  // as configured when the request was made
    double time;
  };
  struct Stats {
    uint64_t delivered = 0;
    uint64_t droppedForDeadRequester = 0;  // callbacks whose requester's token had died
    uint64_t lateAfterDestroy = 0;         // load callbacks of ads destroyed meanwhile
  };
  const std::vector<RequestRecord>& RequestLog() const { return requestLog_; }
  const Stats& stats() const { return stats_; }
  const RequestConfiguration& requestConfiguration() const { return configuration_; }
  bool pauseAppInBackground() const { return pauseInBackground_; }
  bool raiseAdEventsOnMainThread() const { return mainThread_; }
  bool IsViewVisible(AdHandle view) const;
  std::optional<ViewPosition> PositionOf(AdHandle view) const;
  std::optional<ViewSize> SizeOf(AdHandle view) const;
  size_t LiveAdCount() const;
  bool IsFullScreenAdShowing() const { return showing_ > 0; }
  /// The panel of the full-screen ad on screen, or of the last one (then null once it went).
  SimAdPanel* FullScreenPanel() const { return lastPanel_.Get(); }
  /// The panel of a view; null for another handle.
  engine::GameObject* ViewPanel(AdHandle view) const;
  const NetworkProfile& profile() const { return profile_; }

 private:
  enum class State { Created, Loading, Loaded, Used, Failed };
  using Callbacks = std::shared_ptr<const DirectAdCallbacks>;
  struct Slot {
    uint32_t generation = 1;
    bool live = false;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    Callbacks callbacks;
    Liveness alive;
    State state = State::Created;
    SdkClock::TaskId loadTask = 0;
    std::vector<SdkClock::TaskId> tasks;
    double expiresAt = 0;  // 0: never
    bool isView = false, visible = true, paidThisLoad = false, onScreen = false;
    ViewSize size;
    ViewPosition position = ViewPosition::Top;
    ResponseInfo response;
    engine::Handle<SimAdPanel> panel;              // a full-screen ad on screen
    engine::Handle<engine::GameObject> viewPanel;  // views: on screen while visible and loaded
  };

  SdkClock::TaskId Post(double delay, std::function<void()> fn);
  template <class F>
  void Deliver(const Liveness& alive, F&& call);
  AdHandle Allocate(AdFormat format, const std::string& adUnitId, DirectAdCallbacks callbacks,
                    Liveness alive);
  Slot* Find(AdHandle h);
  const Slot* Find(AdHandle h) const;
  void StartLoad(AdHandle h, Slot& slot, const AdRequest& request);
  void FinishLoad(AdHandle h, AdFormat format, Callbacks cb, Liveness alive, LoadOutcome outcome);
  void FailSoon(AdHandle h, Slot& slot, DirectErrorCode code, std::string message, bool onShow);
  void StartViewImpression(AdHandle h, Slot& slot);
  void SyncPanel(const Slot& slot);
  void OpenPanel(AdHandle ad, const detail::ShowPlan& plan);
  DirectAdError ErrorFor(AdFormat format, LoadOutcome outcome) const;

  SdkClock& clock_;
  NetworkProfile profile_;
  SdkClock::GroupId group_;
  std::array<detail::FormatDice, kAdFormatCount> dice_;
  bool initialized_ = false, initializing_ = false;
  std::vector<std::pair<std::function<void(const InitializationStatus&)>, Liveness>> waiting_;
  bool pauseInBackground_ = false, mainThread_ = false;
  RequestConfiguration configuration_;
  std::vector<Slot> slots_ = std::vector<Slot>(1);  // slot 0 stays empty: index 0 means none
  std::vector<uint32_t> free_;
  int showing_ = 0;
  uint64_t lastResponse_ = 0;
  std::vector<RequestRecord> requestLog_;
  Stats stats_;
  SimAdSurfaces surfaces_;  // last: its panels go before anything they call back
  engine::Handle<SimAdPanel> lastPanel_;
};

}  // namespace VelmarGames::Zentabi::Sdk

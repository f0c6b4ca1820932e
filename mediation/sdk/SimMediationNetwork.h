#pragma once
// A mediation network SDK simulated on the SDK clock, driven by a network profile and a seed.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mediation/sdk/MediationSdk.h"
#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SimAdSurface.h"
#include "mediation/sdk/SimCore.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk {

class SimMediationNetwork final : public MediationNetworkSdk {
 public:
  /// The clock outlives the SDK. The profile is validated here.
  SimMediationNetwork(SdkClock& clock, NetworkProfile profile, uint32_t seed);
  ~SimMediationNetwork() override;
  SimMediationNetwork(const SimMediationNetwork&) = delete;
  SimMediationNetwork& operator=(const SimMediationNetwork&) = delete;

  void SetHasUserConsent(bool consent) override { consent_ = consent; }
  void SetDoNotSell(bool doNotSell) override { doNotSell_ = doNotSell; }
  void SetTestDeviceAdvertisingIds(std::vector<std::string> ids) override {
    testDevices_ = std::move(ids);
  }
  void SetExtraParameter(const std::string& key, const std::string& value) override;
  void Initialize(const std::string& sdkKey) override;
  bool IsInitialized() const override { return initialized_; }
  ListenerId AddListener(MediationCallbacks callbacks, Liveness alive,
                         FormatMask formats = kAllFormats) override;
  void RemoveListener(ListenerId id) override;
  void LoadAd(AdFormat format, const std::string& adUnitId) override;
  bool IsAdReady(AdFormat format, const std::string& adUnitId) const override;
  void ShowAd(AdFormat format, const std::string& adUnitId) override;
  void CreateView(AdFormat format, const std::string& adUnitId, ScreenPosition position) override;
  void SetViewBackgroundColor(AdFormat format, const std::string& adUnitId, Rgba color) override;
  void ShowView(AdFormat format, const std::string& adUnitId) override;
  void HideView(AdFormat format, const std::string& adUnitId) override;
  void DestroyView(AdFormat format, const std::string& adUnitId) override;

  // What the SDK was told, for tests and the debug overlay.
  struct LoadRecord {
    AdFormat format;
    std::string adUnitId;
    std::optional<bool> consent;  // as last set before the request; none if never set
    std::optional<bool> doNotSell;
    double time;
  };
  struct Stats {
    uint64_t delivered = 0;
    uint64_t droppedForDeadListener = 0;  // callbacks whose listener's token had died
    uint64_t lateAfterDestroy = 0;        // load callbacks of views destroyed meanwhile
  };
  const std::vector<LoadRecord>& LoadLog() const { return loadLog_; }
  const Stats& stats() const { return stats_; }
  std::optional<bool> HasUserConsent() const { return consent_; }
  std::optional<bool> DoNotSell() const { return doNotSell_; }
  const std::vector<std::string>& TestDeviceAdvertisingIds() const { return testDevices_; }
  std::optional<std::string> ExtraParameter(const std::string& key) const;
  bool HasView(AdFormat format, const std::string& adUnitId) const;
  bool IsViewVisible(AdFormat format, const std::string& adUnitId) const;
  std::optional<ScreenPosition> ViewPosition(AdFormat format, const std::string& adUnitId) const;
  std::optional<Rgba> ViewBackground(AdFormat format, const std::string& adUnitId) const;
  bool IsFullScreenAdShowing() const { return showing_ > 0; }
  /// The panel of the full-screen ad on screen, or of the last one (then null once it went).
  SimAdPanel* FullScreenPanel() const { return panel_.Get(); }
  /// The panel of a view; null without the view.
  engine::GameObject* ViewPanel(AdFormat format, const std::string& adUnitId) const;
  const NetworkProfile& profile() const { return profile_; }

 private:
  enum class State { Idle, Loading, Ready };
  struct Slot {
    State state = State::Idle;
    uint64_t generation = 0;
    SdkClock::TaskId loadTask = 0;
    double expiresAt = 0;  // 0: never
    MediationAdInfo info;
    bool isView = false, visible = false, paidThisLoad = false;
    ScreenPosition position = ScreenPosition::TopCenter;
    std::optional<Rgba> background;
    std::vector<SdkClock::TaskId> viewTasks;
    engine::Handle<engine::GameObject> panel;  // views: on screen while visible and loaded
  };
  struct Listener {
    ListenerId id;
    MediationCallbacks callbacks;
    Liveness alive;
    FormatMask formats;
  };
  using Key = std::pair<AdFormat, std::string>;

  SdkClock::TaskId Post(double delay, std::function<void()> fn);
  template <class F>
  void Emit(AdFormat format, F&& call);
  void EmitInitialized();
  void FailSoon(AdFormat format, const std::string& adUnitId, MediationErrorCode code,
                std::string message);
  /// Records a load or view creation and answers it at once when it cannot start; true when it
  /// goes on. `fits`: the call is made for its kind of format.
  bool AcceptLoad(AdFormat format, const std::string& adUnitId, bool fits, const char* call);
  void StartLoad(AdFormat format, const std::string& adUnitId, Slot& slot);
  void FinishLoad(Key key, uint64_t generation, LoadOutcome outcome);
  void MaybePayView(const Key& key, Slot& slot);
  void SyncPanel(const Slot& slot);
  void OpenPanel(AdFormat format, const MediationAdInfo& info, const detail::ShowPlan& plan);
  void EmitShowStep(AdFormat format, const MediationAdInfo& info, detail::ShowStepKind kind);
  MediationError ErrorFor(AdFormat format, LoadOutcome outcome) const;
  MediationAdInfo InfoFor(AdFormat format, const std::string& adUnitId) const;
  bool Ready(const Slot& slot) const;

  SdkClock& clock_;
  NetworkProfile profile_;
  SdkClock::GroupId group_;
  std::array<detail::FormatDice, kAdFormatCount> dice_;
  bool initialized_ = false;
  bool initializing_ = false;
  std::optional<bool> consent_, doNotSell_;
  std::vector<std::string> testDevices_;
  std::vector<std::pair<std::string, std::string>> extras_;
  std::vector<Listener> listeners_;
  ListenerId lastListener_ = 0;
  std::map<Key, Slot> slots_;
  uint64_t lastGeneration_ = 0;
  int showing_ = 0;
  std::vector<LoadRecord> loadLog_;
  Stats stats_;
  SimAdSurfaces surfaces_;  // last: its panels go before anything they call back
  engine::Handle<SimAdPanel> panel_;
};

}  // namespace VelmarGames::Zentabi::Sdk

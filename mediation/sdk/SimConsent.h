#pragma once
// A consent-management SDK simulated on the SDK clock. The answer is remembered in the stored
// preferences (keys "SimConsent.*"), as a real service remembers it across starts.
#include <string>
#include <vector>

#include "mediation/sdk/ConsentSdk.h"
#include "mediation/sdk/SdkClock.h"
#include "mediation/sdk/SimProfile.h"

namespace VelmarGames::Zentabi::Sdk {

class SimConsent final : public ConsentSdk {
 public:
  static constexpr const char* kStoredTcKey = "SimConsent.TCString";
  static constexpr const char* kStoredNonIabKey = "SimConsent.NonIab";
  static constexpr const char* kStoredCcpaKey = "SimConsent.CcpaOptOut";

  /// The clock outlives the SDK.
  SimConsent(SdkClock& clock, ConsentProfile profile);
  ~SimConsent() override;
  SimConsent(const SimConsent&) = delete;
  SimConsent& operator=(const SimConsent&) = delete;

  ListenerId AddListener(ConsentCallbacks callbacks, Liveness alive) override;
  void RemoveListener(ListenerId id) override;
  void Start(const std::string& publisherCode) override;
  void ForceShow() override;
  std::optional<std::string> GetTCString() const override;
  ConsentAnswer CurrentAnswer() const override;

  int StartCount() const { return starts_; }
  bool IsFormUp() const { return formUp_; }
  bool IsLoaded() const { return loaded_; }
  uint64_t DroppedForDeadListener() const { return dropped_; }
  const ConsentProfile& profile() const { return profile_; }

  /// "SIMTC1.<one digit per purpose>": this simulation's own consent-string form.
  static std::string EncodeTcString(const std::vector<bool>& purposes);
  static std::vector<bool> DecodeTcString(const std::string& text);

 private:
  struct Listener {
    ListenerId id;
    ConsentCallbacks callbacks;
    Liveness alive;
  };
  void Post(double delay, std::function<void()> fn);
  template <class F>
  void Emit(F&& call);
  void ShowForm(const std::string& answer);
  void ApplyAnswer(const std::string& answer);

  SdkClock& clock_;
  ConsentProfile profile_;
  SdkClock::GroupId group_;
  std::vector<Listener> listeners_;
  ListenerId lastListener_ = 0;
  int starts_ = 0;
  bool loading_ = false, loaded_ = false, formUp_ = false;
  uint64_t dropped_ = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

#pragma once
// The consent-management SDK as the consent component uses it: start with the publisher code,
// re-show the form, read the consent string, and the notifications of the form and its answers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

/// Consent purposes are numbered from 1; answers list them from index 0.
inline constexpr size_t kConsentPurposeCount = 10;

struct ConsentPing {
  bool gdprApplies = false;
  bool formLoaded = true;
  std::string region;  // "EEA", "CCPA" or "Other"
};

struct IabConsent {
  std::string tcString;
  std::vector<bool> purposeConsents;  // kConsentPurposeCount entries
};

struct NonIabConsent {
  bool accepted = false;
};

struct AdditionalConsent {
  std::string acString;
  bool accepted = false;
};

struct CcpaConsent {
  std::string usPrivacyString;
  bool optedOutOfSale = false;
};

/// What the user has answered so far.
struct ConsentAnswer {
  bool answered = false;  // a GDPR answer exists
  bool gdprApplies = false;
  std::vector<bool> purposeConsents;
  bool nonIabAccepted = false;
  std::optional<bool> ccpaOptedOut;
  std::string tcString;
  /// Every purpose accepted: the only answer that allows personalised ads.
  bool AllPurposesAccepted() const {
    if (purposeConsents.size() < kConsentPurposeCount) return false;
    for (bool b : purposeConsents)
      if (!b) return false;
    return true;
  }
};

struct ConsentCallbacks {
  std::function<void(const ConsentPing&)> onFormLoaded;
  std::function<void()> onFormShown;
  std::function<void(const std::string& message)> onLoadError;
  std::function<void(const IabConsent&)> onIabConsent;
  std::function<void(const NonIabConsent&)> onNonIabConsent;
  std::function<void(const AdditionalConsent&)> onAdditionalConsent;
  std::function<void(const CcpaConsent&)> onCcpaConsent;
};

class ConsentSdk {
 public:
  using ListenerId = uint64_t;  // 0 means none

  virtual ~ConsentSdk() = default;

  virtual ListenerId AddListener(ConsentCallbacks callbacks, Liveness alive) = 0;
  virtual void RemoveListener(ListenerId id) = 0;
  /// Loads the service; the form comes up by itself when the region requires an answer and none
  /// is stored. A failed start may be retried by calling Start again.
  virtual void Start(const std::string& publisherCode) = 0;
  /// Shows the form again once the service has loaded.
  virtual void ForceShow() = 0;
  /// The consent string of the stored answer; none before an answer.
  virtual std::optional<std::string> GetTCString() const = 0;
  virtual ConsentAnswer CurrentAnswer() const = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

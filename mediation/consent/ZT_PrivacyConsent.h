#pragma once
// The privacy-consent step that runs before any ad network starts. ZT_InMobiChoice drives the
// consent service; ZT_PrivacyConsent records in the stored preferences that the flow has an
// answer ("ConsentState" = 1) and tells the facade to start mediation.
//
// "ConsentState" = 1 only says the flow was answered. Whether the user agreed comes from the
// service's real answer (CurrentDecision), defaults to no consent, and every change of it is
// passed to the SDKs before OnConsentChanged is raised.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mediation/sdk/ConsentSdk.h"
#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi {

enum class EEARegionStatus : int32_t { Unknown = 0, InEEA = 1, NotInEEA = 2 };
/// "Unknown", "InEEA", "NotInEEA".
const char* EEARegionStatusName(EEARegionStatus status);

/// What the ad and analytics networks are told.
struct ConsentDecision {
  bool known = false;  // the service loaded and its answer (or GDPR not applying) is in
  bool gdprApplies = false;
  bool hasUserConsent = false;  // personalised ads and analytics allowed
  bool doNotSell = true;        // the user opted out of sale, or nothing is known
  bool operator==(const ConsentDecision&) const = default;
};

/// Derives the decision from the service's answer: inside GDPR only a full acceptance of every
/// purpose is consent; outside it consent is not required, so only a CCPA opt-out withholds it.
ConsentDecision DecideConsent(bool serviceLoaded, const Sdk::ConsentAnswer& answer);

class ZT_InMobiChoice : public engine::Component {
 public:
  /// Raised once, the first time the consent flow has an answer or is not needed.
  static inline engine::Event<> OnInitialized;

  bool initialized = false;
  bool IsConsentRequired() const { return isConsentRequired; }
  void SetConsentRequired(bool required) { isConsentRequired = required; }

  /// Subscribes the service notifications and starts the service with the publisher code from
  /// the settings asset. A second call does nothing.
  void Init();
  /// Shows the service's form again (pauses background ads until the answer).
  void ForceShow();
  /// The service's TCF consent string; none before an answer or without a service.
  std::optional<std::string> GetTCString() const;
  /// Whether the service has loaded (its "loaded" notification arrived).
  bool ServiceLoaded() const { return loaded_; }
  /// True once the start was given up after the load failed kStartAttempts times.
  bool StartGivenUp() const { return givenUp_; }

  static constexpr int kStartAttempts = 3;
  static constexpr float kStartRetryDelay = 2;  // real seconds, doubled per attempt

  void OnDestroy() override;

 private:
  friend class ZT_PrivacyConsent;
  void OnFormLoaded(const Sdk::ConsentPing& ping);
  void OnLoadError(const std::string& message);
  void OnAnswer(std::string_view logLine, bool initializes);
  void OnConsentInitialized();
  void StartService();
  engine::Routine RetryStart(float seconds);

  bool isConsentRequired = false;
  bool loaded_ = false;
  bool givenUp_ = false;
  int attempts_ = 0;
  Sdk::ConsentSdk::ListenerId listener_ = 0;
  Sdk::LifeToken life_;
  engine::Component::RoutineId retry_ = 0;
};

class ZT_PrivacyConsent : public engine::Component {
 public:
  static constexpr const char* kConsentStateKey = "ConsentState";

  /// Raised once per run when the consent flow has an answer, is not needed, or was given up
  /// (the service never loaded: ads go on without consent). The facade starts mediation here.
  static inline engine::Event<> OnInitialized;
  /// Raised after the SDKs were told a new decision (also the first one, before OnInitialized).
  static inline engine::Event<const ConsentDecision&> OnConsentChanged;
  /// The facade's background-ads switch: the form being up pauses app-open ads on resume, and
  /// every answer (or load error) resumes them through the facade's 2-second routine.
  static inline engine::Event<> OnPauseBackgroundAds;
  static inline engine::Event<> OnResumeBackgroundAds;

  engine::Handle<ZT_InMobiChoice> inMobiChoice;
  EEARegionStatus Region = EEARegionStatus::Unknown;

  /// Starts the consent flow; run once by the facade (a repeated call does nothing).
  void Initialize();
  /// Asks the consent component to show its form again.
  void ShowConsent();
  /// The service's TCF string; none without a consent component or an answer.
  std::optional<std::string> GetTCFString() const;
  /// True when the consent component exists and the service reported that GDPR applies.
  bool IsConsentRequired() const;
  /// The decision last passed to the SDKs; no consent until the service has answered.
  const ConsentDecision& CurrentDecision() const { return decision_; }
  bool HasUserConsent() const { return decision_.hasUserConsent; }
  /// The stored "ConsentState": 1 once the flow was answered or was not required.
  static int StoredConsentState();

  /// Asks the ad service's vendor-configuration endpoint whether the request comes from the
  /// EEA and sets Region. Nothing in the package starts it.
  RoutineId DetectRegionViaGoogleService();
  /// The region answer's reading: "is_request_in_eea_or_unknown" true → InEEA, false →
  /// NotInEEA; a missing key, another type or unreadable text → Unknown (with a log line).
  static EEARegionStatus ParseRegionAnswer(std::string_view body);
  /// Where DetectRegionViaGoogleService asks; tests point it at a local server.
  static inline std::string regionEndpoint = "https://adservice.google.com/getconfig/pubvendors";

  void OnDestroy() override;

 private:
  friend class ZT_InMobiChoice;
  void OnConsentInitialized();
  /// Reads the service's answer, tells the SDKs when it changed, and raises OnConsentChanged.
  void RefreshDecision(bool force);
  engine::Routine DetectRegionRoutine();

  bool started_ = false;
  bool raised_ = false;
  engine::SubscriptionId choiceSub_ = 0;
  ConsentDecision decision_;
  bool decisionSent_ = false;
};

/// Empty placeholder kept for scenes that carry it.
class ZT_GoogleChoice : public engine::Component {};

}  // namespace VelmarGames::Zentabi

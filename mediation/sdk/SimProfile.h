#pragma once
// Profiles of the simulated SDKs: what the networks, the consent service and the analytics
// service do, as JSON records. Named presets live at resource path "Mediation/Profiles/<name>".
//
// A network profile may carry an "AllFormats" object; it is applied to every format before the
// format's own keys, so a preset only writes what differs. Rates are chances in [0, 1] drawn
// from the SDK's own seeded generator; the scripted outcome lists are consumed first, one entry
// per load (or show, or rewarded view), before any draw.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelmarGames::Zentabi::Sdk {

/// How one load ends. "NoAnswer" never calls back.
enum class LoadOutcome : int32_t {
  Fill = 0,
  NoFill,
  NetworkError,
  Timeout,
  InvalidRequest,
  Internal,
  NoAnswer
};
std::optional<LoadOutcome> ParseLoadOutcome(std::string_view name);
std::string_view LoadOutcomeName(LoadOutcome outcome);

struct FormatProfile {
  float FillRate = 1;                     // chance a load fills
  float LoadLatency = 0.5f;               // seconds of real time until the load answers
  float LoadLatencyJitter = 0;            // plus up to this many seconds, drawn
  std::string FailureOutcome = "NoFill";  // how a load that does not fill ends
  std::string FailureMessage;             // replaces the SDK's own text when set
  std::vector<std::string> LoadOutcomes;  // scripted: LoadOutcome names
  float ShowFailRate = 0;                 // chance a ready ad fails to show
  std::string ShowFailureMessage;
  std::vector<std::string> ShowOutcomes;  // scripted: "Show" or "Fail"
  float DisplayLatency = 0.1f;            // seconds from the show call to the display
  float AdDuration = 5;                   // seconds a full-screen ad is up when watched through
  float SkipAfter = 2;                    // seconds until a skipping user closes a rewarded ad
  float CompletionRate = 1;               // chance a rewarded view is watched to the end
  std::vector<std::string> ViewOutcomes;  // scripted: "Complete" or "Skip"
  float ClickRate = 0;                    // chance the user clicks a shown ad
  double Revenue = 0.001;                 // per impression, in USD
  float ExpirySeconds = 0;                // a loaded ad stops being showable after this; 0 never
  std::string RewardLabel = "coins";
  int32_t RewardAmount = 1;

  template <class V>
  void Fields(V& v) {
    v("FillRate", FillRate);
    v("LoadLatency", LoadLatency);
    v("LoadLatencyJitter", LoadLatencyJitter);
    v("FailureOutcome", FailureOutcome);
    v("FailureMessage", FailureMessage);
    v("LoadOutcomes", LoadOutcomes);
    v("ShowFailRate", ShowFailRate);
    v("ShowFailureMessage", ShowFailureMessage);
    v("ShowOutcomes", ShowOutcomes);
    v("DisplayLatency", DisplayLatency);
    v("AdDuration", AdDuration);
    v("SkipAfter", SkipAfter);
    v("CompletionRate", CompletionRate);
    v("ViewOutcomes", ViewOutcomes);
    v("ClickRate", ClickRate);
    v("Revenue", Revenue);
    v("ExpirySeconds", ExpirySeconds);
    v("RewardLabel", RewardLabel);
    v("RewardAmount", RewardAmount);
  }
};

/// Ways real ad SDKs have been seen to misbehave; each is off unless switched on.
struct Misbehaviour {
  bool DuplicateRewardAndClose = false;  // reward and close callbacks arrive twice
  bool RewardAfterClose = false;         // the reward arrives after the close
  bool CloseWithoutReward = false;       // a watched rewarded ad closes without a reward
  bool LateLoadAfterDestroy = false;     // destroying an ad does not cancel its pending load
  bool LateAfterPause = false;           // callbacks due during a pause arrive after the resume
  float LateAfterResumeSeconds = 1;      // ... this long after it

  template <class V>
  void Fields(V& v) {
    v("DuplicateRewardAndClose", DuplicateRewardAndClose);
    v("RewardAfterClose", RewardAfterClose);
    v("CloseWithoutReward", CloseWithoutReward);
    v("LateLoadAfterDestroy", LateLoadAfterDestroy);
    v("LateAfterPause", LateAfterPause);
    v("LateAfterResumeSeconds", LateAfterResumeSeconds);
  }
};

struct NetworkProfile {
  std::string NetworkName = "simnet";  // the network name the SDK reports for a served ad
  float InitLatency = 0.2f;
  bool InitNeverCompletes = false;
  bool InitFails = false;     // the direct network reports itself not ready
  float TimeoutSeconds = 30;  // when a "Timeout" load answers
  /// The simulated user closes each full-screen ad through its panel's button, after the ad's
  /// length (a skipped rewarded view: after SkipAfter); off, an ad waits for a person's click.
  bool Autoplay = true;
  FormatProfile AppOpen, Banner, Mrec, Interstitial, Rewarded;
  Sdk::Misbehaviour Misbehaviour;

  template <class V>
  void Fields(V& v) {
    v("NetworkName", NetworkName);
    v("InitLatency", InitLatency);
    v("InitNeverCompletes", InitNeverCompletes);
    v("InitFails", InitFails);
    v("TimeoutSeconds", TimeoutSeconds);
    v("Autoplay", Autoplay);
    v("AppOpen", AppOpen);
    v("Banner", Banner);
    v("Mrec", Mrec);
    v("Interstitial", Interstitial);
    v("Rewarded", Rewarded);
    v("Misbehaviour", Misbehaviour);
  }
};

struct ConsentProfile {
  std::string Region = "Other";  // "EEA" (the form is required), "CCPA" or "Other"
  float LoadLatency = 0.3f;
  int32_t FailedStarts = 0;  // the first this many starts fail to load; -1: every start
  std::string LoadErrorMessage = "consent service unreachable";
  float ShowLatency = 0.2f;           // from the load to the form on screen
  std::string Answer = "AcceptAll";   // "AcceptAll", "RejectAll", "Custom", "NoAnswer"
  std::string AnswerOnReshow;         // the answer to a re-shown form; empty: Answer
  std::vector<bool> PurposeConsents;  // "Custom": per purpose from 1, missing is false
  bool NonIabAccepted = false;        // "Custom": non-IAB vendors
  float AnswerDelay = 1;              // seconds the user takes to answer
  bool CcpaOptOut = false;            // region "CCPA": the user opts out of sale
  bool LateAfterPause = false;
  float LateAfterResumeSeconds = 1;

  template <class V>
  void Fields(V& v) {
    v("Region", Region);
    v("LoadLatency", LoadLatency);
    v("FailedStarts", FailedStarts);
    v("LoadErrorMessage", LoadErrorMessage);
    v("ShowLatency", ShowLatency);
    v("Answer", Answer);
    v("AnswerOnReshow", AnswerOnReshow);
    v("PurposeConsents", PurposeConsents);
    v("NonIabAccepted", NonIabAccepted);
    v("AnswerDelay", AnswerDelay);
    v("CcpaOptOut", CcpaOptOut);
    v("LateAfterPause", LateAfterPause);
    v("LateAfterResumeSeconds", LateAfterResumeSeconds);
  }
};

struct AnalyticsProfile {
  std::string EventsFile = "analytics_events.jsonl";  // a file name in the data folder
  bool KeepEventsInMemory = true;
  int32_t TrackingAnswer = 1;  // 0 not determined, 1 authorized, 2 denied, 3 restricted
  float TrackingLatency = 0.5f;

  template <class V>
  void Fields(V& v) {
    v("EventsFile", EventsFile);
    v("KeepEventsInMemory", KeepEventsInMemory);
    v("TrackingAnswer", TrackingAnswer);
    v("TrackingLatency", TrackingLatency);
  }
};

/// Everything one "--ad-profile NAME" selects.
struct AdProfile {
  std::string Name;
  uint32_t Seed = 1;
  NetworkProfile Mediation, Direct;
  ConsentProfile Consent;
  AnalyticsProfile Analytics;

  template <class V>
  void Fields(V& v) {
    v("Name", Name);
    v("Seed", Seed);
    v("Mediation", Mediation);
    v("Direct", Direct);
    v("Consent", Consent);
    v("Analytics", Analytics);
  }
};

inline constexpr const char* kProfilesResourceFolder = "Mediation/Profiles";
inline constexpr const char* kDefaultProfileName = "default";

/// Brings every value into range and drops unknown names, with a warning naming the profile and
/// the field for each change. `where` names the profile in those lines.
void ValidateProfile(AdProfile& profile, std::string_view where);
void ValidateNetworkProfile(NetworkProfile& profile, std::string_view where);
void ValidateConsentProfile(ConsentProfile& profile, std::string_view where);
void ValidateAnalyticsProfile(AnalyticsProfile& profile, std::string_view where);

/// Reads a profile from JSON text with the "AllFormats" rule; none (with a line saying why) when
/// the text is not a profile.
std::optional<AdProfile> ParseAdProfile(std::string_view text, std::string_view where);
/// The preset of that name; none (with a warning naming it and the known presets) when the name
/// is not a plain preset name, or the preset is missing or damaged.
std::optional<AdProfile> LoadAdProfile(std::string_view name);
/// The named preset, else "default" (after the warning), else the built-in values.
AdProfile LoadAdProfileOrDefault(std::string_view name);
/// Names of the shipped presets, sorted.
std::vector<std::string> AvailableAdProfiles();

}  // namespace VelmarGames::Zentabi::Sdk

/*
 * Plays a consent service through timed steps: loading, showing a form, and taking the answer the
 * profile scripts. Start posts either a load error or a successful load, which opens the form by
 * itself where GDPR applies and no answer is stored. ShowForm and ApplyAnswer then carry the
 * answer into the preferences and out to the listeners through Emit. GetTCString and CurrentAnswer
 * read the preferences, not members, so an answer from an earlier run is there before Start.
 */
#include "mediation/sdk/SimConsent.h"

#include <engine/log.h>
#include <engine/prefs.h>

#include <algorithm>

#include "mediation/sdk/SimListeners.h"

namespace VelmarGames::Zentabi::Sdk {
namespace {

constexpr const char* kLog = "Simulated consent SDK: ";

// The form of a publisher code: "p-" and at least two letters, digits, '-' or '_'.
bool IsPublisherCode(const std::string& code) {
  // "p-ab" is the shortest code that passes, at 4 characters; the upper limit is 64. The unsigned
  // char cast below matters because isalnum is undefined for negative char values.
  if (code.size() < 4 || code.size() > 64 || code.compare(0, 2, "p-") != 0) return false;
  return std::all_of(code.begin() + 2, code.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
  });
}

}  // namespace

SimConsent::SimConsent(SdkClock& clock, ConsentProfile profile)
    : clock_(clock), profile_(std::move(profile)), group_(clock.NewGroup()) {
  ValidateConsentProfile(profile_, "consent");
}

SimConsent::~SimConsent() {
  // The posted steps capture this, so none may run after destruction.
  clock_.CancelGroup(group_);
}

std::string SimConsent::EncodeTcString(const std::vector<bool>& purposes) {
  std::string out = "SIMTC1.";
  // The digit count is fixed: purposes missing from a short vector are written as 0, and extra
  // ones are ignored.
  for (size_t i = 0; i < kConsentPurposeCount; ++i)
    out += i < purposes.size() && purposes[i] ? '1' : '0';
  return out;
}

std::vector<bool> SimConsent::DecodeTcString(const std::string& text) {
  std::vector<bool> out(kConsentPurposeCount, false);
  const std::string prefix = "SIMTC1.";
  // Text with another prefix reads as no consent at all. Past the prefix, only '1' grants a
  // purpose, and digits missing from a short string leave theirs refused.
  if (text.compare(0, prefix.size(), prefix) != 0) return out;
  for (size_t i = 0; i < kConsentPurposeCount && prefix.size() + i < text.size(); ++i)
    out[i] = text[prefix.size() + i] == '1';
  return out;
}

void SimConsent::Post(double delay, std::function<void()> fn) {
  clock_.Schedule(delay, std::move(fn),
                  {group_, profile_.LateAfterPause, profile_.LateAfterResumeSeconds});
}

template <class F>
void SimConsent::Emit(F&& call) {
  detail::CallLiveListeners(
      listeners_, [](const Listener&) { return true; }, [this] { ++dropped_; }, call);
}

SimConsent::ListenerId SimConsent::AddListener(ConsentCallbacks callbacks, Liveness alive) {
  // Ids count up from 1 and are not reused after a removal, so a stale id cannot remove a newer
  // listener.
  listeners_.push_back({++lastListener_, std::move(callbacks), std::move(alive)});
  return lastListener_;
}

void SimConsent::RemoveListener(ListenerId id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

void SimConsent::Start(const std::string& publisherCode) {
  if (loading_) return;  // the running start answers
  // Counts starts with a malformed code too, but not calls ignored while one is loading.
  ++starts_;
  loading_ = true;
  auto fail = [this](std::string message) {
    Post(profile_.LoadLatency, [this, message = std::move(message)] {
      // Cleared before the listeners hear of the failure, so one of them can call Start again from
      // inside onLoadError.
      loading_ = false;
      Emit([&](const ConsentCallbacks& cb) {
        if (cb.onLoadError) cb.onLoadError(message);
      });
    });
  };
  if (!IsPublisherCode(publisherCode)) {
    engine::LogWarning(std::string(kLog) + "publisher code " + Redacted(publisherCode) +
                       " is not of the form p-XXXX");
    fail("Invalid publisher code");
    return;
  }
  // With FailedStarts at 2, starts 1 and 2 fail and the third loads; a negative value makes each
  // start fail.
  if (profile_.FailedStarts < 0 || starts_ <= profile_.FailedStarts) {
    fail(profile_.LoadErrorMessage);
    return;
  }
  Post(profile_.LoadLatency, [this] {
    loading_ = false;
    loaded_ = true;
    ConsentPing ping{profile_.Region == "EEA", true, profile_.Region};
    Emit([&](const ConsentCallbacks& cb) {
      if (cb.onFormLoaded) cb.onFormLoaded(ping);
    });
    if (ping.gdprApplies && !engine::PlayerPrefs::HasKey(kStoredTcKey)) ShowForm(profile_.Answer);
    // This region shows no form: the profile's choice is stored and announced after ShowLatency on
    // each load. An opt-out gives "1YYN", otherwise the string is "1YNN".
    if (profile_.Region == "CCPA") {
      Post(profile_.ShowLatency, [this] {
        bool optOut = profile_.CcpaOptOut;
        engine::PlayerPrefs::SetInt(kStoredCcpaKey, optOut ? 1 : 0);
        CcpaConsent c{std::string("1Y") + (optOut ? "Y" : "N") + "N", optOut};
        Emit([&](const ConsentCallbacks& cb) {
          if (cb.onCcpaConsent) cb.onCcpaConsent(c);
        });
      });
    }
  });
}

void SimConsent::ShowForm(const std::string& answer) {
  // Set before the show delay, so a ForceShow during that wait is ignored. With "NoAnswer" it
  // stays set, and later ForceShow calls do nothing either.
  formUp_ = true;
  Post(profile_.ShowLatency, [this, answer] {
    Emit([&](const ConsentCallbacks& cb) {
      if (cb.onFormShown) cb.onFormShown();
    });
    if (answer == "NoAnswer") return;  // the form stays up
    Post(profile_.AnswerDelay, [this, answer] { ApplyAnswer(answer); });
  });
}

void SimConsent::ApplyAnswer(const std::string& answer) {
  formUp_ = false;
  // "AcceptAll" grants all purposes and "Custom" copies the profile's list, with missing entries
  // refused; another answer refuses everything.
  std::vector<bool> purposes(kConsentPurposeCount, answer == "AcceptAll");
  bool nonIab = answer == "AcceptAll";
  if (answer == "Custom") {
    for (size_t i = 0; i < kConsentPurposeCount; ++i)
      purposes[i] = i < profile_.PurposeConsents.size() && profile_.PurposeConsents[i];
    nonIab = profile_.NonIabAccepted;
  }
  std::string tc = EncodeTcString(purposes);
  // Stored before the callbacks, so a listener that calls GetTCString or CurrentAnswer already
  // sees the new answer.
  engine::PlayerPrefs::SetString(kStoredTcKey, tc);
  engine::PlayerPrefs::SetInt(kStoredNonIabKey, nonIab ? 1 : 0);
  IabConsent iab{tc, purposes};
  Emit([&](const ConsentCallbacks& cb) {
    if (cb.onIabConsent) cb.onIabConsent(iab);
  });
  Emit([&](const ConsentCallbacks& cb) {
    if (cb.onNonIabConsent) cb.onNonIabConsent(NonIabConsent{nonIab});
  });
  AdditionalConsent ac{std::string("SIMAC1.") + (nonIab ? "1" : "0"), nonIab};
  Emit([&](const ConsentCallbacks& cb) {
    if (cb.onAdditionalConsent) cb.onAdditionalConsent(ac);
  });
}

void SimConsent::ForceShow() {
  if (!loaded_) {
    engine::LogWarning(std::string(kLog) + "the form cannot be shown before the service loads");
    return;
  }
  if (formUp_) return;
  // A stored answer does not prevent this form, and answering it overwrites what was stored.
  ShowForm(profile_.AnswerOnReshow.empty() ? profile_.Answer : profile_.AnswerOnReshow);
}

std::optional<std::string> SimConsent::GetTCString() const {
  if (!engine::PlayerPrefs::HasKey(kStoredTcKey)) return std::nullopt;
  return engine::PlayerPrefs::GetString(kStoredTcKey);
}

ConsentAnswer SimConsent::CurrentAnswer() const {
  ConsentAnswer a;
  a.gdprApplies = profile_.Region == "EEA";
  if (auto tc = GetTCString()) {
    a.answered = true;
    a.tcString = *tc;
    a.purposeConsents = DecodeTcString(*tc);
    a.nonIabAccepted = engine::PlayerPrefs::GetInt(kStoredNonIabKey, 0) == 1;
  }
  if (engine::PlayerPrefs::HasKey(kStoredCcpaKey))
    a.ccpaOptedOut = engine::PlayerPrefs::GetInt(kStoredCcpaKey, 0) == 1;
  return a;
}

}  // namespace VelmarGames::Zentabi::Sdk

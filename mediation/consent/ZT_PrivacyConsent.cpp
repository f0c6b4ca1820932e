/*
 * Runs the consent flow and turns its outcome into the decision given to the ad and analytics
 * services. ZT_PrivacyConsent subscribes to ZT_InMobiChoice and then starts it; that component
 * listens to the consent service, retries failed starts and calls RefreshDecision when it learns
 * something. Once the flow is answered, not required or given up, it raises its event, and
 * ZT_PrivacyConsent sends the decision before raising its own. The region query at the end stands
 * apart: it fills Region and has no part in the decision.
 */
#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/facade/ZTLog.h"

#include <engine/json_record.h>
#include <engine/net.h>
#include <engine/prefs.h>

#include <string>

#include "mediation/sdk/SdkServices.h"
#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

using Shared::SharedUtils;

using ztlog::Info;
constexpr auto Warn = ztlog::Warning;
using ztlog::Error;

const char* TrueFalse(bool b) {
  return b ? "True" : "False";
}

std::string PingText(const Sdk::ConsentPing& ping) {
  return std::string("gdprApplies: ") + TrueFalse(ping.gdprApplies) +
         ", formLoaded: " + TrueFalse(ping.formLoaded) + ", region: " + ping.region;
}

constexpr const char* kRegionError =
    "Region Status : Validate EEA region status via Google service error: ";

}  // namespace

// A value outside the enum also reads as "Unknown".
const char* EEARegionStatusName(EEARegionStatus status) {
  switch (status) {
    case EEARegionStatus::InEEA:
      return "InEEA";
    case EEARegionStatus::NotInEEA:
      return "NotInEEA";
    default:
      return "Unknown";
  }
}

// Here known means that the service has loaded, not that the user has answered. Under GDPR a form
// still open gives no consent and do-not-sell; outside GDPR a missing CCPA answer counts as no
// opt-out, so consent is true and do-not-sell false.
ConsentDecision DecideConsent(bool serviceLoaded, const Sdk::ConsentAnswer& answer) {
  ConsentDecision d;
  if (!serviceLoaded) return d;  // nothing is known: no consent
  d.known = true;
  d.gdprApplies = answer.gdprApplies;
  bool optedOut = answer.ccpaOptedOut.value_or(false);
  if (answer.gdprApplies)
    d.hasUserConsent = answer.answered && answer.AllPurposesAccepted() && !optedOut;
  else
    d.hasUserConsent = !optedOut;
  // An opt-out already rules out consent in both branches above, so doNotSell comes out as the
  // opposite of hasUserConsent.
  d.doNotSell = optedOut || !d.hasUserConsent;
  return d;
}

// ---------------------------------------------------------------- ZT_InMobiChoice

void ZT_InMobiChoice::Init() {
  // A non-zero listener_ marks a flow already started and givenUp_ one that has ended without a
  // service; neither is started again.
  if (listener_ != 0 || givenUp_) return;
  Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent();
  if (!sdk) {
    Error("InMobi: no consent service is installed; ads go on without consent.");
    givenUp_ = true;
    OnConsentInitialized();
    return;
  }
  engine::Handle<ZT_InMobiChoice> self(this);
  Sdk::ConsentCallbacks cb;
  cb.onFormLoaded = [self](const Sdk::ConsentPing& ping) {
    if (auto* c = self.Get()) c->OnFormLoaded(ping);
  };
  cb.onFormShown = [self] {
    if (self) Info("InMobi: Consent from shown.");
  };
  cb.onLoadError = [self](const std::string& message) {
    if (auto* c = self.Get()) c->OnLoadError(message);
  };
  cb.onIabConsent = [self](const Sdk::IabConsent&) {
    if (auto* c = self.Get())
      c->OnAnswer("InMobi: Consent form received IAB Vendor consent.", true);
  };
  cb.onNonIabConsent = [self](const Sdk::NonIabConsent&) {
    if (auto* c = self.Get())
      c->OnAnswer("InMobi: Consent form received Non-IAB Vendor consent.", true);
  };
  cb.onAdditionalConsent = [self](const Sdk::AdditionalConsent&) {
    if (auto* c = self.Get())
      c->OnAnswer("InMobi: Consent form received additional consent.", true);
  };
  // A CCPA answer is stored and refreshes the decision but does not complete the flow, hence the
  // false; the three answers above do complete it.
  cb.onCcpaConsent = [self](const Sdk::CcpaConsent&) {
    if (auto* c = self.Get()) c->OnAnswer("InMobi: Consent form received CCPA consent.", false);
  };
  // The listener is registered before the start, so a notification sent during Start is not
  // missed.
  listener_ = sdk->AddListener(std::move(cb), life_.Watch());
  StartService();
}

void ZT_InMobiChoice::StartService() {
  Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent();
  if (!sdk) return;
  const std::string code = ZTSettings::GetConsentPublisherCode();
  // Counts starts, not failures; OnLoadError derives both the waiting time and the limit from it.
  ++attempts_;
  // The publisher code identifies the account: only a redacted form reaches the log.
  Info("InMobi: Initializing Consent form with pCode: " + Sdk::Redacted(code));
  sdk->Start(code);
}

engine::Routine ZT_InMobiChoice::RetryStart(float seconds) {
  // Waits in real time, so a slowed game clock, such as the one ZT_AppTracking sets behind its
  // popup, does not stretch the delay.
  co_await engine::WaitForSecondsRealtime{seconds};
  // Cleared before the new start, because OnLoadError schedules a retry only while this is 0. Left
  // set, the next failure would schedule nothing and the flow would stall.
  retry_ = 0;
  StartService();
}

void ZT_InMobiChoice::OnFormLoaded(const Sdk::ConsentPing& ping) {
  Info("InMobi: Consent from loaded | " + PingText(ping));
  // Both fields must be set before RefreshDecision runs, since it reads them through ServiceLoaded
  // and IsConsentRequired.
  loaded_ = true;
  isConsentRequired = ping.gdprApplies;
  auto* owner = GetComponent<ZT_PrivacyConsent>();
  // With GDPR in force and no stored answer the flow stays open here, and OnAnswer completes it
  // later. Otherwise the state is stored as 1 and the flow completes at once. After a give-up, a
  // late load still refreshes the decision, but OnInitialized is not raised again.
  if (ping.gdprApplies && ZT_PrivacyConsent::StoredConsentState() != 1) {
    if (owner) owner->RefreshDecision(false);  // still no consent while the form is up
    return;
  }
  engine::PlayerPrefs::SetInt(ZT_PrivacyConsent::kConsentStateKey, 1);
  if (owner) owner->RefreshDecision(false);
  OnConsentInitialized();
}

void ZT_InMobiChoice::OnLoadError(const std::string& message) {
  Error("InMobi: Consent from failed to load. Error: " + message);
  // Raised ahead of the checks, so background ads resume even on a late error that changes nothing
  // else.
  ZT_PrivacyConsent::OnResumeBackgroundAds.Invoke();
  if (loaded_ || initialized) return;  // a late error changes nothing once the flow went on
  if (attempts_ < kStartAttempts) {
    // The shift doubles the delay per attempt: the first failure waits 2 * 1 = 2 seconds, the
    // second 2 * 2 = 4, and the third reaches kStartAttempts and gives up. The check on retry_
    // keeps two errors in a row from scheduling two starts.
    float wait = kStartRetryDelay * static_cast<float>(1 << (attempts_ - 1));
    if (retry_ == 0) retry_ = StartCoroutine(RetryStart(wait));
    return;
  }
  givenUp_ = true;
  Error("InMobi: the consent service did not load after " + std::to_string(attempts_) +
        " attempts; ads go on without consent.");
  OnConsentInitialized();
}

// The order matters: the state is stored and the decision refreshed before the flow is reported
// complete, and background ads resume only after that.
void ZT_InMobiChoice::OnAnswer(std::string_view logLine, bool initializes) {
  engine::PlayerPrefs::SetInt(ZT_PrivacyConsent::kConsentStateKey, 1);
  if (auto* owner = GetComponent<ZT_PrivacyConsent>()) owner->RefreshDecision(false);
  if (initializes) OnConsentInitialized();
  ZT_PrivacyConsent::OnResumeBackgroundAds.Invoke();
  Info(logLine);
}

void ZT_InMobiChoice::OnConsentInitialized() {
  if (initialized) return;
  // Set before the event is raised, because the subscriber in ZT_PrivacyConsent checks this flag
  // to tell whether its own component has finished.
  initialized = true;
  OnInitialized.Invoke();
}

void ZT_InMobiChoice::ForceShow() {
  Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent();
  if (!sdk || !loaded_) {
    // No answer would come to clear the pause, so background ads are left alone.
    Warn("InMobi: the consent form cannot be shown before the consent service has loaded.");
    return;
  }
  // The pause comes before the form, so that the resume raised by an answer follows it and is not
  // undone.
  ZT_PrivacyConsent::OnPauseBackgroundAds.Invoke();
  sdk->ForceShow();
}

std::optional<std::string> ZT_InMobiChoice::GetTCString() const {
  Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent();
  return sdk ? sdk->GetTCString() : std::nullopt;
}

void ZT_InMobiChoice::OnDestroy() {
  if (listener_ != 0)
    if (Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent()) sdk->RemoveListener(listener_);
  // The service may already be gone by now, so the id is cleared whether or not the listener could
  // be removed.
  listener_ = 0;
  life_.Expire();
}

// ---------------------------------------------------------------- ZT_PrivacyConsent

int ZT_PrivacyConsent::StoredConsentState() {
  if (!engine::PlayerPrefs::HasKey(kConsentStateKey)) return 0;
  // Reads strictly: an absent key, 0 or any value other than 1 counts as not answered.
  int v = engine::PlayerPrefs::GetInt(kConsentStateKey, -1);
  return v == 1 ? 1 : 0;
}

void ZT_PrivacyConsent::Initialize() {
  if (started_) {
    Warn("Privacy consent is already initializing; the second start is ignored.");
    return;
  }
  started_ = true;
  Info("Initializing Privacy consent form !");
  // Leaves the key holding 0 or 1 before the flow starts; a stored 5, for example, is reset to 0.
  if (!engine::PlayerPrefs::HasKey(kConsentStateKey)) {
    engine::PlayerPrefs::SetInt(kConsentStateKey, 0);
  } else {
    int v = engine::PlayerPrefs::GetInt(kConsentStateKey, -1);
    if (v != 0 && v != 1) {
      // An answer that cannot be read counts as none: the form is asked again.
      Warn("Stored \"ConsentState\" holds an unreadable value; the consent flow starts over.");
      engine::PlayerPrefs::SetInt(kConsentStateKey, 0);
    }
  }

  // A component already on the object is reused, and one is added only if there is none.
  ZT_InMobiChoice* choice = gameObject().GetComponent<ZT_InMobiChoice>();
  if (!choice) choice = gameObject().AddComponent<ZT_InMobiChoice>();
  inMobiChoice = choice;
  engine::Handle<ZT_PrivacyConsent> self(this);
  choiceSub_ = ZT_InMobiChoice::OnInitialized.Subscribe([self] {
    // The event is shared by every consent component: each answers only for its own.
    auto* p = self.Get();
    if (p && p->inMobiChoice && p->inMobiChoice->initialized) p->OnConsentInitialized();
  });
  // Has to come last: without a consent service Init gives up and raises OnInitialized before it
  // returns, and by then inMobiChoice and the subscription must be in place.
  choice->Init();
}

void ZT_PrivacyConsent::OnConsentInitialized() {
  // One completion is enough, so the subscription ends here; raised_ also guards against a second
  // call.
  if (choiceSub_ != 0) ZT_InMobiChoice::OnInitialized.Unsubscribe(choiceSub_);
  choiceSub_ = 0;
  if (raised_) return;
  raised_ = true;
  Info("Privacy consent has been initialized current status is: " +
       std::to_string(StoredConsentState()));
  // The networks hear the decision before the facade starts any of them.
  RefreshDecision(true);
  OnInitialized.Invoke();
}

// Without force an unchanged decision is dropped. With force it is sent to the services again, but
// OnConsentChanged is still raised only on a change.
void ZT_PrivacyConsent::RefreshDecision(bool force) {
  ZT_InMobiChoice* choice = inMobiChoice.Get();
  Sdk::ConsentSdk* sdk = Sdk::SdkServices::Consent();
  Sdk::ConsentAnswer answer = sdk ? sdk->CurrentAnswer() : Sdk::ConsentAnswer{};
  // The loaded notification can only switch GDPR on: if either it or the current answer says that
  // GDPR applies, the stricter rule is used.
  if (choice && choice->IsConsentRequired()) answer.gdprApplies = true;
  ConsentDecision d = DecideConsent(choice && choice->ServiceLoaded(), answer);
  // decisionSent_ makes the first decision count as a change even when it equals the defaults, as
  // it does after a give-up, so the services still hear "no consent".
  bool changed = !decisionSent_ || d != decision_;
  if (!changed && !force) return;
  // Stored before the event is raised, so a listener calling CurrentDecision or HasUserConsent
  // sees the new values.
  decision_ = d;
  decisionSent_ = true;
  if (auto* m = Sdk::SdkServices::Mediation()) {
    m->SetHasUserConsent(d.hasUserConsent);
    m->SetDoNotSell(d.doNotSell);
  }
  if (auto* a = Sdk::SdkServices::Analytics()) a->SetConsent(d.hasUserConsent);
  if (changed) {
    Info(std::string("Consent for the networks: user consent ") + TrueFalse(d.hasUserConsent) +
         ", do not sell " + TrueFalse(d.doNotSell));
    OnConsentChanged.Invoke(d);
  }
}

void ZT_PrivacyConsent::ShowConsent() {
  if (auto* c = inMobiChoice.Get())
    c->ForceShow();
  else
    Warn("The consent form cannot be shown: the consent flow has not started.");
}

std::optional<std::string> ZT_PrivacyConsent::GetTCFString() const {
  if (auto* c = inMobiChoice.Get()) return c->GetTCString();
  return std::nullopt;
}

bool ZT_PrivacyConsent::IsConsentRequired() const {
  auto* c = inMobiChoice.Get();
  return c && c->IsConsentRequired();
}

void ZT_PrivacyConsent::OnDestroy() {
  if (choiceSub_ != 0) ZT_InMobiChoice::OnInitialized.Unsubscribe(choiceSub_);
  choiceSub_ = 0;
}

// ---------------------------------------------------------------- region query

EEARegionStatus ZT_PrivacyConsent::ParseRegionAnswer(std::string_view body) {
  // The last argument turns parse exceptions off; unreadable text comes back as a discarded value,
  // which the next check catches.
  engine::json::Json j = engine::json::Json::parse(body.begin(), body.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Error(std::string(kRegionError) + "the answer is not a JSON object");
    return EEARegionStatus::Unknown;
  }
  auto it = j.find("is_request_in_eea_or_unknown");
  // A missing or null key gives Unknown without a log line, as for the body {}; a value of another
  // type, such as the text "true", is logged as an error.
  if (it == j.end() || it->is_null()) return EEARegionStatus::Unknown;
  if (!it->is_boolean()) {
    Error(std::string(kRegionError) + "\"is_request_in_eea_or_unknown\" is not a boolean");
    return EEARegionStatus::Unknown;
  }
  return it->get<bool>() ? EEARegionStatus::InEEA : EEARegionStatus::NotInEEA;
}

engine::Component::RoutineId ZT_PrivacyConsent::DetectRegionViaGoogleService() {
  return StartCoroutine(DetectRegionRoutine());
}

engine::Routine ZT_PrivacyConsent::DetectRegionRoutine() {
  auto req = engine::WebRequest::Get(regionEndpoint);
  // A request that could not be sent is not waited for. Both failure paths reset Region, so the
  // result of an earlier query does not linger.
  if (!req->Send(world())) {
    SharedUtils::ShowMessage_ZT(std::string(kRegionError) + req->error());
    Region = EEARegionStatus::Unknown;
    co_return;
  }
  co_await req->Wait();
  if (req->result() != engine::WebResult::Success) {
    SharedUtils::ShowMessage_ZT(std::string(kRegionError) + req->error());
    Region = EEARegionStatus::Unknown;
    co_return;
  }
  Region = ParseRegionAnswer(req->text());
  Info(std::string("Region Status : ") + EEARegionStatusName(Region));
}

}  // namespace VelmarGames::Zentabi

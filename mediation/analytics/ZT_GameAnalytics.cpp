/*
 * Turns the game's calls into events for the analytics service and logs the gameplay and ad
 * events. The generic events and the ad format events go out through Design, which warns once when
 * no service is installed; progression, resource and VelmarAd events look the service up
 * themselves and only log when there is none. Awake ties the component to the consent event,
 * Initialize hands the known consent to the service before starting it and then issues the
 * start-up events, and OnDestroy ends the subscription.
 */
#include "mediation/analytics/ZT_GameAnalytics.h"
#include "mediation/facade/ZTLog.h"

#include <engine/prefab.h>
#include <engine/prefs.h>
#include <engine/resources.h>
#include <engine/world.h>

#include <sstream>
#include <string>

#include "mediation/consent/ZT_PrivacyConsent.h"
#include "mediation/sdk/SdkServices.h"

namespace VelmarGames::Zentabi {
namespace {

using ztlog::Info;
constexpr auto Warn = ztlog::Warning;

// Uses the stream's default precision of six significant digits, so 0.5 gives "0.5" and 1234567
// gives "1.23457e+06". Only the log text is rounded this way; ResourceEvent passes the float
// itself to the service.
std::string AmountText(float amount) {
  std::ostringstream s;
  s << amount;
  return s.str();
}

// The default branch is what names Loaded, so an action added to the enum later would also be
// logged as "Loaded" until it gets a case of its own.
const char* ActionName(Sdk::AdAction action) {
  switch (action) {
    case Sdk::AdAction::Show:
      return "Show";
    case Sdk::AdAction::FailedShow:
      return "FailedShow";
    case Sdk::AdAction::Clicked:
      return "Clicked";
    default:
      return "Loaded";
  }
}

}  // namespace

// The consent event is static and can outlive this component, so the callback holds a Handle and
// does nothing once the component is gone. The event reports changes only; a decision made earlier
// is read in Initialize.
void ZT_GameAnalytics::Awake() {
  engine::Handle<ZT_GameAnalytics> self(this);
  consentSub_ = ZT_PrivacyConsent::OnConsentChanged.Subscribe([self](const ConsentDecision& d) {
    if (auto* a = self.Get()) a->SetConsent(d.hasUserConsent);
  });
}

void ZT_GameAnalytics::OnDestroy() {
  // An id of 0 means no subscription, as when the object goes away before Awake has stored one.
  if (consentSub_ != 0) ZT_PrivacyConsent::OnConsentChanged.Unsubscribe(consentSub_);
  consentSub_ = 0;
}

void ZT_GameAnalytics::Initialize() {
  if (initialized_) return;
  Info("Initializing GameAnalytics");
  // The SDK's settings object lives under the adapter; its keys come from the mediation settings.
  if (!settingsObject_) {
    // A settings resource is preferred; if it does not exist or yields no object, a bare child
    // object named "GameAnalytics" takes its place.
    engine::GameObject* settings = nullptr;
    if (engine::Resources::Exists(kSettingsResource))
      settings = engine::InstantiateResource(world(), kSettingsResource, &gameObject());
    if (!settings) settings = world().CreateObject("GameAnalytics", &gameObject());
    settingsObject_ = settings;
  }
  Sdk::AnalyticsSdk* sdk = Sdk::SdkServices::Analytics();
  if (!sdk) {
    Warn("GameAnalytics: no analytics service is installed; events are dropped.");
    // Set here so that the Design calls further down do not repeat the warning just given.
    warnedNoSdk_ = true;
  } else {
    // Without a consent component nothing is known, so analytics starts without consent.
    auto* consent = GetComponent<ZT_PrivacyConsent>();
    // Consent goes in before Initialize so that the service starts with the decision known by now.
    // A later decision arrives through the subscription made in Awake.
    sdk->SetConsent(consent ? consent->HasUserConsent() : false);
    sdk->Initialize();
  }
  initialized_ = true;
  // The key is kept in the stored preferences: a start without it issues "first_open" and then
  // "app_start", a start with it only "app_start". Clearing the preferences makes the next start
  // count as the first again.
  if (!engine::PlayerPrefs::HasKey(kFirstOpenKey)) {
    engine::PlayerPrefs::SetInt(kFirstOpenKey, 1);
    Design("first_open");
  }
  Design("app_start");
}

// The service is looked up on each call, so one installed later is used from then on. warnedNoSdk_
// is not reset, which limits the warning to one per component however many events are dropped.
void ZT_GameAnalytics::Design(const std::string& eventId) {
  Sdk::AnalyticsSdk* sdk = Sdk::SdkServices::Analytics();
  if (!sdk) {
    if (!warnedNoSdk_)
      Warn("GameAnalytics: no analytics service is installed; events are dropped.");
    warnedNoSdk_ = true;
    return;
  }
  sdk->DesignEvent(eventId);
}

void ZT_GameAnalytics::GenericDesignEvent(const std::string& eventName) {
  Design(eventName);
  Info("GameAnalytics: Design Event -> Event Name : " + eventName);
}

// The service receives the bare event name, exactly as from GenericDesignEvent. Only the log line
// tells start, complete and fail apart, so the caller's name has to carry that difference.
void ZT_GameAnalytics::GenericProgressionStart(const std::string& eventName) {
  Design(eventName);
  Info("GameAnalytics: Progression Start Event -> Event Name : " + eventName);
}

void ZT_GameAnalytics::GenericProgressionComplete(const std::string& eventName) {
  Design(eventName);
  Info("GameAnalytics: Progression Complete Event -> Event Name : " + eventName);
}

void ZT_GameAnalytics::GenericProgressionFail(const std::string& eventName) {
  Design(eventName);
  Info("GameAnalytics: Progression Fail Event -> Event Name : " + eventName);
}

namespace {

// Shared by start, complete and fail; the line does not name the status, so the three look alike
// in the log.
void ProgressionLine(const std::string& name, int32_t index) {
  Info("GameAnalytics: Progression Event -> Event Name : " + name +
       " | Value : " + std::to_string(index));
}

}  // namespace

// The index is passed as a number here but as text in the two methods below: 5 goes out as 5 on
// start and as "5" on complete or fail. Making the three alike would change what the service
// receives.
void ZT_GameAnalytics::ProgressionStart(const std::string& eventName, int32_t index) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->ProgressionEvent(Sdk::ProgressionStatus::Start, eventName, index);
  ProgressionLine(eventName, index);
}

void ZT_GameAnalytics::ProgressionComplete(const std::string& eventName, int32_t index) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->ProgressionEvent(Sdk::ProgressionStatus::Complete, eventName, std::to_string(index));
  ProgressionLine(eventName, index);
}

void ZT_GameAnalytics::ProgressionFail(const std::string& eventName, int32_t index) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->ProgressionEvent(Sdk::ProgressionStatus::Fail, eventName, std::to_string(index));
  ProgressionLine(eventName, index);
}

namespace {

// The amount is passed on as given and the direction lies in the flow alone: spending 50 is a call
// with 50 and Sink, not with -50.
void ResourceEvent(Sdk::ResourceFlow flow, const std::string& currency, float amount,
                   const std::string& resourceType, const std::string& itemId) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->ResourceEvent(flow, currency, amount, resourceType, itemId);
  Info("GameAnalytics: Resource Event -> Currency : " + currency + " | Amount : " +
       AmountText(amount) + " | Resource Type : " + resourceType + " | Item Id : " + itemId);
}

}  // namespace

void ZT_GameAnalytics::ResourceAddedEvent(const std::string& currency, float amount,
                                          const std::string& resourceType,
                                          const std::string& itemId) {
  ResourceEvent(Sdk::ResourceFlow::Source, currency, amount, resourceType, itemId);
}

void ZT_GameAnalytics::ResourceSpentEvent(const std::string& currency, float amount,
                                          const std::string& resourceType,
                                          const std::string& itemId) {
  ResourceEvent(Sdk::ResourceFlow::Sink, currency, amount, resourceType, itemId);
}

// Builds the event ids from prefix, type and placement. With "banner_" and placement "main",
// "show" sends "banner_show" and then "banner_show_main"; "fail" sends only "banner_fail_main";
// another type such as "load" sends "banner_load_main" and is logged as Loaded.
void ZT_GameAnalytics::AdDesignEvents(std::string_view prefix, AdFormatTail tail,
                                      const std::string& eventType, const std::string& placement) {
  // An empty type would produce an id such as "banner__main" and be logged as a load, so it is
  // refused before anything is sent.
  if (eventType.empty()) {
    Warn(std::string("GameAnalytics: an ad event of \"") + std::string(prefix) +
         "\" without an event type is dropped.");
    return;
  }
  Sdk::AdAction action = Sdk::AdAction::Loaded;
  if (eventType == "show") {
    // Only a show gets this extra event without the placement, which gives one id per ad format
    // across its placements.
    Design(std::string(prefix) + eventType);
    action = Sdk::AdAction::Show;
  } else if (eventType == "fail") {
    action = Sdk::AdAction::FailedShow;
  }
  Design(std::string(prefix) + eventType + "_" + placement);
  const char* tailText = "";
  // There is no default branch: a new AdFormatTail value without a case leaves tailText empty, and
  // the log line then lacks the network and ad type.
  switch (tail) {
    case AdFormatTail::Banner:
      tailText = " Event -> Ad Network : mediation | Ad Type : Banner | Ad Placement : ";
      break;
    case AdFormatTail::AppOpen:
      tailText = " Event -> Ad Network : mediation | Ad Type : AppOpen | Ad Placement : ";
      break;
    case AdFormatTail::Mrec:
      tailText = " Event -> Ad Network : \"mediation\" | Ad Type : MREC | Ad Placement : ";
      break;
    case AdFormatTail::Interstitial:
      tailText = " Event -> Ad Network : mediation | Ad Type : Interstitial | Ad Placement : ";
      break;
    case AdFormatTail::RewardedVideo:
      tailText = " Event -> Ad Network : mediation | Ad Type : RewardedVideo | Ad Placement : ";
      break;
  }
  Info(std::string("GameAnalytics: Ad ") + ActionName(action) + tailText + placement);
}

void ZT_GameAnalytics::BannerEvent(const std::string& eventType, const std::string& placement) {
  AdDesignEvents("banner_", AdFormatTail::Banner, eventType, placement);
}

void ZT_GameAnalytics::AppOpenEvent(const std::string& eventType, const std::string& placement) {
  AdDesignEvents("appopen_", AdFormatTail::AppOpen, eventType, placement);
}

void ZT_GameAnalytics::MRECEvent(const std::string& eventType, const std::string& placement) {
  AdDesignEvents("mrec_", AdFormatTail::Mrec, eventType, placement);
}

void ZT_GameAnalytics::InterstitialEvent(const std::string& eventType,
                                         const std::string& placement) {
  AdDesignEvents("interstitial_", AdFormatTail::Interstitial, eventType, placement);
}

void ZT_GameAnalytics::RewardedVideoEvent(const std::string& eventType,
                                          const std::string& placement) {
  AdDesignEvents("rewardedvideo_", AdFormatTail::RewardedVideo, eventType, placement);
}

// Unlike the five format events, this method and the click below use the service's AdEvent and
// differ in the action only. Their log lines are identical, so the log does not tell a display
// from a click.
void ZT_GameAnalytics::VelmarAdDisplayed(const std::string& appName) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->AdEvent(Sdk::AdAction::Show, Sdk::AdType::Video, kVelmarAdSdkName, appName);
  Info("GameAnalytics: VelmarAds Event -> App Name : " + appName);
}

void ZT_GameAnalytics::VelmarAdClicked(const std::string& appName) {
  if (auto* sdk = Sdk::SdkServices::Analytics())
    sdk->AdEvent(Sdk::AdAction::Clicked, Sdk::AdType::Video, kVelmarAdSdkName, appName);
  Info("GameAnalytics: VelmarAds Event -> App Name : " + appName);
}

// The value is not kept here, so without a service the call has no effect. Initialize takes its
// consent from ZT_PrivacyConsent, not from an earlier call to this method.
void ZT_GameAnalytics::SetConsent(bool granted) {
  if (auto* sdk = Sdk::SdkServices::Analytics()) sdk->SetConsent(granted);
}

void ZT_GameAnalytics::SetCustomDimension(int slot, const std::string& value) {
  // Slots count from 1, so 0 is refused too. The check comes before the service lookup, which
  // means a wrong slot is reported even when no service is installed.
  if (slot < 1 || slot > Sdk::kCustomDimensionSlots) {
    Warn("GameAnalytics: custom dimension slot " + std::to_string(slot) +
         " does not exist (slots are 1 to " + std::to_string(Sdk::kCustomDimensionSlots) +
         "); the value is dropped.");
    return;
  }
  if (auto* sdk = Sdk::SdkServices::Analytics()) sdk->SetCustomDimension(slot, value);
}

}  // namespace VelmarGames::Zentabi

#pragma once
// The package's analytics adapter: design, progression, resource and ad events to the analytics
// SDK under the names the game's dashboards expect. Events made before Initialize are handed to
// the SDK at once; the SDK queues them until it is initialized, so none is lost.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mediation/sdk/AnalyticsSdk.h"

namespace VelmarGames::Zentabi {

class ZT_GameAnalytics : public engine::Component {
 public:
  static constexpr const char* kFirstOpenKey = "first_open";
  static constexpr const char* kSettingsResource = "GameAnalytics/GameAnalytics";
  static constexpr const char* kVelmarAdSdkName = "VelmarAd";

  /// Creates the SDK's settings object, initializes the SDK, sends "first_open" on the first
  /// start ever and "app_start" on every start. A second call does nothing.
  void Initialize();
  bool IsInitialized() const { return initialized_; }

  void GenericDesignEvent(const std::string& eventName);
  /// Sent as design events, not progression events.
  void GenericProgressionStart(const std::string& eventName);
  void GenericProgressionComplete(const std::string& eventName);
  void GenericProgressionFail(const std::string& eventName);

  /// Start: score `index`; complete and fail: second level the decimal text of `index`.
  void ProgressionStart(const std::string& eventName, int32_t index);
  void ProgressionComplete(const std::string& eventName, int32_t index);
  void ProgressionFail(const std::string& eventName, int32_t index);

  void ResourceAddedEvent(const std::string& currency, float amount,
                          const std::string& resourceType, const std::string& itemId);
  void ResourceSpentEvent(const std::string& currency, float amount,
                          const std::string& resourceType, const std::string& itemId);

  /// `eventType` "show" or "fail" (any other text is logged as a load); `placement` is already
  /// lower-cased by the facade.
  void BannerEvent(const std::string& eventType, const std::string& placement);
  void AppOpenEvent(const std::string& eventType, const std::string& placement);
  void MRECEvent(const std::string& eventType, const std::string& placement);
  void InterstitialEvent(const std::string& eventType, const std::string& placement);
  void RewardedVideoEvent(const std::string& eventType, const std::string& placement);

  void VelmarAdDisplayed(const std::string& appName);
  void VelmarAdClicked(const std::string& appName);

  /// Whether the user agreed to analytics; the adapter also follows the consent component's
  /// OnConsentChanged by itself.
  void SetConsent(bool granted);
  /// Slots 1..3; an empty value clears the slot. Other slots are refused with a warning.
  void SetCustomDimension(int slot, const std::string& value);

  void Awake() override;
  void OnDestroy() override;

 private:
  enum class AdFormatTail { Banner, AppOpen, Mrec, Interstitial, RewardedVideo };
  void AdDesignEvents(std::string_view prefix, AdFormatTail tail, const std::string& eventType,
                      const std::string& placement);
  void Design(const std::string& eventId);

  bool initialized_ = false;
  bool warnedNoSdk_ = false;
  engine::Handle<engine::GameObject> settingsObject_;
  engine::SubscriptionId consentSub_ = 0;
};

// Shells for services this build does not report to; nothing creates them.
class ZT_Firebase : public engine::Component {
 public:
  bool isInitialized = false;
  void Initialize() {}
  void GenericDesignEvent(const std::string&) {}
  void GenericProgressionStart(const std::string&) {}
  void GenericProgressionComplete(const std::string&) {}
  void GenericProgressionFail(const std::string&) {}
  void ProgressionStart(const std::string&, int32_t) {}
  void ProgressionComplete(const std::string&, int32_t) {}
  void ProgressionFail(const std::string&, int32_t) {}
  void ResourceAddedEvent(const std::string&, float, const std::string&, const std::string&) {}
  void ResourceSpentEvent(const std::string&, float, const std::string&, const std::string&) {}
  void BannerEvent(const std::string&, const std::string&) {}
  void AppOpenEvent(const std::string&, const std::string&) {}
  void MRECEvent(const std::string&, const std::string&) {}
  void InterstitialEvent(const std::string&, const std::string&) {}
  void RewardedVideoEvent(const std::string&, const std::string&) {}
  void VelmarAdDisplayed(const std::string&) {}
  void VelmarAdClicked(const std::string&) {}
};

class ZT_ByteBrew : public engine::Component {
 public:
  void Initialize() {}
  void ProgressionStart(const std::string&, int32_t) {}
  void ProgressionComplete(const std::string&, int32_t) {}
  void ProgressionFail(const std::string&, int32_t) {}
  void VelmarAdDisplayed(const std::string&) {}
  void VelmarAdClicked(const std::string&) {}
};

class ZT_Facebook : public engine::Component {};

class ZT_Kochava : public engine::Component {
 public:
  void Initialize() {}
};

}  // namespace VelmarGames::Zentabi

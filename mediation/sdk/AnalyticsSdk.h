#pragma once
// The analytics SDK as the settings asset, the analytics adapter and the tracking prompt use it:
// per-platform keys, initialisation, consent, custom dimensions, design / progression / resource
// / ad events, and the tracking-authorization request.
#include <cstdint>
#include <functional>
#include <string>

#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

// The service's own numbers.
enum class ProgressionStatus : int32_t { Start = 1, Complete = 2, Fail = 3 };
enum class ResourceFlow : int32_t { Source = 1, Sink = 2 };
enum class AdAction : int32_t { Clicked = 1, Show = 2, FailedShow = 3, Loaded = 6 };
enum class AdType : int32_t { Video = 1 };
enum class AnalyticsPlatform : int32_t { Android = 0, IPhone = 1 };
enum class TrackingStatus : int32_t {
  NotDetermined = 0,
  Authorized = 1,
  Denied = 2,
  Restricted = 3
};

inline constexpr int kCustomDimensionSlots = 3;

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;

  // Settings: a list of platforms, each with its game and secret key.
  /// Back to the basic state with no platforms.
  virtual void ResetSettings() = 0;
  /// Adds a platform and answers its index.
  virtual int AddPlatform(AnalyticsPlatform platform) = 0;
  /// False (with a warning) for an index that has no platform.
  virtual bool SetPlatformKeys(int index, const std::string& gameKey,
                               const std::string& secretKey) = 0;
  virtual void SetUseAppBuildNumber(bool use) = 0;

  /// Starts the service; events made before are delivered now, in order.
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  /// Whether the user agreed to analytics; every later event carries it.
  virtual void SetConsent(bool granted) = 0;
  /// Slots 1..kCustomDimensionSlots; an empty value clears the slot.
  virtual void SetCustomDimension(int slot, const std::string& value) = 0;

  virtual void DesignEvent(const std::string& eventId) = 0;
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& level1,
                                int32_t score) = 0;
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& level1,
                                const std::string& level2) = 0;
  virtual void ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                             const std::string& itemType, const std::string& itemId) = 0;
  virtual void AdEvent(AdAction action, AdType type, const std::string& adSdkName,
                       const std::string& placement) = 0;

  /// Asks the operating system whether the app may track the user; the answer arrives later.
  virtual void RequestTrackingAuthorization(std::function<void(TrackingStatus)> onAnswer,
                                            Liveness alive) = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

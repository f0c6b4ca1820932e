#pragma once
// The direct ad-network SDK as the direct adapter uses it: request configuration, initialisation
// with a completion, full-screen ads loaded per ad unit into handles, banner and MREC views, and
// per-ad callbacks on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

enum class DirectErrorCode : int32_t {
  Internal = 100,
  InvalidRequest = 101,
  NetworkError = 102,
  NoFill = 103,
  Timeout = 104,
  NotInitialized = 105,
  AdExpired = 106,
  AdAlreadyUsed = 107,
  AdNotReady = 108,
  ShowFailed = 109,
};
inline constexpr const char* kDirectErrorDomain = "sim.directads";

struct DirectAdError {
  int32_t code = 0;  // a DirectErrorCode
  std::string message;
  std::string domain;
  /// "Code: 103, Message: No fill, Domain: sim.directads".
  std::string ToString() const;
};

/// The value of one paid event, in millionths of the currency unit.
struct AdValue {
  int64_t valueMicros = 0;
  std::string currencyCode;
};

struct DirectReward {
  std::string type;
  double amount = 0;
};

struct ResponseInfo {
  std::string responseId;
  std::string adSourceName;
  std::string ToString() const;
};

enum class TagState : int32_t { Unspecified = -1, False = 0, True = 1 };

struct RequestConfiguration {
  TagState childDirected = TagState::Unspecified;
  std::vector<std::string> testDeviceIds;
};

struct AdRequest {
  bool nonPersonalizedAds = false;  // how the host says it has no consent for personal ads
  std::vector<std::string> keywords;
};

struct InitializationStatus {
  bool ready = false;
  std::string description;
};

/// Screen positions of views.
enum class ViewPosition : int32_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

enum class ScreenOrientation : int32_t { Current = 0, Landscape = 1, Portrait = 2 };

struct ViewSize {
  int32_t width = 320;
  int32_t height = 50;
  bool adaptive = false;
  ScreenOrientation orientation = ScreenOrientation::Current;

  static ViewSize MediumRectangle() { return {300, 250, false, ScreenOrientation::Current}; }
  /// A banner as wide as asked for, as tall as the network picks for that orientation.
  static ViewSize AnchoredAdaptive(ScreenOrientation orientation, int32_t width) {
    return {width, orientation == ScreenOrientation::Landscape ? 32 : 50, true, orientation};
  }
};

/// Callbacks of one ad or view; any member may be empty.
struct DirectAdCallbacks {
  std::function<void(AdHandle, const ResponseInfo&)> onLoaded;
  std::function<void(AdHandle, const DirectAdError&)> onLoadFailed;
  std::function<void(AdHandle, const AdValue&)> onPaid;
  std::function<void(AdHandle)> onImpression;
  std::function<void(AdHandle)> onClicked;
  std::function<void(AdHandle)> onFullScreenOpened;
  std::function<void(AdHandle)> onFullScreenClosed;
  std::function<void(AdHandle, const DirectAdError&)> onFullScreenFailed;
  std::function<void(AdHandle, const DirectReward&)> onUserEarnedReward;
};

class DirectAdNetworkSdk {
 public:
  virtual ~DirectAdNetworkSdk() = default;

  virtual void SetPauseAppInBackground(bool pause) = 0;
  virtual void SetRaiseAdEventsOnMainThread(bool mainThread) = 0;
  virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
  virtual void Initialize(std::function<void(const InitializationStatus&)> onComplete,
                          Liveness alive) = 0;
  virtual bool IsInitialized() const = 0;
  /// Runs `action` at the next engine update, on the main thread.
  virtual void RunOnNextUpdate(std::function<void()> action, Liveness alive) = 0;

  /// Loads an app-open, interstitial or rewarded ad. The handle is valid at once, so the
  /// requester can tell its current ad from a stale one; callbacks carry it. Null (with a
  /// warning) for another format.
  virtual AdHandle LoadAd(AdFormat format, const std::string& adUnitId, const AdRequest& request,
                          DirectAdCallbacks callbacks, Liveness alive) = 0;
  /// Loaded, not yet shown and not expired.
  virtual bool CanShowAd(AdHandle ad) const = 0;
  virtual void ShowAd(AdHandle ad) = 0;

  /// A banner or MREC view; nothing loads until LoadView. A loaded view shows itself unless
  /// hidden.
  virtual AdHandle CreateView(AdFormat format, const std::string& adUnitId, ViewSize size,
                              ViewPosition position, DirectAdCallbacks callbacks,
                              Liveness alive) = 0;
  virtual void LoadView(AdHandle view, const AdRequest& request) = 0;
  virtual void ShowView(AdHandle view) = 0;
  virtual void HideView(AdHandle view) = 0;

  /// Frees an ad or view; its handle turns invalid and its pending callbacks are cancelled.
  virtual void Destroy(AdHandle ad) = 0;
  virtual bool IsValid(AdHandle ad) const = 0;
  virtual std::optional<ResponseInfo> GetResponseInfo(AdHandle ad) const = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

#pragma once
// The ad-mediation network SDK as the mediation adapter uses it: consent flags, test devices,
// initialisation with a key, load / ready / show for full-screen ads, create / show / hide /
// destroy for banner and MREC views, and callbacks per format on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

enum class MediationErrorCode : int32_t {
  Unspecified = 1,
  NoFill = 2,
  NetworkError = 3,
  Timeout = 4,
  InvalidAdUnit = 5,
  NotInitialized = 6,
  AdNotReady = 7,
  AlreadyShowing = 8,
  DisplayFailed = 9,
};
/// The code's name ("NoFill"); adapters write codes by name.
std::string_view MediationErrorName(MediationErrorCode code);

struct MediationError {
  MediationErrorCode code = MediationErrorCode::Unspecified;
  std::string message;
};

/// What the SDK says about the ad behind a callback.
struct MediationAdInfo {
  std::string adUnitId;
  AdFormat format = AdFormat::Interstitial;
  std::string networkName;  // the network that served it
  double revenue = 0;       // USD
};

struct MediationReward {
  std::string label;
  int32_t amount = 0;
};

/// Where a banner or MREC sits on screen.
enum class ScreenPosition : int32_t {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Centered = 3,
  CenterLeft = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8,
};

struct Rgba {
  float r = 1, g = 1, b = 1, a = 1;
};

/// Any member may be empty. The format says which ad a callback is about.
struct MediationCallbacks {
  std::function<void()> onSdkInitialized;
  std::function<void(AdFormat, const MediationAdInfo&)> onLoaded;
  std::function<void(AdFormat, const std::string& adUnitId, const MediationError&)> onLoadFailed;
  std::function<void(AdFormat, const MediationAdInfo&)> onDisplayed;
  std::function<void(AdFormat, const MediationAdInfo&, const MediationError&)> onDisplayFailed;
  std::function<void(AdFormat, const MediationAdInfo&)> onClicked;
  std::function<void(AdFormat, const MediationAdInfo&)> onHidden;
  std::function<void(AdFormat, const MediationAdInfo&)> onRevenuePaid;
  std::function<void(AdFormat, const MediationAdInfo&, const MediationReward&)> onRewardReceived;
};

class MediationNetworkSdk {
 public:
  using ListenerId = uint64_t;  // 0 means none

  virtual ~MediationNetworkSdk() = default;

  // Privacy and testing; these hold for every later request.
  virtual void SetHasUserConsent(bool consent) = 0;
  virtual void SetDoNotSell(bool doNotSell) = 0;
  virtual void SetTestDeviceAdvertisingIds(std::vector<std::string> ids) = 0;
  virtual void SetExtraParameter(const std::string& key, const std::string& value) = 0;

  /// Starts the SDK; every listener then hears onSdkInitialized once it is ready.
  virtual void Initialize(const std::string& sdkKey) = 0;
  virtual bool IsInitialized() const = 0;

  /// Callbacks for the formats in `formats`, delivered while `alive` lives; the listener is
  /// forgotten once its token has died.
  virtual ListenerId AddListener(MediationCallbacks callbacks, Liveness alive,
                                 FormatMask formats = kAllFormats) = 0;
  virtual void RemoveListener(ListenerId id) = 0;

  // Full-screen formats (app-open, interstitial, rewarded), by ad unit.
  virtual void LoadAd(AdFormat format, const std::string& adUnitId) = 0;
  virtual bool IsAdReady(AdFormat format, const std::string& adUnitId) const = 0;
  virtual void ShowAd(AdFormat format, const std::string& adUnitId) = 0;

  // Views (banner, MREC), by ad unit. Creating a view loads it; it stays hidden until shown.
  virtual void CreateView(AdFormat format, const std::string& adUnitId,
                          ScreenPosition position) = 0;
  virtual void SetViewBackgroundColor(AdFormat format, const std::string& adUnitId, Rgba color) = 0;
  virtual void ShowView(AdFormat format, const std::string& adUnitId) = 0;
  virtual void HideView(AdFormat format, const std::string& adUnitId) = 0;
  virtual void DestroyView(AdFormat format, const std::string& adUnitId) = 0;
};

}  // namespace VelmarGames::Zentabi::Sdk

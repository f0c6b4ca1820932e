#pragma once
// The ad-mediation settings asset, shipped at resource path "VelmarGames/Zentabi/ZTSettings".
// The project settings push the platform, the brand and the log switch into it at start; the
// facade overrides its ids, priority list and timer with the backend's ad configuration. All
// run-time changes stay in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/Records.h"

namespace VelmarGames::Zentabi {

enum class BannerSizes : int32_t { LARGE = 1, RECTANGLE = 2, BANNER = 3, SMART = 4 };
enum class BannerPositions : int32_t { TOP = 1, BOTTOM = 2 };
enum class MRECPositions : int32_t {
  TOP = 1,
  BOTTOM = 2,
  TOPLEFT = 3,
  TOPRIGHT = 4,
  BOTTOMLEFT = 5,
  BOTTOMRIGHT = 6,
  CENTER = 7,
};

struct AppLovinAdUnits {
  std::string AppOpen, Banner, Mrec, Interstitial, Rewarded;

  template <class V>
  void Fields(V& v) {
    v("AppOpen", AppOpen);
    v("Banner", Banner);
    v("Mrec", Mrec);
    v("Interstitial", Interstitial);
    v("Rewarded", Rewarded);
  }
  bool operator==(const AppLovinAdUnits&) const = default;
};

struct AppLovinIDs {
  std::string SDKKey;
  AppLovinAdUnits AdUnits;

  AppLovinIDs() = default;
  explicit AppLovinIDs(std::string sdkKey) : SDKKey(std::move(sdkKey)) {}
  template <class V>
  void Fields(V& v) {
    v("SDKKey", SDKKey);
    v("AdUnits", AdUnits);
  }
  bool operator==(const AppLovinIDs&) const = default;
};

struct AdMobAdUnits {
  std::string BannerId, AppOpenId, MrecId, InterstitialId, RewardedId;

  template <class V>
  void Fields(V& v) {
    v("BannerId", BannerId);
    v("AppOpenId", AppOpenId);
    v("MrecId", MrecId);
    v("InterstitialId", InterstitialId);
    v("RewardedId", RewardedId);
  }
  bool operator==(const AdMobAdUnits&) const = default;
};

struct AdMobIDs {
  std::string AppID;
  AdMobAdUnits AdUnits;

  AdMobIDs() = default;
  explicit AdMobIDs(std::string appId) : AppID(std::move(appId)) {}
  template <class V>
  void Fields(V& v) {
    v("AppID", AppID);
    v("AdUnits", AdUnits);
  }
  bool operator==(const AdMobIDs&) const = default;
};

struct GameAnalyticsIDs {
  std::string GameKey, SecretKey;  // the secret is never logged

  GameAnalyticsIDs() = default;
  GameAnalyticsIDs(std::string gameKey, std::string secretKey)
      : GameKey(std::move(gameKey)), SecretKey(std::move(secretKey)) {}
  template <class V>
  void Fields(V& v) {
    v("GameKey", GameKey);
    v("SecretKey", SecretKey);
  }
  bool operator==(const GameAnalyticsIDs&) const = default;
};

/// Carried for completeness; no field of the asset uses it.
struct ByteBrewIDs {
  std::string GameId, SDKKey;

  ByteBrewIDs() = default;
  ByteBrewIDs(std::string gameId, std::string sdkKey)
      : GameId(std::move(gameId)), SDKKey(std::move(sdkKey)) {}
  template <class V>
  void Fields(V& v) {
    v("GameId", GameId);
    v("SDKKey", SDKKey);
  }
  bool operator==(const ByteBrewIDs&) const = default;
};

struct ZTColor {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const ZTColor&) const = default;
};

/// The two answers the framework's settings give the package. The framework sits above this
/// library, so it installs them at start (SetFrameworkQueries).
struct FrameworkQueries {
  std::function<bool()> advertisementsEnabled;
  /// The placement's on/off flag; none when the placement is not defined.
  std::function<std::optional<bool>(Shared::PlacementNames)> placementEnabled;
};

class ZTSettings {
 public:
  static constexpr const char* ZT_Version = "8.7";
  static constexpr const char* ZTSettingsAssetName = "ZTSettings";
  static constexpr const char* kResourcePath = "VelmarGames/Zentabi/ZTSettings";

  std::optional<Shared::AdIds> Google_IDs, Amazon_IDs, Apple_IDs;
  Shared::AdConfig config_Google, config_Apple, config_Amazon;
  bool enablePlugin = false;     // editor switch; not read at run time
  std::string UserSignature;     // a credential: never logged
  std::string BundleIdentifier;  // editor field; not read at run time
  Shared::Brands Brand = static_cast<Shared::Brands>(0);
  Shared::Platforms Platform = Shared::Platforms::Google;
  float AdDelay = 0.5f;  // seconds of real time before a mediated interstitial shows
  float TimerValue = 5;  // seconds; the backend's AdTimer replaces it
  std::optional<AppLovinIDs> AppLovinIDs_Google, AppLovinIDs_Amazon, AppLovinIDs_Apple;
  std::optional<AdMobIDs> AdmobIDs_Google, AdmobIDs_Amazon, AdmobIDs_Apple;
  std::string FacebookAppId;  // not read at run time
  std::optional<GameAnalyticsIDs> GameAnalyticsIDs_Google, GameAnalyticsIDs_Amazon,
      GameAnalyticsIDs_Apple;
  std::vector<Shared::Networks> NetworkPriority;
  BannerSizes BannerSize = BannerSizes::SMART;  // not applied by the adapters
  BannerPositions BannerPosition = BannerPositions::TOP;
  MRECPositions MRECPosition = MRECPositions::BOTTOMLEFT;
  bool ChildDirected = false;
  bool Logs = false;
  bool Validation = false;
  bool TestMode = false;
  // Deployment settings that live here rather than in code.
  std::string MediationTestKey_Google = "3b7e21fa";  // also serves Amazon and UDP
  std::string MediationTestKey_Apple = "c9f03a71";
  std::string ConsentPublisherCode;        // the consent service's publisher code
  std::vector<std::string> TestDeviceIds;  // advertising ids registered in test mode

  template <class V>
  void Fields(V& v) {
    v("Google_IDs", Google_IDs);
    v("Amazon_IDs", Amazon_IDs);
    v("Apple_IDs", Apple_IDs);
    v("config_Google", config_Google);
    v("config_Apple", config_Apple);
    v("config_Amazon", config_Amazon);
    v("enablePlugin", enablePlugin);
    v("UserSignature", UserSignature);
    v("BundleIdentifier", BundleIdentifier);
    v("Brand", Brand);
    v("Platform", Platform);
    v("AdDelay", AdDelay);
    v("TimerValue", TimerValue);
    v("AppLovinIDs_Google", AppLovinIDs_Google);
    v("AppLovinIDs_Amazon", AppLovinIDs_Amazon);
    v("AppLovinIDs_Apple", AppLovinIDs_Apple);
    v("AdmobIDs_Google", AdmobIDs_Google);
    v("AdmobIDs_Amazon", AdmobIDs_Amazon);
    v("AdmobIDs_Apple", AdmobIDs_Apple);
    v("FacebookAppId", FacebookAppId);
    v("GameAnalyticsIDs_Google", GameAnalyticsIDs_Google);
    v("GameAnalyticsIDs_Amazon", GameAnalyticsIDs_Amazon);
    v("GameAnalyticsIDs_Apple", GameAnalyticsIDs_Apple);
    v("NetworkPriority", NetworkPriority);
    v("BannerSize", BannerSize);
    v("BannerPosition", BannerPosition);
    v("MRECPosition", MRECPosition);
    v("ChildDirected", ChildDirected);
    v("Logs", Logs);
    v("Validation", Validation);
    v("TestMode", TestMode);
    v("MediationTestKey_Google", MediationTestKey_Google);
    v("MediationTestKey_Apple", MediationTestKey_Apple);
    v("ConsentPublisherCode", ConsentPublisherCode);
    v("TestDeviceIds", TestDeviceIds);
  }

  // Access.
  /// The cached asset, loaded on first use. A missing or unreadable resource is reported with an
  /// error once and the built-in defaults serve, so callers always get an instance.
  static ZTSettings& Instance();
  /// Replaces the cached asset (tests, tools).
  static void SetInstance(const ZTSettings& settings);
  /// Drops the cached asset so the next Instance() loads it again.
  static void Unload();
  /// Writes the rich-text "Zentabi:" prefix and the message to the error / warning channel,
  /// whatever the log switches say.
  static void ShowError(std::string_view message);
  static void ShowWarning(std::string_view message);

  // Queries.
  static std::string GetSignature() { return Instance().UserSignature; }
  static Shared::Brands GetBrand() { return Instance().Brand; }
  static Shared::Platforms GetPlatform() { return Instance().Platform; }
  static bool GetTestMode() { return Instance().TestMode; }
  static bool GetLogs() { return Instance().Logs; }
  static bool GetValidation() { return Instance().Validation; }
  static bool IsChildDirected() { return Instance().ChildDirected; }
  static float GetAdDelay() { return Instance().AdDelay; }
  static BannerPositions GetBannerPosition() { return Instance().BannerPosition; }
  static MRECPositions GetMRECPosition() { return Instance().MRECPosition; }
  static std::vector<Shared::Networks> GetNetworkPriority() { return Instance().NetworkPriority; }
  static float GetAdTimer() { return Instance().TimerValue; }
  static bool GetTestSuite() { return false; }
  /// Position of the first MEDIATION in the priority list; 0 when there is none.
  static int32_t GetMediationNetworkPriorityIndex();
  /// The mediation key of the platform's record (Amazon's own on Amazon); none for UDP or a
  /// missing record.
  static std::optional<std::string> GetMediationKey();
  /// Google's record on Google and Amazon, Apple's on Apple; none for UDP or a missing record.
  static std::optional<AppLovinAdUnits> GetAppLovinAdUnits();
  static std::optional<std::string> GetAdmobAppId();
  static std::optional<AdMobAdUnits> GetAdmobAdUnits();
  /// The test mediation key of the platform: Apple's on Apple, Google's on Google, Amazon and
  /// UDP; none for any other value.
  static std::optional<std::string> GetMediationTestKey();
  static std::string GetConsentPublisherCode() { return Instance().ConsentPublisherCode; }
  static std::vector<std::string> GetTestDeviceIds() { return Instance().TestDeviceIds; }
  /// The framework settings' answer; false (with one warning) until the framework installs it.
  static bool IsAdvertisementsEnabled();
  /// The placement's flag in the framework settings; true (with an info line) when the
  /// placement is not defined there.
  static bool IsPlacementEnabled(Shared::PlacementNames placement);
  static void SetFrameworkQueries(FrameworkQueries queries);

  // Setters.
  static void SetBrand(Shared::Brands brand) { Instance().Brand = brand; }
  static void SetPlatform(Shared::Platforms platform) { Instance().Platform = platform; }
  static void SetLogs(bool logs) { Instance().Logs = logs; }
  static void SetTestMode(bool on) { Instance().TestMode = on; }
  static void SetValidation(bool on) { Instance().Validation = on; }
  /// Writes TimerValue only when `platform` is the asset's platform.
  static void SetAdTimer(float timer, Shared::Platforms platform);
  /// Sets signature, brand and platform; build stage "testing" switches logs, validation and
  /// test mode on, "production" off, any other text leaves them.
  static void SetBuildTimeParameters(std::string signature, Shared::Brands brand,
                                     Shared::Platforms platform, std::string_view buildStage);
  // Kept for callers of the package's older interface; they change nothing.
  static void SetBannerValues() {}
  static void GetMediationKeys() {}
  static void ResetZT() {}

  // Backend override.
  /// Takes each platform's configuration and raw ids from the list (exact platform names; a
  /// later entry wins), then applies them with SetMediationIDs.
  static void SetMediationDataFromServer(const std::vector<Shared::AdConfig>& configs);
  /// Builds the network id records from the raw ids, key by key, and configures the analytics
  /// SDK's platforms; then SetNetworkPriority and SetTimerValue.
  static void SetMediationIDs();
  /// The platform's backend priority list, when it has one with at least one known network.
  static void SetNetworkPriority();
  /// The platform's backend AdTimer, when it is a sane number of seconds.
  static void SetTimerValue();

  // Editor aids.
  static ZTColor GetHighlightColorForDirectory(const std::filesystem::path& path);
  static ZTColor GetHighlightColorForFile(const std::filesystem::path& path);

  /// Backend priority text: a JSON array of network numbers or exact names. Unknown and repeated
  /// entries are dropped with a warning; text that is not an array gives an empty list.
  static std::vector<Shared::Networks> ParsePriorityList(const std::string& text);

 private:
  void Sanitize();
  Shared::AdConfig* ConfigForPlatform();
};

}  // namespace VelmarGames::Zentabi

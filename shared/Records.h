#pragma once
// Enumerations shared by the backend records and the rest of the game, the records of the
// backend's project document, and the local project meta written by the editor tooling.
//
// Backend records match keys without regard to case and leave absent keys at their defaults;
// nested records and lists are optional so that "absent" stays different from "empty".
#include <engine/json_record.h>

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VelmarGames::Shared {

enum class Platforms : int32_t { Google = 0, Apple = 1, Amazon = 2, UDP = 3 };
enum class Orientation : int32_t { Landscape = 0, Portrait = 1 };
enum class ProjectCategory : int32_t {
  Action = 0,
  Adventure = 1,
  Arcade = 2,
  Board = 3,
  Card = 4,
  Casino = 5,
  Casual = 6,
  Education = 7,
  Music = 8,
  Puzzle = 9,
  Racing = 10,
  RolePlaying = 11,
  Simulation = 12,
  Sports = 13,
  Strategy = 14,
  Trivia = 15,
  Word = 16,
};
enum class PlacementNames : int32_t {
  MainMenu = 0,
  LevelSelection = 1,
  PlayerSelection = 2,
  LoadingScreen = 3,
  PauseScreen = 4,
  LevelComplete = 5,
  LevelFailed = 6,
  ModeSelection = 7,
  AppOpen = 8,
  MediumRectangle = 9,
  Banner = 10,
  FreeCoins = 11,
  RevivePlayer = 12,
};
enum class Networks : int32_t { ADMOB = 0, MEDIATION = 1 };

/// The publisher brands (values 0..10).
enum class Brands : int32_t {
  VelmarGames = 0,
  Kestrune = 1,
  Zorvane = 2,
  Pellux = 3,
  Tarnwick = 4,
  Quillora = 5,
  Brevix = 6,
  Olmstar = 7,
  Faylight = 8,
  Grintel = 9,
  Hollowpine = 10,
};

// ---------------------------------------------------------------------------------------------
// Enumeration names. Every enumeration here numbers its values 0..N-1, so a table indexed by
// value gives the name; text is matched exactly, case included.

template <class E>
struct EnumNames;  // one per enumeration, holding `static constexpr std::array names`

template <>
struct EnumNames<Platforms> {
  static constexpr std::array<std::string_view, 4> names{"Google", "Apple", "Amazon", "UDP"};
};
template <>
struct EnumNames<Orientation> {
  static constexpr std::array<std::string_view, 2> names{"Landscape", "Portrait"};
};
template <>
struct EnumNames<ProjectCategory> {
  static constexpr std::array<std::string_view, 17> names{
      "Action",     "Adventure", "Arcade",   "Board",  "Card",   "Casino",
      "Casual",     "Education", "Music",    "Puzzle", "Racing", "RolePlaying",
      "Simulation", "Sports",    "Strategy", "Trivia", "Word"};
};
template <>
struct EnumNames<PlacementNames> {
  static constexpr std::array<std::string_view, 13> names{
      "MainMenu",      "LevelSelection", "PlayerSelection", "LoadingScreen", "PauseScreen",
      "LevelComplete", "LevelFailed",    "ModeSelection",   "AppOpen",       "MediumRectangle",
      "Banner",        "FreeCoins",      "RevivePlayer"};
};
template <>
struct EnumNames<Networks> {
  static constexpr std::array<std::string_view, 2> names{"ADMOB", "MEDIATION"};
};
template <>
struct EnumNames<Brands> {
  static constexpr std::array<std::string_view, 11> names{
      "VelmarGames", "Kestrune", "Zorvane",  "Pellux",  "Tarnwick",  "Quillora",
      "Brevix",      "Olmstar",  "Faylight", "Grintel", "Hollowpine"};
};

/// The value's name; empty for a value outside the enumeration.
template <class E>
constexpr std::string_view EnumName(E value) {
  const auto& names = EnumNames<E>::names;
  auto i = static_cast<int64_t>(value);
  return i >= 0 && i < static_cast<int64_t>(names.size()) ? names[static_cast<size_t>(i)]
                                                          : std::string_view{};
}

/// The value whose name is exactly `name`, or none.
template <class E>
constexpr std::optional<E> ParseEnum(std::string_view name) {
  const auto& names = EnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

// The last value of each table catches a short or shifted table at compile time.
static_assert(EnumName(Platforms::UDP) == "UDP");
static_assert(EnumName(Orientation::Portrait) == "Portrait");
static_assert(EnumName(ProjectCategory::Word) == "Word");
static_assert(EnumName(PlacementNames::RevivePlayer) == "RevivePlayer");
static_assert(EnumName(Networks::MEDIATION) == "MEDIATION");
static_assert(EnumName(Brands::Hollowpine) == "Hollowpine");

/// A placement by exact name, or by its number written as decimal digits ("5" is
/// LevelComplete); none when the text names no value.
std::optional<PlacementNames> ParsePlacementName(std::string_view text);

/// Brand name as the logo lookup and the bundle-id check use it; empty when out of range.
inline std::string BrandName(Brands brand) {
  return std::string(EnumName(brand));
}

// ---------------------------------------------------------------------------------------------
// Backend project document.

struct ProjectConfig {
  bool IsTestAdsEnabled = false;
  bool IsShowAdsEnabled = false;
  bool IsShowCrossPromoEnabled = false;
  bool IsLogsEnabled = false;
  bool IsUniversalCampaignPoolActive = false;  // carried only
  int32_t CampaignTypeToRunInProject = 0;      // carried only

  template <class V>
  void Fields(V& v) {
    v("IsTestAdsEnabled", IsTestAdsEnabled);
    v("IsShowAdsEnabled", IsShowAdsEnabled);
    v("IsShowCrossPromoEnabled", IsShowCrossPromoEnabled);
    v("IsLogsEnabled", IsLogsEnabled);
    v("IsUniversalCampaignPoolActive", IsUniversalCampaignPoolActive);
    v("CampaignTypeToRunInProject", CampaignTypeToRunInProject);
  }
  bool operator==(const ProjectConfig&) const = default;
};

struct AdPlacement {
  bool IsEnabled = false;
  std::string PlacementName;  // a PlacementNames name or number; see ParsePlacementName

  template <class V>
  void Fields(V& v) {
    v("IsEnabled", IsEnabled);
    v("PlacementName", PlacementName);
  }
  bool operator==(const AdPlacement&) const = default;
};

struct ConfigData {
  float AdTimer = 0;            // seconds
  std::string NetworkPriority;  // JSON array as text; see ParseNetworkPriority
  int32_t BannerSize = 0;       // carried only
  int32_t BannerPosition = 0;   // carried only
  int32_t MRECPosition = 0;     // carried only

  template <class V>
  void Fields(V& v) {
    v("AdTimer", AdTimer);
    v("NetworkPriority", NetworkPriority);
    v("BannerSize", BannerSize);
    v("BannerPosition", BannerPosition);
    v("MRECPosition", MRECPosition);
  }
  bool operator==(const ConfigData&) const = default;
};

/// Ad-network ids; an empty string means "not configured".
struct AdIds {
  std::string ISKey;
  std::string AdmobAppId;
  std::string AdmobAppOpenid;
  std::string AdmobBannerId;
  std::string AdmobMrecid;
  std::string AdmobInterstitialid;
  std::string AdmobRewardedid;
  std::string FacebookAppId;
  std::string GAGameKey;
  std::string GASecretKey;
  std::string GadsmeAPIKey;
  std::string ByteBrewGameId;
  std::string ByteBrewSDKKey;
  std::string AppLovinSDKKey;
  std::string AppLovinAppOpenid;
  std::string AppLovinBannerId;
  std::string AppLovinMrecid;
  std::string AppLovinInterstitialid;
  std::string AppLovinRewardedid;

  template <class V>
  void Fields(V& v) {
    v("ISKey", ISKey);
    v("AdmobAppId", AdmobAppId);
    v("AdmobAppOpenid", AdmobAppOpenid);
    v("AdmobBannerId", AdmobBannerId);
    v("AdmobMrecid", AdmobMrecid);
    v("AdmobInterstitialid", AdmobInterstitialid);
    v("AdmobRewardedid", AdmobRewardedid);
    v("FacebookAppId", FacebookAppId);
    v("GAGameKey", GAGameKey);
    v("GASecretKey", GASecretKey);
    v("GadsmeAPIKey", GadsmeAPIKey);
    v("ByteBrewGameId", ByteBrewGameId);
    v("ByteBrewSDKKey", ByteBrewSDKKey);
    v("AppLovinSDKKey", AppLovinSDKKey);
    v("AppLovinAppOpenid", AppLovinAppOpenid);
    v("AppLovinBannerId", AppLovinBannerId);
    v("AppLovinMrecid", AppLovinMrecid);
    v("AppLovinInterstitialid", AppLovinInterstitialid);
    v("AppLovinRewardedid", AppLovinRewardedid);
  }
  bool operator==(const AdIds&) const = default;
};

// Field names repeat their type names (they are the document's keys), so the types are
// written qualified inside the records.
struct AdConfig {
  std::string Platform;  // "Google", "Apple" or "Amazon", exact
  std::optional<Shared::ConfigData> ConfigData;
  std::optional<Shared::AdIds> AdIds;

  template <class V>
  void Fields(V& v) {
    v("Platform", Platform);
    v("ConfigData", ConfigData);
    v("AdIds", AdIds);
  }
  bool operator==(const AdConfig&) const = default;
};

/// One cross-promotion campaign: another game of the publisher.
struct CampaignData {
  int32_t ProjectId = 0;
  std::string ProjectName;
  std::string DownloadURL;
  std::string VideoURL;

  template <class V>
  void Fields(V& v) {
    v("ProjectId", ProjectId);
    v("ProjectName", ProjectName);
    v("DownloadURL", DownloadURL);
    v("VideoURL", VideoURL);
  }
  bool operator==(const CampaignData&) const = default;
};

/// The root of the project document.
struct Project {
  std::optional<Shared::ProjectConfig> ProjectConfig;
  std::optional<std::vector<AdPlacement>> AdPlacements;
  std::optional<std::vector<AdConfig>> AdConfigs;
  std::optional<std::vector<CampaignData>> CampaignsData;

  template <class V>
  void Fields(V& v) {
    v("ProjectConfig", ProjectConfig);
    v("AdPlacements", AdPlacements);
    v("AdConfigs", AdConfigs);
    v("CampaignsData", CampaignsData);
  }
  bool operator==(const Project&) const = default;
};

/// The ad-configuration endpoint's answer.
struct AdConfigsData {
  std::optional<std::vector<AdConfig>> AdConfigs;

  template <class V>
  void Fields(V& v) {
    v("AdConfigs", AdConfigs);
  }
  bool operator==(const AdConfigsData&) const = default;
};

struct ErrorResponse {
  std::string detail;

  template <class V>
  void Fields(V& v) {
    v("detail", detail);
  }
  bool operator==(const ErrorResponse&) const = default;
};

struct MessageResponse {
  std::string message;
  std::string detail;

  template <class V>
  void Fields(V& v) {
    v("message", message);
    v("detail", detail);
  }
  bool operator==(const MessageResponse&) const = default;
};

/// Reads a backend record (Project, AdConfigsData, ErrorResponse, MessageResponse) from text
/// with the backend's rules: keys folded, unknown keys ignored. On failure `out` is left as it
/// was and the result names the cause; never throws.
template <class T>
engine::json::ReadResult ParseBackendRecord(std::string_view text, T& out) {
  try {
    return engine::json::Parse(text, out, engine::json::ReadOptions{.caseInsensitiveKeys = true});
  } catch (const std::exception& e) {  // only allocation failure can get here
    return engine::json::ReadResult{false, std::string("reader failed: ") + e.what()};
  }
}
inline engine::json::ReadResult ParseProject(std::string_view text, Project& out) {
  return ParseBackendRecord(text, out);
}

/// Reads ConfigData.NetworkPriority: a JSON array whose elements are Networks numbers or exact
/// names, in trial order. Text that is not such an array gives an empty list and a warning;
/// empty text (not configured) gives an empty list quietly.
std::vector<Networks> ParseNetworkPriority(const std::string& text);

// ---------------------------------------------------------------------------------------------
// Local project meta. Keys here are matched exactly.

struct ProjectComplete {
  std::string Platform;  // a Platforms name
  std::string SyncType;  // a SharedUtils::SyncTypes name
  bool IsSynced = false;

  ProjectComplete() = default;
  ProjectComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)), SyncType(std::move(syncType)), IsSynced(isSynced) {}

  template <class V>
  void Fields(V& v) {
    v("Platform", Platform);
    v("SyncType", SyncType);
    v("IsSynced", IsSynced);
  }
  bool operator==(const ProjectComplete&) const = default;
};

struct AdComplete {
  std::string Platform;
  std::string SyncType;
  bool IsSynced = false;
  int32_t SyncCounter = 0;
  std::optional<std::vector<std::string>> FileName;

  AdComplete() = default;
  AdComplete(std::string platform, std::string syncType, bool isSynced)
      : Platform(std::move(platform)),
        SyncType(std::move(syncType)),
        IsSynced(isSynced),
        FileName(std::vector<std::string>{}) {}

  template <class V>
  void Fields(V& v) {
    v("Platform", Platform);
    v("SyncType", SyncType);
    v("IsSynced", IsSynced);
    v("SyncCounter", SyncCounter);
    v("FileName", FileName);
  }
  bool operator==(const AdComplete&) const = default;
};

struct ProjectMeta {
  int32_t ProjectId = 0;
  std::string ProjectVersion;
  std::optional<std::vector<ProjectComplete>> CheckList;
  std::optional<std::vector<AdComplete>> AdCompleted;

  ProjectMeta() = default;
  ProjectMeta(int32_t projectId, std::string projectVersion,
              std::optional<std::vector<ProjectComplete>> checkList,
              std::optional<std::vector<AdComplete>> adCompleted)
      : ProjectId(projectId),
        ProjectVersion(std::move(projectVersion)),
        CheckList(std::move(checkList)),
        AdCompleted(std::move(adCompleted)) {}
  /// A fresh meta: an empty check list and no ad items yet.
  ProjectMeta(int32_t projectId, std::string projectVersion)
      : ProjectId(projectId),
        ProjectVersion(std::move(projectVersion)),
        CheckList(std::vector<ProjectComplete>{}) {}

  template <class V>
  void Fields(V& v) {
    v("ProjectId", ProjectId);
    v("ProjectVersion", ProjectVersion);
    v("CheckList", CheckList);
    v("AdCompleted", AdCompleted);
  }
  bool operator==(const ProjectMeta&) const = default;
};

}  // namespace VelmarGames::Shared

#pragma once
// The framework's project settings asset, shipped at resource path
// "VelmarGames/Pellux/PLXSettings". Overrides at start change it in memory only.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/Records.h"

namespace VelmarGames::Pellux::Settings {

using Shared::Brands;
using Shared::PlacementNames;
using Shared::ProjectCategory;

enum class Stage : int32_t { TESTING = 0, PRODUCTION = 1 };
enum class BuildLocations : int32_t { REMOTE = 0, LOCAL = 1 };
enum class BuildTypes : int32_t { AppBundle = 0, APK = 1 };
enum class CampaignType : int32_t {
  LocalCampaign = 0,
  BrandCampaign = 1,
  CategoryCampaign = 2,
  UniversalCampaign = 3,
};

struct ProjectInfo {
  std::string ProjectName;
  Brands Brand = static_cast<Brands>(0);
  ProjectCategory Category = ProjectCategory::Action;
  std::string BundleIdentifier;
  std::optional<std::string> Version;  // null until set
  int32_t BuildCode = 0;

  ProjectInfo() = default;
  ProjectInfo(std::string name, Brands brand, ProjectCategory category, std::string bundle)
      : ProjectName(std::move(name)),
        Brand(brand),
        Category(category),
        BundleIdentifier(std::move(bundle)) {}

  template <class V>
  void Fields(V& v) {
    v("ProjectName", ProjectName);
    v("Brand", Brand);
    v("Category", Category);
    v("BundleIdentifier", BundleIdentifier);
    v("Version", Version);
    v("BuildCode", BuildCode);
  }
};

struct AdPlacements {
  bool Use = false;
  PlacementNames PlacementName = PlacementNames::MainMenu;

  AdPlacements() = default;
  AdPlacements(bool use, PlacementNames name) : Use(use), PlacementName(name) {}

  template <class V>
  void Fields(V& v) {
    v("Use", Use);
    v("PlacementName", PlacementName);
  }
};

}  // namespace VelmarGames::Pellux::Settings

class PLXSettings {
 public:
  using Platforms = VelmarGames::Shared::Platforms;
  using Orientation = VelmarGames::Shared::Orientation;
  using Brands = VelmarGames::Shared::Brands;
  using PlacementNames = VelmarGames::Shared::PlacementNames;
  using ProjectInfo = VelmarGames::Pellux::Settings::ProjectInfo;
  using AdPlacements = VelmarGames::Pellux::Settings::AdPlacements;
  using Stage = VelmarGames::Pellux::Settings::Stage;
  using BuildLocations = VelmarGames::Pellux::Settings::BuildLocations;
  using BuildTypes = VelmarGames::Pellux::Settings::BuildTypes;

  static constexpr const char* kResourcePath = "VelmarGames/Pellux/PLXSettings";
  static constexpr const char* kBrandLogoPath = "VelmarGames/BrandLogo/";

  std::optional<std::string> UserSignature;  // a credential: never logged
  int32_t ProjectID = 0;
  Platforms Platform = Platforms::Google;
  Orientation ProjectOrientation = Orientation::Landscape;
  std::optional<ProjectInfo> ProjectData_Google, ProjectData_Apple, ProjectData_Amazon,
      ProjectData_UDP;
  std::optional<std::string> AppleID;
  std::optional<std::string> Icon;  // resource path of a texture; editor tooling only
  bool EnableAdvertisements = false;
  bool EnableTestAds = false;
  bool EnableCrossPromo = false;
  bool EnableLogs = false;
  std::string RateUs_Google = "Not Fetched", RateUs_Amazon = "Not Fetched",
              RateUs_Apple = "Not Fetched";
  std::string MoreGames_Google = "Not Fetched", MoreGames_Amazon = "Not Fetched",
              MoreGames_Apple = "Not Fetched";
  std::optional<std::string> SpotlightVideo;  // resource path; editor tooling only
  bool FadeTransition = true;
  float FadeSpeed = 0.5f;
  float DefaultTimeScale = 1.0f;
  float PauseTimeScale = 0.01f;
  bool LockLevels = true;
  int32_t PlayableLevels = 10;
  bool LockPlayers = true;
  int32_t TotalPlayers = 3;
  std::vector<AdPlacements> AdPlacement;
  // Deployment settings of the project request: the backend's base address (none: no request
  // leaves the app) and the whole-request timeout in seconds.
  std::optional<std::string> BackendURL;
  float BackendTimeout = 10.0f;
  // Time servers of the daily rewards (deployment settings): the primary answers a plain-text
  // date-time, the backup a JSON object with `dateTime`. Empty: derived from BackendURL.
  std::string TimeServerURL;
  std::string BackupTimeServerURL;

 private:
  std::string IconPath;
  std::string ProjectName;
  std::string BuildPath;
  Stage ProjectStage = Stage::TESTING;
  BuildLocations BuildLocation = BuildLocations::REMOTE;
  bool FreshCheckout = true;
  BuildTypes BuildType = BuildTypes::AppBundle;
  std::string SpotlightVideoPath;

 public:
  template <class V>
  void Fields(V& v) {
    v("UserSignature", UserSignature);
    v("ProjectID", ProjectID);
    v("Platform", Platform);
    v("ProjectOrientation", ProjectOrientation);
    v("ProjectData_Google", ProjectData_Google);
    v("ProjectData_Apple", ProjectData_Apple);
    v("ProjectData_Amazon", ProjectData_Amazon);
    v("ProjectData_UDP", ProjectData_UDP);
    v("AppleID", AppleID);
    v("Icon", Icon);
    v("IconPath", IconPath);
    v("EnableAdvertisements", EnableAdvertisements);
    v("EnableTestAds", EnableTestAds);
    v("EnableCrossPromo", EnableCrossPromo);
    v("EnableLogs", EnableLogs);
    v("RateUs_Google", RateUs_Google);
    v("RateUs_Amazon", RateUs_Amazon);
    v("RateUs_Apple", RateUs_Apple);
    v("MoreGames_Google", MoreGames_Google);
    v("MoreGames_Amazon", MoreGames_Amazon);
    v("MoreGames_Apple", MoreGames_Apple);
    v("SpotlightVideo", SpotlightVideo);
    v("SpotlightVideoPath", SpotlightVideoPath);
    v("FadeTransition", FadeTransition);
    v("FadeSpeed", FadeSpeed);
    v("DefaultTimeScale", DefaultTimeScale);
    v("PauseTimeScale", PauseTimeScale);
    v("LockLevels", LockLevels);
    v("PlayableLevels", PlayableLevels);
    v("LockPlayers", LockPlayers);
    v("TotalPlayers", TotalPlayers);
    v("AdPlacement", AdPlacement);
    v("BackendURL", BackendURL);
    v("BackendTimeout", BackendTimeout);
    v("TimeServerURL", TimeServerURL);
    v("BackupTimeServerURL", BackupTimeServerURL);
    v("ProjectName", ProjectName);
    v("BuildPath", BuildPath);
    v("ProjectStage", ProjectStage);
    v("BuildLocation", BuildLocation);
    v("FreshCheckout", FreshCheckout);
    v("BuildType", BuildType);
  }

  /// The cached asset; loads the resource on first use. A missing resource is no error (the
  /// defaults serve); an unreadable one logs an error and the defaults serve.
  static PLXSettings& Instance();
  /// Drops the cached asset so the next Instance() loads it again.
  static void Unload();
  /// Replaces the cached asset (tests, tools).
  static void SetInstance(const PLXSettings& settings);

  static int32_t GetProjectID() { return Instance().ProjectID; }
  static Platforms GetPlatform() { return Instance().Platform; }
  static std::optional<std::string> GetSignature() { return Instance().UserSignature; }
  static Stage GetProjectStage() { return Instance().ProjectStage; }
  static bool IsAdvertisementsEnabled() { return Instance().EnableAdvertisements; }
  static bool IsCrossPromoEnabled() { return Instance().EnableCrossPromo; }
  static bool EnableFadeTransition() { return Instance().FadeTransition; }
  static float GetFadeSpeed() { return Instance().FadeSpeed; }
  static float GetDefaultTimeScale() { return Instance().DefaultTimeScale; }
  static float GetPauseTimeScale() { return Instance().PauseTimeScale; }
  static bool GetLockLevels() { return Instance().LockLevels; }
  static int32_t GetPlayableLevels() { return Instance().PlayableLevels; }
  static bool GetLockPlayers() { return Instance().LockPlayers; }
  static int32_t GetTotalPlayers() { return Instance().TotalPlayers; }
  static void SetTotalPlayers(int32_t count) { Instance().TotalPlayers = count; }

  /// The current platform's project information; an empty record when none is set.
  static ProjectInfo GetProjectInfo();
  static ProjectInfo GetProjectInfoExplicit(Platforms platform);
  static Brands GetBrand();
  static Brands GetBrandExplicit(Platforms platform);
  static std::string GetProjectVersionAndBundle(Platforms platform);
  /// Resource path of the brand's logo texture, or nothing when there is none.
  static std::optional<std::string> GetBrandLogo();
  static std::optional<std::string> GetRateUsURL();
  static std::optional<std::string> GetMoreGamesURL();
  static const AdPlacements* GetPlacementByName(PlacementNames placement);

  static void OverrideSharedData();
  /// Lets the mediation settings ask whether ads and placements are on (it cannot link us).
  static void InstallMediationQueries();
  static void OverrideProjectSettings(bool testAds, bool showAds, bool crossPromo, bool logs);
  static void OverridePlacements(std::vector<AdPlacements> list);

  std::pair<bool, std::string> ValidateSignature(const std::optional<std::string>& signature) const;
  static std::pair<bool, std::string> BuildPrechecks();
  void CopyGoogleSettingstoOthers();
  void ResetAllSettings();
  static void ResetAdvertisementsData();

  // Tooling fields that are not public in the asset.
  void SetProjectStage(Stage s) { ProjectStage = s; }
  const std::optional<ProjectInfo>* InfoSlot(Platforms platform) const;
};

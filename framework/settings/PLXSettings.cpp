/*
 * Loads the settings asset once, answers questions about the platform it selects, and hands its
 * values to the shared and mediation code. OverrideSharedData pushes copies, which go stale when
 * the asset changes until it runs again, as OverrideProjectSettings makes it do. The queries from
 * InstallMediationQueries read the cached asset at each call and need no such refresh. Most static
 * methods work on that cached asset, while the non-static ones work on the object they are called
 * on.
 */
#include "framework/settings/PLXSettings.h"

#include <engine/resources.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"

using VelmarGames::Shared::SharedUtils;
using VelmarGames::Zentabi::ZTSettings;

namespace {
std::unique_ptr<PLXSettings>& Cached() {
  static std::unique_ptr<PLXSettings> s;
  return s;
}
bool Empty(const std::optional<std::string>& s) {
  return !s || s->empty();
}
}  // namespace

// The reference is good until Unload or SetInstance destroys the object behind it, so fetch it
// anew instead of storing it.
PLXSettings& PLXSettings::Instance() {
  auto& s = Cached();
  if (!s) {
    auto loaded = std::make_unique<PLXSettings>();
    // LoadRecord leaves the defaults in place and logs when the resource is damaged.
    engine::Resources::LoadRecord(kResourcePath, *loaded);
    s = std::move(loaded);
  }
  return *s;
}

void PLXSettings::Unload() {
  Cached().reset();
}

void PLXSettings::SetInstance(const PLXSettings& settings) {
  Cached() = std::make_unique<PLXSettings>(settings);
}

// Absence has two forms here: a null pointer for a value outside the enumeration, and a pointer to
// an empty optional for a known platform without information. Callers have to test both.
const std::optional<PLXSettings::ProjectInfo>* PLXSettings::InfoSlot(Platforms platform) const {
  switch (platform) {
    case Platforms::Google:
      return &ProjectData_Google;
    case Platforms::Apple:
      return &ProjectData_Apple;
    case Platforms::Amazon:
      return &ProjectData_Amazon;
    case Platforms::UDP:
      return &ProjectData_UDP;
  }
  return nullptr;
}

PLXSettings::ProjectInfo PLXSettings::GetProjectInfoExplicit(Platforms platform) {
  const auto* slot = Instance().InfoSlot(platform);
  // A platform without information reads as an empty record rather than nothing, so callers
  // that take its brand or category always have one.
  return slot && *slot ? **slot : ProjectInfo{};
}

PLXSettings::ProjectInfo PLXSettings::GetProjectInfo() {
  return GetProjectInfoExplicit(Instance().Platform);
}

PLXSettings::Brands PLXSettings::GetBrand() {
  return GetProjectInfo().Brand;
}

// A value outside 0 to 3 gives brand 3 without reading the asset, whereas a platform in range that
// has no information gives brand 0, the default of the empty record.
PLXSettings::Brands PLXSettings::GetBrandExplicit(Platforms platform) {
  if (static_cast<int>(platform) < 0 || static_cast<int>(platform) > 3)
    return static_cast<Brands>(3);
  return GetProjectInfoExplicit(platform).Brand;
}

// Version "1.2" with build code 34 gives "1.2_34"; a platform without information gives "_0".
std::string PLXSettings::GetProjectVersionAndBundle(Platforms platform) {
  ProjectInfo info = GetProjectInfoExplicit(platform);
  return info.Version.value_or("") + "_" + std::to_string(info.BuildCode);
}

std::optional<std::string> PLXSettings::GetBrandLogo() {
  std::string name = VelmarGames::Shared::BrandName(GetBrand());
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII letters.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string path = std::string(kBrandLogoPath) + name;
  // A .png wins over a .jpg of the same name, and the returned path carries no extension.
  for (const char* ext : {".png", ".jpg"})
    if (engine::Resources::Exists(path, ext)) return path;
  return std::nullopt;
}

std::optional<std::string> PLXSettings::GetRateUsURL() {
  PLXSettings& s = Instance();
  switch (s.Platform) {
    case Platforms::Google:
      return s.RateUs_Google;
    case Platforms::Apple:
      return s.RateUs_Apple;
    case Platforms::Amazon:
      return s.RateUs_Amazon;
    case Platforms::UDP:
      return std::string("UPD RateUs");
  }
  return std::nullopt;
}

// UDP gets nothing here, while GetRateUsURL answers it with a fixed text. The stored values start
// as "Not Fetched", so a returned string is no proof of a usable address.
std::optional<std::string> PLXSettings::GetMoreGamesURL() {
  PLXSettings& s = Instance();
  switch (s.Platform) {
    case Platforms::Google:
      return s.MoreGames_Google;
    case Platforms::Apple:
      return s.MoreGames_Apple;
    case Platforms::Amazon:
      return s.MoreGames_Amazon;
    default:
      return std::nullopt;
  }
}

// The first entry wins when a placement is listed twice. The pointer leads into the AdPlacement
// vector and dies when that list or the cached asset is replaced.
const PLXSettings::AdPlacements* PLXSettings::GetPlacementByName(PlacementNames placement) {
  for (const auto& p : Instance().AdPlacement)
    if (p.PlacementName == placement) return &p;
  return nullptr;
}

void PLXSettings::OverrideSharedData() {
  PLXSettings& s = Instance();
  ProjectInfo info = GetProjectInfo();
  SharedUtils::ProjectID = s.ProjectID;
  SharedUtils::Signature = s.UserSignature.value_or("");
  SharedUtils::EnableLogs = s.EnableLogs;
  SharedUtils::TestAds = s.EnableTestAds;
  SharedUtils::Brand = info.Brand;
  SharedUtils::GameOrientation = s.ProjectOrientation;
  // UDP reaches SharedUtils as Google, yet the brand and category around this line still come from
  // ProjectData_UDP.
  SharedUtils::Platform = s.Platform == Platforms::UDP ? Platforms::Google : s.Platform;
  SharedUtils::Category = info.Category;
  ZTSettings::SetPlatform(s.Platform);  // the mediation side keeps UDP as it is
  ZTSettings::SetLogs(s.EnableLogs);
  ZTSettings::SetBrand(info.Brand);
}

void PLXSettings::InstallMediationQueries() {
  VelmarGames::Zentabi::FrameworkQueries q;
  q.advertisementsEnabled = [] { return IsAdvertisementsEnabled(); };
  // The answer has three values: nothing when the placement is not listed, false when it is listed
  // but switched off, and true when it is in use.
  q.placementEnabled = [](PlacementNames p) -> std::optional<bool> {
    const AdPlacements* a = GetPlacementByName(p);
    return a ? std::optional<bool>(a->Use) : std::nullopt;
  };
  ZTSettings::SetFrameworkQueries(std::move(q));
}

void PLXSettings::OverrideProjectSettings(bool testAds, bool showAds, bool crossPromo, bool logs) {
  PLXSettings& s = Instance();
  s.EnableTestAds = testAds;
  s.EnableAdvertisements = showAds;
  s.EnableCrossPromo = crossPromo;
  s.EnableLogs = logs;
  // Needed for the test-ads and log switches, which were copied out earlier. The advertisement
  // switch is not among the copies; mediation asks for it through its query.
  OverrideSharedData();
}

// Replaces the whole list without merging. Nothing has to be pushed out afterwards, because the
// placement query searches the list at each call.
void PLXSettings::OverridePlacements(std::vector<AdPlacements> list) {
  Instance().AdPlacement = std::move(list);
}

std::pair<bool, std::string> PLXSettings::ValidateSignature(
    const std::optional<std::string>& signature) const {
  if (Empty(signature)) return {false, "Please provide your user signature !"};
  size_t n = UserSignature ? UserSignature->size() : 0;
  if (n >= 35 && n <= 55) return {true, ""};
  return {false, "Please provide a valid user signature !"};
}

// Stops at the first failed check and returns its message, so a project with several gaps reports
// them one at a time. The message is empty on success.
std::pair<bool, std::string> PLXSettings::BuildPrechecks() {
  PLXSettings& s = Instance();
  if (s.ProjectStage != Stage::PRODUCTION && s.ProjectStage != Stage::TESTING) return {true, ""};
  std::string platform(VelmarGames::Shared::EnumName(s.Platform));
  // Only -1 counts as an unregistered project; the default of 0 passes.
  if (s.ProjectStage == Stage::PRODUCTION && s.ProjectID == -1)
    return {false,
            "There is no Id associated with this project. You must create this project first "
            "from PLX Settings."};
  ProjectInfo info = GetProjectInfo();
  if (info.ProjectName.empty())
    return {false, "Project name is empty. You must enter project name for " + platform +
                       " in PLX Settings."};
  if (Empty(info.Version))
    return {false, "Project version is empty. You must enter project version for " + platform +
                       " in PLX Settings."};
  if (info.BuildCode == 0)
    return {false, "Project build code is 0. You must enter a valid build code for " + platform +
                       " in PLX Settings."};
  // The Apple id and placement checks below apply to production only.
  if (s.ProjectStage == Stage::TESTING) return {true, ""};
  if (Empty(s.AppleID))
    return {false, "Project apple id is empty. You must enter a valid apple id in PLX Settings."};
  if (!s.AdPlacement.empty()) return {true, ""};
  return {false,
          "There are no Ad Placements defined. Please create ad placements first in PLX "
          "Settings."};
}

void PLXSettings::CopyGoogleSettingstoOthers() {
  if (!ProjectData_Google || Platform == Platforms::Google) return;
  auto* slot = const_cast<std::optional<ProjectInfo>*>(InfoSlot(Platform));
  if (!slot) return;
  // The four-argument constructor leaves Version null and BuildCode 0, so the target loses any it
  // had. With Google at "1.2" and 34, the copy fails BuildPrechecks until its own version and
  // build code are entered.
  const ProjectInfo& g = *ProjectData_Google;
  *slot = ProjectInfo(g.ProjectName, g.Brand, g.Category, g.BundleIdentifier);
}

// Each platform ends up with an empty record, not with none; GetProjectInfoExplicit reads both the
// same way. Ad switches, placements and links keep their values.
void PLXSettings::ResetAllSettings() {
  for (auto* slot :
       {&ProjectData_Google, &ProjectData_Apple, &ProjectData_Amazon, &ProjectData_UDP})
    *slot =
        ProjectInfo("", static_cast<Brands>(0), VelmarGames::Shared::ProjectCategory::Action, "");
  AppleID.reset();
}

void PLXSettings::ResetAdvertisementsData() {
  Instance().Icon.reset();
  Instance().SpotlightVideo.reset();
}

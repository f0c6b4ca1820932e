/*
 * Holds one in-memory settings object for ad mediation, loads it on first use, repairs bad values
 * and answers lookups by the platform it is set to. Backend configurations are first stored per
 * platform as received, then turned into network id records, analytics keys, a priority list and a
 * timer. Backend values that fail their checks leave the current ones in place. The platform must
 * be set before backend data is applied, because the priority list and timer are picked for the
 * platform held at that moment. The framework's callbacks are kept apart from the settings object,
 * so replacing or unloading it does not disconnect them.
 */
#include "mediation/settings/ZTSettings.h"

#include <engine/log.h>
#include <engine/resources.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

#include "mediation/facade/ZTLog.h"
#include "mediation/sdk/SdkServices.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

using Shared::AdConfig;
using Shared::AdIds;
using Shared::Networks;
using Shared::Platforms;
using Shared::SharedUtils;

// Null before the first load and after Unload. Whoever resets or replaces this pointer destroys
// the old object, so a reference obtained from Instance() must not be kept across SetInstance or
// Unload.
std::unique_ptr<ZTSettings>& Cached() {
  static std::unique_ptr<ZTSettings> s;
  return s;
}

// Both callbacks start empty; the query methods test for that before calling them.
FrameworkQueries& Queries() {
  static FrameworkQueries q;
  return q;
}

using ztlog::Info;
using ztlog::Warning;

// Removes blanks at both ends and keeps inner ones; text made only of blanks gives an empty
// string. The end position is inclusive, hence the + 1: for " ab " b is 1 and e is 2, so two
// characters are kept.
std::string Trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return std::string(s.substr(b, e - b + 1));
}

// Keeps log lines short when backend text is quoted: 121 bytes become the first 120 plus three
// dots, while 120 pass unchanged.
std::string Excerpt(std::string_view text) {
  constexpr size_t kMax = 120;
  return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

// An enum loaded from a record can hold a number that matches no enumerator; an empty name is
// taken as the sign of that.
bool IsNetwork(Networks n) {
  return !Shared::EnumName(n).empty();
}

// Hue is a fraction of a full turn, split into six sectors, and fmod brings a hue of 1 back to
// sector 0. For (0.3, 0.8, 0.8) the sector is 1.8, so i is 1 and f about 0.8, which gives q =
// 0.288 and p = 0.16, and the result is the green (0.288, 0.8, 0.16). With saturation 0, p, q and
// t all equal v, which gives a grey or white.
ZTColor FromHsv(float h, float s, float v) {
  float sector = std::fmod(h * 6, 6.0f);
  int i = static_cast<int>(std::floor(sector));
  float f = sector - static_cast<float>(i);
  float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return {v, t, p, 1};
    case 1:
      return {q, v, p, 1};
    case 2:
      return {p, v, t, 1};
    case 3:
      return {p, q, v, 1};
    case 4:
      return {t, p, v, 1};
    default:
      return {v, p, q, 1};
  }
}

// One day, 86400 seconds, itself still accepted. Sanitize and SetTimerValue share this limit, so
// asset and backend timers are judged alike.
constexpr float kMaxTimerSeconds = 24 * 3600;

}  // namespace

ZTSettings& ZTSettings::Instance() {
  auto& s = Cached();
  if (!s) {
    // Filled and repaired as a local object, and cached only once it is complete.
    auto loaded = std::make_unique<ZTSettings>();
    if (!engine::Resources::Exists(kResourcePath)) {
      ShowError(
          "Zentabi: ZTSettings asset file does not exist. Please setup ZTSettings properly !");
    } else if (!engine::Resources::LoadRecord(kResourcePath, *loaded)) {
      // The record is left as constructed; the line above says what was wrong.
      ShowError(std::string("ZTSettings asset '") + kResourcePath +
                "' could not be read; the built-in defaults serve.");
    }
    // Runs on the built-in defaults too. Their priority list is empty, so a missing asset also
    // produces the empty-list warning.
    loaded->Sanitize();
    // Cached even after a failed load, so the error is not repeated on each access; only Unload
    // leads to another attempt.
    s = std::move(loaded);
  }
  return *s;
}

// The copy is made before the old object is destroyed, so passing the result of Instance() works.
// Sanitize is not run, so the values are kept exactly as given.
void ZTSettings::SetInstance(const ZTSettings& settings) {
  Cached() = std::make_unique<ZTSettings>(settings);
}

// Backend overrides and setter changes are lost with the object, since they exist only in it.
void ZTSettings::Unload() {
  Cached().reset();
}

void ZTSettings::ShowError(std::string_view message) {
  engine::LogError("<b><color=#65BF89FF>Zentabi:</color></b> " + std::string(message));
}

void ZTSettings::ShowWarning(std::string_view message) {
  engine::LogWarning("<b><color=#65BF89FF>Zentabi:</color></b> " + std::string(message));
}

// Must work on its own members and never call Instance(): it runs before the object is cached, so
// that call would start another load and recurse.
void ZTSettings::Sanitize() {
  // The isfinite test is needed because NaN compares false with both bounds and would otherwise
  // pass. Both 0 and 60 are accepted.
  if (!std::isfinite(AdDelay) || AdDelay < 0 || AdDelay > 60) {
    ShowWarning("ZTSettings AdDelay " + std::to_string(AdDelay) +
                " is not 0..60 seconds; 0.5 is used.");
    AdDelay = 0.5f;
  }
  if (!std::isfinite(TimerValue) || TimerValue < 0 || TimerValue > kMaxTimerSeconds) {
    ShowWarning("ZTSettings TimerValue " + std::to_string(TimerValue) +
                " is not a sane number of seconds; 5 is used.");
    TimerValue = 5;
  }
  // Rebuilt in order, because position is the priority: A, B, A becomes A, B, with the first
  // occurrence keeping its place.
  std::vector<Networks> kept;
  for (Networks n : NetworkPriority) {
    if (!IsNetwork(n)) {
      ShowWarning("ZTSettings NetworkPriority holds unknown network " +
                  std::to_string(static_cast<int32_t>(n)) + "; dropped.");
    } else if (std::find(kept.begin(), kept.end(), n) != kept.end()) {
      ShowWarning("ZTSettings NetworkPriority names " + std::string(Shared::EnumName(n)) +
                  " twice; the later entry is dropped.");
    } else {
      kept.push_back(n);
    }
  }
  NetworkPriority = std::move(kept);
  if (NetworkPriority.empty())
    ShowWarning("ZTSettings NetworkPriority is empty; no ad network will be tried.");
}

// A result of 0 can mean either that MEDIATION comes first or that it is absent; a caller that
// needs the difference must look at the list itself.
int32_t ZTSettings::GetMediationNetworkPriorityIndex() {
  const auto& list = Instance().NetworkPriority;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == Networks::MEDIATION) return static_cast<int32_t>(i);
  return 0;
}

std::optional<std::string> ZTSettings::GetMediationKey() {
  const ZTSettings& s = Instance();
  const std::optional<AppLovinIDs>* rec = nullptr;
  switch (s.Platform) {
    case Platforms::Google:
      rec = &s.AppLovinIDs_Google;
      break;
    case Platforms::Amazon:
      rec = &s.AppLovinIDs_Amazon;
      break;
    case Platforms::Apple:
      rec = &s.AppLovinIDs_Apple;
      break;
    default:
      return std::nullopt;
  }
  // Tests whether the record is present, not the pointer, which is set on every path that reaches
  // here. A present record may still carry an empty key.
  if (!*rec) return std::nullopt;
  return (*rec)->SDKKey;
}

namespace {
// The per-platform record that holds ad units; Amazon builds serve the Google record's units.
template <class T>
const std::optional<T>* UnitRecord(const ZTSettings& s, const std::optional<T>& apple,
                                   const std::optional<T>& google) {
  // Two kinds of absence reach the callers: a null pointer means the platform has no record of
  // this kind, and an empty optional means the record is not filled in. They must test the pointer
  // first. The result points into the settings object.
  if (s.Platform == Platforms::Apple) return &apple;
  if (s.Platform == Platforms::Google || s.Platform == Platforms::Amazon) return &google;
  return nullptr;
}
}  // namespace

std::optional<AppLovinAdUnits> ZTSettings::GetAppLovinAdUnits() {
  const ZTSettings& s = Instance();
  // On Amazon these units come from the Google record while GetMediationKey reads the Amazon one,
  // so either can be present without the other.
  const std::optional<AppLovinIDs>* rec = UnitRecord(s, s.AppLovinIDs_Apple, s.AppLovinIDs_Google);
  if (!rec || !*rec) return std::nullopt;
  return (*rec)->AdUnits;
}

std::optional<std::string> ZTSettings::GetAdmobAppId() {
  const ZTSettings& s = Instance();
  const std::optional<AdMobIDs>* rec = UnitRecord(s, s.AdmobIDs_Apple, s.AdmobIDs_Google);
  if (!rec || !*rec) return std::nullopt;
  return (*rec)->AppID;
}

std::optional<AdMobAdUnits> ZTSettings::GetAdmobAdUnits() {
  const ZTSettings& s = Instance();
  const std::optional<AdMobIDs>* rec = UnitRecord(s, s.AdmobIDs_Apple, s.AdmobIDs_Google);
  if (!rec || !*rec) return std::nullopt;
  return (*rec)->AdUnits;
}

std::optional<std::string> ZTSettings::GetMediationTestKey() {
  const ZTSettings& s = Instance();
  // UDP gets a test key here although GetMediationKey has none for it. A platform number that
  // matches no case leaves the switch and yields nothing.
  switch (s.Platform) {
    case Platforms::Google:
    case Platforms::Amazon:
    case Platforms::UDP:
      return s.MediationTestKey_Google;
    case Platforms::Apple:
      return s.MediationTestKey_Apple;
  }
  return std::nullopt;
}

// Replaces both callbacks together; one left empty makes its query fall back to the default
// answer.
void ZTSettings::SetFrameworkQueries(FrameworkQueries queries) {
  Queries() = std::move(queries);
}

bool ZTSettings::IsAdvertisementsEnabled() {
  if (Queries().advertisementsEnabled) return Queries().advertisementsEnabled();
  // Lasts for the whole process, so neither Unload nor a later SetFrameworkQueries brings the
  // warning back.
  static bool warned = false;
  if (!warned)
    engine::LogWarning(
        "Zentabi: the framework settings are not connected; advertisements count as disabled");
  warned = true;
  return false;
}

bool ZTSettings::IsPlacementEnabled(Shared::PlacementNames placement) {
  // The condition tests whether an answer exists, not its value: a defined placement that is off
  // returns false here, and only an undefined one goes on to the log line and true.
  if (Queries().placementEnabled)
    if (auto on = Queries().placementEnabled(placement)) return *on;
  std::string name(Shared::EnumName(placement));
  if (name.empty()) name = std::to_string(static_cast<int32_t>(placement));
  SharedUtils::Log("Placement not defined for " + name + " in PLXSettings !",
                   SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Info);
  return true;
}

void ZTSettings::SetAdTimer(float timer, Platforms platform) {
  ZTSettings& s = Instance();
  if (platform == s.Platform) s.TimerValue = timer;
}

// Call this before backend data is applied. Changing the platform later does not select the
// priority list and timer again until SetMediationIDs or the two setters run.
void ZTSettings::SetBuildTimeParameters(std::string signature, Shared::Brands brand,
                                        Platforms platform, std::string_view buildStage) {
  ZTSettings& s = Instance();
  s.UserSignature = std::move(signature);
  s.Brand = brand;
  s.Platform = platform;
  if (buildStage == "testing" || buildStage == "production") {
    bool on = buildStage == "testing";
    s.Logs = on;
    s.Validation = on;
    s.TestMode = on;
  }
}

void ZTSettings::SetMediationDataFromServer(const std::vector<AdConfig>& configs) {
  ZTSettings& s = Instance();
  // Cleared so that a platform absent from the new list does not keep its previous configuration.
  // The raw ids are not cleared, so such a platform keeps the ids it had.
  s.config_Google = AdConfig{};
  s.config_Apple = AdConfig{};
  s.config_Amazon = AdConfig{};
  for (const AdConfig& entry : configs) {
    if (entry.Platform == "Google") {
      s.config_Google = entry;
      s.Google_IDs = entry.AdIds;
    } else if (entry.Platform == "Apple") {
      s.config_Apple = entry;
      s.Apple_IDs = entry.AdIds;
    } else if (entry.Platform == "Amazon") {
      s.config_Amazon = entry;
      s.Amazon_IDs = entry.AdIds;
    } else {
      Info("Ad configuration for platform '" + Excerpt(entry.Platform) + "' skipped.");
    }
  }
  // Must follow the loop, since it reads the raw ids and configurations stored there.
  SetMediationIDs();
}

void ZTSettings::SetMediationIDs() {
  ZTSettings& s = Instance();
  Sdk::AnalyticsSdk* analytics = Sdk::SdkServices::Analytics();
  // Without an analytics service the id records, priority list and timer are still updated; only
  // the key hand-over is skipped.
  if (analytics) {
    analytics->ResetSettings();
    analytics->AddPlatform(Sdk::AnalyticsPlatform::Android);  // 0: Google
    analytics->AddPlatform(Sdk::AnalyticsPlatform::IPhone);   // 1: Apple
    analytics->AddPlatform(Sdk::AnalyticsPlatform::Android);  // 2: Amazon
    analytics->SetUseAppBuildNumber(true);
  }
  // Ties one platform's raw ids to the records they fill, by pointer into the settings object. The
  // analyticsIndex must match the order of the AddPlatform calls above: Google and Amazon are both
  // Android, so only the position tells them apart.
  struct Row {
    const char* name;
    const std::optional<AdIds>* raw;
    std::optional<AppLovinIDs>* appLovin;
    std::optional<AdMobIDs>* adMob;
    std::optional<GameAnalyticsIDs>* gameAnalytics;
    int analyticsIndex;
  };
  const Row rows[] = {
      {"Google", &s.Google_IDs, &s.AppLovinIDs_Google, &s.AdmobIDs_Google,
       &s.GameAnalyticsIDs_Google, 0},
      {"Amazon", &s.Amazon_IDs, &s.AppLovinIDs_Amazon, &s.AdmobIDs_Amazon,
       &s.GameAnalyticsIDs_Amazon, 2},
      {"Apple", &s.Apple_IDs, &s.AppLovinIDs_Apple, &s.AdmobIDs_Apple, &s.GameAnalyticsIDs_Apple,
       1},
  };
  for (const Row& row : rows) {
    if (*row.raw) {
      const AdIds& ids = **row.raw;
      std::string taken;
      // A key of blanks only counts as missing: it would be empty once trimmed.
      if (std::string key = Trim(ids.AppLovinSDKKey); !key.empty()) {
        // A fresh record replaces the old one whole, so a unit id the backend leaves out becomes
        // empty instead of keeping the asset's value.
        AppLovinIDs rec(key);
        // Filled by position, so the order must match the struct: app open first, then banner. All
        // are strings, so a swap would still compile.
        rec.AdUnits = {Trim(ids.AppLovinAppOpenid), Trim(ids.AppLovinBannerId),
                       Trim(ids.AppLovinMrecid), Trim(ids.AppLovinInterstitialid),
                       Trim(ids.AppLovinRewardedid)};
        *row.appLovin = std::move(rec);
        taken += " mediation";
      }
      if (std::string appId = Trim(ids.AdmobAppId); !appId.empty()) {
        AdMobIDs rec(appId);
        // Here the banner comes before app open, the reverse of the AppLovin order above.
        rec.AdUnits = {Trim(ids.AdmobBannerId), Trim(ids.AdmobAppOpenid), Trim(ids.AdmobMrecid),
                       Trim(ids.AdmobInterstitialid), Trim(ids.AdmobRewardedid)};
        *row.adMob = std::move(rec);
        taken += " admob";
      }
      // Each analytics key on its own: a backend without one keeps the asset's.
      std::string gameKey = Trim(ids.GAGameKey), secretKey = Trim(ids.GASecretKey);
      if (!gameKey.empty() || !secretKey.empty()) {
        // Starts from the current record and overwrites only what arrived: with keys A and B held
        // and only a game key C sent, the result is C and B.
        GameAnalyticsIDs rec = row.gameAnalytics->value_or(GameAnalyticsIDs{});
        if (!gameKey.empty()) rec.GameKey = gameKey;
        if (!secretKey.empty()) rec.SecretKey = secretKey;
        *row.gameAnalytics = std::move(rec);
        taken += " analytics";
      }
      // Logs only which groups were taken, never the ids or keys themselves.
      if (!taken.empty()) Info(std::string("Backend ids taken for ") + row.name + ":" + taken);
    }
    // The analytics platforms were just reset, so every platform's keys go back in, whether
    // they came from the backend or from the asset.
    if (analytics && *row.gameAnalytics)
      analytics->SetPlatformKeys(row.analyticsIndex, (*row.gameAnalytics)->GameKey,
                                 (*row.gameAnalytics)->SecretKey);
  }
  SetNetworkPriority();
  SetTimerValue();
}

// Returns a pointer into this object, or null for platforms such as UDP, in which case the
// priority and timer setters change nothing.
AdConfig* ZTSettings::ConfigForPlatform() {
  switch (Platform) {
    case Platforms::Google:
      return &config_Google;
    case Platforms::Apple:
      return &config_Apple;
    case Platforms::Amazon:
      return &config_Amazon;
    default:
      return nullptr;
  }
}

std::vector<Networks> ZTSettings::ParsePriorityList(const std::string& text) {
  std::vector<Networks> out;
  // Empty text gives no warning here; SetNetworkPriority reports the empty result.
  if (text.empty()) return out;
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // check catches.
  auto j = engine::json::Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    Warning("Backend NetworkPriority '" + Excerpt(text) + "' is not a JSON array.");
    return out;
  }
  // Counts every drop but logs only the first five: eight bad entries give five lines and a
  // closing "3 more".
  int warnings = 0;
  auto drop = [&](size_t i, const std::string& why) {
    if (++warnings <= 5)
      Warning("Backend NetworkPriority entry " + std::to_string(i) + " " + why + "; dropped.");
  };
  for (size_t i = 0; i < j.size(); ++i) {
    const auto& e = j[i];
    // Stays empty for unknown names, out-of-range numbers and other JSON types. For [1, 1.0, 2, 0]
    // the result is networks 1 and 0, since 1.0 is a floating-point value and 2 is beyond the
    // range. A further network number would need both bounds below raised.
    std::optional<Networks> n;
    if (e.is_string()) {
      n = Shared::ParseEnum<Networks>(e.get_ref<const std::string&>());
    } else if (e.is_number_integer()) {
      // Range first, in the number's own type, so a wide number cannot wrap onto a network.
      if (e.is_number_unsigned() ? e.get<uint64_t>() < 2
                                 : (e.get<int64_t>() >= 0 && e.get<int64_t>() < 2))
        n = static_cast<Networks>(e.get<int64_t>());
    }
    if (!n) {
      drop(i, "'" + Excerpt(e.dump()) + "' names no network");
    } else if (std::find(out.begin(), out.end(), *n) != out.end()) {
      drop(i, "repeats " + std::string(Shared::EnumName(*n)));
    } else {
      out.push_back(*n);
    }
  }
  if (warnings > 5)
    Warning("Backend NetworkPriority: " + std::to_string(warnings - 5) + " more entries dropped.");
  return out;
}

void ZTSettings::SetNetworkPriority() {
  ZTSettings& s = Instance();
  AdConfig* config = s.ConfigForPlatform();
  if (!config || !config->ConfigData) return;
  const std::string& text = config->ConfigData->NetworkPriority;
  std::vector<Networks> list = ParsePriorityList(text);
  if (list.empty()) {
    // The formats read position 0 of the list, so an unusable backend list never replaces it.
    Warning("Backend NetworkPriority '" + Excerpt(text) +
            "' holds no known network; the asset's priority list stays.");
    return;
  }
  s.NetworkPriority = std::move(list);
}

// A rejected value leaves the current TimerValue alone, whereas Sanitize puts 5 in its place. Zero
// is accepted.
void ZTSettings::SetTimerValue() {
  ZTSettings& s = Instance();
  AdConfig* config = s.ConfigForPlatform();
  if (!config || !config->ConfigData) return;
  float t = config->ConfigData->AdTimer;
  if (!std::isfinite(t) || t < 0 || t > kMaxTimerSeconds) {
    Warning("Backend AdTimer " + std::to_string(t) +
            " is not a sane number of seconds; the asset's timer stays.");
    return;
  }
  s.TimerValue = t;
}

// The error_code overload does not throw: a missing or unreadable path counts as no directory and
// gets white instead of green.
ZTColor ZTSettings::GetHighlightColorForDirectory(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? FromHsv(0.3f, 0.8f, 0.8f) : FromHsv(0, 0, 1);
}

// A directory gets white here, as does a path that cannot be examined.
ZTColor ZTSettings::GetHighlightColorForFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? FromHsv(0.3f, 0.8f, 0.8f) : FromHsv(0, 0, 1);
}

}  // namespace VelmarGames::Zentabi

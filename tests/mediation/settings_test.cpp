/*
 * Checks how ZTSettings gets its values and what its static queries answer. A test first decides
 * the source, either JSON text written into a temporary asset directory or an instance handed to
 * SetInstance, and then reads back through the same static getters, which share one current
 * instance. Later tests lay backend entries over that instance and check which values are
 * replaced, which are kept and what reaches the analytics SDK. Because loading and merging report
 * problems through the log, a LogCapture has to be in place before the call that triggers them.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mediation/sdk/SimAnalytics.h"
#include "mediation_fixture.h"

using VelmarGames::Shared::AdConfig;
using VelmarGames::Shared::AdIds;
using VelmarGames::Shared::Brands;
using VelmarGames::Shared::ConfigData;
using VelmarGames::Shared::Networks;
using VelmarGames::Shared::PlacementNames;
using VelmarGames::Shared::Platforms;
using namespace VelmarGames::Zentabi;

namespace {

struct SettingsTest : mediationtest::MediationTest {
  testsupport::TempDir assets;

  // Leaves the engine with no settings file to find until WriteAsset adds one. It does not call
  // Unload itself, so a test that uses it alone counts on no settings being loaded yet.
  void UseEmptyAssets() { engine::SetAssetsPath(assets.path()); }
  // Returns void because gtest's ASSERT macros need it. A failed write ends this helper and marks
  // the test failed, but the calling test body runs on.
  void WriteAsset(const std::string& text) {
    UseEmptyAssets();
    ASSERT_TRUE(engine::WriteFileAtomic(
        assets.path() / "Resources" / (std::string(ZTSettings::kResourcePath) + ".json"), text));
    // Drops what was loaded before, so that the next query reads the text just written. This is
    // what lets one test try several assets in a loop.
    ZTSettings::Unload();
  }

  // An asset with records on every platform, so each query has something to answer.
  static ZTSettings Filled(Platforms platform) {
    ZTSettings s;
    s.Platform = platform;
    // Each value ends in its platform's suffix, so a wrong answer such as "al-inter-amazon" shows
    // at once which record a query read.
    for (auto [suffix, al, am] : {std::tuple{"google", &s.AppLovinIDs_Google, &s.AdmobIDs_Google},
                                  std::tuple{"amazon", &s.AppLovinIDs_Amazon, &s.AdmobIDs_Amazon},
                                  std::tuple{"apple", &s.AppLovinIDs_Apple, &s.AdmobIDs_Apple}}) {
      AppLovinIDs a(std::string("key-") + suffix);
      a.AdUnits.Interstitial = std::string("al-inter-") + suffix;
      *al = a;
      AdMobIDs m(std::string("app-") + suffix);
      m.AdUnits.InterstitialId = std::string("am-inter-") + suffix;
      *am = m;
    }
    // Only Google and Apple get analytics keys here; BackendIdsReplaceRecordsKeyByKey relies on
    // that when it expects an empty game key for the third platform.
    s.GameAnalyticsIDs_Google = GameAnalyticsIDs("asset-game-google", "asset-secret-google");
    s.GameAnalyticsIDs_Apple = GameAnalyticsIDs("asset-game-apple", "asset-secret-apple");
    // BackendPriorityAndTimerAreTakenOnlyWhenUsable repeats this list as `asset`, so the two must
    // change together.
    s.NetworkPriority = {Networks::MEDIATION, Networks::ADMOB};
    return s;
  }

  // Builds one backend entry. An argument left at nullopt stands for an entry that lacks that
  // part, which is different from a part whose strings are empty.
  static AdConfig Config(std::string platform, std::optional<AdIds> ids,
                         std::optional<ConfigData> data = std::nullopt) {
    AdConfig c;
    c.Platform = std::move(platform);
    c.AdIds = std::move(ids);
    c.ConfigData = std::move(data);
    return c;
  }
};

TEST_F(SettingsTest, ConstructionDefaultsAndConstants) {
  ZTSettings s;
  EXPECT_STREQ(ZTSettings::ZT_Version, "8.7");
  EXPECT_STREQ(ZTSettings::ZTSettingsAssetName, "ZTSettings");
  EXPECT_EQ(s.Platform, Platforms::Google);
  // The tests below expect this 0.5 and the 5 of the next line again whenever a loaded or sent
  // value is refused.
  EXPECT_FLOAT_EQ(s.AdDelay, 0.5f);
  EXPECT_FLOAT_EQ(s.TimerValue, 5);
  EXPECT_EQ(s.BannerSize, BannerSizes::SMART);
  EXPECT_EQ(s.BannerPosition, BannerPositions::TOP);
  EXPECT_EQ(s.MRECPosition, MRECPositions::BOTTOMLEFT);
  EXPECT_TRUE(s.NetworkPriority.empty());
  EXPECT_FALSE(s.ChildDirected || s.Logs || s.Validation || s.TestMode);
  EXPECT_EQ(s.config_Google, AdConfig{});
  EXPECT_FALSE(s.AppLovinIDs_Google || s.AdmobIDs_Google || s.GameAnalyticsIDs_Google);
  EXPECT_EQ(s.MediationTestKey_Google, "3b7e21fa");
  EXPECT_EQ(s.MediationTestKey_Apple, "c9f03a71");
}

TEST_F(SettingsTest, ShippedAssetIsATestModeAssetWithoutRealIds) {
  // Has to exist before Instance(), as the asset is loaded by that first call and would log there.
  engine::LogCapture cap;
  ZTSettings& s = ZTSettings::Instance();
  EXPECT_EQ(cap.Count(engine::LogLevel::Error), 0u);
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning), 0u);
  EXPECT_TRUE(s.TestMode);
  EXPECT_EQ(s.NetworkPriority, (std::vector<Networks>{Networks::MEDIATION, Networks::ADMOB}));
  // Stops the test here if a record is absent, since the loop below dereferences all three.
  ASSERT_TRUE(s.AppLovinIDs_Google && s.AdmobIDs_Google && s.GameAnalyticsIDs_Google);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means the id has
  // the prefix "test-"; the text further along in the id would not count.
  for (const std::string& id :
       {s.AppLovinIDs_Google->SDKKey, s.AppLovinIDs_Google->AdUnits.Rewarded,
        s.AdmobIDs_Google->AppID, s.AdmobIDs_Google->AdUnits.InterstitialId,
        s.GameAnalyticsIDs_Google->SecretKey})
    EXPECT_EQ(id.rfind("test-", 0), 0u) << id;
  EXPECT_EQ(s.ConsentPublisherCode.rfind("p-", 0), 0u);
  EXPECT_EQ(s.TestDeviceIds.size(), 4u);
}

TEST_F(SettingsTest, MissingOrDamagedAssetServesDefaultsWithAnError) {
  UseEmptyAssets();
  {
    engine::LogCapture cap;
    EXPECT_FLOAT_EQ(ZTSettings::GetAdDelay(), 0.5f);
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error,
                             "Zentabi: ZTSettings asset file does not exist. Please setup "
                             "ZTSettings properly !"));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "<b><color=#65BF89FF>Zentabi:</color></b> "));
  }
  // One text for each way to be damaged: cut-off JSON, a root that is not an object, a string for
  // a number, an object for a list and a list for a record. None holds a usable AdDelay or
  // TestMode, so the defaults alone prove little; the logged error is what shows the refusal.
  const char* damaged[] = {"{", "[1,2]", R"({"AdDelay":"slow"})", R"({"NetworkPriority":{}})",
                           R"({"AppLovinIDs_Google":[]})"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    WriteAsset(text);
    // Made after the write and before the first getter, because the load, and with it the error,
    // happens inside that getter.
    engine::LogCapture cap;
    EXPECT_FLOAT_EQ(ZTSettings::GetAdDelay(), 0.5f);
    EXPECT_FALSE(ZTSettings::GetTestMode());
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "could not be read"));
  }
}

TEST_F(SettingsTest, AssetValuesOutOfRangeAreMendedOnLoad) {
  // 1e30 still fits in a float, so it is refused for its size and not lost in parsing. In the
  // list, 7 is no known network and the second 0 is a duplicate, which leaves 0 and 1, that is
  // ADMOB and MEDIATION.
  WriteAsset(R"({"AdDelay":-1,"TimerValue":1e30,"NetworkPriority":[0,7,0,1],"MRECPosition":0})");
  engine::LogCapture cap;
  EXPECT_FLOAT_EQ(ZTSettings::GetAdDelay(), 0.5f);
  EXPECT_FLOAT_EQ(ZTSettings::GetAdTimer(), 5);
  EXPECT_EQ(ZTSettings::GetNetworkPriority(),
            (std::vector<Networks>{Networks::ADMOB, Networks::MEDIATION}));
  // An unset MREC position is the adapters' to report, so it stays.
  EXPECT_EQ(static_cast<int>(ZTSettings::GetMRECPosition()), 0);
  // Four values were refused: the delay -1, the timer 1e30, the list entry 7 and the repeated 0.
  EXPECT_EQ(cap.Count(engine::LogLevel::Warning), 4u);
}

TEST_F(SettingsTest, PlatformQueriesPickTheirRecords) {
  // An expected nullopt means the query must answer with nothing, not with an empty string.
  struct Case {
    Platforms platform;
    std::optional<std::string> key, appLovinUnit, admobApp, admobUnit, testKey;
  };
  // Filled gives Amazon ad units and an app id of its own, so Google's values in the Amazon row
  // show a deliberate choice and not a fallback for a missing record. UDP has no ad records but
  // still a test key, while the value 9 gets nothing at all.
  const Case cases[] = {
      {Platforms::Google, "key-google", "al-inter-google", "app-google", "am-inter-google",
       "3b7e21fa"},
      // Amazon: its own mediation key, Google's ad units and AdMob app id.
      {Platforms::Amazon, "key-amazon", "al-inter-google", "app-google", "am-inter-google",
       "3b7e21fa"},
      {Platforms::Apple, "key-apple", "al-inter-apple", "app-apple", "am-inter-apple", "c9f03a71"},
      {Platforms::UDP, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "3b7e21fa"},
      {static_cast<Platforms>(9), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    ZTSettings::SetInstance(Filled(c.platform));
    EXPECT_EQ(ZTSettings::GetMediationKey(), c.key);
    auto al = ZTSettings::GetAppLovinAdUnits();
    // Mapping the record to an optional string keeps "no record" apart from "a record with an
    // empty id".
    EXPECT_EQ(al ? std::optional(al->Interstitial) : std::nullopt, c.appLovinUnit);
    EXPECT_EQ(ZTSettings::GetAdmobAppId(), c.admobApp);
    auto am = ZTSettings::GetAdmobAdUnits();
    EXPECT_EQ(am ? std::optional(am->InterstitialId) : std::nullopt, c.admobUnit);
    EXPECT_EQ(ZTSettings::GetMediationTestKey(), c.testKey);
  }
  // The platform is a supported one here but its records were not filled in, so the queries have
  // to check the record as well as the platform. The test key is left out because a default
  // instance already holds one.
  ZTSettings missing;
  missing.Platform = Platforms::Apple;
  ZTSettings::SetInstance(missing);
  EXPECT_FALSE(ZTSettings::GetMediationKey() || ZTSettings::GetAppLovinAdUnits() ||
               ZTSettings::GetAdmobAppId() || ZTSettings::GetAdmobAdUnits());
}

// The index is the place of MEDIATION in the list, so {ADMOB, MEDIATION} gives 1. A list without
// it, even an empty one, gives 0 too, so 0 does not tell a caller that mediation is present.
TEST_F(SettingsTest, MediationPriorityIndex) {
  struct Case {
    std::vector<Networks> list;
    int32_t index;
  };
  const Case cases[] = {{{Networks::ADMOB, Networks::MEDIATION}, 1},
                        {{Networks::MEDIATION}, 0},
                        {{Networks::ADMOB}, 0},
                        {{}, 0}};
  for (const Case& c : cases) {
    ZTSettings s;
    s.NetworkPriority = c.list;
    ZTSettings::SetInstance(s);
    EXPECT_EQ(ZTSettings::GetMediationNetworkPriorityIndex(), c.index);
  }
}

TEST_F(SettingsTest, SettersFollowTheirRules) {
  ZTSettings::SetInstance(ZTSettings{});
  // The instance is on Google by default, so a timer meant for Apple must leave the 5 in place;
  // the same value for Google is taken.
  ZTSettings::SetAdTimer(9, Platforms::Apple);
  EXPECT_FLOAT_EQ(ZTSettings::GetAdTimer(), 5);
  ZTSettings::SetAdTimer(9, Platforms::Google);
  EXPECT_FLOAT_EQ(ZTSettings::GetAdTimer(), 9);

  struct Case {
    const char* stage;
    bool before, after;
  };
  // "testing" switches the three flags on and "production" switches them off. "staging" runs from
  // both starting values to show that another stage leaves them as they were, and "Testing" shows
  // that case matters.
  const Case cases[] = {{"testing", false, true},
                        {"production", true, false},
                        {"staging", true, true},
                        {"staging", false, false},
                        {"Testing", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    ZTSettings s;
    s.Logs = s.Validation = s.TestMode = c.before;
    ZTSettings::SetInstance(s);
    ZTSettings::SetBuildTimeParameters("sig", Brands::Quillora, Platforms::Apple, c.stage);
    EXPECT_EQ(ZTSettings::GetSignature(), "sig");
    EXPECT_EQ(ZTSettings::GetBrand(), Brands::Quillora);
    EXPECT_EQ(ZTSettings::GetPlatform(), Platforms::Apple);
    EXPECT_EQ(ZTSettings::GetLogs(), c.after);
    EXPECT_EQ(ZTSettings::GetValidation(), c.after);
    EXPECT_EQ(ZTSettings::GetTestMode(), c.after);
  }
}

TEST_F(SettingsTest, BackendEntriesArePickedByExactPlatformName) {
  ZTSettings::SetInstance(Filled(Platforms::Google));
  AdIds lower;
  lower.AppLovinSDKKey = "lower-key";
  AdIds first, second;
  first.AdmobAppId = "first-app";
  second.AdmobAppId = "second-app";
  AdIds amazon;
  amazon.AppLovinSDKKey = "amazon-key";
  // "google" in lower case matches no platform, so that entry must change nothing, while "Amazon"
  // in the same call is still applied.
  ZTSettings::SetMediationDataFromServer({Config("google", lower), Config("Amazon", amazon)});
  // Read again after the second call below, so the test also relies on that call changing the
  // instance in place.
  ZTSettings& s = ZTSettings::Instance();
  EXPECT_EQ(s.config_Google, AdConfig{});
  EXPECT_EQ(s.AppLovinIDs_Google->SDKKey, "key-google");
  EXPECT_EQ(s.AppLovinIDs_Amazon->SDKKey, "amazon-key");

  // A later entry replaces an earlier one; a platform left out keeps its raw ids.
  ZTSettings::SetMediationDataFromServer({Config("Google", first), Config("Google", second)});
  EXPECT_EQ(s.AdmobIDs_Google->AppID, "second-app");
  EXPECT_EQ(s.config_Google.Platform, "Google");
  // The second call had no Amazon entry, so its config falls back to the default, although the ids
  // from the first call remain in Amazon_IDs.
  EXPECT_EQ(s.config_Amazon, AdConfig{});
  ASSERT_TRUE(s.Amazon_IDs);
  EXPECT_EQ(s.Amazon_IDs->AppLovinSDKKey, "amazon-key");
}

TEST_F(SettingsTest, BackendIdsReplaceRecordsKeyByKey) {
  ZTSettings::SetInstance(Filled(Platforms::Google));
  auto analytics = std::make_shared<Sdk::SimAnalytics>(clock, Sdk::AnalyticsProfile{});
  // Installed before the backend data arrives, because SetMediationDataFromServer is the call that
  // sets up the analytics platforms.
  Sdk::SdkServices::Install({nullptr, nullptr, nullptr, analytics});
  AdIds g;
  g.AppLovinSDKKey = "  backend-key \t";
  g.AppLovinInterstitialid = " backend-inter ";
  g.AdmobAppId = "";  // missing: the asset's AdMob record stays
  g.AdmobInterstitialid = "ignored-without-app-id";
  g.GAGameKey = "backend-game";  // the secret is missing: the asset's stays
  AdIds apple;
  apple.AppLovinSDKKey = "   ";  // blanks only count as missing
  ZTSettings::SetMediationDataFromServer({Config("Google", g), Config("Apple", apple)});

  ZTSettings& s = ZTSettings::Instance();
  // Blanks and tabs around a backend value are cut: "  backend-key \t" becomes "backend-key".
  EXPECT_EQ(s.AppLovinIDs_Google->SDKKey, "backend-key");
  EXPECT_EQ(s.AppLovinIDs_Google->AdUnits.Interstitial, "backend-inter");
  EXPECT_EQ(s.AdmobIDs_Google->AppID, "app-google");
  // AdMob ids depend on the app id: with that one empty, even a filled interstitial id is passed
  // over. The analytics keys below are instead merged one by one.
  EXPECT_EQ(s.AdmobIDs_Google->AdUnits.InterstitialId, "am-inter-google");
  EXPECT_EQ(s.AppLovinIDs_Apple->SDKKey, "key-apple");
  EXPECT_EQ(*s.GameAnalyticsIDs_Google, GameAnalyticsIDs("backend-game", "asset-secret-google"));

  // The analytics SDK was reset to three platforms and given every platform's keys.
  const auto& platforms = analytics->Platforms();
  ASSERT_EQ(platforms.size(), 3u);
  EXPECT_EQ(platforms[0].platform, Sdk::AnalyticsPlatform::Android);
  EXPECT_EQ(platforms[1].platform, Sdk::AnalyticsPlatform::IPhone);
  EXPECT_EQ(platforms[2].platform, Sdk::AnalyticsPlatform::Android);
  EXPECT_TRUE(analytics->UsesAppBuildNumber());
  // The SDK sees the merged pair, backend game key with asset secret, so it must be given its keys
  // after the merge.
  EXPECT_EQ(platforms[0].gameKey, "backend-game");
  EXPECT_EQ(platforms[0].secretKey, "asset-secret-google");
  EXPECT_EQ(platforms[1].gameKey, "asset-game-apple");
  EXPECT_TRUE(platforms[2].gameKey.empty());
}

TEST_F(SettingsTest, BackendPriorityAndTimerAreTakenOnlyWhenUsable) {
  const std::vector<Networks> asset{Networks::MEDIATION, Networks::ADMOB};
  struct Case {
    const char* name;
    Platforms platform;
    std::optional<ConfigData> data;
    std::vector<Networks> priority;
    float timer;
    bool warned;
  };
  // The priority list travels as JSON text inside a string field, so it can fail to parse even
  // when the entry itself is sound.
  auto data = [](std::string text, float timer) {
    ConfigData d;
    d.NetworkPriority = std::move(text);
    d.AdTimer = timer;
    return std::optional<ConfigData>(d);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // In numbers, 0 is ADMOB and 1 is MEDIATION; names must match in case, so "admob" is unknown.
  // From ["MEDIATION","IRONSRC",7,0.5,0] only the first and last entries survive. A list with no
  // usable entry keeps the asset's, and list and timer are judged apart: with -4 as timer, "[1]"
  // is still taken while the timer stays 5.
  const Case cases[] = {
      {"numbers", Platforms::Google, data("[0]", 12), {Networks::ADMOB}, 12, false},
      {"names",
       Platforms::Google,
       data(R"(["ADMOB","MEDIATION"])", 3),
       {Networks::ADMOB, Networks::MEDIATION},
       3,
       false},
      {"unknown entries dropped",
       Platforms::Google,
       data(R"(["MEDIATION","IRONSRC",7,0.5,0])", 5),
       {Networks::MEDIATION, Networks::ADMOB},
       5,
       true},
      {"duplicates dropped",
       Platforms::Google,
       data("[1,1,0,0]", 5),
       {Networks::MEDIATION, Networks::ADMOB},
       5,
       true},
      {"empty text keeps the asset's", Platforms::Google, data("", 5), asset, 5, true},
      {"empty array keeps the asset's", Platforms::Google, data("[]", 5), asset, 5, true},
      {"not an array", Platforms::Google, data(R"({"a":1})", 5), asset, 5, true},
      {"not JSON", Platforms::Google, data("[1,", 5), asset, 5, true},
      {"only unknown", Platforms::Google, data(R"(["admob"])", 5), asset, 5, true},
      {"negative timer", Platforms::Google, data("[1]", -4), {Networks::MEDIATION}, 5, true},
      {"timer not a number", Platforms::Google, data("[1]", nan), {Networks::MEDIATION}, 5, true},
      {"no config data", Platforms::Google, std::nullopt, asset, 5, false},
      {"UDP ignores the backend", Platforms::UDP, data("[0]", 12), asset, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZTSettings::SetInstance(Filled(c.platform));
    // Starts after SetInstance, so it records the backend call and the reads that follow it.
    engine::LogCapture cap;
    ZTSettings::SetMediationDataFromServer({Config("Google", std::nullopt, c.data)});
    EXPECT_EQ(ZTSettings::GetNetworkPriority(), c.priority);
    EXPECT_FLOAT_EQ(ZTSettings::GetAdTimer(), c.timer);
    EXPECT_EQ(cap.Count(engine::LogLevel::Warning) > 0, c.warned);
  }
}

TEST_F(SettingsTest, FrameworkAnswersAdsAndPlacements) {
  {
    // Runs before any framework queries are set: ads then count as disabled, yet a placement
    // counts as enabled and the gap is logged.
    engine::LogCapture cap;
    EXPECT_FALSE(ZTSettings::IsAdvertisementsEnabled());
    EXPECT_TRUE(ZTSettings::IsPlacementEnabled(PlacementNames::LevelComplete));
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Info,
                             "Pellux: Placement not defined for LevelComplete in PLXSettings !"));
  }
  ZTSettings::SetFrameworkQueries({[] { return true; },
                                   [](PlacementNames p) -> std::optional<bool> {
                                     // An explicit false must win over the enabled default, and
                                     // nullopt further down stands for a placement the framework
                                     // does not define.
                                     if (p == PlacementNames::Banner) return false;
                                     if (p == PlacementNames::AppOpen) return true;
                                     return std::nullopt;
                                   }});
  engine::LogCapture cap;
  EXPECT_TRUE(ZTSettings::IsAdvertisementsEnabled());
  EXPECT_FALSE(ZTSettings::IsPlacementEnabled(PlacementNames::Banner));
  EXPECT_TRUE(ZTSettings::IsPlacementEnabled(PlacementNames::AppOpen));
  // Must come before the RevivePlayer query, which logs "not defined" into this same capture.
  EXPECT_EQ(cap.Count(engine::LogLevel::Info, "not defined"), 0u);
  EXPECT_TRUE(ZTSettings::IsPlacementEnabled(PlacementNames::RevivePlayer));
  EXPECT_TRUE(cap.Contains(engine::LogLevel::Info, "not defined for RevivePlayer"));
}

TEST_F(SettingsTest, HighlightColours) {
  ZTColor white{1, 1, 1, 1};
  ZTColor green = ZTSettings::GetHighlightColorForDirectory(data.root());
  EXPECT_NEAR(green.r, 0.288f, 1e-4);
  EXPECT_NEAR(green.g, 0.8f, 1e-4);
  EXPECT_NEAR(green.b, 0.16f, 1e-4);
  EXPECT_EQ(green.a, 1);
  // The same existing path asked for as a file gives white, so the kind of path counts and not
  // just its existence.
  EXPECT_EQ(ZTSettings::GetHighlightColorForFile(data.root()), white);
  EXPECT_EQ(ZTSettings::GetHighlightColorForDirectory(data.root() / "none"), white);
  ASSERT_TRUE(engine::WriteFileAtomic(data.root() / "f.txt", "x"));
  EXPECT_EQ(ZTSettings::GetHighlightColorForFile(data.root() / "f.txt"), green);
}

}  // namespace

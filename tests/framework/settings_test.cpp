/*
 * Checks how PLXSettings is loaded from its JSON asset, how missing or damaged data falls back to
 * defaults, and how its values flow into SharedUtils and ZTSettings. The asset tests write a file
 * into a temporary Resources folder, call Unload() and then read through the static accessors,
 * which is when the load happens. Other tests install a hand-built record with SetInstance() and
 * read the results back. The settings are static and outlive a test, so the fixture restores the
 * asset path and unloads them at the end.
 */
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <gtest/gtest.h>

#include <random>

#include "framework/settings/PLXSettings.h"
#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"
#include "support/session_fixture.h"

using VelmarGames::Shared::Brands;
using VelmarGames::Shared::PlacementNames;
using VelmarGames::Shared::Platforms;
using VelmarGames::Shared::ProjectCategory;
using VelmarGames::Shared::SharedUtils;
using VelmarGames::Zentabi::ZTSettings;
using Stage = PLXSettings::Stage;

namespace {

struct SettingsTest : testsupport::SessionTest {
  testsupport::TempDir assets;
  // Writes the file that a load by resource path looks for. A failed write ends only this helper,
  // because ASSERT_TRUE returns from the function it stands in; the calling test goes on.
  void WriteAsset(const std::string& text) {
    ASSERT_TRUE(engine::WriteFileAtomic(
        assets.path() / "Resources" / (std::string(PLXSettings::kResourcePath) + ".json"), text));
  }
  // The assets member is constructed before this body runs, so its path exists when it becomes the
  // engine's asset root.
  SettingsTest() { engine::SetAssetsPath(assets.path()); }
  // The path is reset first and the settings are dropped second, so nothing read from the
  // temporary folder carries over to the next load. This body runs before assets is destroyed.
  ~SettingsTest() override {
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
    PLXSettings::Unload();
  }
  static PLXSettings WithPlatform(Platforms p) {
    PLXSettings s;
    s.Platform = p;
    return s;
  }
};

TEST_F(SettingsTest, MissingAssetServesDefaultsWithoutError) {
  PLXSettings::Unload();
  engine::LogCapture cap;
  PLXSettings& s = PLXSettings::Instance();
  EXPECT_EQ(s.ProjectID, 0);
  EXPECT_EQ(s.Platform, Platforms::Google);
  EXPECT_FALSE(s.EnableAdvertisements);
  EXPECT_FLOAT_EQ(s.PauseTimeScale, 0.01f);
  EXPECT_EQ(s.PlayableLevels, 10);
  EXPECT_EQ(s.RateUs_Google, "Not Fetched");
  EXPECT_EQ(cap.Count(engine::LogLevel::Error), 0u);
}

TEST_F(SettingsTest, AssetIsReadByResourcePath) {
  // Platform 1 reads back as Apple, so the project name and brand 4 come from ProjectData_Apple.
  // Placement 5 is LevelComplete, which the lookup finds; a name that is not listed gives null.
  WriteAsset(R"({"ProjectID":42,"Platform":1,"FadeSpeed":0.25,"PlayableLevels":7,
                 "ProjectData_Apple":{"ProjectName":"Cells","Brand":4,"Category":1},
                 "AdPlacement":[{"Use":true,"PlacementName":5}]})");
  PLXSettings::Unload();
  EXPECT_EQ(PLXSettings::GetProjectID(), 42);
  EXPECT_EQ(PLXSettings::GetPlatform(), Platforms::Apple);
  EXPECT_FLOAT_EQ(PLXSettings::GetFadeSpeed(), 0.25f);
  EXPECT_EQ(PLXSettings::GetPlayableLevels(), 7);
  EXPECT_EQ(PLXSettings::GetProjectInfo().ProjectName, "Cells");
  EXPECT_EQ(PLXSettings::GetBrand(), static_cast<Brands>(4));
  ASSERT_NE(PLXSettings::GetPlacementByName(PlacementNames::LevelComplete), nullptr);
  EXPECT_EQ(PLXSettings::GetPlacementByName(PlacementNames::Banner), nullptr);
}

TEST_F(SettingsTest, DamagedAssetsServeDefaultsAndSayWhy) {
  // A fixed seed repeats the same damaged documents on each run, so a failure can be reproduced.
  std::mt19937 rng(20261223);
  const std::string good = R"({"ProjectID":42,"Platform":1,"FadeSpeed":0.25,"ProjectData_Google":)"
                           R"({"ProjectName":"Cells","Version":"1.0","BuildCode":3},)"
                           R"("AdPlacement":[{"Use":true,"PlacementName":5}]})";
  // The texts cover an empty file, an unfinished object, a root that is no object, fields of the
  // wrong type, and 2000 opened brackets, where deep nesting must end in a message and not in an
  // exhausted stack.
  const std::string shaped[] = {"",
                                "{",
                                "[1,2,3]",
                                "\"text\"",
                                R"({"ProjectID":"42"})",
                                R"({"FadeSpeed":true})",
                                R"({"AdPlacement":{}})",
                                R"({"ProjectData_Google":[]})",
                                std::string(2000, '[')};
  for (const auto& text : shaped) {
    SCOPED_TRACE(text.substr(0, 40));
    WriteAsset(text);
    PLXSettings::Unload();
    engine::LogCapture cap;
    EXPECT_EQ(PLXSettings::GetProjectID(), 0);
    EXPECT_GE(cap.Count(engine::LogLevel::Warning) + cap.Count(engine::LogLevel::Error), 1u);
  }
  // Random damage: a document that is refused leaves every default in place; none crashes.
  for (int i = 0; i < 2000; ++i) {
    std::string t = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    // An erase can leave t empty, and rng() % t.size() would then divide by zero.
    for (int e = 0; e < edits && !t.empty(); ++e) {
      size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0:
          t[at] = static_cast<char>(rng() % 256);
          break;
        case 1:
          t.erase(at, 1 + rng() % 8);
          break;
        case 2:
          // Ten characters are listed, so the indices 0 to 9 never pick the terminating null.
          t.insert(at, 1, "{}[],:\"0ae"[rng() % 10]);
          break;
      }
    }
    WriteAsset(t);
    PLXSettings::Unload();
    engine::LogCapture quiet;
    int id = PLXSettings::GetProjectID();
    bool refused =
        quiet.Count(engine::LogLevel::Error) + quiet.Count(engine::LogLevel::Warning) > 0;
    // Some edits leave the document valid, for example a changed letter inside "Cells", and then
    // no value is checked. Once a message was logged, both values must be the defaults, so a
    // half-read record that kept ID 42 or fade speed 0.25 fails.
    if (refused) {
      EXPECT_EQ(id, 0) << t;
      EXPECT_FLOAT_EQ(PLXSettings::GetFadeSpeed(), 0.5f) << t;
    }
  }
}

TEST_F(SettingsTest, StoreLinksByPlatform) {
  struct Case {
    Platforms platform;
    std::optional<std::string> rate, more;
  };
  // UDP reads as a fixed rating text although the test sets nothing for it, and its second link is
  // an empty optional, which differs from an empty string.
  const Case cases[] = {
      {Platforms::Google, "rate-g", "more-g"},
      {Platforms::Apple, "rate-a", "more-a"},
      {Platforms::Amazon, "rate-z", "more-z"},
      {Platforms::UDP, "UPD RateUs", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    PLXSettings s = WithPlatform(c.platform);
    s.RateUs_Google = "rate-g", s.RateUs_Apple = "rate-a", s.RateUs_Amazon = "rate-z";
    s.MoreGames_Google = "more-g", s.MoreGames_Apple = "more-a", s.MoreGames_Amazon = "more-z";
    PLXSettings::SetInstance(s);
    EXPECT_EQ(PLXSettings::GetRateUsURL(), c.rate);
    EXPECT_EQ(PLXSettings::GetMoreGamesURL(), c.more);
  }
}

TEST_F(SettingsTest, SharedDataStoresUdpAsGoogleButMediationKeepsIt) {
  PLXSettings s = WithPlatform(Platforms::UDP);
  s.ProjectID = 9;
  s.UserSignature = "sig";
  s.EnableLogs = true;
  s.ProjectData_UDP =
      PLXSettings::ProjectInfo("P", static_cast<Brands>(2), ProjectCategory::Puzzle, "com.x");
  PLXSettings::SetInstance(s);
  PLXSettings::OverrideSharedData();
  // Only the platform is substituted. Brand 2 and Puzzle were set on the UDP record alone, so the
  // shared values must still come from that record and not from the Google one.
  EXPECT_EQ(SharedUtils::Platform, Platforms::Google);
  EXPECT_EQ(ZTSettings::Instance().Platform, Platforms::UDP);
  EXPECT_EQ(SharedUtils::ProjectID, 9);
  EXPECT_EQ(SharedUtils::Signature, "sig");
  EXPECT_EQ(SharedUtils::Brand, static_cast<Brands>(2));
  EXPECT_EQ(ZTSettings::Instance().Brand, static_cast<Brands>(2));
  EXPECT_EQ(SharedUtils::Category, ProjectCategory::Puzzle);
  EXPECT_TRUE(ZTSettings::Instance().Logs);
}

TEST_F(SettingsTest, PlatformWithoutProjectInfoReadsAsEmptyRecord) {
  PLXSettings::SetInstance(WithPlatform(Platforms::Amazon));
  PLXSettings::OverrideSharedData();  // must not need the missing record
  EXPECT_EQ(SharedUtils::Brand, static_cast<Brands>(0));
  // The missing version gives empty text and the missing build code gives 0, joined by an
  // underscore.
  EXPECT_EQ(PLXSettings::GetProjectVersionAndBundle(Platforms::Amazon), "_0");
  // Platform 9 is outside the handled values and falls back to brand 3, unlike Amazon's missing
  // record above, which reads as brand 0.
  EXPECT_EQ(PLXSettings::GetBrandExplicit(static_cast<Platforms>(9)), static_cast<Brands>(3));
}

TEST_F(SettingsTest, OverrideProjectSettingsSetsSwitchesInOrder) {
  // The arguments are, in order, test ads, advertisements, cross promo and logs; alternating
  // values reveal a swap of neighbours. The call also updates SharedUtils, with no separate
  // OverrideSharedData().
  PLXSettings::OverrideProjectSettings(false, true, false, true);
  PLXSettings& s = PLXSettings::Instance();
  EXPECT_FALSE(s.EnableTestAds);
  EXPECT_TRUE(s.EnableAdvertisements);
  EXPECT_FALSE(s.EnableCrossPromo);
  EXPECT_TRUE(s.EnableLogs);
  EXPECT_TRUE(SharedUtils::EnableLogs);
  EXPECT_FALSE(SharedUtils::TestAds);
}

TEST_F(SettingsTest, PlacementLookupTakesTheFirstMatch) {
  PLXSettings::OverridePlacements(
      {{false, PlacementNames::Banner}, {true, PlacementNames::Banner}});
  ASSERT_NE(PLXSettings::GetPlacementByName(PlacementNames::Banner), nullptr);
  // The first Banner entry is returned although it is switched off: the lookup compares names and
  // leaves Use to the caller.
  EXPECT_FALSE(PLXSettings::GetPlacementByName(PlacementNames::Banner)->Use);
}

TEST_F(SettingsTest, SignatureValidation) {
  struct Case {
    const char* name;
    std::optional<std::string> stored, given;
    bool ok;
    const char* message;
  };
  // Absent and empty input get the same message. The length rule applies to the stored text and
  // includes both ends: 35 and 55 pass, 20 and 56 fail.
  const Case cases[] = {
      {"none given", std::string(40, 's'), std::nullopt, false,
       "Please provide your user signature !"},
      {"empty given", std::string(40, 's'), std::string(), false,
       "Please provide your user signature !"},
      {"stored too short", std::string(20, 's'), std::string(40, 's'), false,
       "Please provide a valid user signature !"},
      {"stored too long", std::string(56, 's'), std::string(40, 's'), false,
       "Please provide a valid user signature !"},
      {"lower bound", std::string(35, 's'), std::string("x"), true, ""},
      {"upper bound", std::string(55, 's'), std::string("x"), true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s;
    s.UserSignature = c.stored;
    auto [ok, msg] = s.ValidateSignature(c.given);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(msg, c.message);
  }
}

TEST_F(SettingsTest, BuildPrechecksByStage) {
  // Builds a record that passes the checks, afresh for each case, so a case that spoils one field
  // shows by its message which check found it. Platform keeps its Google default, which is why the
  // Google record is the one being checked.
  auto complete = [] {
    PLXSettings s;
    s.ProjectID = 5;
    s.AppleID = "123";
    s.ProjectData_Google =
        PLXSettings::ProjectInfo("Name", static_cast<Brands>(0), ProjectCategory::Action, "com.x");
    s.ProjectData_Google->Version = "1.0";
    s.ProjectData_Google->BuildCode = 4;
    s.AdPlacement = {{true, PlacementNames::MainMenu}};
    s.SetProjectStage(Stage::PRODUCTION);
    return s;
  };
  struct Case {
    const char* name;
    std::function<void(PLXSettings&)> change;
    bool ok;
    std::string message;
  };
  const Case cases[] = {
      {"complete", [](PLXSettings&) {}, true, ""},
      {"no id", [](PLXSettings& s) { s.ProjectID = -1; }, false,
       "There is no Id associated with this project. You must create this project first from "
       "PLX Settings."},
      {"no name", [](PLXSettings& s) { s.ProjectData_Google->ProjectName.clear(); }, false,
       "Project name is empty. You must enter project name for Google in PLX Settings."},
      {"no version", [](PLXSettings& s) { s.ProjectData_Google->Version.reset(); }, false,
       "Project version is empty. You must enter project version for Google in PLX Settings."},
      {"no build code", [](PLXSettings& s) { s.ProjectData_Google->BuildCode = 0; }, false,
       "Project build code is 0. You must enter a valid build code for Google in PLX Settings."},
      {"no apple id", [](PLXSettings& s) { s.AppleID = ""; }, false,
       "Project apple id is empty. You must enter a valid apple id in PLX Settings."},
      {"no placements", [](PLXSettings& s) { s.AdPlacement.clear(); }, false,
       "There are no Ad Placements defined. Please create ad placements first in PLX Settings."},
      {"testing skips id, apple id and placements",
       [](PLXSettings& s) {
         // Three production requirements are broken together and the result still passes, so the
         // testing stage looks at none of them.
         s.SetProjectStage(Stage::TESTING);
         s.ProjectID = -1;
         s.AppleID.reset();
         s.AdPlacement.clear();
       },
       true, ""},
      {"testing still checks the name",
       [](PLXSettings& s) {
         s.SetProjectStage(Stage::TESTING);
         s.ProjectData_Google->ProjectName.clear();
       },
       false, "Project name is empty. You must enter project name for Google in PLX Settings."},
      {"unknown stage passes", [](PLXSettings& s) { s.SetProjectStage(static_cast<Stage>(7)); },
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = complete();
    c.change(s);
    // BuildPrechecks() is static and reads the shared instance, so the changed copy must be
    // installed first.
    PLXSettings::SetInstance(s);
    auto [ok, msg] = PLXSettings::BuildPrechecks();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(msg, c.message);
  }
}

TEST_F(SettingsTest, CopyAndResetOfProjectInformation) {
  PLXSettings s = WithPlatform(Platforms::Apple);
  s.ProjectData_Google =
      PLXSettings::ProjectInfo("G", static_cast<Brands>(5), ProjectCategory::Racing, "com.g");
  s.ProjectData_Google->Version = "2.0";
  s.ProjectData_Google->BuildCode = 9;
  // The name and category are copied, while version 2.0 and build code 9 stay behind, leaving the
  // Apple record with no version and a build code of 0.
  s.CopyGoogleSettingstoOthers();
  ASSERT_TRUE(s.ProjectData_Apple);
  EXPECT_EQ(s.ProjectData_Apple->ProjectName, "G");
  EXPECT_EQ(s.ProjectData_Apple->Category, ProjectCategory::Racing);
  EXPECT_FALSE(s.ProjectData_Apple->Version) << "version is not copied";
  EXPECT_EQ(s.ProjectData_Apple->BuildCode, 0);
  s.AppleID = "1";
  // The Google record still exists after the reset, with an empty name, while AppleID becomes an
  // empty optional.
  s.ResetAllSettings();
  EXPECT_EQ(s.ProjectData_Google->ProjectName, "");
  EXPECT_FALSE(s.AppleID);
}

}  // namespace

namespace {

TEST_F(SettingsTest, MediationAsksTheProjectSettingsAboutAdsAndPlacements) {
  PLXSettings s;
  s.EnableAdvertisements = true;
  s.AdPlacement = {{false, PlacementNames::Banner}};
  PLXSettings::SetInstance(s);
  // From here on ZTSettings answers questions about ads and placements from the project settings.
  // Banner is listed with Use false, so it counts as disabled.
  PLXSettings::InstallMediationQueries();
  EXPECT_TRUE(ZTSettings::IsAdvertisementsEnabled());
  EXPECT_FALSE(ZTSettings::IsPlacementEnabled(PlacementNames::Banner));
  // A placement the project does not define counts as enabled on the mediation side.
  EXPECT_TRUE(ZTSettings::IsPlacementEnabled(PlacementNames::LevelComplete));
}

}  // namespace

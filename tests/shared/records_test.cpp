/*
 * Checks how the backend's JSON becomes records and how the texts inside those records become enum
 * values. Tables of hand-picked inputs pin down the rules for absent, null, mistyped and
 * out-of-range values, and a long seeded run of mutated documents then holds the same reader to
 * the same rules. Both parts start from one full document, which also serves as the sentinel that
 * a failed read must leave as it was. Tests that count warnings or change the shared log switch
 * use the shared fixture or its guard, because that switch is static and outlives a test.
 */
#include <engine/json_record.h>
#include <engine/log.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "shared/Records.h"
#include "shared/SharedUtils.h"
#include "shared_fixture.h"

using namespace VelmarGames::Shared;
using engine::LogLevel;
using engine::json::Json;

namespace {

// A document with every record and field the backend sends.
const char* const kFullProject = R"({
  "ProjectConfig": {"IsTestAdsEnabled": true, "IsShowAdsEnabled": true,
                    "IsShowCrossPromoEnabled": false, "IsLogsEnabled": true,
                    "IsUniversalCampaignPoolActive": true, "CampaignTypeToRunInProject": 2},
  "AdPlacements": [{"IsEnabled": true, "PlacementName": "LevelComplete"},
                   {"IsEnabled": false, "PlacementName": "9"}],
  "AdConfigs": [{
    "Platform": "Google",
    "ConfigData": {"AdTimer": 25.5, "NetworkPriority": "[\"MEDIATION\",\"ADMOB\"]",
                   "BannerSize": 1, "BannerPosition": 2, "MRECPosition": 3},
    "AdIds": {"ISKey": "is", "AdmobAppId": "ca-app-1", "AdmobAppOpenid": "ao",
              "AdmobBannerId": "ab", "AdmobMrecid": "am", "AdmobInterstitialid": "ai",
              "AdmobRewardedid": "ar", "FacebookAppId": "fb", "GAGameKey": "gk",
              "GASecretKey": "gs", "GadsmeAPIKey": "gd", "ByteBrewGameId": "bg",
              "ByteBrewSDKKey": "bk", "AppLovinSDKKey": "lk", "AppLovinAppOpenid": "lo",
              "AppLovinBannerId": "lb", "AppLovinMrecid": "lm",
              "AppLovinInterstitialid": "li", "AppLovinRewardedid": "lr"}
  }, {"Platform": "Apple", "ConfigData": null}],
  "CampaignsData": [{"ProjectId": 77, "ProjectName": "Cell Nine",
                     "DownloadURL": "https://example.invalid/d",
                     "VideoURL": "https://example.invalid/v.mp4"}]
})";

// Reports a failed read as a non-fatal failure, since a fatal assertion cannot be used in a
// function that returns a value. The caller still gets a record then, so callers assert on an
// optional before they dereference it.
Project MustParse(std::string_view text) {
  Project p;
  auto r = ParseProject(text, p);
  EXPECT_TRUE(r.ok) << r.error;
  return p;
}

TEST(ProjectDocument, FullDocumentFillsEveryRecord) {
  Project p = MustParse(kFullProject);
  // These checks are fatal because the lines after them dereference the optional or index the
  // list.
  ASSERT_TRUE(p.ProjectConfig);
  EXPECT_TRUE(p.ProjectConfig->IsTestAdsEnabled);
  EXPECT_FALSE(p.ProjectConfig->IsShowCrossPromoEnabled);
  EXPECT_EQ(p.ProjectConfig->CampaignTypeToRunInProject, 2);
  ASSERT_TRUE(p.AdPlacements);
  ASSERT_EQ(p.AdPlacements->size(), 2u);
  // The placement stays the text "9" in the record; turning names or numbers into an enum value is
  // left to ParsePlacementName.
  EXPECT_EQ((*p.AdPlacements)[1].PlacementName, "9");
  ASSERT_TRUE(p.AdConfigs);
  ASSERT_EQ(p.AdConfigs->size(), 2u);
  const AdConfig& google = (*p.AdConfigs)[0];
  ASSERT_TRUE(google.ConfigData && google.AdIds);
  EXPECT_FLOAT_EQ(google.ConfigData->AdTimer, 25.5f);
  EXPECT_EQ(google.ConfigData->MRECPosition, 3);
  EXPECT_EQ(google.AdIds->AdmobAppId, "ca-app-1");
  EXPECT_EQ(google.AdIds->AppLovinRewardedid, "lr");
  // The Apple entry gives ConfigData as null and leaves AdIds out altogether, and both must end up
  // as no value.
  EXPECT_FALSE((*p.AdConfigs)[1].ConfigData);
  EXPECT_FALSE((*p.AdConfigs)[1].AdIds);
  ASSERT_TRUE(p.CampaignsData);
  EXPECT_EQ((*p.CampaignsData)[0].ProjectId, 77);
  EXPECT_EQ((*p.CampaignsData)[0].VideoURL, "https://example.invalid/v.mp4");

  // What is written reads back the same.
  EXPECT_EQ(MustParse(engine::json::Dump(p)), p);
}

// A consumer can tell "not sent" from "sent but empty": a missing key and an explicit null both
// give no value, while [] gives a list of size zero. The unknown key "Extra" must not make the
// read fail.
TEST(ProjectDocument, AbsentKeysStayNullAndPresentEmptyListsStayEmpty) {
  Project p = MustParse(R"({"AdPlacements": [], "AdConfigs": null, "Extra": {"x": [1]}})");
  EXPECT_FALSE(p.ProjectConfig);
  ASSERT_TRUE(p.AdPlacements);
  EXPECT_TRUE(p.AdPlacements->empty());
  EXPECT_FALSE(p.AdConfigs);
  EXPECT_FALSE(p.CampaignsData);

  // Text fields have no such third state. A null ProjectName and a missing DownloadURL both read
  // as the empty string.
  Project strings = MustParse(R"({"CampaignsData": [{"ProjectName": null, "ProjectId": 5}]})");
  ASSERT_TRUE(strings.CampaignsData);
  EXPECT_EQ((*strings.CampaignsData)[0].ProjectName, "");
  EXPECT_EQ((*strings.CampaignsData)[0].DownloadURL, "");
}

// The folding holds at both levels: the outer key changes its case from turn to turn, and the
// inner "isshowadsenabled" is lower case throughout.
TEST(ProjectDocument, KeysMatchWithoutRegardToCase) {
  const char* spellings[] = {"ProjectConfig", "projectconfig", "projectConfig", "PROJECTCONFIG"};
  for (const char* key : spellings) {
    SCOPED_TRACE(key);
    std::string text = std::string(R"({")") + key + R"(": {"isshowadsenabled": true}})";
    Project p = MustParse(text);
    ASSERT_TRUE(p.ProjectConfig);
    EXPECT_TRUE(p.ProjectConfig->IsShowAdsEnabled);
  }
}

// A failed read must name the offending field and must not touch the target, so a caller can keep
// using the record it already had.
TEST(ProjectDocument, BadDocumentsFailWithACauseAndLeaveTheRecord) {
  struct Case {
    const char* name;
    const char* text;
    const char* cause;  // a fragment of the error
  };
  // The number cases sit just outside what the fields can hold: 3000000000 is above the 32-bit
  // maximum of 2147483647, 1.5 would lose its fraction, and 1e300 is far above the largest float,
  // about 3.4e38. Text is not converted either, so "12" is no id and "true" is no bool.
  const Case cases[] = {
      {"empty text", "", "not valid JSON"},
      {"not json", "<html>502</html>", "not valid JSON"},
      {"array root", "[]", "object"},
      {"switches not an object", R"({"ProjectConfig": 5})", "ProjectConfig"},
      {"bool as text", R"({"ProjectConfig": {"IsLogsEnabled": "true"}})", "IsLogsEnabled"},
      {"id as text", R"({"CampaignsData": [{"ProjectId": "12"}]})", "CampaignsData[0].ProjectId"},
      {"id past 32 bits", R"({"CampaignsData": [{"ProjectId": 3000000000}]})", "ProjectId"},
      {"fractional id", R"({"CampaignsData": [{"ProjectId": 1.5}]})", "ProjectId"},
      {"timer past float", R"({"AdConfigs": [{"ConfigData": {"AdTimer": 1e300}}]})", "AdTimer"},
      {"list not a list", R"({"AdPlacements": {"IsEnabled": true}})", "AdPlacements"},
      {"string as number", R"({"AdConfigs": [{"Platform": 1}]})", "Platform"},
  };
  // A filled record makes both kinds of damage visible. With an empty one, a reader that reset the
  // target before failing would go unnoticed.
  Project sentinel = MustParse(kFullProject);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so damage done by one case cannot show up in the next.
    Project p = sentinel;
    auto r = ParseProject(c.text, p);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.cause), std::string::npos) << r.error;
    EXPECT_EQ(p, sentinel);
  }
}

// The smaller backend answers go through ParseBackendRecord and must fold key case just as the
// project document does.
TEST(ProjectDocument, OtherBackendAnswersFollowTheSameRules) {
  AdConfigsData configs;
  ASSERT_TRUE(ParseBackendRecord(R"({"adconfigs": [{"platform": "Amazon"}]})", configs));
  ASSERT_TRUE(configs.AdConfigs);
  EXPECT_EQ((*configs.AdConfigs)[0].Platform, "Amazon");

  // The members are lower case while the keys here are "Message" and "DETAIL", so both are found
  // by folding alone.
  MessageResponse msg;
  ASSERT_TRUE(ParseBackendRecord(R"({"Message": "ok", "DETAIL": "synced"})", msg));
  EXPECT_EQ(msg.message, "ok");
  EXPECT_EQ(msg.detail, "synced");

  ErrorResponse err;
  ASSERT_TRUE(ParseBackendRecord(R"({"detail": "Invalid signature"})", err));
  EXPECT_EQ(err.detail, "Invalid signature");
}

using PriorityTest = sharedtest::SharedTest;

// The list is taken whole or not at all: one bad entry empties the result, so [0, "ADMOB ", 1]
// gives nothing although 0 and 1 are valid. Empty text and [] count as "no priority given" and
// stay silent; other unusable text warns.
TEST_F(PriorityTest, NumbersAndExactNamesInOrder) {
  using N = Networks;
  struct Case {
    const char* text;
    std::vector<Networks> expected;
    bool warns;
  };
  // The large numbers guard against narrowing. 4294967296 is 2 to the 32nd and would wrap to 0,
  // which is ADMOB, if it were cut to 32 bits, and 18446744073709551615 would turn into -1 as a
  // signed 64-bit value. Names match by exact case, and a number in quotes is not a number.
  const Case cases[] = {
      {"[1]", {N::MEDIATION}, false},
      {R"(["ADMOB","MEDIATION"])", {N::ADMOB, N::MEDIATION}, false},
      {"[1, 0]", {N::MEDIATION, N::ADMOB}, false},
      {R"([ "MEDIATION", 0 ])", {N::MEDIATION, N::ADMOB}, false},
      {"[]", {}, false},
      {"", {}, false},
      {"1", {}, true},
      {"[2]", {}, true},
      {"[-1]", {}, true},
      {"[4294967296]", {}, true},
      {"[18446744073709551615]", {}, true},
      {"[1.5]", {}, true},
      {"[true]", {}, true},
      {"[null]", {}, true},
      {"[[1]]", {}, true},
      {R"(["admob"])", {}, true},
      {R"(["1"])", {}, true},
      {R"([0, "ADMOB ", 1])", {}, true},
      {R"({"0": "ADMOB"})", {}, true},
      {"[1,", {}, true},
      {"MEDIATION", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log_.Clear();
    EXPECT_EQ(ParseNetworkPriority(c.text), c.expected);
    // A bad list is reported once, not once per entry, and the message must contain
    // "NetworkPriority".
    EXPECT_EQ(log_.Count(LogLevel::Warning, "NetworkPriority"), c.warns ? 1u : 0u);
  }
}

TEST(EnumText, PlacementNamesByExactNameOrNumber) {
  struct Case {
    const char* text;
    std::optional<PlacementNames> expected;
  };
  // Valid numbers run from 0 to 12, so 13 and -1 mark the two edges. Digits must stand alone: "+5"
  // and " 5" are refused although common integer parsers take them, and 99999999999 must not wrap
  // into the range.
  const Case cases[] = {
      {"LevelComplete", PlacementNames::LevelComplete},
      {"RevivePlayer", PlacementNames::RevivePlayer},
      {"5", PlacementNames::LevelComplete},
      {"0", PlacementNames::MainMenu},
      {"12", PlacementNames::RevivePlayer},
      {"levelcomplete", std::nullopt},
      {"LevelComplete ", std::nullopt},
      {"13", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"99999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePlacementName(c.text), c.expected);
  }
}

// A value outside the enumeration gives an empty name instead of failing, so callers can test for
// "" after a cast. Parsing a name back does not fold case.
TEST(EnumText, NamesAreExactAndOutOfRangeValuesHaveNone) {
  EXPECT_EQ(EnumName(SharedUtils::SyncTypes::Placements), "Placements");
  EXPECT_EQ(EnumName(static_cast<Brands>(11)), "");
  EXPECT_EQ(EnumName(static_cast<Platforms>(-1)), "");
  EXPECT_EQ(ParseEnum<Platforms>("Amazon"), Platforms::Amazon);
  EXPECT_EQ(ParseEnum<Platforms>("amazon"), std::nullopt);
  EXPECT_EQ(BrandName(Brands::Kestrune), "Kestrune");
}

// The short ProjectMeta constructor starts CheckList as an empty list but leaves AdCompleted null.
// The two states are written differently, so swapping one for the other changes the file.
TEST(LocalRecords, ConstructorsStartListsAsTheToolingExpects) {
  AdComplete ad("Google", "Video", true);
  EXPECT_EQ(ad.SyncCounter, 0);
  ASSERT_TRUE(ad.FileName);
  EXPECT_TRUE(ad.FileName->empty());

  ProjectMeta fresh(12, "1.0.4");
  EXPECT_EQ(fresh.ProjectId, 12);
  EXPECT_EQ(fresh.ProjectVersion, "1.0.4");
  ASSERT_TRUE(fresh.CheckList);
  EXPECT_TRUE(fresh.CheckList->empty());
  EXPECT_FALSE(fresh.AdCompleted);
  // A null list is written as null, not as an empty list.
  EXPECT_TRUE(engine::json::ToJson(fresh)["AdCompleted"].is_null());

  ProjectComplete item("Apple", "Placements", true);
  ProjectMeta full(3, "2.1", std::vector<ProjectComplete>{item}, std::vector<AdComplete>{ad});
  ASSERT_TRUE(full.CheckList && full.AdCompleted);
  EXPECT_EQ(full.CheckList->at(0), item);
  EXPECT_EQ(full.AdCompleted->at(0), ad);
}

// ---------------------------------------------------------------------------------------------
// Mutated documents: whatever the backend or the network does to the text, reading it neither
// crashes nor throws, and it either succeeds or says why.

class Mutator {
 public:
  // The same seed replays the same mutations with the same standard library, which makes the
  // variant number in a failure message enough to find the input again.
  explicit Mutator(uint32_t seed) : rng_(seed) {}

  // Applies one of five edits to its own copy. Calls are stacked, so the text may already be empty
  // from an earlier cut, and each branch has to cope with that.
  std::string TextMutation(std::string text) {
    switch (Pick(5)) {
      case 0: {  // byte flips
        // Overwrites one to four bytes. The emptiness check matters because Pick(0) returns 0,
        // which is no valid index for a write into an empty string.
        for (size_t n = 1 + Pick(4); n > 0 && !text.empty(); --n)
          text[Pick(text.size())] = static_cast<char>(Pick(256));
        break;
      }
      case 1:
        // The new length lies between 0 and the current size, so the cut may empty the text or
        // leave it whole.
        text.resize(Pick(text.size() + 1));
        break;
      case 2: {
        static const char* const garbage[] = {
            "{",    "}",    "[",     "]",          ",",        ":",         "\"",
            "\\",   "null", "1e400", "-0",         "\xff\xfe", "\\u0000",   "\\ud800",
            "\x00", "/*",   "NaN",   "true false", "{\"a\":",  "9999999999"};
        const char* g = garbage[Pick(std::size(garbage))];
        // The entry "\x00" looks empty when its length is taken up to the terminator. Forcing the
        // length to 1 inserts a real NUL byte instead of nothing.
        size_t len = std::string_view(g).empty() ? 1 : std::string_view(g).size();
        text.insert(Pick(text.size() + 1), g, len);
        break;
      }
      case 3: {  // unbalanced deep nesting, now and then far deeper than any stack would take
        size_t depth = Pick(50) == 0 ? 200000 : 1 + Pick(2000);
        text.insert(Pick(text.size() + 1), std::string(depth, Pick(2) ? '[' : '{'));
        break;
      }
      default: {  // a repeated slice
        // The length is drawn from what is left after the start, so the slice stays inside the
        // text: with size 10 and start 7 it is 0 to 3 bytes.
        size_t from = Pick(text.size()), len = Pick(text.size() - from + 1);
        // substr makes a copy first, so inserting into the same string does not read from a buffer
        // that is being moved.
        text.insert(Pick(text.size() + 1), text.substr(from, len));
        break;
      }
    }
    return text;
  }

  /// Replaces one value anywhere in the tree by a value of another type or a deep nest.
  Json TreeMutation(Json doc) {
    std::vector<Json*> nodes;
    Collect(doc, nodes);
    // The root is in the list too, so the whole document can be replaced. Overwriting a node
    // destroys its children and leaves their pointers dangling, which is harmless only because a
    // single node is written per call.
    Json* target = nodes[Pick(nodes.size())];
    *target = RandomValue();
    return doc;
  }

  // Gives an index from 0 to n - 1. Zero is handled apart because n - 1 would wrap to the largest
  // size_t and make the range enormous.
  size_t Pick(size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_);
  }

 private:
  // Gathers containers as well as leaves, parent before children. The pointers hold as long as the
  // tree is not changed.
  static void Collect(Json& j, std::vector<Json*>& out) {
    out.push_back(&j);
    if (j.is_structured())
      for (auto& child : j)
        Collect(child, out);
  }

  // Mixes wrong types with values at the edges of right ones: -2147483649 is one below the 32-bit
  // minimum, 1e39 is too large for a float, and "[1,0]" is a string that also parses as a priority
  // list.
  Json RandomValue() {
    switch (Pick(12)) {
      case 0:
        return nullptr;
      case 1:
        return Pick(2) == 1;
      case 2:
        return static_cast<int64_t>(Pick(5)) - 2;
      case 3:
        return 3000000000LL;
      case 4:
        return -2147483649LL;
      case 5:
        return 0.5;
      case 6:
        return 1e39;
      case 7:
        return "MEDIATION";
      case 8:
        return "[1,0]";
      case 9:
        return Json::object({{"ProjectId", "x"}});
      case 10:
        return Json::array({1, "two", nullptr});
      default: {
        // The brackets are balanced, unlike in the text mutation, so this parse succeeds and the
        // depth reaches the record reader as valid JSON.
        size_t depth = 1 + Pick(5000);
        return Json::parse(std::string(depth, '[') + std::string(depth, ']'));
      }
    }
  }

  std::mt19937 rng_;
};

TEST(ProjectDocumentMutations, ReadingNeverCrashesAndAlwaysReports) {
  // This test has no fixture, so the guard is a local. It restores the log switch even when a
  // fatal assertion leaves the test early.
  sharedtest::SharedStateGuard state;
  engine::LogCapture log;  // the priority warnings would flood the output
  SharedUtils::EnableLogs = true;

  const Json base = Json::parse(kFullProject);
  const Project sentinel = MustParse(kFullProject);
  Mutator m(20240611u);
  int accepted = 0;
  for (int i = 0; i < 4000; ++i) {
    // About a third of the variants are changed as trees. Those remain valid JSON and get past the
    // parser to the field checks, whereas edited text often breaks the syntax first.
    bool tree = m.Pick(3) == 0;
    std::string text;
    if (tree) {
      text = m.TreeMutation(base).dump();
    } else {
      text = kFullProject;
      for (size_t k = 1 + m.Pick(3); k > 0; --k)
        text = m.TextMutation(std::move(text));
    }
    Project p = sentinel;
    engine::json::ReadResult r;
    ASSERT_NO_THROW(r = ParseProject(text, p)) << "variant " << i;
    if (!r.ok) {
      ASSERT_FALSE(r.error.empty()) << "variant " << i;
      // An error containing "reader failed" does not count as a cause; a refusal has to say
      // something else.
      ASSERT_EQ(r.error.find("reader failed"), std::string::npos) << "variant " << i;
      ASSERT_EQ(p, sentinel) << "a failed read changed the record, variant " << i;
      continue;
    }
    ++accepted;
    ASSERT_TRUE(r.error.empty()) << "variant " << i;
    // Whatever was accepted is written back and read again unchanged, and its texts parse.
    Project again;
    ASSERT_TRUE(ParseProject(engine::json::Dump(p), again)) << "variant " << i;
    ASSERT_EQ(again, p) << "variant " << i;
    // value_or returns a copy that lives as long as the loop, and a null list simply gives no
    // turns.
    for (const AdConfig& c : p.AdConfigs.value_or(std::vector<AdConfig>{})) {
      if (c.ConfigData) {
        ASSERT_NO_THROW(ParseNetworkPriority(c.ConfigData->NetworkPriority));
      }
    }
    for (const AdPlacement& a : p.AdPlacements.value_or(std::vector<AdPlacement>{}))
      ASSERT_NO_THROW(ParsePlacementName(a.PlacementName));
  }
  // Both outcomes are exercised, or the mutations are not reaching the reader.
  EXPECT_GT(accepted, 0);
  // Both bounds are strict, so a reader that accepts everything or refuses everything fails here.
  EXPECT_LT(accepted, 4000);
}

}  // namespace

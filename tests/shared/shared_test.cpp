/*
 * Checks the static helpers of the shared layer: logging, error-word detection, string checks,
 * store links, the project meta file, bundle ids and the JSON list wrapper. Most tests walk a
 * table of cases, and because the helpers read static settings and write to a shared log, each
 * turn sets the settings and clears the log or the list of opened URLs before it calls. The
 * fixture restores the settings afterwards. The meta tests also write real files under a temporary
 * root, since the helpers find the file through the data path.
 */
#include <engine/application.h>
#include <engine/files.h>
#include <engine/log.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shared/JsonHelper.h"
#include "shared/SharedUtils.h"
#include "shared_fixture.h"
#include "support/temp_dir.h"

using namespace VelmarGames::Shared;
using engine::LogLevel;
using Source = SharedUtils::MessageSource;
using Type = SharedUtils::MessageTypes;
namespace fs = std::filesystem;

namespace {

using LogTest = sharedtest::SharedTest;

// Muting holds back info and warnings but not errors. The source picks the prefix and the type
// picks the channel, independently of each other.
TEST_F(LogTest, PrefixAndChannelFollowSourceAndType) {
  struct Case {
    const char* name;
    bool enableLogs;
    // Source and type are plain numbers so that the table can pass values outside the
    // enumerations, such as source 7 and type 5.
    int source;
    int type;
    std::optional<LogLevel> level;  // none: nothing is written
    const char* text;
  };
  // The two unknowns behave differently: source 7 still writes the message, only without a prefix,
  // while type 5 has no channel and writes nothing.
  const Case cases[] = {
      {"info muted", false, 1, 0, std::nullopt, ""},
      {"warning muted", false, 1, 2, std::nullopt, ""},
      {"error written while muted", false, 1, 1, LogLevel::Error, "Zentabi: msg"},
      {"framework info", true, 0, 0, LogLevel::Info, "Pellux: msg"},
      {"cross-promo warning", true, 2, 2, LogLevel::Warning, "VelmarAds: msg"},
      {"framework error", true, 0, 1, LogLevel::Error, "Pellux: msg"},
      {"unknown source has no prefix", true, 7, 0, LogLevel::Info, "msg"},
      {"unknown source error while muted", false, 7, 1, LogLevel::Error, "msg"},
      {"unknown type writes nothing", true, 0, 5, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    SharedUtils::EnableLogs = c.enableLogs;
    SharedUtils::Log("msg", static_cast<Source>(c.source), static_cast<Type>(c.type));
    auto lines = log_.Lines();
    if (!c.level) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // The check is fatal because the next lines index the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, *c.level);
    EXPECT_EQ(lines[0].text, c.text);
  }
}

// The warning and error notices also go out as info, so unlike SharedUtils::Log with the error
// type, ShowError_ZT and ShowError_PLX are silent while logs are off.
TEST_F(LogTest, NoticesUseTheInfoChannelOnlyWhileLogsAreOn) {
  struct Case {
    const char* name;
    // The notices are static functions with one signature, so a plain function pointer lets one
    // loop body test them.
    void (*show)(std::string_view);
    const char* prefix;
  };
  const Case cases[] = {
      {"ShowMessage_ZT", &SharedUtils::ShowMessage_ZT, "Kestrune: "},
      {"ShowWarning_ZT", &SharedUtils::ShowWarning_ZT, "Kestrune: "},
      {"ShowError_ZT", &SharedUtils::ShowError_ZT, "Kestrune: "},
      {"ShowMessage_PLX", &SharedUtils::ShowMessage_PLX, "Pellux: "},
      {"ShowWarning_PLX", &SharedUtils::ShowWarning_PLX, "Pellux: "},
      {"ShowError_PLX", &SharedUtils::ShowError_PLX, "Pellux: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    // The muted call comes first and must leave the log empty. The single line found later can
    // then come only from the second call.
    SharedUtils::EnableLogs = false;
    c.show("note");
    EXPECT_TRUE(log_.Lines().empty());
    SharedUtils::EnableLogs = true;
    c.show("note");
    auto lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].text, std::string(c.prefix) + "note");
  }
}

// Matching ignores case and looks for the whole word part "failed", so "fail" is no error. The
// ignore flag drops that one word only: "MISMATCH after failed" is still an error because of the
// mismatch.
TEST(ErrorWords, FailedCountsUnlessIgnored) {
  struct Case {
    const char* text;
    bool zt, plx, plxIgnoringFailed;
  };
  const Case cases[] = {
      {"Request FAILED", true, true, false},       {"Signature mismatch", true, true, true},
      {"MISMATCH after failed", true, true, true}, {"Sorry, no project", true, true, true},
      {"Invalid pid", true, true, true},           {"fail", false, false, false},
      {"project synced", false, false, false},     {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SharedUtils::HasError_ZT(c.text), c.zt);
    EXPECT_EQ(SharedUtils::HasError_PLX(c.text, false), c.plx);
    EXPECT_EQ(SharedUtils::HasError_PLX(c.text, true), c.plxIgnoringFailed);
  }
}

// Only a missing or zero-length string is invalid; nothing is trimmed, so " " passes. The pointer,
// optional and plain string forms must agree on this.
TEST(StringValid, NullAndEmptyAreInvalidABlankIsValid) {
  const std::string empty, blank = " ";
  EXPECT_FALSE(SharedUtils::IsStringValid(nullptr));
  EXPECT_FALSE(SharedUtils::IsStringValid(&empty));
  EXPECT_TRUE(SharedUtils::IsStringValid(&blank));
  EXPECT_FALSE(SharedUtils::IsStringValid(std::optional<std::string>{}));
  EXPECT_FALSE(SharedUtils::IsStringValid(std::optional<std::string>{""}));
  EXPECT_TRUE(SharedUtils::IsStringValid(std::optional<std::string>{" "}));
  EXPECT_FALSE(SharedUtils::IsStringValid(empty));
  EXPECT_TRUE(SharedUtils::IsStringValid(blank));
  EXPECT_TRUE(SharedUtils::IsStringValid("x"));
}

using OrientationTest = sharedtest::SharedTest;

// The orientation changes between turns while the template stays the same, so a path cached from
// the first call would fail the second case. The {0} is what gets replaced.
TEST_F(OrientationTest, TemplatePathFollowsTheGameOrientationAtTheCall) {
  struct Case {
    Orientation orientation;
    const char* path;
  };
  const Case cases[] = {
      {Orientation::Landscape, "Store/Prefabs/Store (Landscape)"},
      {Orientation::Portrait, "Store/Prefabs/Store (Portrait)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SharedUtils::GameOrientation = c.orientation;
    EXPECT_EQ(GameOrientationPath("Store/Prefabs/Store ({0})"), c.path);
  }
}

using StoreLinkTest = sharedtest::SharedTest;

// The id is escaped as one URL component, so it cannot add a query parameter, a fragment or a path
// step. An empty id or a platform without a store page opens nothing.
TEST_F(StoreLinkTest, EachPlatformOpensItsStorePageWithTheIdEscaped) {
  struct Case {
    const char* name;
    Platforms platform;
    const char* appId;
    std::optional<std::string> url;  // none: nothing opened
  };
  // Escaping works on bytes: the two UTF-8 bytes C3 A9 become %C3%A9 and a percent sign becomes
  // %25, while letters, digits and "-", "_", ".", "~" stay. In "../x" only the slash changes,
  // giving "..%2Fx", which no longer separates path segments.
  const Case cases[] = {
      {"google", Platforms::Google, "com.velmar.jail",
       "https://play.google.com/store/apps/details?id=com.velmar.jail"},
      {"apple", Platforms::Apple, "1234567", "itms-apps://itunes.apple.com/app/id1234567"},
      {"amazon", Platforms::Amazon, "com.velmar.jail",
       "https://www.amazon.com/gp/mas/dl/android?p=com.velmar.jail"},
      {"udp opens nothing", Platforms::UDP, "com.velmar.jail", std::nullopt},
      {"query breakers are escaped", Platforms::Google, "a b&c=d#e/f?",
       "https://play.google.com/store/apps/details?id=a%20b%26c%3Dd%23e%2Ff%3F"},
      {"unreserved kept, utf-8 and % escaped", Platforms::Amazon, "A-z_0.9~\xC3\xA9%",
       "https://www.amazon.com/gp/mas/dl/android?p=A-z_0.9~%C3%A9%25"},
      {"apple path cannot be left", Platforms::Apple, "../x",
       "itms-apps://itunes.apple.com/app/id..%2Fx"},
      {"empty id opens nothing", Platforms::Google, "", std::nullopt},
      {"unknown platform opens nothing", static_cast<Platforms>(9), "x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened URLs pile up in a static list, so without this the size check would also count those
    // of earlier cases.
    engine::Application::ClearOpenedUrls();
    SharedUtils::Platform = c.platform;
    SharedUtils::OpenAppURL(c.appId);
    const auto& opened = engine::Application::OpenedUrls();
    if (c.url) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0], *c.url);
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
}

// The scheme must match a known one in full, with case ignored: "HTTPS" passes and "httpsx" does
// not. A blank, a newline or a NUL anywhere in the text is enough to refuse it.
TEST_F(StoreLinkTest, OpenUrlAcceptsOnlyKnownSchemesAndWellFormedText) {
  struct Case {
    const char* name;
    std::string url;
    bool accepted;
  };
  const Case cases[] = {
      {"https", "https://example.invalid/a?b=c", true},
      {"http", "http://example.invalid/", true},
      {"scheme case folded", "HTTPS://example.invalid/", true},
      {"market", "market://details?id=x", true},
      {"itms-apps", "itms-apps://itunes.apple.com/app/id1", true},
      {"file", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"scheme prefix only", "httpsx://a", false},
      {"no scheme", "example.invalid", false},
      {"empty", "", false},
      {"leading colon", ":https://a", false},
      {"blank inside", "https://a b", false},
      {"newline inside", "https://a\n--x", false},
      {"nul inside", std::string("https://a\0b", 11), false},
  };
  std::vector<std::string> handed;
  // The opener keeps a reference to the local list, so it must not be called after this test. The
  // fixture's guard replaces it during teardown.
  engine::Application::SetUrlOpener([&](const std::string& u) { handed.push_back(u); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::ClearOpenedUrls();
    handed.clear();
    log_.Clear();
    EXPECT_EQ(engine::Application::OpenURL(c.url), c.accepted);
    if (c.accepted) {
      // Comparing whole lists also checks that the URL was recorded and handed over exactly once
      // and unchanged.
      EXPECT_EQ(engine::Application::OpenedUrls(), std::vector<std::string>{c.url});
      EXPECT_EQ(handed, std::vector<std::string>{c.url});
    } else {
      // A refused URL must reach neither the record nor the opener, and the refusal must show in
      // the log.
      EXPECT_TRUE(engine::Application::OpenedUrls().empty());
      EXPECT_TRUE(handed.empty());
      EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Refused to open URL"));
    }
  }
}

// With no opener set, opening still reports success and records the URL, which lets other tests
// check links without starting a browser.
TEST_F(StoreLinkTest, HeadlessOpenOnlyLogsAndRecords) {
  EXPECT_TRUE(engine::Application::OpenURL("https://example.invalid/x"));
  EXPECT_EQ(engine::Application::OpenedUrls().size(), 1u);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "https://example.invalid/x"));
}

// The project meta sits beside the data folder, so each test gets its own temporary root.
class MetaTest : public sharedtest::SharedTest {
 protected:
  fs::path MetaPath() const { return dataDir_.root() / "ProjectSettings" / "ProjectMeta.asset"; }
  // The fatal assertion sits in a helper, so a failed write leaves only the helper; the test goes
  // on and reports its own mismatch as well.
  void WriteMeta(std::string_view text) { ASSERT_TRUE(engine::WriteFileAtomic(MetaPath(), text)); }
  void WriteMeta(const ProjectMeta& meta) { WriteMeta(engine::json::Dump(meta)); }

  testsupport::ScopedDataDir dataDir_;
};

TEST_F(MetaTest, SavePathIsBesideTheDataFolder) {
  EXPECT_EQ(fs::path(SharedUtils::GetSavePath()), MetaPath());
  // A trailing separator names the same data folder.
  engine::SetPersistentDataPath(dataDir_.path().string() + "/");
  // For "a/b/" std::filesystem gives "a/b" as the parent, so taking the parent without dropping
  // the separator would place the file inside the data folder.
  EXPECT_EQ(fs::path(SharedUtils::GetSavePath()), MetaPath());
}

// A project that has never been synced has no meta file, so this is a normal state: no value,
// nothing synced and no warning.
TEST_F(MetaTest, MissingFileIsNoneWithoutAWarning) {
  EXPECT_FALSE(SharedUtils::GetMeta());
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 0u);
}

// A file that exists but cannot be used is treated as missing by the caller, yet it must warn with
// the path, so it can be told apart from the silent missing case.
TEST_F(MetaTest, UnreadableOrForeignFileIsNoneWithAWarningNamingThePath) {
  struct Case {
    const char* name;
    const char* text;  // null: a folder stands where the file should be
  };
  const Case cases[] = {
      {"folder in the way", nullptr},
      {"garbage", "\x01not json at all"},
      {"truncated", R"({"ProjectId": 4, "CheckList": [)"},
      {"array root", "[]"},
      {"wrong type", R"({"ProjectId": "four"})"},
      {"wrong list entry", R"({"CheckList": [5]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears whatever the previous turn left, be it a file or a folder. The error_code form keeps
    // a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(MetaPath(), ec);
    if (c.text) {
      WriteMeta(c.text);
    } else {
      fs::create_directories(MetaPath());
    }
    // Cleared after the setup, so the warning checked below comes from the reads and not from
    // writing the file.
    log_.Clear();
    EXPECT_FALSE(SharedUtils::GetMeta());
    EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, MetaPath().string()));
  }
}

// Unlike the backend documents, the meta is read with exact key names, so "projectid" is skipped
// and ProjectId keeps its default of 0.
TEST_F(MetaTest, MetaRoundTripsAndMatchesKeysExactly) {
  ProjectMeta meta(42, "1.3", std::vector<ProjectComplete>{{"Google", "Icon", true}},
                   std::vector<AdComplete>{{"Apple", "Video", false}});
  // Fills the nested file list and the counter, so that the comparison also covers fields the
  // constructor leaves empty or zero.
  meta.AdCompleted->at(0).FileName->push_back("promo.mp4");
  meta.AdCompleted->at(0).SyncCounter = 3;
  WriteMeta(meta);
  auto read = SharedUtils::GetMeta();
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, meta);

  // The editor tooling writes exact names; a folded key is someone else's field.
  WriteMeta(R"({"projectid": 9, "ProjectVersion": "2.0"})");
  read = SharedUtils::GetMeta();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ProjectId, 0);
  EXPECT_EQ(read->ProjectVersion, "2.0");
  // A list missing from the file reads as null, although the two-argument constructor would have
  // started it as an empty list.
  EXPECT_FALSE(read->CheckList);
}

// An entry counts only when list, platform and type name match exactly, and then its own flag
// decides.
TEST_F(MetaTest, SyncedNeedsExactNamesTheRightListAndTheEntrysOwnFlag) {
  using ST = SharedUtils::SyncTypes;
  // Most entries are near misses for one of the queries below. Amazon has two Icon entries, false
  // before true, to show that the search stops at the first match and does not look on for a
  // synced one.
  ProjectMeta meta(7, "1.0",
                   std::vector<ProjectComplete>{{"Google", "Placements", true},
                                                {"Google", "Project", false},
                                                {"Apple", "placements", true},
                                                {"Amazon", "Icon", false},
                                                {"Amazon", "Icon", true}},
                   std::vector<AdComplete>{{"Google", "Video", true}});
  WriteMeta(meta);
  struct Case {
    const char* name;
    ST type;
    const char* platform;
    bool adItem;
    bool synced;
  };
  // The adItem flag selects the list, so Video for Google is synced in the ad list and absent from
  // the check list. Type 40 has no name and therefore matches no entry.
  const Case cases[] = {
      {"synced entry", ST::Placements, "Google", false, true},
      {"entry present but not synced", ST::Project, "Google", false, false},
      {"sync type case differs", ST::Placements, "Apple", false, false},
      {"platform case differs", ST::Placements, "google", false, false},
      {"first matching entry decides", ST::Icon, "Amazon", false, false},
      {"ad item", ST::Video, "Google", true, true},
      {"ad item looked up in the check list", ST::Video, "Google", false, false},
      {"project item looked up in the ad list", ST::Placements, "Google", true, false},
      {"no entry", ST::Spotlight, "Google", false, false},
      {"type outside the enumeration", static_cast<ST>(40), "Google", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SharedUtils::IsSynced(c.type, c.platform, c.adItem), c.synced);
  }
}

// Covers a null list and an empty one in a file that reads well; neither may be dereferenced or
// taken as synced.
TEST_F(MetaTest, SyncedWithNullListsIsFalse) {
  WriteMeta(ProjectMeta(7, "1.0"));  // empty check list, null ad list
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Video, "Google", true));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
}

// The message is not a sign of failure: a valid id also comes back with the brand message, so a
// caller must look at the flag first.
TEST(BundleId, NameOrAlternateOfTheBrandInLowerCase) {
  constexpr const char* kBrandMessage = "Please choose correct Brand for this project !";
  struct Case {
    const char* bundle;
    Brands brand;
    bool valid;
    const char* message;
  };
  // A brand may go by two names, so "velmar" and "velmargames" both fit VelmarGames, and "hpgames"
  // fits Hollowpine but not Tarnwick. The id is not folded, so "Kestrune" with a capital fails.
  // Brand values 11 and -1 lie outside the enumeration and must be refused, not used as an index.
  const Case cases[] = {
      {"", Brands::Kestrune, false, "Bundle Identifier is empty !"},
      {"com.kestrune.jailbreak", Brands::Kestrune, true, kBrandMessage},
      {"com.Kestrune.jailbreak", Brands::Kestrune, false, kBrandMessage},
      {"com.tarnwick.jailbreak", Brands::Kestrune, false, kBrandMessage},
      {"com.velmargames.jail", Brands::VelmarGames, true, kBrandMessage},
      {"com.velmar.jail", Brands::VelmarGames, true, kBrandMessage},
      {"com.hpgames.jail", Brands::Hollowpine, true, kBrandMessage},
      {"com.hpgames.jail", Brands::Tarnwick, false, kBrandMessage},
      {"com.hollowpine.jail", Brands::Hollowpine, true, kBrandMessage},
      {"com.velmargames.jail", static_cast<Brands>(11), false, kBrandMessage},
      {"com.velmargames.jail", static_cast<Brands>(-1), false, kBrandMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    auto [valid, message] = SharedUtils::IsBundleIdValid(c.bundle, c.brand);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(message, c.message);
  }
}

using JsonHelperTest = sharedtest::SharedTest;

// The list is wrapped in an object with the single key "Data". The quotes in the second project
// name check that escaping survives the round trip.
TEST_F(JsonHelperTest, ArraysRoundTripUnderTheDataKey) {
  std::vector<CampaignData> campaigns{{3, "Jail Run", "https://example.invalid/d", ""},
                                      {4, "Cell \"Nine\"", "", "https://example.invalid/v"}};
  std::string text = JsonHelper::ToJson(campaigns);
  auto j = engine::json::Json::parse(text);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j.size(), 1u);
  EXPECT_TRUE(j["Data"].is_array());
  EXPECT_EQ(JsonHelper::FromJson<CampaignData>(text), campaigns);

  std::string pretty = JsonHelper::ToJson(campaigns, true);
  EXPECT_NE(pretty.find('\n'), std::string::npos);
  // The compact form stays on one line; both forms must read back to the same list.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(JsonHelper::FromJson<CampaignData>(pretty), campaigns);
  EXPECT_EQ(JsonHelper::ToJson(std::vector<int>{}), R"({"Data":[]})");
}

// An absent or null "Data" is a quiet empty list. Anything malformed also gives an empty list but
// warns, and one bad element discards the rest: [1, "two"] does not yield the 1.
TEST_F(JsonHelperTest, AbsentOrNullDataIsEmptyAndBadTextWarns) {
  struct Case {
    const char* text;
    bool warns;
  };
  const Case cases[] = {
      {"{}", false},
      {R"({"Data": null})", false},
      {R"({"Data": []})", false},
      {"", true},
      {"[1, 2]", true},
      {R"({"Data": {"a": 1}})", true},
      {R"({"Data": [1, "two"]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    log_.Clear();
    EXPECT_TRUE(JsonHelper::FromJson<int>(c.text).empty());
    // Only whether a warning appeared is checked, not how many or their wording.
    EXPECT_EQ(log_.Count(LogLevel::Warning) > 0, c.warns);
  }
}

}  // namespace

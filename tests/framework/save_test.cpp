/*
 * Checks how player progress is saved, loaded, converted from the legacy file and replaced when
 * damaged, using real files in a temporary data folder. The fixture resets the shared statics
 * around each test, and its helpers plant plain or scrambled bytes, run a start and read the save
 * file back. A typical test arranges files, clears the log, triggers a start or a save, then
 * compares the live record, the bytes on disk and the captured log lines. The scrambling key
 * follows the current project id, so a file loads only if that id is the same as when it was
 * written.
 */
#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/save/SaveFileText.h"
#include "shared/SharedUtils.h"
#include "support/temp_dir.h"

using namespace VelmarGames::Pellux;
using engine::LogCapture;
using engine::LogLevel;
using VelmarGames::Shared::SharedUtils;
namespace fs = std::filesystem;

namespace {

// Every default, in file order, exactly as a first start writes it.
const std::string kDefaultsJson =
    R"({"MusicVolume":1.0,"SFXVolume":1.0,"GraphicsQuality":2,"istetorial":true,"Level":1,)"
    R"("Coins":11000,"Gems":0,"PlayersData":[],"PlayersWeaponData":[],"VelmarAdsCounter":0,)"
    R"("VelmarAdsConditionalCounter":0,"DailyRewardClaimTime":"","RewardDay":1,"TotalGuns":3})";

const char* kInvalidLine = "Game save file is invalid or has been modified !";
const char* kResetLine = "Deleting current save file and resetting !";

// One expected log entry. The fragment may be just part of the text, so a case can leave out
// prefixes and paths.
struct Line {
  LogLevel level;
  std::string fragment;
};

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() { Reset(); }  // the data folder does not exist yet: saves create it
  ~SaveTest() override { Reset(); }

  // These statics outlive a test, so they are put back both before and after it. Otherwise a
  // project id or log switch changed by one test would alter the key or the captured lines of the
  // next.
  static void Reset() {
    SaveData::Instance.reset();
    SharedUtils::ProjectID = -1;
    SharedUtils::EnableLogs = true;
  }

  static std::string SavePath() { return PLX_SaveSystem::GetSavePath(); }
  static std::string LegacyPath() { return PLX_SaveSystem::GetLegacySavePath(); }

  static void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string ReadBytes(const std::string& path) {
    // A file that is missing or larger than 64 MiB gives a visible marker instead, so a comparison
    // fails with readable text.
    return engine::ReadFile(path, nullptr, size_t{64} << 20).value_or("<unreadable>");
  }
  /// Scrambles JSON text with the current key into save file bytes.
  static std::string SaveFileFor(const std::string& json) {
    // Text that cannot be encoded becomes an empty string here. Callers with doubtful input must
    // check EncodeSaveFile first, or they end up testing an empty file.
    return PLX_SaveSystem::EncodeSaveFile(json).value_or("");
  }
  static std::optional<std::string> SavedJson() {
    return PLX_SaveSystem::DecodeSaveFile(ReadBytes(SavePath()));
  }
  // Parses over a default record, so a key absent from the file shows up as its default. Gives
  // nothing if either the unscrambling or the JSON parse fails.
  static std::optional<SaveData> SavedRecord() {
    auto json = SavedJson();
    SaveData r;
    if (!json || !engine::json::Parse(*json, r)) return std::nullopt;
    return r;
  }
  /// A start: a fresh default record, then the load.
  static void Start() {
    SaveData::Instance = std::make_unique<SaveData>();
    PLX_SaveSystem::LoadProgress();
  }
  static SaveData& Live() { return *SaveData::Instance; }

  // Matches the expected lines as a subsequence: other lines may stand between them, but the order
  // must hold. With log lines A, x, B and expected A, B, the index goes from 0 to 1 after A, skips
  // x and ends at 3 after B.
  void ExpectInOrder(const std::vector<Line>& expected) {
    auto lines = log.Lines();
    size_t at = 0;
    for (const Line& want : expected) {
      while (at < lines.size() && !(lines[at].level == want.level &&
                                    lines[at].text.find(want.fragment) != std::string::npos))
        ++at;
      EXPECT_LT(at, lines.size()) << "missing, or out of order: " << want.fragment;
      if (at == lines.size()) return;
      // Steps past the matched line so that one log line cannot satisfy two expectations.
      ++at;
    }
  }

  testsupport::ScopedDataDir data;
  LogCapture log;
};

// The live record and the unscrambled file are compared with the same literal, so key order and
// number format are pinned along with the values.
TEST_F(SaveTest, FirstStartWritesEveryDefault) {
  Start();
  EXPECT_EQ(engine::json::Dump(Live()), kDefaultsJson);
  EXPECT_EQ(SavedJson().value_or("<undecodable>"), kDefaultsJson);
  ExpectInOrder({{LogLevel::Debug, "initlise_6"},
                 {LogLevel::Info, "Pellux: Game save file successfully saved at: " + SavePath()}});
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(SaveTest, StartReadsTheFilesThatExist) {
  struct Case {
    const char* name;
    std::optional<std::string> legacy;  // plain JSON
    std::optional<std::string> save;    // JSON text, scrambled on disk
    int32_t coins, level, gems;
    std::vector<Line> lines;
    bool writes;
  };
  const std::string converted = "Legacy save file loaded and converted to new format.";
  const std::vector<Line> conversion = {{LogLevel::Debug, "initlise_4"},
                                        {LogLevel::Info, "Called: " + SavePath()},
                                        {LogLevel::Info, "successfully saved at: " + SavePath()},
                                        {LogLevel::Info, converted}};
  // In the second case the old save holds 8 gems, yet 0 is expected: the legacy text has no Gems
  // key, so the default stands. The legacy file replaces the save completely and is not merged
  // with it.
  const std::vector<Case> cases = {
      {"legacy file only", R"({"Coins":777,"Level":4,"Gems":3})", std::nullopt, 777, 4, 3,
       conversion, true},
      {"legacy file overwrites a save file", R"({"Coins":777,"Level":4})",
       R"({"Coins":5,"Level":9,"Gems":8})", 777, 4, 0, conversion, true},
      {"save file",
       std::nullopt,
       R"({"Coins":42,"Level":3,"Gems":2})",
       42,
       3,
       2,
       {{LogLevel::Debug, "initlise_5"},
        {LogLevel::Info, "Game save file successfully loaded from: " + SavePath()}},
       false},
      {"missing key keeps its default",
       std::nullopt,
       R"({"Coins":42,"Level":3})",
       42,
       3,
       0,
       {{LogLevel::Info, "successfully loaded from"}},
       false},
      {"unknown key is ignored",
       std::nullopt,
       R"({"Coins":42,"Unknown":[1,{"a":2}],"Level":3})",
       42,
       3,
       0,
       {{LogLevel::Info, "successfully loaded from"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves a save file behind, which would turn a legacy-only case into one
    // with both files. The legacy file needs no removal, because a start consumes it, as checked
    // below.
    fs::remove(SavePath());
    if (c.legacy) WriteBytes(LegacyPath(), *c.legacy);
    if (c.save) WriteBytes(SavePath(), SaveFileFor(*c.save));
    log.Clear();
    Start();
    EXPECT_EQ(Live().Coins, c.coins);
    EXPECT_EQ(Live().Level, c.level);
    EXPECT_EQ(Live().Gems, c.gems);
    ExpectInOrder(c.lines);
    // A conversion writes once, while a plain load must leave the file alone.
    EXPECT_EQ(log.Count(LogLevel::Info, "successfully saved at"), c.writes ? 1u : 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_FALSE(engine::FileExists(LegacyPath()));
    auto saved = SavedRecord();
    ASSERT_TRUE(saved);
    EXPECT_EQ(engine::json::Dump(*saved), engine::json::Dump(Live())) << "file and record agree";
  }
}

TEST_F(SaveTest, KeyStaysFixedForEveryBuild) {
  // Stored files depend on these values; a change here makes every existing save unreadable.
  struct Case {
    int32_t projectId;
    int64_t key;
  };
  const Case cases[] = {{-1, 1588133821},
                        {0, 1158556813},
                        {77, 1372670737},
                        {std::numeric_limits<int32_t>::max(), 791244915},
                        {std::numeric_limits<int32_t>::min(), 1282892418}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.projectId);
    SharedUtils::ProjectID = c.projectId;
    EXPECT_EQ(PLX_SaveSystem::GetIntegerValue(), c.key);
  }
}

TEST_F(SaveTest, ScramblingRoundTripsAndChangesEveryUnit) {
  // The last text is built from a counted null plus a literal, because a string made from a
  // pointer alone would end at the first null. The emoji takes two units, and each of them must
  // change.
  const std::u16string texts[] = {u"", u"{\"Coins\":11000}", u"\u00e9\u20ac\U0001F642 mixed",
                                  std::u16string(1, u'\0') + u"after a null"};
  for (int32_t id : {-1, 77, 12345}) {
    SCOPED_TRACE(id);
    SharedUtils::ProjectID = id;
    // A unit has 16 bits, so only the low 16 bits of the key can alter it; were they zero, the
    // text would come out unchanged. For id -1 the key 1588133821 has 65469 there.
    ASSERT_NE(PLX_SaveSystem::GetIntegerValue() & 0xFFFF, 0) << "pick an id with a live key";
    for (const std::u16string& text : texts) {
      std::u16string scrambled = PLX_SaveSystem::EncryptDecryptData(text);
      // Must stop the test on a mismatch, since the loop below indexes both strings by the length
      // of the original.
      ASSERT_EQ(scrambled.size(), text.size());
      for (size_t i = 0; i < text.size(); ++i)
        EXPECT_NE(scrambled[i], text[i]) << "unit " << i;
      // The same function scrambles and unscrambles, so applying it twice has to give back the
      // text.
      EXPECT_EQ(PLX_SaveSystem::EncryptDecryptData(scrambled), text);
    }
  }
}

TEST_F(SaveTest, EveryUnitValueSurvivesTheFile) {
  std::u16string all;
  // The counter is wider than a unit: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // not end. Counting upwards puts 0xDBFF right before 0xDC00, which forms one proper surrogate
  // pair among many lone surrogates.
  for (uint32_t u = 0; u <= 0xFFFF; ++u)
    all.push_back(static_cast<char16_t>(u));
  all += u"\xDC00\xD800";  // a reversed pair, and a high surrogate at the very end
  std::string path = (data.path() / "units").string();
  ASSERT_TRUE(engine::WriteFileAtomic(path, SaveFileText::EncodeUnits(all)));
  EXPECT_EQ(SaveFileText::DecodeUnits(ReadBytes(path)), all);

  // Without surrogates the file is plain UTF-8, and a standard 4-byte form reads as its pair.
  EXPECT_EQ(SaveFileText::EncodeUnits(u"A\u00e9\u20ac"), "A\xC3\xA9\xE2\x82\xAC");
  // The four bytes carry U+1F642, which splits into the units 0xD83D and 0xDE42.
  EXPECT_EQ(SaveFileText::DecodeUnits("\xF0\x9F\x99\x82"), std::u16string(u"\U0001F642"));

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Overlong forms spell a value in more bytes than it needs: C0 80 would be U+0000, whose proper
  // form is one byte. F4 90 80 80 would be 0x110000, one past the last code point. In the last
  // case the byte after C3 is a bracket, not a continuation byte.
  const Case rejected[] = {
      {"stray continuation", "\x80"},          {"overlong 2-byte", "\xC0\x80"},
      {"overlong 3-byte", "\xE0\x80\x80"},     {"overlong 4-byte", "\xF0\x80\x80\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"}, {"cut 3-byte", "a\xE2\x82"},
      {"cut 4-byte", "\xF0\x9F\x99"},          {"invalid lead", "\xFF"},
      {"lead without continuation", "\xC3("},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(SaveFileText::DecodeUnits(c.bytes));
  }
}

// Coins and gems share one table through a function pointer and a pointer to the field it should
// change. The operation returns whether the balance changed, which is separate from whether it
// warned, and it saves in either case.
TEST_F(SaveTest, BalanceChangesSaveAndNeverOverflowOrGoNegative) {
  using Op = bool (*)(int32_t);
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    Op op;
    int32_t SaveData::*field;
    int32_t start, amount, expected;
    bool changed, warns;
  };
  // Adding 100 to 2147483637 would pass the top by 90, so the balance stops at 2147483647; it
  // still moved by 10, hence both changed and warned. Removing 200 from 150 takes nothing rather
  // than part, and gives no warning. The lowest int32 value has its own case because its negation
  // does not fit in an int32.
  const Case cases[] = {
      {"remove more coins than held", SaveData::RemoveCoins, &SaveData::Coins, 150, 200, 150, false,
       false},
      {"remove every coin", SaveData::RemoveCoins, &SaveData::Coins, 150, 150, 0, true, false},
      {"add coins", SaveData::AddCoins, &SaveData::Coins, 150, 50, 200, true, false},
      {"add zero coins", SaveData::AddCoins, &SaveData::Coins, 150, 0, 150, false, false},
      {"negative add refused", SaveData::AddCoins, &SaveData::Coins, 150, -50, 150, false, true},
      {"negative remove refused", SaveData::RemoveCoins, &SaveData::Coins, 150, -50, 150, false,
       true},
      {"lowest amount refused", SaveData::RemoveCoins, &SaveData::Coins, 150,
       std::numeric_limits<int32_t>::min(), 150, false, true},
      {"add saturates", SaveData::AddCoins, &SaveData::Coins, kMax - 10, 100, kMax, true, true},
      {"add at the top changes nothing", SaveData::AddCoins, &SaveData::Coins, kMax, kMax, kMax,
       false, true},
      {"remove more gems than held", SaveData::RemoveGems, &SaveData::Gems, 3, 4, 3, false, false},
      {"remove gems", SaveData::RemoveGems, &SaveData::Gems, 3, 2, 1, true, false},
      {"gems saturate", SaveData::AddGems, &SaveData::Gems, kMax, 1, kMax, false, true},
      {"negative gems refused", SaveData::AddGems, &SaveData::Gems, 3, -1, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveData::Instance = std::make_unique<SaveData>();
    Live().*c.field = c.start;
    // With the old file gone, a readable record further down proves that this very call wrote it,
    // including the calls that were refused.
    fs::remove(SavePath());
    log.Clear();
    EXPECT_EQ(c.op(c.amount), c.changed);
    EXPECT_EQ(Live().*c.field, c.expected);
    EXPECT_EQ(log.Count(LogLevel::Warning) > 0, c.warns);
    auto saved = SavedRecord();
    ASSERT_TRUE(saved) << "every call saves";
    EXPECT_EQ((*saved).*c.field, c.expected);
  }
}

TEST_F(SaveTest, CoinTextIsCompact) {
  struct Case {
    int32_t coins;
    const char* text;
  };
  // At most two decimals are shown and trailing zeros are dropped, so 1500 gives 1.5K. The 1005
  // case guards the rounding: 1.005 has no exact binary form and is stored slightly lower, so
  // plain two-decimal formatting would give 1.00. Negative amounts get no suffix.
  const Case cases[] = {{0, "0"},
                        {999, "999"},
                        {1000, "1K"},
                        {1500, "1.5K"},
                        {1234, "1.23K"},
                        {1005, "1.01K"},
                        {25000, "25K"},
                        {999990, "999.99K"},
                        {1000000, "1M"},
                        {1500000, "1.5M"},
                        {1234567, "1.23M"},
                        {1000000000, "1B"},
                        {2147483647, "2.15B"},
                        {-20, "-20"}};
  SaveData::Instance = std::make_unique<SaveData>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.coins);
    Live().Coins = c.coins;
    EXPECT_EQ(SaveData::GetCoins(), c.text);
  }
}

TEST_F(SaveTest, ListSizingOnlyGrows) {
  struct Case {
    const char* name;
    std::vector<bool> players;  // isUnlocked of the entries before
    size_t gunsBefore;
    int count;
    bool fromSplash;
    std::vector<bool> expectedPlayers;
    size_t expectedGuns;
  };
  // Only the first entry of an empty player list starts unlocked; entries added to an existing
  // list are locked, even if its first one is locked too. Guns are filled at the splash alone, up
  // to the default TotalGuns of 3. A count below the current length, or below zero, removes
  // nothing.
  const Case cases[] = {
      {"first start at the splash", {}, 0, 4, true, {true, false, false, false}, 3},
      {"first start elsewhere", {}, 0, 2, false, {true, false}, 0},
      {"shorter list grows locked", {false, true}, 3, 4, true, {false, true, false, false}, 3},
      {"longer list is kept", {true, true, true}, 3, 2, true, {true, true, true}, 3},
      {"no characters", {}, 0, 0, false, {}, 0},
      {"negative count", {}, 0, -5, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveData::Instance = std::make_unique<SaveData>();
    for (bool unlocked : c.players)
      Live().PlayersData.emplace_back(unlocked);
    Live().PlayersWeaponData.assign(c.gunsBefore, WeaponInventoryClass(false));
    fs::remove(SavePath());
    SaveData::SizeLists(c.count, c.fromSplash);
    std::vector<bool> players;
    for (const auto& p : Live().PlayersData)
      players.push_back(p.isUnlocked);
    EXPECT_EQ(players, c.expectedPlayers);
    ASSERT_EQ(Live().PlayersWeaponData.size(), c.expectedGuns);
    for (size_t i = c.gunsBefore; i < c.expectedGuns; ++i)
      EXPECT_TRUE(Live().PlayersWeaponData[i].isLocked);
    auto saved = SavedRecord();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->PlayersData.size(), c.expectedPlayers.size());
  }

  // A count from a damaged record or settings cannot exhaust memory.
  SaveData::Instance = std::make_unique<SaveData>();
  Live().TotalGuns = std::numeric_limits<int32_t>::max();
  // The splash flag has to be true here, since otherwise the gun list would not grow and its limit
  // would go untested.
  SaveData::SizeLists(std::numeric_limits<int32_t>::max(), true);
  EXPECT_EQ(Live().PlayersData.size(), size_t{SaveData::kMaxListEntries});
  EXPECT_EQ(Live().PlayersWeaponData.size(), size_t{SaveData::kMaxListEntries});
}

TEST_F(SaveTest, BadSaveFileIsKeptAsideAndTheGameStartsFresh) {
  const std::string valid =
      SaveFileFor(R"({"Coins":42,"Level":3,"PlayersData":[{"isUnlocked":true}]})");
  // The id is switched just long enough to scramble one file with another key. It must be back at
  // -1 before the case table is built, because SaveFileFor uses whatever key is current.
  SharedUtils::ProjectID = 77;
  const std::string otherKey = SaveFileFor(R"({"Coins":42})");
  SharedUtils::ProjectID = -1;
  std::string garbage;
  std::mt19937 rng(7);
  for (int i = 0; i < 4096; ++i)
    garbage.push_back(static_cast<char>(rng()));
  // Starts with the bytes of a valid save and is padded to exactly one byte over the cap.
  std::string huge(PLX_SaveSystem::kMaxSaveFileBytes + 1, ' ');
  huge.replace(0, valid.size(), valid);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // Several cases are valid JSON of the wrong shape, such as an array or null at the top. The late
  // wrong type reads Coins and Gems before TotalGuns fails, so a half-filled record must be
  // dropped. The 100000 brackets would exhaust the stack of a recursive reader without a depth
  // limit. The lone surrogate is scrambled by hand because EncodeSaveFile takes UTF-8, which
  // cannot express it.
  const Case cases[] = {
      {"empty", ""},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"binary garbage", garbage},
      {"over the size cap", huge},
      {"an array", SaveFileFor("[1,2,3]")},
      {"a number", SaveFileFor("12")},
      {"null", SaveFileFor("null")},
      {"trailing text", SaveFileFor(R"({"Coins":42}x)")},
      {"coins as text", SaveFileFor(R"({"Coins":"many"})")},
      {"coins out of range", SaveFileFor(R"({"Coins":99999999999})")},
      {"fractional level", SaveFileFor(R"({"Level":1.5})")},
      {"players not a list", SaveFileFor(R"({"PlayersData":{"isUnlocked":true}})")},
      {"flag as number", SaveFileFor(R"({"PlayersWeaponData":[{"isLocked":1}]})")},
      {"late wrong type", SaveFileFor(R"({"Coins":5,"Gems":6,"TotalGuns":"x"})")},
      {"deep nesting", SaveFileFor(R"({"PlayersData":)" + std::string(100000, '[') + "]}")},
      {"scrambled with another key", otherKey},
      {"not scrambled", R"({"Coins":42})"},
      {"lone surrogate after unscrambling",
       SaveFileText::EncodeUnits(PLX_SaveSystem::EncryptDecryptData(u"{\"C\xD800\":1}"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file set aside by the previous case, so the comparison below can only see bytes
    // from this one.
    fs::remove(PLX_SaveSystem::GetRejectedSavePath());
    WriteBytes(SavePath(), c.bytes);
    log.Clear();
    Start();
    ExpectInOrder({{LogLevel::Debug, "initlise_5"},
                   {LogLevel::Error, kInvalidLine},
                   {LogLevel::Error, kResetLine},
                   {LogLevel::Info, "successfully saved at: " + SavePath()}});
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_EQ(engine::json::Dump(Live()), kDefaultsJson);
    // Compared as a plain condition so that a mismatch does not print the whole binary content.
    EXPECT_TRUE(ReadBytes(PLX_SaveSystem::GetRejectedSavePath()) == c.bytes)
        << "the bad file is kept aside unchanged";
    EXPECT_EQ(SavedJson().value_or("<undecodable>"), kDefaultsJson);
  }
}

TEST_F(SaveTest, BadLegacyFileIsKeptAsideAndTheStartGoesOn) {
  struct Case {
    const char* name;
    std::string legacy;
    std::optional<std::string> save;
    int32_t coins, level;
  };
  // A bad legacy file must not block the save file next to it: the first case falls back to Level
  // 6 from the save, with Coins at the default 11000 because the save lacks that key. With no save
  // file, the start ends in defaults.
  const Case cases[] = {
      {"with a save file", "{\"Coins\":", R"({"Level":6})", 11000, 6},
      {"without a save file", "\x01\x02 not json", std::nullopt, 11000, 1},
      // Coins reads before Level fails: the record must not keep the 5.
      {"fails after a good key", R"({"Coins":5,"Level":"x"})", R"({"Level":6})", 11000, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(SavePath());
    WriteBytes(LegacyPath(), c.legacy);
    if (c.save) WriteBytes(SavePath(), SaveFileFor(*c.save));
    log.Clear();
    Start();
    EXPECT_EQ(Live().Coins, c.coins);
    EXPECT_EQ(Live().Level, c.level);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Legacy save file is invalid"));
    EXPECT_FALSE(log.Contains(LogLevel::Info, "converted to new format"));
    EXPECT_FALSE(engine::FileExists(LegacyPath()));
    EXPECT_EQ(ReadBytes(PLX_SaveSystem::GetRejectedLegacyPath()), c.legacy);
    EXPECT_TRUE(SavedRecord()) << "a readable save file exists afterwards";
  }
}

TEST_F(SaveTest, MutatedFilesNeverBreakTheStart) {
  SaveData full;
  full.Coins = 123456;
  full.Level = 17;
  full.DailyRewardClaimTime = "2024-05-01 10:00:00 \u00e9\u20ac\U0001F642";
  full.PlayersData.assign(20, PlayerData(true));
  full.PlayersWeaponData.assign(20, WeaponInventoryClass(false));
  const std::string json = engine::json::Dump(full);
  const std::string file = SaveFileFor(json);
  SharedUtils::EnableLogs = false;  // errors still show; the thousands of info lines do not

  std::mt19937 rng(20240501);
  // Returns an index below n, or 0 when n is 0. Without that check n - 1 would wrap to the largest
  // size_t and yield an index far outside the string.
  auto pick = [&](size_t n) {
    return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0;
  };
  // Works on a copy and applies one of four edits. Flips XOR with 1 to 255, so a single flip
  // cannot leave its byte as it was. Position bounds of size + 1 include the end, which allows a
  // cut that removes nothing and an insertion at the tail.
  auto mutate = [&](std::string s) {
    switch (pick(4)) {
      case 0:  // byte flips
        for (size_t k = 0, n = 1 + pick(4); k < n && !s.empty(); ++k)
          s[pick(s.size())] ^= static_cast<char>(1 + pick(255));
        break;
      case 1:  // truncation
        s.resize(pick(s.size() + 1));
        break;
      case 2: {  // insertion of random bytes
        std::string bytes;
        for (size_t k = 0, n = 1 + pick(8); k < n; ++k)
          bytes.push_back(static_cast<char>(rng()));
        s.insert(pick(s.size() + 1), bytes);
        break;
      }
      default: {  // splice: a piece of the text copied over another place
        // Each length is bounded by what remains after its start, so the piece and the replaced
        // range stay inside the text. For abcdef, copying 2 from index 1 over 1 at index 4 gives
        // abcdbcf.
        size_t from = pick(s.size()), len = pick(s.size() - from + 1);
        std::string piece = s.substr(from, len);
        size_t to = pick(s.size() + 1);
        s.replace(to, pick(s.size() - to + 1), piece);
        break;
      }
    }
    return s;
  };

  int loaded = 0, rejected = 0;
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    // Mutating the plain text reaches deep into the JSON reader; mutating the file bytes
    // exercises the decoder. Legacy files take plain text as it is.
    int target = static_cast<int>(pick(3));
    std::string bytes = target == 0 ? mutate(file) : mutate(json);
    // A mutation can break the UTF-8 of the plain text, and then it cannot be scrambled. Such text
    // goes in as a legacy file, instead of turning into an empty save through SaveFileFor.
    bool legacy = target == 2 || (target == 1 && !PLX_SaveSystem::EncodeSaveFile(bytes));
    if (target == 1 && !legacy) bytes = SaveFileFor(bytes);
    // No save file may remain from the last round: a rejected legacy file would fall back to it,
    // and the record would not equal the defaults expected below.
    fs::remove(SavePath());
    WriteBytes(legacy ? LegacyPath() : SavePath(), bytes);
    log.Clear();
    Start();
    if (log.Contains(LogLevel::Error, legacy ? "Legacy save file is invalid" : kInvalidLine)) {
      ++rejected;
      ASSERT_EQ(engine::json::Dump(Live()), kDefaultsJson);
    } else {
      ++loaded;
    }
    ASSERT_FALSE(engine::FileExists(LegacyPath()));
    ASSERT_TRUE(SavedRecord()) << "the start always leaves a readable save file";
    // Holds for accepted mutations too: whatever values were read, the record in memory and the
    // one on disk must match.
    ASSERT_EQ(engine::json::Dump(*SavedRecord()), engine::json::Dump(Live()));
  }
  // Mutations that all fail (or all pass) would test neither path.
  EXPECT_GT(loaded, 20);
  EXPECT_GT(rejected, 20);
}

// A forked child saves in a tight loop until it is killed at a random moment, then the parent
// loads what is left. Level and the player list stay constant while Coins changes, so a torn or
// mixed file would show up in them or fail to load.
TEST_F(SaveTest, KillDuringSaveLeavesAWholeFile) {
  constexpr int32_t kStride = 1000000;
  SaveData::Instance = std::make_unique<SaveData>();
  Live().Level = 7;
  Live().PlayersData.assign(20, PlayerData(true));
  Live().Coins = 0;
  ASSERT_TRUE(PLX_SaveSystem::SaveProgress());

  std::mt19937 rng(99);
  std::uniform_int_distribution<int> delayUs(200, 20000);
  for (int32_t round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SharedUtils::EnableLogs = false;
      // Keeps i between 1 and 999999: after 999999 the remainder is 0 and i returns to 1. Each
      // round thus writes only inside its own million, and the highest value, 49999999, fits in an
      // int32.
      for (int32_t i = 1;; i = i % (kStride - 1) + 1) {
        Live().Coins = round * kStride + i;
        // Leaves at once, without running exit handlers or flushing output buffers inherited from
        // the parent. The exit also shows up below as an end without a signal.
        if (!PLX_SaveSystem::SaveProgress()) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing is still writing when the parent loads the
    // file.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: a save failed";

    log.Clear();
    Start();
    ASSERT_EQ(log.Count(LogLevel::Error), 0u);
    ASSERT_TRUE(log.Contains(LogLevel::Info, "successfully loaded from"));
    EXPECT_GE(Live().Coins, 0);
    // Only an upper bound is possible, because the kill may come before the first save of the
    // round and leave an older value. In round 2 anything from 0 to 2999999 passes.
    EXPECT_LT(Live().Coins, (round + 1) * kStride) << "a value no save wrote";
    EXPECT_EQ(Live().Level, 7);
    EXPECT_EQ(Live().PlayersData.size(), 20u);
  }
}

// Holds the file size limit low for its lifetime, with the signal it raises ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // The default action of this signal ends the process. Once it is ignored, an oversized write
    // returns an error that the save code can report.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit low = old_;
    // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again, so
    // the destructor could not restore it.
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    // The limit goes back up before the signal handler returns, so there is no moment when a write
    // could hit the low limit with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_{};
  sighandler_t previous_;
};

TEST_F(SaveTest, FailedWriteKeepsWhatWasThere) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // returns the path whose bytes must stay
    std::function<bool()> save;
  };
  // The order matters: the first case leaves a regular file where the data folder belongs, and the
  // second removes it before creating the folder. The second then saves 42 coins normally, and
  // that file must survive a save cut off at 16 bytes.
  const Case cases[] = {
      {"data folder is a regular file",
       [&] {
         fs::remove_all(data.path());
         WriteBytes(data.path().string(), "not a folder");
         return data.path().string();
       },
       [] { return PLX_SaveSystem::SaveProgress(); }},
      {"file size limit",
       [&] {
         fs::remove(data.path());
         fs::create_directories(data.path());
         Live().Coins = 42;
         PLX_SaveSystem::SaveProgress();
         return SavePath();
       },
       [] {
         // The limit applies to the whole process, so it is held for this one save only.
         FileSizeLimit limit(16);
         return PLX_SaveSystem::SaveProgress();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveData::Instance = std::make_unique<SaveData>();
    // Runs after the fresh record is made, because the second case already uses it. Coins is then
    // set to 5, so a file overwritten in spite of the failure would differ from the bytes kept
    // here.
    std::string kept = c.arrange();
    std::string before = ReadBytes(kept);
    Live().Coins = 5;
    log.Clear();
    EXPECT_FALSE(c.save());
    ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Texts(LogLevel::Error)[0].find(SavePath()), std::string::npos)
        << "the error names the save path";
    EXPECT_FALSE(log.Contains(LogLevel::Info, "successfully saved"));
    EXPECT_EQ(ReadBytes(kept), before);
  }
}

TEST_F(SaveTest, ResetWritesDefaults) {
  SaveData::Instance = std::make_unique<SaveData>();
  Live().Coins = 5;
  Live().PlayersData.emplace_back(true);
  ASSERT_TRUE(PLX_SaveSystem::SaveProgress());
  log.Clear();
  PLX_SaveSystem::ResetProgress();
  // Checked first because Live dereferences the pointer, which a reset might have left empty.
  ASSERT_TRUE(SaveData::Instance);
  EXPECT_EQ(engine::json::Dump(Live()), kDefaultsJson);
  EXPECT_EQ(SavedJson().value_or("<undecodable>"), kDefaultsJson);
  EXPECT_TRUE(log.Contains(LogLevel::Debug, "initlise_6"));
}

// JSON has no number for NaN or infinity, so such a volume could make the whole record unwritable
// or unreadable. The save must succeed, both volumes come back as the default 1.0, and the 77
// coins show that the other values are kept.
TEST_F(SaveTest, NonFiniteVolumeDoesNotCostTheSave) {
  SaveData::Instance = std::make_unique<SaveData>();
  Live().MusicVolume = std::nanf("");
  Live().SFXVolume = std::numeric_limits<float>::infinity();
  Live().Coins = 77;
  ASSERT_TRUE(PLX_SaveSystem::SaveProgress());
  log.Clear();
  Start();
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
  EXPECT_EQ(Live().Coins, 77);
  EXPECT_EQ(Live().MusicVolume, 1.0f);
  EXPECT_EQ(Live().SFXVolume, 1.0f);
}

}  // namespace

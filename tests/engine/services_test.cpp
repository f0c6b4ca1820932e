/*
 * Exercises the engine's non-visual services end to end: whole-file writes and size-limited reads,
 * choice of the data folder, player preferences, JSON resources and field-by-field JSON records.
 * The file and preference tests work on real files in temporary folders, so what they check is the
 * result on disk as well as the returned value. Data path, assets path, environment variables and
 * preferences are process-wide state, so a test that changes one has to undo it or use a scoped
 * helper. The record tests run on two small structs whose Fields template serves both writing and
 * reading.
 */
#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefs.h>
#include <engine/resources.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

TEST(Files, AtomicWriteCreatesFoldersAndReplacesWhole) {
  testsupport::TempDir dir;
  fs::path p = dir.path() / "a" / "b" / "file.txt";
  ASSERT_TRUE(WriteFileAtomic(p, "first"));
  // A temporary left by a writer killed mid-write is cleared by the next write.
  std::ofstream(p.string() + ".tmp.AbC123") << "half";
  ASSERT_TRUE(WriteFileAtomic(p, "second, longer"));
  EXPECT_EQ(*ReadFile(p), "second, longer");
  // No temporary is left behind.
  size_t n = 0;
  for (auto& e : fs::directory_iterator(p.parent_path()))
    n += e.is_regular_file();
  // Counts regular files only, so both the target and any surviving temporary would show up; 1
  // means just file.txt remains.
  EXPECT_EQ(n, 1u);
}

TEST(Files, FailedWriteNamesPathAndCauseAndKeepsOldFile) {
  testsupport::TempDir dir;
  fs::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "x";
  // A folder that cannot exist because a file sits where it should be.
  auto r = WriteFileAtomic(blocker / "save.sav", "data");
  EXPECT_FALSE(r.ok);
  // The error text must carry the path, so a player's log shows which location failed and not only
  // that a save failed.
  EXPECT_NE(r.error.find("blocker"), std::string::npos);
  EXPECT_EQ(*ReadFile(blocker), "x");
}

TEST(Files, ReadRefusesFilesOverTheLimit) {
  testsupport::TempDir dir;
  fs::path p = dir.path() / "big";
  ASSERT_TRUE(WriteFileAtomic(p, std::string(1000, 'a')));
  std::string err;
  // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000.
  EXPECT_FALSE(ReadFile(p, &err, 999));
  EXPECT_NE(err.find("limit"), std::string::npos);
  EXPECT_TRUE(ReadFile(p, &err, 1000));
  EXPECT_FALSE(ReadFile(dir.path() / "missing", &err));
}

TEST(Paths, DataFolderFollowsOverrideThenEnvironment) {
  testsupport::TempDir dir;
  SetPersistentDataPath(dir.path());
  EXPECT_EQ(PersistentDataPath(), dir.path());
  // The override outranks the environment, so it has to go before the variables below can have an
  // effect.
  ClearPersistentDataPathOverride();
  setenv(kDataDirEnv, "/tmp/elsewhere", 1);
  EXPECT_EQ(PersistentDataPath(), fs::path("/tmp/elsewhere"));
  unsetenv(kDataDirEnv);
  setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  // The generic XDG folder is shared by many programs, so the game folder name is appended; the
  // folder from kDataDirEnv above is used exactly as given.
  EXPECT_EQ(PersistentDataPath(), fs::path("/tmp/xdg") / kGameFolderName);
  unsetenv("XDG_DATA_HOME");
}

TEST(Prefs, ValuesSurviveAReloadAndKeepTheirTypes) {
  testsupport::ScopedDataDir data;
  PlayerPrefs::SetInt("ConsentState", 2);
  PlayerPrefs::SetFloat("Volume", 1.0f);
  PlayerPrefs::SetString("UserId", "abc");
  ASSERT_TRUE(PlayerPrefs::Save());
  // Drops the values held in memory, so the reads below prove what Save put on disk.
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentState"), 2);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("Volume", 5), 1.0f);
  EXPECT_EQ(PlayerPrefs::GetString("UserId"), "abc");
  EXPECT_EQ(PlayerPrefs::GetInt("UserId", 7), 7) << "wrong type reads as the fallback";
  PlayerPrefs::DeleteKey("UserId");
  EXPECT_FALSE(PlayerPrefs::HasKey("UserId"));
}

TEST(Prefs, DamagedFileIsKeptAsideAndReadsEmpty) {
  testsupport::ScopedDataDir data;
  ASSERT_TRUE(WriteFileAtomic(PlayerPrefs::FilePath(), "{not json"));
  PlayerPrefs::Reload();
  // Capture starts after Reload, so the expected error has to come from the first read below,
  // which is when the damaged file is parsed.
  LogCapture cap;
  EXPECT_EQ(PlayerPrefs::GetInt("Rating", -1), -1);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "prefs.json"));
  EXPECT_TRUE(FileExists(PlayerPrefs::FilePath().string() + ".bad"));
}

TEST(Prefs, WorldWritesChangesAtTheEndOfTheFrame) {
  testsupport::ScopedDataDir data;
  World w;
  PlayerPrefs::SetInt("first_open", 1);
  // SetInt changes memory only; the file appears once the world finishes a frame, which groups
  // several changes into one write.
  EXPECT_FALSE(FileExists(PlayerPrefs::FilePath()));
  w.Frame(0.01f);
  EXPECT_TRUE(FileExists(PlayerPrefs::FilePath()));
  EXPECT_FALSE(PlayerPrefs::IsDirty());
}

TEST(Resources, PathsStayInsideTheResourcesFolder) {
  testsupport::TempDir dir;
  SetAssetsPath(dir.path());
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "Resources" / "A" / "B.json", R"({"x":1})"));
  auto j = Resources::LoadJson("A/B");
  ASSERT_TRUE(j);
  EXPECT_EQ((*j)["x"], 1);
  LogCapture cap;
  // Paths that climb out of the folder, absolute paths and missing files all give an empty result,
  // not an exception.
  EXPECT_FALSE(Resources::LoadJson("../outside"));
  EXPECT_FALSE(Resources::LoadJson("/etc/passwd"));
  EXPECT_FALSE(Resources::LoadJson("A/Missing"));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "Resources" / "Bad.json", "{"));
  EXPECT_FALSE(Resources::LoadJson("Bad"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "not valid JSON"));
  // The assets path is global and the temporary folder disappears with this test, so later tests
  // need the real folder back.
  SetAssetsPath(GAME_TEST_ASSETS_DIR);
}

struct Inner {
  bool isUnlocked = false;
  template <class V>
  void Fields(V& v) {
    v("isUnlocked", isUnlocked);
  }
};
struct Rec {
  // The defaults are deliberately not zero or empty, so a field left untouched by a read can be
  // told from one that was reset.
  int Count = 5;
  float Ratio = 0.5f;
  std::string Name = "x";
  std::vector<Inner> List;
  // Keeps three states apart: no value is written as null, while an empty list and a filled list
  // are both present.
  std::optional<std::vector<int>> Maybe;
  template <class V>
  void Fields(V& v) {
    v("Count", Count);
    v("Ratio", Ratio);
    v("Name", Name);
    v("List", List);
    v("Maybe", Maybe);
  }
};

TEST(JsonRecords, WriteInFieldOrderAndReadBack) {
  Rec r;
  r.List = {{true}, {false}};
  EXPECT_EQ(
      json::Dump(r),
      R"({"Count":5,"Ratio":0.5,"Name":"x","List":[{"isUnlocked":true},{"isUnlocked":false}],"Maybe":null})");
  Rec back;
  ASSERT_TRUE(json::Parse(json::Dump(r), back));
  EXPECT_EQ(back.List.size(), 2u);
  EXPECT_TRUE(back.List[0].isUnlocked);
}

TEST(JsonRecords, ReadingRules) {
  struct Case {
    const char* name;
    const char* text;
    bool caseInsensitive;
    bool ok;
    // Expected Count after the read; 5 is the default in Rec, so it means the field was not
    // written.
    int count;
    std::string nameField;
  };
  // The number 4294967296 is 2 to the 32nd and would wrap to 0 in a 32-bit int, so it must fail.
  // In the wrong-type row Name comes before the bad Count, yet Name stays "x": a failed read
  // applies nothing, not even the fields that were valid.
  const Case cases[] = {
      {"missing key keeps the field", R"({"Name":"y"})", false, true, 5, "y"},
      {"unknown key is ignored", R"({"Other":1,"Count":2})", false, true, 2, "x"},
      {"case differs without folding", R"({"count":2})", false, true, 5, "x"},
      {"case folded when asked", R"({"count":2})", true, true, 2, "x"},
      {"exact key wins over folded", R"({"count":2,"Count":3})", true, true, 3, "x"},
      {"whole float is an integer", R"({"Count":3.0})", false, true, 3, "x"},
      {"fraction is not an integer", R"({"Count":3.5})", false, false, 5, "x"},
      {"out of 32-bit range", R"({"Count":4294967296})", false, false, 5, "x"},
      {"string for a number", R"({"Count":"3"})", false, false, 5, "x"},
      {"wrong type leaves record untouched", R"({"Name":"z","Count":true})", false, false, 5, "x"},
      {"root must be an object", R"([1,2])", false, false, 5, "x"},
      {"not json", R"({"Count":)", false, false, 5, "x"},
      {"nested wrong type", R"({"List":[{"isUnlocked":1}]})", false, false, 5, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rec r;
    json::ReadOptions opt;
    opt.caseInsensitiveKeys = c.caseInsensitive;
    auto res = json::Parse(c.text, r, opt);
    EXPECT_EQ(res.ok, c.ok) << res.error;
    EXPECT_EQ(r.Count, c.count);
    EXPECT_EQ(r.Name, c.nameField);
    if (!c.ok) {
      EXPECT_FALSE(res.error.empty());
    }
  }
}

TEST(JsonRecords, AbsentListStaysNullAndPresentEmptyIsEmpty) {
  Rec a, b;
  ASSERT_TRUE(json::Parse(R"({})", a));
  EXPECT_FALSE(a.Maybe.has_value());
  ASSERT_TRUE(json::Parse(R"({"Maybe":[]})", b));
  ASSERT_TRUE(b.Maybe.has_value());
  EXPECT_TRUE(b.Maybe->empty());
}

}  // namespace

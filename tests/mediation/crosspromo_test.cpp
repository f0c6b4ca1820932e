// Cross-promotion: the local campaign file and its merge with the backend's list, the video
// cache (paths, one download, failed downloads, files that do not decode), the rotation, the
// panel's video, the store link and the scene change. Videos are tiny clips encoded by the test
// and served by the reference backend over https.
#include <engine/application.h>
#include <engine/files.h>
#include <engine/log.h>
#include <engine/net.h>
#include <engine/paths.h>
#include <engine/ui.h>
#include <engine/video.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/video/test_clip.h"
#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "mediation_fixture.h"
#include "tools/backend/backend.h"

using namespace VelmarGames::Zentabi;
using VelmarGames::Shared::CampaignData;
namespace fs = std::filesystem;

namespace {

using mediationtest::Sub;

using Names = std::vector<std::string>;

// Turns on TLS so that the addresses from server.Url() are https. The adapter drops campaigns
// whose video address is plain http, so no download could run against a server without it.
backend::BackendDef Https() {
  backend::BackendDef def;
  def.tls = true;
  return def;
}

// Joins one world, a local https backend and recorders for the adapter's events. Time in the world
// moves only when a test steps it, while the network answers on its own thread. Tests therefore
// check straight after Initialize() what must happen inside that call, and use StepUntil() for
// what needs a download. The data folder, world and recorder come from the base class.
class VelmarAdsTest : public mediationtest::MediationTest {
 protected:
  VelmarAdsTest() : server(Https()) {
    engine::SetAssetsPath(GAME_TEST_ASSETS_DIR);
    // The query reads adsOn at each call, so a test can switch ads on or off halfway through.
    ZTSettings::SetFrameworkQueries({[this] { return adsOn; }, {}});
    EXPECT_TRUE(server.Start());
    fs::path cert = data.root() / "backend.pem";
    // The temporary stream closes at the end of this statement, so the certificate is complete on
    // disk before its path is handed to the adapter.
    std::ofstream(cert) << server.CertificatePem();
    ZT_VelmarAds::trustedCaFile = cert;
    // Collects addresses instead of opening them. The callback holds this fixture, which is why
    // the destructor replaces it.
    engine::Application::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
    // Each clip has its own length, so a count of pictures tells which one played.
    for (auto [f, pictures] :
         {std::pair{"a.mp4", 10}, {"b.mp4", 12}, {"c.mp4", 14}, {"a2.mp4", 8}}) {
      fs::path file = data.root() / (std::string("clip-") + f);
      // WriteClip returns an error text; an empty one means the clip was written.
      EXPECT_EQ(videotest::WriteClip(file, {.pictures = pictures}), "");
      clips[f] = engine::ReadFile(file).value_or("");
      pictureCount[f] = pictures;
      server.SetFile(f, clips[f]);
    }
  }
  // These settings are static and outlive the test. The facade callback and the URL opener may
  // also capture the fixture or the running test, so they must be gone before its members are.
  ~VelmarAdsTest() override {
    ZT_VelmarAds::trustedCaFile.clear();
    ZT_VelmarAds::facadeCampaigns = {};
    engine::Application::SetUrlOpener({});
  }

  // Builds a campaign whose video is on the test backend. Campaign(11, "JailBreak", "a.mp4") gets
  // a store link ending in "id=JailBreak" and a video address ending in "a.mp4". Only names passed
  // to server.SetFile() can really be fetched.
  CampaignData Campaign(int32_t id, const std::string& name, const std::string& file) {
    return {id, name, "https://play.example.com/store/apps/details?id=" + name,
            server.Url(backend::Endpoint::Files) + file};
  }
  ZT_VelmarAds* NewAdapter() {
    engine::GameObject* o = world.CreateObject("Zentabi");
    // Keeps the adapter alive across scene loads, so the scene test sees its reaction to a change
    // and not its destruction.
    world.DontDestroyOnLoad(o);
    return o->AddComponent<ZT_VelmarAds>();
  }
  // Destroys at once instead of at a later frame, so the old adapter is gone before a test creates
  // the next one on the same files.
  void Drop(ZT_VelmarAds* ads) { world.DestroyImmediate(&ads->gameObject()); }
  // Frames until `done`, letting the network thread answer in between.
  bool StepUntil(const std::function<bool()>& done, double seconds = 10) {
    // The limit is counted in frames of world time, not on the wall clock: with a kDt of 0.02, 10
    // seconds would be about 500 frames. The condition is tested before each frame, so one that
    // already holds costs no step, and once more after the last frame.
    for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
      if (done()) return true;
      net.WaitForActivity(std::chrono::milliseconds(2));
      world.Step(1, kDt);
    }
    return done();
  }
  // Counts requests that reached the file endpoint since the fixture was built, whether or not the
  // answer was usable. The count is never reset, so tests that loop over cases compare it with a
  // running total.
  size_t Downloads() const { return server.Received(backend::Endpoint::Files).size(); }
  fs::path CampaignFile() const { return data.path() / "CampaignsData.json"; }
  // A missing or unreadable file fails the test but still returns a list, possibly an empty one.
  // Check the size before indexing where the entry is not certain.
  CampaignDataList ReadCampaignFile() const {
    CampaignDataList list;
    auto text = engine::ReadFile(CampaignFile());
    EXPECT_TRUE(text && engine::json::Parse(*text, list));
    return list;
  }
  // Places a file where the adapter looks for a campaign's video, replacing what is there. Empty
  // bytes mean the real clip of that name, so this helper cannot create an empty file. Without
  // bytes, the name must be one of the clips made by the constructor, or at() throws.
  void PutInCache(int32_t id, const std::string& file, std::string bytes = {}) {
    fs::create_directories(ZT_VelmarAds::CacheFolder(id));
    std::ofstream(ZT_VelmarAds::CacheFolder(id) / file, std::ios::binary | std::ios::trunc)
        << (bytes.empty() ? clips.at(file) : bytes);
  }
  // Returns an optional so that it compares directly with engine::ReadFile(): a missing file then
  // fails the comparison instead of being dereferenced.
  std::optional<std::string> Clip(const std::string& file) const { return clips.at(file); }
  // A failed ASSERT returns from this helper only, not from the test that called it.
  void ClickPlay(ZT_VelmarAds* ads) {
    ASSERT_TRUE(ads->_SpotlightAd);
    ASSERT_TRUE(ads->_SpotlightAd->PlayButton);
    ads->_SpotlightAd->PlayButton->Click();
  }

  engine::NetSystem net{world};
  engine::VideoSystem videos{world};
  backend::ReferenceBackend server;
  std::map<std::string, std::string> clips;  // served file name -> bytes
  std::map<std::string, int> pictureCount;
  bool adsOn = true;
  Names opened;
  Names displayed, clicked;
  // The subscriptions are declared after the lists they write to, so they are destroyed before
  // them.
  Sub<engine::Event<>, std::function<void()>> loaded{ZT_VelmarAds::OnSpotlightAdLoaded,
                                                     [this] { recorder.Add("loaded"); }};
  Sub<engine::Event<>, std::function<void()>> shown{ZT_VelmarAds::OnSpotlightAdShown,
                                                    [this] { recorder.Add("shown"); }};
  Sub<engine::Event<>, std::function<void()>> hidden{ZT_VelmarAds::OnSpotlightAdHidden,
                                                     [this] { recorder.Add("hidden"); }};
  Sub<engine::Event<const std::string&>, std::function<void(const std::string&)>> onDisplayed{
      ZT_VelmarAds::OnVelmarAdDisplayed, [this](const std::string& n) { displayed.push_back(n); }};
  Sub<engine::Event<const std::string&>, std::function<void(const std::string&)>> onClicked{
      ZT_VelmarAds::OnVelmarAdClicked, [this](const std::string& n) { clicked.push_back(n); }};
};

TEST_F(VelmarAdsTest, VideoIsDownloadedOnceAndTheCampaignFileRemembersIt) {
  std::vector<CampaignData> remote = {Campaign(11, "JailBreak", "a.mp4"),
                                      Campaign(12, "Heist", "b.mp4")};
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(remote);
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  // Only the first campaign's video is fetched up front. The second one keeps its https address in
  // the file, as the comparison with remote[1] below shows.
  EXPECT_EQ(Downloads(), 1u);
  EXPECT_EQ(recorder.Names(), Names{"loaded"});
  fs::path video = ZT_VelmarAds::CacheFolder(11) / "a.mp4";
  EXPECT_EQ(engine::ReadFile(video), Clip("a.mp4"));

  // The file: indented, keys in the record's order, the local path in place of the address.
  std::string text = *engine::ReadFile(CampaignFile());
  EXPECT_NE(text.find("\n  \"CampaignData\": ["), std::string::npos);
  auto j = engine::json::Json::parse(text);
  std::vector<std::string> keys;
  for (auto& [k, v] : j["CampaignData"][0].items())
    keys.push_back(k);
  // This order is not alphabetical, so the check also depends on the parser keeping the keys as
  // they stand in the file.
  EXPECT_EQ(keys, (Names{"ProjectId", "ProjectName", "DownloadURL", "VideoURL"}));
  CampaignDataList list = ReadCampaignFile();
  ASSERT_EQ(list.CampaignData.size(), 2u);
  EXPECT_EQ(list.CampaignData[0].VideoURL, video.string());
  EXPECT_EQ(list.CampaignData[1], remote[1]);
  Drop(ads);

  // Next start: the cached video is current, so it is ready at once and nothing is fetched.
  recorder.Clear();
  ads = NewAdapter();
  ads->Initialize(remote);
  // No frame has run since Initialize(), so a cached video has to become ready inside that call.
  EXPECT_TRUE(ads->IsSpotlightAdAvailable());
  EXPECT_EQ(recorder.Names(), Names{"loaded"});
  // Gives an unwanted request time to reach the server before the count is checked.
  StepSeconds(0.5);
  EXPECT_EQ(Downloads(), 1u);
  Drop(ads);

  // A cached file that cannot be played is deleted and fetched again.
  std::ofstream(video, std::ios::trunc).flush();
  ads = NewAdapter();
  ads->Initialize(remote);
  EXPECT_FALSE(ads->IsSpotlightAdAvailable());
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  // One download from the first start and one for the emptied file; the start in between added
  // none.
  EXPECT_EQ(Downloads(), 2u);
  EXPECT_EQ(engine::ReadFile(video), Clip("a.mp4"));
}

TEST_F(VelmarAdsTest, BackendChangesReplaceVideosAndDropCampaigns) {
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(1, "One", "a.mp4"), Campaign(2, "Two", "b.mp4")});
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  // Showing campaign 1 starts the preparation of campaign 2, which puts a second video in the
  // cache for the next start to clean up.
  ads->ShowSpotlightAd();  // prepares campaign 2
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  ASSERT_TRUE(fs::exists(ZT_VelmarAds::CacheFolder(2) / "b.mp4"));
  Drop(ads);

  // The backend renames campaign 1's video, drops campaign 2 and adds campaign 3.
  engine::LogCapture log;
  ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(1, "One", "a2.mp4"), Campaign(3, "Three", "c.mp4")});
  // Checked before any frame runs: the merge deletes outdated files inside Initialize(), without
  // waiting for the replacement to arrive.
  EXPECT_FALSE(fs::exists(ZT_VelmarAds::CacheFolder(1) / "a.mp4"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Deleting old video file: "));
  EXPECT_FALSE(fs::exists(ZT_VelmarAds::CacheFolder(2)));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Deleted obsolete directory: "));
  CampaignDataList list = ReadCampaignFile();
  ASSERT_EQ(list.CampaignData.size(), 2u);
  EXPECT_EQ(list.CampaignData[0].ProjectId, 1);
  EXPECT_EQ(list.CampaignData[1].ProjectId, 3);
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  EXPECT_EQ(engine::ReadFile(ZT_VelmarAds::CacheFolder(1) / "a2.mp4"), Clip("a2.mp4"));
}

TEST_F(VelmarAdsTest, ADamagedCampaignFileIsMovedAsideAndRebuilt) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Covers text that does not parse as well as valid JSON of the wrong shape. An empty file counts
  // as damaged too and is not taken for a first start.
  const std::vector<Case> cases = {
      {"not JSON", "{\"CampaignData\": [ {"},
      {"empty", ""},
      {"wrong shape", R"({"CampaignData": 5})"},
      {"wrong field type", R"({"CampaignData": [{"ProjectId": "seven"}]})"},
      {"an array", "[1, 2]"},
  };
  std::vector<CampaignData> remote = {Campaign(4, "Four", "a.mp4")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy set aside by the previous case, so the comparison below can only match a
    // file moved in this one.
    fs::remove(CampaignFile().string() + ".damaged");
    ASSERT_TRUE(engine::WriteFileAtomic(CampaignFile(), c.content));
    // With the video already cached, the rebuilt list can be checked for readiness without a
    // download.
    PutInCache(4, "a.mp4");
    engine::LogCapture log;
    ZT_VelmarAds* ads = NewAdapter();
    ads->Initialize(remote);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be read"));
    EXPECT_EQ(engine::ReadFile(CampaignFile().string() + ".damaged"),
              std::optional<std::string>(c.content));
    // Rebuilt from the backend's list; the cached video is found and played from the cache.
    auto rebuilt = ReadCampaignFile().CampaignData;
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].ProjectId, 4);
    // The backend's record holds an https address. The local path here shows that the rebuild
    // linked the campaign to the file already in the cache.
    EXPECT_EQ(rebuilt[0].VideoURL, (ZT_VelmarAds::CacheFolder(4) / "a.mp4").string());
    EXPECT_TRUE(ads->IsSpotlightAdAvailable());
    Drop(ads);
  }
}

TEST_F(VelmarAdsTest, CampaignValuesNeverLeaveTheCacheFolder) {
  struct Case {
    const char* url;
    std::string name;  // empty: unusable
  };
  // The expected names show the rules. Query and fragment go first, or the second address would
  // end in "..". Then the part after the last slash or backslash is kept, and ".", ".." or nothing
  // is unusable. Percent codes are not decoded: in "..%2F..%2Fsecret" the leading dot becomes "_",
  // the next dot stays, each "%" becomes "_", and the second dot of the later pair becomes "_",
  // which gives "_._2F.__2Fsecret".
  const std::vector<Case> cases = {
      {"https://cdn.example.com/v/clip.mp4", "clip.mp4"},
      {"https://cdn.example.com/v/clip.mp4?sig=../../x#frag/..", "clip.mp4"},
      {"https://cdn.example.com/../../etc/passwd", "passwd"},
      {"https://cdn.example.com/v/..", ""},
      {"https://cdn.example.com/v/.", ""},
      {"https://cdn.example.com/v/", ""},
      {"https://cdn.example.com/v/..%2F..%2Fsecret", "_._2F.__2Fsecret"},
      {"https://cdn.example.com/v/clip..mp4", "clip._mp4"},
      {"https://cdn.example.com/v/.hidden", "_hidden"},
      {"C:\\Users\\evil\\..\\clip.mp4", "clip.mp4"},
      {"/etc/shadow", "shadow"},
      {"https://cdn.example.com/v/a b\tc.mp4", "a_b_c.mp4"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string name = ZT_VelmarAds::SafeVideoFileName(c.url);
    EXPECT_EQ(name, c.name);
    // An unusable name has nothing more to check, and front() must not be called on an empty
    // string.
    if (name.empty()) continue;
    fs::path file = ZT_VelmarAds::CacheFolder(5) / name;
    // The rule that matters: joined to the campaign's folder, the name stays directly inside it.
    // The next checks ask the same of the name alone: a single path part with no ".." and no
    // leading dot.
    EXPECT_EQ(file.parent_path(), ZT_VelmarAds::CacheFolder(5));
    EXPECT_EQ(fs::path(name).filename().string(), name);
    EXPECT_EQ(name.find(".."), std::string::npos);
    EXPECT_NE(name.front(), '.');
  }
  // A negative id still gives a single folder name below the cache root.
  EXPECT_EQ(ZT_VelmarAds::CacheFolder(-3), engine::PersistentDataPath() / "velmarads" / "-3");

  // Hostile or non-https addresses from the backend are dropped before anything is fetched.
  engine::LogCapture log;
  ZT_VelmarAds* ads = NewAdapter();
  // Each entry fails for its own reason: the first is https but has no usable file name, the
  // second is plain http, the third is a file address.
  ads->Initialize(std::vector{CampaignData{6, "Dots", "https://x", "https://cdn.example.com/.."},
                              CampaignData{7, "Plain", "https://x", "http://cdn.example.com/a.mp4"},
                              CampaignData{8, "File", "https://x", "file:///etc/passwd"}});
  // One warning for each campaign, so none is dropped silently and none is reported twice.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "is dropped"), 3u);
  EXPECT_TRUE(ReadCampaignFile().CampaignData.empty());
  StepSeconds(0.5);
  EXPECT_EQ(Downloads(), 0u);
}

TEST_F(VelmarAdsTest, OnlyFilesUnderTheCacheAreEverDeleted) {
  // A local file whose stored video path points outside the cache.
  fs::path outside = data.root() / "precious.mp4";
  std::ofstream(outside) << "keep";
  CampaignDataList local;
  // The two entries take different paths through the merge. Campaign 9 gets a new video, which
  // makes its stored file outdated, and campaign 10 is missing from the backend's list, which
  // makes the whole campaign obsolete. Neither path may delete by following the stored address.
  local.CampaignData = {{9, "Nine", "https://x", outside.string()},
                        {10, "Ten", "https://x", (data.root() / "other.mp4").string()}};
  ASSERT_TRUE(engine::WriteFileAtomic(CampaignFile(), engine::json::Dump(local, true)));
  std::ofstream(data.root() / "other.mp4") << "keep";

  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(9, "Nine", "a.mp4")});  // 9 changed, 10 dropped
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(data.root() / "other.mp4"));
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  EXPECT_TRUE(fs::exists(ZT_VelmarAds::CacheFolder(9) / "a.mp4"));
}

TEST_F(VelmarAdsTest, AFailedDownloadLeavesNoFileAndMovesOnAfterAWait) {
  struct Case {
    const char* name;
    backend::Fault fault;
  };
  const std::vector<Case> cases = {
      {"server error", {backend::FaultMode::Fail}},
      {"connection closed", {backend::FaultMode::Close}},
      {"cut off", {backend::FaultMode::Partial}},
      {"empty answer", {backend::FaultMode::Empty}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no cache and no campaign file; otherwise a video saved by the case
    // before would be used and the fault never met.
    fs::remove_all(ZT_VelmarAds::CacheRoot());
    fs::remove(CampaignFile());
    server.SetFault(backend::Endpoint::Files, c.fault);
    engine::LogCapture log;
    ZT_VelmarAds* ads = NewAdapter();
    ads->Initialize(std::vector{Campaign(1, "One", "a.mp4"), Campaign(2, "Two", "b.mp4")});
    // Waits for the request to end, well or badly. Waiting for a ready video would only run into
    // the time limit here.
    ASSERT_TRUE(StepUntil([&] { return !ads->isSpotlightRequestInQueue; }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Error while downloading video file: "));
    EXPECT_FALSE(ads->IsSpotlightAdAvailable());
    // Nothing half-written is left in the campaign's folder.
    std::error_code ec;
    // With an error code the iterator does not throw when the folder does not exist; the loop then
    // has no entries, which also passes.
    for (auto& entry : fs::directory_iterator(ZT_VelmarAds::CacheFolder(1), ec))
      ADD_FAILURE() << "left behind: " << entry.path();
    // The record must keep the remote address, since a local path would name a file that was never
    // saved.
    EXPECT_NE(ReadCampaignFile().CampaignData[0].VideoURL.find("https://"), std::string::npos);

    // Requests during the wait are refused; after it, the next campaign is prepared.
    ads->RequestSpotlightAd();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "waits for the retry"));
    // The fault is lifted before the wait is over, so the retry meets a working server.
    server.ClearFaults();
    // This is world time, so the wait passes without a real delay. The extra 0.1 steps clearly
    // past the limit.
    StepSeconds(ZT_VelmarAds::kRetryFirstWait + 0.1);
    ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
    ASSERT_TRUE(ads->PreparedCampaign().has_value());
    // The failed campaign is passed over, not tried again at once, so one bad video does not block
    // the rest.
    EXPECT_EQ(ads->PreparedCampaign()->ProjectId, 2);
    Drop(ads);
  }
}

TEST_F(VelmarAdsTest, CampaignsRotateAndTheShownOneIsThePreparedOne) {
  ZT_VelmarAds* ads = NewAdapter();
  ads->ShowSpotlightAd();  // not initialized: nothing
  ads->Initialize(
      std::vector{Campaign(1, "A", "a.mp4"), Campaign(2, "B", "b.mp4"), Campaign(3, "C", "c.mp4")});
  std::vector<int32_t> preparedIndex;
  // Four rounds over three campaigns, so that the index has to wrap: 0, 1, 2 and then 0 again.
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
    // Read before the show, because showing a video already starts preparing the next campaign.
    preparedIndex.push_back(ads->spotlightIndex);
    ads->RequestSpotlightAd();  // a ready video is not skipped by another request
    ads->ShowSpotlightAd();
    if (round == 0) {
      ads->ShowSpotlightAd();  // the next video is still downloading: nothing to show
      EXPECT_EQ(displayed, Names{"A"});
    }
  }
  EXPECT_EQ(preparedIndex, (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(displayed, (Names{"A", "B", "C", "A"}));
  // A is shown twice but fetched once; its second turn comes from the cache.
  EXPECT_EQ(Downloads(), 3u);
  EXPECT_TRUE(ads->isSpotlightAdActive);
  ads->HideSpotlightAd();
  EXPECT_FALSE(ads->SpotlightPanel->activeSelf());
  // Four shows and a single hide: moving to another video does not hide the panel in between.
  EXPECT_EQ(recorder.Count("hidden"), 1u);
}

TEST_F(VelmarAdsTest, TheEndOfAVideoMovesOnToTheNextCampaign) {
  // With A cached, the panel can be shown right after Initialize(), before any frame runs.
  PutInCache(1, "a.mp4");
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(
      std::vector{Campaign(1, "A", "a.mp4"), Campaign(2, "B", "b.mp4"), Campaign(3, "C", "c.mp4")});
  ads->ShowSpotlightAd();
  ASSERT_TRUE(ads->_SpotlightAd);
  ZT_SpotlightAd& panel = *ads->_SpotlightAd;
  ASSERT_TRUE(panel.videoPlayer);
  engine::VideoPlayer& player = *panel.videoPlayer;
  EXPECT_TRUE(player.isPlaying());
  EXPECT_EQ(player.file(), ZT_VelmarAds::CacheFolder(1) / "a.mp4");
  EXPECT_EQ(&player.gameObject(), &panel.videoTexture->gameObject());  // drawn on the surface
  EXPECT_EQ(panel.GameTitle->text, "A");
  // A holds while B downloads: on a loaded machine the download can outlast A's few pictures.
  player.Pause();
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  player.Play();
  EXPECT_EQ(displayed, Names{"A"});

  // Every picture of A is decoded on the real clock; its end shows B. C's download, started by
  // that show, fails, so nothing is ready when B ends.
  server.SetFault(backend::Endpoint::Files, {backend::FaultMode::Fail});
  const double length = player.duration();
  // The clips run at 25 pictures a second, so the 10 pictures of a.mp4 last 0.4 seconds.
  EXPECT_NEAR(length, pictureCount["a.mp4"] / 25.0, 1e-3);
  // Stops at about 0.38 of 0.4 seconds. The tenth picture, due at 0.36, is decoded by then, but
  // the end is not reached and A is still the only video shown.
  StepSeconds(length - player.time() - 0.02);
  EXPECT_EQ(player.framesDecoded(), static_cast<uint64_t>(pictureCount["a.mp4"]));
  EXPECT_EQ(displayed, Names{"A"});
  // Goes from about 0.38 to 0.43 seconds and so crosses the end of A.
  StepSeconds(0.05);
  EXPECT_EQ(displayed, (Names{"A", "B"}));
  EXPECT_EQ(panel.GameTitle->text, "B");
  EXPECT_EQ(player.file(), ZT_VelmarAds::CacheFolder(2) / "b.mp4");
  EXPECT_EQ(recorder.Count("shown"), 2u);

  // B plays to its end with nothing else ready: its last picture stays up.
  StepSeconds(player.duration() + 0.1);
  // The counter starts again with each file: 12 for B alone, not 22 for both.
  EXPECT_EQ(player.framesDecoded(), static_cast<uint64_t>(pictureCount["b.mp4"]));
  EXPECT_TRUE(player.isFinished());
  // A serial above 0 means there is a picture to draw; it drops to 0 when the panel is hidden.
  EXPECT_GT(player.CurrentFrame().serial, 0u);
  EXPECT_TRUE(ads->isSpotlightAdActive);
  ads->HideSpotlightAd();
  EXPECT_EQ(player.CurrentFrame().serial, 0u);  // released with the panel
  EXPECT_FALSE(player.isOpen());
}

TEST_F(VelmarAdsTest, ACachedVideoThatDoesNotDecodeIsDeletedAndFetchedAgain) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The two cut clips begin with genuine bytes, so looking only at the start of a file would not
  // be enough to reject them.
  const std::vector<Case> cases = {
      {"a text file", "cached"},
      {"the first half of the clip", clips["a.mp4"].substr(0, clips["a.mp4"].size() / 2)},
      {"the clip with its pictures cut off", clips["a.mp4"].substr(0, 600)},
      {"a web page", "<html><body>404</body></html>"},
  };
  size_t downloads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a campaign file the adapter has no stored path and must find the bad video by its
    // place in the cache.
    fs::remove(CampaignFile());
    PutInCache(1, "a.mp4", c.bytes);
    engine::LogCapture log;
    ZT_VelmarAds* ads = NewAdapter();
    ads->Initialize(std::vector{Campaign(1, "A", "a.mp4")});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be played"));
    EXPECT_FALSE(ads->IsSpotlightAdAvailable());
    ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
    // The server has answered exactly one request more than after the previous case.
    EXPECT_EQ(Downloads(), ++downloads);
    fs::path video = ZT_VelmarAds::CacheFolder(1) / "a.mp4";
    EXPECT_EQ(engine::ReadFile(video), Clip("a.mp4"));
    EXPECT_EQ(ReadCampaignFile().CampaignData[0].VideoURL, video.string());
    Drop(ads);
  }
}

TEST_F(VelmarAdsTest, ADownloadThatIsNotAVideoIsDeletedAndFetchedAgainLater) {
  struct Case {
    const char* name;
    std::string served;
  };
  const std::vector<Case> cases = {
      {"a web page", "<html><body>maintenance</body></html>"},
      {"half a clip", clips["a.mp4"].substr(0, clips["a.mp4"].size() / 2)},
  };
  size_t downloads = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ZT_VelmarAds::CacheRoot());
    fs::remove(CampaignFile());
    // Only the served copy changes. The clips map keeps the good bytes, which are served again
    // below and compared with the result.
    server.SetFile("a.mp4", c.served);
    engine::LogCapture log;
    ZT_VelmarAds* ads = NewAdapter();
    ads->Initialize(std::vector{Campaign(1, "A", "a.mp4")});
    // The download itself succeeds here, so the end of the request is the signal to wait for; the
    // video never becomes ready.
    ASSERT_TRUE(StepUntil([&] { return !ads->isSpotlightRequestInQueue; }));
    EXPECT_EQ(Downloads(), ++downloads);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not a playable video"));
    EXPECT_FALSE(ads->IsSpotlightAdAvailable());
    EXPECT_FALSE(fs::exists(ZT_VelmarAds::CacheFolder(1) / "a.mp4"));
    // The address is kept, not the path of the deleted file, so the campaign can be fetched again.
    EXPECT_TRUE(ReadCampaignFile().CampaignData[0].VideoURL.starts_with("https://"));

    // After the wait the same campaign is prepared again and fetches the mended file.
    server.SetFile("a.mp4", clips["a.mp4"]);
    StepSeconds(ZT_VelmarAds::kRetryFirstWait + 0.1);
    ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
    // Two requests in each case: the unusable answer and the mended one.
    EXPECT_EQ(Downloads(), ++downloads);
    EXPECT_EQ(engine::ReadFile(ZT_VelmarAds::CacheFolder(1) / "a.mp4"), Clip("a.mp4"));
    Drop(ads);
  }
}

TEST_F(VelmarAdsTest, AVideoThatFailsWhenShownIsDroppedAndFetchedAgain) {
  PutInCache(1, "a.mp4");
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(1, "A", "a.mp4"), Campaign(2, "B", "b.mp4")});
  ASSERT_TRUE(ads->IsSpotlightAdAvailable());
  fs::path video = ZT_VelmarAds::CacheFolder(1) / "a.mp4";
  // The adapter has already accepted this file, so the damage can only come to light when the
  // player opens it for the show.
  PutInCache(1, "a.mp4", "damaged after it was checked");

  // Nothing is shown; the file goes and the same campaign is fetched again at once.
  engine::LogCapture log;
  ads->ShowSpotlightAd();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "cannot be played"));
  EXPECT_EQ(recorder.Count("shown"), 0u);
  EXPECT_TRUE(displayed.empty());
  EXPECT_FALSE(ads->isSpotlightAdActive);
  EXPECT_FALSE(ads->SpotlightPanel->activeSelf());
  ASSERT_TRUE(StepUntil([&] { return ads->IsSpotlightAdAvailable(); }));
  ASSERT_TRUE(ads->PreparedCampaign());
  // Unlike after a failed download, the rotation does not move on: campaign 1 is prepared again,
  // although campaign 2 is waiting.
  EXPECT_EQ(ads->PreparedCampaign()->ProjectId, 1);
  EXPECT_EQ(Downloads(), 1u);
  EXPECT_EQ(engine::ReadFile(video), Clip("a.mp4"));

  ads->ShowSpotlightAd();
  EXPECT_EQ(displayed, Names{"A"});
  EXPECT_EQ(recorder.Count("shown"), 1u);
  engine::VideoPlayer& player = *ads->_SpotlightAd->videoPlayer;
  EXPECT_TRUE(player.isPlaying());

  // A fault while it plays: the file is dropped and, with nothing else ready, the panel goes.
  player.errorReceived.Invoke(engine::VideoError::Truncated);
  EXPECT_FALSE(fs::exists(video));
  EXPECT_TRUE(ReadCampaignFile().CampaignData[0].VideoURL.starts_with("https://"));
  EXPECT_FALSE(ads->isSpotlightAdActive);
  EXPECT_EQ(recorder.Count("hidden"), 1u);
}

TEST_F(VelmarAdsTest, ThePlayButtonOpensOnlyStoreLinks) {
  struct Case {
    const char* name;
    std::string link;
    bool opens;
  };
  // Three schemes are accepted: https, market and itms-apps. An https link with a blank in it is
  // refused as well, so the scheme alone does not decide.
  const std::vector<Case> cases = {
      {"https store page", "https://play.google.com/store/apps/details?id=com.a", true},
      {"market scheme", "market://details?id=com.a", true},
      {"store app scheme", "itms-apps://apps.apple.com/app/id123", true},
      {"plain http", "http://play.google.com/store/apps/details?id=com.a", false},
      {"script", "javascript:alert(1)", false},
      {"local file", "file:///etc/passwd", false},
      {"blank inside", "https://play.google.com/store apps", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    clicked.clear();
    PutInCache(1, "a.mp4");
    // Makes the adapter build its record from this case's link and not from one stored by the case
    // before.
    fs::remove(CampaignFile());
    CampaignData campaign = Campaign(1, "A", "a.mp4");
    campaign.DownloadURL = c.link;
    ZT_VelmarAds* ads = NewAdapter();
    ads->Initialize(std::vector{campaign});
    ads->ShowSpotlightAd();
    ClickPlay(ads);
    // A refused link neither opens nor counts as a click, although the campaign itself was shown.
    EXPECT_EQ(opened, c.opens ? Names{c.link} : Names{});
    EXPECT_EQ(clicked, c.opens ? Names{"A"} : Names{});
    Drop(ads);
  }
}

TEST_F(VelmarAdsTest, LeavingTheMainMenuHidesThePanel) {
  // The scenes stay empty, as only their names and the change between them matter here.
  world.RegisterScene("MainMenu", [](engine::World&, const engine::Scene&) {});
  world.RegisterScene("GamePlay", [](engine::World&, const engine::Scene&) {});
  world.LoadSceneNow("GamePlay");
  PutInCache(1, "a.mp4");
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(1, "A", "a.mp4")});
  ads->ShowSpotlightAd();
  world.LoadSceneNow("MainMenu");  // leaving another scene keeps it
  EXPECT_TRUE(ads->isSpotlightAdActive);
  EXPECT_EQ(recorder.Count("hidden"), 0u);
  world.LoadSceneNow("GamePlay");
  EXPECT_FALSE(ads->isSpotlightAdActive);
  EXPECT_FALSE(ads->SpotlightPanel->activeSelf());
  EXPECT_EQ(recorder.Count("hidden"), 1u);
  // Once destroyed, the adapter hears no more scene changes.
  Drop(ads);
  world.LoadSceneNow("MainMenu");
  world.LoadSceneNow("GamePlay");
  EXPECT_EQ(recorder.Count("hidden"), 1u);
}

TEST_F(VelmarAdsTest, NothingHappensWithAdsOffAnEmptyListOrNoPanel) {
  // Ads off: no request, no show, no line from this package.
  adsOn = false;
  // Stands ready during the part with ads off, so nothing happening there is not due to a lack of
  // campaigns.
  ZT_VelmarAds::facadeCampaigns = [this] {
    return std::optional(std::vector{Campaign(1, "A", "a.mp4")});
  };
  {
    engine::LogCapture log;
    ZT_VelmarAds* ads = NewAdapter();
    ads->RequestSpotlightAd();
    ads->ShowSpotlightAd();
    EXPECT_FALSE(ads->isInitialized);
    // Looks at the lines of all levels, since with ads off the adapter must not log even a
    // refusal.
    for (const auto& line : log.Lines())
      EXPECT_EQ(line.text.find("VelmarAds: "), std::string::npos) << line.text;
    Drop(ads);
  }
  // Ads on: a request before the start takes the facade's campaigns.
  adsOn = true;
  PutInCache(1, "a.mp4");
  ZT_VelmarAds* ads = NewAdapter();
  ads->RequestSpotlightAd();
  EXPECT_TRUE(ads->isInitialized);
  EXPECT_TRUE(ads->IsSpotlightAdAvailable());
  Drop(ads);

  // An empty list.
  fs::remove(CampaignFile());
  ads = NewAdapter();
  ads->Initialize(std::vector<CampaignData>{});
  // The adapter was started with an empty list, so this request must not fall back on the facade's
  // campaigns, which are still set.
  ads->RequestSpotlightAd();
  ads->ShowSpotlightAd();
  EXPECT_FALSE(ads->IsSpotlightAdAvailable());
  // The panel is created only when there is something to show, so it does not exist yet.
  EXPECT_FALSE(ads->SpotlightPanel);
  EXPECT_TRUE(ReadCampaignFile().CampaignData.empty());
  Drop(ads);

  // No panel template: the ready video stays ready and nothing is shown.
  fs::remove(CampaignFile());
  testsupport::TempDir emptyAssets;
  // An empty folder has no panel template to load. The next fixture sets the assets path again in
  // its constructor.
  engine::SetAssetsPath(emptyAssets.path());
  engine::LogCapture log;
  ads = NewAdapter();
  // The clip cached earlier in this test makes the campaign ready without a download, so the
  // missing panel is the only obstacle.
  ads->Initialize(std::vector{Campaign(1, "A", "a.mp4")});
  ads->ShowSpotlightAd();
  ads->ShowSpotlightAd();
  // Two attempts to show, one error: the failure is not logged again each time.
  EXPECT_EQ(log.Count(engine::LogLevel::Error, "cannot be created"), 1u);
  EXPECT_TRUE(ads->IsSpotlightAdAvailable());
  EXPECT_FALSE(ads->isSpotlightAdActive);
  EXPECT_TRUE(displayed.empty());
}

TEST_F(VelmarAdsTest, ADownloadCutShortByADestroyLeavesNothing) {
  server.SetFault(backend::Endpoint::Files, {backend::FaultMode::Slow, 100});
  ZT_VelmarAds* ads = NewAdapter();
  ads->Initialize(std::vector{Campaign(1, "A", "a.mp4")});
  // Makes sure that the request is really under way; otherwise the checks below would pass without
  // testing anything.
  ASSERT_TRUE(ads->isSpotlightRequestInQueue);
  world.Destroy(&ads->gameObject());
  StepSeconds(1);
  // Stepping the world does not hold up the real clock. This pause lets the network thread go on
  // with the slow answer, and the frames after it would deliver anything that still arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  StepSeconds(0.5);
  EXPECT_EQ(recorder.Count("loaded"), 0u);
  EXPECT_FALSE(fs::exists(ZT_VelmarAds::CacheFolder(1) / "a.mp4"));
}

}  // namespace

// The video player: pictures paced by the clock (real or game time), their size and colours,
// looping, pause and stop, the finished event, and files that cannot be played.
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/video.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/video/test_clip.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using videotest::ClipDef;
using videotest::Rgb;

// Checks the video player by encoding small clips with known colours, stepping a world by fixed
// amounts of simulated time, and comparing the picture on show with the one due at that moment.
// Time moves only when a test steps the world, so expected picture numbers, decode counts and
// event counts can be worked out exactly from the frame rate. A player has to be opened before it
// is played, and its progress, events and errors are then read back after the steps. The other
// tests feed it broken files, a file cut during playback, handlers that reopen or destroy players,
// a world without a video system, and prefab entries with values out of range.
constexpr float kDt = 0.01f;

// GoogleTest builds a new fixture for each test, so a changed time scale or leftover players do
// not carry over into the next one.
class VideoTest : public ::testing::Test {
 protected:
  VideoTest() { world.MakeCurrent(); }

  fs::path Clip(const std::string& name, const ClipDef& def = {}) {
    // Writing the same name twice in one test replaces the earlier clip. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; a failed encode is
    // reported here and the path is still returned.
    fs::path file = dir.path() / name;
    std::string failure = videotest::WriteClip(file, def);
    EXPECT_EQ(failure, "");
    return file;
  }
  engine::VideoPlayer* NewPlayer() {
    return world.CreateObject("Screen")->AddComponent<engine::VideoPlayer>();
  }
  // Steps until `seconds` of the player's clock have passed (rounded to whole frames).
  void Run(double seconds, float dt = kDt) {
    // Rounding rather than truncating keeps float error from losing a step. Halfway into picture 3
    // at 30 fps is 3.5 / 30 = 0.1167 s, which becomes 12 steps and lands at 0.12 s, still inside
    // picture 3 (0.100 to 0.133 s).
    world.Step(static_cast<int>(std::lround(seconds / dt)), dt);
  }
  static Rgb Pixel(const engine::VideoFrame& f, int x, int y) {
    // Rows run from the top without padding, four bytes to a pixel. In a 64 wide picture, pixel
    // (32, 12) starts at (12 * 64 + 32) * 4 = 3200.
    const uint8_t* p = &f.rgba[(static_cast<size_t>(y) * f.width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // The top half shows picture `i`'s colour, the bottom half its inverse.
  static void ExpectPicture(const engine::VideoFrame& f, int i) {
    // Checked first because Pixel indexes the buffer without a bounds check. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(f.rgba.size(), static_cast<size_t>(f.width) * f.height * 4);
    // Samples the middle of each half, rows 12 and 36 of 48, well away from the edge where the
    // colours meet. A picture stored upside down would swap the two and fail.
    for (auto [y, want] :
         {std::pair{f.height / 4, videotest::PictureColour(i)},
          std::pair{f.height * 3 / 4, videotest::Inverse(videotest::PictureColour(i))}}) {
      Rgb got = Pixel(f, f.width / 2, y);
      // The tolerance allows for what lossy coding and the trip from RGB to YUV and back change.
      // The palette repeats after ten colours, so this tells pictures apart only modulo 10.
      EXPECT_NEAR(got.r, want.r, 12) << "picture " << i << " row " << y;
      EXPECT_NEAR(got.g, want.g, 12) << "picture " << i << " row " << y;
      EXPECT_NEAR(got.b, want.b, 12) << "picture " << i << " row " << y;
    }
    EXPECT_EQ(f.rgba[3], 255);
  }

  // Members are destroyed in reverse order: the system goes before the world it refers to, and the
  // folder goes last, after the players that had files in it open.
  testsupport::TempDir dir;
  engine::World world;
  engine::VideoSystem videos{world};
};

TEST_F(VideoTest, PlaysEveryPictureOnTheClockThenFinishes) {
  struct Case {
    const char* name;
    const char* file;
    ClipDef def;
  };
  const std::vector<Case> cases = {
      {"mpeg4 in mp4", "a.mp4", {}},
      {"mjpeg in avi", "b.avi", {.codec = "mjpeg"}},
      {"mpeg4 in mkv, 30 fps, 80x32", "c.mkv", {.width = 80, .height = 32, .fps = 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::VideoPlayer* player = NewPlayer();
    int finished = 0;
    player->finished.Subscribe([&] { ++finished; });
    ASSERT_TRUE(player->Open(Clip(c.file, c.def)));
    // Ten pictures at 25 fps last 0.4 s: the last picture keeps its own full 1 / 25 s, so the clip
    // does not end when that picture appears.
    const double length = static_cast<double>(c.def.pictures) / c.def.fps;
    EXPECT_EQ(player->info().width, c.def.width);
    EXPECT_EQ(player->info().height, c.def.height);
    EXPECT_EQ(player->info().frameCount, c.def.pictures);
    EXPECT_NEAR(player->duration(), length, 1e-3);
    EXPECT_NEAR(player->info().frameRate, c.def.fps, 1e-3);

    // The first picture is there before playing, as a poster.
    const engine::VideoFrame& frame = player->CurrentFrame();
    EXPECT_EQ(frame.width, c.def.width);
    EXPECT_EQ(frame.height, c.def.height);
    EXPECT_EQ(frame.serial, 1u);
    ExpectPicture(frame, 0);

    player->Play();
    // Halfway into picture 3, and into picture 7.
    for (int i : {3, 7}) {
      // Runs only the time still missing. At 25 fps the first pass goes to 0.14 s in 14 steps, the
      // second adds 16 to reach 0.30 s.
      Run((i + 0.5) / c.def.fps - player->time());
      // The frame carries its picture's start time, not the clock's: 3 / 25 = 0.12 s while the
      // clock is at 0.14 s. Adding 0.5 before the cast rounds to the nearest picture number.
      EXPECT_EQ(static_cast<int>(frame.time * c.def.fps + 0.5), i);
      ExpectPicture(frame, i);
    }
    EXPECT_EQ(finished, 0);
    // Overshoots on purpose, from 0.30 s to 0.70 s in a 0.4 s clip, so the checks below show that
    // the time stops at the clip's length and the event comes once.
    Run(length);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(player->isFinished());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->framesDecoded(), static_cast<uint64_t>(c.def.pictures));
    EXPECT_NEAR(player->time(), length, 1e-3);
    ExpectPicture(frame, c.def.pictures - 1);
    const uint64_t last = frame.serial;
    Run(0.5);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(frame.serial, last);

    // Playing again starts over.
    player->Play();
    // No step lies between Play and this check, so Play itself has to bring the first picture
    // back.
    ExpectPicture(frame, 0);
    Run(length + 0.05);
    EXPECT_EQ(finished, 2);
    // The count carries on over a replay of the same file, ten pictures for each pass.
    EXPECT_EQ(player->framesDecoded(), 2u * c.def.pictures);
    // The handler refers to this iteration's counter, so the player goes before the counter does.
    world.DestroyImmediate(&player->gameObject());
  }
}

TEST_F(VideoTest, ALoopWrapsAndRaisesFinishedAtEveryEnd) {
  engine::VideoPlayer* player = NewPlayer();
  player->loop = true;
  int finished = 0;
  player->finished.Subscribe([&] { ++finished; });
  ASSERT_TRUE(player->Open(Clip("loop.mp4")));
  player->Play();
  Run(0.4 * 2 + 0.1);  // two wraps, then into picture 2 of the third cycle
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_FALSE(player->isFinished());
  EXPECT_NEAR(player->time(), 0.1, 1e-3);
  ExpectPicture(player->CurrentFrame(), 2);
  // Two full cycles, then pictures 0, 1 and 2 of the third, plus picture 3 already decoded and
  // waiting for its time: 24.
  EXPECT_EQ(player->framesDecoded(), 2u * 10 + 3 + 1);  // one picture ahead of the clock

  // A long frame decodes a bounded number of pictures and lets the video fall behind.
  engine::VideoPlayer* slow = NewPlayer();
  // Forty pictures last 1.6 s, so the single 1 s step below cannot reach the end of the clip by
  // its clock.
  ASSERT_TRUE(slow->Open(Clip("long.mp4", {.pictures = 40})));
  slow->Play();
  world.Step(1, 1.0f);
  const int k = engine::VideoSystem::kMaxPicturesPerFrame;
  ExpectPicture(slow->CurrentFrame(), k);
  // One second would call for picture 25, but the step stops at picture k. The clock is set back
  // to where picture k + 1 begins, so the lost time is dropped and not caught up later.
  EXPECT_NEAR(slow->time(), (k + 1) / 25.0, 1e-6);  // the next picture is due at once
  // Pictures 0 to k have been shown and k + 1 is decoded ahead, which makes k + 2.
  EXPECT_EQ(slow->framesDecoded(), static_cast<uint64_t>(k + 2));
}

TEST_F(VideoTest, TheClockIsRealOrGameTimeAndPlaybackCanPauseAndStop) {
  struct Case {
    const char* name;
    engine::VideoClock clock;
    double expected;  // seconds into the clip after 0.2 s of real time at time scale 0.5
  };
  const std::vector<Case> cases = {
      {"real time", engine::VideoClock::Unscaled, 0.2},
      {"game time", engine::VideoClock::Scaled, 0.1},
  };
  world.SetTimeScale(0.5f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::VideoPlayer* player = NewPlayer();
    player->clock = c.clock;
    ASSERT_TRUE(player->Open(Clip("clock.mp4")));
    player->Play();
    // Step takes real time: 20 steps of 0.01 s are 0.2 s for the unscaled clock and 0.1 s for the
    // scaled one at time scale 0.5.
    Run(0.2);
    EXPECT_NEAR(player->time(), c.expected, 1e-3);

    player->Pause();
    EXPECT_TRUE(player->isPaused());
    const uint64_t serial = player->CurrentFrame().serial;
    Run(0.2);
    EXPECT_NEAR(player->time(), c.expected, 1e-3);
    EXPECT_EQ(player->CurrentFrame().serial, serial);
    player->Play();
    Run(0.02);
    // Play after Pause carries on from the held time; a restart would leave the clock at 0.02 s or
    // less.
    EXPECT_GT(player->time(), c.expected);

    player->Stop();
    EXPECT_EQ(player->time(), 0);
    EXPECT_FALSE(player->isPlaying());
    player->Play();
    ExpectPicture(player->CurrentFrame(), 0);
    world.DestroyImmediate(&player->gameObject());
  }
  // A player on an inactive object holds still.
  world.SetTimeScale(1);
  engine::VideoPlayer* player = NewPlayer();
  ASSERT_TRUE(player->Open(Clip("still.mp4")));
  player->Play();
  player->gameObject().SetActive(false);
  Run(0.2);
  EXPECT_EQ(player->time(), 0);
}

TEST_F(VideoTest, FilesThatCannotPlayFailToOpenWithALine) {
  using engine::VideoError;
  struct Case {
    const char* name;
    // Each file is made only when its case comes up in the loop, not while the table is built.
    std::function<fs::path()> make;
    VideoError error;
  };
  auto bytes = [this](const char* name, const std::string& content) {
    fs::path f = dir.path() / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is used. Empty content still creates the file.
    std::ofstream(f, std::ios::binary) << content;
    return f;
  };
  const std::vector<Case> cases = {
      {"missing file", [this] { return dir.path() / "none.mp4"; }, VideoError::FileMissing},
      {"a folder", [this] { return dir.path(); }, VideoError::FileMissing},
      {"empty file", [&] { return bytes("empty.mp4", ""); }, VideoError::NotAVideo},
      {"garbage bytes",
       [&] {
         std::string junk;
         // Repeatable junk: the bytes go 0, 138, 25 and so on, and take each value from 0 to 250
         // once before the sequence repeats.
         for (int i = 0; i < 4000; ++i)
           junk += static_cast<char>((i * 7919) % 251);
         return bytes("junk.mp4", junk);
       },
       VideoError::NotAVideo},
      {"a text file", [&] { return bytes("notes.avi", "RIFF? no, just words\n"); },
       VideoError::NotAVideo},
      {"cut avi",
       [this] {
         fs::path f = Clip("cut.avi", {.pictures = 50, .codec = "mjpeg"});
         videotest::Truncate(f, 0.5);
         return f;
       },
       VideoError::Truncated},
      {"cut mp4, index first",
       [this] {
         // With the index at the front, the cut takes picture data and leaves the index readable,
         // so the file is known as a video that is cut short. The next case loses the index itself
         // and is not recognised at all.
         fs::path f = Clip("cutfirst.mp4", {.indexFirst = true});
         videotest::Truncate(f, 0.5);
         return f;
       },
       VideoError::Truncated},
      {"cut mp4, index last (lost)",
       [this] {
         fs::path f = Clip("cutlast.mp4");
         videotest::Truncate(f, 0.5);
         return f;
       },
       VideoError::NotAVideo},
      {"pictures that do not decode",
       [this] {
         // Every JPEG wiped to zeros: the container is whole, its pictures are not.
         fs::path f = Clip("wiped.avi", {.codec = "mjpeg"});
         std::string data;
         {
           // The inner block closes this reader before the same file is truncated and rewritten
           // below.
           std::ifstream in(f, std::ios::binary);
           data.assign(std::istreambuf_iterator<char>(in), {});
         }
         // FF D8 opens a JPEG and FF D9 closes it. Wiping removes the marker just found, so
         // searching again from the same place moves on to the next picture and the loop ends. The
         // data keeps its length, so the container's sizes and offsets still fit.
         for (size_t at = data.find("\xFF\xD8"); at != std::string::npos;
              at = data.find("\xFF\xD8", at)) {
           size_t end = data.find("\xFF\xD9", at);
           // Takes in the two bytes of the end marker, or everything up to the end of the data
           // when there is none.
           end = end == std::string::npos ? data.size() : end + 2;
           std::fill(data.begin() + at, data.begin() + end, '\0');
         }
         std::ofstream(f, std::ios::binary | std::ios::trunc) << data;
         return f;
       },
       VideoError::Undecodable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = c.make();
    engine::VideoProbe probe = engine::ProbeVideo(file);
    EXPECT_EQ(probe.error, c.error) << probe.message;

    // Capturing starts after the probe, so the warnings matched below come from Open.
    engine::LogCapture log;
    engine::VideoPlayer* player = NewPlayer();
    EXPECT_FALSE(player->Open(file));
    EXPECT_EQ(player->error(), c.error) << player->errorMessage();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, file.string()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, engine::VideoErrorName(c.error)));
    EXPECT_FALSE(player->isOpen());
    EXPECT_EQ(player->CurrentFrame().serial, 0u);
    EXPECT_TRUE(player->CurrentFrame().rgba.empty());
    // Play on a player whose Open failed must do nothing, even with the system stepping it.
    player->Play();
    Run(0.1);
    EXPECT_FALSE(player->isPlaying());
    world.DestroyImmediate(&player->gameObject());
  }
}

TEST_F(VideoTest, AFileCutWhilePlayingStopsWithAnError) {
  // Noise compresses badly and keeps the file big, so whatever was read ahead on opening should
  // not cover the whole clip and hide the cut.
  fs::path file = Clip(
      "big.avi", {.width = 320, .height = 240, .pictures = 30, .codec = "mjpeg", .noise = true});
  engine::VideoPlayer* player = NewPlayer();
  std::vector<engine::VideoError> errors;
  int finished = 0;
  player->errorReceived.Subscribe([&](engine::VideoError e) { errors.push_back(e); });
  player->finished.Subscribe([&] { ++finished; });
  ASSERT_TRUE(player->Open(file));
  player->Play();
  videotest::Truncate(file, 0.3);
  engine::LogCapture log;
  // The whole clip would last 30 / 25 = 1.2 s, so a player that missed the cut would have raised
  // finished by now. Comparing the whole list also shows that the error comes only once.
  Run(2);
  EXPECT_EQ(errors, std::vector{engine::VideoError::Truncated});
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "playback stops"));
  EXPECT_GT(player->CurrentFrame().serial, 0u);  // the last good picture stays
}

TEST_F(VideoTest, HandlersMayReopenOrDestroyPlayersAndNoSystemPlaysNothing) {
  fs::path a = Clip("a.mp4"), b = Clip("b.mp4", {.pictures = 5});
  engine::VideoPlayer* first = NewPlayer();
  engine::VideoPlayer* second = NewPlayer();
  engine::Handle<engine::VideoPlayer> secondHandle(second);
  // The first one moves on to another clip at its end; the second is destroyed by it.
  first->finished.Subscribe([&] {
    // The handler stays subscribed after the reopen and runs again when b ends; without this
    // return it would start b over each time.
    if (first->file() != a) return;
    ASSERT_TRUE(first->Open(b));
    first->Play();
    if (auto* s = secondHandle.Get()) world.Destroy(&s->gameObject());
  });
  int secondEvents = 0;
  second->finished.Subscribe([&] { ++secondEvents; });
  ASSERT_TRUE(first->Open(a));
  ASSERT_TRUE(second->Open(a));
  first->Play();
  second->Play();
  // Clip a ends at 0.4 s, so b is about 0.05 s into its 0.2 s here, and ends during the next run.
  Run(0.45);
  EXPECT_EQ(first->file(), b);
  EXPECT_TRUE(first->isPlaying());
  EXPECT_FALSE(secondHandle);
  // Both players reach the end of a in the same step. Either may be handled first, so the second
  // may or may not raise its event before it is destroyed.
  EXPECT_LE(secondEvents, 1);
  Run(0.3);
  EXPECT_TRUE(first->isFinished());
  // Open starts the count afresh: the ten pictures of a are not in it, unlike a replay of the same
  // file.
  EXPECT_EQ(first->framesDecoded(), 5u);
  EXPECT_EQ(videos.PlayingCount(), 0u);

  // A world without a VideoSystem: a warning once, then nothing.
  engine::World bare;
  engine::LogCapture log;
  auto* lonely = bare.CreateObject("Lonely")->AddComponent<engine::VideoPlayer>();
  ASSERT_TRUE(lonely->Open(a));
  lonely->Play();
  lonely->Play();
  bare.Step(10, kDt);
  EXPECT_FALSE(lonely->isPlaying());
  EXPECT_EQ(log.Count(engine::LogLevel::Warning, "no VideoSystem"), 1u);
  // Done while bare still exists, so the fixture's world is the current one again before bare is
  // destroyed.
  world.MakeCurrent();
}

TEST_F(VideoTest, APrefabEntrySetsThePlayerAndOddValuesAreMended) {
  struct Case {
    const char* name;
    const char* entry;
    bool loop;
    float speed;
    engine::VideoClock clock;
    bool warns;
  };
  // Speed is held to the range 0 to 16, so 99 becomes 16 and -1 becomes 0, and an unknown clock
  // falls back to Unscaled. Each mended value must warn; fields left out take their defaults
  // silently.
  const std::vector<Case> cases = {
      {"plain", R"({"type": "VideoPlayer", "loop": true, "playbackSpeed": 2, "clock": 1})", true, 2,
       engine::VideoClock::Scaled, false},
      {"too fast", R"({"type": "VideoPlayer", "playbackSpeed": 99})", false, 16,
       engine::VideoClock::Unscaled, true},
      {"backwards", R"({"type": "VideoPlayer", "playbackSpeed": -1})", false, 0,
       engine::VideoClock::Unscaled, true},
      {"unknown clock", R"({"type": "VideoPlayer", "clock": 7})", false, 1,
       engine::VideoClock::Unscaled, true},
  };
  engine::RegisterVideoComponentTypes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    auto description = engine::json::Json::parse(
        std::string(R"({"name": "Screen", "components": [)") + c.entry + "]}");
    engine::GameObject* o = engine::Instantiate(world, description);
    ASSERT_NE(o, nullptr);
    auto* player = o->GetComponent<engine::VideoPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->loop, c.loop);
    EXPECT_EQ(player->playbackSpeed(), c.speed);
    EXPECT_EQ(player->clock, c.clock);
    // Compared as a yes or no, so the plain entry also has to stay free of warnings.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "VideoPlayer") > 0, c.warns);
    world.DestroyImmediate(o);
  }
}

}  // namespace

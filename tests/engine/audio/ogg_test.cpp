// OGG Vorbis clips: the shipped test tone (see assets/Resources/Audio/Test/README.md) and
// damaged or hostile streams.
#include <engine/audio.h>
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using namespace engine;

namespace {

// The tone: 0.5 s at 44100 Hz, 440 Hz on both channels, left amplitude 0.5, right 0.25.
constexpr const char* kTone = "Audio/Test/Tone440";
constexpr int kToneRate = 44100;
constexpr size_t kToneFrames = 22050;

std::string ToneBytes() {
  auto path =
      std::filesystem::path(GAME_TEST_ASSETS_DIR) / "Resources" / "Audio" / "Test" / "Tone440.ogg";
  std::string error;
  auto bytes = ReadFile(path, &error);
  EXPECT_TRUE(bytes.has_value()) << error;
  return bytes.value_or("");
}

std::shared_ptr<const AudioClip> Decode(std::string_view bytes, std::string name = "test") {
  return AudioClip::DecodeOgg(std::move(name),
                              {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

float Rms(const AudioClip& clip, int channel, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    float s = clip.samples()[i * clip.channels() + channel];
    sum += static_cast<double>(s) * s;
  }
  return static_cast<float>(std::sqrt(sum / static_cast<double>(to - from)));
}

int ZeroCrossings(const AudioClip& clip, int channel) {
  int n = 0;
  for (size_t i = 1; i < clip.frames(); ++i) {
    float a = clip.samples()[(i - 1) * clip.channels() + channel];
    float b = clip.samples()[i * clip.channels() + channel];
    n += (a < 0) != (b < 0) ? 1 : 0;
  }
  return n;
}

TEST(OggClipTest, ShippedToneDecodesWithItsRateLengthLevelsAndPitch) {
  auto clip = Decode(ToneBytes(), "Tone440");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->frequency(), kToneRate);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frames(), kToneFrames) << "the last page's position trims the final packet";
  // Away from the codec's edges a sine keeps its level: amplitude / sqrt(2).
  EXPECT_NEAR(Rms(*clip, 0, 2000, 20000), 0.5f / std::sqrt(2.0f), 0.02f);
  EXPECT_NEAR(Rms(*clip, 1, 2000, 20000), 0.25f / std::sqrt(2.0f), 0.02f);
  // 440 Hz crosses zero 880 times a second: 440 times in half a second.
  EXPECT_NEAR(ZeroCrossings(*clip, 0), 440, 8);
  for (float s : clip->samples())
    ASSERT_TRUE(std::isfinite(s) && s >= -1 && s <= 1);
}

TEST(OggClipTest, ResourcePathFindsTheOggAndSharesItWhileHeld) {
  const auto previous = AssetsPath();
  SetAssetsPath(GAME_TEST_ASSETS_DIR);
  auto a = AudioClip::Load(kTone);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "Tone440");
  EXPECT_EQ(AudioClip::Load(kTone), a);
  SetAssetsPath(previous);
}

TEST(OggClipTest, DamagedStreamsFailWithALineOrKeepWhatDecoded) {
  const std::string tone = ToneBytes();
  ASSERT_GT(tone.size(), 1000u);
  std::string flipped = tone;
  // The headers take the first 4.3 KiB, then five small audio pages follow. Flipped bytes in
  // the audio must neither crash the decoder nor come out as garbage.
  for (size_t i = tone.size() * 3 / 4; i < tone.size(); i += 97)
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);

  enum class Outcome { Fails, Decodes, Either };
  struct Case {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  const Case cases[] = {
      {"empty", "", Outcome::Fails},
      {"not ogg", "RIFF this is certainly not an ogg stream", Outcome::Fails},
      {"capture pattern only", "OggS", Outcome::Fails},
      {"headers cut", tone.substr(0, 200), Outcome::Fails},
      {"cut in the audio", tone.substr(0, tone.size() - 400), Outcome::Decodes},
      {"flipped audio bytes", flipped, Outcome::Either},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture cap;
    auto clip = Decode(c.bytes, c.name);
    if (c.outcome == Outcome::Fails) {
      EXPECT_EQ(clip, nullptr);
      EXPECT_TRUE(cap.Contains(LogLevel::Error, c.name)) << "the line names the clip";
    }
    if (c.outcome == Outcome::Decodes) {
      ASSERT_NE(clip, nullptr);
    }
    if (!clip) continue;
    EXPECT_GT(clip->frames(), 0u);
    EXPECT_LE(clip->frames(), kToneFrames);
    for (float s : clip->samples())
      ASSERT_TRUE(std::isfinite(s) && s >= -1 && s <= 1);
  }
}

TEST(OggClipTest, FileErrorsNameTheFile) {
  testsupport::TempDir dir;
  LogCapture cap;
  EXPECT_EQ(AudioClip::LoadOgg(dir.path() / "missing.ogg"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "missing.ogg"));
  ASSERT_TRUE(WriteFileAtomic(dir.path() / "broken.ogg", "OggS but no more"));
  EXPECT_EQ(AudioClip::LoadOgg(dir.path() / "broken.ogg"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "broken.ogg"));
}

// Four channels are more than the mixer plays; they arrive as stereo. Needs the ffmpeg tool to
// make the stream, so it is skipped where that is missing.
TEST(OggClipTest, SurroundStreamsAreMixedDownToStereo) {
  if (std::system("ffmpeg -hide_banner -loglevel quiet -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "the ffmpeg tool is not installed; the four-channel stream cannot be made";
  testsupport::TempDir dir;
  const auto file = dir.path() / "surround.ogg";
  const std::string cmd =
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
      "\"aevalsrc=0.3*sin(2*PI*440*t)|0|0|0:d=0.25:s=48000:c=quad\" "
      "-c:a libvorbis -q:a 4 \"" +
      file.string() + "\"";
  if (std::system(cmd.c_str()) != 0)
    GTEST_SKIP() << "ffmpeg could not encode a four-channel Vorbis stream here";
  auto clip = AudioClip::LoadOgg(file);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 48000);
  EXPECT_EQ(clip->frames(), 12000u);
  // Only the front left channel carries the tone; it lands on the left at its own level.
  EXPECT_NEAR(Rms(*clip, 0, 1000, 11000), 0.3f / std::sqrt(2.0f), 0.02f);
  EXPECT_LT(Rms(*clip, 1, 1000, 11000), Rms(*clip, 0, 1000, 11000) / 4);
}

}  // namespace

/*
 * Drives the audio engine mostly without a sound device and checks the numbers it produces. The
 * fixture ties a world to a system with a manual backend, where playback moves on as Render pulls
 * frames; a typical test adds a source to an object, gives it a clip, plays it and reads the
 * interleaved stereo output. Clips are mostly flat constants, so an output sample shows the gain
 * directly and a count of non-zero frames shows how long a sound lasted. Tests of lifetime, voice
 * limits and other backends build their own world and system, and where no one calls Render,
 * stepping the world drives the time.
 */
#include <engine/audio.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "support/temp_dir.h"

using namespace engine;

namespace {

// Also the default rate of Constant, so one clip frame gives one output frame unless a test passes
// another rate or pitch.
constexpr int kRate = 48000;

// A PCM WAV file: 8-bit unsigned or 16-bit signed, `channels` interleaved, of a sine.
void WriteSineWav(const std::filesystem::path& file, int rate, int channels, int bits,
                  float seconds, float hz, float amplitude) {
  // Truncates: 0.25 s at 11025 Hz is 2756.25, so 2756 frames. The decoding test repeats this cast
  // for its expected count.
  const int frames = static_cast<int>(seconds * rate);
  const int bytesPerSample = bits / 8;
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * bytesPerSample);
  std::ofstream f(file, std::ios::binary);
  // Both writers emit host byte order, which is what WAV expects on a little-endian machine.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of the format chunk and
  // 8 of the data header make 36.
  u32(36 + dataBytes);
  f.write("WAVEfmt ", 8);
  // Length of the six format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  u32(16);
  u16(1);  // PCM
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  // Bytes per second, then bytes per frame: 44100 Hz 16-bit stereo gives 176400 and 4.
  u32(static_cast<uint32_t>(rate * channels * bytesPerSample));
  u16(static_cast<uint16_t>(channels * bytesPerSample));
  u16(static_cast<uint16_t>(bits));
  f.write("data", 4);
  u32(dataBytes);
  for (int i = 0; i < frames; ++i) {
    float s = amplitude * std::sin(2 * kPi * hz * static_cast<float>(i) / rate);
    for (int c = 0; c < channels; ++c) {
      float v = c == 0 ? s : -s;  // the right channel is inverted, to tell them apart
      // Scaling by 32767 keeps -1 to 1 within int16_t; the second cast only passes the signed bit
      // pattern to the unsigned writer.
      if (bits == 16) {
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
      } else {
        // 8-bit WAV is unsigned with silence at 128, so 0.5 becomes 191.5 and is stored as 192,
        // and -0.5 as 65.
        auto b = static_cast<uint8_t>(std::lround(v * 127 + 128));
        f.write(reinterpret_cast<const char*>(&b), 1);
      }
    }
  }
}

// With equal samples throughout, neither the playback position nor interpolation between samples
// can change the value a test expects.
std::shared_ptr<const AudioClip> Constant(float value, size_t frames, int rate = kRate) {
  return AudioClip::FromSamples("constant", rate, 1, std::vector<float>(frames, value));
}

// Frames of the left channel that carry sound.
size_t AudibleFrames(const std::vector<float>& out) {
  size_t n = 0;
  // Steps over the right channel of each pair, so the result is in frames, not samples.
  for (size_t i = 0; i < out.size(); i += 2)
    n += std::fabs(out[i]) > 1e-6f ? 1 : 0;
  return n;
}

// The system is built on the world, so the world is declared first and outlives it on teardown.
struct AudioTest : ::testing::Test {
  World world;
  AudioSystem audio{world, {.backend = AudioBackend::Manual, .sampleRate = kRate}};

  // Frame n has its left sample at index 2n and its right one at 2n + 1. Each call goes on from
  // where the previous one stopped.
  std::vector<float> Render(size_t frames) {
    std::vector<float> out(frames * AudioSystem::kChannels);
    audio.Render(out);
    return out;
  }
  AudioSource* NewSource(const char* name = "Speaker") {
    return world.CreateObject(name)->AddComponent<AudioSource>();
  }
};

TEST_F(AudioTest, WavFilesDecodeToFloatAtTheirOwnRate) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    int rate, channels, bits;
    // One 8-bit step is about 0.008, so that case needs a wider margin than the 16-bit ones.
    float tolerance;
  };
  const Case cases[] = {
      {"16-bit mono", 22050, 1, 16, 1e-3f},
      {"16-bit stereo", 44100, 2, 16, 1e-3f},
      {"8-bit mono", 11025, 1, 8, 2e-2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so a clip left over from the previous case would fail
    // the rate check.
    auto file = dir.path() / "tone.wav";
    WriteSineWav(file, c.rate, c.channels, c.bits, 0.25f, 441, 0.5f);
    auto clip = AudioClip::LoadWav(file);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frequency(), c.rate);
    EXPECT_EQ(clip->channels(), c.channels);
    EXPECT_EQ(clip->frames(), static_cast<size_t>(0.25f * c.rate));
    EXPECT_NEAR(clip->length(), 0.25f, 1e-3);
    // Probes the start, the body and the tail, so an offset that builds up along the file shows as
    // well as a wrong header skip.
    for (size_t i : {size_t{7}, size_t{100}, clip->frames() - 3}) {
      float want = 0.5f * std::sin(2 * kPi * 441 * static_cast<float>(i) / c.rate);
      EXPECT_NEAR(clip->samples()[i * c.channels], want, c.tolerance) << "frame " << i;
      if (c.channels == 2) {
        EXPECT_NEAR(clip->samples()[i * 2 + 1], -want, c.tolerance);
      }
    }
  }
}

TEST_F(AudioTest, UnreadableFilesFailWithALineNamingThem) {
  testsupport::TempDir dir;
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load.
  std::ofstream(dir.path() / "noise.wav") << "definitely not a wave file";
  LogCapture cap;
  EXPECT_EQ(AudioClip::LoadWav(dir.path() / "noise.wav"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "noise.wav"));
  EXPECT_EQ(AudioClip::LoadWav(dir.path() / "missing.wav"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "missing.wav"));
  // Three samples do not divide into stereo frames; the clip is refused with a warning, where
  // unreadable files give an error.
  EXPECT_EQ(AudioClip::FromSamples("odd", kRate, 2, {0.1f, 0.2f, 0.3f}), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "odd"));
}

TEST_F(AudioTest, ClipPlaysLoopsAndStops) {
  AudioSource* src = NewSource();
  src->clip = Constant(0.5f, 4800);
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  auto first = Render(2400);
  EXPECT_FLOAT_EQ(first[0], 0.5f);
  EXPECT_FLOAT_EQ(first[4799], 0.5f) << "mono plays on both channels";
  // 2400 frames at 48 kHz are 0.05 s, half of the clip.
  EXPECT_NEAR(src->time(), 0.05f, 1e-4);
  // Asks for 4800 frames with 2400 left: the rest of the buffer must be silent, and the voice ends
  // within this call.
  EXPECT_EQ(AudibleFrames(Render(4800)), 2400u) << "the clip ends after its own length";
  EXPECT_FALSE(src->isPlaying());

  src->SetLoop(true);
  src->Play();
  // Three clip lengths in one render, so a gap at either wrap inside it would lower the count.
  EXPECT_EQ(AudibleFrames(Render(3 * 4800)), 3 * 4800u);
  EXPECT_TRUE(src->isPlaying());
  src->Pause();
  EXPECT_EQ(AudibleFrames(Render(480)), 0u);
  src->UnPause();
  EXPECT_EQ(AudibleFrames(Render(480)), 480u);
  src->Stop();
  EXPECT_FALSE(src->isPlaying());
  EXPECT_EQ(AudibleFrames(Render(480)), 0u);
}

TEST_F(AudioTest, PitchAndRateChangeHowLongAClipLasts) {
  struct Case {
    const char* name;
    int clipRate;
    size_t clipFrames;
    float pitch;
    // Follows clipFrames * 48000 / clipRate / pitch: 4800 frames at half pitch last 9600.
    size_t audible;  // output frames at 48 kHz
  };
  const Case cases[] = {
      {"same rate", kRate, 4800, 1, 4800},
      {"double pitch", kRate, 4800, 2, 2400},
      {"half pitch", kRate, 4800, 0.5f, 9600},
      {"a 24 kHz clip is resampled", 24000, 2400, 1, 4800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSource* src = NewSource();
    src->clip = Constant(0.25f, c.clipFrames, c.clipRate);
    src->SetPitch(c.pitch);
    src->Play();
    // 20000 frames outlast the longest case, so no voice runs on into the next one. The margin of
    // 2 allows for rounding at the clip's end.
    EXPECT_NEAR(static_cast<double>(AudibleFrames(Render(20000))), c.audible, 2);
  }
}

TEST_F(AudioTest, DecibelsMapToGain) {
  struct Case {
    float db, gain;
  };
  // Gain is 10^(dB/20), so -20 dB gives 0.1. The last two rows share a gain of 10: it is capped
  // there, where 40 dB would otherwise give 100.
  const Case cases[] = {{0, 1},   {-6, 0.501f}, {-20, 0.1f}, {6, 1.995f},
                        {-80, 0}, {-200, 0},    {20, 10},    {40, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(DecibelsToGain(c.db), c.gain, 1e-3);
  }
  EXPECT_NEAR(GainToDecibels(0.5f), -6.02f, 0.01f);
  // Zero has no finite logarithm, so it maps to the silence floor.
  EXPECT_FLOAT_EQ(GainToDecibels(0), kSilenceDecibels);
}

TEST_F(AudioTest, ExposedParametersSetGroupVolumes) {
  AudioMixerDef def;
  def.groups = {{"Music", "Master", 0}, {"SFX", "Master", 0}};
  def.exposedParameters = {{"MusicVolume", "Music"}, {"SFXVolume", "SFX"}};
  ASSERT_TRUE(audio.mixer().Configure(def));

  struct Case {
    const char* name;
    float musicDb, masterDb;
    // Gains multiply along the path to Master: 0.5 * 0.501 is about 0.2506, and a second -6 dB
    // makes it 0.1256.
    float expected;  // output of a 0.5 constant played through Music
  };
  const Case cases[] = {
      {"0 dB leaves the sound as it is", 0, 0, 0.5f},
      {"-6 dB halves", -6, 0, 0.2506f},
      {"groups multiply", -6, -6, 0.1256f},
      {"-80 dB is silence", -80, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(audio.mixer().SetFloat("MusicVolume", c.musicDb));
    // Group 0 is Master, which the definition names as a parent without listing it.
    audio.mixer().SetGroupVolume(0, c.masterDb);
    float read = 99;
    ASSERT_TRUE(audio.mixer().GetFloat("MusicVolume", read));
    EXPECT_FLOAT_EQ(read, c.musicDb);
    AudioSource* src = NewSource();
    src->SetOutput("Music");
    src->clip = Constant(0.5f, 4800);
    src->Play();
    // Reads the very first frame, so a volume set while nothing plays has to apply at once,
    // without a glide.
    EXPECT_NEAR(Render(100)[0], c.expected, 1e-3);
    // The clip is longer than the 100 frames rendered; left running, it would add to the next
    // case.
    src->Stop();
  }
  audio.mixer().SetGroupVolume(0, 0);

  // A change while playing glides over a few milliseconds instead of clicking, then holds.
  ASSERT_TRUE(audio.mixer().SetFloat("SFXVolume", 0));
  AudioSource* sfx = NewSource();
  sfx->SetOutput("SFX");
  sfx->clip = Constant(0.5f, 48000);
  sfx->Play();
  // Gets the voice sounding at full level first, so that the change below has something to glide
  // from.
  Render(100);
  ASSERT_TRUE(audio.mixer().SetFloat("SFXVolume", -80));
  auto out = Render(1000);
  EXPECT_GT(out[0], 0.4f);
  EXPECT_LT(out[2 * 100], out[0]);
  // Frame 999 is about 21 ms in. It must be exactly zero: the plain formula would give -80 dB a
  // gain of 0.0001 and leave a faint signal.
  EXPECT_FLOAT_EQ(out[2 * 999], 0);

  LogCapture cap;
  EXPECT_FALSE(audio.mixer().SetFloat("NoSuchVolume", -3));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "NoSuchVolume"));
  // NaN is refused and the earlier -80 stays, as the read below shows.
  EXPECT_FALSE(audio.mixer().SetFloat("SFXVolume", std::nanf("")));
  float kept = 1;
  EXPECT_TRUE(audio.mixer().GetFloat("SFXVolume", kept));
  EXPECT_FLOAT_EQ(kept, -80);
  EXPECT_FALSE(audio.mixer().GetFloat("NoSuchVolume", kept));
  EXPECT_FALSE(audio.mixer().AddGroup("Orphan", "NoParent").has_value());
}

TEST_F(AudioTest, OneShotsOverlapAndPlayReplaces) {
  AudioSource* src = NewSource();
  auto blip = Constant(0.25f, 2000);
  src->PlayOneShot(blip);
  Render(1000);
  src->PlayOneShot(blip, 0.5f);
  // The first one-shot has 1000 frames left and the second all 2000, so they overlap for the first
  // half of the next render.
  EXPECT_EQ(src->PlayingOneShots(), 2u);
  auto out = Render(2000);
  EXPECT_NEAR(out[0], 0.25f + 0.125f, 1e-5) << "both one-shots sound together";
  EXPECT_NEAR(out[2 * 1500], 0.125f, 1e-5) << "the first ended, the second goes on";

  // Play replaces the source's own clip: two calls do not add up.
  src->clip = Constant(0.25f, 4800);
  // Both one-shots have run out by now, so the level comes from the clip alone; two added voices
  // would give 0.5.
  src->Play();
  src->Play();
  EXPECT_NEAR(Render(10)[0], 0.25f, 1e-5);
  src->PlayOneShot(blip);
  src->Stop();
  EXPECT_EQ(AudibleFrames(Render(100)), 0u) << "Stop silences one-shots too";
}

TEST_F(AudioTest, DestroyedSourceStopsItsVoicesSafely) {
  GameObject* o = world.CreateObject("Radio");
  AudioSource* src = o->AddComponent<AudioSource>();
  src->clip = Constant(0.5f, 4800);
  src->SetLoop(true);
  src->Play();
  src->PlayOneShot(Constant(0.25f, 48000));
  Render(100);
  world.Destroy(o);
  world.Step(1);
  // The clip loops and the one-shot has most of its 48000 frames left, so only the destruction can
  // explain silence.
  EXPECT_EQ(AudibleFrames(Render(100)), 0u);
  EXPECT_EQ(audio.PlayingVoiceCount(), 0u);

  // The game lets go of a clip mid-play: the voice keeps its samples until it ends.
  AudioSource* other = NewSource();
  // The test keeps no pointer to this clip, so the voice has to share ownership of the samples.
  other->PlayOneShot(Constant(0.5f, 480));
  EXPECT_EQ(AudibleFrames(Render(1000)), 480u);
}

TEST_F(AudioTest, SourceOutlivingItsSystemIsHarmless) {
  World w;
  // Held by pointer so that it can end before the world and the source living there.
  auto sys = std::make_unique<AudioSystem>(w, AudioSystemDef{.backend = AudioBackend::Manual});
  AudioSource* src = w.CreateObject("Late")->AddComponent<AudioSource>();
  src->clip = Constant(0.5f, 480);
  src->Play();
  sys.reset();
  EXPECT_FALSE(src->isPlaying());
  src->Stop();
  src->SetVolume(0.3f);
  LogCapture cap;
  src->Play();  // no system any more: a warning, nothing else
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no AudioSystem"));
}

TEST_F(AudioTest, StaleVoiceIdsAndVoiceStealing) {
  World w;
  AudioSystem small(w, {.backend = AudioBackend::Manual, .maxVoices = 2});
  auto clip = Constant(0.1f, 4800);
  VoiceId a = small.Play({.clip = clip});
  VoiceId b = small.Play({.clip = clip});
  VoiceId c = small.Play({.clip = clip});  // takes the oldest
  // The slot is in use again by c, yet the old id must read as finished: an id stands for one
  // playback, not for a slot.
  EXPECT_FALSE(small.IsPlaying(a));
  EXPECT_TRUE(small.IsPlaying(b));
  EXPECT_TRUE(small.IsPlaying(c));
  small.Stop(a);  // stale: must not stop c, which took a's slot
  EXPECT_TRUE(small.IsPlaying(c));

  // Empties both slots, so the two loops below fill the pool without taking a voice.
  small.Stop(b);
  small.Stop(c);
  small.Play({.clip = clip, .loop = true});
  small.Play({.clip = clip, .loop = true});
  LogCapture cap;
  EXPECT_TRUE(small.Play({.clip = clip}).IsNull()) << "looping voices are never taken";
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "voices loop"));
}

TEST_F(AudioTest, NullBackendAdvancesWithRealTimeAndFadesRunDuringPause) {
  World w;
  AudioSystem headless(w, {.backend = AudioBackend::Null});
  EXPECT_EQ(headless.backendName(), "null");
  // Game time nearly stands still: the 20 steps below are a third of a second of real time but
  // only about 3 ms of scaled time.
  w.SetTimeScale(0.01f);
  AudioSource* src = w.CreateObject("Music")->AddComponent<AudioSource>();
  src->clip = AudioClip::FromSamples("half second", 48000, 1, std::vector<float>(24000, 0.1f));
  src->Play();
  w.Step(20, 1.0f / 60);
  EXPECT_TRUE(src->isPlaying());
  // 35 steps of 1/60 s make 0.58 s, past the end of the half-second clip.
  w.Step(15, 1.0f / 60);
  EXPECT_FALSE(src->isPlaying()) << "a clip ends after its length of real time";

  // Looping rules out the clip's own end, so a stop further down can only come from the fade.
  src->SetLoop(true);
  src->Play();
  src->FadeOut(0.5f);
  w.Step(15, 1.0f / 60);
  // 15 steps are 0.25 s, half of the fade from 1 to 0.
  EXPECT_NEAR(src->volume(), 0.5f, 0.02f);
  EXPECT_TRUE(src->isFading());
  w.Step(20, 1.0f / 60);
  EXPECT_FLOAT_EQ(src->volume(), 0);
  EXPECT_FALSE(src->isPlaying()) << "a fade-out stops the source";

  src->FadeIn(0, 0.6f);  // a zero-length fade applies at once
  EXPECT_FLOAT_EQ(src->volume(), 0.6f);
  // FadeIn starts the source that the fade-out stopped; no Play call is needed in between.
  EXPECT_TRUE(src->isPlaying());
}

// Sets an environment variable for the scope of the object.
struct ScopedEnv {
  std::string name;
  // Empty when the variable was not set, so the destructor removes it again instead of leaving it
  // with a value.
  std::optional<std::string> old;
  ScopedEnv(const char* n, const char* value) : name(n) {
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* v = std::getenv(n)) old = v;
    setenv(n, value, 1);
  }
  ~ScopedEnv() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(AudioDeviceTest, DummyDriverOpensAndAMissingDriverFallsBackToNull) {
  {
    // Declared before the system, so the driver name stays in place until the system is gone.
    ScopedEnv env("SDL_AUDIODRIVER", "dummy");
    World w;
    AudioSystem audio(w);
    EXPECT_TRUE(audio.HasDevice());
    EXPECT_EQ(audio.backendName(), "sdl:dummy");
    EXPECT_GT(audio.sampleRate(), 0);
    AudioSource* src = w.CreateObject("Beep")->AddComponent<AudioSource>();
    src->clip = Constant(0.5f, 48000);
    src->SetLoop(true);
    src->Play();
    w.Step(3);
    src->Stop();
  }
  {
    ScopedEnv env("SDL_AUDIODRIVER", "no-such-driver");
    // Must exist before the system is built, since the fallback is reported during construction.
    LogCapture cap;
    World w;
    AudioSystem audio(w);
    EXPECT_FALSE(audio.HasDevice());
    EXPECT_EQ(audio.backendName(), "null");
    EXPECT_TRUE(cap.Contains(LogLevel::Info, "sound is off"));
  }
}

TEST_F(AudioTest, PrefabSourceLoadsItsClipByResourcePath) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Resources" / "Audio");
  WriteSineWav(dir.path() / "Resources" / "Audio" / "Beep.wav", 24000, 1, 16, 0.1f, 300, 0.5f);
  // Just the four-byte Ogg marker: the lookup finds the file, but decoding it has to fail.
  std::ofstream(dir.path() / "Resources" / "Audio" / "Theme.ogg") << "OggS";
  // The assets path is global to the process, so it is put back at the end for later tests.
  const auto previousAssets = AssetsPath();
  SetAssetsPath(dir.path());
  // Instantiate can build an AudioSource from its type name only once the type is registered.
  RegisterAudioComponentTypes();
  ASSERT_TRUE(audio.mixer().AddGroup("SFX").has_value());

  GameObject* o = Instantiate(world, json::Json::parse(R"({"name": "Alarm", "components": [
      {"type": "AudioSource", "clip": "Audio/Beep", "volume": 3, "loop": true,
       "playOnAwake": true, "output": "SFX"}]})"));
  auto* src = o->GetComponent<AudioSource>();
  ASSERT_NE(src, nullptr);
  ASSERT_NE(src->clip, nullptr);
  EXPECT_EQ(src->clip->frequency(), 24000);
  EXPECT_FLOAT_EQ(src->volume(), 1) << "out-of-range volumes from data are clamped";
  // No step has run yet, so playOnAwake takes effect within Instantiate.
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(AudioClip::Load("Audio/Beep"), src->clip) << "a clip in use is shared";

  LogCapture cap;
  EXPECT_EQ(AudioClip::Load("Audio/Theme"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "OGG"));
  EXPECT_EQ(AudioClip::Load("Audio/Nothing"), nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Audio/Nothing"));
  SetAssetsPath(previousAssets);
}

}  // namespace

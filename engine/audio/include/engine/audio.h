#pragma once
// Sound: clips, sources on scene objects, a mixer with groups and exposed volume parameters in
// decibels, and the voice mixer behind them that feeds the audio device.
//
// The AudioSystem owns every playing voice. Sources ask it for voices and keep only their ids
// (index + generation), so a destroyed source stops its voices and a finished voice's id goes
// stale without anything pointing at freed memory. A voice holds a shared reference to its clip,
// so a clip dropped by the game keeps its samples until the voice ends.
//
// Without a device (CI, SDL_AUDIODRIVER=dummy, a headless run) nothing fails: the system runs on
// SDL's dummy driver or on a null backend that advances voices with the frame's real time.
#include <engine/handle.h>
#include <engine/json_record.h>
#include <engine/object.h>
#include <engine/world.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// ---------------------------------------------------------------- clips

/// Decoded sound: 32-bit float samples, interleaved, mono or stereo, at the file's own rate.
/// Immutable once made; shared between the game and the voices playing it.
class AudioClip {
 public:
  /// Reads a WAV file (PCM 8/16/24/32-bit, float, ADPCM, mu-law; more than two channels are
  /// mixed down to stereo). Null with an error line naming the file and the reason.
  static std::shared_ptr<const AudioClip> LoadWav(const std::filesystem::path& file);
  /// Reads an OGG Vorbis file, decoded whole (more than two channels are mixed down to
  /// stereo). Null with an error line naming the file and the reason.
  static std::shared_ptr<const AudioClip> LoadOgg(const std::filesystem::path& file);
  /// Decodes an OGG Vorbis stream held in memory. Streams longer than kMaxClipSeconds, or with a
  /// rate outside [kMinClipRate, kMaxClipRate], are refused; a stream damaged part-way keeps
  /// what decoded before the damage, with a warning.
  static std::shared_ptr<const AudioClip> DecodeOgg(std::string name,
                                                    std::span<const uint8_t> bytes);
  /// A clip by resource path without extension: "Audio/Click" is Resources/Audio/Click.wav, or
  /// Click.ogg when there is no WAV. Clips stay cached while anything holds them.
  static std::shared_ptr<const AudioClip> Load(std::string_view resourcePath);

  static constexpr int kMaxClipSeconds = 600;  // decoded whole, so music is kept short
  static constexpr int kMinClipRate = 1000;    // Hz
  static constexpr int kMaxClipRate = 384000;
  /// From samples in memory (generated tones, tests). Null with a warning when the rate is not
  /// positive, the channel count is not 1 or 2, or the sample count is not a whole number of
  /// frames.
  static std::shared_ptr<const AudioClip> FromSamples(std::string name, int sampleRate,
                                                      int channels, std::vector<float> samples);

  const std::string& name() const { return name_; }
  int frequency() const { return rate_; }
  int channels() const { return channels_; }
  size_t frames() const { return channels_ ? data_.size() / channels_ : 0; }
  float length() const { return rate_ > 0 ? static_cast<float>(frames()) / rate_ : 0; }
  const std::vector<float>& samples() const { return data_; }

 private:
  std::string name_;
  int rate_ = 0;
  int channels_ = 0;
  std::vector<float> data_;
};

// ---------------------------------------------------------------- mixer

inline constexpr float kSilenceDecibels = -80;  // this and below is no sound at all
inline constexpr float kMaxDecibels = 20;

/// 0 dB is 1, -6 dB about 0.5, -80 dB and below 0.
float DecibelsToGain(float decibels);
/// The inverse; gains of 0 or less give -80 dB.
float GainToDecibels(float gain);

using MixerGroupId = uint32_t;  // 0 is "Master"

struct MixerGroupDef {
  std::string name;
  std::string parent = "Master";
  float volume = 0;  // decibels
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("parent", parent);
    v("volume", volume);
  }
};

/// A name the game sets with SetFloat; it drives one group's volume.
struct MixerParameterDef {
  std::string name;
  std::string group;
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("group", group);
  }
};

struct AudioMixerDef {
  std::vector<MixerGroupDef> groups;
  std::vector<MixerParameterDef> exposedParameters;
  template <class V>
  void Fields(V& v) {
    v("groups", groups);
    v("exposedParameters", exposedParameters);
  }
};

class AudioSystem;
class AudioSource;

/// Groups form a tree under "Master"; a voice's loudness is its own volume times the gains of
/// its group and every group above. Main thread only.
class AudioMixer {
 public:
  static constexpr size_t kMaxGroups = 32;

  /// Adds the groups and parameters of a definition; bad entries are skipped with a warning
  /// naming them. False when any entry was skipped.
  bool Configure(const AudioMixerDef& def);
  /// A new group under `parent`; an existing name returns that group. Nothing (with a warning)
  /// for an unknown parent or when the group table is full.
  std::optional<MixerGroupId> AddGroup(std::string name, std::string_view parent = "Master");
  std::optional<MixerGroupId> FindGroup(std::string_view name) const;
  const std::string& GroupName(MixerGroupId group) const;

  /// Exposes a group's volume under `name` (for example "MusicVolume").
  bool ExposeParameter(std::string name, std::string_view group);
  /// Sets an exposed parameter in decibels, clamped to [-80, 20]. False with a warning for an
  /// unknown name or a value that is not a number.
  bool SetFloat(std::string_view name, float decibels);
  /// False (and `decibels` untouched) for an unknown name.
  bool GetFloat(std::string_view name, float& decibels) const;

  void SetGroupVolume(MixerGroupId group, float decibels);
  float GroupVolume(MixerGroupId group) const;
  /// Linear gain of the group including every group above it.
  float EffectiveGain(MixerGroupId group) const;

 private:
  friend class AudioSystem;
  explicit AudioMixer(AudioSystem& system);
  void Publish();  // hands the effective gains to the mixing thread

  struct Group {
    std::string name;
    MixerGroupId parent = 0;
    float volume = 0;  // decibels
  };
  struct Parameter {
    std::string name;
    MixerGroupId group = 0;
  };
  AudioSystem* system_;
  std::vector<Group> groups_;
  std::vector<Parameter> parameters_;
};

// ---------------------------------------------------------------- system

/// A voice in the system's table; 0 is none. Stale after the voice ends.
struct VoiceId {
  uint32_t index = 0;  // slot + 1
  uint32_t generation = 0;
  constexpr bool IsNull() const { return index == 0; }
  constexpr bool operator==(const VoiceId&) const = default;
};

enum class AudioBackend : uint8_t {
  Auto,    // the SDL audio device when one opens, else the null backend (with an info line)
  Null,    // no device: voices advance with each frame's real time (headless runs)
  Manual,  // no device and no advancing: only Render calls move voices (tests)
};

struct AudioSystemDef {
  AudioBackend backend = AudioBackend::Auto;
  int sampleRate = 48000;   // asked of the device, which may choose another
  int bufferFrames = 1024;  // device buffer, frames per callback
  int maxVoices = 64;       // when all are busy the oldest non-looping voice is taken
};

struct VoiceDef {
  std::shared_ptr<const AudioClip> clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // 0..3; playback speed (and so pitch) by resampling
  bool loop = false;
  bool mute = false;  // keeps playing silently
  MixerGroupId group = 0;
  float startTime = 0;  // seconds into the clip
};

/// Mixes the voices of one world into the output. Create it after the world and destroy it
/// before; it adds itself to the world's systems and removes itself again.
class AudioSystem final : public Object, public WorldSystem {
 public:
  static constexpr int kChannels = 2;  // output is always interleaved stereo

  explicit AudioSystem(World& world, const AudioSystemDef& def = {});
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// The system created for `world`, or null.
  static AudioSystem* Of(const World& world);

  AudioMixer& mixer() { return mixer_; }
  const AudioMixer& mixer() const { return mixer_; }
  /// "sdl:<driver>" with a device (for example "sdl:dummy"), else "null" or "manual".
  const std::string& backendName() const { return backendName_; }
  bool HasDevice() const { return device_ != 0; }
  int sampleRate() const { return rate_; }

  /// Mixes the next frames into `out` (interleaved stereo; frames = size / 2), replacing its
  /// contents. The device callback calls this; tests call it directly. Thread-safe.
  void Render(std::span<float> out);

  /// Silences the output and holds every voice where it is (the app went to the background).
  void SetPaused(bool paused);
  bool paused() const;

  // Voices. Every call with a stale id does nothing.
  VoiceId Play(const VoiceDef& def);
  void Stop(VoiceId id);
  void Pause(VoiceId id, bool paused);
  bool IsPlaying(VoiceId id) const;  // started, not paused, not finished
  bool IsAlive(VoiceId id) const;    // playing or paused
  void SetVolume(VoiceId id, float volume);
  void SetPitch(VoiceId id, float pitch);
  void SetLoop(VoiceId id, bool loop);
  void SetMute(VoiceId id, bool mute);
  void SetGroup(VoiceId id, MixerGroupId group);
  /// Playback position in seconds of the clip.
  float Time(VoiceId id) const;
  void SetTime(VoiceId id, float seconds);
  size_t PlayingVoiceCount() const;

  /// Runs source fades, advances voices on the null backend and recycles finished voices.
  void PostUpdate(World& world) override;

 private:
  friend class AudioMixer;
  friend class AudioSource;
  struct Voice;
  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;
  void MixVoice(Voice& v, float* out, size_t frames);
  void Recycle();
  bool OpenDevice(const AudioSystemDef& def);
  void StartFade(AudioSource& source);

  World* world_;
  mutable std::mutex mutex_;  // guards voices_, gains_ and paused_ against the device thread
  std::vector<Voice> voices_;
  std::array<float, AudioMixer::kMaxGroups> gains_{};  // effective linear gain per group
  bool paused_ = false;
  uint64_t serial_ = 0;
  int rate_ = 48000;
  uint32_t device_ = 0;  // SDL device id; 0 without one
  bool sdlAudioInit_ = false;
  AudioBackend backend_;
  std::string backendName_;
  std::vector<Handle<AudioSource>> fading_;
  double nullBacklog_ = 0;  // frames owed to voices on the null backend
  AudioMixer mixer_;
};

// ---------------------------------------------------------------- source

/// Plays clips from a scene object. Stops when disabled or destroyed; plays its clip when it
/// becomes live with `playOnAwake`. Without an AudioSystem in its world it plays nothing and
/// says so once.
class AudioSource : public Component {
 public:
  ~AudioSource() override;

  std::shared_ptr<const AudioClip> clip;  // what Play plays; changing it affects the next Play
  bool playOnAwake = false;

  float volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  float pitch() const { return pitch_; }
  void SetPitch(float pitch);  // clamped to 0..3
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  bool mute() const { return mute_; }
  void SetMute(bool mute);
  /// The mixer group by name ("" is Master). An unknown name plays through Master with a
  /// warning.
  const std::string& output() const { return output_; }
  void SetOutput(std::string group);

  /// Plays `clip` from the start, replacing what this source was playing (not its one-shots).
  void Play();
  /// Stops the clip and every one-shot.
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  /// Position in the clip, seconds.
  float time() const;
  void SetTime(float seconds);

  /// Plays `clip` once alongside whatever plays, at volume() x volumeScale; one-shots overlap.
  void PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale = 1);
  size_t PlayingOneShots() const;

  /// Changes the volume to `target` over `seconds` of real time (0 applies it at once); with
  /// `stopAtEnd` the source stops when it gets there.
  void FadeTo(float target, float seconds, bool stopAtEnd = false);
  /// Starts the clip silent and brings it up to `target`.
  void FadeIn(float seconds, float target = 1);
  void FadeOut(float seconds) { FadeTo(0, seconds, true); }
  bool isFading() const { return fade_.active; }

  template <class V>
  void Fields(V& v) {
    v("clip", clipPath_);  // resource path, loaded at Awake
    v("volume", volume_);
    v("pitch", pitch_);
    v("loop", loop_);
    v("mute", mute_);
    v("playOnAwake", playOnAwake);
    v("output", output_);
  }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioSystem;
  AudioSystem* System();
  MixerGroupId Group();
  void StepFade(float dt);
  void StopVoices();

  struct OneShot {
    VoiceId voice;
    float scale = 1;
  };
  struct Fade {
    bool active = false;
    bool stopAtEnd = false;
    float from = 0, to = 0, elapsed = 0, duration = 0;
  };
  std::string clipPath_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool mute_ = false;
  std::string output_;
  Handle<AudioSystem> system_;
  bool warnedNoSystem_ = false;
  std::optional<MixerGroupId> group_;
  std::string groupResolvedFor_;
  VoiceId voice_;
  std::vector<OneShot> oneShots_;
  Fade fade_;
};

/// Registers "AudioSource" for prefabs. Call once at start-up (static registration is dropped
/// from static libraries).
void RegisterAudioComponentTypes();

}  // namespace engine

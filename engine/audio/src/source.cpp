/*
 * Implements the component that plays a main clip and overlapping one-shots through the
 * AudioSystem of its world. It holds its own settings plus voice ids, and each setter stores the
 * value first and then forwards it to the live voices. Calls that start sound look the system up
 * through System(); the others use only the system already found and otherwise do nothing to
 * voices. Fades are stepped by the system, which calls StepFade once per update until the fade
 * ends or is cancelled.
 */
#include <engine/audio.h>
#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Infinity yields the fallback as NaN does; it is not clamped to hi.
float Clamp(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
}  // namespace

AudioSource::~AudioSource() {
  StopVoices();
}

AudioSystem* AudioSource::System() {
  if (AudioSystem* s = system_.Get()) return s;
  AudioSystem* s = AudioSystem::Of(world());
  if (!s) {
    // The flag is not reset here, so a source warns once however often it is played.
    if (!warnedNoSystem_)
      LogWarning("AudioSource '" + name() + "': this world has no AudioSystem; nothing plays");
    warnedNoSystem_ = true;
    return nullptr;
  }
  system_ = s;
  // A group id is an index into one system's mixer, so it must be looked up again for a new
  // system.
  group_.reset();
  return s;
}

MixerGroupId AudioSource::Group() {
  AudioSystem* s = system_.Get();
  if (!s) return 0;
  // The name is looked up again only after it changed. The fallback to Master is stored as well,
  // so an unknown name does not warn on each play.
  if (!group_ || groupResolvedFor_ != output_) {
    groupResolvedFor_ = output_;
    group_ = output_.empty() ? std::optional<MixerGroupId>(0) : s->mixer().FindGroup(output_);
    if (!group_) {
      LogWarning("AudioSource '" + name() + "': no mixer group '" + output_ +
                 "'; playing through Master");
      group_ = 0;
    }
  }
  return *group_;
}

void AudioSource::StopVoices() {
  AudioSystem* s = system_.Get();
  if (!s) return;
  s->Stop(voice_);
  for (auto& o : oneShots_)
    s->Stop(o.voice);
  voice_ = {};
  oneShots_.clear();
}

void AudioSource::SetVolume(float volume) {
  volume_ = Clamp(volume, 0, 1, volume_);
  if (AudioSystem* s = system_.Get()) {
    s->SetVolume(voice_, volume_);
    // A one-shot keeps its own scale: volume 0.5 with scale 0.4 plays at 0.2. While a fade is
    // active, its next step overwrites a volume set here.
    for (auto& o : oneShots_)
      s->SetVolume(o.voice, volume_ * o.scale);
  }
}

void AudioSource::SetPitch(float pitch) {
  pitch_ = Clamp(pitch, 0, 3, pitch_);
  if (AudioSystem* s = system_.Get()) {
    s->SetPitch(voice_, pitch_);
    for (auto& o : oneShots_)
      s->SetPitch(o.voice, pitch_);
  }
}

void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  if (AudioSystem* s = system_.Get()) s->SetLoop(voice_, loop_);
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  if (AudioSystem* s = system_.Get()) {
    s->SetMute(voice_, mute_);
    for (auto& o : oneShots_)
      s->SetMute(o.voice, mute_);
  }
}

void AudioSource::SetOutput(std::string group) {
  output_ = std::move(group);
  if (AudioSystem* s = system_.Get()) {
    // output_ now differs from groupResolvedFor_, so Group() finds the new id before the voices
    // are moved.
    MixerGroupId g = Group();
    s->SetGroup(voice_, g);
    for (auto& o : oneShots_)
      s->SetGroup(o.voice, g);
  }
}

void AudioSource::Play() {
  if (!clip) {
    LogWarning("AudioSource '" + name() + "': Play without a clip");
    return;
  }
  AudioSystem* s = System();
  if (!s) return;
  // Play restarts the main clip, even from pause, but leaves one-shots running.
  s->Stop(voice_);
  voice_ = s->Play({clip, volume_, pitch_, loop_, mute_, Group(), 0});
}

void AudioSource::Stop() {
  // Cancelling the fade keeps later updates from changing the volume of a stopped source.
  fade_.active = false;
  StopVoices();
}

void AudioSource::Pause() {
  if (AudioSystem* s = system_.Get()) {
    s->Pause(voice_, true);
    for (auto& o : oneShots_)
      s->Pause(o.voice, true);
  }
}

void AudioSource::UnPause() {
  if (AudioSystem* s = system_.Get()) {
    s->Pause(voice_, false);
    for (auto& o : oneShots_)
      s->Pause(o.voice, false);
  }
}

bool AudioSource::isPlaying() const {
  AudioSystem* s = system_.Get();
  return s && s->IsPlaying(voice_);
}

float AudioSource::time() const {
  AudioSystem* s = system_.Get();
  return s ? s->Time(voice_) : 0;
}

void AudioSource::SetTime(float seconds) {
  if (AudioSystem* s = system_.Get()) s->SetTime(voice_, seconds);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> oneShot, float volumeScale) {
  if (!oneShot) {
    LogWarning("AudioSource '" + name() + "': PlayOneShot without a clip");
    return;
  }
  AudioSystem* s = System();
  if (!s) return;
  // Drops ids of ended voices so the list does not grow with each shot. Paused ones count as alive
  // and stay, so UnPause can reach them.
  std::erase_if(oneShots_, [s](const OneShot& o) { return !s->IsAlive(o.voice); });
  float scale = Clamp(volumeScale, 0, 1, 1);
  VoiceId v = s->Play({std::move(oneShot), volume_ * scale, pitch_, false, mute_, Group(), 0});
  if (!v.IsNull()) oneShots_.push_back({v, scale});
}

size_t AudioSource::PlayingOneShots() const {
  AudioSystem* s = system_.Get();
  if (!s) return 0;
  return static_cast<size_t>(std::count_if(
      oneShots_.begin(), oneShots_.end(), [s](const OneShot& o) { return s->IsPlaying(o.voice); }));
}

void AudioSource::FadeTo(float target, float seconds, bool stopAtEnd) {
  target = Clamp(target, 0, 1, volume_);
  AudioSystem* s = System();
  // Without a usable duration or a system to step the fade, the volume jumps straight to the
  // target.
  if (!(seconds > 0) || !std::isfinite(seconds) || !s) {
    fade_.active = false;
    SetVolume(target);
    if (stopAtEnd) Stop();
    return;
  }
  // Starting from the current volume lets a new fade replace a running one without a jump.
  fade_ = {true, stopAtEnd, volume_, target, 0, seconds};
  s->StartFade(*this);
}

void AudioSource::FadeIn(float seconds, float target) {
  // The volume must be 0 before Play, because a new voice starts at its full wanted gain without a
  // ramp.
  SetVolume(0);
  if (!isPlaying()) Play();
  FadeTo(target, seconds);
}

void AudioSource::StepFade(float dt) {
  fade_.elapsed += dt;
  float k = std::min(fade_.elapsed / fade_.duration, 1.0f);
  // From 0.8 to 0.2 over 2 seconds, 0.5 seconds in: k = 0.25 and the volume is 0.8 - 0.6 * 0.25 =
  // 0.65.
  SetVolume(fade_.from + (fade_.to - fade_.from) * k);
  if (k < 1) return;
  fade_.active = false;
  if (fade_.stopAtEnd) Stop();
}

void AudioSource::Awake() {
  // Values read from a prefab are brought into range here.
  volume_ = Clamp(volume_, 0, 1, 1);
  // The fallback is 1 rather than the current value, since the stored value may itself be the bad
  // one.
  pitch_ = Clamp(pitch_, 0, 3, 1);
  if (!clip && !clipPath_.empty()) clip = AudioClip::Load(clipPath_);
}

void AudioSource::OnEnable() {
  // This runs on every enable, so playOnAwake also restarts the clip when a source is enabled
  // again.
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::OnDestroy() {
  Stop();
}

void RegisterAudioComponentTypes() {
  ComponentTypes::Register<AudioSource>("AudioSource");
}

}  // namespace engine

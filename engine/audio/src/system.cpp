/*
 * Owns a fixed table of voices and mixes them into stereo float output. The main thread starts and
 * changes voices by id, while Render runs on SDL's audio thread when a device is open; mutex_
 * guards the voices, the group gains and the pause flag between them. A voice that ends is only
 * marked Finished, and PostUpdate later frees its clip on the main thread. PostUpdate also steps
 * fades and, for the null backend, moves voices along without producing sound. With the manual
 * backend, voices advance only when Render is called.
 */
#include <SDL.h>
#include <engine/audio.h>
#include <engine/log.h>

#include <algorithm>
#include <cmath>

namespace engine {

// One slot of the voice table. It goes from Free to Playing, back and forth to Paused, then to
// Finished, and Recycle makes it Free again. Finished exists so the audio thread can end a voice
// without releasing its clip there. generation goes up with each use of the slot, which makes
// older ids for it stop matching.
struct AudioSystem::Voice {
  enum class State : uint8_t { Free, Playing, Paused, Finished };
  State state = State::Free;
  uint32_t generation = 1;
  std::shared_ptr<const AudioClip> clip;
  double position = 0;  // in clip frames
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool mute = false;
  MixerGroupId group = 0;
  float gain = 0;     // last applied, ramps towards the wanted gain
  bool fresh = true;  // the first block starts at the wanted gain
  uint64_t serial = 0;
};

namespace {

// Gain changes spread over this many output frames (about 5 ms) so they do not click.
constexpr int kRampFrames = 256;
// The null backend catches up at most this much at once after a long frame.
constexpr double kMaxNullCatchUpSeconds = 1.0;

// Maps each world to its current system for AudioSystem::Of. The constructor replaces an older
// entry for the same world.
std::vector<std::pair<const World*, AudioSystem*>>& Systems() {
  static std::vector<std::pair<const World*, AudioSystem*>> s;
  return s;
}

// SDL passes the length in bytes: 8192 bytes are 2048 floats.
void DeviceCallback(void* user, Uint8* stream, int len) {
  auto* out = reinterpret_cast<float*>(stream);
  static_cast<AudioSystem*>(user)->Render(
      std::span<float>(out, static_cast<size_t>(len) / sizeof(float)));
}

float Clamp01(float v) {
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}
float ClampPitch(float p) {
  return std::isfinite(p) ? std::clamp(p, 0.0f, 3.0f) : 1.0f;
}

}  // namespace

AudioSystem::AudioSystem(World& world, const AudioSystemDef& def)
    : world_(&world), backend_(def.backend), mixer_(*this) {
  // The table gets its size once, before the device starts, so slots do not move while the audio
  // thread walks them.
  voices_.resize(static_cast<size_t>(std::clamp(def.maxVoices, 1, 4096)));
  rate_ = def.sampleRate > 0 ? def.sampleRate : 48000;
  // Fills gains_ before any voice can be mixed, since the mixer's own constructor does not
  // publish.
  mixer_.Publish();
  if (backend_ == AudioBackend::Auto && OpenDevice(def)) {
    // Registered below; the device starts only once everything is in place.
  } else {
    if (backend_ == AudioBackend::Auto) backend_ = AudioBackend::Null;
    backendName_ = backend_ == AudioBackend::Manual ? "manual" : "null";
  }
  auto& s = Systems();
  std::erase_if(s, [&](const auto& e) { return e.first == &world; });
  s.push_back({&world, this});
  world.AddSystem(this);
  // SDL opens devices paused, so no callback runs before this call.
  if (device_) SDL_PauseAudioDevice(device_, 0);
}

AudioSystem::~AudioSystem() {
  // The device must close first: the callback uses this object, and its voices are destroyed after
  // this body.
  if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
  if (sdlAudioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  world_->RemoveSystem(this);
  // Matches on the system, not the world, so a newer system registered for the same world keeps
  // its entry.
  std::erase_if(Systems(), [this](const auto& e) { return e.second == this; });
}

AudioSystem* AudioSystem::Of(const World& world) {
  for (auto& e : Systems())
    if (e.first == &world) return e.second;
  return nullptr;
}

bool AudioSystem::OpenDevice(const AudioSystemDef& def) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LogInfo(std::string("Audio: no audio driver (") + SDL_GetError() + "); sound is off");
    return false;
  }
  sdlAudioInit_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = rate_;
  want.format = AUDIO_F32SYS;
  want.channels = kChannels;
  want.samples = static_cast<Uint16>(std::clamp(def.bufferFrames, 64, 8192));
  want.callback = DeviceCallback;
  want.userdata = this;
  // Only the rate may differ from the request. SDL converts format and channel count itself, so
  // Render can count on stereo floats.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    LogInfo(std::string("Audio: no audio device (") + SDL_GetError() + "); sound is off");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdlAudioInit_ = false;
    return false;
  }
  // MixVoice derives its step from rate_, so the real device rate has to replace the requested
  // one, or clips would play at the wrong pitch.
  rate_ = have.freq;
  const char* driver = SDL_GetCurrentAudioDriver();
  backendName_ = std::string("sdl:") + (driver ? driver : "unknown");
  LogInfo("Audio: " + backendName_ + " at " + std::to_string(rate_) + " Hz");
  return true;
}

// ---------------------------------------------------------------- voices

AudioSystem::Voice* AudioSystem::Find(VoiceId id) {
  // The caller must hold mutex_ for as long as it uses the result. Ids store the slot number plus
  // one, which leaves index 0 for "no voice". Finished voices are still found, so callers that
  // care must check the state.
  if (id.index == 0 || id.index > voices_.size()) return nullptr;
  Voice& v = voices_[id.index - 1];
  return v.generation == id.generation && v.state != Voice::State::Free ? &v : nullptr;
}
const AudioSystem::Voice* AudioSystem::Find(VoiceId id) const {
  return const_cast<AudioSystem*>(this)->Find(id);
}

VoiceId AudioSystem::Play(const VoiceDef& def) {
  // An empty clip must not get a voice: MixVoice would take a remainder by zero frames and read a
  // sample that is not there.
  if (!def.clip || def.clip->frames() == 0) {
    LogWarning(def.clip ? "Audio: clip '" + def.clip->name() + "' has no samples; not played"
                        : std::string("Audio: play without a clip"));
    return {};
  }
  std::shared_ptr<const AudioClip> released;  // let go of a taken voice's clip outside the lock
  // released is declared before the lock, so it is destroyed after the lock is let go.
  std::lock_guard lock(mutex_);
  Voice* slot = nullptr;
  for (auto& v : voices_)
    if (v.state == Voice::State::Free || v.state == Voice::State::Finished) {
      slot = &v;
      break;
    }
  // With serials 5 (looping), 7 and 9, the voice with serial 7 is taken. Paused voices can be
  // taken too.
  if (!slot) {
    // Every voice is busy: take the oldest one that would end by itself anyway.
    for (auto& v : voices_)
      if (!v.loop && (!slot || v.serial < slot->serial)) slot = &v;
  }
  if (!slot) {
    LogWarning("Audio: all " + std::to_string(voices_.size()) + " voices loop; '" +
               def.clip->name() + "' not played");
    return {};
  }
  released = std::move(slot->clip);
  Voice& v = *slot;
  // From here on, ids handed out for this slot's earlier sound no longer match, so their owners
  // cannot touch the new one.
  ++v.generation;
  v.state = Voice::State::Playing;
  v.clip = def.clip;
  float start = std::isfinite(def.startTime) ? std::max(def.startTime, 0.0f) : 0.0f;
  // Position counts clip frames: 0.5 s at 44100 Hz is frame 22050. A start past the end is held at
  // the frame count, where the next mix finishes the voice or wraps it to the beginning.
  v.position = std::min<double>(start * def.clip->frequency(), def.clip->frames());
  v.volume = Clamp01(def.volume);
  v.pitch = ClampPitch(def.pitch);
  v.loop = def.loop;
  v.mute = def.mute;
  // The group indexes gains_, which has kMaxGroups entries, so a larger id falls back to Master.
  v.group = def.group < AudioMixer::kMaxGroups ? def.group : 0;
  v.fresh = true;
  v.serial = ++serial_;
  return VoiceId{static_cast<uint32_t>(slot - voices_.data()) + 1, v.generation};
}

void AudioSystem::Stop(VoiceId id) {
  std::lock_guard lock(mutex_);
  // The clip stays in the slot until Recycle or the next Play takes it, so nothing is freed under
  // the lock.
  if (Voice* v = Find(id)) v->state = Voice::State::Finished;
}

void AudioSystem::Pause(VoiceId id, bool paused) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  // A finished voice must not come back to life through UnPause.
  if (!v || v->state == Voice::State::Finished) return;
  v->state = paused ? Voice::State::Paused : Voice::State::Playing;
}

bool AudioSystem::IsPlaying(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  // Pausing the whole system does not change voice states, so this stays true during
  // SetPaused(true).
  return v && v->state == Voice::State::Playing;
}

bool AudioSystem::IsAlive(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v && (v->state == Voice::State::Playing || v->state == Voice::State::Paused);
}

void AudioSystem::SetVolume(VoiceId id, float volume) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->volume = Clamp01(volume);
}
void AudioSystem::SetPitch(VoiceId id, float pitch) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->pitch = ClampPitch(pitch);
}
void AudioSystem::SetLoop(VoiceId id, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->loop = loop;
}
void AudioSystem::SetMute(VoiceId id, bool mute) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->mute = mute;
}
void AudioSystem::SetGroup(VoiceId id, MixerGroupId group) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->group = group < AudioMixer::kMaxGroups ? group : 0;
}

float AudioSystem::Time(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  if (!v || v->state == Voice::State::Finished) return 0;
  return static_cast<float>(v->position / v->clip->frequency());
}

void AudioSystem::SetTime(VoiceId id, float seconds) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  if (!v || v->state == Voice::State::Finished || !std::isfinite(seconds)) return;
  // Negative times go to the start, and times past the end go to the frame count, where the next
  // mix ends or wraps the voice.
  v->position = std::clamp<double>(seconds * v->clip->frequency(), 0, v->clip->frames());
}

size_t AudioSystem::PlayingVoiceCount() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (auto& v : voices_)
    n += v.state == Voice::State::Playing ? 1 : 0;
  return n;
}

void AudioSystem::SetPaused(bool paused) {
  std::lock_guard lock(mutex_);
  // Voices keep their positions while this is set; Render then returns plain silence.
  paused_ = paused;
}
bool AudioSystem::paused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

// ---------------------------------------------------------------- mixing

// Adds `frames` frames of the voice into `out` (stereo), or only advances it when `out` is
// null. Linear interpolation between clip frames; the step is the rate ratio times the pitch.
void AudioSystem::MixVoice(Voice& v, float* out, size_t frames) {
  // The caller must hold mutex_, and the voice must be Playing with a clip that has at least one
  // frame.
  const AudioClip& clip = *v.clip;
  const float* data = clip.samples().data();
  const size_t n = clip.frames();
  const int ch = clip.channels();
  // A 44100 Hz clip on a 48000 Hz device at pitch 1 moves 0.91875 clip frames per output frame.
  // Pitch 0 holds the position still.
  const double step = static_cast<double>(clip.frequency()) / rate_ * v.pitch;
  const float wanted = v.mute ? 0.0f : v.volume * gains_[v.group];
  // A new voice takes its gain at once; ramping up from 0 would soften the attack of short sounds.
  if (v.fresh) {
    v.gain = wanted;
    v.fresh = false;
  }
  if (!out) {
    v.gain = wanted;
    // Without output the whole block is one jump. From frame 900, 300 steps of 1 in a clip of 1000
    // frames reach 1200: a looping voice lands on 200, another one is finished.
    v.position += step * static_cast<double>(frames);
    if (v.position >= n) {
      if (v.loop)
        v.position = std::fmod(v.position, static_cast<double>(n));
      else
        v.state = Voice::State::Finished;
    }
    return;
  }
  // Going from gain 0 to 1 adds 1/256 per frame, so a 512-frame block reaches the target halfway
  // through.
  const float ramp = (wanted - v.gain) / kRampFrames;
  for (size_t f = 0; f < frames; ++f) {
    if (v.position >= n) {
      if (!v.loop) {
        v.state = Voice::State::Finished;
        return;
      }
      // A remainder is used rather than one subtraction because a step can be longer than a very
      // short clip: position 4.5 in 2 frames gives 0.5.
      v.position = std::fmod(v.position, static_cast<double>(n));
    }
    // Position 10.25 blends frames 10 and 11 with frac 0.25: samples 0.4 and 0.8 give 0.5.
    const size_t i = static_cast<size_t>(v.position);
    const float frac = static_cast<float>(v.position - static_cast<double>(i));
    // The frame after the last is the first when looping, else the last again.
    const size_t j = i + 1 < n ? i + 1 : (v.loop ? 0 : i);
    const float l0 = data[i * ch], l1 = data[j * ch];
    const float left = l0 + (l1 - l0) * frac;
    float right = left;
    if (ch == 2) {
      const float r0 = data[i * ch + 1], r1 = data[j * ch + 1];
      right = r0 + (r1 - r0) * frac;
    }
    // The gain is set to exactly wanted once it reaches or passes it, which ends the ramp. The
    // test for ramp == 0 covers a difference too small to divide, which would otherwise never
    // close.
    if (v.gain != wanted) {
      v.gain += ramp;
      if ((ramp > 0 && v.gain > wanted) || (ramp < 0 && v.gain < wanted) || ramp == 0)
        v.gain = wanted;
    }
    // Voices add up here, so the caller must clear the buffer first.
    out[2 * f] += left * v.gain;
    out[2 * f + 1] += right * v.gain;
    v.position += step;
  }
  // Ends the voice in the block where it ran out, so IsPlaying turns false without waiting for
  // another one. A looping voice past the end is wrapped when the next block starts.
  if (!v.loop && v.position >= n) v.state = Voice::State::Finished;
}

void AudioSystem::Render(std::span<float> out) {
  // Cleared before the pause check, so a paused system still hands silence to the device.
  std::fill(out.begin(), out.end(), 0.0f);
  const size_t frames = out.size() / kChannels;
  std::lock_guard lock(mutex_);
  if (paused_) return;
  for (auto& v : voices_)
    if (v.state == Voice::State::Playing) MixVoice(v, out.data(), frames);
  // Limits the sum and not the single voices: two at 0.8 add up to 1.6 and come out as 1.
  for (float& s : out)
    s = std::clamp(s, -1.0f, 1.0f);
}

void AudioSystem::Recycle() {
  // Declared outside the locked block so the clips are destroyed after the mutex is released.
  // Freeing a large clip under it could hold up the audio thread.
  std::vector<std::shared_ptr<const AudioClip>> released;
  {
    std::lock_guard lock(mutex_);
    for (auto& v : voices_)
      if (v.state == Voice::State::Finished) {
        v.state = Voice::State::Free;
        if (v.clip) released.push_back(std::move(v.clip));
      }
  }
  // Clips whose last user was a voice are freed here, on the main thread, outside the lock.
}

void AudioSystem::StartFade(AudioSource& source) {
  Handle<AudioSource> h(&source);
  // A source is listed once even if a new fade replaces a running one; listed twice, its fade
  // would be stepped twice per update and run at double speed.
  if (std::find(fading_.begin(), fading_.end(), h) == fading_.end()) fading_.push_back(h);
}

void AudioSystem::PostUpdate(World& world) {
  const float dt = world.time().unscaledDeltaTime;
  // Fades run on real time so they continue while the game is paused.
  for (size_t i = 0; i < fading_.size(); ++i)
    if (AudioSource* s = fading_[i].Get(); s && s->fade_.active) s->StepFade(dt);
  // Runs after the stepping, so fades that ended in this update and sources that are gone leave
  // the list together.
  std::erase_if(fading_, [](const Handle<AudioSource>& h) { return !h || !h->fade_.active; });

  if (backend_ == AudioBackend::Null) {
    // The fraction of a frame is carried over: 0.0125 s at 44100 Hz is 551.25 frames, so 551 are
    // played and 0.25 waits for the next update.
    nullBacklog_ = std::min(nullBacklog_ + dt * rate_, kMaxNullCatchUpSeconds * rate_);
    const auto frames = static_cast<size_t>(nullBacklog_);
    // Taken off even while paused, so voices do not leap ahead on resume.
    nullBacklog_ -= static_cast<double>(frames);
    // Locked only after the fades, whose SetVolume calls take the same mutex, and released at the
    // end of this block before Recycle takes it again.
    std::lock_guard lock(mutex_);
    if (!paused_ && frames > 0)
      for (auto& v : voices_)
        if (v.state == Voice::State::Playing) MixVoice(v, nullptr, frames);
  }
  Recycle();
}

}  // namespace engine

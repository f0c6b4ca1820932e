/*
 * Builds shared, read-only sound clips from raw float samples or WAV files and hands them out by
 * resource path. Load asks a cache of weak pointers first, then looks for a .wav and after that a
 * .ogg. Both decoders end in FromSamples, which checks the sample layout in one place. A failure
 * is logged and comes back as null, so callers must test the result.
 */
#include <SDL.h>
#include <engine/audio.h>
#include <engine/log.h>
#include <engine/resources.h>

#include <cstring>
#include <map>

namespace engine {

namespace {

// Clips by resource path while something holds them. Main thread only.
std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>>& Cache() {
  static std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>> c;
  return c;
}

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::FromSamples(std::string name, int sampleRate,
                                                        int channels, std::vector<float> samples) {
  // The remainder is taken only once channels is known to be 1 or 2, so it cannot divide by zero.
  // Five samples at 2 channels leave half a frame and are refused.
  if (sampleRate <= 0 || (channels != 1 && channels != 2) || samples.size() % channels != 0) {
    LogWarning("AudioClip '" + name + "': needs a positive rate, 1 or 2 channels and whole frames" +
               " (got " + std::to_string(sampleRate) + " Hz, " + std::to_string(channels) +
               " channels, " + std::to_string(samples.size()) + " samples)");
    return nullptr;
  }
  auto clip = std::make_shared<AudioClip>();
  clip->name_ = std::move(name);
  clip->rate_ = sampleRate;
  clip->channels_ = channels;
  clip->data_ = std::move(samples);
  return clip;
}

std::shared_ptr<const AudioClip> AudioClip::LoadWav(const std::filesystem::path& file) {
  const std::string where = file.string();
  SDL_RWops* rw = SDL_RWFromFile(where.c_str(), "rb");
  if (!rw) {
    LogError("AudioClip: cannot open '" + where + "': " + SDL_GetError());
    return nullptr;
  }
  SDL_AudioSpec wav;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close rw whether or not loading succeeds, so no path here closes it.
  if (!SDL_LoadWAV_RW(rw, 1, &wav, &buffer, &length)) {
    LogError("AudioClip: '" + where + "' is not a readable WAV file: " + SDL_GetError());
    return nullptr;
  }
  // Convert to float at the file's own rate; the mixer resamples while it plays.
  const Uint8 outChannels = wav.channels >= 2 ? 2 : 1;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, outChannels,
                        wav.freq) < 0) {
    LogError("AudioClip: '" + where +
             "' has a sample format that cannot be converted: " + SDL_GetError());
    SDL_FreeWAV(buffer);
    return nullptr;
  }
  // SDL converts in place and the data may grow on the way: 16-bit samples double in size as
  // floats. The buffer therefore needs length times len_mult bytes, not just length.
  std::vector<Uint8> work(static_cast<size_t>(length) * (cvt.len_mult > 0 ? cvt.len_mult : 1));
  std::memcpy(work.data(), buffer, length);
  SDL_FreeWAV(buffer);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
    LogError("AudioClip: converting '" + where + "' failed: " + SDL_GetError());
    return nullptr;
  }
  // len_cvt is filled in by SDL_ConvertAudio, so without a conversion the loaded length counts.
  const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
  std::vector<float> samples(bytes / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  // Drops a trailing partial frame, which FromSamples would refuse: 7 stereo samples become 6.
  samples.resize(samples.size() - samples.size() % outChannels);
  return FromSamples(file.stem().string(), wav.freq, outChannels, std::move(samples));
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view resourcePath) {
  auto& cache = Cache();
  if (auto it = cache.find(resourcePath); it != cache.end())
    if (auto clip = it->second.lock()) return clip;
  auto wav = Resources::Locate(resourcePath, ".wav");
  // An existing .wav decides the result: if it fails to decode, null is returned and the .ogg is
  // not tried.
  if (wav && std::filesystem::exists(*wav)) {
    auto clip = LoadWav(*wav);
    // Only successes are stored, so a failed path is tried again on the next call. An expired
    // entry is overwritten here.
    if (clip) cache[std::string(resourcePath)] = clip;
    return clip;
  }
  auto ogg = Resources::Locate(resourcePath, ".ogg");
  if (ogg && std::filesystem::exists(*ogg)) {
    auto clip = LoadOgg(*ogg);
    if (clip) cache[std::string(resourcePath)] = clip;
    return clip;
  }
  LogError("AudioClip '" + std::string(resourcePath) + "': no such clip under Resources");
  return nullptr;
}

}  // namespace engine

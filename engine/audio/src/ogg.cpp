// OGG Vorbis clips, decoded whole at load time with stb_vorbis (the library build of it).
#include <engine/audio.h>
#include <engine/files.h>
#include <engine/log.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

namespace {

// Returns string literals, so nothing has to be freed. DecodeOgg places the text in the middle of
// its log messages, and codes not listed share the default text.
const char* VorbisError(int code) {
  switch (code) {
    case VORBIS__no_error:
      return "no error";
    case VORBIS_need_more_data:
    case VORBIS_unexpected_eof:
      return "the stream ends early";
    case VORBIS_outofmem:
      return "out of memory";
    case VORBIS_feature_not_supported:
      return "uses a feature the decoder lacks (floor 0)";
    case VORBIS_too_many_channels:
      return "has too many channels";
    case VORBIS_invalid_setup:
    case VORBIS_invalid_stream:
      return "has a damaged header";
    case VORBIS_missing_capture_pattern:
      return "is not an OGG stream";
    case VORBIS_invalid_stream_structure_version:
    case VORBIS_invalid_first_page:
    case VORBIS_bad_packet_type:
      return "is not a Vorbis stream";
    case VORBIS_continued_packet_flag_invalid:
    case VORBIS_incorrect_stream_serial_number:
    case VORBIS_cant_find_last_page:
    case VORBIS_seek_failed:
      return "has a damaged page structure";
    default:
      return "cannot be decoded";
  }
}

// A decoded sample that is not a finite number in range would blow up the mix.
float Sanitize(float s) {
  // The finite test comes first because std::clamp would pass NaN through. Infinity becomes 0
  // here, not 1.
  return std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
}

// Lets unique_ptr close the decoder on every return path of DecodeOgg.
struct VorbisCloser {
  void operator()(stb_vorbis* v) const { stb_vorbis_close(v); }
};

}  // namespace

std::shared_ptr<const AudioClip> AudioClip::DecodeOgg(std::string name,
                                                      std::span<const uint8_t> bytes) {
  // The decoder takes the length as an int, so a larger stream must be refused before the cast
  // below.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
    LogError("AudioClip '" + name + "': an OGG stream of " + std::to_string(bytes.size()) +
             " bytes cannot be decoded");
    return nullptr;
  }
  int error = VORBIS__no_error;
  // The decoder reads straight from bytes and does not copy them, so the caller's buffer has to
  // stay alive until this function returns.
  std::unique_ptr<stb_vorbis, VorbisCloser> vorbis(
      stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr));
  if (!vorbis) {
    LogError("AudioClip '" + name + "' is not a readable OGG Vorbis file: it " +
             VorbisError(error));
    return nullptr;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
  if (info.sample_rate < kMinClipRate || info.sample_rate > kMaxClipRate || info.channels < 1) {
    LogError("AudioClip '" + name + "': OGG stream with " + std::to_string(info.sample_rate) +
             " Hz and " + std::to_string(info.channels) + " channels is not playable");
    return nullptr;
  }
  const int rate = static_cast<int>(info.sample_rate);
  // Mono stays mono; everything wider ends up as stereo, the most that FromSamples accepts.
  const int outChannels = info.channels >= 2 ? 2 : 1;
  const size_t maxFrames = static_cast<size_t>(kMaxClipSeconds) * static_cast<size_t>(rate);

  std::vector<float> samples;
  // The header's length is a hint only: a damaged file may claim anything.
  const unsigned declared = stb_vorbis_stream_length_in_samples(vorbis.get());
  // Reading the error also clears it. Without this call the check after decoding would report a
  // problem that belongs to the length query.
  stb_vorbis_get_error(vorbis.get());  // a missing last page only makes the hint unknown
  // The cap keeps a false length from reserving huge memory: at 44100 Hz no more than
  // kMaxClipSeconds * 44100 frames are reserved, whatever the header claims.
  samples.reserve(std::min<size_t>(declared, maxFrames) * outChannels);
  size_t frames = 0;
  bool tooLong = false;
  if (info.channels <= 2) {
    for (;;) {
      int channels = 0;
      float** out = nullptr;
      // n counts samples per channel, and out points into the decoder's own buffers, so the
      // samples are copied out before the next call.
      const int n = stb_vorbis_get_frame_float(vorbis.get(), &channels, &out);
      // Both the end of the stream and a decoding error stop the loop here; the error code is read
      // afterwards to tell them apart.
      if (n <= 0) break;
      // Checked before the block is appended, so samples never grows past the limit. A clip of
      // exactly maxFrames frames is still accepted.
      if (frames + static_cast<size_t>(n) > maxFrames) {
        tooLong = true;
        break;
      }
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < outChannels; ++c)
          samples.push_back(Sanitize(out[std::min(c, channels - 1)][i]));
      frames += static_cast<size_t>(n);
    }
  } else {
    // More channels than the mixer plays: the decoder's own stereo down-mix knows the Vorbis
    // channel order, so it is used rather than guessing one here.
    std::vector<short> buffer(4096 * 2);
    for (;;) {
      // The last argument counts shorts, not frames: 8192 shorts hold up to 4096 stereo frames.
      // The result n is in frames, hence n * 2 in the copy below.
      const int n = stb_vorbis_get_samples_short_interleaved(vorbis.get(), 2, buffer.data(),
                                                             static_cast<int>(buffer.size()));
      if (n <= 0) break;
      if (frames + static_cast<size_t>(n) > maxFrames) {
        tooLong = true;
        break;
      }
      // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1, so these samples need no
      // Sanitize.
      for (int i = 0; i < n * 2; ++i)
        samples.push_back(static_cast<float>(buffer[i]) / 32768.0f);
      frames += static_cast<size_t>(n);
    }
  }
  // A stream over the limit is dropped as a whole rather than cut short.
  if (tooLong) {
    LogError("AudioClip '" + name + "': OGG stream is longer than " +
             std::to_string(kMaxClipSeconds) + " seconds; not loaded");
    return nullptr;
  }
  if (frames == 0) {
    LogError("AudioClip '" + name + "': OGG stream holds no audio (it " +
             VorbisError(stb_vorbis_get_error(vorbis.get())) + ")");
    return nullptr;
  }
  // An error after some audio was decoded costs only the rest of the stream: what came before it
  // is kept, with a warning. VORBIS_need_more_data counts as a normal end.
  const int late = stb_vorbis_get_error(vorbis.get());
  if (late != VORBIS__no_error && late != VORBIS_need_more_data)
    LogWarning("AudioClip '" + name + "': OGG stream " + VorbisError(late) + "; kept the first " +
               std::to_string(frames) + " frames");
  return FromSamples(std::move(name), rate, outChannels, std::move(samples));
}

std::shared_ptr<const AudioClip> AudioClip::LoadOgg(const std::filesystem::path& file) {
  std::string error;
  std::optional<std::string> bytes = ReadFile(file, &error);
  if (!bytes) {
    LogError("AudioClip: cannot read OGG file '" + file.string() + "': " + error);
    return nullptr;
  }
  // The decoder reads from this string's memory, so bytes must outlive the DecodeOgg call.
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  auto clip = DecodeOgg(file.stem().string(), {data, bytes->size()});
  // DecodeOgg knows only the file stem, so this second message adds the full path.
  if (!clip) LogError("AudioClip: '" + file.string() + "' was not loaded (OGG)");
  return clip;
}

}  // namespace engine

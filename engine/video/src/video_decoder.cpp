/*
 * Turns one video file into RGBA pictures with times in seconds. Open reads the packets through
 * once to catch cut files and measure the duration, then opens the container again, starts the
 * decoder and decodes one picture, which is held for the first Next. Next takes pictures from the
 * decoder and feeds it packets whenever it runs dry. Convert works on whatever Next left in
 * picture_, so it has to run before the following Next. Rewind seeks or reopens the container but
 * keeps the same decoder.
 */
#include "video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>

namespace engine::detail {
namespace {

namespace fs = std::filesystem;

// The limit itself is allowed: a 4096x4096 picture takes 4096 * 4096 * 4 = 67,108,864 bytes as
// RGBA, once in the scratch buffer and once in the output frame.
constexpr int kMaxSide = 4096;  // pictures beyond this are refused, not allocated

// Only local files, and only the containers a shipped clip comes in: playlists and
// concatenation formats could otherwise pull in other files.
constexpr const char* kProtocols = "file";
constexpr const char* kFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,mpegts,mpeg,flv,ogg,ivf";

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// libav's own lines would bypass the engine log; ours name the file and the reason instead.
void QuietLibav() {
  // The log level is global to the process, so one call covers all decoders and also silences
  // other users of libav.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The field was renamed in later libavutil versions.
int64_t PictureDuration(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  return f->duration;
#else
  return f->pkt_duration;
#endif
}

// A zero denominator gives 0, which callers test for and treat as having no time base.
double Seconds(AVRational r) {
  return r.den != 0 ? static_cast<double>(r.num) / r.den : 0;
}

}  // namespace

// Sets format_ and stream_ for Open and Rewind. When a step after the open fails, format_ stays
// open and is released later by the destructor.
bool VideoDecoder::OpenContainer(std::string& message, VideoError& error) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
  av_dict_set(&options, "format_whitelist", kFormats, 0);
  // The explicit prefix keeps a file name with a colon in it from being read as a protocol.
  std::string url = "file:" + file_.string();
  int r = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  // The open call swaps the dictionary for one with the entries it did not use, so it is freed on
  // success and failure alike.
  av_dict_free(&options);
  if (r < 0) {
    format_ = nullptr;
    error = VideoError::NotAVideo;
    message = name_ + " is not a video file we read (" + AvError(r) + ")";
    return false;
  }
  // Packets read ahead here are buffered by libavformat, so reading still begins with the first
  // one.
  if ((r = avformat_find_stream_info(format_, nullptr)) < 0) {
    error = VideoError::NotAVideo;
    message = name_ + " has no readable streams (" + AvError(r) + ")";
    return false;
  }
  stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream_ < 0) {
    error = VideoError::NotAVideo;
    message = name_ + " holds no video stream";
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  return true;
}

// Leaves the decoder alone, which lets Rewind put a new container under it.
void VideoDecoder::CloseContainer() {
  if (format_) avformat_close_input(&format_);
  format_ = nullptr;
}

// Each failure returns null and destroys `d`, whose destructor frees what was allocated so far, so
// the branches need no cleanup of their own.
std::unique_ptr<VideoDecoder> VideoDecoder::Open(const fs::path& file, VideoProbe& probe) {
  QuietLibav();
  probe = {};
  std::unique_ptr<VideoDecoder> d(new VideoDecoder());
  d->file_ = file;
  d->name_ = std::string(1, '"').append(file.string()).append(1, '"');
  auto fail = [&](VideoError e, std::string m) {
    probe.error = e;
    probe.message = std::move(m);
    return nullptr;
  };
  std::error_code ec;
  // With an error_code a path that cannot be examined counts as missing instead of throwing.
  if (!fs::exists(file, ec)) return fail(VideoError::FileMissing, d->name_ + " not found");
  if (!fs::is_regular_file(file, ec))
    return fail(VideoError::FileMissing, d->name_ + " is not a file");

  // The scan: every packet of the video stream, so a cut file is refused before it is shown.
  if (!d->OpenContainer(probe.message, probe.error)) return nullptr;
  AVStream* st = d->format_->streams[d->stream_];
  d->packet_ = av_packet_alloc();
  d->picture_ = av_frame_alloc();
  if (!d->packet_ || !d->picture_) return fail(VideoError::Undecodable, "out of memory");
  int64_t packets = 0, firstPts = AV_NOPTS_VALUE, endPts = AV_NOPTS_VALUE;
  for (;;) {
    int r = av_read_frame(d->format_, d->packet_);
    if (r == AVERROR_EOF) break;
    if (r < 0)
      return fail(VideoError::Truncated,
                  d->name_ + " cannot be read to its end (" + AvError(r) + ")");
    // Read before the unref below, which resets the packet's flags.
    bool corrupt = (d->packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
    if (d->packet_->stream_index == d->stream_) {
      ++packets;
      // Packets come in decode order, so times can jump about and both ends are tracked. Times 0,
      // 3, 1, 2 with duration 1 each give firstPts 0 and endPts 4.
      int64_t pts = d->packet_->pts != AV_NOPTS_VALUE ? d->packet_->pts : d->packet_->dts;
      if (pts != AV_NOPTS_VALUE) {
        if (firstPts == AV_NOPTS_VALUE || pts < firstPts) firstPts = pts;
        int64_t end = pts + std::max<int64_t>(d->packet_->duration, 0);
        if (endPts == AV_NOPTS_VALUE || end > endPts) endPts = end;
      }
    }
    av_packet_unref(d->packet_);
    if (corrupt) return fail(VideoError::Truncated, d->name_ + " is cut short (a partial packet)");
  }
  if (packets == 0) return fail(VideoError::Truncated, d->name_ + " holds no pictures");
  // nb_frames is 0 when the container states no count, and then this check is skipped. A stated
  // 300 with 250 packets read is refused.
  if (st->nb_frames > 0 && packets < st->nb_frames)
    return fail(VideoError::Truncated, d->name_ + " is cut short (" + std::to_string(packets) +
                                           " of " + std::to_string(st->nb_frames) + " pictures)");

  VideoInfo& info = probe.info;
  info.frameCount = packets;
  d->expectedPackets_ = packets;
  d->startPts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  double tb = Seconds(st->time_base);
  // Ticks become seconds: a span of 270000 at a time base of 1/90000 is 3 s.
  if (firstPts != AV_NOPTS_VALUE && endPts != AV_NOPTS_VALUE && tb > 0)
    info.duration = static_cast<double>(endPts - firstPts) * tb;
  if (info.duration <= 0 && d->format_->duration > 0)
    info.duration = static_cast<double>(d->format_->duration) / AV_TIME_BASE;
  AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  info.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  d->timeBase_ = tb;
  d->frameLength_ = info.frameRate > 0 ? 1 / info.frameRate : 0;
  // 100 packets at 25 per second should last 4 s. A measured duration under 2 s is replaced by 4
  // s, while a longer one stands.
  if (d->frameLength_ > 0 && info.duration < packets * d->frameLength_ * 0.5)
    info.duration = packets * d->frameLength_;  // containers without packet durations

  // The decoder, on a freshly opened container positioned at the start.
  d->CloseContainer();
  if (!d->OpenContainer(probe.message, probe.error)) return nullptr;
  st = d->format_->streams[d->stream_];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec)
    return fail(VideoError::Undecodable, d->name_ + " uses a codec this build cannot decode (" +
                                             avcodec_get_name(st->codecpar->codec_id) + ")");
  info.codec = codec->name;
  // The stated size is checked before a decoder is started. The decoded size is checked again
  // below and in Convert, since it may differ or change midway.
  if (st->codecpar->width > kMaxSide || st->codecpar->height > kMaxSide)
    return fail(VideoError::Undecodable, d->name_ + " has pictures of " +
                                             std::to_string(st->codecpar->width) + "x" +
                                             std::to_string(st->codecpar->height) + ", over the " +
                                             std::to_string(kMaxSide) + " limit");
  d->codec_ = avcodec_alloc_context3(codec);
  if (!d->codec_) return fail(VideoError::Undecodable, "out of memory");
  // The result is tested only after the thread settings, which must be in place before
  // avcodec_open2 to count; a failed copy skips that call.
  int r = avcodec_parameters_to_context(d->codec_, st->codecpar);
  // Slice threads only: the same pictures in the same frames on every run, no added delay.
  d->codec_->thread_count = 0;
  d->codec_->thread_type = FF_THREAD_SLICE;
  if (r >= 0) r = avcodec_open2(d->codec_, codec, nullptr);
  if (r < 0)
    return fail(VideoError::Undecodable,
                d->name_ + " cannot start its " + codec->name + " decoder (" + AvError(r) + ")");

  double time = 0, length = 0;
  VideoError error = VideoError::None;
  std::string message;
  // An ordinary decode, as held_ is still false. A stream that ends without a picture leaves the
  // message empty, hence the fallback text.
  if (d->Next(time, length, error, message) != Step::Picture)
    return fail(error != VideoError::None ? error : VideoError::Undecodable,
                message.empty() ? d->name_ + " has no picture that decodes" : message);
  info.width = d->picture_->width;
  info.height = d->picture_->height;
  if (info.width <= 0 || info.height <= 0 || info.width > kMaxSide || info.height > kMaxSide)
    return fail(VideoError::Undecodable, d->name_ + " decodes to pictures of " +
                                             std::to_string(info.width) + "x" +
                                             std::to_string(info.height));
  d->held_ = true;
  return d;
}

// The libav free functions accept null pointers, so a decoder abandoned halfway through Open is
// released by the same lines.
VideoDecoder::~VideoDecoder() {
  if (sws_) sws_freeContext(sws_);
  av_freep(&scratch_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  CloseContainer();
}

// Each turn asks for a picture first and feeds one packet only when the decoder wants input,
// because one packet may yield no picture or several.
VideoDecoder::Step VideoDecoder::Next(double& time, double& length, VideoError& error,
                                      std::string& message) {
  // picture_ still holds what Open decoded, so only its time and length are handed out. The length
  // comes from the frame rate and is 0 if that is unknown.
  if (held_) {
    held_ = false;
    time = lastTime_;
    length = frameLength_;
    return Step::Picture;
  }
  for (;;) {
    int r = avcodec_receive_frame(codec_, picture_);
    if (r == 0) {
      int64_t pts = picture_->best_effort_timestamp;
      double t;
      if (pts == AV_NOPTS_VALUE || timeBase_ <= 0) {
        // Without a timestamp the picture follows the last by one frame length: 0.40 with 0.04
        // gives 0.44. A lastTime_ of -1 means none came before, so time starts at 0.
        t = lastTime_ < 0 ? 0 : lastTime_ + frameLength_;
      } else {
        // Set once and kept across Rewind, so that each pass counts from the same origin. With a
        // first stamp of 9000, a stamp of 12000 at 1/90000 is 0.033 s.
        if (!haveFirstPts_) {
          firstPts_ = pts;
          haveFirstPts_ = true;
        }
        t = static_cast<double>(pts - firstPts_) * timeBase_;
      }
      if (lastTime_ >= 0 && t < lastTime_) t = lastTime_;  // never back in time
      lastTime_ = t;
      time = t;
      length = PictureDuration(picture_) > 0 && timeBase_ > 0
                   ? static_cast<double>(PictureDuration(picture_)) * timeBase_
                   : frameLength_;
      return Step::Picture;
    }
    if (r == AVERROR_EOF) return Step::End;
    if (r != AVERROR(EAGAIN)) {
      error = VideoError::Undecodable;
      message = name_ + " has a picture that does not decode (" + AvError(r) + ")";
      return Step::Failed;
    }
    // No packets are left to feed at this point, so a decoder asking for more means the end.
    if (draining_) return Step::End;
    r = av_read_frame(format_, packet_);
    if (r == AVERROR_EOF && countFromStart_ && packetsRead_ < expectedPackets_) {
      // Shorter than when it was opened: the file was cut or replaced meanwhile.
      error = VideoError::Truncated;
      message = name_ + " ends after " + std::to_string(packetsRead_) + " of " +
                std::to_string(expectedPackets_) + " pictures";
      return Step::Failed;
    }
    if (r == AVERROR_EOF) {
      // The null packet makes the decoder give up the pictures it holds back for reordering;
      // without it the last ones would be lost.
      draining_ = true;
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (r < 0) {
      error = VideoError::Truncated;
      message = name_ + " cannot be read on (" + AvError(r) + ")";
      return Step::Failed;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    // Counts packets of the video stream, as the scan in Open does, so the two numbers can be
    // compared.
    ++packetsRead_;
    if (packet_->flags & AV_PKT_FLAG_CORRUPT) {
      av_packet_unref(packet_);
      error = VideoError::Truncated;
      message = name_ + " is cut short (a partial packet)";
      return Step::Failed;
    }
    r = avcodec_send_packet(codec_, packet_);
    // The decoder keeps its own reference to the data, so ours can go at once.
    av_packet_unref(packet_);
    if (r < 0 && r != AVERROR(EAGAIN)) {
      error = VideoError::Undecodable;
      message = name_ + " has a packet that does not decode (" + AvError(r) + ")";
      return Step::Failed;
    }
  }
}

bool VideoDecoder::Convert(VideoFrame& out, std::string& message) {
  const int w = picture_->width, h = picture_->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    message = name_ + " decoded a picture of " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  auto format = static_cast<AVPixelFormat>(picture_->format);
  // Reuses the context while size and pixel format stay the same and replaces it when they change.
  // Both sizes are equal, so only the format is converted.
  sws_ = sws_getCachedContext(sws_, w, h, format, w, h, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
  if (!sws_) {
    message = name_ + " has pictures in a pixel format that cannot be converted (" +
              (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "unknown") + ")";
    return false;
  }
  if (w != scratchWidth_ || h != scratchHeight_) {
    av_freep(&scratch_);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    // RGBA fills one plane, and rows are padded to 64 bytes: a width of 100 needs 400 bytes and
    // gets a stride of 448.
    if (av_image_alloc(planes, strides, w, h, AV_PIX_FMT_RGBA, 64) < 0) {
      message = "out of memory for a " + std::to_string(w) + "x" + std::to_string(h) + " picture";
      // Zero sizes make the next call allocate again, since the old buffer is already gone.
      scratchWidth_ = scratchHeight_ = 0;
      return false;
    }
    scratch_ = planes[0];
    scratchStride_ = strides[0];
    scratchWidth_ = w;
    scratchHeight_ = h;
  }
  uint8_t* dst[4] = {scratch_, nullptr, nullptr, nullptr};
  int dstStride[4] = {scratchStride_, 0, 0, 0};
  sws_scale(sws_, picture_->data, picture_->linesize, 0, h, dst, dstStride);
  // The output has no padding, so rows are copied singly: 400 bytes are taken from each stride of
  // 448.
  const size_t row = static_cast<size_t>(w) * 4;
  out.width = w;
  out.height = h;
  out.rgba.resize(row * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(scratch_ + static_cast<size_t>(y) * scratchStride_, row, out.rgba.data() + y * row);
  return true;
}

bool VideoDecoder::Rewind(std::string& message) {
  held_ = false;
  draining_ = false;
  lastTime_ = -1;
  packetsRead_ = 0;
  // The target is also the upper bound, so the seek lands at or before the start and does not skip
  // pictures. The older call below asks for the same.
  int r = avformat_seek_file(format_, stream_, INT64_MIN, startPts_, startPts_, 0);
  if (r < 0) r = av_seek_frame(format_, stream_, startPts_, AVSEEK_FLAG_BACKWARD);
  if (r >= 0) {
    // Drops pictures from the old position and ends draining; otherwise a decoder that had reached
    // its end would go on reporting it.
    avcodec_flush_buffers(codec_);
    countFromStart_ = false;
    return true;
  }
  // Containers that cannot seek are opened again from the start.
  CloseContainer();
  // Only the message reaches the caller. After a false return format_ may be null, so Next must
  // not be called; VideoPlayer drops the decoder then.
  VideoError error = VideoError::None;
  if (!OpenContainer(message, error)) return false;
  avcodec_flush_buffers(codec_);
  countFromStart_ = true;
  return true;
}

}  // namespace engine::detail

#pragma once
// Tiny clips encoded in the test itself with libavcodec: each picture's top half has the colour
// PictureColour(i) and its bottom half the inverse (or noise, to make the file large), so a test
// can tell pictures apart, check row order and find the picture shown at a given time.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace videotest {

struct Rgb {
  int r, g, b;
};

inline Rgb PictureColour(int i) {
  static const Rgb palette[] = {{230, 40, 40},   {40, 200, 60},  {40, 60, 220},  {230, 220, 40},
                                {200, 40, 200},  {40, 210, 210}, {240, 140, 30}, {120, 60, 20},
                                {250, 250, 250}, {20, 20, 20}};
  return palette[i % 10];
}
inline Rgb Inverse(Rgb c) {
  return {255 - c.r, 255 - c.g, 255 - c.b};
}

struct ClipDef {
  int width = 64;  // multiples of 16 keep the halves on block edges
  int height = 48;
  int fps = 25;
  int pictures = 10;
  std::string codec = "mpeg4";  // or "mjpeg"
  bool indexFirst = false;      // mp4: the index before the pictures
  bool noise = false;           // bottom half random: a bigger file
};

/// Writes the clip; the container follows the extension (.mp4, .avi, .mkv). Empty on success,
/// else what failed.
inline std::string WriteClip(const std::filesystem::path& file, const ClipDef& def) {
  std::string failure;
  AVFormatContext* out = nullptr;
  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  AVStream* stream = nullptr;
  std::vector<uint8_t> rgba(static_cast<size_t>(def.width) * def.height * 4);
  std::mt19937 rng(7);
  const bool jpeg = def.codec == "mjpeg";
  const AVPixelFormat pixels = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;

  auto drain = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_packet(enc, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      packet->duration = 1;  // else the mp4 muxer's edit list cuts the last picture
      av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  };

  do {
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, file.string().c_str()) < 0) {
      failure = "no container for " + file.string();
      break;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(def.codec.c_str());
    if (!codec) {
      failure = "no encoder " + def.codec;
      break;
    }
    stream = avformat_new_stream(out, nullptr);
    enc = avcodec_alloc_context3(codec);
    enc->width = def.width;
    enc->height = def.height;
    enc->time_base = {1, def.fps};
    enc->framerate = {def.fps, 1};
    enc->pix_fmt = pixels;
    enc->gop_size = 5;
    enc->max_b_frames = 0;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 2;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) {
      failure = "cannot open encoder " + def.codec;
      break;
    }
    avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = enc->time_base;
    if (avio_open(&out->pb, file.string().c_str(), AVIO_FLAG_WRITE) < 0) {
      failure = "cannot write " + file.string();
      break;
    }
    AVDictionary* options = nullptr;
    if (def.indexFirst) av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(out, &options);
    av_dict_free(&options);
    if (r < 0) {
      failure = "cannot write the header";
      break;
    }
    frame = av_frame_alloc();
    frame->format = pixels;
    frame->width = def.width;
    frame->height = def.height;
    av_frame_get_buffer(frame, 0);
    sws = sws_getContext(def.width, def.height, AV_PIX_FMT_RGBA, def.width, def.height, pixels,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    bool ok = sws != nullptr;
    for (int i = 0; ok && i < def.pictures; ++i) {
      Rgb top = PictureColour(i), bottom = Inverse(top);
      for (int y = 0; y < def.height; ++y)
        for (int x = 0; x < def.width; ++x) {
          uint8_t* p = &rgba[(static_cast<size_t>(y) * def.width + x) * 4];
          Rgb c = y < def.height / 2 ? top : bottom;
          if (def.noise && y >= def.height / 2) c = {int(rng() % 256), int(rng() % 256), 128};
          p[0] = static_cast<uint8_t>(c.r);
          p[1] = static_cast<uint8_t>(c.g);
          p[2] = static_cast<uint8_t>(c.b);
          p[3] = 255;
        }
      av_frame_make_writable(frame);
      const uint8_t* src[1] = {rgba.data()};
      int srcStride[1] = {def.width * 4};
      sws_scale(sws, src, srcStride, 0, def.height, frame->data, frame->linesize);
      frame->pts = i;
      ok = avcodec_send_frame(enc, frame) >= 0 && drain();
    }
    ok = ok && avcodec_send_frame(enc, nullptr) >= 0 && drain();
    if (!ok || av_write_trailer(out) < 0) failure = "encoding failed";
  } while (false);

  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&enc);
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return failure;
}

/// The file's bytes with the first `keep` fraction left.
inline void Truncate(const std::filesystem::path& file, double keep) {
  auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, static_cast<uintmax_t>(size * keep));
}

}  // namespace videotest

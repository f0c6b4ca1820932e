#pragma once
// The libav side of the video module: a container opened on one file, its video stream's
// decoder, the packet scan that finds cut files and the conversion to RGBA. Main thread only.
#include <engine/video.h>

#include <filesystem>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace engine::detail {

class VideoDecoder {
 public:
  enum class Step : uint8_t { Picture, End, Failed };

  /// Opens and checks `file` (every packet read) and decodes its first picture, which Next then
  /// returns first. Null with `probe` saying why.
  static std::unique_ptr<VideoDecoder> Open(const std::filesystem::path& file, VideoProbe& probe);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  /// The next picture in presentation order; `time` is seconds from the first picture, `length`
  /// how long it is shown. Failed sets `error`/`message`.
  Step Next(double& time, double& length, VideoError& error, std::string& message);
  /// Converts the picture Next returned last into `out`.
  bool Convert(VideoFrame& out, std::string& message);
  /// Back to the first picture.
  bool Rewind(std::string& message);

 private:
  VideoDecoder() = default;
  bool OpenContainer(std::string& message, VideoError& error);
  void CloseContainer();

  std::filesystem::path file_;
  std::string name_;  // the file as shown in messages
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  uint8_t* scratch_ = nullptr;  // aligned RGBA rows for the converter
  int scratchStride_ = 0, scratchWidth_ = 0, scratchHeight_ = 0;
  int stream_ = -1;
  int64_t startPts_ = 0;         // where the stream starts, for rewinding
  int64_t expectedPackets_ = 0;  // counted by the scan
  int64_t packetsRead_ = 0;      // since the last rewind
  bool countFromStart_ = true;   // false after a seek, which may land past leading packets
  int64_t firstPts_ = 0;
  bool haveFirstPts_ = false;
  bool draining_ = false;
  bool held_ = false;  // the first picture, decoded by Open, not handed out yet
  double timeBase_ = 0;
  double frameLength_ = 0;  // seconds per picture when the stream says
  double lastTime_ = -1;
};

}  // namespace engine::detail

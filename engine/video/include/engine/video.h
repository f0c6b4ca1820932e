#pragma once
// Video: a player component that decodes the video stream of a file into RGBA pictures paced by
// the world's clock, and the VideoSystem that advances every live player once per frame after
// Update (systems' PostUpdate), so LateUpdate and the renderer see this frame's picture.
//
//   auto* player = object->AddComponent<engine::VideoPlayer>();
//   if (player->Open(cache / "clip.mp4")) player->Play();
//   player->finished.Subscribe([] { ... });
//   // renderer: upload player->CurrentFrame().rgba whenever its serial changes
//
// Headless runs and tests step the clock with a fixed dt, so the same pictures come out on
// every run. Audio tracks are ignored. A file that is missing, is not a video, cannot be decoded
// or ends before its own header says it should fails to open with an error line naming it;
// a fault found later stops playback and raises `errorReceived`. Nothing here throws.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/world.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// One decoded picture, ready to upload: `width * height * 4` bytes, rows top to bottom, no
/// padding, alpha 255.
struct VideoFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  uint64_t serial = 0;  // grows with every new picture; 0 while there is none
  double time = 0;      // seconds into the video where this picture starts
};

enum class VideoError : uint8_t {
  None,
  FileMissing,  // no such file, or not a regular file
  NotAVideo,    // no container recognised, or no video stream in it
  Undecodable,  // no decoder for the stream, absurd frame size, or pictures that do not decode
  Truncated,    // the file ends before its own header says it should
};
const char* VideoErrorName(VideoError error);

struct VideoInfo {
  int width = 0;
  int height = 0;
  double duration = 0;     // seconds
  double frameRate = 0;    // frames per second; 0 when the file does not say
  int64_t frameCount = 0;  // pictures in the stream, counted when the file is checked
  std::string codec;       // the decoder's short name ("mpeg4", "h264", ...)
};

/// The outcome of checking a file without a player.
struct VideoProbe {
  VideoError error = VideoError::None;
  std::string message;  // names the file and the reason when error != None
  VideoInfo info;
  bool ok() const { return error == VideoError::None; }
};

/// Opens `file`, reads every packet of its video stream (so a cut file is found) and decodes the
/// first picture. No log line: the caller decides what a failure means.
VideoProbe ProbeVideo(const std::filesystem::path& file);

enum class VideoClock : uint8_t {
  Unscaled,  // the frame's real time: plays on during a pause
  Scaled,    // game time: slows down with timeScale
};

class VideoSystem;

namespace detail {
class VideoDecoder;
}

/// Plays one video file on its object. Advances only while live and while its world has a
/// VideoSystem (without one it plays nothing and says so once).
class VideoPlayer : public Component {
 public:
  VideoPlayer();
  ~VideoPlayer() override;

  bool loop = false;
  VideoClock clock = VideoClock::Unscaled;

  /// Playback rate; clamped to [0, 16] (0 holds the picture).
  float playbackSpeed() const { return speed_; }
  void SetPlaybackSpeed(float speed);

  /// Opens `file`, replacing whatever was open, checks it as ProbeVideo does and shows its first
  /// picture. False (with a warning naming the file and the reason) when it cannot be played;
  /// error() says why and the player is left closed.
  bool Open(const std::filesystem::path& file);
  /// Releases the file and the picture.
  void Close();
  /// Starts or resumes; from the start after Stop or a finished single play.
  void Play();
  /// Holds the position and the picture.
  void Pause();
  /// Back to the start; the next Play decodes from the first picture again.
  void Stop();

  bool isOpen() const;
  bool isPlaying() const { return playing_; }
  bool isPaused() const { return isOpen() && !playing_ && !atEnd_ && position_ > 0; }
  /// A single play reached the end (cleared by Play, Stop and Open).
  bool isFinished() const { return atEnd_; }
  double duration() const;
  /// Seconds into the video on the player's clock.
  double time() const { return position_; }
  /// Pictures decoded since Open, across loops and restarts.
  uint64_t framesDecoded() const { return decoded_; }
  /// The picture to draw now; empty (serial 0) while nothing is open.
  const VideoFrame& CurrentFrame() const { return frame_; }
  const VideoInfo& info() const { return info_; }
  const std::filesystem::path& file() const { return file_; }
  VideoError error() const { return error_; }
  const std::string& errorMessage() const { return errorMessage_; }

  /// The end was reached: once for a single play, at every wrap when looping.
  Event<> finished;
  /// Playback stopped on a fault found while decoding (a failed Open returns false instead).
  Event<VideoError> errorReceived;

  template <class V>
  void Fields(V& v) {
    v("loop", loop);
    v("clock", clock);  // 0 real time, 1 game time
    v("playbackSpeed", speed_);
  }

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class VideoSystem;
  enum class Note : uint8_t { None, Finished, Failed };
  // Moves the clock by `dt` seconds and decodes up to the picture due; what happened is
  // delivered by the system after every player has moved.
  Note Advance(double dt);
  Note Fail(VideoError error, std::string message);
  // Decodes the next picture into the decoder (pending) unless the stream has ended.
  bool Fetch();
  // Converts the pending picture into CurrentFrame().
  bool Present();
  // Back to the first picture, shown at once.
  bool Rewind();
  void ClearFrame();

  std::unique_ptr<detail::VideoDecoder> decoder_;
  std::filesystem::path file_;
  VideoInfo info_;
  VideoFrame frame_;
  VideoError error_ = VideoError::None;
  std::string errorMessage_;
  float speed_ = 1;
  double position_ = 0;
  double endTime_ = 0;  // where the last picture stops being shown
  double pendingTime_ = 0, pendingLength_ = 0;
  uint64_t decoded_ = 0;
  uint64_t serial_ = 0;  // last serial handed out; never reused by this player
  bool pending_ = false;
  bool ended_ = false;  // the decoder has no more pictures
  bool playing_ = false;
  bool atEnd_ = false;
  bool rewindOnPlay_ = false;
  bool warnedNoSystem_ = false;
};

/// Advances the video players of one world. Create it after the world and destroy it before; it
/// adds itself to the world's systems and removes itself again.
class VideoSystem final : public Object, public WorldSystem {
 public:
  /// A jump of the clock decodes at most this many pictures in one frame; the video then falls
  /// behind instead of stalling the game.
  static constexpr int kMaxPicturesPerFrame = 8;

  explicit VideoSystem(World& world);
  ~VideoSystem() override;
  VideoSystem(const VideoSystem&) = delete;
  VideoSystem& operator=(const VideoSystem&) = delete;

  /// The system created for `world`, or null.
  static VideoSystem* Of(const World& world);

  /// Players that are playing (live or not); for the renderer and for tests.
  size_t PlayingCount() const;

  void PostUpdate(World& world) override;

 private:
  friend class VideoPlayer;
  void Add(VideoPlayer& player);
  World* world_;
  std::vector<Handle<VideoPlayer>> players_;
};

/// Registers "VideoPlayer" for prefabs. Call once at start-up (static registration is dropped
/// from static libraries).
void RegisterVideoComponentTypes();

}  // namespace engine

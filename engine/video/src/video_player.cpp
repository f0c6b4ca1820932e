/*
 * Shows decoded pictures in step with a clock. VideoSystem::PostUpdate hands each active playing
 * player a time step; Advance moves position_ by it, then Fetch and Present decode and convert
 * pictures until the next one lies ahead of that position. At most one decoded picture is pending
 * at a time. Play finds the world's system through a shared list and joins it, and the system
 * drops players that no longer play after each update.
 */
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/video.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "video_decoder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// One system per world; entries leave with their system.
std::vector<std::pair<const World*, VideoSystem*>>& Systems() {
  static std::vector<std::pair<const World*, VideoSystem*>> s;
  return s;
}

constexpr double kFallbackPictureLength = 1.0 / 30;  // a stream that states no frame rate

}  // namespace

const char* VideoErrorName(VideoError error) {
  switch (error) {
    case VideoError::None:
      return "None";
    case VideoError::FileMissing:
      return "FileMissing";
    case VideoError::NotAVideo:
      return "NotAVideo";
    case VideoError::Undecodable:
      return "Undecodable";
    case VideoError::Truncated:
      return "Truncated";
  }
  // Reached only by a value outside the enum. With no default case, a compiler can warn about an
  // error that has no name.
  return "Unknown";
}

// Costs a full Open: the file is read through and one picture decoded, then the decoder is thrown
// away.
VideoProbe ProbeVideo(const fs::path& file) {
  VideoProbe probe;
  detail::VideoDecoder::Open(file, probe);
  return probe;
}

// ---------------------------------------------------------------- player

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

// NaN has to be caught first, as it would pass both the comparisons and the clamp. 20 becomes 16
// and -1 becomes 0, at which the player still counts as playing but its position stands still.
void VideoPlayer::SetPlaybackSpeed(float speed) {
  if (!std::isfinite(speed)) {
    LogWarning("VideoPlayer playback speed must be a number, got " + std::to_string(speed) +
               "; 1 is used");
    speed = 1;
  } else if (speed < 0 || speed > 16) {
    LogWarning("VideoPlayer playback speed " + std::to_string(speed) +
               " is outside [0, 16]; it is clamped");
  }
  speed_ = std::clamp(speed, 0.0f, 16.0f);
}

bool VideoPlayer::isOpen() const {
  return decoder_ != nullptr;
}

double VideoPlayer::duration() const {
  return decoder_ ? endTime_ : 0;
}

bool VideoPlayer::Open(const fs::path& file) {
  Close();
  error_ = VideoError::None;
  errorMessage_.clear();
  decoded_ = 0;
  VideoProbe probe;
  decoder_ = detail::VideoDecoder::Open(file, probe);
  if (!decoder_) {
    error_ = probe.error;
    errorMessage_ = probe.message;
    LogWarning("Video: " + probe.message + " (" + VideoErrorName(error_) + ")");
    return false;
  }
  file_ = file;
  info_ = probe.info;
  endTime_ = info_.duration;
  // The first picture is shown right away, without Play. Fetch also succeeds at the end of a
  // stream, so pending_ is what proves there is a picture.
  if (!Fetch() || !pending_ || !Present()) {
    std::string message = errorMessage_;
    VideoError error = error_ != VideoError::None ? error_ : VideoError::Undecodable;
    Close();
    error_ = error;
    errorMessage_ = message;
    LogWarning("Video: " + message + " (" + VideoErrorName(error) + ")");
    return false;
  }
  return true;
}

// error_ and errorMessage_ are left as they were, and so is serial_, so numbering runs on into the
// next file.
void VideoPlayer::Close() {
  decoder_.reset();
  playing_ = false;
  atEnd_ = false;
  rewindOnPlay_ = false;
  pending_ = false;
  ended_ = false;
  position_ = 0;
  endTime_ = 0;
  info_ = {};
  file_.clear();
  ClearFrame();
}

void VideoPlayer::ClearFrame() {
  frame_.width = frame_.height = 0;
  frame_.rgba.clear();
  // Clearing alone would keep the capacity, which can be tens of megabytes for a large picture.
  frame_.rgba.shrink_to_fit();
  frame_.serial = 0;
  frame_.time = 0;
}

void VideoPlayer::Play() {
  if (!decoder_) {
    LogWarning("VideoPlayer on \"" + gameObject().name() + "\": Play with no video open");
    return;
  }
  VideoSystem* system = VideoSystem::Of(world());
  if (!system) {
    if (!warnedNoSystem_)
      LogWarning("VideoPlayer on \"" + gameObject().name() +
                 "\": this world has no VideoSystem; nothing plays");
    warnedNoSystem_ = true;
    return;
  }
  // Stop and a finished run only set flags; the seek and the decoding of the first picture wait
  // until here.
  if (atEnd_ || rewindOnPlay_) {
    if (!Rewind()) {
      Note n = Fail(error_ != VideoError::None ? error_ : VideoError::Undecodable, errorMessage_);
      // PostUpdate sends notices only for Advance, so a failure here is announced directly. It
      // comes last because a handler may destroy this player.
      if (n == Note::Failed) errorReceived.Invoke(error_);
      return;
    }
  }
  atEnd_ = false;
  rewindOnPlay_ = false;
  playing_ = true;
  system->Add(*this);
}

void VideoPlayer::Pause() {
  playing_ = false;
}

// The last picture stays in frame_ until Play rewinds. With nothing open there is nothing to
// rewind.
void VideoPlayer::Stop() {
  playing_ = false;
  atEnd_ = false;
  position_ = 0;
  rewindOnPlay_ = decoder_ != nullptr;
}

// True means no error, not that a picture is there: callers look at pending_. While one is pending
// nothing more is decoded, since the decoder would overwrite it before Present converts it.
bool VideoPlayer::Fetch() {
  if (pending_ || ended_) return true;
  double time = 0, length = 0;
  VideoError error = VideoError::None;
  std::string message;
  switch (decoder_->Next(time, length, error, message)) {
    case detail::VideoDecoder::Step::Picture:
      ++decoded_;
      pending_ = true;
      pendingTime_ = time;
      pendingLength_ = length > 0 ? length : kFallbackPictureLength;
      return true;
    case detail::VideoDecoder::Step::End:
      ended_ = true;
      return true;
    case detail::VideoDecoder::Step::Failed:
      error_ = error;
      errorMessage_ = std::move(message);
      return false;
  }
  return false;
}

bool VideoPlayer::Present() {
  std::string message;
  if (!decoder_->Convert(frame_, message)) {
    error_ = VideoError::Undecodable;
    errorMessage_ = std::move(message);
    return false;
  }
  frame_.serial = ++serial_;
  frame_.time = pendingTime_;
  // Lets the last picture have its full time: with a duration of 2.00, a picture at 1.98 lasting
  // 0.04 moves the end to 2.02.
  endTime_ = std::max(endTime_, pendingTime_ + pendingLength_);
  pending_ = false;
  return true;
}

bool VideoPlayer::Rewind() {
  std::string message;
  // Both flags must go first, or the Fetch below would return without decoding.
  pending_ = false;
  ended_ = false;
  position_ = 0;
  if (!decoder_->Rewind(message)) {
    error_ = VideoError::Undecodable;
    errorMessage_ = message;
    return false;
  }
  return Fetch() && pending_ && Present();
}

// Takes the message by value because callers pass errorMessage_ itself. Without a decoder, Play
// only warns until Open succeeds again.
VideoPlayer::Note VideoPlayer::Fail(VideoError error, std::string message) {
  playing_ = false;
  error_ = error;
  errorMessage_ = std::move(message);
  decoder_.reset();  // the last picture stays on screen
  pending_ = false;
  LogWarning("Video: " + errorMessage_ + " (" + VideoErrorName(error_) + "); playback stops");
  return Note::Failed;
}

// Due pictures are presented in turn and the first one ahead stays pending. From 0.10 with a step
// of 0.05, a picture at 0.12 is shown and one at 0.16 waits.
VideoPlayer::Note VideoPlayer::Advance(double dt) {
  if (!playing_ || !decoder_) return Note::None;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  position_ += dt * speed_;
  Note note = Note::None;
  int budget = VideoSystem::kMaxPicturesPerFrame;
  bool wrapped = false;
  for (;;) {
    if (!Fetch()) return Fail(error_, errorMessage_);
    if (pending_) {
      if (pendingTime_ > position_) break;
      if (budget-- <= 0) {
        position_ = pendingTime_;  // behind the clock rather than a long frame
        break;
      }
      if (!Present()) return Fail(error_, errorMessage_);
      continue;
    }
    // The stream has ended, but its last picture stays up until its time is over.
    if (position_ < endTime_) break;
    if (!loop) {
      position_ = endTime_;
      playing_ = false;
      atEnd_ = true;
      return Note::Finished;
    }
    note = Note::Finished;
    if (wrapped) {
      position_ = endTime_;  // one wrap per frame; the next frame starts the next cycle
      break;
    }
    // Both are read before Rewind zeroes position_. An end of 2.00 passed at 2.03 restarts at
    // 0.03; fmod handles clips shorter than the step, so 0.25 over a length of 0.10 gives 0.05.
    double over = position_ - endTime_;
    double length = endTime_;
    if (!Rewind()) return Fail(error_, errorMessage_);
    position_ = length > 0 ? std::fmod(over, length) : 0;
    wrapped = true;
    // Rewind has presented a picture of its own, which counts too.
    --budget;
  }
  return note;
}

void VideoPlayer::Awake() {
  SetPlaybackSpeed(speed_);  // a prefab's value is checked like any other
  if (clock != VideoClock::Unscaled && clock != VideoClock::Scaled) {
    LogWarning("VideoPlayer on \"" + gameObject().name() + "\": unknown clock " +
               std::to_string(static_cast<int>(clock)) + "; real time is used");
    clock = VideoClock::Unscaled;
  }
}

void VideoPlayer::OnDestroy() {
  Close();
}

void RegisterVideoComponentTypes() {
  ComponentTypes::Register<VideoPlayer>("VideoPlayer");
}

// ---------------------------------------------------------------- system

VideoSystem::VideoSystem(World& world) : world_(&world) {
  for (auto& e : Systems())
    if (e.first == &world) {
      LogWarning("A second VideoSystem for the same world; the newest one is used");
      e.second = this;
      world.AddSystem(this);
      return;
    }
  Systems().push_back({&world, this});
  world.AddSystem(this);
}

VideoSystem::~VideoSystem() {
  world_->RemoveSystem(this);
  // Matches on the system, not the world, so one that was replaced leaves its successor's entry in
  // place.
  std::erase_if(Systems(), [this](const auto& e) { return e.second == this; });
}

VideoSystem* VideoSystem::Of(const World& world) {
  for (auto& e : Systems())
    if (e.first == &world) return e.second;
  return nullptr;
}

size_t VideoSystem::PlayingCount() const {
  return static_cast<size_t>(std::count_if(players_.begin(), players_.end(), [](const auto& h) {
    const VideoPlayer* p = h.Get();
    return p && p->isPlaying();
  }));
}

void VideoSystem::Add(VideoPlayer& player) {
  Handle<VideoPlayer> h(&player);
  // A second Play must not add a second entry, or the player would advance twice per update.
  if (std::find(players_.begin(), players_.end(), h) == players_.end()) players_.push_back(h);
}

void VideoSystem::PostUpdate(World& world) {
  struct Notice {
    Handle<VideoPlayer> player;
    VideoPlayer::Note note;
    VideoError error;
  };
  // Handlers run after every player has moved: one may open, stop or destroy any player.
  std::vector<Notice> notices;
  const Time& t = world.time();
  for (const auto& h : players_) {
    VideoPlayer* p = h.Get();
    // A disabled player is passed over but keeps its place below, so it carries on once enabled.
    if (!p || !p->isPlaying() || !p->isActiveAndEnabled()) continue;
    double dt = p->clock == VideoClock::Scaled ? t.deltaTime : t.unscaledDeltaTime;
    // The error is copied now because an earlier handler may reopen the player and clear it.
    if (auto note = p->Advance(dt); note != VideoPlayer::Note::None)
      notices.push_back({h, note, p->error()});
  }
  // Done before the handlers run, so a player restarted by one is added again and stays.
  std::erase_if(players_, [](const auto& h) {
    const VideoPlayer* p = h.Get();
    return !p || !p->isPlaying();
  });
  for (const auto& n : notices) {
    VideoPlayer* p = n.player.Get();
    if (!p) continue;
    if (n.note == VideoPlayer::Note::Finished)
      p->finished.Invoke();
    else
      p->errorReceived.Invoke(n.error);
  }
}

}  // namespace engine

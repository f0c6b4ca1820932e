/*
 * Checks analytics calls, turns the accepted ones into JSON events and appends them as lines to a
 * file. An event method builds its record with NewEvent and hands it to Receive, which queues it
 * before Initialize and passes it to Deliver afterwards. Deliver serialises the event into
 * pending_, and Flush moves that buffer to disk: from the frame-end hook, when the buffer grows
 * large, at the end of Initialize and on destruction. Consent and custom dimensions are copied
 * into an event when it is made, so they must be set before the events they should mark.
 */
#include "mediation/sdk/SimAnalytics.h"

#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace VelmarGames::Zentabi::Sdk {
namespace {

constexpr const char* kLog = "Simulated analytics SDK: ";
constexpr size_t kFlushAt = 64 * 1024;  // bytes of pending lines that force a write
constexpr size_t kMaxQueued = 100000;   // events kept before Initialize

const char* StatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "Start";
    case ProgressionStatus::Complete:
      return "Complete";
    case ProgressionStatus::Fail:
      return "Fail";
  }
  return "Unknown";
}

const char* ActionName(AdAction a) {
  switch (a) {
    case AdAction::Clicked:
      return "Clicked";
    case AdAction::Show:
      return "Show";
    case AdAction::FailedShow:
      return "FailedShow";
    case AdAction::Loaded:
      return "Loaded";
  }
  return "Unknown";
}

}  // namespace

SimAnalytics::SimAnalytics(SdkClock& clock, AnalyticsProfile profile)
    : clock_(clock), profile_(std::move(profile)), group_(clock.NewGroup()) {
  ValidateAnalyticsProfile(profile_, "analytics");
  // The hook captures this, so it must be removed before the object goes.
  hook_ = clock_.AddFrameEndHook([this] { Flush(); });
}

SimAnalytics::~SimAnalytics() {
  // With the hook gone, the last Flush picks up lines delivered since the latest frame end, and it
  // needs the file, which is therefore closed last. Events still queued because Initialize never
  // ran are not written.
  clock_.RemoveFrameEndHook(hook_);
  clock_.CancelGroup(group_);
  Flush();
  if (file_) std::fclose(file_);
}

void SimAnalytics::ResetSettings() {
  // Indices handed out by AddPlatform stop being valid here. Consent, dimensions, the build target
  // and queued events are left as they are.
  platforms_.clear();
  basic_ = true;
  useAppBuild_ = false;
}

int SimAnalytics::AddPlatform(AnalyticsPlatform platform) {
  basic_ = false;
  platforms_.push_back({platform, {}, {}});
  // The index is the entry's position, 0 for the first, and is what SetPlatformKeys and
  // SetBuildTarget refer to.
  return static_cast<int>(platforms_.size()) - 1;
}

bool SimAnalytics::SetPlatformKeys(int index, const std::string& gameKey,
                                   const std::string& secretKey) {
  if (index < 0 || index >= static_cast<int>(platforms_.size())) {
    engine::LogWarning(std::string(kLog) + "no platform at index " + std::to_string(index) +
                       " to take keys");
    return false;
  }
  platforms_[index].gameKey = gameKey;
  platforms_[index].secretKey = secretKey;
  return true;
}

void SimAnalytics::SetCustomDimension(int slot, const std::string& value) {
  if (slot < 1 || slot > kCustomDimensionSlots) {
    engine::LogWarning(std::string(kLog) + "custom dimension slot " + std::to_string(slot) +
                       " is not 1.." + std::to_string(kCustomDimensionSlots));
    return;
  }
  // Slots count from 1 and the array from 0, so slot 1 lands in dimensions_[0]. The value stays
  // for later events; those already made keep the old one.
  dimensions_[slot - 1] = value;
}

void SimAnalytics::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  // Missing keys or a build target without an entry only cause a warning; events are delivered and
  // written all the same.
  bool keyed = buildTarget_ >= 0 && buildTarget_ < static_cast<int>(platforms_.size()) &&
               !platforms_[buildTarget_].gameKey.empty() &&
               !platforms_[buildTarget_].secretKey.empty();
  if (!keyed)
    engine::LogWarning(std::string(kLog) + "no game key and secret key for platform " +
                       std::to_string(buildTarget_) + "; events are kept locally only");
  // Queued events go straight to Deliver with the seq, time, consent and dimensions they were made
  // with; only the queued flag tells them from later ones.
  auto queued = std::move(queue_);
  queue_.clear();
  for (auto& e : queued)
    Deliver(std::move(e), true);
  Flush();
}

engine::json::Json SimAnalytics::NewEvent(const char* category) {
  engine::json::Json e = engine::json::Json::object();
  // The first event gets 1. The number is taken before Receive may refuse the event for a full
  // queue, so such a refusal leaves a gap in the sequence.
  e["seq"] = ++seq_;
  e["time"] = clock_.Now();
  // Stays null until SetConsent is first called, which keeps "not set" apart from a refusal,
  // stored as false.
  e["consent"] = consent_ ? engine::json::Json(*consent_) : engine::json::Json(nullptr);
  e["dimensions"] = {dimensions_[0], dimensions_[1], dimensions_[2]};
  e["category"] = category;
  return e;
}

bool SimAnalytics::Reject(const std::string& what) {
  ++rejected_;
  engine::LogWarning(std::string(kLog) + "event refused: " + what);
  return false;
}

void SimAnalytics::Receive(engine::json::Json event) {
  if (initialized_) {
    Deliver(std::move(event), false);
    return;
  }
  // Once 100000 events wait, the newcomer is refused and the older ones stay, so the start of the
  // session is what survives.
  if (queue_.size() >= kMaxQueued) {
    Reject("more than " + std::to_string(kMaxQueued) + " events before initialisation");
    return;
  }
  queue_.push_back(std::move(event));
}

void SimAnalytics::Deliver(engine::json::Json event, bool queued) {
  event["queued"] = queued;
  // An indent of -1 keeps the event on one line, as the file's format needs. The replace handler
  // puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
  std::string line = event.dump(-1, ' ', false, engine::json::Json::error_handler_t::replace);
  pending_ += line;
  pending_ += '\n';
  if (profile_.KeepEventsInMemory) lines_.push_back(std::move(line));
  // Bounds the buffer when a single frame makes many events: at 65536 bytes it is written without
  // waiting for the frame's end.
  if (pending_.size() >= kFlushAt) Flush();
}

void SimAnalytics::DesignEvent(const std::string& eventId) {
  if (eventId.empty()) {
    Reject("a design event without an id");
    return;
  }
  auto e = NewEvent("design");
  e["eventId"] = eventId;
  Receive(std::move(e));
}

std::optional<engine::json::Json> SimAnalytics::NewProgression(ProgressionStatus status,
                                                               const std::string& level1) {
  if (level1.empty()) {
    Reject("a progression event without a level");
    return std::nullopt;
  }
  auto e = NewEvent("progression");
  e["status"] = StatusName(status);
  // The numeric value goes in beside the name, so a status that StatusName reports as "Unknown"
  // can still be told apart.
  e["statusCode"] = static_cast<int32_t>(status);
  e["level1"] = level1;
  return e;
}

void SimAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& level1,
                                    int32_t score) {
  auto e = NewProgression(status, level1);
  if (!e) return;
  (*e)["score"] = score;
  Receive(std::move(*e));
}

void SimAnalytics::ProgressionEvent(ProgressionStatus status, const std::string& level1,
                                    const std::string& level2) {
  auto e = NewProgression(status, level1);
  if (!e) return;
  (*e)["level2"] = level2;
  Receive(std::move(*e));
}

void SimAnalytics::ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                                 const std::string& itemType, const std::string& itemId) {
  if (currency.empty()) {
    Reject("a resource event without a currency");
    return;
  }
  // JSON can express neither NaN nor infinity, so both are refused here. Zero and negative amounts
  // pass, whichever way the flow goes.
  if (!std::isfinite(amount)) {
    Reject("a resource event of " + currency + " whose amount is not a number");
    return;
  }
  auto e = NewEvent("resource");
  e["flow"] = flow == ResourceFlow::Source ? "Source" : "Sink";
  e["flowCode"] = static_cast<int32_t>(flow);
  e["currency"] = currency;
  e["amount"] = amount;
  e["itemType"] = itemType;
  e["itemId"] = itemId;
  Receive(std::move(e));
}

void SimAnalytics::AdEvent(AdAction action, AdType type, const std::string& adSdkName,
                           const std::string& placement) {
  auto e = NewEvent("ad");
  e["action"] = ActionName(action);
  e["actionCode"] = static_cast<int32_t>(action);
  e["adType"] = type == AdType::Video ? "Video" : "Unknown";
  e["adTypeCode"] = static_cast<int32_t>(type);
  e["adSdkName"] = adSdkName;
  e["placement"] = placement;
  Receive(std::move(e));
}

void SimAnalytics::RequestTrackingAuthorization(std::function<void(TrackingStatus)> onAnswer,
                                                Liveness alive) {
  auto status = static_cast<TrackingStatus>(profile_.TrackingAnswer);
  clock_.Schedule(profile_.TrackingLatency,
                  [onAnswer = std::move(onAnswer), alive = std::move(alive), status] {
                    // The token is locked when the answer falls due, not when it was asked for, so
                    // a caller that has gone by then gets no call. The lock is held until the
                    // callback returns.
                    auto keep = alive.lock();
                    if (keep && onAnswer) onAnswer(status);
                  },
                  {group_});
}

std::vector<engine::json::Json> SimAnalytics::Events() const {
  std::vector<engine::json::Json> out;
  out.reserve(lines_.size());
  // Parsing runs with exceptions off: a line that could not be parsed would give a discarded value
  // in its place, keeping indices in step with EventLines.
  for (const auto& l : lines_)
    out.push_back(engine::json::Json::parse(l, nullptr, false));
  return out;
}

std::filesystem::path SimAnalytics::EventsFilePath() const {
  // While a file is open this is the path it was opened at; otherwise it is worked out afresh, as
  // Flush does before opening.
  return file_ ? filePath_ : engine::PersistentDataPath() / profile_.EventsFile;
}

bool SimAnalytics::Flush() {
  if (pending_.empty()) return true;
  // Shared end of each failed step. The pending lines are dropped, so the buffer cannot grow while
  // the disk refuses writes, and closing the file makes the next Flush with lines to write open it
  // again. Only the first failure in a row is logged, though each one is counted.
  auto fail = [&](const std::string& why) {
    ++writeFailures_;
    if (!failing_)
      engine::LogError(std::string(kLog) + "cannot write events to '" + filePath_.string() +
                       "': " + why + "; they are kept in memory only");
    failing_ = true;
    pending_.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return false;
  };
  // Opened on the first write, not in the constructor, so a session without events creates no
  // file. Append mode keeps the lines of earlier sessions.
  if (!file_) {
    filePath_ = engine::PersistentDataPath() / profile_.EventsFile;
    if (auto r = engine::EnsureDirectory(filePath_.parent_path()); !r) return fail(r.error);
    file_ = std::fopen(filePath_.c_str(), "ab");
    if (!file_) return fail(std::strerror(errno));
  }
  size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
  // fwrite may only fill the stdio buffer; the fflush brings a failure to light now, while
  // pending_ still holds the lines.
  if (written != pending_.size() || std::fflush(file_) != 0) return fail(std::strerror(errno));
  pending_.clear();
  failing_ = false;
  return true;
}

}  // namespace VelmarGames::Zentabi::Sdk

/*
 * Runs the daily reward calendar: it gets a trusted time, decides from the saved claim time
 * whether a reward is due, and shows and pays it. InitDRS must run before StartDailyRewardCheck,
 * because it fills in the server addresses. The check asks the primary server, then the backup,
 * and ends in FinishCheck, which refreshes the tiles and opens a panel that was waiting for the
 * answer. rewardReady_ ties the parts together: IsRewardAvailable sets it, AddClaimRewardEvent
 * wires the buttons only while it is set, and ClaimReward clears it. The day and claim time live
 * in SaveData, with days counted from 1 while tiles and rewards are indexed from 0.
 */
#include "framework/dailyreward/DRSCore.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/random.h>
#include <engine/resources.h>
#include <engine/world.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/settings/PLXSettings.h"
#include "shared/SharedConstants.h"

namespace VelmarGames::Pellux::DailyRewards {
namespace chr = std::chrono;
namespace {

// Measures both limits: a claim opens one kDay after the last one, and the series starts over
// after two.
constexpr chr::hours kDay{24};
// A stored claim may lie this far after the trusted time now (servers disagree a little, and
// the older stored form may carry a European wall clock) before it counts as impossible.
constexpr chr::hours kFutureClaimTolerance{3};
constexpr size_t kShownTextLimit = 64;

void Warn(const std::string& message) {
  engine::LogWarning("DRS: " + message);
}

// Texts from servers and save files are shown shortened and without control characters.
std::string Shown(std::string_view text) {
  std::string out;
  // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 letters, would be
  // negative and turn into question marks.
  for (char c : text.substr(0, kShownTextLimit))
    out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  if (text.size() > kShownTextLimit) out += "...";
  return out;
}

engine::Transform* Resolve(engine::Component& from, const std::string& path, const char* what) {
  // An empty path means the reference is not used and passes silently; a path that leads nowhere
  // is worth a warning.
  if (path.empty()) return nullptr;
  engine::Transform* t = engine::ui::FindRelative(from.transform(), path);
  if (!t) Warn(std::string(what) + " \"" + path + "\" not found under " + from.name());
  return t;
}

engine::Handle<engine::GameObject> ResolveObject(engine::Component& from, const std::string& path,
                                                 const char* what) {
  engine::Transform* t = Resolve(from, path, what);
  return t ? &t->gameObject() : nullptr;
}

template <class T>
engine::Handle<T> ResolveComponent(engine::Component& from, const std::string& path,
                                   const char* what) {
  engine::Transform* t = Resolve(from, path, what);
  if (!t) return {};
  T* c = t->gameObject().GetComponent<T>();
  if (!c) Warn(std::string(what) + " \"" + path + "\" lacks its component");
  return c;
}

void SetActive(const engine::Handle<engine::GameObject>& o, bool active) {
  if (auto* g = o.Get()) g->SetActive(active);
}
template <class T>
void SetObjectActive(const engine::Handle<T>& c, bool active) {
  if (auto* p = c.Get()) p->gameObject().SetActive(active);
}
void SetInteractable(const engine::Handle<engine::ui::Button>& b, bool on) {
  if (auto* p = b.Get()) p->interactable = on;
}

// The scenes in which FinishCheck may open the panel by itself.
bool IsRewardScene(std::string_view name) {
  return name == "MainMenu" || name == "GamePlay";
}

// The query value of `key` in a URL, undecoded ("Europe/Amsterdam" needs no decoding).
std::string QueryValue(std::string_view url, std::string_view key) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = url.substr(q + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    // The character after the key must be '=', so a search for "timeZone" does not match
    // "timeZoneId=5". Checking the length first keeps that index inside the pair.
    if (pair.size() > key.size() && pair.starts_with(key) && pair[key.size()] == '=')
      return std::string(pair.substr(key.size() + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

std::string BackendBase() {
  const auto& url = PLXSettings::Instance().BackendURL;
  std::string base = url && !url->empty() ? *url : Shared::SharedConstants::CORE_URL;
  // Trailing slashes are removed because the time paths are appended directly to this base.
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  return base;
}

}  // namespace

// ---------------------------------------------------------------- tiles and reminders

void RewardTile::Awake() {
  ResolveReferences();
}

// Also called by InitTile: tiles built under the hidden panel have not woken yet.
void RewardTile::ResolveReferences() {
  // Fills only empty references, so it can run repeatedly and keeps those assigned from code.
  if (!icon) icon = ResolveComponent<engine::ui::Image>(*this, paths_.icon, "tile icon");
  if (!title) title = ResolveComponent<engine::ui::Text>(*this, paths_.title, "tile title");
  if (!day) day = ResolveComponent<engine::ui::Text>(*this, paths_.day, "tile day");
  if (!claimedObj) claimedObj = ResolveObject(*this, paths_.claimed, "tile claimedObj");
  if (!currentObj) currentObj = ResolveObject(*this, paths_.current, "tile currentObj");
  if (!claimHeader) claimHeader = ResolveObject(*this, paths_.header, "tile claimHeader");
  if (!button) button = GetComponent<engine::ui::Button>();
}

void RewardTile::InitTile(const std::string& iconPath, const std::string& titleText, int dayNumber,
                          RewardState state, const DRSCore& core) {
  ResolveReferences();
  gameObject().SetName(titleText);
  SetActive(currentObj, false);
  SetActive(claimedObj, false);
  SetActive(claimHeader, false);
  // The tile's whole state is set here, so a claim wired before is dropped with it.
  if (auto* b = button.Get()) {
    b->interactable = false;
    b->onClick.Clear();
  }
  // Lets AddClaimRewardEvent wire this tile again. Left at true, the tile would have lost its
  // handler above and never get a new one.
  eventAdded = false;
  if (auto* d = day.Get()) d->text = "Day " + std::to_string(dayNumber);
  engine::ui::Image* image = icon.Get();
  engine::ui::Text* label = title.Get();
  if (state != RewardState::Locked) {
    if (image) image->sprite = iconPath;
    if (label) label->text = titleText;
  }
  switch (state) {
    case RewardState::Claimed:
      SetActive(claimedObj, true);
      break;
    case RewardState::Available:
      // The same tile may have been blacked out while it was locked, so the tint is put back to
      // white.
      if (image) image->color = engine::ui::Color{1, 1, 1, 1};
      SetActive(currentObj, true);
      break;
    case RewardState::Locked:
      if (image) image->sprite = core.showDummyRewardImage ? core.dummyRewardIcon : iconPath;
      if (core.showNextRewardSprite) {
        if (image) image->color = engine::ui::Color{1, 1, 1, 1};
        if (label) label->text = titleText;
      } else {
        // A black tint hides the picture, and the title says "Locked" instead of naming the
        // reward.
        if (image) image->color = engine::ui::Color{0, 0, 0, 1};
        if (label) label->text = "Locked";
      }
      SetActive(claimedObj, false);
      break;
  }
}

// Picks one of the reminder texts at random and keeps it with `time`, the seconds until the next
// reward as ClaimReward passes them. With no texts it returns nothing, and last_ keeps its earlier
// value.
std::optional<DRSNotification::Scheduled> DRSNotification::ScheduleNotification(int64_t time) {
  if (notificationTxt.empty()) {
    Warn("DRSNotification has no reminder texts; no reminder is prepared");
    return std::nullopt;
  }
  int index = engine::Random::Range(0, static_cast<int>(notificationTxt.size()));
  last_ = Scheduled{notificationTxt[static_cast<size_t>(index)], time};
  return last_;
}

// ---------------------------------------------------------------- set-up

void DRSCore::Awake() {
  rewardsParent = ResolveObject(*this, paths_.rewardsParent, "rewardsParent");
  // Without a path the sound source is looked for on this object itself.
  aSource = paths_.source.empty()
                ? GetComponent<engine::AudioSource>()
                : ResolveComponent<engine::AudioSource>(*this, paths_.source, "aSource");
  checkInternetPanel = ResolveObject(*this, paths_.internetPanel, "checkInternetPanel");
  rewardPanel = ResolveObject(*this, paths_.rewardPanel, "rewardPanel");
  waitPanel = ResolveObject(*this, paths_.waitPanel, "waitPanel");
  closeInternetBtn =
      ResolveComponent<engine::ui::Button>(*this, paths_.closeInternet, "closeInternetBtn");
  retryInternetBtn =
      ResolveComponent<engine::ui::Button>(*this, paths_.retryInternet, "retryInternetBtn");
  rewardCloseBtn =
      ResolveComponent<engine::ui::Button>(*this, paths_.rewardClose, "rewardCloseBtn");
  quickClaimBtn = ResolveComponent<engine::ui::Button>(*this, paths_.quickClaim, "quickClaimBtn");
  timerTxt = ResolveComponent<engine::ui::Text>(*this, paths_.timer, "timerTxt");
}

void DRSCore::OnDestroy() {
  request_.reset();  // cancels a transfer under way; its answer is never read
}

void DRSCore::InitDRS() {
  SetActive(checkInternetPanel, false);
  SetActive(rewardPanel, false);
  SetActive(waitPanel, false);
  SetObjectActive(rewardCloseBtn, false);
  SetObjectActive(timerTxt, false);

  // The scroll view holds the tiles' container in its viewport. It has no scrollbar to show.
  engine::Transform* viewport = rewardsParent ? rewardsParent->transform().parent() : nullptr;
  engine::Transform* view = viewport ? viewport->parent() : nullptr;
  if (auto* scroll = view ? view->gameObject().GetComponent<engine::ui::ScrollRect>() : nullptr) {
    // Portrait layouts scroll up and down, landscape ones sideways; enableScroll false blocks
    // both.
    bool portrait = orientation == Shared::Orientation::Portrait;
    scroll->vertical = portrait && enableScroll;
    scroll->horizontal = !portrait && enableScroll;
  }

  // The handlers hold a handle instead of `this`, so a click that arrives after this component is
  // destroyed does nothing.
  engine::Handle<DRSCore> self(this);
  if (auto* b = rewardCloseBtn.Get()) {
    // Clearing before subscribing keeps a repeated InitDRS from running the same handler twice per
    // click.
    b->onClick.Clear();
    b->onClick.Subscribe([self] {
      if (auto* s = self.Get()) {
        s->ShowRewardPanel(false, false, false);
        s->PlaySound(DRSSFX::Button);
      }
    });
  }
  if (auto* b = quickClaimBtn.Get()) {
    b->onClick.Clear();
    b->onClick.Subscribe([self] {
      if (auto* s = self.Get()) s->QuickClaim();
    });
  }
  // With local time no server is asked, so the connection panel's buttons need no handlers.
  if (!useLocalTime && (enableInternetCheck || internetIsMust)) {
    if (internetIsMust) {
      // Where a connection is required, the player can only retry; the panel offers no way to
      // dismiss it.
      SetObjectActive(closeInternetBtn, false);
    } else if (auto* b = closeInternetBtn.Get()) {
      b->onClick.Clear();
      b->onClick.Subscribe([self] {
        if (auto* s = self.Get()) {
          SetActive(s->checkInternetPanel, false);
          s->PlaySound(DRSSFX::Button);
        }
      });
    }
    if (auto* b = retryInternetBtn.Get()) {
      b->onClick.Clear();
      b->onClick.Subscribe([self] {
        if (auto* s = self.Get()) {
          // DailyRewardCheck hides this panel again once its first request has been answered or
          // has failed.
          SetActive(s->waitPanel, true);
          SetActive(s->checkInternetPanel, false);
          s->PlaySound(DRSSFX::Button);
          s->StartDailyRewardCheck(false);
        }
      });
    }
  }

  // The addresses are deployment settings; the backend serves both paths for local play.
  const PLXSettings& settings = PLXSettings::Instance();
  // An address set on the component wins, then the one in the settings, then the backend's own
  // path. With none of them the address stays empty and the check counts as failed without sending
  // anything.
  if (timeURL.empty()) timeURL = settings.TimeServerURL;
  if (backupTimeURL.empty()) backupTimeURL = settings.BackupTimeServerURL;
  std::string base = BackendBase();
  if (timeURL.empty() && !base.empty()) timeURL = base + kTimePath;
  if (backupTimeURL.empty() && !base.empty()) backupTimeURL = base + kBackupTimePath;
  // NaN passes both range comparisons, so it needs the isfinite test.
  if (!std::isfinite(requestTimeoutSeconds) || requestTimeoutSeconds <= 0 ||
      requestTimeoutSeconds > 3600) {
    Warn("requestTimeoutSeconds " + std::to_string(requestTimeoutSeconds) +
         " is out of range; 10 s are used");
    requestTimeoutSeconds = 10;
  }
  WrapRewardDay();
}

void DRSCore::WrapRewardDay() {
  SaveData* s = SaveData::Instance.get();
  int64_t count = TotalRewarCount();
  if (!s || count == 0 || (s->RewardDay >= 1 && s->RewardDay <= count)) return;
  // Shifts to a 0-based day, wraps it and shifts back. In a calendar of 7 days, 8 becomes 1 and 0
  // becomes 7. The second "+ count" is needed because % keeps the sign in C++: -1 % 7 is -1, not
  // 6. The 64-bit type keeps the subtraction from overflowing at the lowest 32-bit day.
  int64_t wrapped = ((int64_t{s->RewardDay} - 1) % count + count) % count + 1;
  Warn("the saved RewardDay " + std::to_string(s->RewardDay) + " is outside the calendar of " +
       std::to_string(count) + " days; day " + std::to_string(wrapped) + " is used");
  s->RewardDay = static_cast<int32_t>(wrapped);
  PLX_SaveSystem::SaveProgress();
}

// ---------------------------------------------------------------- time check

void DRSCore::StartDailyRewardCheck(bool backupCall) {
  // Only one check runs at a time. Both the coroutine and its request are dropped, so a late
  // answer to the old check cannot set the time.
  if (checkRoutine_ != 0) StopCoroutine(checkRoutine_);
  request_.reset();
  checkRoutine_ = StartCoroutine(DailyRewardCheck(backupCall));
}

void DRSCore::SetTrustedTime(DateTime utc) {
  serverTime = utc;
  timeKnown_ = true;
  // Paired with serverTime: CurrentServerTime adds the real time passed since this moment, so the
  // two must be set together.
  fetchedAtRealtime_ = world().time().realtimeSinceStartup;
}

// The device's calendar clock is not read here. A time fetched as 12:00:00 reads 12:01:30 after
// 90.7 s, since fractions are cut off. Until a time is known, serverTime is returned unchanged.
DateTime DRSCore::CurrentServerTime() const {
  if (!timeKnown_) return serverTime;
  double elapsed = world().time().realtimeSinceStartup - fetchedAtRealtime_;
  return serverTime + chr::seconds{static_cast<int64_t>(std::max(0.0, elapsed))};
}

// The primary server sends a bare date-time, the backup a JSON document holding one. Failed means
// the transfer itself went wrong, Unreadable that something arrived but could not be used. Only a
// Time answer changes the trusted time; the others leave an earlier one in place.
DRSCore::Answer DRSCore::ReadAnswer(const engine::WebRequest& request, bool backupCall) {
  if (request.result() != engine::WebResult::Success) return Answer::Failed;
  std::string text = request.text();
  WebTime web;
  if (backupCall) {
    auto r = engine::json::Parse(text, web);
    if (!r) {
      Warn("the backup time answer is not a time document (" + r.error + "): " + Shown(text));
      return Answer::Unreadable;
    }
    text = web.dateTime;
  }
  std::optional<WallTime> parsed = ParseDateTime(text);
  if (!parsed) {
    Warn("the time answer \"" + Shown(text) + "\" is not a date-time");
    return Answer::Unreadable;
  }
  // An offset written in the date-time itself comes first, then the backup's utcOffsetMinutes,
  // then its zone name or the one in the request's URL, and UTC last. A backup answer of 14:00
  // with 120 minutes is 12:00 UTC.
  chr::minutes offset{0};  // the primary server answers in UTC
  if (parsed->offset) {
    offset = *parsed->offset;
  } else if (backupCall) {
    std::string zone =
        web.timeZone.empty() ? QueryValue(request.def().url, "timeZone") : web.timeZone;
    // Offsets beyond 18 hours (1080 minutes) are ignored, and the zone name is tried instead.
    if (web.utcOffsetMinutes && std::abs(*web.utcOffsetMinutes) <= 18 * 60) {
      offset = chr::minutes{*web.utcOffsetMinutes};
    } else if (auto z = ZoneOffsetForLocal(zone, parsed->wall)) {
      offset = *z;
    } else {
      Warn("the backup time answer names no known zone (\"" + Shown(zone) + "\"); read as UTC");
    }
  }
  DateTime utc = parsed->Utc(offset);
  // Checked before the time is accepted, because a wildly wrong time would reset the series or
  // rewrite the stored claim.
  if (!IsPlausibleServerTime(utc)) {
    Warn("the time answer " + FormatIsoUtc(utc) + " cannot be the present; it is not used");
    return Answer::Unreadable;
  }
  SetTrustedTime(utc);
  return Answer::Time;
}

// One pass asks one server. A failed primary pass awaits a second pass for the backup, and that
// inner pass finishes the check.
engine::Routine DRSCore::DailyRewardCheck(bool backupCall) {
  if (useLocalTime) {
    SetTrustedTime(chr::floor<chr::seconds>(chr::system_clock::now()));
    IsRewardAvailable();
    FinishCheck();
    co_return;
  }
  const std::string url = backupCall ? backupTimeURL : timeURL;
  lastUrl_ = url;
  Answer answer = Answer::Failed;
  std::string error = "no time server address is set";
  if (!url.empty()) {
    auto request = engine::WebRequest::Get(url);
    request->SetTimeout(requestTimeoutSeconds);
    // Kept in the member as well, so OnDestroy or a newer check can cancel the transfer while this
    // routine waits.
    request_ = request;
    request->Send(world());
    co_await request->Wait();
    answer = ReadAnswer(*request, backupCall);
    error = answer == Answer::Unreadable ? "the answer is not a date-time" : request->error();
    request_.reset();
  }
  SetActive(waitPanel, false);
  if (answer == Answer::Time) {
    IsRewardAvailable();
  } else if (!backupCall) {
    engine::LogWarning(" Error Connecting To Web Server. Rerouting: " + error);
    co_await DailyRewardCheck(true);
    // The inner pass has already called FinishCheck; going on would refresh the tiles and try the
    // start-up panel a second time.
    co_return;
  } else {
    Warn("the backup time server failed too: " + error);
    NoInternet();
  }
  // Reached after a failure too. timeFetchComplete then says the attempt is over, while timeKnown_
  // says whether a time was ever obtained.
  FinishCheck();
}

void DRSCore::NoInternet() {
  if (internetIsMust || enableInternetCheck)
    SetActive(checkInternetPanel, true);
  else
    engine::LogWarning("No Internet. Skipped Reward Till App Restart. DRS open button disabled");
}

void DRSCore::FinishCheck() {
  InitRewardsUI(false);
  timeFetchComplete = true;
  // The flag above must be set before ShowRewardPanel runs, since CanDecide would otherwise only
  // note the request again.
  checkRoutine_ = 0;
  // In another scene the request stays pending and is looked at again when a later check finishes.
  if (pendingStartupShow_ && IsRewardScene(world().GetActiveScene().name)) {
    pendingStartupShow_ = false;
    ShowRewardPanel(true, true, false);
  }
}

// ---------------------------------------------------------------- availability

std::optional<DateTime> DRSCore::StoredClaimTime() {
  SaveData* s = SaveData::Instance.get();
  if (!s || s->DailyRewardClaimTime.empty()) return std::nullopt;
  const std::string text = s->DailyRewardClaimTime;
  if (auto t = ParseIsoUtc(text)) return t;
  if (auto t = ParseLegacyClaimTime(text)) {
    s->DailyRewardClaimTime = FormatIsoUtc(*t);
    engine::LogInfo("DRS: the claim time \"" + Shown(text) + "\" is stored again as \"" +
                    s->DailyRewardClaimTime + "\"");
    PLX_SaveSystem::SaveProgress();
    return t;
  }
  // Treating it as "never claimed" would grant again at every start; counting from now never
  // grants twice.
  Warn("the stored claim time \"" + Shown(text) +
       "\" cannot be read; the next reward is counted from now");
  if (!timeKnown_) return std::nullopt;
  DateTime now = CurrentServerTime();
  s->DailyRewardClaimTime = FormatIsoUtc(now);
  PLX_SaveSystem::SaveProgress();
  return now;
}

// Decides from the hours since the last claim. After a claim on Monday at 10:00, nothing is due
// before Tuesday 10:00; from then until Wednesday 10:00 the saved day is due; from Wednesday 10:00
// the series restarts at day 1. A true result also sets rewardReady_, while a false one does not
// clear it.
bool DRSCore::IsRewardAvailable() {
  SaveData* s = SaveData::Instance.get();
  if (!s) {
    Warn("no saved progress to judge the reward by");
    return false;
  }
  // Without a server's answer the claim time would be the minimum date-time, and the next
  // answer would then reset and grant again: nothing is claimable until a time is known.
  if (!timeKnown_) {
    engine::LogInfo("Reward Not Available");
    return false;
  }
  // Never claimed, or just reset: the saved day is due without any waiting.
  if (s->DailyRewardClaimTime.empty()) {
    rewardReady_ = true;
    return true;
  }
  std::optional<DateTime> claim = StoredClaimTime();
  if (!claim) {
    engine::LogInfo("Reward Not Available");
    return false;
  }
  DateTime now = CurrentServerTime();
  // A claim 2 hours ahead is within the tolerance and simply waits, as its elapsed time is
  // negative. One 4 hours ahead is replaced by the present, so a far-off date cannot block rewards
  // for longer than a day.
  if (*claim > now + kFutureClaimTolerance) {
    Warn("the stored claim time " + FormatIsoUtc(*claim) + " lies after the server time " +
         FormatIsoUtc(now) + "; the next reward is counted from now");
    s->DailyRewardClaimTime = FormatIsoUtc(now);
    PLX_SaveSystem::SaveProgress();
    engine::LogInfo("Reward Not Available");
    return false;
  }
  auto since = now - *claim;
  if (since < kDay) {
    engine::LogInfo("Reward Not Available");
    return false;
  }
  if (since < 2 * kDay) {
    engine::LogInfo("Reward Available");
    rewardReady_ = true;
    return true;
  }
  engine::LogInfo("Reward Reset To Day 1!");
  rewardReady_ = true;
  // With the claim time empty, later calls stop at the "never claimed" case, so the reward stays
  // due until it is taken and the reset does not repeat.
  s->DailyRewardClaimTime.clear();
  s->RewardDay = 1;
  PLX_SaveSystem::SaveProgress();
  return true;
}

// Seconds until 24 hours after the stored claim: claimed at 10:00 and asked at 15:00, that is 19
// hours or 68400. Zero or less means no waiting, which also covers missing progress, an unknown
// time and an unreadable claim. Unlike StoredClaimTime, it reads the older form without rewriting
// it.
int64_t DRSCore::NextRewardInterval(bool claimScenerio) const {
  // The stored claim already holds the time elapsed since the fetch, so both scenarios count
  // from the trusted time now.
  (void)claimScenerio;
  const SaveData* s = SaveData::Instance.get();
  if (!s || !timeKnown_) return 0;
  std::optional<DateTime> claim = ParseIsoUtc(s->DailyRewardClaimTime);
  if (!claim) claim = ParseLegacyClaimTime(s->DailyRewardClaimTime);
  if (!claim) return 0;
  return (*claim + kDay - CurrentServerTime()).count();
}

// ---------------------------------------------------------------- tiles

RewardTile* DRSCore::CurrentTile() const {
  const SaveData* s = SaveData::Instance.get();
  if (!s || s->RewardDay < 1 || static_cast<size_t>(s->RewardDay) > tiles_.size()) return nullptr;
  return tiles_[static_cast<size_t>(s->RewardDay - 1)].Get();
}

void DRSCore::InitRewardsUI(bool reset) {
  (void)reset;  // the tiles are built once; later calls refresh them in place
  WrapRewardDay();
  const SaveData* s = SaveData::Instance.get();
  int32_t rewardDay = s ? s->RewardDay : 1;
  // One destroyed tile, or a list whose length has changed, causes a full rebuild, because tile i
  // must belong to reward i.
  bool built = tiles_.size() == dailyRewardList.size() &&
               std::all_of(tiles_.begin(), tiles_.end(), [](auto& t) { return t.IsAlive(); });
  if (!built) {
    for (auto& t : tiles_)
      if (auto* tile = t.Get()) world().Destroy(&tile->gameObject());
    tiles_.clear();
    engine::GameObject* parent = rewardsParent.Get();
    if (!parent) {
      if (!dailyRewardList.empty()) Warn("no rewardsParent; the reward tiles are not built");
      return;
    }
    auto templateJson = engine::Resources::LoadJson(rewardTileTemplate, true);
    if (!templateJson) {
      Warn("no reward tile template \"" + rewardTileTemplate + "\"");
      return;
    }
    for (size_t i = 0; i < dailyRewardList.size(); ++i) {
      engine::GameObject* o = engine::Instantiate(world(), *templateJson, parent);
      RewardTile* tile = o ? o->GetComponent<RewardTile>() : nullptr;
      if (o && !tile) tile = o->AddComponent<RewardTile>();
      // A tile that fails to instantiate ends the build. The shorter list no longer matches the
      // rewards, so the next call tries again from the start.
      if (!tile) break;
      tiles_.emplace_back(tile);
    }
  }
  for (size_t i = 0; i < tiles_.size(); ++i) {
    RewardTile* tile = tiles_[i].Get();
    if (!tile) continue;
    int64_t day = static_cast<int64_t>(i);
    // With RewardDay 3, indices 0 and 1 are Claimed, 2 is Available and 3 onwards Locked.
    // Available marks only the current day; whether it can be taken yet depends on rewardReady_.
    RewardState state = day >= rewardDay      ? RewardState::Locked
                        : day + 1 < rewardDay ? RewardState::Claimed
                                              : RewardState::Available;
    const DRSData& data = dailyRewardList[i];
    tile->InitTile(data.icon, data.name, static_cast<int>(i + 1), state, *this);
  }
}

// Gives the current tile and the quick-claim button the same action. eventAdded keeps repeated
// panel openings from wiring it again. InitTile removes the wiring, so this has to run after a
// refresh, not before.
void DRSCore::AddClaimRewardEvent() {
  RewardTile* tile = CurrentTile();
  if (!tile || tile->eventAdded || !rewardReady_) return;
  engine::Handle<DRSCore> self(this);
  engine::Handle<RewardTile> target(tile);
  auto claim = [self, target] {
    DRSCore* s = self.Get();
    RewardTile* t = target.Get();
    if (s && t) s->ClaimTile(*t);
  };
  quickClaimAction = claim;
  if (auto* b = tile->button.Get()) {
    b->onClick.Clear();
    b->onClick.Subscribe(claim);
    b->interactable = true;
  }
  SetActive(tile->claimHeader, true);
  tile->eventAdded = true;
}

void DRSCore::ClaimTile(RewardTile& tile) {
  // Disabled before the claim runs, so the tile takes no further click while the reward's actions
  // are carried out.
  SetInteractable(tile.button, false);
  const SaveData* s = SaveData::Instance.get();
  bool claimed = s && ClaimReward(s->RewardDay);
  if (auto* b = tile.button.Get()) b->onClick.Clear();
  // A refused claim leaves the tile's look as it was; only a paid one is marked as claimed.
  if (claimed) {
    SetActive(tile.claimedObj, true);
    SetActive(tile.currentObj, false);
    SetActive(tile.claimHeader, false);
  }
  tile.eventAdded = false;
  PlaySound(DRSSFX::Button);
}

// ---------------------------------------------------------------- panel and claim

bool DRSCore::CanDecide(bool activate, bool onAppStartup) {
  if (timeFetchComplete && timeKnown_) return true;
  engine::LogInfo("Reward Being Determined");
  if (!timeFetchComplete) {
    if (activate && onAppStartup) pendingStartupShow_ = true;
  } else if (activate && !onAppStartup && !useLocalTime &&
             (enableInternetCheck || internetIsMust)) {
    SetActive(checkInternetPanel, true);  // offers the retry
  }
  return false;
}

// A reward that is due hides the timer and the close button and enables the quick claim; otherwise
// the reverse.
void DRSCore::SetRewardPanelControls(bool ready) {
  SetObjectActive(timerTxt, !ready);
  SetObjectActive(rewardCloseBtn, !ready);
  SetInteractable(quickClaimBtn, ready);
}

// Opens or closes the panel. A reward already marked as due is not judged again; otherwise
// IsRewardAvailable decides on opening. At start-up the panel appears only when there is something
// to claim, whereas an opening by the player also shows the countdown.
void DRSCore::ShowRewardPanel(bool activate, bool onAppStartup, bool ignoreDestroy) {
  if (!CanDecide(activate, onAppStartup)) return;
  auto leave = [&] {
    StopCountdown();
    if (destroyDRSAfterClaim && !ignoreDestroy) {
      engine::LogInfo("Hide DRS Show Button if Any or Disable Destroy After Claim");
      DestroyDRS();
    }
  };
  // Closing with nothing due needs no new decision. This branch also means that the later ones
  // that judge availability or start the countdown are reached only when opening.
  if (!activate && !rewardReady_) {
    leave();
  } else if (rewardReady_) {
    AddClaimRewardEvent();
    StopCountdown();
    SetRewardPanelControls(true);
    if (!activate) leave();
  } else if (IsRewardAvailable()) {
    AddClaimRewardEvent();
    StopCountdown();
    SetRewardPanelControls(true);
  } else if (!onAppStartup) {
    StopCountdown();
    timerRoutine = StartCoroutine(WaitTimer(false));
    SetObjectActive(rewardCloseBtn, true);
    SetInteractable(quickClaimBtn, false);
  }
  if (onAppStartup && activate && !rewardReady_) return;
  SetActive(rewardPanel, activate);
}

bool DRSCore::ClaimReward(int32_t day) {
  SaveData* s = SaveData::Instance.get();
  if (!s) {
    Warn("ClaimReward without saved progress");
    return false;
  }
  // Readiness is the one gate: the tile, the quick claim and game code all pass through here.
  if (!rewardReady_ || !timeKnown_) {
    Warn("ClaimReward(" + std::to_string(day) + ") while no reward is ready; nothing is given");
    return false;
  }
  if (day < 1 || day > TotalRewarCount()) {
    Warn("ClaimReward(" + std::to_string(day) + ") is outside the calendar of " +
         std::to_string(TotalRewarCount()) + " days");
    return false;
  }
  DRSData& entry = dailyRewardList[static_cast<size_t>(day - 1)];
  if (entry.type == DailyRewardType::Coins) SaveData::AddCoins(entry.amount);
  // Cleared before the custom actions run, so an action that calls ClaimReward again is turned
  // away.
  rewardReady_ = false;
  if (customRewardAction) customRewardAction();
  entry.customAction.Invoke();
  PlaySound(DRSSFX::Claim);
  // The sum is formed in 64 bits and capped, so the highest 32-bit day cannot overflow.
  s->RewardDay = static_cast<int32_t>(
      std::min<int64_t>(int64_t{s->RewardDay} + 1, std::numeric_limits<int32_t>::max()));
  // Must be stored before the reminder and the countdown below, since both work out their seconds
  // from this text.
  s->DailyRewardClaimTime = FormatIsoUtc(CurrentServerTime());
  SetInteractable(quickClaimBtn, false);
  if (scheduleNotfication) {
    int64_t seconds = NextRewardInterval(true);
    if (DRSNotification* n = DRSNotification::Instance()) n->ScheduleNotification(seconds);
    engine::LogInfo("Notification scheduled For Seconds: " + std::to_string(seconds));
  }
  StopCountdown();
  timerRoutine = StartCoroutine(WaitTimer(true));
  // After claiming day 3 of 7, RewardDay is 4 and the tile at index 3 becomes the current one.
  // After day 7 it is 8, beyond the calendar, so the series returns to day 1; the tiles keep their
  // look until the next refresh.
  if (s->RewardDay - 1 < TotalRewarCount()) {
    size_t next = static_cast<size_t>(s->RewardDay - 1);
    if (next < tiles_.size())
      if (RewardTile* tile = tiles_[next].Get())
        tile->InitTile(dailyRewardList[next].icon, dailyRewardList[next].name, s->RewardDay,
                       RewardState::Available, *this);
  } else {
    s->RewardDay = 1;
  }
  SetObjectActive(rewardCloseBtn, true);
  // Saved after the day has wrapped, so the file does not end up with day 8 of 7.
  PLX_SaveSystem::SaveProgress();
  return true;
}

void DRSCore::QuickClaim() {
  if (quickClaimAction) {
    // Moved out before it is called: the claim may lead to a new quickClaimAction, and replacing
    // the member while it runs would destroy the closure in use.
    auto action = std::move(quickClaimAction);
    quickClaimAction = nullptr;
    action();
  }
  SetInteractable(quickClaimBtn, false);
}

void DRSCore::StopCountdown() {
  if (timerRoutine != 0) StopCoroutine(timerRoutine);
  // Zero stands for "no countdown", so calling this twice in a row does no harm.
  timerRoutine = 0;
}

engine::Routine DRSCore::WaitTimer(bool claimScenerio) {
  int64_t t = NextRewardInterval(claimScenerio);
  SetObjectActive(timerTxt, true);
  for (;;) {
    if (t <= 0) {
      // Refreshing resets every tile, so the claim is wired after it.
      InitRewardsUI(true);
      AddClaimRewardEvent();
      SetObjectActive(timerTxt, false);
      co_return;
    }
    // Lowered before it is shown, so with 3600 seconds left the first text reads 3599.
    t -= 1;
    if (auto* label = timerTxt.Get()) label->text = "Reward Available In: " + FormatCountdown(t);
    co_await engine::WaitForSecondsRealtime{1};
  }
}

void DRSCore::PlaySound(DRSSFX sfx) {
  const std::string& path = sfx == DRSSFX::Claim ? claimSFX : buttonSFX;
  engine::AudioSource* source = aSource.Get();
  if (path.empty() || !source) return;
  auto clip = engine::AudioClip::Load(path);
  if (!clip) {
    // One flag serves both sounds: after the first failed load, further ones stay silent in the
    // log.
    if (!badClipLogged_) Warn("the sound \"" + path + "\" cannot be loaded");
    badClipLogged_ = true;
    return;
  }
  source->PlayOneShot(std::move(clip));
}

// Destroys the whole object this component sits on, not just the component, which also triggers
// OnDestroy and cancels a transfer still under way.
void DRSCore::DestroyDRS() {
  world().Destroy(&gameObject());
}

}  // namespace VelmarGames::Pellux::DailyRewards

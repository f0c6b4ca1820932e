#pragma once
// The daily reward calendar: one reward per day on a ladder of days, claimable 24 hours after
// the previous claim, back to day 1 after a gap of 48 hours. The time comes from a time server
// (primary, then backup), so the device clock cannot unlock rewards. State lives in the saved
// progress (SaveData::RewardDay, SaveData::DailyRewardClaimTime, the latter ISO-8601 UTC).
//
// DRSCore is the logic and the panel; DailyRewardSystem (DailyRewardSystem.h) is the persistent
// component the game places. Scene references are paths relative to the component's object.
#include <engine/audio.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/net.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/dailyreward/DRSTime.h"
#include "shared/Records.h"
#include "shared/Singleton.h"

namespace VelmarGames::Pellux::DailyRewards {

enum class DailyRewardType : int32_t { Coins = 0, Collectible = 1 };
enum class RewardState : int32_t { Locked = 0, Available = 1, Claimed = 2 };
enum class DRSSFX : int32_t { Button = 0, Claim = 1 };

struct DRSData {
  std::string name;
  DailyRewardType type = DailyRewardType::Coins;
  std::string icon;  // resource path of the image
  int32_t amount = 0;
  engine::Event<> customAction;  // raised on claim; listeners are added by game code

  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("type", type);
    v("icon", icon);
    v("amount", amount);
  }
};

/// The backup time server's answer.
struct WebTime {
  std::string dateTime;
  std::optional<int32_t> utcOffsetMinutes;  // when the server states it
  std::string timeZone;

  template <class V>
  void Fields(V& v) {
    v("dateTime", dateTime);
    v("utcOffsetMinutes", utcOffsetMinutes);
    v("timeZone", timeZone);
  }
};

struct NotificationTxt {
  std::string title;
  std::string description;

  template <class V>
  void Fields(V& v) {
    v("title", title);
    v("description", description);
  }
};

class DRSCore;

/// One day's tile in the panel.
class RewardTile : public engine::Component {
 public:
  engine::Handle<engine::ui::Image> icon;
  engine::Handle<engine::ui::Text> title, day;
  engine::Handle<engine::GameObject> claimedObj, currentObj, claimHeader;
  engine::Handle<engine::ui::Button> button;
  bool eventAdded = false;

  void Awake() override;
  void ResolveReferences();
  void InitTile(const std::string& iconPath, const std::string& titleText, int dayNumber,
                RewardState state, const DRSCore& core);

  template <class V>
  void Fields(V& v) {
    v("icon", paths_.icon);
    v("title", paths_.title);
    v("day", paths_.day);
    v("claimedObj", paths_.claimed);
    v("currentObj", paths_.current);
    v("claimHeader", paths_.header);
  }

 private:
  struct Paths {
    std::string icon = "Icon", title = "Title", day = "Day";
    std::string claimed = "Claimed", current = "Current", header = "ClaimHeader";
  };
  Paths paths_;
};

/// The source of reminder texts for a claim. Posting the reminder is left to the platform.
class DRSNotification : public Singleton<DRSNotification> {
 public:
  std::vector<NotificationTxt> notificationTxt;

  struct Scheduled {
    NotificationTxt text;
    int64_t seconds = 0;
  };
  /// Picks one of the texts at random for a reminder `time` seconds ahead; nothing (with a
  /// warning) when there are none.
  std::optional<Scheduled> ScheduleNotification(int64_t time);
  const std::optional<Scheduled>& lastScheduled() const { return last_; }

  template <class V>
  void Fields(V& v) {
    v("notificationTxt", notificationTxt);
  }

 private:
  std::optional<Scheduled> last_;
};

class DRSCore : public engine::Component {
 public:
  static constexpr const char* kTimePath = "/utilities/getServerTime.php";
  static constexpr const char* kBackupTimePath = "/api/Time/current/zone?timeZone=Europe/Amsterdam";
  static constexpr const char* kTileTemplatePath =
      "VelmarGames/Pellux/DailyRewards/Prefabs/RewardTile";

  // Run time.
  DateTime serverTime = kMinDateTime;
  bool timeFetchComplete = false;
  engine::Component::RoutineId timerRoutine = 0;
  bool IsRewardReady() const { return rewardReady_; }
  /// A time server (or the device clock with useLocalTime) answered in this run.
  bool HasTrustedTime() const { return timeKnown_; }
  std::function<void()> customRewardAction;
  std::function<void()> quickClaimAction;

  // Editor inputs.
  bool DRSEnabled = true;
  Shared::Orientation orientation = Shared::Orientation::Landscape;
  bool useLocalTime = false;
  bool destroyDRSAfterClaim = false;
  bool enableInternetCheck = true;
  bool scheduleNotfication = true;
  bool internetIsMust = false;
  /// Empty: the settings' TimeServerURL, else the backend address with kTimePath.
  std::string timeURL;
  /// Empty: the settings' BackupTimeServerURL, else the backend address with kBackupTimePath.
  std::string backupTimeURL;
  float requestTimeoutSeconds = 10;                    // (0, 3600]
  std::string rewardTileTemplate = kTileTemplatePath;  // resource path of one day's tile
  engine::Handle<engine::GameObject> rewardsParent;
  bool enableScroll = true;
  bool showNextRewardSprite = true;
  bool showDummyRewardImage = true;
  std::vector<DRSData> dailyRewardList;
  engine::Handle<engine::AudioSource> aSource;
  std::string buttonSFX, claimSFX;  // resource paths of the clips
  engine::Handle<engine::GameObject> checkInternetPanel, rewardPanel, waitPanel;
  engine::Handle<engine::ui::Button> closeInternetBtn, retryInternetBtn, rewardCloseBtn,
      quickClaimBtn;
  engine::Handle<engine::ui::Text> timerTxt;
  std::string dummyRewardIcon;  // resource path of the locked tiles' image

  void Awake() override;
  void OnDestroy() override;

  /// Hides the panels, wires the controls and fills the time addresses.
  void InitDRS();
  /// Starts the time check (stopping one under way); `backupCall` asks the backup server.
  void StartDailyRewardCheck(bool backupCall);
  engine::Routine DailyRewardCheck(bool backupCall);
  /// Decides readiness from the stored claim and serverTime (see the cpp for the rules).
  bool IsRewardAvailable();
  void InitRewardsUI(bool reset);
  void AddClaimRewardEvent();
  void ShowRewardPanel(bool activate, bool onAppStartup, bool ignoreDestroy);
  /// Gives day `day`'s reward when one is ready; false (with a warning) otherwise.
  bool ClaimReward(int32_t day);
  void QuickClaim();
  void SetDelegateForReward(std::function<void()> callback) {
    customRewardAction = std::move(callback);
  }
  /// Seconds until the next reward, counted from the trusted time now.
  int64_t NextRewardInterval(bool claimScenerio) const;
  engine::Routine WaitTimer(bool claimScenerio);
  void PlaySound(DRSSFX sfx);
  void DestroyDRS();
  int32_t TotalRewarCount() const { return static_cast<int32_t>(dailyRewardList.size()); }

  /// serverTime plus the real time elapsed since it was fetched.
  DateTime CurrentServerTime() const;
  /// The stored claim time, if any and readable (the older form is rewritten once).
  std::optional<DateTime> StoredClaimTime();
  const std::vector<engine::Handle<RewardTile>>& tiles() const { return tiles_; }
  /// The address asked last, for tests and logs.
  const std::string& lastRequestUrl() const { return lastUrl_; }

  template <class V>
  void Fields(V& v) {
    v("DRSEnabled", DRSEnabled);
    v("orientation", orientation);
    v("useLocalTime", useLocalTime);
    v("destroyDRSAfterClaim", destroyDRSAfterClaim);
    v("enableInternetCheck", enableInternetCheck);
    v("scheduleNotfication", scheduleNotfication);
    v("internetIsMust", internetIsMust);
    v("timeURL", timeURL);
    v("backupTimeURL", backupTimeURL);
    v("requestTimeoutSeconds", requestTimeoutSeconds);
    v("rewardTileTemplate", rewardTileTemplate);
    v("rewardsParent", paths_.rewardsParent);
    v("enableScroll", enableScroll);
    v("showNextRewardSprite", showNextRewardSprite);
    v("showDummyRewardImage", showDummyRewardImage);
    v("dailyRewardList", dailyRewardList);
    v("aSource", paths_.source);
    v("buttonSFX", buttonSFX);
    v("claimSFX", claimSFX);
    v("checkInternetPanel", paths_.internetPanel);
    v("rewardPanel", paths_.rewardPanel);
    v("waitPanel", paths_.waitPanel);
    v("closeInternetBtn", paths_.closeInternet);
    v("retryInternetBtn", paths_.retryInternet);
    v("rewardCloseBtn", paths_.rewardClose);
    v("quickClaimBtn", paths_.quickClaim);
    v("timerTxt", paths_.timer);
    v("dummyRewardIcon", dummyRewardIcon);
  }

 protected:
  /// The time is known and the panel may decide; otherwise logs the waiting line.
  bool CanDecide(bool activate, bool onAppStartup);
  /// A show asked for at start-up before the time was known, replayed once it is.
  bool pendingStartupShow_ = false;

 private:
  struct Paths {
    std::string rewardsParent, source, internetPanel, rewardPanel, waitPanel;
    std::string closeInternet, retryInternet, rewardClose, quickClaim, timer;
  };
  enum class Answer : uint8_t { Time, Unreadable, Failed };
  Answer ReadAnswer(const engine::WebRequest& request, bool backupCall);
  void NoInternet();
  void FinishCheck();
  void SetTrustedTime(DateTime utc);
  void WrapRewardDay();
  void StopCountdown();
  void ClaimTile(RewardTile& tile);
  RewardTile* CurrentTile() const;
  void SetRewardPanelControls(bool ready);

  Paths paths_;
  bool rewardReady_ = false;
  bool timeKnown_ = false;
  double fetchedAtRealtime_ = 0;
  engine::Component::RoutineId checkRoutine_ = 0;
  std::shared_ptr<engine::WebRequest> request_;
  std::string lastUrl_;
  std::vector<engine::Handle<RewardTile>> tiles_;
  bool badClipLogged_ = false;
};

}  // namespace VelmarGames::Pellux::DailyRewards

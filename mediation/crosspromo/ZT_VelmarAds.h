#pragma once
// Cross-promotion ads: a spotlight panel that plays a short video of another of the publisher's
// games with its title and a play button to its store page. Campaigns come from the backend;
// a local copy is kept in "CampaignsData.json" and each campaign's video is downloaded once into
// "{persistent}/velmarads/{ProjectId}/".
//
// The panel plays the cached file with an engine::VideoPlayer on its "Video" surface (decoded and
// counted headless; the renderer draws CurrentFrame() where it has a window). A cached video is
// checked before it is offered: one that does not decode is deleted and fetched again.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/scene.h>
#include <engine/video.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/Records.h"

namespace engine {
class WebRequest;
namespace ui {
class Text;
class Button;
class Image;
}  // namespace ui
}  // namespace engine

namespace VelmarGames::Zentabi {

class ZT_VelmarAds;

struct CampaignDataList {
  std::vector<Shared::CampaignData> CampaignData;

  template <class V>
  void Fields(V& v) {
    v("CampaignData", CampaignData);
  }
  bool operator==(const CampaignDataList&) const = default;
};

/// The component of the on-screen panel. Finds its children "GameTitle" (Text), "PlayButton"
/// (Button) and "Video" (Image, the video's surface) by name when the template lacks the links,
/// and plays the campaign's video with the VideoPlayer of the surface (added when missing).
class ZT_SpotlightAd : public engine::Component {
 public:
  engine::Handle<engine::ui::Text> GameTitle;
  engine::Handle<engine::ui::Button> PlayButton;
  engine::Handle<engine::GameObject> GlareObject;  // decoration; nothing touches it
  engine::Handle<engine::ui::Image> videoTexture;  // the surface the renderer draws frames on
  engine::Handle<engine::VideoPlayer> videoPlayer;
  engine::Handle<ZT_VelmarAds> _VelmarAds;
  Shared::CampaignData _CampaignData;

  /// Fills the panel with the campaign and starts its video. False when the video cannot play:
  /// `failure` is the player's reason, or None when the world has no VideoSystem.
  bool Initialize(ZT_VelmarAds* adapter, const Shared::CampaignData& campaign,
                  engine::VideoError* failure = nullptr);
  /// Stops the video and releases its pictures.
  void HideSpotlight();
  /// The play button: opens the campaign's store page and reports the click.
  void OpenAd();

  void Awake() override;
  void OnDestroy() override;

 private:
  void OnVideoEnd();
  void OnVideoError(engine::VideoError error);
  engine::SubscriptionId clickSub_ = 0;
  engine::SubscriptionId endSub_ = 0;
  engine::SubscriptionId errorSub_ = 0;
};

class ZT_VelmarAds : public engine::Component {
 public:
  static constexpr const char* kCampaignFileName = "CampaignsData.json";
  static constexpr const char* kCacheFolderName = "velmarads";
  static constexpr const char* kPanelPath =
      "VelmarGames/Zentabi/VelmarAds/Prefabs/SpotlightAd ({0})";
  static constexpr const char* kMenuSceneName = "MainMenu";
  /// Waits after a failed download before the next preparation may start: doubled per failure
  /// from the first, up to the last.
  static constexpr float kRetryFirstWait = 5;
  static constexpr float kRetryMaxWait = 300;

  // Calls into the facade, which raises its spotlight events and analytics from them.
  static inline engine::Event<> OnSpotlightAdLoaded;
  static inline engine::Event<> OnSpotlightAdShown;
  static inline engine::Event<> OnSpotlightAdHidden;
  static inline engine::Event<const std::string&> OnVelmarAdDisplayed;  // project name
  static inline engine::Event<const std::string&> OnVelmarAdClicked;    // project name
  /// The facade's campaign list, used when a request comes before Initialize. Unset: none.
  static inline std::function<std::optional<std::vector<Shared::CampaignData>>()> facadeCampaigns;
  /// Certificates trusted for video downloads instead of the system's (tests with a local
  /// server); empty: the system's.
  static inline std::filesystem::path trustedCaFile;

  CampaignDataList campaignsData;
  engine::Handle<engine::GameObject> SpotlightPanel;
  engine::Handle<ZT_SpotlightAd> _SpotlightAd;
  std::filesystem::path campaignDataPath;
  bool isInitialized = false;
  int32_t spotlightIndex = -1;
  bool isSpotlightRequestInQueue = false;
  bool isSpotlightAdAvailable = false;
  bool isSpotlightAdActive = false;

  /// Loads or creates the local campaign list, merges the backend's into it, and prepares the
  /// first video. None: stays uninitialized.
  void Initialize(const std::optional<std::vector<Shared::CampaignData>>& remoteCampaigns);
  /// Prepares the next campaign's video (downloads it when it is not cached).
  void RequestSpotlightAd();
  /// Shows the panel with the prepared campaign and prepares the next one.
  void ShowSpotlightAd();
  void HideSpotlightAd();
  bool IsSpotlightAdAvailable() const { return isSpotlightAdAvailable; }
  /// Merges the backend list into the local one (keyed by ProjectId) and writes the file.
  void UpdateLocalData(const std::vector<Shared::CampaignData>& remote);

  /// The campaign whose video is prepared (the one ShowSpotlightAd shows); none while nothing is.
  std::optional<Shared::CampaignData> PreparedCampaign() const;
  /// Writes the local list to the campaign file atomically; false (logged) on failure.
  bool WriteCampaignFile() const;

  // Paths. Campaign values never leave the cache folder: an id becomes its decimal text and a
  // video's file name keeps only safe characters, never "." or ".." or a separator.
  static std::filesystem::path CacheRoot();
  static std::filesystem::path CacheFolder(int32_t projectId);
  /// The last segment of the address's path, made safe; empty when nothing usable is left.
  static std::string SafeVideoFileName(std::string_view videoUrl);
  /// Only https addresses are fetched.
  static bool IsFetchableVideoUrl(std::string_view url);
  /// Store links: https, market: or itms-apps:.
  static bool IsStoreLink(std::string_view url);

  /// The panel could not play `campaign`'s cached video: the file is deleted (only inside the
  /// cache) and the campaign goes back to its remote address, so its next preparation fetches it.
  void DropCachedVideo(const Shared::CampaignData& campaign, const std::string& why);
  /// The shown video failed while playing: its file is dropped and the view moves on to the next
  /// campaign when one is ready, else the panel is hidden.
  void OnShownVideoFailed(const Shared::CampaignData& campaign, const std::string& why);

  void OnDestroy() override;

 private:
  void OnActiveSceneChanged(const engine::Scene& left, const engine::Scene& entered);
  void OnDownloadDone(int32_t index, const std::filesystem::path& file, bool ok, std::string error);
  void MarkReady(int32_t index);
  /// Whether `file` is a video the panel can play. One that is there but does not play is
  /// deleted (inside the cache only) and `why` says what was wrong; empty `why`: no such file.
  bool CheckCachedVideo(const std::filesystem::path& file, std::string& why);
  /// Whether `path` lies inside CacheRoot() (only such files are ever deleted).
  static bool IsInsideCache(const std::filesystem::path& path);
  bool EnsurePanel();
  void StartDownload(int32_t index, const std::filesystem::path& file);
  void Failed(int32_t index, const std::string& what);
  engine::Routine RetryLater(float seconds);

  int32_t preparedIndex_ = -1;
  int failures_ = 0;
  double retryAt_ = 0;  // real time before which no new preparation starts after a failure
  std::shared_ptr<engine::WebRequest> download_;
  engine::SubscriptionId sceneSub_ = 0;
  bool panelMissingLogged_ = false;
  RoutineId retryRoutine_ = 0;
  std::unordered_map<int32_t, std::string> remoteVideoUrls_;  // by ProjectId, from the backend
};

}  // namespace VelmarGames::Zentabi

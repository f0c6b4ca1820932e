/*
 * Keeps a list of campaigns, prepares one video at a time from it and offers that video to the
 * spotlight panel. Initialize merges the backend's list into the local one and starts a cycle:
 * RequestSpotlightAd picks the next campaign and checks or downloads its file, MarkReady offers
 * it, ShowSpotlightAd plays it and requests the next. Failed ends a preparation and schedules a
 * later one. isSpotlightRequestInQueue, isSpotlightAdAvailable and retryRoutine_ keep a second
 * preparation from starting beside the first. A campaign's VideoURL holds either a remote address
 * or the path of its cached file, and remoteVideoUrls_ keeps the way back.
 */
#include "mediation/crosspromo/ZT_VelmarAds.h"

#include <engine/files.h>
#include <engine/json_record.h>
#include <engine/net.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/ui.h>
#include <engine/video.h>
#include <engine/world.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include "mediation/facade/ZTLog.h"
#include "mediation/settings/ZTSettings.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

namespace fs = std::filesystem;
using Shared::CampaignData;

using ztlog::velmarads::Error;
using ztlog::velmarads::Info;
using ztlog::velmarads::Warning;

// Only the text is folded, so the prefix must be given in lower case.
bool HasPrefixFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

bool HasBlanksOrControls(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f;
  });
}

// An address that starts with `scheme` and names something after it.
bool SchemeLink(std::string_view url, std::string_view scheme) {
  return url.size() > scheme.size() && HasPrefixFolded(url, scheme) && !HasBlanksOrControls(url);
}

constexpr size_t kMaxFileName = 120;

}  // namespace

// ---------------------------------------------------------------- paths

fs::path ZT_VelmarAds::CacheRoot() {
  return engine::PersistentDataPath() / kCacheFolderName;
}

fs::path ZT_VelmarAds::CacheFolder(int32_t projectId) {
  return CacheRoot() / std::to_string(projectId);
}

// Works on an address and on a cached path alike, and applying it to its own result changes
// nothing. That lets UpdateLocalData compare the two forms and RequestSpotlightAd find the file
// from either. For example "a/b/my clip..mp4?v=2" loses its query and folders and becomes
// "my_clip._mp4", because the second dot follows a dot.
std::string ZT_VelmarAds::SafeVideoFileName(std::string_view videoUrl) {
  std::string_view path = videoUrl;
  // The local path of an address: no query or fragment.
  if (size_t cut = path.find_first_of("?#"); cut != std::string_view::npos)
    path = path.substr(0, cut);
  if (size_t slash = path.find_last_of("/\\"); slash != std::string_view::npos)
    path = path.substr(slash + 1);
  std::string name;
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    bool safe = std::isalnum(c) || ch == '.' || ch == '-' || ch == '_';
    // No ".." anywhere, and no leading dot: never "." or "..", never a hidden file.
    if (ch == '.' && (name.empty() || name.back() == '.')) safe = false;
    name += safe ? ch : '_';
  }
  // A name of 130 characters loses its first 10. The cut can leave a dot in front, so the leading
  // dot is tested once more below.
  if (name.size() > kMaxFileName) name.erase(0, name.size() - kMaxFileName);  // keeps the type
  if (!name.empty() && name.front() == '.') name.front() = '_';
  // Input of "..." has become "_._" by now; a name without a letter or digit counts as none, and
  // callers treat the empty result as no usable video.
  if (std::none_of(name.begin(), name.end(),
                   [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); }))
    return {};
  return name;
}

bool ZT_VelmarAds::IsFetchableVideoUrl(std::string_view url) {
  return SchemeLink(url, "https://");
}

bool ZT_VelmarAds::IsStoreLink(std::string_view url) {
  return SchemeLink(url, "https://") || SchemeLink(url, "market://") ||
         SchemeLink(url, "itms-apps://");
}

// Resolves links and ".." in both paths, then compares them part by part, so a sibling folder
// whose name merely starts like the root does not match. The root itself is not inside, and a path
// that cannot be resolved is not either, so neither is deleted.
bool ZT_VelmarAds::IsInsideCache(const fs::path& path) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(CacheRoot(), ec);
  if (ec) return false;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end() && q != p.end();
}

// ---------------------------------------------------------------- campaign file

bool ZT_VelmarAds::WriteCampaignFile() const {
  if (campaignDataPath.empty()) return false;
  auto r = engine::WriteFileAtomic(campaignDataPath, engine::json::Dump(campaignsData, true));
  if (!r) Error("Error writing file: " + r.error);
  return r.ok;
}

namespace {

// Drops entries a campaign list cannot use, each with a line naming it.
std::vector<CampaignData> UsableCampaigns(const std::vector<CampaignData>& in,
                                          std::string_view origin, bool requireHttps) {
  std::vector<CampaignData> out;
  std::unordered_set<int32_t> seen;
  for (const auto& c : in) {
    std::string who = std::string(origin) + " campaign " + std::to_string(c.ProjectId);
    if (!seen.insert(c.ProjectId).second) {
      Warning(who + " appears twice; the later entry is dropped.");
      continue;
    }
    if (ZT_VelmarAds::SafeVideoFileName(c.VideoURL).empty()) {
      Warning(who + " has no usable video address; it is dropped.");
      continue;
    }
    // Local entries skip this test because their address may already be the path of a cached file.
    if (requireHttps && !ZT_VelmarAds::IsFetchableVideoUrl(c.VideoURL)) {
      Warning(who + " has a video address that is not https; it is dropped.");
      continue;
    }
    if (!ZT_VelmarAds::IsStoreLink(c.DownloadURL))
      Warning(who + " has a store link that is not https or a store address; it will not open.");
    out.push_back(c);
  }
  return out;
}

}  // namespace

void ZT_VelmarAds::Initialize(const std::optional<std::vector<CampaignData>>& remoteCampaigns) {
  // No list at all leaves everything untouched, while an empty list goes on and, through
  // UpdateLocalData, clears the stored campaigns and their folders.
  if (!remoteCampaigns) return;
  if (isInitialized) {
    Info("VelmarAds is already initialized.");
    return;
  }
  Info("Initializing VelmarAds");
  campaignDataPath = engine::PersistentDataPath() / kCampaignFileName;

  std::vector<CampaignData> remote = UsableCampaigns(*remoteCampaigns, "Backend", true);
  // Entries in the campaign list get overwritten with cache paths, so the fetchable addresses are
  // kept apart here.
  remoteVideoUrls_.clear();
  for (const auto& c : remote)
    remoteVideoUrls_[c.ProjectId] = c.VideoURL;

  bool loaded = false;
  if (engine::FileExists(campaignDataPath)) {
    Info("Loading campaigns data from local storage.");
    std::string error;
    CampaignDataList local;
    if (auto text = engine::ReadFile(campaignDataPath, &error)) {
      auto r = engine::json::Parse(*text, local);
      if (r) {
        campaignsData.CampaignData = UsableCampaigns(local.CampaignData, "Local", false);
        loaded = true;
      } else {
        error = r.error;
      }
    }
    if (!loaded) {
      // Moved aside rather than deleted, then rebuilt from the backend's list.
      fs::path aside = campaignDataPath;
      aside += ".damaged";
      engine::MoveFile(campaignDataPath, aside);
      Warning(campaignDataPath.string() + " cannot be read (" + error +
              "); it is moved aside and rebuilt.");
    }
  }
  if (loaded) {
    UpdateLocalData(remote);
  } else {
    if (!engine::FileExists(campaignDataPath))
      Info(campaignDataPath.string() + " not found. Creating new file for campaigns data.");
    campaignsData.CampaignData = remote;
    WriteCampaignFile();
  }

  if (sceneSub_ == 0) {
    engine::Handle<ZT_VelmarAds> self(this);
    sceneSub_ = world().activeSceneChanged.Subscribe(
        [self](const engine::Scene& left, const engine::Scene& entered) {
          if (auto* v = self.Get()) v->OnActiveSceneChanged(left, entered);
        });
  }
  // Set before the request, which would otherwise take its uninitialized branch and could call
  // back into Initialize.
  isInitialized = true;
  RequestSpotlightAd();
}

// Entries in both lists are updated in place, new ones are appended, and entries the backend no
// longer sends are removed with their folders. Local ids 1 and 2 merged with remote 2 and 3 leave
// 2 and 3, and the folder of 1 is deleted.
void ZT_VelmarAds::UpdateLocalData(const std::vector<CampaignData>& remote) {
  auto& local = campaignsData.CampaignData;
  std::unordered_map<int32_t, size_t> byId;
  for (size_t i = 0; i < local.size(); ++i)
    byId.emplace(local[i].ProjectId, i);

  std::unordered_set<int32_t> remoteIds;
  for (const auto& r : remote) {
    remoteIds.insert(r.ProjectId);
    auto it = byId.find(r.ProjectId);
    if (it == byId.end()) {
      local.push_back(r);
      byId.emplace(r.ProjectId, local.size() - 1);
      continue;
    }
    // Taken after the append branch, since push_back can move the elements and leave a reference
    // dangling.
    CampaignData& l = local[it->second];
    fs::path cached = l.VideoURL;
    bool cachedExists = !l.VideoURL.empty() && IsInsideCache(cached) && engine::FileExists(cached);
    // Only file names are compared, because one side is a path on disk and the other an address.
    // An address that changes in its folder or query alone therefore keeps the cached file.
    if (cachedExists && SafeVideoFileName(l.VideoURL) == SafeVideoFileName(r.VideoURL)) {
      // The cached video is still current.
    } else {
      if (cachedExists) {
        Info("Deleting old video file: " + cached.string());
        if (auto rm = engine::RemoveFile(cached); !rm) Error(rm.error);
      }
      l.VideoURL = r.VideoURL;
    }
    if (l.DownloadURL != r.DownloadURL) l.DownloadURL = r.DownloadURL;
    if (l.ProjectName != r.ProjectName) l.ProjectName = r.ProjectName;
  }

  for (const auto& l : local) {
    if (remoteIds.count(l.ProjectId)) continue;
    fs::path folder = CacheFolder(l.ProjectId);
    std::error_code ec;
    if (fs::is_directory(folder, ec) && IsInsideCache(folder)) {
      fs::remove_all(folder, ec);
      if (ec)
        Error("Error deleting directory " + folder.string() + ": " + ec.message());
      else
        Info("Deleted obsolete directory: " + folder.string());
    } else {
      Info("Directory not found: " + folder.string());
    }
  }
  // Erased only after both loops, because byId holds positions that an earlier removal would
  // shift. The entry goes even when its folder could not be deleted.
  std::erase_if(local, [&](const CampaignData& c) { return !remoteIds.count(c.ProjectId); });
  WriteCampaignFile();
}

// ---------------------------------------------------------------- preparing a video

std::optional<CampaignData> ZT_VelmarAds::PreparedCampaign() const {
  const auto& list = campaignsData.CampaignData;
  if (!isSpotlightAdAvailable || preparedIndex_ < 0 ||
      preparedIndex_ >= static_cast<int32_t>(list.size()))
    return std::nullopt;
  return list[preparedIndex_];
}

bool ZT_VelmarAds::CheckCachedVideo(const fs::path& file, std::string& why) {
  std::error_code ec;
  why.clear();
  if (!fs::exists(file, ec)) return false;
  // Opened, every packet read and the first picture decoded: a cut or foreign file fails here,
  // before the panel is offered.
  engine::VideoProbe probe = engine::ProbeVideo(file);
  if (probe.ok()) return true;
  why = probe.message;
  if (IsInsideCache(file)) {
    fs::remove_all(file, ec);
    if (ec) Error("Error deleting file " + file.string() + ": " + ec.message());
  }
  return false;
}

// The guards come before the index moves, so repeated calls while a video is loading, ready or
// waiting for a retry skip no campaign. A cached video is marked ready within this call; a
// download reports later through OnDownloadDone.
void ZT_VelmarAds::RequestSpotlightAd() {
  if (!ZTSettings::IsAdvertisementsEnabled()) return;
  if (!isInitialized) {
    if (facadeCampaigns)
      if (auto list = facadeCampaigns()) Initialize(list);  // ends by requesting
    return;
  }
  const auto& list = campaignsData.CampaignData;
  if (list.empty()) {
    Info("No campaigns to prepare.");
    return;
  }
  if (isSpotlightRequestInQueue) {
    Info("Spotlight Ad request is already in queue.");
    return;
  }
  // The index moves only when a preparation starts, so the shown campaign is the prepared one.
  if (isSpotlightAdAvailable) return;
  if (retryRoutine_ != 0) {
    Info("Spotlight Ad request waits for the retry after a failed download.");
    return;
  }
  // Steps forward and wraps: with three campaigns -1, 0, 1 and 2 lead to 0, 1, 2 and 0. The
  // comparison also catches an index left over from a longer list.
  spotlightIndex = spotlightIndex + 1 >= static_cast<int32_t>(list.size()) ? 0 : spotlightIndex + 1;
  // Stays set for the whole preparation, including the transfer, and each way out must clear it or
  // no further request would start.
  isSpotlightRequestInQueue = true;
  const CampaignData& c = list[spotlightIndex];
  std::string name = SafeVideoFileName(c.VideoURL);
  if (name.empty()) {
    Failed(spotlightIndex, "campaign " + std::to_string(c.ProjectId) + " has no video file name");
    return;
  }
  fs::path file = CacheFolder(c.ProjectId) / name;
  std::string why;
  bool cached = CheckCachedVideo(file, why);
  if (!cached && !why.empty()) {
    Warning("Cached video " + file.string() + " cannot be played (" + why +
            "); it is deleted and fetched again.");
    // The entry may still point at the file just deleted, so it goes back to the backend's
    // address.
    if (auto remote = remoteVideoUrls_.find(c.ProjectId); remote != remoteVideoUrls_.end()) {
      campaignsData.CampaignData[spotlightIndex].VideoURL = remote->second;
      WriteCampaignFile();
    }
  }
  if (cached) {
    // The panel plays the cached file, never the remote address.
    if (c.VideoURL != file.string()) {
      campaignsData.CampaignData[spotlightIndex].VideoURL = file.string();
      WriteCampaignFile();
    }
    MarkReady(spotlightIndex);
    return;
  }
  Info("Video file not found. Downloading from CDN.");
  StartDownload(spotlightIndex, file);
}

void ZT_VelmarAds::StartDownload(int32_t index, const fs::path& file) {
  const CampaignData& c = campaignsData.CampaignData[index];
  std::string url;
  // The backend's address comes first, because the entry itself may hold a cache path, which
  // cannot be fetched.
  if (auto it = remoteVideoUrls_.find(c.ProjectId); it != remoteVideoUrls_.end())
    url = it->second;
  else if (IsFetchableVideoUrl(c.VideoURL))
    url = c.VideoURL;
  if (url.empty()) {
    Failed(index, "campaign " + std::to_string(c.ProjectId) + " has no https video address");
    return;
  }
  if (auto dir = engine::EnsureDirectory(file.parent_path()); !dir) {
    Failed(index, dir.error);
    return;
  }
  auto req = engine::WebRequest::DownloadToFile(url, file);
  if (!trustedCaFile.empty()) req->def().caFile = trustedCaFile;
  req->def().timeoutSeconds = 120;
  download_ = req;
  engine::WebRequest* sent = req.get();
  engine::Handle<ZT_VelmarAds> self(this);
  bool ok = req->Send(
      world(),
      [self, index, file, sent](engine::WebRequest& r) {
        auto* v = self.Get();
        // An answer is ignored when the component is gone or download_ no longer holds this
        // request.
        if (!v || v->download_.get() != sent) return;
        bool done = r.result() == engine::WebResult::Success;
        std::string error =
            done ? "" : std::string(engine::WebResultName(r.result())) + " " + r.error();
        v->OnDownloadDone(index, file, done, error);
      },
      this);
  // OnDownloadDone empties download_, so a request whose callback already ran during Send is not
  // reported twice.
  if (!ok && download_.get() == sent)
    OnDownloadDone(index, file, false, "the request could not be sent: " + req->error());
}

void ZT_VelmarAds::OnDownloadDone(int32_t index, const fs::path& file, bool ok, std::string error) {
  download_.reset();
  auto& list = campaignsData.CampaignData;
  // UpdateLocalData can shorten the list while a transfer runs, so the index is tested before use.
  if (index < 0 || index >= static_cast<int32_t>(list.size())) {
    isSpotlightRequestInQueue = false;
    return;
  }
  // A finished transfer can still hold something else, such as an error page, so the file must
  // pass the same check as a cached one. A bad file is deleted there, and the failure takes the
  // ordinary retry path.
  if (std::string why; ok && !CheckCachedVideo(file, why)) {
    ok = false;
    error = why.empty() ? "the answer held no video"
                        : "the downloaded file is not a playable video (" + why + ")";
  }
  if (!ok) {
    Error("Error while downloading video file: " + error);
    Failed(index, "download failed");
    return;
  }
  Info("Video downloaded and saved to: " + file.string());
  // Stored before MarkReady, whose event may lead straight to a show that reads this path.
  list[index].VideoURL = file.string();
  WriteCampaignFile();
  // Only a completed download resets the count; the next failure then waits 5 seconds again.
  failures_ = 0;
  MarkReady(index);
}

// Ends a preparation and schedules the next attempt. The wait doubles with each failure since the
// last good download: 5, 10, 20, 40, 80 and 160 seconds, then 320 cut to 300. The loop stops once
// the limit is reached, so a long run of failures cannot overflow the value.
void ZT_VelmarAds::Failed(int32_t index, const std::string& what) {
  isSpotlightRequestInQueue = false;
  ++failures_;
  float wait = kRetryFirstWait;
  for (int i = 1; i < failures_ && wait < kRetryMaxWait; ++i)
    wait *= 2;
  wait = std::min(wait, kRetryMaxWait);
  Warning("Spotlight Ad for campaign index " + std::to_string(index) + " not prepared (" + what +
          "); the next campaign is tried in " + std::to_string(static_cast<int>(wait)) + " s.");
  if (retryRoutine_ == 0) retryRoutine_ = StartCoroutine(RetryLater(wait));
}

engine::Routine ZT_VelmarAds::RetryLater(float seconds) {
  co_await engine::WaitForSecondsRealtime{seconds};
  // Cleared before the request, which returns at once while a retry is still marked as pending.
  retryRoutine_ = 0;
  RequestSpotlightAd();
}

// All three fields are set before the event, so a listener can call ShowSpotlightAd at once and
// find the campaign prepared.
void ZT_VelmarAds::MarkReady(int32_t index) {
  isSpotlightRequestInQueue = false;
  isSpotlightAdAvailable = true;
  preparedIndex_ = index;
  Info("Spotlight Ad ready.");
  OnSpotlightAdLoaded.Invoke();
}

// ---------------------------------------------------------------- showing

bool ZT_VelmarAds::EnsurePanel() {
  if (SpotlightPanel && _SpotlightAd) return true;
  if (!engine::ComponentTypes::Has("Button")) engine::ui::RegisterUiComponentTypes();
  if (!engine::ComponentTypes::Has("VideoPlayer")) engine::RegisterVideoComponentTypes();
  if (!engine::ComponentTypes::Has("ZT_SpotlightAd"))
    engine::ComponentTypes::Register<ZT_SpotlightAd>("ZT_SpotlightAd");
  std::string path = Shared::GameOrientationPath(kPanelPath);
  engine::GameObject* panel = engine::InstantiateResource(world(), path, &gameObject());
  if (!panel) {
    if (!panelMissingLogged_) Error("The Spotlight Ad panel \"" + path + "\" cannot be created.");
    panelMissingLogged_ = true;
    return false;
  }
  auto* ad = panel->GetComponent<ZT_SpotlightAd>();
  if (!ad) ad = panel->AddComponent<ZT_SpotlightAd>();
  panel->SetActive(false);
  SpotlightPanel = panel;
  _SpotlightAd = ad;
  return true;
}

void ZT_VelmarAds::ShowSpotlightAd() {
  if (!ZTSettings::IsAdvertisementsEnabled()) return;
  std::optional<CampaignData> campaign = PreparedCampaign();
  if (!campaign) {
    Info("No Spotlight Ad is ready to show.");
    return;
  }
  // Without a panel the campaign stays prepared for a later show.
  if (!EnsurePanel()) return;
  // Kept because preparedIndex_ is cleared below, while a failed start must put it back or prepare
  // that campaign again.
  const int32_t index = preparedIndex_;
  Info("Showing Spotlight Ad.");
  SpotlightPanel->SetActive(true);
  // Released before the panel starts, because RequestSpotlightAd does nothing while a campaign is
  // still marked available.
  isSpotlightAdAvailable = false;
  preparedIndex_ = -1;
  engine::VideoError failure = engine::VideoError::None;
  if (!_SpotlightAd->Initialize(this, *campaign, &failure)) {
    // Nothing can be shown now; a panel still up from the last campaign goes down with it.
    if (isSpotlightAdActive)
      HideSpotlightAd();
    else
      SpotlightPanel->SetActive(false);
    if (failure == engine::VideoError::None) {
      // No video system: the file is not at fault and stays the prepared one.
      isSpotlightAdAvailable = true;
      preparedIndex_ = index;
      return;
    }
    DropCachedVideo(*campaign, _SpotlightAd->videoPlayer ? _SpotlightAd->videoPlayer->errorMessage()
                                                         : engine::VideoErrorName(failure));
    // The same campaign is prepared next, so its video is fetched again at once.
    spotlightIndex = index - 1;
    // For index 0 the position is now -1, and the request steps it back to 0.
    RequestSpotlightAd();
    return;
  }
  isSpotlightAdActive = true;
  // The next campaign is prepared while this one plays. If its video is cached,
  // OnSpotlightAdLoaded is raised here, ahead of OnSpotlightAdShown for the current one.
  RequestSpotlightAd();
  OnSpotlightAdShown.Invoke();
}

void ZT_VelmarAds::DropCachedVideo(const CampaignData& campaign, const std::string& why) {
  Warning("The Spotlight video of \"" + campaign.ProjectName + "\" cannot be played (" + why +
          "); it is deleted and fetched again.");
  fs::path file = campaign.VideoURL;
  std::error_code ec;
  if (!campaign.VideoURL.empty() && IsInsideCache(file) && fs::exists(file, ec)) {
    fs::remove_all(file, ec);
    if (ec) Error("Error deleting file " + file.string() + ": " + ec.message());
  }
  auto& list = campaignsData.CampaignData;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const CampaignData& c) { return c.ProjectId == campaign.ProjectId; });
  if (it == list.end()) return;
  if (auto remote = remoteVideoUrls_.find(campaign.ProjectId); remote != remoteVideoUrls_.end()) {
    it->VideoURL = remote->second;
    WriteCampaignFile();
  }
  // With a single campaign, the one on screen can also be the one prepared next. Its file has just
  // been deleted, so it must not be offered any longer.
  if (preparedIndex_ == static_cast<int32_t>(it - list.begin())) {
    isSpotlightAdAvailable = false;
    preparedIndex_ = -1;
  }
}

void ZT_VelmarAds::OnShownVideoFailed(const CampaignData& campaign, const std::string& why) {
  DropCachedVideo(campaign, why);
  // An error that comes after the panel was hidden only drops the file.
  if (!isSpotlightAdActive) return;
  // Tested after the drop, which withdraws the offer if the same campaign was prepared; otherwise
  // the panel would reopen a deleted file.
  if (IsSpotlightAdAvailable())
    ShowSpotlightAd();
  else
    HideSpotlightAd();
}

// A prepared campaign stays prepared for the next show. Once initialized, each call raises the
// hidden event, so callers test isSpotlightAdActive first where nothing may be on screen.
void ZT_VelmarAds::HideSpotlightAd() {
  if (!isInitialized) return;
  Info("Hiding Spotlight Ad.");
  isSpotlightAdActive = false;
  if (auto* ad = _SpotlightAd.Get()) ad->HideSpotlight();
  if (auto* panel = SpotlightPanel.Get()) panel->SetActive(false);
  OnSpotlightAdHidden.Invoke();
}

void ZT_VelmarAds::OnActiveSceneChanged(const engine::Scene& left, const engine::Scene&) {
  // Only leaving the menu scene hides the panel; entering it or moving between other scenes does
  // not. A running download goes on across the change.
  if (left.name == kMenuSceneName && isSpotlightAdActive) HideSpotlightAd();
}

void ZT_VelmarAds::OnDestroy() {
  if (sceneSub_ != 0) world().activeSceneChanged.Unsubscribe(sceneSub_);
  sceneSub_ = 0;
  download_.reset();  // cancels the transfer; its callback never runs
}

}  // namespace VelmarGames::Zentabi

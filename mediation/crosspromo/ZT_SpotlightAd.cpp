/*
 * Runs the on-screen half of a cross-promotion ad: one panel with a title, a video and a play
 * button for the campaign it is handed. Awake links the parts and subscribes to the button and the
 * player; Initialize then fills them for a campaign and starts playback. From there the player's
 * signals drive it: a finished or failed clip is passed to the ZT_VelmarAds adapter, which may
 * call Initialize again on the same panel. OnDestroy undoes Awake's subscriptions.
 */
#include <engine/application.h>
#include <engine/ui.h>
#include <engine/video.h>
#include <engine/world.h>

#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "mediation/facade/ZTLog.h"

namespace VelmarGames::Zentabi {
namespace {

using ztlog::velmarads::Error;
using ztlog::velmarads::Info;
using ztlog::velmarads::Warning;

engine::GameObject* FindByName(engine::Transform& root, std::string_view name) {
  engine::Transform* t = root.FindDeep(name);
  return t ? &t->gameObject() : nullptr;
}

}  // namespace

void ZT_SpotlightAd::Awake() {
  engine::Transform& root = transform();
  // A link already set by the template wins; the search by name only fills gaps.
  if (!GameTitle)
    if (auto* o = FindByName(root, "GameTitle")) GameTitle = o->GetComponent<engine::ui::Text>();
  if (!PlayButton)
    if (auto* o = FindByName(root, "PlayButton"))
      PlayButton = o->GetComponent<engine::ui::Button>();
  engine::GameObject* surface = FindByName(root, "Video");
  if (!videoTexture && surface) videoTexture = surface->GetComponent<engine::ui::Image>();
  if (!GlareObject) GlareObject = FindByName(root, "Glare");

  // The player sits on the surface it is drawn on; a template without one gets it on the panel.
  if (!videoPlayer) {
    engine::GameObject& host = surface ? *surface : gameObject();
    videoPlayer = host.GetComponent<engine::VideoPlayer>();
    if (!videoPlayer) videoPlayer = host.AddComponent<engine::VideoPlayer>();
  }
  videoPlayer->loop = false;
  videoPlayer->clock = engine::VideoClock::Unscaled;  // plays on while the game is paused

  // The callbacks hold a handle and resolve it on each call, so a signal that arrives after this
  // component is gone does nothing.
  engine::Handle<ZT_SpotlightAd> self(this);
  if (auto* button = PlayButton.Get()) {
    button->onClick.Clear();  // the play button does one thing
    clickSub_ = button->onClick.Subscribe([self] {
      if (auto* s = self.Get()) s->OpenAd();
    });
  }
  endSub_ = videoPlayer->finished.Subscribe([self] {
    if (auto* s = self.Get()) s->OnVideoEnd();
  });
  errorSub_ = videoPlayer->errorReceived.Subscribe([self](engine::VideoError error) {
    if (auto* s = self.Get()) s->OnVideoError(error);
  });
}

bool ZT_SpotlightAd::Initialize(ZT_VelmarAds* adapter, const Shared::CampaignData& campaign,
                                engine::VideoError* failure) {
  if (failure) *failure = engine::VideoError::None;
  _VelmarAds = adapter;
  _CampaignData = campaign;
  if (auto* title = GameTitle.Get()) title->text = campaign.ProjectName;
  engine::VideoPlayer* player = videoPlayer.Get();
  // Here failure stays None, which tells ShowSpotlightAd that the file is not at fault and must be
  // kept.
  if (!player || !engine::VideoSystem::Of(world())) {
    Error("The Spotlight Ad video cannot play: this world has no video system.");
    return false;
  }
  if (!player->Open(campaign.VideoURL)) {
    if (failure) *failure = player->error();
    return false;
  }
  player->Play();
  // Raised only once the clip has opened, so a campaign that cannot play is not reported as
  // displayed.
  ZT_VelmarAds::OnVelmarAdDisplayed.Invoke(campaign.ProjectName);
  return true;
}

void ZT_SpotlightAd::OpenAd() {
  const std::string& url = _CampaignData.DownloadURL;
  // Checked again at the click, because UsableCampaigns only warns about such a link and keeps the
  // campaign.
  if (!ZT_VelmarAds::IsStoreLink(url)) {
    Warning("The store link of \"" + _CampaignData.ProjectName +
            "\" is not https or a store address; it is not opened.");
    return;
  }
  if (!engine::Application::OpenURL(url)) return;
  ZT_VelmarAds::OnVelmarAdClicked.Invoke(_CampaignData.ProjectName);
}

void ZT_SpotlightAd::OnVideoEnd() {
  Info("Spotlight video complete");
  ZT_VelmarAds* adapter = _VelmarAds.Get();
  if (!adapter) return;
  // A cached video is marked ready inside the request itself, so the check after it can already
  // succeed; a download becomes ready later. With one campaign the index wraps from 0 to 0 and the
  // same clip plays again.
  if (!adapter->IsSpotlightAdAvailable()) adapter->RequestSpotlightAd();
  if (adapter->IsSpotlightAdAvailable()) {
    if (auto* player = videoPlayer.Get()) player->Stop();
    adapter->ShowSpotlightAd();
  }
  // Otherwise the finished clip's last picture stays on screen.
}

void ZT_SpotlightAd::OnVideoError(engine::VideoError error) {
  ZT_VelmarAds* adapter = _VelmarAds.Get();
  if (!adapter) return;
  const engine::VideoPlayer* player = videoPlayer.Get();
  adapter->OnShownVideoFailed(_CampaignData,
                              player ? player->errorMessage() : engine::VideoErrorName(error));
}

void ZT_SpotlightAd::HideSpotlight() {
  if (auto* player = videoPlayer.Get()) player->Close();  // the surface keeps nothing
}

void ZT_SpotlightAd::OnDestroy() {
  if (auto* button = PlayButton.Get(); button && clickSub_ != 0)
    button->onClick.Unsubscribe(clickSub_);
  clickSub_ = 0;
  if (auto* player = videoPlayer.Get()) {
    if (endSub_ != 0) player->finished.Unsubscribe(endSub_);
    if (errorSub_ != 0) player->errorReceived.Unsubscribe(errorSub_);
    // Closed after unsubscribing, so closing cannot call back into this component.
    player->Close();
  }
  endSub_ = errorSub_ = 0;
}

}  // namespace VelmarGames::Zentabi

#include <engine/application.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <cmath>

#include "mediation/crosspromo/ZT_VelmarAds.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

using Shared::SharedUtils;

void Info(std::string_view message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::VELMARADS, SharedUtils::MessageTypes::Info);
}
void Warn(std::string_view message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::VELMARADS,
                   SharedUtils::MessageTypes::Warning);
}

engine::GameObject* FindByName(engine::Transform& root, std::string_view name) {
  engine::Transform* t = root.FindDeep(name);
  return t ? &t->gameObject() : nullptr;
}

constexpr float kDefaultClipSeconds = 15;

}  // namespace

void SpotlightVideo::Play(float clipSeconds) {
  time = 0;
  length = clipSeconds;
  isPlaying = !url.empty();
}

void SpotlightVideo::Stop() {
  isPlaying = false;
  time = 0;
}

void ZT_SpotlightAd::Awake() {
  if (!std::isfinite(clipSeconds) || clipSeconds <= 0 || clipSeconds > 600) {
    Warn("Spotlight panel clipSeconds " + std::to_string(clipSeconds) + " is out of range; " +
         std::to_string(static_cast<int>(kDefaultClipSeconds)) + " s are used.");
    clipSeconds = kDefaultClipSeconds;
  }
  engine::Transform& root = transform();
  if (!GameTitle)
    if (auto* o = FindByName(root, "GameTitle")) GameTitle = o->GetComponent<engine::ui::Text>();
  if (!PlayButton)
    if (auto* o = FindByName(root, "PlayButton"))
      PlayButton = o->GetComponent<engine::ui::Button>();
  if (!videoTexture)
    if (auto* o = FindByName(root, "Video")) videoTexture = o->GetComponent<engine::ui::Image>();
  if (!GlareObject) GlareObject = FindByName(root, "Glare");

  engine::Handle<ZT_SpotlightAd> self(this);
  if (auto* button = PlayButton.Get()) {
    button->onClick.Clear();  // the play button does one thing
    clickSub_ = button->onClick.Subscribe([self] {
      if (auto* s = self.Get()) s->OpenAd();
    });
  }
  endSub_ = videoPlayer.loopPointReached.Subscribe([self] {
    if (auto* s = self.Get()) s->OnVideoEnd();
  });
}

void ZT_SpotlightAd::Initialize(ZT_VelmarAds* adapter, const Shared::CampaignData& campaign) {
  _VelmarAds = adapter;
  _CampaignData = campaign;
  if (auto* title = GameTitle.Get()) title->text = campaign.ProjectName;
  videoPlayer.url = campaign.VideoURL;
  videoPlayer.Play(clipSeconds);
  ZT_VelmarAds::OnVelmarAdDisplayed.Invoke(campaign.ProjectName);
}

void ZT_SpotlightAd::Update() {
  if (!videoPlayer.isPlaying) return;
  videoPlayer.time += world().time().unscaledDeltaTime;
  if (videoPlayer.time < videoPlayer.length) return;
  videoPlayer.time = videoPlayer.length;
  videoPlayer.isPlaying = false;
  videoPlayer.loopPointReached.Invoke();
}

void ZT_SpotlightAd::OpenAd() {
  const std::string& url = _CampaignData.DownloadURL;
  if (!ZT_VelmarAds::IsStoreLink(url)) {
    Warn("The store link of \"" + _CampaignData.ProjectName +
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
  if (!adapter->IsSpotlightAdAvailable()) adapter->RequestSpotlightAd();
  if (adapter->IsSpotlightAdAvailable()) {
    videoPlayer.Stop();
    adapter->ShowSpotlightAd();
  }
  // Otherwise the finished clip stays on screen.
}

void ZT_SpotlightAd::HideSpotlight() {
  videoPlayer.Stop();
  videoPlayer.url.clear();  // the surface keeps nothing of the last clip
}

void ZT_SpotlightAd::OnDestroy() {
  if (auto* button = PlayButton.Get(); button && clickSub_ != 0)
    button->onClick.Unsubscribe(clickSub_);
  clickSub_ = 0;
  if (endSub_ != 0) videoPlayer.loopPointReached.Unsubscribe(endSub_);
  endSub_ = 0;
  videoPlayer.Stop();
}

}  // namespace VelmarGames::Zentabi

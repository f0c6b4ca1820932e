/*
 * Turns the backend's answer into framework settings and starts the mediation package, asking
 * again while requests fail. Awake settles the backend address and starts the splash; Start
 * launches GetProjectData, which sends the request and hands a successful body to
 * ApplyProjectText. A request that succeeds and one that fails both end in RequestEnded, so
 * Zentabi is started with whatever project holds even when the backend is down. The running
 * request sits in request_, where OnDestroy can abort it, and two app-open events of Zentabi are
 * passed on as OnInitComplete.
 */
#include "framework/startup/PLX_Initializer.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "framework/settings/PLXSettings.h"
#include "framework/startup/PLX_SplashScreen.h"
#include "mediation/facade/Zentabi.h"
#include "shared/SharedConstants.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedConstants;
using Shared::SharedUtils;
using Source = SharedUtils::MessageSource;
using Type = SharedUtils::MessageTypes;

void Log(std::string_view message, Type type) {
  SharedUtils::Log(message, Source::PLX, type);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, so each byte goes in as unsigned
  // char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The host of an http(s) address, lower case, without port or brackets; empty when none.
std::string HostOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The user part is cut before the port is looked for, since it may hold a ':' of its own:
  // "user:pw@localhost:8080" becomes "localhost:8080", then "localhost".
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 host contains colons, so it is read up to its bracket: in "[::1]:8080" close is 4 and
  // substr(1, 3) gives "::1". Without a closing bracket the host is empty and matches no loopback
  // name.
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    return close == std::string_view::npos ? std::string{} : Lower(rest.substr(1, close - 1));
  }
  return Lower(rest.substr(0, rest.find(':')));
}

}  // namespace

bool PLX_Initializer::IsLoopbackUrl(std::string_view url) {
  std::string l = Lower(url.substr(0, 8));
  if (l.rfind("http://", 0) != 0 && l.rfind("https://", 0) != 0) return false;
  std::string host = HostOf(url);
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

std::string PLX_Initializer::ProjectRequestUrl(std::string& error) {
  std::string base = SharedConstants::CORE_URL;
  // An empty result with error left untouched means no address is configured; GetProjectData picks
  // its message by that difference.
  if (base.empty()) return {};
  // Trailing slashes go before GET_PROJECT is appended, so a base written with one, several or
  // none gives the same address.
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  std::string scheme = Lower(base.substr(0, 8));
  bool https = scheme.rfind("https://", 0) == 0;
  bool http = scheme.rfind("http://", 0) == 0;
  if (!https && !(http && IsLoopbackUrl(base))) {
    // The signature header is a credential: it never travels in the clear.
    error = "the backend address must use https (plain http only to a loopback host for tests)";
    return {};
  }
  return base + SharedConstants::GET_PROJECT;
}

void PLX_Initializer::Awake() {
  SingletonPersistent<PLX_Initializer>::Awake();
  // A duplicate must neither change the shared address nor start the splash a second time.
  if (isDuplicate()) return;
  // The settings' address serves when the command line gave none.
  if (SharedConstants::CORE_URL.empty()) {
    const auto& url = PLXSettings::Instance().BackendURL;
    if (url && !url->empty()) SharedConstants::CORE_URL = *url;
  }
  // Init subscribes to OnInitComplete, and doing it here puts that before Start sends the first
  // request.
  if (auto* splash = world().FindObjectOfType<PLX_SplashScreen>())
    splash->Init();
  else
    engine::LogWarning("PLX_Initializer: no PLX_SplashScreen in the scene; starting without one");
  PLXSettings::OverrideSharedData();
}

void PLX_Initializer::Start() {
  // Routines need a live component, which Awake does not have yet.
  if (!isDuplicate()) StartCoroutine(GetProjectData(0));
}

// The Zentabi events can outlive this component, so both subscriptions are dropped; an id of 0
// means none was made.
void PLX_Initializer::OnDestroy() {
  using Zentabi::Zentabi;
  if (appOpenFailedId_) Zentabi::OnAppOpenLoadFailedEvent.Unsubscribe(appOpenFailedId_);
  if (appOpenClosedId_) Zentabi::OnAppOpenClosedEvent.Unsubscribe(appOpenClosedId_);
  appOpenFailedId_ = appOpenClosedId_ = 0;
  if (request_) request_->Abort();
  request_.reset();
}

engine::Routine PLX_Initializer::GetProjectData(float delay) {
  // The first call passes 0 and goes straight on; retries pass kRetryDelay. Real time keeps a
  // paused game from holding them back.
  if (delay > 0) co_await engine::WaitForSecondsRealtime{delay};
  PLXSettings& settings = PLXSettings::Instance();
  // The id -1 stands for a project not yet assigned: nothing is sent and the attempt is not
  // counted.
  if (settings.ProjectID == -1) {
    Log("Project Id hasn't been assigned. Please sync this project !", Type::Error);
    co_return;
  }
  ++attempts_;
  std::string refused;
  std::string url = ProjectRequestUrl(refused);
  if (url.empty()) {
    // Nothing will change by asking again, so no retry; ads start on the shipped settings.
    Fail(refused.empty() ? "no backend address is configured" : refused, false);
    co_return;
  }
  std::string platform(Shared::EnumName(settings.Platform));
  std::string version = PLXSettings::GetProjectInfo().Version.value_or("");
  request_ = engine::WebRequest::Get(
      url,
      {{"pid", std::to_string(settings.ProjectID)}, {"platform", platform}, {"version", version}});
  request_->SetRequestHeader("signature", settings.UserSignature.value_or(""), true);
  float timeout = settings.BackendTimeout;
  // NaN, infinity, zero, negative values and anything above an hour are replaced by 10 seconds.
  if (!std::isfinite(timeout) || timeout <= 0 || timeout > 3600) {
    engine::LogWarning("PLX_Initializer: BackendTimeout " + std::to_string(timeout) +
                       " in PLXSettings is not a usable timeout; using 10 seconds");
    timeout = 10;
  }
  request_->SetTimeout(timeout);
  // Connecting gets at most 5 seconds of the whole: a timeout of 10 gives 5, a timeout of 3 gives
  // 3.
  request_->def().connectTimeoutSeconds = std::min(timeout, 5.0f);
  request_->def().maxBodyBytes = kMaxProjectBytes;
  // ProjectRequestUrl has checked only this address, so the signature header must not follow a
  // redirect to another one.
  request_->def().maxRedirects = 0;
  if (!request_->Send(world())) {
    std::string error =
        request_->error().empty() ? "the request could not be sent" : request_->error();
    request_.reset();
    Fail(error, true);
    co_return;
  }
  // The local pointer keeps the request alive across the wait and after request_ is reset; the
  // code below still reads its text, url and error.
  std::shared_ptr<engine::WebRequest> req = request_;
  co_await req->Wait();

  if (req->result() == engine::WebResult::Success) {
    std::string error;
    if (ApplyProjectText(req->text(), error)) {
      // request_ is cleared before RequestEnded runs, so requestPending() is already false for
      // whatever that call sets off.
      request_.reset();
      RequestEnded();
      co_return;
    }
    request_.reset();
    Fail("the answer of " + req->url() + " is not a project document: " + error, true);
    co_return;
  }
  std::string error = req->error().empty() ? engine::WebResultName(req->result()) : req->error();
  request_.reset();
  Fail(error, true);
}

bool PLX_Initializer::ApplyProjectText(std::string_view body, std::string& error) {
  // Parsing goes into a local record, so a refused answer leaves the project of an earlier success
  // in place.
  Shared::Project fetched;
  auto read = Shared::ParseProject(body, fetched);
  if (!read) {
    error = read.error;
    return false;
  }
  if (!fetched.ProjectConfig) {
    error = "it has no ProjectConfig";
    return false;
  }
  project = std::move(fetched);
  const int32_t id = PLXSettings::GetProjectID();
  const std::string platform(Shared::EnumName(PLXSettings::GetPlatform()));
  const std::string where = "project id: " + std::to_string(id) + " and platform: " + platform;
  Log("Project record fetched from server for Project ID: " + std::to_string(id) +
          " - Platform: " + platform,
      Type::Info);
  const Shared::ProjectConfig& c = *project.ProjectConfig;
  PLXSettings::OverrideProjectSettings(c.IsTestAdsEnabled, c.IsShowAdsEnabled,
                                       c.IsShowCrossPromoEnabled, c.IsLogsEnabled);
  // Placements are replaced as a whole, and only by a list with entries; a missing or empty one
  // keeps those already in the settings.
  if (project.AdPlacements && !project.AdPlacements->empty()) {
    Log("Overriding Ad placements.", Type::Info);
    std::vector<PLXSettings::AdPlacements> list;
    list.reserve(project.AdPlacements->size());
    // A placement whose name cannot be parsed is entered as MainMenu, with its own enabled flag.
    for (const auto& p : *project.AdPlacements)
      list.emplace_back(
          p.IsEnabled,
          Shared::ParsePlacementName(p.PlacementName).value_or(Shared::PlacementNames::MainMenu));
    PLXSettings::OverridePlacements(std::move(list));
  } else {
    Log("No ad placements found for " + where, Type::Error);
  }
  // Missing ad configs or campaigns are only logged; the answer still counts as applied.
  if (!project.AdConfigs || project.AdConfigs->empty())
    Log("No ad configs found for " + where, Type::Error);
  if (!project.CampaignsData || project.CampaignsData->empty())
    Log("No campaigns found for " + where, Type::Error);
  return true;
}

// A retry is a new GetProjectData routine that first waits kRetryDelay, so mediation starts now
// instead of after the next answer. The number of retries has no limit.
void PLX_Initializer::Fail(const std::string& error, bool retry) {
  Log("Failed to fetch project data from server: " + error, Type::Error);
  if (retry) StartCoroutine(GetProjectData(kRetryDelay));
  RequestEnded();
}

void PLX_Initializer::RequestEnded() {
  using Zentabi::Zentabi;
  // Once for the run: a retry must not stack a second pair of handlers.
  if (!handlersAdded_) {
    handlersAdded_ = true;
    // The handlers hold a handle rather than this, so an event arriving after the component is
    // gone finds nothing to call.
    engine::Handle<PLX_Initializer> self(this);
    auto raise = [self] {
      if (PLX_Initializer* i = self.Get()) i->OnInitComplete.Invoke();
    };
    // Subscribed before Initialize below, so an app-open result raised during that call is not
    // missed. Either event leads to OnInitComplete, which the splash answers by restarting its
    // wait.
    appOpenFailedId_ = Zentabi::OnAppOpenLoadFailedEvent.Subscribe(raise);
    appOpenClosedId_ = Zentabi::OnAppOpenClosedEvent.Subscribe(raise);
  }
  if (Zentabi* z = Zentabi::Instance())
    z->Initialize(project.AdConfigs, project.CampaignsData);
  else
    engine::LogWarning("PLX_Initializer: no Zentabi object; the mediation package is not started");
}

}  // namespace VelmarGames::Pellux

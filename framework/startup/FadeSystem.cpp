/*
 * Hides scene changes behind a full-screen overlay by animating the alpha of its canvas group.
 * Initialize has to run first, as it builds the overlay and reads the fade duration. With
 * transitions on, a change blocks input, fades to opaque, then starts the load or lets a prepared
 * one activate; the world's sceneLoaded event leads to OnSceneLoaded, which fades back and frees
 * the input. The changing_ flag spans the time from the request to that event and turns away a
 * second request.
 */
#include "framework/startup/FadeSystem.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/tween.h>
#include <engine/world.h>

#include <cmath>

#include "framework/settings/PLXSettings.h"

namespace VelmarGames::Pellux {
namespace {
constexpr int kFaderSortingOrder = 30000;  // above every other canvas
}

void FadeSystem::Initialize(engine::Transform& parent) {
  if (initialized_) return;
  initialized_ = true;
  BuildOverlay();
  // The session object passes the fader's own transform, which cannot become its own parent.
  if (&parent != &transform()) transform().SetParent(&parent, false);
  fadeSpeed = PLXSettings::GetFadeSpeed();
  // NaN fails every comparison, so the sign test alone would let it through. Zero is accepted and
  // makes fades instant.
  if (!std::isfinite(fadeSpeed) || fadeSpeed < 0) {
    engine::LogWarning("FadeSystem: FadeSpeed " + std::to_string(fadeSpeed) +
                       " in PLXSettings is not a duration; using " +
                       std::to_string(kDefaultFadeSpeed));
    fadeSpeed = kDefaultFadeSpeed;
  }
  // Starting opaque lets the first scene fade in.
  SetAlpha(1);
  Fade(0, false, [this] { ToggleCanvasGroup(false); });
}

void FadeSystem::BuildOverlay() {
  // The session state builds the fader at its first use, which can come before the app has
  // registered the UI types; without them the template would lose its canvas group.
  if (!engine::ComponentTypes::Has("CanvasGroup")) engine::ui::RegisterUiComponentTypes();
  engine::GameObject* overlay = nullptr;
  if (engine::Resources::Exists(kFaderTemplate))
    overlay = engine::InstantiateResource(world(), kFaderTemplate, &gameObject());
  if (!overlay) {
    // A fader without its template still has to cover the screen, or scene changes flash.
    engine::LogWarning(std::string("FadeSystem: no fader template at \"") + kFaderTemplate +
                       "\"; using a plain black overlay");
    overlay = world().CreateObject("Fader", &gameObject());
    auto* canvas = overlay->AddComponent<engine::ui::Canvas>();
    canvas->sortingOrder = kFaderSortingOrder;
    overlay->AddComponent<engine::ui::RectTransform>();
    overlay->AddComponent<engine::ui::CanvasGroup>();
    engine::GameObject* image = world().CreateObject("Black", overlay);
    image->AddComponent<engine::ui::RectTransform>()->Stretch();
    image->AddComponent<engine::ui::Image>()->color = {0, 0, 0, 1};
  }
  // One search serves both the template, whose group may sit on a child, and the plain overlay; a
  // template without a group gets one on its root.
  auto* group = overlay->GetComponentInChildren<engine::ui::CanvasGroup>(true);
  if (!group) group = overlay->AddComponent<engine::ui::CanvasGroup>();
  fadeCanvasGroup = group;
}

float FadeSystem::alpha() const {
  const engine::ui::CanvasGroup* g = fadeCanvasGroup.Get();
  return g ? g->alpha : 0;
}

void FadeSystem::SetAlpha(float a) {
  if (auto* g = fadeCanvasGroup.Get()) g->alpha = a;
}

// An overlay at alpha 0 can still catch clicks, so its input flags have to be switched off
// separately once it is clear.
void FadeSystem::ToggleCanvasGroup(bool state) {
  if (auto* g = fadeCanvasGroup.Get()) {
    g->interactable = state;
    g->blocksRaycasts = state;
  }
}

// When there is no group, no tween system or a zero duration, the alpha jumps and `done` runs
// before this returns. Callers must therefore have their state ready before they call.
void FadeSystem::Fade(float to, bool unscaled, std::function<void()> done) {
  engine::ui::CanvasGroup* g = fadeCanvasGroup.Get();
  if (g && fadeSpeed > 0 && engine::TweenSystem::Of(world())) {
    // Ends a fade still in progress, so that two tweens do not write the same alpha.
    engine::KillTweens(*g);
    // Despite its name, fadeSpeed is passed as the duration: a larger value fades more slowly.
    engine::Tween t = engine::TweenFade(
        *g, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, fadeSpeed);
    t.SetEase(engine::Ease::Linear).SetUnscaledTime(unscaled).SetLink(*this);
    t.OnComplete(std::move(done));
    return;
  }
  if (g) engine::KillTweens(*g);
  SetAlpha(to);
  done();
}

void FadeSystem::BeginChange(std::function<void()> whenBlack) {
  changing_ = true;
  ToggleCanvasGroup(true);
  // Subscribed before the fade, because an instant fade starts the load inside the Fade call and
  // the event could otherwise be missed. The id check keeps it to one subscription.
  if (!sceneLoadedId_)
    sceneLoadedId_ = world().sceneLoaded.Subscribe(
        [this](const engine::Scene&, engine::LoadSceneMode) { OnSceneLoaded(); });
  // Unscaled time keeps the fade going in a paused game: at the default pause scale of 0.01, a 0.5
  // second fade would take 50 seconds.
  Fade(1, true, std::move(whenBlack));
}

// True means that the change has been started, not that the scene is loaded.
bool FadeSystem::LoadScene(std::string_view sceneName) {
  if (changing_) {
    // The change under way keeps its target.
    engine::LogWarning("FadeSystem.LoadScene(\"" + std::string(sceneName) +
                       "\") while a scene change is under way; ignored");
    return false;
  }
  if (!sceneName.empty()) _sceneName = std::string(sceneName);
  if (!world().HasScene(_sceneName)) {
    // Fading out first would leave a black screen that blocks input for good.
    engine::LogError("FadeSystem.LoadScene: no scene named \"" + _sceneName + "\"; staying here");
    _sceneName.clear();
    return false;
  }
  if (!PLXSettings::EnableFadeTransition()) {
    changing_ = true;
    world().LoadScene(_sceneName);
    if (!sceneLoadedId_)
      sceneLoadedId_ = world().sceneLoaded.Subscribe(
          [this](const engine::Scene&, engine::LoadSceneMode) { OnSceneLoaded(); });
    return true;
  }
  // The name is read only when the screen is covered; changing_ keeps other requests from
  // replacing it until then.
  BeginChange([this] {
    if (!world().LoadScene(_sceneName)) OnSceneLoaded();  // reopen the screen on failure
  });
  return true;
}

// Shares ownership of the operation until OnSceneLoaded. The switch is hidden only if the
// operation arrives with allowSceneActivation still false, since this method sets it once the
// screen is covered.
bool FadeSystem::LoadSceneAsync(std::shared_ptr<engine::AsyncLoad> operation) {
  if (!operation) {
    engine::LogError("FadeSystem.LoadSceneAsync: no load operation given");
    return false;
  }
  if (changing_) {
    engine::LogWarning("FadeSystem.LoadSceneAsync(\"" + operation->sceneName +
                       "\") while a scene change is under way; ignored");
    return false;
  }
  op = std::move(operation);
  _sceneName = op->sceneName;
  if (!PLXSettings::EnableFadeTransition()) {
    changing_ = true;
    if (!sceneLoadedId_)
      sceneLoadedId_ = world().sceneLoaded.Subscribe(
          [this](const engine::Scene&, engine::LoadSceneMode) { OnSceneLoaded(); });
    op->allowSceneActivation = true;
    return true;
  }
  BeginChange([this] {
    if (op) op->allowSceneActivation = true;
  });
  return true;
}

void FadeSystem::OnSceneLoaded() {
  // Cleared before the fade back ends, so a new change may begin while the overlay is still
  // clearing; its fade then replaces the running one.
  changing_ = false;
  // The exchange zeroes the id, so the next change subscribes afresh and OnDestroy does not
  // unsubscribe a second time.
  if (sceneLoadedId_) world().sceneLoaded.Unsubscribe(std::exchange(sceneLoadedId_, 0));
  op.reset();
  _sceneName.clear();
  if (PLXSettings::EnableFadeTransition()) {
    Fade(0, true, [this] { ToggleCanvasGroup(false); });
  } else {
    SetAlpha(0);
    ToggleCanvasGroup(false);
  }
}

// The handler captures this component, so a subscription left behind would call into a destroyed
// object at the next scene load.
void FadeSystem::OnDestroy() {
  if (sceneLoadedId_) world().sceneLoaded.Unsubscribe(std::exchange(sceneLoadedId_, 0));
}

}  // namespace VelmarGames::Pellux

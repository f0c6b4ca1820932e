/*
 * Draws the simulated ads: full-screen panels with a countdown and a close button, and banner or
 * MREC boxes placed by an anchor. SimAdSurfaces builds both under two canvas roots made on demand.
 * After that each panel runs by itself: its per-frame update counts real time, marks the ad
 * completed and calls back to the requester, and a close reports whether the countdown had
 * finished. Panels hold a watch on the surfaces' life token, so their callbacks stop once the
 * surfaces are gone.
 */
#include "mediation/sdk/SimAdSurface.h"

#include <engine/log.h>

#include <algorithm>
#include <cmath>

namespace VelmarGames::Zentabi::Sdk {
namespace {

namespace ui = engine::ui;
using engine::Vec2;

// Due checks allow for the rounding of float frame times.
constexpr float kSlack = 1e-4f;

ui::RectTransform* AddRect(engine::GameObject* o, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                           Vec2 position, Vec2 size) {
  auto* rt = o->AddComponent<ui::RectTransform>();
  rt->SetAnchors(anchorMin, anchorMax);
  rt->pivot = pivot;
  rt->anchoredPosition = position;
  rt->sizeDelta = size;
  return rt;
}

ui::Text* AddText(engine::World& world, engine::GameObject* parent, const char* name,
                  std::string text, float fontSize, ui::TextAnchor alignment) {
  engine::GameObject* o = world.CreateObject(name, parent);
  o->AddComponent<ui::RectTransform>()->Stretch();
  auto* t = o->AddComponent<ui::Text>();
  t->text = std::move(text);
  t->fontSize = fontSize;
  t->alignment = alignment;
  t->raycastTarget = false;  // the panel or button below takes the pointer
  return t;
}

std::string Title(std::string_view network, AdFormat format) {
  return std::string(network) + " - " + std::string(AdFormatName(format)) + " ad";
}

}  // namespace

// ------------------------------------------------------------------------------------ panel

float SimAdPanel::remaining() const {
  // Clamped because elapsed_ keeps growing after the countdown ends, while the panel waits to be
  // closed.
  return std::max(0.0f, countdown_ - elapsed_);
}

// Writes the labels only when the whole second shown changes; shownSeconds_ remembers the last
// one, and kDone marks the final texts as written.
void SimAdPanel::ShowCountdown() {
  ui::Text* text = countdownText_.Get();
  ui::Text* closeText = closeText_.Get();
  const bool rewarded = format_ == AdFormat::Rewarded;
  if (completed_) {
    if (shownSeconds_ == kDone) return;
    shownSeconds_ = kDone;
    if (text) text->text = rewarded ? "Reward earned" : "";
    if (closeText) closeText->text = "Close";
    return;
  }
  // Rounds up, so 4.2 s left reads "5 s". The slack keeps a rounding error from adding a second:
  // 3.00005 left still reads 3, not 4.
  int seconds = static_cast<int>(std::ceil(remaining() - kSlack));
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  if (text) text->text = (rewarded ? "Reward in " : "Ad ends in ") + std::to_string(seconds) + " s";
  if (closeText) closeText->text = rewarded ? "Skip" : "Close";
}

void SimAdPanel::Tick(float dt) {
  if (closed_) return;
  // A non-finite step is left out because a NaN in elapsed_ would make every later comparison
  // false, and the countdown would never end.
  if (!paused_ && std::isfinite(dt) && dt > 0) elapsed_ += dt;
  if (!completed_ && elapsed_ + kSlack >= countdown_) {
    // Completion is recorded and the button enabled before the callback runs, so a close made from
    // inside it already reports a completed ad.
    completed_ = true;
    if (ui::Button* b = close_.Get()) b->interactable = true;
    ShowCountdown();
    if (onCountdownDone_ && !owner_.expired()) onCountdownDone_();
  } else {
    ShowCountdown();
  }
  // The simulated user presses the button as a person would; it must be interactable by then.
  if (autoCloseAfter_ && elapsed_ + kSlack >= *autoCloseAfter_)
    if (ui::Button* b = close_.Get(); !b || !b->Click()) Close();
}

void SimAdPanel::Update() {
  // Unscaled time keeps the ad running while the game's time scale is zero.
  Tick(world().time().unscaledDeltaTime);
}

void SimAdPanel::OnApplicationPause(bool paused) {
  paused_ = paused;  // the ad's video stands still while the app is away
}

// Sets closed_ and moves the callback out before calling it, so a Close or a destruction triggered
// from inside the callback cannot report the same ad twice.
void SimAdPanel::End() {
  closed_ = true;
  auto onClosed = std::move(onClosed_);
  onClosed_ = nullptr;
  onCountdownDone_ = nullptr;
  if (onClosed && !owner_.expired()) onClosed(completed_);
}

void SimAdPanel::Close() {
  if (closed_) return;
  End();
  // Comes after End, so OnDestroy finds closed_ set and does not end the ad again.
  world().Destroy(&gameObject());
}

// Removes the panel without telling the requester. closed_ has to be set before the destruction,
// or OnDestroy would take it for an ad that ended.
void SimAdPanel::Dismiss() {
  closed_ = true;
  onClosed_ = nullptr;
  onCountdownDone_ = nullptr;
  world().Destroy(&gameObject());
}

void SimAdPanel::OnDestroy() {
  if (ui::Button* b = close_.Get(); b && clickSub_) b->onClick.Unsubscribe(clickSub_);
  clickSub_ = 0;
  // Whatever took the panel away (its canvas destroyed, the world going) ends the ad with it.
  if (!closed_) End();
}

// ---------------------------------------------------------------------------------- surfaces

SimAdSurfaces::SimAdSurfaces(engine::World& world, std::string name, int orderOffset)
    : world_(world), name_(std::move(name)), orderOffset_(orderOffset) {}

// The order matters: destroying a root also destroys its open panels, whose OnDestroy would report
// a close if the token were still alive. The roots are kept across scene loads, so they have to be
// destroyed here.
SimAdSurfaces::~SimAdSurfaces() {
  life_.Expire();  // no panel calls back from here on
  for (auto* root : {&viewRoot_, &fullScreenRoot_})
    if (engine::GameObject* o = root->Get()) world_.Destroy(o);
}

// Reuses the root while its handle resolves and builds a new one if the old object was destroyed.
// orderOffset_ shifts both canvases alike, which keeps the order between views and full-screen
// ads.
engine::GameObject* SimAdSurfaces::Root(engine::Handle<engine::GameObject>& root, const char* what,
                                        int order) {
  if (engine::GameObject* o = root.Get()) return o;
  engine::GameObject* o = world_.CreateObject(name_ + " " + what);
  world_.DontDestroyOnLoad(o);
  o->AddComponent<ui::Canvas>()->sortingOrder = order + orderOffset_;
  o->AddComponent<ui::RectTransform>();
  root = o;
  return o;
}

engine::Handle<SimAdPanel> SimAdSurfaces::ShowFullScreen(FullScreenSurfaceDef def) {
  if (!std::isfinite(def.countdown) || def.countdown < 0) {
    engine::LogWarning("Simulated ad surface: countdown " + std::to_string(def.countdown) +
                       " is no length; the ad is closable at once");
    def.countdown = 0;
  }
  engine::GameObject* panelObject =
      world_.CreateObject(Title(def.network, def.format),
                          Root(fullScreenRoot_, "full-screen ads", kFullScreenSortingOrder));
  panelObject->AddComponent<ui::RectTransform>()->Stretch();
  auto* backdrop = panelObject->AddComponent<ui::Image>();
  backdrop->color = {0.05f, 0.05f, 0.08f, 0.96f};  // hides the game and takes its pointers

  ui::Text* label = AddText(world_, panelObject, "Label", Title(def.network, def.format), 48,
                            ui::TextAnchor::MiddleCenter);
  ui::Text* countdown =
      AddText(world_, panelObject, "Countdown", "", 32, ui::TextAnchor::MiddleCenter);
  // A band above the bottom edge, clear of it on any screen.
  auto* band = countdown->gameObject().GetComponent<ui::RectTransform>();
  // Replaces the full stretch that AddText gave the text: as wide as the panel and 64 units high,
  // starting 48 above the bottom edge, so it covers heights 48 to 112.
  band->SetAnchors({0, 0}, {1, 0});
  band->pivot = {0.5f, 0};
  band->anchoredPosition = {0, 48};
  band->sizeDelta = {0, 64};

  engine::GameObject* closeObject = world_.CreateObject("Close", panelObject);
  // Anchor and pivot are both the top right corner, so the button's own corner sits 24 units in
  // from each edge.
  AddRect(closeObject, {1, 1}, {1, 1}, {1, 1}, {-24, -24}, {160, 72});
  closeObject->AddComponent<ui::Image>()->color = {0.9f, 0.9f, 0.9f, 1};
  auto* button = closeObject->AddComponent<ui::Button>();
  // Rewarded: a skip is allowed at any time; the others wait for the end of the countdown.
  button->interactable = def.format == AdFormat::Rewarded || def.countdown <= 0;
  ui::Text* closeText = AddText(world_, closeObject, "Text", "", 28, ui::TextAnchor::MiddleCenter);
  closeText->color = {0.1f, 0.1f, 0.1f, 1};

  auto* panel = panelObject->AddComponent<SimAdPanel>();
  panel->format_ = def.format;
  panel->countdown_ = def.countdown;
  panel->autoCloseAfter_ = def.autoCloseAfter;
  panel->onCountdownDone_ = std::move(def.onCountdownDone);
  panel->onClosed_ = std::move(def.onClosed);
  panel->owner_ = life_.Watch();
  panel->close_ = button;
  panel->label_ = label;
  panel->countdownText_ = countdown;
  panel->closeText_ = closeText;
  // The click handler captures a handle, not the pointer, so a click that arrives after the panel
  // is gone finds null and does nothing.
  engine::Handle<SimAdPanel> self(panel);
  panel->clickSub_ = button->onClick.Subscribe([self] {
    if (SimAdPanel* p = self.Get()) p->Close();
  });
  panel->ShowCountdown();
  // A zero countdown completes here, so onCountdownDone runs before the caller has the returned
  // handle. With an auto-close time of 0 the panel also closes and onClosed runs before the
  // return.
  if (def.countdown <= 0) panel->Tick(0);
  return self;
}

engine::Handle<engine::GameObject> SimAdSurfaces::CreateView(std::string_view network,
                                                             AdFormat format, Vec2 anchor,
                                                             Vec2 sizeDp) {
  // The clamped anchor also serves as the pivot, which keeps the view inside the screen edge it
  // touches: {0.5, 0} puts the middle of its lower edge on the middle of the screen's lower edge.
  Vec2 a{std::clamp(anchor.x, 0.0f, 1.0f), std::clamp(anchor.y, 0.0f, 1.0f)};
  Vec2 size{std::max(1.0f, sizeDp.x) * kUnitsPerDp, std::max(1.0f, sizeDp.y) * kUnitsPerDp};
  engine::GameObject* o =
      world_.CreateObject(Title(network, format), Root(viewRoot_, "views", kViewSortingOrder));
  AddRect(o, a, a, a, {0, 0}, size);
  o->AddComponent<ui::Image>()->color = {0.95f, 0.95f, 0.85f, 1};
  AddText(world_, o, "Label", Title(network, format), format == AdFormat::Mrec ? 36 : 28,
          ui::TextAnchor::MiddleCenter)
      ->color = {0.1f, 0.1f, 0.1f, 1};
  // Starts hidden; SetViewVisible turns it on.
  o->SetActive(false);
  return o;
}

void SimAdSurfaces::SetViewVisible(const engine::Handle<engine::GameObject>& view, bool visible) {
  if (engine::GameObject* o = view.Get(); o && o->activeSelf() != visible) o->SetActive(visible);
}

// Clears the caller's handle even when the object is already gone, so a second call does nothing.
void SimAdSurfaces::DestroyView(engine::Handle<engine::GameObject>& view) {
  if (engine::GameObject* o = view.Get()) o->world().Destroy(o);
  view.Reset();
}

// ---------------------------------------------------------------------------------- anchors

Vec2 AnchorOf(ScreenPosition p) {
  // x runs from left to right and y from bottom to top, so the top row has y = 1.
  switch (p) {
    case ScreenPosition::TopLeft:
      return {0, 1};
    case ScreenPosition::TopCenter:
      return {0.5f, 1};
    case ScreenPosition::TopRight:
      return {1, 1};
    case ScreenPosition::Centered:
      return {0.5f, 0.5f};
    case ScreenPosition::CenterLeft:
      return {0, 0.5f};
    case ScreenPosition::CenterRight:
      return {1, 0.5f};
    case ScreenPosition::BottomLeft:
      return {0, 0};
    case ScreenPosition::BottomCenter:
      return {0.5f, 0};
    case ScreenPosition::BottomRight:
      return {1, 0};
  }
  // A value outside the enum lands at the bottom centre.
  return {0.5f, 0};
}

Vec2 AnchorOf(ViewPosition p) {
  // Needs its own table because the two enums number their places differently: 1 is Bottom here
  // but TopCenter in ScreenPosition, so a cast between them would move the view.
  switch (p) {
    case ViewPosition::Top:
      return {0.5f, 1};
    case ViewPosition::Bottom:
      return {0.5f, 0};
    case ViewPosition::TopLeft:
      return {0, 1};
    case ViewPosition::TopRight:
      return {1, 1};
    case ViewPosition::BottomLeft:
      return {0, 0};
    case ViewPosition::BottomRight:
      return {1, 0};
    case ViewPosition::Center:
      return {0.5f, 0.5f};
  }
  return {0.5f, 0};
}

}  // namespace VelmarGames::Zentabi::Sdk

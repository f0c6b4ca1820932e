/*
 * Shows a short message on one reusable toast. NotificationSystem::ShowToast hands the message to
 * the live toast, or builds one from its template, parents it to a root canvas and calls Init
 * before the first show, because Init fills the handles that the show writes through. The toast
 * then sets its colour, screen edge and text, fades in and starts a timed coroutine that fades it
 * out again. The canvas handle is static state kept between calls and looked up again once it
 * reads null.
 */
#include "framework/ui/NotificationSystem.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/tween.h>
#include <engine/world.h>

#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;

void Log(const std::string& message, SharedUtils::MessageTypes type) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, type);
}

// The walk starts at the parent, so the canvas's own object does not count; a canvas on any
// ancestor makes it nested.
bool IsNested(const engine::ui::Canvas& canvas) {
  for (engine::Transform* p = canvas.transform().parent(); p; p = p->parent())
    if (p->gameObject().GetComponent<engine::ui::Canvas>()) return true;
  return false;
}

}  // namespace

// Takes the first active canvas with no canvas above it, so the toast hangs from a root. Null when
// there is none.
engine::ui::Canvas* NotificationSystem::FindCanvas(engine::World& world) {
  for (engine::ui::Canvas* c : world.FindObjectsOfType<engine::ui::Canvas>())
    if (c->isActiveAndEnabled() && !IsNested(*c)) return c;
  return nullptr;
}

void NotificationSystem::ShowToast(std::string_view message, NotificationType type,
                                   NotificationPosition position) {
  engine::World* world = engine::World::Current();
  if (!world) {
    engine::LogError("NotificationSystem: no world to show a toast in");
    return;
  }
  // A canvas that went with its scene reads as null here, so a new one is found.
  if (!_canvas) _canvas = FindCanvas(*world);
  // A live toast needs neither template nor canvas, so it is served before those checks.
  if (auto* toast = PLX_NotificationToast::Instance()) {
    toast->ShowToast(message, type, position);
    return;
  }
  if (!engine::Resources::Exists(kTemplatePath)) {
    Log(std::string("Notification toast template not found at: ") + kTemplatePath,
        SharedUtils::MessageTypes::Error);
    return;
  }
  engine::ui::Canvas* canvas = _canvas.Get();
  if (!canvas) {
    engine::LogError("NotificationSystem: no active canvas in the loaded scenes; toast \"" +
                     std::string(message) + "\" is not shown");
    return;
  }
  // The types must be registered before the prefab is instantiated, or its components could not be
  // found on the new object. The checks avoid registering them twice.
  if (!engine::ComponentTypes::Has("Text")) engine::ui::RegisterUiComponentTypes();
  if (!engine::ComponentTypes::Has("PLX_NotificationToast"))
    engine::ComponentTypes::Register<PLX_NotificationToast>("PLX_NotificationToast");
  // Built as a root first, then placed under the canvas: the toast then lives exactly as long
  // as that canvas instead of dragging a scene's canvas into the persistent scene.
  engine::GameObject* o = engine::InstantiateResource(*world, kTemplatePath);
  auto* toast = o ? o->GetComponent<PLX_NotificationToast>() : nullptr;
  // An object that lost to an existing singleton instance is rejected like one without the
  // component, and destroyed so it does not linger in the world.
  if (!toast || toast->isDuplicate()) {
    engine::LogError(std::string("NotificationSystem: the template \"") + kTemplatePath +
                     "\" has no PLX_NotificationToast; no toast is shown");
    if (o) world->Destroy(o);
    return;
  }
  o->transform().SetParent(&canvas->transform(), false);
  toast->Init();
  toast->ShowToast(message, type, position);
  Log("Notification Toast Loaded", SharedUtils::MessageTypes::Info);
}

// A missing CanvasGroup is added, while a missing image, rectangle or label is only logged;
// ShowToast then skips that part. The label is the first Text found at or below a child.
void PLX_NotificationToast::Init() {
  notificationPanel = GetComponent<engine::ui::Image>();
  animator = GetComponent<engine::ui::CanvasGroup>();
  if (!animator) animator = gameObject().AddComponent<engine::ui::CanvasGroup>();
  rectTransform = GetComponent<engine::ui::RectTransform>();
  notificationText = nullptr;
  for (engine::GameObject* child : transform().children())
    if (auto* t = child->GetComponentInChildren<engine::ui::Text>(true)) {
      notificationText = t;
      break;
    }
  if (!notificationPanel || !rectTransform || !notificationText)
    engine::LogError("PLX_NotificationToast '" + name() +
                     "': needs an Image and a RectTransform on itself and a Text below it");
}

void PLX_NotificationToast::ShowToast(std::string_view message, NotificationType type,
                                      NotificationPosition position) {
  // Ends the timer of the previous message. With a displayTime of 2, a toast repeated after 1.5
  // seconds would otherwise vanish 0.5 seconds later.
  StopAllCoroutines();
  if (auto* panel = notificationPanel.Get()) {
    switch (type) {
      case NotificationType::Error:
        panel->color = errorColor;
        break;
      case NotificationType::Warning:
        panel->color = warningColor;
        break;
      default:
        panel->color = infoColor;
        break;
    }
  }
  // The offset is measured from the anchored edge, so its sign differs: by default y is +100 from
  // the bottom and -150 from the top.
  if (auto* rt = rectTransform.Get()) {
    if (position == NotificationPosition::Bottom) {
      rt->SetAnchors({0.5f, 0}, {0.5f, 0});
      rt->anchoredPosition = {0, bottomMargin};
    } else {
      rt->SetAnchors({0.5f, 1}, {0.5f, 1});
      rt->anchoredPosition = {0, -topMargin};
    }
  }
  if (auto* text = notificationText.Get()) text->text = std::string(message);
  gameObject().SetActive(true);
  SetTrigger(kShowTrigger);
  if (isActiveAndEnabled()) StartCoroutine(HideAfter(displayTime));
}

// Waits in real time, so a toast shown while the game is paused still goes away.
engine::Routine PLX_NotificationToast::HideAfter(float seconds) {
  co_await engine::WaitForSecondsRealtime{seconds};
  SetTrigger(kHideTrigger);
}

void PLX_NotificationToast::SetTrigger(std::string_view trigger) {
  // Set before the early return, so isShowing stays right even without a fader.
  showing_ = trigger == kShowTrigger;
  engine::ui::CanvasGroup* group = animator.Get();
  if (!group) return;
  const float target = showing_ ? 1.0f : 0.0f;
  // Stops a fade still under way, so a show and a hide do not both drive alpha.
  engine::KillTweens(*group);
  if (!engine::TweenSystem::Of(world())) {
    group->alpha = target;  // no tweens in this world: the change is immediate
    return;
  }
  engine::TweenFade(
      *group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, target,
      kFadeSeconds)
      .SetUnscaledTime();
}

}  // namespace VelmarGames::Pellux

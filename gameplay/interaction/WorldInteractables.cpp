/*
 * Runs the one-shot pieces of a level, the rod, the pick-up items and the last waypoint, and a few
 * small scene helpers. Each one-shot piece sets its flag before it acts, so a second press or
 * contact has no effect. Delayed effects are a point in scaled time, set in OnTriggerEnter and
 * compared in Update, with -1 for none pending. Start turns the layout's names into objects, so
 * the handles are filled before play reaches them. The end of the tutorial passes control on to
 * the cell gate and the level manager.
 */
#include "gameplay/interaction/WorldInteractables.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/world.h>

#include <cmath>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/interaction/Camera_Raycast.h"
#include "gameplay/interaction/CellGateOpen.h"
#include "gameplay/level/DadoruZadiviGameManager.h"

namespace {

constexpr float kPickReportDelay = 1;   // seconds after the pick-up
constexpr float kTutorialEndDelay = 2;  // seconds after the last waypoint

void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

std::string Who(const char* type, const engine::Component& c) {
  return std::string(type) + " '" + c.gameObject().name() + "'";
}

}  // namespace

// ----------------------------------------------------------------------------- iron rod

void StickInteract::Interact() {
  if (!CanTakeFocus()) return;  // used, or gone
  // Focus is given up before the report, so nothing the report sets off can use the rod a second
  // time. Deactivating the rod comes last, when its other effects are done.
  SetAcceptsFocus(false);
  interaction::ReportObjective("StickInteract");
  if (DadoruZadiviGameManager* m = interaction::LevelManager()) Show(m->IrodRodButtonObject, true);
  gameObject().SetActive(false);
}

void StickInteract::Focus() {
  interaction::ShowInteractButton(true);
}

void StickInteract::LooseFocus() {
  interaction::ShowInteractButton(false);
}

// ----------------------------------------------------------------------------- pick-up items

void pickObjects::Awake() {
  if (!box) box = GetComponent<engine::BoxCollider>();
  if (!_AudioSource) _AudioSource = GetComponent<engine::AudioSource>();
  interaction::ReadVector(layout.rotationAxis, rotationAxis, Who("pickObjects", *this),
                          "rotationAxis");
}

void pickObjects::Start() {
  const std::string who = Who("pickObjects", *this);
  if (!ChildrenObject && !layout.ChildrenObject.empty())
    ChildrenObject = interaction::FindSceneObject(world(), layout.ChildrenObject, who,
                                                  "ChildrenObject", &gameObject());
  if (!box) engine::LogWarning(who + ": no box collider; the item cannot be walked through");
  if (ChildrenObject.Get() == &gameObject()) {
    // Hiding the item's own object would stop the report that follows the pick-up.
    engine::LogWarning(who + ": ChildrenObject is the item itself; it stays visible when picked");
    ChildrenObject.Reset();
  }
  if (rotationAxis.Length() < 1e-6f) {
    engine::LogWarning(who + ": rotationAxis is zero; the item does not spin");
    // A speed of 0 makes Update return before the turn, so the zero axis is never used; a pending
    // report still runs, as it is checked first.
    rotationSpeed = 0;
  }
}

void pickObjects::Update() {
  // An item picked at 12.0 s reports in the first frame at or after 13.0 s. The time is cleared
  // before the call so the report goes out once, and the active test follows because the report
  // may switch off this item's own hierarchy.
  if (reportAt_ >= 0 && world().time().time >= reportAt_) {
    reportAt_ = -1;
    interaction::ReportObjective("pickObjects");
    if (!isActiveAndEnabled()) return;
  }
  if (rotationSpeed == 0) return;
  const float degrees = world().time().deltaTime * rotationSpeed;
  engine::Transform& t = transform();
  // Multiplying on the right turns the item about its own axis, not the parent's. At the default
  // 25 degrees per second a 0.02 s frame adds half a degree.
  t.SetLocalRotation(t.localRotation() * engine::Quat::AngleAxis(degrees, rotationAxis));
}

void pickObjects::OnTriggerEnter(engine::Collider& other) {
  if (picked_ || !interaction::IsPlayer(other)) return;
  picked_ = true;  // two player colliders entering in one step pick it once
  // The box goes off and the visible child is hidden, but the item's own object stays active:
  // Update has to keep running to send the report.
  if (auto* b = box.Get()) b->SetEnabled(false);
  Show(ChildrenObject, false);
  if (auto* s = _AudioSource.Get()) s->Play();
  reportAt_ = world().time().time + kPickReportDelay;
}

// ----------------------------------------------------------------------------- tutorial end

void lastobject::Start() {
  const std::string who = Who("lastobject", *this);
  if (!NextObject && !layout.NextObject.empty())
    NextObject =
        interaction::FindSceneObject(world(), layout.NextObject, who, "NextObject", &gameObject());
  if (!PreviousObject && !layout.PreviousObject.empty())
    PreviousObject = interaction::FindSceneObject(world(), layout.PreviousObject, who,
                                                  "PreviousObject", &gameObject());
}

void lastobject::OnTriggerEnter(engine::Collider& other) {
  if (reached_ || !interaction::IsPlayer(other)) return;
  reached_ = true;
  // With a NextObject the tutorial ends two seconds from now through Update. Without one,
  // PreviousObject is hidden at once and EndTutorial is not run, so no gate closes and no day is
  // brought in.
  if (NextObject)
    endAt_ = world().time().time + kTutorialEndDelay;
  else
    Show(PreviousObject, false);
}

void lastobject::Update() {
  if (endAt_ < 0 || world().time().time < endAt_) return;
  // Cleared before the call so that EndTutorial runs once, whatever it switches off.
  endAt_ = -1;
  EndTutorial();
}

// The order is old object off, gate closing, day brought in, next object on. Without a manager
// just the two objects are switched. The gate has to be closed here because a cell opened for the
// tutorial has no timer of its own.
void lastobject::EndTutorial() {
  Show(PreviousObject, false);
  DadoruZadiviGameManager* m = interaction::LevelManager();
  if (!m) {
    engine::LogWarning(Who("lastobject", *this) +
                       ": no prison level manager; the tutorial ends without bringing in the day");
  } else {
    // The cast gives null both for an unset gate and for an object of another type, so both end in
    // the warning.
    if (auto* gate = dynamic_cast<CellGateOpen*>(m->prisonerCellGate.Get()))
      gate->RecloseDoor();
    else
      engine::LogWarning(Who("lastobject", *this) +
                         ": the level manager has no prisonerCellGate; the cell stays open");
    m->runAllRequirmentOnStart();
  }
  Show(NextObject, true);
}

// ----------------------------------------------------------------------------- animator trigger

void Trigger::Awake() {
  if (!animator) animator = GetComponent<engine::Animator>();
}

void Trigger::Start() {
  engine::Animator* a = animator.Get();
  if (!a || TriggerString.empty()) {
    engine::LogWarning(Who("Trigger", *this) +
                       (a ? ": TriggerString is empty" : ": no animator on its object") +
                       "; no trigger set");
    return;
  }
  a->SetTrigger(TriggerString);
}

// ----------------------------------------------------------------------------- spinning object

void ObjectRotation::Awake() {
  // InvokeRepeating in Start finds the method by this name, so it has to be registered earlier, in
  // Awake.
  RegisterMethod("RotateObject", &ObjectRotation::RotateObject);
}

void ObjectRotation::Start() {
  if (!std::isfinite(repeatRate) || repeatRate <= 0) {
    engine::LogWarning(Who("ObjectRotation", *this) + ": repeatRate " + std::to_string(repeatRate) +
                       " is not a positive time; 2 s is used");
    repeatRate = 2;
  }
  InvokeRepeating("RotateObject", 0, repeatRate);
}

void ObjectRotation::RotateObject() {
  // Each call also adds 90 degrees about x. The step is fixed and doesn't scale with repeatRate:
  // going from 2 s to 1 s doubles the turning rate.
  transform().Rotate({90, rotationAmount, 0}, false);
}

// ----------------------------------------------------------------------------- character preview

void OnObjectOn::Start() {
  const std::string who = Who("OnObjectOn", *this);
  // A name that isn't found still takes its place as an empty entry, because the position is the
  // player number: if the second model is missing, player 3 still gets index 2.
  if (objects.empty())
    for (const std::string& n : layout.objects)
      objects.push_back(interaction::FindSceneObject(world(), n, who, "objects", &gameObject()));
  if (!virtualCamera && !layout.virtualCamera.empty())
    virtualCamera = interaction::FindSceneObject(world(), layout.virtualCamera, who,
                                                 "virtualCamera", &gameObject());
  Apply();
}

void OnObjectOn::LateUpdate() {
  Apply();
}

// CurrentPlayer counts from 1, so player 2 shows objects[1]. Player 0 gives -1, which becomes a
// huge size_t, fails the bounds tests and shows no model. Models are switched only when the player
// changes, while the camera is aimed on each call and so follows a model that moves.
void OnObjectOn::Apply() {
  const int current = VelmarGames::Pellux::PLX_GameManager::Instance().CurrentPlayer;
  const size_t shown = static_cast<size_t>(current - 1);
  if (current != shownPlayer_) {
    shownPlayer_ = current;
    for (size_t i = 0; i < objects.size(); ++i)
      Show(objects[i], i == shown);
    if ((current < 1 || shown >= objects.size()) && warnedPlayer_ != current) {
      // Remembering the number keeps the warning from repeating when the session returns to the
      // same bad player right after a valid one.
      warnedPlayer_ = current;
      engine::LogWarning(Who("OnObjectOn", *this) + ": no model for player " +
                         std::to_string(current) + " among " + std::to_string(objects.size()) +
                         "; none shown");
    }
  }
  engine::GameObject* cam = virtualCamera.Get();
  engine::GameObject* model = shown < objects.size() ? objects[shown].Get() : nullptr;
  if (cam && model) cam->transform().LookAt(model->transform().position());
}

// ----------------------------------------------------------------------------- registration

void RegisterInteractionComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<Camera_Raycast>("Camera_Raycast");
  // The base class is registered too, so a layout can place an interactable that takes the focus
  // but does nothing.
  ComponentTypes::Register<InteractableObject>("InteractableObject");
  ComponentTypes::Register<CellGateOpen>("CellGateOpen");
  ComponentTypes::Register<StickInteract>("StickInteract");
  ComponentTypes::Register<pickObjects>("pickObjects");
  ComponentTypes::Register<lastobject>("lastobject");
  ComponentTypes::Register<Trigger>("Trigger");
  ComponentTypes::Register<ObjectRotation>("ObjectRotation");
  ComponentTypes::Register<OnObjectOn>("OnObjectOn");
  ComponentTypes::Register<Door_Controller>("Door_Controller");
  ComponentTypes::Register<openComponent>("openComponent");
}

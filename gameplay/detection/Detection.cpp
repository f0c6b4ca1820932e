/*
 * Player entries into trigger volumes, and presses on two switches, are turned into scene changes
 * here: alarms, dialogues, opened doors, stopped characters. Start fills the handles from layout
 * names and warns about gaps, and the later steps skip whatever is still empty. A volume reacts in
 * OnTriggerEnter, guarded either by a one-time flag or by PlayerPresence, which lets a new entry
 * count after the player has left. Delayed steps run through named Invoke calls in the camera and
 * through a deadline polled in Update elsewhere. The zone and the meeting spot share
 * StopPlayerForTalk and must call it before they show their dialogue object.
 */
#include "gameplay/detection/Detection.h"

#include <engine/log.h>
#include <engine/nav.h>
#include <engine/physics_components.h>
#include <engine/prefab.h>
#include <engine/render.h>
#include <engine/render/effects.h>
#include <engine/tween.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <algorithm>

#include "framework/session/PLX_GameManager.h"
#include "gameplay/ai/PrisonAi.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "humanoid/weapon/WeaponEffect.h"

namespace {

using Zerezevo_Zezezo::Weapon::WeaponEffect;

std::string Who(const char* type, const engine::Component& c) {
  return std::string(type) + " '" + c.gameObject().name() + "'";
}

// An empty or dead handle is skipped, so callers can pass optional references without testing them
// first.
void Show(const engine::Handle<engine::GameObject>& o, bool on) {
  if (engine::GameObject* g = o.Get()) g->SetActive(on);
}

// Read at the moment of use and not cached, so a zone judges the day on which it is entered.
int CurrentDay() {
  return VelmarGames::Pellux::PLX_GameManager::Instance().CurrentLevel;
}

/// Resolves a layout name into `ref` unless code has already set it. Dialogue objects wait
/// switched off in a scene, so inactive objects count.
void Resolve(engine::Handle<engine::GameObject>& ref, const std::string& name,
             const engine::Component& owner, const std::string& who, const char* field) {
  // An empty name leaves the field unset without a warning here; the Start methods warn themselves
  // about the references they cannot do without.
  if (ref || name.empty()) return;
  ref = interaction::FindSceneObject(owner.world(), name, who, field, &owner.gameObject());
}

/// The component `T` on the object `name` resolves to; a warning when that object lacks one.
template <class T>
void ResolveComponent(engine::Handle<T>& ref, const std::string& name,
                      const engine::Component& owner, const std::string& who, const char* field) {
  if (ref || name.empty()) return;
  // The object is looked up into a local handle, so `ref` stays unset unless the component itself
  // is found.
  engine::Handle<engine::GameObject> o;
  Resolve(o, name, owner, who, field);
  if (!o) return;
  if (T* c = o->GetComponentInChildren<T>(true))
    ref = c;
  else
    engine::LogWarning(who + ": object '" + name + "' carries nothing usable for " + field +
                       "; left unset");
}

/// The volume's marker effect stops: a played effect ends, an emitter makes no new particles
/// (those alive fade out on their own).
void StopEffect(const engine::Component& c) {
  std::vector<WeaponEffect*> played;
  c.gameObject().GetComponentsInChildren(played, true);
  for (WeaponEffect* fx : played)
    fx->Stop();
  std::vector<engine::ParticleEmitter*> emitters;
  c.gameObject().GetComponentsInChildren(emitters, true);
  for (engine::ParticleEmitter* e : emitters) {
    e->def.rate = 0;
    e->def.emitDuration = 0;
  }
}

}  // namespace

// ----------------------------------------------------------------------------- shared helpers

namespace detection {

bool PlayerPresence::Inside() {
  // Colliders that were destroyed or switched off while inside are dropped here, so the count does
  // not depend on an exit report for them. Without this a stale handle would keep the player
  // "inside" and swallow the next entry.
  std::erase_if(inside_, [](const engine::Handle<engine::Collider>& h) {
    return !h || !h->isActiveAndEnabled();
  });
  return !inside_.empty();
}

bool PlayerPresence::Enter(engine::Collider& other) {
  if (!interaction::IsPlayer(other)) return false;
  // Must be read before the collider is added. With a body of colliders A and B, A's entry returns
  // true and B's returns false; after A leaves, B still holds the player inside, and only when B
  // has left too does the next entry return true again.
  const bool wasOutside = !Inside();
  // A repeated report of a collider already listed adds no second handle.
  if (std::find(inside_.begin(), inside_.end(), engine::Handle<engine::Collider>(&other)) ==
      inside_.end())
    inside_.emplace_back(&other);
  return wasOutside;
}

void PlayerPresence::Exit(engine::Collider& other) {
  // Colliders that are not the player's were never listed, so their exits change nothing.
  std::erase(inside_, engine::Handle<engine::Collider>(&other));
}

void StopPlayerForTalk(std::string_view who) {
  DadoruZadiviGameManager* m = interaction::LevelManager();
  if (!m) {
    engine::LogWarning(std::string(who) + ": no prison level manager; the player is not stopped");
    return;
  }
  // The body is brought to rest explicitly, because hiding the joystick and setting the talk flag
  // do not take away the speed it already has.
  if (engine::Rigidbody* rb = m->LiveRigidbody()) rb->SetVelocity({0, 0, 0});
  // Nothing in this function gives control back. InstructionManager::OkButtonOnClick restores
  // these three values and clears istalkingCon when the conversation ends.
  if (engine::ui::CanvasGroup* g = m->Joystickgroup.Get()) {
    g->alpha = 0;
    g->interactable = false;
    g->blocksRaycasts = false;
  }
  if (auto* controls = m->playerController.Get()) controls->istalkingCon = true;
}

}  // namespace detection

// ----------------------------------------------------------------------------- security camera

void SecurityCameraDetector::Awake() {
  // Invoke and CancelInvoke find these methods by string, so the names must match the ones used
  // below exactly.
  RegisterMethod("WaitForLevelFail", &SecurityCameraDetector::WaitForLevelFail);
  RegisterMethod("StopAlarmSound", &SecurityCameraDetector::StopAlarmSound);
}

void SecurityCameraDetector::Start() {
  const std::string who = Who("SecurityCameraDetector", *this);
  // `_mesh` is searched only below this camera, while the other two names are searched in the
  // whole scene. Several cameras can therefore use the same mesh name without taking each other's
  // cone.
  if (!_mesh && !layoutNames._mesh.empty()) {
    if (engine::GameObject* o =
            Zerezevo_Zezezo::Player::FindBelow(gameObject(), layoutNames._mesh, who, "_mesh"))
      _mesh = o->GetComponent<engine::MeshRenderer>();
  }
  // The fallback comes after the named lookup so that a name given by the layout wins over the
  // first renderer found.
  if (!_mesh) _mesh = GetComponentInChildren<engine::MeshRenderer>(true);
  ResolveComponent(_NPCSpawner, layoutNames._NPCSpawner, *this, who, "_NPCSpawner");
  ResolveComponent(_audioSource, layoutNames._audioSource, *this, who, "_audioSource");
  if (!_mesh) engine::LogWarning(who + ": no mesh renderer for the cone; its colour is not shown");
  if (!_NPCSpawner) engine::LogWarning(who + ": no _NPCSpawner; its alarm brings no guards");
  // The idle colour is yellow, 235/255 green and 4/255 blue. It is set after the mesh is resolved,
  // since SetConeColour does nothing on an empty handle.
  SetConeColour(1, 0.92156863f, 0.015686275f);
}

void SecurityCameraDetector::SetConeColour(float r, float g, float b) {
  if (engine::MeshRenderer* m = _mesh.Get()) m->color = {r, g, b, kConeAlpha};
}

void SecurityCameraDetector::OnTriggerEnter(engine::Collider& other) {
  // The entry is recorded before the handler runs, so further colliders of the same body neither
  // invoke the event again nor queue another alarm.
  if (!presence_.Enter(other)) return;
  actionToInvoke.Invoke();
  if (!isActiveAndEnabled()) return;  // the scene's handler switched the camera off
  SetConeColour(1, 0, 0);
  // Calls are queued per entry and not replaced: entries at 0 s and 1 s raise alarms at 2 s and 3
  // s. Leaving the cone does not cancel an alarm already queued.
  Invoke("WaitForLevelFail", kAlarmDelay);
}

void SecurityCameraDetector::OnTriggerExit(engine::Collider& other) {
  presence_.Exit(other);
}

void SecurityCameraDetector::WaitForLevelFail() {
  if (engine::AudioSource* s = _audioSource.Get()) s->Play();
  // The last alarm sounds its full time; an earlier one does not cut it short.
  CancelInvoke("StopAlarmSound");
  // With alarms at 2 s and 3 s, the stop planned for 4 s is cancelled and the sound ends at 5 s.
  Invoke("StopAlarmSound", kSoundTime);
  NPCSpawner* spawner = _NPCSpawner.Get();
  if (!spawner) return;
  // The spawner is switched on first because its routine needs a live component. The test that
  // follows still matters: an inactive parent or a disabled component keeps it from being live
  // even then.
  spawner->gameObject().SetActive(true);
  if (!spawner->isActiveAndEnabled()) {
    engine::LogWarning(Who("SecurityCameraDetector", *this) + ": the spawner on '" +
                       spawner->name() + "' is not live; no guards come");
    return;
  }
  // Started on the spawner itself, not through CallNPC: each entry brings its own ring, also
  // while an earlier ring is still arriving.
  spawner->StartCoroutine(spawner->SpawnNPCs());
}

void SecurityCameraDetector::StopAlarmSound() {
  if (engine::AudioSource* s = _audioSource.Get()) s->Stop();
}

// ----------------------------------------------------------------------------- face scan

void Scanning::Start() {
  const std::string who = Who("Scanning", *this);
  interaction::ReadVector(layoutNames.dooropenrotation, dooropenrotation, who, "dooropenrotation");
  Resolve(Door, layoutNames.Door, *this, who, "Door");
  Resolve(PoliceScanOfficerObject, layoutNames.PoliceScanOfficerObject, *this, who,
          "PoliceScanOfficerObject");
  Resolve(PoliceObject, layoutNames.PoliceObject, *this, who, "PoliceObject");
  Resolve(ScanningModel, layoutNames.ScanningModel, *this, who, "ScanningModel");
  ResolveComponent(animator, layoutNames.animator, *this, who, "animator");
  if (!animator) animator = GetComponentInChildren<engine::Animator>(true);

  // The model is hidden at the start of the scan, and no later step of this class shows it again.
  Show(ScanningModel, false);
  if (engine::Animator* a = animator.Get())
    a->SetTrigger("ScanFace");
  else
    engine::LogWarning(who + ": no animator; the scan plays no animation");
  if (!Door) engine::LogWarning(who + ": no Door; the scan opens nothing");
  // Only the deadline is stored here. A start at 10 s opens the door in the first Update at or
  // after 11.5 s, and since the clock is scaled time, slowed time stretches the wait.
  openAt_ = world().time().time + kScanTime;
}

// A timer rather than a routine: the door step switches off this component's own object.
void Scanning::Update() {
  // A negative value means no step is pending. It is reset before OpenDoor runs, so the door step
  // happens once even if the object is switched on again later.
  if (openAt_ < 0 || world().time().time < openAt_) return;
  openAt_ = -1;
  OpenDoor();
}

void Scanning::OpenDoor() {
  Show(PoliceScanOfficerObject, false);
  Show(PoliceObject, true);
  if (engine::GameObject* d = Door.Get())
    engine::TweenRotate(d->transform(), dooropenrotation, kDoorTurnTime);
  // This comes last, after the officers are swapped and the turn is handed to the door's own
  // transform, because it ends this component's updates.
  gameObject().SetActive(false);
}

// ----------------------------------------------------------------------------- face scanner

void scanner::Start() {
  // The base class does its own start-up, which an override would otherwise replace.
  InteractableObject::Start();
  const std::string who = Who("scanner", *this);
  Resolve(FaceRecognization, layoutNames.FaceRecognization, *this, who, "FaceRecognization");
  Resolve(Door, layoutNames.Door, *this, who, "Door");
  if (!FaceRecognization) engine::LogWarning(who + ": no FaceRecognization; its use scans nothing");
}

void scanner::Interact() {
  if (!CanTakeFocus()) return;  // used, or gone
  // The scan runs once per object; a second use would only leave its object showing.
  SetAcceptsFocus(false);
  // The button is hidden by hand here, so it does not stay on screen for an object that no longer
  // accepts focus.
  LooseFocus();
  // Activation is the whole start signal: when this object carries Scanning, its Start begins the
  // sequence and the timer.
  Show(FaceRecognization, true);
}

void scanner::Focus() {
  interaction::ShowInteractButton(true);
}

void scanner::LooseFocus() {
  interaction::ShowInteractButton(false);
}

// ----------------------------------------------------------------------------- room and yard zone

void ZoneDetector::Awake() {
  if (!box) box = GetComponent<engine::BoxCollider>();
}

void ZoneDetector::Start() {
  const std::string who = Who("ZoneDetector", *this);
  Resolve(InstructionGameObject, layoutNames.InstructionGameObject, *this, who,
          "InstructionGameObject");
  Resolve(HelicopterOff, layoutNames.HelicopterOff, *this, who, "HelicopterOff");
  if (!box) engine::LogWarning(who + ": no box collider; the zone cannot be entered");
}

void ZoneDetector::OnTriggerEnter(engine::Collider& other) {
  // Once only: a second collider in the same step, or an entry after the object was switched
  // back on, must not stop the player or report again.
  if (fired_ || !isActiveAndEnabled() || !interaction::IsPlayer(other)) return;
  fired_ = true;
  // The box goes off as well as the flag going up, because on the helicopter day this object stays
  // active after the entry.
  if (auto* b = box.Get()) b->SetEnabled(false);
  const bool helicopterDay = CurrentDay() == kHelicopterDay;
  // Without a dialogue object the player is neither stopped nor taken away; the zone then only
  // ends its effect and closes.
  if (InstructionGameObject) {
    // The day alone is not enough: without HelicopterOff, day 10 opens the dialogue like any other
    // day and no escape is timed.
    if (helicopterDay && HelicopterOff) {
      Show(HelicopterOff, false);
      if (DadoruZadiviGameManager* m = interaction::LevelManager())
        if (engine::GameObject* p = m->LivePlayersGameObject()) p->SetActive(false);
      // On day 10 an entry at 40 s completes the objective in the first Update at or after 40.5 s.
      escapeAt_ = world().time().time + kEscapeDelay;
    }
    detection::StopPlayerForTalk(Who("ZoneDetector", *this));
    Show(InstructionGameObject, true);
  }
  // Needed on the helicopter day above all, when the object is not switched off and its marker
  // would go on playing.
  StopEffect(*this);
  // The object must stay active on the helicopter day, since Update has to run to reach the escape
  // deadline.
  if (!helicopterDay) gameObject().SetActive(false);
}

void ZoneDetector::Update() {
  if (escapeAt_ < 0 || world().time().time < escapeAt_) return;
  // Cleared before the call so that the objective is reported once and not again in each later
  // frame.
  escapeAt_ = -1;
  VelmarGames::Pellux::PLX_GameManager::Instance().ObjectiveComplete();
}

// ----------------------------------------------------------------------------- meeting spot

void DetectthePerson::Start() {
  const std::string who = Who("DetectthePerson", *this);
  Resolve(CriminalObject1, layoutNames.CriminalObject1, *this, who, "CriminalObject1");
  Resolve(CriminalObject2, layoutNames.CriminalObject2, *this, who, "CriminalObject2");
  Resolve(Inst, layoutNames.Inst, *this, who, "Inst");
  // The first live spot keeps the shared instance. A second one still reacts to its own trigger
  // but is not reachable through Instance.
  if (instance && instance.Get() != this)
    engine::LogWarning(who + ": a second meeting spot in the scene; Instance stays the first");
  else
    instance = this;
  if (!Inst) engine::LogWarning(who + ": no Inst; the meeting opens no dialogue");
  if (TalkingAnimator.empty())
    engine::LogWarning(who + ": no TalkingAnimator; the inmates keep their controllers");
}

void DetectthePerson::DisableBox() {
  if (auto* b = GetComponent<engine::BoxCollider>()) b->SetEnabled(false);
}

void DetectthePerson::SetTalking(bool agents) {
  std::shared_ptr<const engine::AnimatorController> talking;
  // Loaded once and shared by both inmates. With an empty name it stays null, and the inmates keep
  // their controllers while their walkers are still switched off.
  if (!TalkingAnimator.empty()) talking = engine::AnimatorController::Load(TalkingAnimator);
  for (const auto* h : {&CriminalObject1, &CriminalObject2}) {
    engine::GameObject* o = h->Get();
    // A missing inmate is passed over, so the other one still gets its talk.
    if (!o) continue;
    if (auto* walker = o->GetComponent<NpcBehaveforNewAI>()) walker->SetEnabled(false);
    // The player's entry passes false and leaves the navigation agents on; SomeObjectOff passes
    // true.
    if (agents)
      if (auto* agent = o->GetComponent<engine::NavMeshAgent>()) agent->SetEnabled(false);
    if (talking)
      if (auto* a = o->GetComponentInChildren<engine::Animator>(true))
        a->SetRuntimeAnimatorController(talking);
  }
}

void DetectthePerson::OnTriggerEnter(engine::Collider& other) {
  if (fired_ || !isActiveAndEnabled() || !interaction::IsPlayer(other)) return;
  fired_ = true;
  StopEffect(*this);
  // The box goes off together with the flag, and the inmates change to their talk before the
  // dialogue object appears.
  DisableBox();
  SetTalking(false);
  detection::StopPlayerForTalk(Who("DetectthePerson", *this));
  Show(Inst, true);
}

void DetectthePerson::SomeObjectOff() {
  // Turning the box off is what keeps a later player entry from starting the talk again. `fired_`
  // stays false, so HasFired tells only of talks begun by the player's entry.
  DisableBox();
  SetTalking(true);
}

// ----------------------------------------------------------------------------- alarm switch

void AlarmInteraction::Interact() {
  if (!CanTakeFocus()) return;  // used, or gone
  // Focus is given up before the lights are handled, so a further press stops at the test above.
  SetAcceptsFocus(false);
  LooseFocus();
  // With a level manager, the light shutdown is the only call made; the objective is reported
  // directly only when there is none.
  if (DadoruZadiviGameManager* m = interaction::LevelManager())
    m->ShutDownAnimatedDetectedLight();
  else
    interaction::ReportObjective("AlarmInteraction");
}

void AlarmInteraction::Focus() {
  interaction::ShowInteractButton(true);
}

void AlarmInteraction::LooseFocus() {
  interaction::ShowInteractButton(false);
}

// ----------------------------------------------------------------------------- melee trap

void TriggerDetection::OnTriggerEnter(engine::Collider& other) {
  // One event per visit: the trap fires again only after all the player's colliders have left and
  // one comes back.
  if (presence_.Enter(other)) MeleAttackEvent.Invoke();
}

void TriggerDetection::OnTriggerExit(engine::Collider& other) {
  presence_.Exit(other);
}

// ----------------------------------------------------------------------------- runner stop

void triggernpc::OnTriggerEnter(engine::Collider& other) {
  if (done_ || !isActiveAndEnabled()) return;
  // The tags only narrow the field, since guards can carry them too; the NpcRunner component
  // decides.
  if (!other.CompareTag("NPC") && !other.CompareTag("Enemy")) return;
  engine::GameObject& entrant = other.gameObject();
  // The collider may sit on a limb or other child, so the runner is looked for upwards and its own
  // object is the one stopped.
  auto* runner = entrant.GetComponentInParent<NpcRunner>();
  if (!runner) {
    // A guard crossing the stop is not the runner it waits for.
    engine::LogInfo(Who("triggernpc", *this) + ": '" + entrant.name() +
                    "' is no runner; the stop waits");
    return;
  }
  // Set only after a runner is found, so a guard passing through does not use up the stop.
  done_ = true;
  if (auto* b = GetComponent<engine::BoxCollider>()) b->SetEnabled(false);
  engine::GameObject& character = runner->gameObject();
  runner->SetEnabled(false);
  // The runner's own animator reference is preferred; the search below the character is used only
  // when that is unset.
  if (engine::Animator* a = runner->animator
                                ? runner->animator.Get()
                                : character.GetComponentInChildren<engine::Animator>(true))
    a->SetBool("isRunning", false);
  // The runner, its animation and its agent are stopped before the character is hidden, so it
  // would not run on if something switched it back on.
  if (auto* agent = character.GetComponent<engine::NavMeshAgent>()) agent->SetEnabled(false);
  character.SetActive(false);
  // The stop has no further use once its runner is gone, so it removes its own object as the last
  // step.
  world().Destroy(&gameObject());
}

// ----------------------------------------------------------------------------- registration

void RegisterDetectionComponentTypes() {
  using engine::ComponentTypes;
  ComponentTypes::Register<SecurityCameraDetector>("SecurityCameraDetector");
  ComponentTypes::Register<Scanning>("Scanning");
  ComponentTypes::Register<scanner>("scanner");
  ComponentTypes::Register<ZoneDetector>("ZoneDetector");
  ComponentTypes::Register<DetectthePerson>("DetectthePerson");
  ComponentTypes::Register<AlarmInteraction>("AlarmInteraction");
  ComponentTypes::Register<TriggerDetection>("TriggerDetection");
  ComponentTypes::Register<triggernpc>("triggernpc");
  // closeLights does nothing at run time, but a layout can name it only if it is registered like
  // the others.
  ComponentTypes::Register<closeLights>("closeLights");
}

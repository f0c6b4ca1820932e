#pragma once
// The prison's people: guards that patrol, notice, chase and punch (NpcTeaseBehave), simple
// inmate walkers (NpcBehaveforNewAI), armed guards (NPCShooterRaycastWithAnimator), alarm
// reinforcements (NPCSpawner), runners (NpcRunner) and the alert list (NpcManager).
//
// Every character moves through its navigation agent and shows what it does through the
// animator's bools; nothing here moves a body directly. References are handles, so a target or
// a waypoint that is destroyed reads as absent and is dropped.
//
// Rules kept beyond the plain steps:
// - a guard whose target is destroyed goes back to its patrol, also from the melee step;
// - a dead guard ignores hits and steering, and its agent is stopped before it is switched off;
// - a kill counts once per guard, and the objective's event fires only while that objective is
//   still the current one;
// - an armed guard without waypoints does nothing (one warning);
// - an alarm that is already spawning ignores a second call;
// - the player's strikers of one swing land on an inmate once, as on a guard;
// - the iron rod's damage follows the level's PlayerAnimatorRefrence unless a test stands in.
#include <engine/anim.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/json_record.h>
#include <engine/nav.h>
#include <engine/object.h>
#include <engine/physics.h>
#include <engine/ui.h>

#include "humanoid/core/CombatInterfaces.h"
#include "humanoid/weapon/WeaponBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prisonai {

/// The live player body (`AnimatorPlayers` of the level manager's live entry), or null.
engine::GameObject* LivePlayerBody();
/// The session's current level (day), 1-based.
int CurrentLevel();
/// Guards to kill for the current objective; 0 when it is not a kill objective or unknown.
int CurrentNpcObjective();

/// The animator bools the guards and inmates use, in one place so every step sets all four.
struct MoveFlags {
  bool walking = false, running = false, attacking = false, shooting = false;
};
void ApplyFlags(engine::Animator* a, const MoveFlags& f);

}  // namespace prisonai

class NpcTeaseBehave : public engine::Component, public engine::ContactReceiver {
 public:
  enum class State { Patrolling = 0, Talking = 1, Shooting = 2, MeleeAttack = 3, Chasing = 4 };

  engine::Handle<engine::GameObject> NPCHealthBarObject;
  std::string AnimatorTrigger;
  engine::Handle<engine::Animator> _Animator;
  engine::Handle<engine::NavMeshAgent> agent;
  float radius = 8;
  bool isAgentStop = false, oneTimeDet = false;  // declared; nothing reads them
  engine::Handle<engine::GameObject> target;
  engine::Handle<engine::GameObject> player;
  int maxhealth = 100;
  float currenthealth = 100;
  float damage = 3.5f;
  bool isDeath = false;
  engine::Handle<engine::ui::Image> HealthBar;
  engine::Handle<engine::BoxCollider> PunchColliderRighthand, PunchColliderLefthand,
      PunchColliderRighthie, PunchColliderLefthie;
  bool isnpcSpawn = false;
  State NPCState = State::Patrolling;
  std::vector<engine::Handle<engine::GameObject>> patrolPoints;
  int patrolIndex = 0;
  float patrolWaitTime = 2;
  float patrolWaitTimer = 0;
  float patrolRadius = 3, patrolSpeed = 2, angle = 0, rotationSpeed = 2;  // declared only
  bool isConversationComplete = false;
  bool isReturning = false;
  engine::Event<> Deathevent;
  bool hitonece = false;

  static inline bool isDetected = false;  // any guard has found the player
  static inline bool isdectedforall = false, iscalled = false;
  /// Whether the player holds the iron rod; unset, the level's PlayerAnimatorRefrence answers.
  static inline std::function<bool()> ironRodHeld;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnTriggerEnter(engine::Collider& other) override;

  /// Applies one punch (the trigger path calls this once per 0.2 s).
  void ApplyHit();
  /// Clears `hitonece`; the timed call "changeboolian".
  void changeboolian();
  /// Sends the guard after `t` (the alert list uses it).
  void ChaseTarget(engine::GameObject* t);

  /// Names a layout gives for the references; resolved at start where still unset.
  struct LayoutNames {
    std::string NPCHealthBarObject, HealthBar;
    std::vector<std::string> patrolPoints, punchColliders;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("AnimatorTrigger", AnimatorTrigger);
    v("radius", radius);
    v("maxhealth", maxhealth);
    v("currenthealth", currenthealth);
    v("damage", damage);
    v("isnpcSpawn", isnpcSpawn);
    v("patrolWaitTime", patrolWaitTime);
    v("isConversationComplete", isConversationComplete);
    v("NPCHealthBarObject", layoutNames.NPCHealthBarObject);
    v("HealthBar", layoutNames.HealthBar);
    v("patrolPoints", layoutNames.patrolPoints);
    v("punchColliders", layoutNames.punchColliders);
  }

 private:
  void DetectionStep();
  void PatrolStep();
  void ChaseStep();
  void MeleeStep();
  void IdleStep();
  void RunStep();
  void AttackStep();
  void SetState(State s);
  void SetPunchColliders(bool on);
  void SendTo(const engine::Vec3& p);
  void SetStopped(bool stopped);
  void Die();
  void FireDeathevent();
  bool ConversationHolds() const;
  engine::Vec3 TargetPosition() const;

  std::vector<engine::Collider*> overlap_;  // reused each frame
  int deathObjective_ = -1;                 // the objective the last kill counted towards
};

class NpcBehaveforNewAI : public engine::Component, public engine::ContactReceiver {
 public:
  enum class EnemyAiBehavior { MeleeAttack = 0, ShootingAttack = 1 };
  enum class EnemyAistate { Talking = 0, Fighting = 1 };

  float maxhealth = 100;
  float currenthealth = 100;
  float demage = 1.5f;
  std::vector<engine::Handle<engine::GameObject>> waypoints;
  float walkSpeed = 1.5f;
  float detectionRange = 2.5f;  // declared; nothing reads it
  float stopDistance = 1;
  engine::Handle<engine::GameObject> player;
  engine::Handle<engine::GameObject> target;
  bool isDetected = false;
  engine::Handle<engine::NavMeshAgent> agent;
  engine::Handle<engine::Animator> animator;
  int currentWaypoint = 0;
  engine::Event<> Deathevent;
  EnemyAiBehavior AiBehavior = EnemyAiBehavior::MeleeAttack;
  EnemyAistate Aistate = EnemyAistate::Talking;
  engine::Handle<engine::ui::Image> Fillbar;
  float radius = 3;
  bool isagentstop = false;
  bool islook = false;
  bool isdeath = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

  void ApplyHit();
  /// The timed calls: "AttackFlags" one second after a stop, "DeathEnd" 2.5 s after death.
  void AttackFlags();
  void DeathEnd();
  /// The timed call "ClearStruck": the next striker that lands is a new punch.
  void ClearStruck();

  struct LayoutNames {
    std::string player, Fillbar;
    std::vector<std::string> waypoints;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("maxhealth", maxhealth);
    v("currenthealth", currenthealth);
    v("demage", demage);
    v("walkSpeed", walkSpeed);
    v("stopDistance", stopDistance);
    v("radius", radius);
    v("player", layoutNames.player);
    v("Fillbar", layoutNames.Fillbar);
    v("waypoints", layoutNames.waypoints);
  }

 private:
  void WaypointStep();
  void PlayerStep();
  void Halt();
  void Face(const engine::Vec3& at);

  float fullHealth_ = 100;
  bool struck_ = false;  // a striker landed in the last 0.2 s
  std::vector<engine::Collider*> overlap_;
};

class NPCSpawner : public engine::Component {
 public:
  engine::Handle<engine::GameObject> player;
  std::string npcPrefab;  // resource path of the guard template
  /// The template itself, when code gives it directly; else loaded from `npcPrefab`.
  std::shared_ptr<const engine::json::Json> npcTemplate;
  engine::Vec3 offset{};  // not read
  float spawnDistance = 1.5f;
  engine::Handle<engine::GameObject> SpawnPosition;  // not read
  int npcCount = 4;
  engine::Handle<engine::GameObject> newobject;      // the last guard spawned
  std::string frontRightAnimator, backLeftAnimator;  // controller names

  void Awake() override;
  /// The alarm's reinforcements, one guard every 0.75 s.
  engine::Routine SpawnNPCs();
  /// Starts SpawnNPCs unless one is already running.
  void CallNPC();
  bool IsSpawning() const { return IsRoutineRunning(spawning_); }

  template <class V>
  void Fields(V& v) {
    v("npcPrefab", npcPrefab);
    v("spawnDistance", spawnDistance);
    v("npcCount", npcCount);
    v("frontRightAnimator", frontRightAnimator);
    v("backLeftAnimator", backLeftAnimator);
  }

 private:
  void LoadTemplate();
  RoutineId spawning_ = 0;
  std::string loadedPath_;
};

/// The armed guard. Within `shootingRange` it fires its gun (a WeaponBase under `gunObject`, at
/// the gun's own fire rate) at the player's body; each shot that lands costs the player's
/// damage receiver the gun's damage once. It holds fire while the player is down or the day is
/// lost, and stops for good when it dies (its health, damage receiver or guard behaviour says
/// dead).
class NPCShooterRaycastWithAnimator : public engine::Component,
                                      public Zerezevo_Zezezo::Weapon::IGunHolder {
 public:
  std::vector<engine::Handle<engine::GameObject>> waypoints;
  int currentWaypoint = 0;
  engine::Handle<engine::Animator> npcAnimator, weaponAnimator;
  engine::Handle<engine::NavMeshAgent> agent;
  engine::Handle<engine::GameObject> player;
  float detectionRange = 15;
  float shootingRange = 10;
  bool isShooting = false, playerDetected = false;
  engine::Handle<engine::GameObject> gunObject;
  /// The gun that fires; found under `gunObject` at start when unset.
  engine::Handle<Zerezevo_Zezezo::Weapon::WeaponBase> weapon;
  bool isdeath = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  bool AimPoint(engine::Vec3& out) const override;
  void OnShotHit(const engine::RaycastHit& hit) override;

  struct LayoutNames {
    std::string gunObject;
    std::vector<std::string> waypoints;
  };
  LayoutNames layoutNames;

  template <class V>
  void Fields(V& v) {
    v("detectionRange", detectionRange);
    v("shootingRange", shootingRange);
    v("gunObject", layoutNames.gunObject);
    v("waypoints", layoutNames.waypoints);
  }

 private:
  void ShowGun(bool on);
  void ShootStep(engine::GameObject& target, bool gunReady);
  void HoldFire();
  bool GuardDown() const;
  void Die();
  bool idleOnly_ = false;    // no waypoints: it stands
  int lastShotLanded_ = -1;  // the gun's shot count when a shot last cost the player
};

class NpcRunner : public engine::Component {
 public:
  engine::Handle<engine::NavMeshAgent> agent;
  engine::Handle<engine::Animator> animator;
  engine::Handle<engine::GameObject> Destination;

  void Awake() override;
  void Start() override;

  std::string DestinationName;
  template <class V>
  void Fields(V& v) {
    v("Destination", DestinationName);
  }
};

class NpcManager : public engine::Component {
 public:
  std::vector<engine::Handle<NpcTeaseBehave>> nearbyNPCs;
  engine::Handle<NpcTeaseBehave> MainNpc;
  static inline engine::Handle<NpcManager> instance;
  static inline bool isnotify = false;

  void Awake() override;
  void OnDestroy() override;
  /// Sends every living guard of the list (but the main one) after the main one's target.
  void NotifyNearbyNPCs();
};

class Enemy_Ai_State : public engine::Component {
 public:
  engine::Handle<engine::NavMeshAgent> NavmeshAgent;
};

/// Makes the AI components available to scene layouts and prefabs by class name.
void RegisterAiComponentTypes();

/*
 * Implements the object hierarchy: transforms linked to parents, components, and the game objects
 * that own them. World poses are computed on demand by walking up the parents, while changes bump
 * version numbers down the tree. Parenting and activation compare the active state before and
 * after a change and tell the World only when it flipped. Timers and coroutines are entries in the
 * World's lists, tied to their component by handle.
 */
#include <engine/log.h>
#include <engine/object.h>
#include <engine/world.h>

#include <algorithm>

namespace engine {

// ---------------------------------------------------------------- Transform

Transform* Transform::parent() const {
  return parent_ ? &parent_->transform_ : nullptr;
}

Transform* Transform::GetChild(size_t i) const {
  return i < children_.size() ? &children_[i]->transform_ : nullptr;
}

// Follows the path one level of children at a time and takes the first name match without
// backtracking: if two children are called "A" and only the second holds "B", "A/B" finds nothing.
// An empty path gives null, and "A/" gives A.
Transform* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (GameObject* c : at->children_)
      if (c->name() == part) {
        next = &c->transform_;
        break;
      }
    if (!next) return nullptr;
    at = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return at == this ? nullptr : const_cast<Transform*>(at);
}

// Depth first: a match anywhere below the first child wins over the second child itself.
Transform* Transform::FindDeep(std::string_view name) const {
  for (GameObject* c : children_) {
    if (c->name() == name) return &c->transform_;
    if (Transform* t = c->transform_.FindDeep(name)) return t;
  }
  return nullptr;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_)
    t = &t->parent_->transform_;
  return *t;
}

// A transform counts as its own child here; SetParent relies on that to refuse parenting an object
// to itself.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent()) {
    if (t == &other) return true;
  }
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->transform_.children_;
  auto it = std::find(sib.begin(), sib.end(), owner_);
  return static_cast<int>(it - sib.begin());
}

void Transform::Touch() {
  ++version_;
  for (GameObject* c : children_)
    c->transform_.Touch();
}

// Adds up the counters of this transform and its ancestors. Moving the parent raises a child's
// number by two, once through Touch and once through the sum, so compare versions for difference
// and don't count changes with them.
uint64_t Transform::version() const {
  uint64_t v = version_;
  for (const Transform* t = parent(); t; t = t->parent())
    v += t->version_;
  return v;
}

void Transform::SetLocalPosition(const Vec3& p) {
  // A NaN or infinity stored here would spread into the world pose of every descendant.
  if (!p.IsFinite()) {
    LogWarning("Transform '" + owner_->name() + "': refused a position that is not finite");
    return;
  }
  localPosition_ = p;
  Touch();
}

void Transform::SetLocalRotation(const Quat& q) {
  if (!q.IsFinite()) {
    LogWarning("Transform '" + owner_->name() + "': refused a rotation that is not finite");
    return;
  }
  // Normalised on each store, so rounding does not build up over repeated turns.
  localRotation_ = q.Normalized();
  Touch();
}

void Transform::SetLocalScale(const Vec3& s) {
  if (!s.IsFinite()) {
    LogWarning("Transform '" + owner_->name() + "': refused a scale that is not finite");
    return;
  }
  localScale_ = s;
  Touch();
}

Vec3 Transform::position() const {
  Vec3 p = localPosition_;
  // Each ancestor applies scale, then rotation, then offset. A child at x = 1 under an unrotated
  // parent at x = 5 with scale 2 ends up at 5 + 2 * 1 = 7.
  for (const Transform* t = parent(); t; t = t->parent())
    p = t->localPosition_ + t->localRotation_ * Scale(t->localScale_, p);
  return p;
}

Quat Transform::rotation() const {
  Quat q = localRotation_;
  for (const Transform* t = parent(); t; t = t->parent())
    q = t->localRotation_ * q;
  return q;
}

// Multiplies the scales axis by axis and ignores rotations, so it is only approximate under a
// rotated parent with uneven scale.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (const Transform* t = parent(); t; t = t->parent())
    s = Scale(t->localScale_, s);
  return s;
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
  Vec3 out = p;
  for (const Transform* t = this; t; t = t->parent())
    out = t->localPosition_ + t->localRotation_ * Scale(t->localScale_, out);
  return out;
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
  Vec3 local = p;
  // The recursion undoes the outermost ancestor first, the reverse of the order in TransformPoint.
  if (const Transform* par = parent()) local = par->InverseTransformPoint(p);
  Vec3 d = localRotation_.Inverse() * (local - localPosition_);
  // An axis scaled to zero cannot be inverted; it maps to 0, since an infinity would make
  // SetLocalPosition refuse the result.
  auto inv = [](float s) { return std::fabs(s) > 1e-12f ? 1.0f / s : 0.0f; };
  return Scale(d, {inv(localScale_.x), inv(localScale_.y), inv(localScale_.z)});
}

void Transform::SetPosition(const Vec3& p) {
  SetLocalPosition(parent() ? parent()->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quat& q) {
  SetLocalRotation(parent() ? parent()->rotation().Inverse() * q : q);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::Translate(const Vec3& delta, bool inWorldSpace) {
  // A local delta is rotated but not scaled, so its length is in world units.
  SetPosition(position() + (inWorldSpace ? delta : rotation() * delta));
}

void Transform::Rotate(const Vec3& e, bool inWorldSpace) {
  Quat r = Quat::Euler(e);
  // A world turn multiplies on the left of the world rotation, a local one on the right of the
  // local rotation.
  if (inWorldSpace)
    SetRotation(r * rotation());
  else
    SetLocalRotation(localRotation_ * r);
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
  Vec3 dir = target - position();
  // With the target at this position there is no direction to face, so the rotation is kept.
  if (dir.SqrLength() < 1e-12f) return;
  SetRotation(Quat::LookRotation(dir, up));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  GameObject* np = newParent ? newParent->owner_ : nullptr;
  if (np == parent_) return;
  // A cycle would make each walk up the parents endless.
  if (newParent && newParent->IsChildOf(*this)) {
    LogWarning("Transform '" + owner_->name() + "': refused to parent it under its own child");
    return;
  }
  // Pose and active state are derived through the parent chain, so they must be read before the
  // links change.
  Vec3 wp = position();
  Quat wr = rotation();
  bool wasActive = owner_->activeInHierarchy();
  if (parent_) std::erase(parent_->transform_.children_, owner_);
  parent_ = np;
  if (np) {
    np->transform_.children_.push_back(owner_);
    // scene() reads the root's value, so this copy comes into use once the object is detached and
    // becomes a root itself.
    owner_->scene_ = np->scene();
  }
  // Keeps world position and rotation but not world scale. The setters call Touch themselves; the
  // other branch leaves the local values alone and has to call it.
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
  } else {
    Touch();
  }
  World& w = owner_->world();
  bool nowActive = owner_->activeInHierarchy();
  // Told last, so the World sees the final links and pose.
  if (wasActive && !nowActive) w.Deactivate(owner_);
  if (!wasActive && nowActive) w.Activate(owner_);
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform& Component::transform() const {
  return owner_->transform();
}
World& Component::world() const {
  return owner_->world();
}
const std::string& Component::name() const {
  return owner_->name();
}
const std::string& Component::tag() const {
  return owner_->tag();
}
bool Component::CompareTag(std::string_view t) const {
  return owner_->CompareTag(t);
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  World& w = world();
  // A component that has not had its Awake is not made live here; only the flag changes, and
  // Attach reads it after Awake. Testing `live_` on the way out keeps ComponentDead from running
  // for one that never went live.
  if (on && owner_->activeInHierarchy() && awoken_)
    w.ComponentLive(this);
  else if (!on && live_)
    w.ComponentDead(this);
}

void Component::RegisterMethod(std::string name, std::function<void()> fn) {
  methods_[std::move(name)] = std::move(fn);
}

bool Component::HasMethod(std::string_view name) const {
  return methods_.find(std::string(name)) != methods_.end();
}

bool Component::SendMessage(std::string_view name) {
  auto it = methods_.find(std::string(name));
  if (it == methods_.end()) return false;
  // Runs a copy, because the method may register itself anew or destroy the component, which would
  // destroy the stored function during its own call.
  auto fn = it->second;
  fn();
  return true;
}

void Component::Invoke(std::string_view name, float delay) {
  // A negative rate marks a single call.
  InvokeRepeating(name, delay, -1.0f);
}

void Component::InvokeRepeating(std::string_view name, float delay, float repeatRate) {
  if (!HasMethod(name)) {
    LogWarning("Trying to Invoke method: " + owner_->name() + "." + std::string(name) +
               " couldn't be called.");
    return;
  }
  if (!live_) return;  // an inactive component schedules nothing
  World& w = world();
  if (repeatRate == 0) repeatRate = w.time_.fixedDeltaTime;  // 0 would repeat forever in a frame
  // Holds a handle, not a pointer, so the entry can outlive the component. A negative delay counts
  // as 0.
  w.invocations_.push_back({Handle<Component>(this), std::string(name),
                            w.time_.time + std::max(0.0f, delay), repeatRate,
                            ++w.lastInvocationId_});
}

void Component::CancelInvoke() {
  world().CancelInvocations(this);
}
void Component::CancelInvoke(std::string_view name) {
  // An empty name cancels nothing; cancelling everything is left to the overload without
  // arguments.
  if (!name.empty()) world().CancelInvocations(this, name);
}

bool Component::IsInvoking() const {
  for (auto& i : world().invocations_)
    if (!i.spent && i.owner.Get() == this) return true;
  return false;
}

bool Component::IsInvoking(std::string_view name) const {
  for (auto& i : world().invocations_)
    if (!i.spent && i.owner.Get() == this && i.name == name) return true;
  return false;
}

// Runs the routine up to its first suspension before returning. An id of 0 means it never started;
// one that finishes in that first step still gets a real id, though IsRoutineRunning then says
// false.
Component::RoutineId Component::StartCoroutine(Routine routine) {
  if (!routine.Valid()) return 0;
  if (!live_) {
    LogWarning("Coroutine couldn't be started because the game object '" + owner_->name() +
               "' is inactive!");
    return 0;
  }
  World& w = world();
  w.SyncRoutineClock();
  Routine::Handle h = routine.Release();
  RoutineId id = ++w.lastRoutineId_;
  // TickRoutine may clear the handle it is given, so it gets a copy. If the routine is over and
  // the copy is still set, the chain is freed here through `h`.
  Routine::Handle ticked = h;
  if (!w.TickRoutine(ticked)) {
    if (ticked) Routine::DestroyChain(h);
    return id;
  }
  w.routines_.push_back({Handle<Component>(this), h, id});
  return id;
}

void Component::StopCoroutine(RoutineId id) {
  // 0 is what StartCoroutine returns for a routine that never started, so it is ignored.
  if (id) world().StopRoutines(this, id);
}
void Component::StopAllCoroutines() {
  world().StopRoutines(this);
}

bool Component::IsRoutineRunning(RoutineId id) const {
  for (auto& r : world().routines_)
    if (r.id == id && r.handle) return true;
  return false;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(World& world, std::string name)
    : world_(&world), transform_(*this), name_(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    LogWarning("GameObject '" + name_ + "': layer " + std::to_string(layer) +
               " is outside 0..31; kept " + std::to_string(layer_));
    return;
  }
  layer_ = layer;
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->transform_.parent_)
    if (!o->activeSelf_) return false;
  return true;
}

SceneId GameObject::scene() const {
  const GameObject* o = this;
  while (o->transform_.parent_)
    o = o->transform_.parent_;
  return o->scene_;
}

void GameObject::SetActive(bool active) {
  // Under an inactive parent only the flag changes: the object was inactive in the hierarchy and
  // remains so, and neither World call is made.
  if (activeSelf_ == active) return;
  bool was = activeInHierarchy();
  activeSelf_ = active;
  bool now = activeInHierarchy();
  if (was && !now) world_->Deactivate(this);
  if (!was && now) world_->Activate(this);
}

// Takes ownership, and sets the owner and update flags before Awake so that Awake can already use
// them. On an inactive object Awake does not run here.
Component* GameObject::Attach(std::unique_ptr<Component> c, bool fixed, bool update, bool late) {
  Component* raw = c.get();
  raw->owner_ = this;
  raw->usesFixed_ = fixed;
  raw->usesUpdate_ = update;
  raw->usesLate_ = late;
  components_.push_back(std::move(c));
  if (activeInHierarchy()) {
    // Taken before Awake, as `raw` may dangle afterwards; the handle has to be tested before `raw`
    // is read again.
    Handle<Component> h(raw);
    // Set before the call, so that SetEnabled used inside Awake can make the component live. The
    // `live_` test below then prevents doing so twice.
    raw->awoken_ = true;
    raw->Awake();
    // Awake may destroy the component or its object (a second persistent instance does).
    if (!h || raw->destroyRequested_ || destroyRequested_) return h.Get();
    if (raw->enabled_ && activeInHierarchy() && !raw->live_) world_->ComponentLive(raw);
  }
  return raw;
}

}  // namespace engine

// Animator set-up, parameters, states and layers. Evaluation is in animator_eval.cpp, the IK
// pass in animator_ik.cpp.
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/world.h>

#include <cmath>

#include "animator_internal.h"

namespace engine {

using Type = AnimatorControllerParameterType;

namespace {

const char* TypeName(Type t) {
  switch (t) {
    case Type::Float:
      return "Float";
    case Type::Int:
      return "Int";
    case Type::Bool:
      return "Bool";
    case Type::Trigger:
      return "Trigger";
  }
  return "?";
}

// How a warning names a parameter or state: by name when the caller gave one.
std::string Label(int hash, std::string_view name) {
  if (name.empty()) return "with hash " + std::to_string(hash);
  std::string s;
  s.reserve(name.size() + 2);
  s.push_back('\'');
  s.append(name);
  s.push_back('\'');
  return s;
}

}  // namespace

// The key, not the message, decides what counts as a repeat: insert reports true only the first
// time. A mistake made every frame is thus logged once per Runtime.
void Animator::Runtime::WarnOnce(const std::string& key, const std::string& message) {
  if (warned.insert(key).second) LogWarning(message);
}

// Starting with the default humanoid keeps avatar_ non-null from the start, and SetAvatar keeps it
// so; BindBones and Evaluate dereference it unchecked.
Animator::Animator() : avatar_(Avatar::Humanoid()), rt_(std::make_unique<Runtime>()) {}
Animator::~Animator() = default;

// The skeleton must exist before Rebind, which looks the bones up by name. A controller set before
// Awake wins over controllerName. The last Rebind also covers the case where no controller was
// loaded, so the bones are bound either way.
void Animator::Awake() {
  if (buildSkeleton) BuildHumanoidSkeleton(gameObject(), *avatar_);
  if (!rt_->controller && !controllerName.empty())
    SetRuntimeAnimatorController(AnimatorController::Load(controllerName));
  Rebind();
}

void Animator::OnEnable() {
  anim::Register(world(), this);
  rt_->registered = true;
}

void Animator::OnDisable() {
  // The flag pairs each Unregister with an earlier Register, so a disable that had no enable
  // before it does nothing.
  if (rt_->registered) anim::Unregister(world(), this);
  rt_->registered = false;
}

// ---------------------------------------------------------------- set-up

std::shared_ptr<const AnimatorController> Animator::runtimeAnimatorController() const {
  return rt_->controller;
}

// Parameters, layers and state indices all refer to the controller's own lists, so a new
// controller needs a full Rebind. Values set before the swap are lost.
void Animator::SetRuntimeAnimatorController(std::shared_ptr<const AnimatorController> controller) {
  rt_->controller = std::move(controller);
  Rebind();
}

// Null selects the default humanoid. Rebind puts the new bind pose into rt.pose, but it also
// resets parameters, layer weights and playing states.
void Animator::SetAvatar(std::shared_ptr<const Avatar> avatar) {
  avatar_ = avatar ? std::move(avatar) : Avatar::Humanoid();
  Rebind();
}

namespace {

// A bone is looked for among its parent bone's children first, so objects elsewhere that share
// a bone's name (a gun's "LeftHand" grip) are not taken for it.
Transform* FindBone(Transform& root, Transform* parentBone, std::string_view name) {
  if (parentBone) {
    if (Transform* t = parentBone->Find(name)) return t;
    // The deeper search finds a bone that has an extra object between it and its parent; BindBones
    // then warns that its pose will be off.
    if (Transform* t = parentBone->FindDeep(name)) return t;
    return nullptr;
  }
  return root.FindDeep(name);
}

}  // namespace

// Walks the bones in enum order, so a parent's entry in found is settled before its children need
// it. A bone whose parent is missing counts as missing too, even if an object of its name exists:
// without LeftUpperArm, neither LeftLowerArm nor LeftHand is bound.
void Animator::BindBones() {
  Runtime& rt = *rt_;
  rt.bones = {};
  Transform* found[kHumanBoneCount] = {};
  int count = 0;
  std::string missing;
  for (int i = 0; i < kHumanBoneCount; ++i) {
    auto bone = static_cast<HumanBodyBones>(i);
    HumanBodyBones parent = HumanBoneParent(bone);
    Transform* parentBone = parent == HumanBodyBones::LastBone ? nullptr : found[BoneIndex(parent)];
    Transform* t = (parent != HumanBodyBones::LastBone && !parentBone)
                       ? nullptr
                       : FindBone(transform(), parentBone, HumanBoneName(bone));
    // The character's own object must not be bound as a bone, or WritePose would overwrite the
    // character's placement with a bone pose.
    if (t == &transform()) t = nullptr;
    found[i] = t;
    if (t) {
      rt.bones[i] = &t->gameObject();
      ++count;
      if (parentBone && t->parent() != parentBone)
        rt.WarnOnce("hier:" + std::string(HumanBoneName(bone)),
                    "Animator on '" + name() + "': bone '" + std::string(HumanBoneName(bone)) +
                        "' is not a direct child of '" + std::string(HumanBoneName(parent)) +
                        "'; its pose will be off");
    } else {
      missing += (missing.empty() ? "" : ", ") + std::string(HumanBoneName(bone));
    }
  }
  // Set even when no bone was found, so Evaluate and GetBoneTransform don't repeat the search on
  // each call.
  rt.bonesBound = true;
  // An object without any bones (a gun) animates only its state machine; say so only when a
  // skeleton is partly there.
  if (count > 0 && !missing.empty())
    rt.WarnOnce("missing-bones", "Animator on '" + name() + "': skeleton lacks " + missing);
  for (int i = 0; i < kHumanBoneCount; ++i)
    rt.pose[i] = avatar_->bind(static_cast<HumanBodyBones>(i));
}

// Resets the animator to the controller's defaults. Without a controller it stops after clearing,
// which leaves no parameters and no layers. Parameters have to be filled before the layers,
// because PrepareState reads them for blend trees and speed.
void Animator::Rebind() {
  BindBones();
  Runtime& rt = *rt_;
  // Parameters and layers to the controller's defaults.
  rt.params.clear();
  rt.layers.clear();
  rt.ik = {};
  deltaPosition_ = {};
  if (!rt.controller) return;
  for (const AnimatorControllerParameter& p : rt.controller->parameters()) {
    // Pushed in the controller's order, so an index into rt.params is also an index into
    // parameters(). Transition conditions and curve-driven parameters rely on this.
    anim::Param v{p.type, p.nameHash};
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
    rt.params.push_back(v);
  }
  for (const AnimatorControllerLayer& l : rt.controller->layers()) {
    anim::Layer layer;
    layer.weight = l.defaultWeight;
    layer.current.state = l.defaultState;
    // The room is for later frames, so that small blends don't allocate. The leaves list gets
    // twice as much because it holds both sides of a fade.
    layer.currentLeaves.reserve(8);
    layer.nextLeaves.reserve(8);
    layer.leaves.reserve(16);
    // Prepared at once so that the state info getters report a real length, speed and loop flag
    // before the first Evaluate.
    anim::PrepareState(*this, rt, l, layer.current, layer.currentLeaves);
    rt.layers.push_back(std::move(layer));
  }
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
  int i = BoneIndex(bone);
  if (i < 0 || i >= kHumanBoneCount) return nullptr;
  // A caller may ask before Awake has bound the bones. The cast is needed because binding fills
  // the Runtime from a const getter.
  if (!rt_->bonesBound) const_cast<Animator*>(this)->BindBones();
  GameObject* o = rt_->bones[i].Get();
  return o ? &o->transform() : nullptr;
}

// ---------------------------------------------------------------- parameters

namespace {

// The parameter for a set or get, or null after a one-time warning.
anim::Param* Lookup(const Animator& a, Animator::Runtime& rt, int hash, std::string_view name,
                    Type wanted, const char* op) {
  // The key "noctrl" is shared by all parameter, Play and CrossFade calls, so only the first call
  // without a controller is logged.
  if (!rt.controller) {
    rt.WarnOnce("noctrl", "Animator on '" + a.name() + "': " + op + " " + Label(hash, name) +
                              " without a controller is ignored");
    return nullptr;
  }
  int i = rt.FindParam(hash);
  if (i < 0) {
    rt.WarnOnce("param:" + std::to_string(hash), "Animator on '" + a.name() + "': " + op +
                                                     " of unknown parameter " + Label(hash, name) +
                                                     " is ignored");
    return nullptr;
  }
  anim::Param& p = rt.params[i];
  // A trigger can be read with GetBool but not written with SetBool. The operation is compared as
  // a string_view because comparing the char pointers would compare addresses.
  bool fits = p.type == wanted || (wanted == Type::Bool && p.type == Type::Trigger &&
                                   std::string_view(op) == "GetBool");
  if (!fits) {
    // The operation is part of the key, so a wrong SetFloat and a wrong GetFloat on the same
    // parameter each get their own warning.
    rt.WarnOnce("type:" + std::to_string(hash) + ":" + op,
                "Animator on '" + a.name() + "': " + op + " on parameter " + Label(hash, name) +
                    ", a " + TypeName(p.type) + ", is ignored");
    return nullptr;
  }
  return &p;
}

}  // namespace

void Animator::SetFloat(int id, float value) {
  if (anim::Param* p = Lookup(*this, *rt_, id, {}, Type::Float, "SetFloat")) {
    // The old value stays when the new one is refused. A NaN would pass every range test in a 1D
    // blend tree and end up in the clip weights, and from there in the pose.
    if (std::isfinite(value))
      p->f = value;
    else
      rt_->WarnOnce("nan:" + std::to_string(id),
                    "Animator on '" + name() + "': SetFloat refused a value that is not finite");
  }
}
void Animator::SetFloat(std::string_view n, float value) {
  int id = StringToHash(n);
  // The name serves only the warning text; the lookup goes by hash, as in the overload that takes
  // an id.
  if (anim::Param* p = Lookup(*this, *rt_, id, n, Type::Float, "SetFloat")) {
    if (std::isfinite(value))
      p->f = value;
    else
      rt_->WarnOnce("nan:" + std::to_string(id), "Animator on '" + name() + "': SetFloat '" +
                                                     std::string(n) +
                                                     "' refused a value that is not finite");
  }
}
void Animator::SetInt(int id, int value) {
  if (anim::Param* p = Lookup(*this, *rt_, id, {}, Type::Int, "SetInt")) p->i = value;
}
void Animator::SetInt(std::string_view n, int value) {
  if (anim::Param* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Int, "SetInt")) p->i = value;
}
void Animator::SetBool(int id, bool value) {
  if (anim::Param* p = Lookup(*this, *rt_, id, {}, Type::Bool, "SetBool")) p->b = value;
}
void Animator::SetBool(std::string_view n, bool value) {
  if (anim::Param* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Bool, "SetBool")) p->b = value;
}
void Animator::SetTrigger(int id) {
  // The trigger stays set until a transition that tests it is taken in Evaluate, or until
  // ResetTrigger clears it.
  if (anim::Param* p = Lookup(*this, *rt_, id, {}, Type::Trigger, "SetTrigger")) p->b = true;
}
void Animator::SetTrigger(std::string_view n) {
  if (anim::Param* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Trigger, "SetTrigger"))
    p->b = true;
}
void Animator::ResetTrigger(int id) {
  if (anim::Param* p = Lookup(*this, *rt_, id, {}, Type::Trigger, "ResetTrigger")) p->b = false;
}
void Animator::ResetTrigger(std::string_view n) {
  if (anim::Param* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Trigger, "ResetTrigger"))
    p->b = false;
}

float Animator::GetFloat(int id) const {
  // A failed lookup has already warned, so the getters just fall back to 0 or false.
  auto* p = Lookup(*this, *rt_, id, {}, Type::Float, "GetFloat");
  return p ? p->f : 0.0f;
}
float Animator::GetFloat(std::string_view n) const {
  auto* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Float, "GetFloat");
  return p ? p->f : 0.0f;
}
int Animator::GetInt(int id) const {
  auto* p = Lookup(*this, *rt_, id, {}, Type::Int, "GetInt");
  return p ? p->i : 0;
}
int Animator::GetInt(std::string_view n) const {
  auto* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Int, "GetInt");
  return p ? p->i : 0;
}
bool Animator::GetBool(int id) const {
  auto* p = Lookup(*this, *rt_, id, {}, Type::Bool, "GetBool");
  return p && p->b;
}
bool Animator::GetBool(std::string_view n) const {
  auto* p = Lookup(*this, *rt_, StringToHash(n), n, Type::Bool, "GetBool");
  return p && p->b;
}

// Doesn't go through Lookup, so asking for an unknown name logs nothing.
bool Animator::HasParameter(std::string_view n) const {
  return rt_->FindParam(StringToHash(n)) >= 0;
}
int Animator::parameterCount() const {
  return static_cast<int>(rt_->params.size());
}

// ---------------------------------------------------------------- states and layers

namespace {

// The layer holding the state (the first one when `layer` is -1), or -1 after a warning.
int ResolveLayer(const Animator& a, Animator::Runtime& rt, int layer, int hash,
                 std::string_view name, const char* op, int& stateOut) {
  stateOut = -1;
  if (!rt.controller) {
    rt.WarnOnce("noctrl", "Animator on '" + a.name() + "': " + op + " " + Label(hash, name) +
                              " without a controller is ignored");
    return -1;
  }
  const auto& layers = rt.controller->layers();
  // Only -1 means a search through the layers; lower numbers are refused like those past the end.
  if (layer >= static_cast<int>(layers.size()) || layer < -1) {
    rt.WarnOnce("layer:" + std::to_string(layer), "Animator on '" + a.name() + "': " + op +
                                                      " on layer " + std::to_string(layer) +
                                                      ", which does not exist, is ignored");
    return -1;
  }
  for (int l = 0; l < static_cast<int>(layers.size()); ++l) {
    // With layer -1 the lowest layer that has the state wins: a state found on layers 1 and 2
    // resolves to 1.
    if (layer != -1 && l != layer) continue;
    int s = layers[l].FindState(hash);
    if (s >= 0) {
      stateOut = s;
      return l;
    }
  }
  rt.WarnOnce("state:" + std::to_string(hash) + ":" + std::to_string(layer),
              "Animator on '" + a.name() + "': " + op + " of unknown state " + Label(hash, name) +
                  (layer >= 0 ? " on layer " + std::to_string(layer) : "") + " is ignored");
  return -1;
}

void PlayImpl(Animator& a, Animator::Runtime& rt, int hash, std::string_view name, int layer,
              float normalizedTime) {
  int state = -1;
  int l = ResolveLayer(a, rt, layer, hash, name, "Play", state);
  if (l < 0) return;
  if (!std::isfinite(normalizedTime)) normalizedTime = 0;
  anim::Layer& L = rt.layers[l];
  // Play cuts off a running fade; the state that was fading in is dropped along with the current
  // one.
  L.inTransition = false;
  L.next = {};
  L.nextLeaves.clear();
  L.current = {};
  L.current.state = state;
  // Equal times give an empty interval, so nothing before the start point counts as passed. The
  // next Advance moves on from here.
  L.current.time = L.current.prevTime = normalizedTime;
  anim::PrepareState(a, rt, rt.controller->layers()[l], L.current, L.currentLeaves);
}

void CrossFadeImpl(Animator& a, Animator::Runtime& rt, int hash, std::string_view name,
                   float duration, int layer, float offset) {
  int state = -1;
  int l = ResolveLayer(a, rt, layer, hash, name, "CrossFade", state);
  if (l < 0) return;
  if (!std::isfinite(offset)) offset = 0;
  // Written as a negated test so that NaN is caught along with zero and negative durations.
  // Passing l instead of layer keeps the state on the layer already resolved.
  if (!(duration > 0)) {
    PlayImpl(a, rt, hash, name, l, offset);
    return;
  }
  anim::Layer& L = rt.layers[l];
  // Fading from a fade: the state that dominates so far is the one faded from.
  if (L.inTransition && L.Fade() >= 0.5f) L.current = L.next;
  // If the line above replaced the current state, currentLeaves still belongs to the old one.
  // Evaluate rebuilds it through PrepareState before reading it.
  L.next = {};
  L.next.state = state;
  L.next.time = L.next.prevTime = offset;
  anim::PrepareState(a, rt, rt.controller->layers()[l], L.next, L.nextLeaves);
  L.inTransition = true;
  // Evaluate adds its time step multiplied by the absolute animator speed, so at speed 2 a 0.4
  // second fade takes 0.2 seconds.
  L.fadeTime = 0;
  L.fadeDuration = duration;
}

AnimatorStateInfo Info(const Animator::Runtime& rt, int layer, const anim::Playback& pb) {
  AnimatorStateInfo info;
  if (pb.state < 0) return info;
  const AnimatorState& s = rt.controller->layers()[layer].states[pb.state];
  info.nameHash = s.nameHash;
  info.tagHash = s.tagHash;
  // Not wrapped to a single loop: 2.25 means a quarter of the way through the third pass.
  info.normalizedTime = static_cast<float>(pb.time);
  info.length = pb.length;
  info.speed = pb.speed;
  info.loop = pb.loop;
  return info;
}

}  // namespace

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  PlayImpl(*this, *rt_, StringToHash(stateName), stateName, layer, normalizedTime);
}
void Animator::Play(int hash, int layer, float normalizedTime) {
  PlayImpl(*this, *rt_, hash, {}, layer, normalizedTime);
}
void Animator::CrossFade(std::string_view stateName, float duration, int layer, float offset) {
  CrossFadeImpl(*this, *rt_, StringToHash(stateName), stateName, duration, layer, offset);
}
void Animator::CrossFade(int hash, float duration, int layer, float offset) {
  CrossFadeImpl(*this, *rt_, hash, {}, duration, layer, offset);
}

// Answers false for a bad layer without a warning, so it can be used to probe before Play.
bool Animator::HasState(int layer, int hash) const {
  if (!rt_->controller || layer < 0 || layer >= layerCount()) return false;
  return rt_->controller->layers()[layer].FindState(hash) >= 0;
}

namespace {
// Tests against the runtime layers, which are empty without a controller, so every layer is
// invalid then. The key is the one ResolveLayer uses: a bad layer number is reported once,
// whichever call met it first.
bool ValidLayer(const Animator& a, Animator::Runtime& rt, int layer, const char* op) {
  if (layer >= 0 && layer < static_cast<int>(rt.layers.size())) return true;
  rt.WarnOnce("layer:" + std::to_string(layer), "Animator on '" + a.name() + "': " + op +
                                                    " on layer " + std::to_string(layer) +
                                                    ", which does not exist, is ignored");
  return false;
}
}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (!ValidLayer(*this, *rt_, layer, "GetCurrentAnimatorStateInfo")) return {};
  return Info(*rt_, layer, rt_->layers[layer].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (!ValidLayer(*this, *rt_, layer, "GetNextAnimatorStateInfo")) return {};
  const anim::Layer& L = rt_->layers[layer];
  // Outside a fade there is no next state, and the caller gets a default info.
  return L.inTransition ? Info(*rt_, layer, L.next) : AnimatorStateInfo{};
}

AnimatorTransitionInfo Animator::GetAnimatorTransitionInfo(int layer) const {
  if (!ValidLayer(*this, *rt_, layer, "GetAnimatorTransitionInfo")) return {};
  const anim::Layer& L = rt_->layers[layer];
  if (!L.inTransition) return {};
  return {L.Fade(), L.fadeDuration};
}

bool Animator::IsInTransition(int layer) const {
  return ValidLayer(*this, *rt_, layer, "IsInTransition") && rt_->layers[layer].inTransition;
}

int Animator::layerCount() const {
  return static_cast<int>(rt_->layers.size());
}

int Animator::GetLayerIndex(std::string_view layerName) const {
  return rt_->controller ? rt_->controller->FindLayer(layerName) : -1;
}

std::string_view Animator::GetLayerName(int layer) const {
  if (layer < 0 || layer >= layerCount()) return {};
  // A valid index implies a controller, because Rebind fills the runtime layers only from one and
  // every controller change rebinds.
  return rt_->controller->layers()[layer].name;
}

float Animator::GetLayerWeight(int layer) const {
  return ValidLayer(*this, *rt_, layer, "GetLayerWeight") ? rt_->layers[layer].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (!ValidLayer(*this, *rt_, layer, "SetLayerWeight")) return;
  // The finite test comes first because clamp would let a NaN through, and the weight multiplies
  // every pose blend.
  rt_->layers[layer].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

void RegisterAnimationComponentTypes() {
  ComponentTypes::Register<Animator>("Animator");
}

}  // namespace engine

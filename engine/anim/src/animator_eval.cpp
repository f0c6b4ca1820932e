// One evaluation of an animator: state machines, blending, pose writes, curves, root motion
// and events. The IK pass follows in animator_ik.cpp.
#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>

#include "anim_math.h"
#include "animator_internal.h"

namespace engine {

using Type = AnimatorControllerParameterType;
using anim::Leaf;
using anim::Playback;

namespace anim {
void RunIKPass(Animator& animator, Animator::Runtime& rt);  // animator_ik.cpp
}

namespace {

// Keeps long frames from firing a short looping clip's events without bound.
constexpr double kMaxLoopsPerFrame = 4;

// ---------------------------------------------------------------- blend trees

void CollectLeaves(const Motion& m, float weight, const Animator::Runtime& rt,
                   std::vector<Leaf>& out) {
  // Walks the motion tree and hands each child its share of the parent's weight, so the leaves of
  // one state add up to about 1. Shares too small to matter are dropped here, subtree included.
  if (weight <= 1e-6f) return;
  switch (m.kind) {
    case Motion::Kind::None:
      return;
    case Motion::Kind::Clip:
      // Both times stay 0 here; Evaluate fills them in when it copies the leaves into the layer's
      // final list.
      out.push_back({&m, weight, 0, 0});
      return;
    case Motion::Kind::Blend1D: {
      const auto& ch = m.children;
      // Needs at least one child and thresholds in ascending order. Outside their range the end
      // child takes the whole weight.
      float v = rt.Numeric(m.parameterX);
      if (v <= ch.front().threshold) return CollectLeaves(*ch.front().motion, weight, rt, out);
      if (v >= ch.back().threshold) return CollectLeaves(*ch.back().motion, weight, rt, out);
      for (size_t i = 0; i + 1 < ch.size(); ++i) {
        float a = ch[i].threshold, b = ch[i + 1].threshold;
        if (v < a || v >= b) continue;
        // With thresholds 0, 2 and 6 and a value of 3, the pair 2 and 6 gives u = 0.25, so the
        // children get 0.75 and 0.25 of the weight.
        float u = b - a > 1e-9f ? (v - a) / (b - a) : 0.0f;
        CollectLeaves(*ch[i].motion, weight * (1 - u), rt, out);
        CollectLeaves(*ch[i + 1].motion, weight * u, rt, out);
        return;
      }
      return;
    }
    case Motion::Kind::Blend2D: {
      // Gradient band interpolation over the children's positions: each child's weight is the
      // smallest of its "closeness" to the point against every other child.
      const auto& ch = m.children;
      // The count must not exceed kMaxBlendChildren, the size of the fixed weight array.
      size_t n = ch.size();
      float px = rt.Numeric(m.parameterX), py = rt.Numeric(m.parameterY);
      float w[Motion::kMaxBlendChildren];
      float total = 0;
      for (size_t i = 0; i < n; ++i) {
        float wi = 1;
        for (size_t j = 0; j < n; ++j) {
          if (i == j) continue;
          float ex = ch[j].x - ch[i].x, ey = ch[j].y - ch[i].y;
          float len2 = ex * ex + ey * ey;
          // Children at the same position have no direction between them, so they don't limit each
          // other.
          if (len2 < 1e-12f) continue;
          // The value is 1 at child i and falls to 0 at child j. For children at (0,0) and (1,0)
          // and the point (0.25,0), the first gets 0.75 and the second 0.25. A point beyond j goes
          // negative and is cut to 0 below.
          float h = 1 - ((px - ch[i].x) * ex + (py - ch[i].y) * ey) / len2;
          wi = std::min(wi, h);
        }
        w[i] = std::max(wi, 0.0f);
        total += w[i];
      }
      if (total <= 1e-9f) {  // only when children share a position: take the nearest
        size_t best = 0;
        float bestD = INFINITY;
        for (size_t i = 0; i < n; ++i) {
          float d = (px - ch[i].x) * (px - ch[i].x) + (py - ch[i].y) * (py - ch[i].y);
          if (d < bestD) bestD = d, best = i;
        }
        return CollectLeaves(*ch[best].motion, weight, rt, out);
      }
      // Dividing by the total makes the shares add up to the weight passed in, since the raw
      // values need not sum to 1.
      for (size_t i = 0; i < n; ++i)
        CollectLeaves(*ch[i].motion, weight * w[i] / total, rt, out);
      return;
    }
  }
}

// Time is counted in state lengths: half a second at speed 1 in a 2 second state adds 0.25. The
// old time is kept because events and root motion work on the interval between the two. The lower
// bound on the length prevents a division by zero.
void Advance(Playback& pb, float dt) {
  pb.prevTime = pb.time;
  pb.time += static_cast<double>(dt) * pb.speed / std::max(pb.length, 1e-4f);
}

bool ExitTimeReached(const Playback& pb, float exitTime) {
  if (pb.loop && exitTime < 1) {
    double frac = pb.time - std::floor(pb.time);
    // A frame can step over the exit point and wrap. With exit time 0.9 and a step from 1.85 to
    // 2.05 the fraction is only 0.05, but the shifted floors go from 0 to 1, which counts as
    // reached.
    bool crossed = std::floor(pb.time - exitTime) > std::floor(pb.prevTime - exitTime);
    return frac >= exitTime || crossed;
  }
  // An exit time of 1 or more is compared with the total time, so 2.5 on a looping state means two
  // and a half passes.
  return pb.time >= exitTime;
}

// All conditions have to hold; a transition without any passes, which lets exit time alone drive
// it.
bool ConditionsHold(const Animator::Runtime& rt, const AnimatorTransition& t) {
  for (const AnimatorCondition& c : t.conditions) {
    const anim::Param& p = rt.params[c.parameter];
    float v = rt.Numeric(c.parameter);
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If:
        ok = p.b;
        break;
      case AnimatorConditionMode::IfNot:
        ok = !p.b;
        break;
      case AnimatorConditionMode::Greater:
        ok = v > c.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = v < c.threshold;
        break;
      case AnimatorConditionMode::Equals:
        // The threshold is a float, so for an Int parameter it is rounded to the nearest integer
        // and compared exactly.
        ok = p.type == Type::Int ? p.i == static_cast<int>(std::lround(c.threshold))
                                 : v == c.threshold;
        break;
      case AnimatorConditionMode::NotEqual:
        ok = p.type == Type::Int ? p.i != static_cast<int>(std::lround(c.threshold))
                                 : v != c.threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

const AnimatorTransition* PickTransition(const Animator::Runtime& rt,
                                         const AnimatorControllerLayer& cl, const Playback& pb) {
  // Any-state transitions come before the state's own, and within each list the first match wins,
  // so list order is priority.
  for (const AnimatorTransition& t : cl.anyStateTransitions) {
    // Without this test, a condition that stays true would restart the destination state again and
    // again.
    if (t.destination == pb.state && !t.canTransitionToSelf) continue;
    if (t.hasExitTime && !ExitTimeReached(pb, t.exitTime)) continue;
    if (ConditionsHold(rt, t)) return &t;
  }
  if (pb.state < 0) return nullptr;
  for (const AnimatorTransition& t : cl.states[pb.state].transitions) {
    if (t.hasExitTime && !ExitTimeReached(pb, t.exitTime)) continue;
    if (ConditionsHold(rt, t)) return &t;
  }
  return nullptr;
}

// ---------------------------------------------------------------- events

// Events of a clip passed while its state's time went from `from` to `to` (normalized,
// unbounded). A looping clip passes an event once per loop; a clip that plays once clamps at
// its end, where an event at the very end still fires.
void CollectEvents(const AnimationClip& clip, double from, double to, int layer, float weight,
                   std::vector<anim::FiredEvent>& out) {
  // Time that stands still or runs backwards fires nothing.
  if (clip.events().empty() || !(to > from)) return;
  double len = clip.length();
  if (clip.isLooping()) {
    from = std::max(from, to - kMaxLoopsPerFrame);
    for (const AnimationEvent& e : clip.events()) {
      double u = e.time / len;
      if (u >= 1) u = 0;  // the end of a loop is the start of the next
      // The interval includes its start but not its end, so an event exactly at the end waits for
      // the next frame and never fires twice. An event at 0.25 on a step from 0.9 to 2.3 starts at
      // k = 1 and fires at 1.25 and 2.25.
      for (double k = std::ceil(from - u); u + k < to; k += 1)
        out.push_back({&e, layer, weight, u + k});
    }
  } else {
    double a = std::clamp(from, 0.0, 1.0), b = std::clamp(to, 0.0, 1.0);
    // The clip had already ended before this step, so its end event doesn't fire again.
    if (a >= 1) return;
    for (const AnimationEvent& e : clip.events()) {
      double u = e.time / len;
      // The second half of the test catches an event at the very end, which the open end of the
      // interval would otherwise miss.
      if (u >= a && (u < b || (b >= 1 && u >= 1))) out.push_back({&e, layer, weight, u});
    }
  }
}

// Maps unbounded time into the clip: 2.25 gives 0.25 when looping and 1 otherwise. Going
// backwards, -0.25 gives 0.75 in a loop.
double ClipPhase(const AnimationClip& clip, double t) {
  return clip.isLooping() ? t - std::floor(t) : std::clamp(t, 0.0, 1.0);
}

// Root displacement of a clip between two normalized times, whole loops included.
Vec3 RootDelta(const AnimationClip& clip, double from, double to) {
  if (!clip.hasRootMotion()) return {};
  float len = clip.length();
  auto at = [&](double t) {
    return clip.RootPosition(static_cast<float>(ClipPhase(clip, t) * len));
  };
  Vec3 d = at(to) - at(from);
  if (clip.isLooping()) {
    // Each wrap adds one full stride. For a looping clip that moves 2 m evenly, a step from 0.9 to
    // 1.1 gives 0.2 - 1.8 + 2 = 0.4 m.
    double loops = std::floor(to) - std::floor(from);
    d += (clip.RootPosition(len) - clip.RootPosition(0)) * static_cast<float>(loops);
  }
  return d;
}

// ---------------------------------------------------------------- pose

// A rotation key pair interpolated without normalizing: the layer's sum is normalized once.
Quat SampleUnnormalized(const RotationTrack& track, float t) {
  const auto& v = track.values;
  const auto& times = track.times;
  // The negated comparison also sends a NaN time to the first key. The track must have at least
  // one key.
  if (v.size() == 1 || !(t > times.front())) return v.front();
  if (t >= times.back()) return v.back();
  size_t i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  // Steps back from the first key after t to the key at or before it. With keys at 0, 0.5 and 1
  // and t = 0.6, the index is 1 and u becomes 0.2.
  i = std::clamp<size_t>(i, 1, times.size() - 1) - 1;
  float span = times[i + 1] - times[i];
  float u = span > 1e-9f ? (t - times[i]) / span : 0.0f;
  // Neighbouring keys share a hemisphere (the clip reader sees to it).
  const Quat &a = v[i], &b = v[i + 1];
  float r = 1 - u;
  return {a.x * r + b.x * u, a.y * r + b.y * u, a.z * r + b.z * u, a.w * r + b.w * u};
}

void AccumulateLayer(Animator::Runtime& rt, const anim::Layer& L, bool additive, uint32_t mask,
                     float scale) {
  // The sums live in the Runtime and are reused by every layer, so they have to be cleared before
  // each one. ApplyLayer reads them straight afterwards.
  rt.rotSum.fill(Quat{0, 0, 0, 0});
  rt.rotWeight.fill(0);
  rt.posSum.fill(Vec3{});
  rt.posWeight.fill(0);
  for (const Leaf& leaf : L.leaves) {
    if (leaf.weight <= 1e-6f) continue;
    const AnimationClip& clip = *leaf.motion->clip;
    float t = static_cast<float>(ClipPhase(clip, leaf.time)) * clip.length();
    for (const RotationTrack& tr : clip.rotations()) {
      int b = BoneIndex(tr.bone);
      if (!(mask & (1u << b))) continue;
      Quat q = SampleUnnormalized(tr, t);
      // An additive clip counts as the change from its first key, so a sample equal to that key
      // gives the identity and leaves the pose below alone.
      if (additive) q = tr.values.front().Inverse() * q;
      // Sum on one hemisphere: the bone's first sample, or the identity for deltas.
      Quat ref = rt.rotWeight[b] > 0 ? rt.rotSum[b] : additive ? Quat::Identity() : q;
      // q and -q are the same rotation, but with opposite signs they would cancel out in the sum.
      if (animmath::Dot4(ref, q) < 0) q = animmath::Negated(q);
      Quat& s = rt.rotSum[b];
      s = {s.x + q.x * leaf.weight, s.y + q.y * leaf.weight, s.z + q.z * leaf.weight,
           s.w + q.w * leaf.weight};
      // Stays below 1 when some of the layer's clips have no track for this bone; ApplyLayer then
      // lets more of the pose below show through.
      rt.rotWeight[b] += leaf.weight;
    }
    for (const PositionTrack& tr : clip.positions()) {
      int b = BoneIndex(tr.bone);
      if (!(mask & (1u << b))) continue;
      Vec3 p = AnimationClip::SamplePosition(tr, t);
      if (additive) p -= tr.values.front();
      p *= scale;
      rt.posSum[b] += p * leaf.weight;
      rt.posWeight[b] += leaf.weight;
    }
  }
}

void ApplyLayer(Animator::Runtime& rt, float layerWeight, bool additive) {
  for (int b = 0; b < kHumanBoneCount; ++b) {
    BonePose& out = rt.pose[b];
    // A bone that no clip touched, or that the mask excluded, keeps the pose of the layers below.
    if (float c = rt.rotWeight[b]; c > 1e-6f) {
      Quat q = rt.rotSum[b].Normalized();
      // A bone covered by 0.4 of the clip weight on a layer of weight 0.5 moves 0.2 of the way to
      // the layer's rotation.
      float w = std::min(c, 1.0f) * layerWeight;
      if (additive)
        out.rotation = (out.rotation * animmath::Nlerp(Quat::Identity(), q, w)).Normalized();
      else if (w >= 1)
        out.rotation = q;  // the common case: a full layer over the bind pose
      else
        out.rotation = animmath::Nlerp(out.rotation, q, w);
    }
    if (float c = rt.posWeight[b]; c > 1e-6f) {
      // The additive sum already carries the leaf weights, so it is used as it is. An override
      // needs the average, hence the division by c in the other branch.
      if (additive)
        out.position += rt.posSum[b] * layerWeight;
      else
        out.position = Lerp(out.position, rt.posSum[b] / c, std::min(c, 1.0f) * layerWeight);
    }
  }
}

bool SameQuat(const Quat& a, const Quat& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

namespace anim {

void PrepareState(const Animator& a, const Animator::Runtime& rt, const AnimatorControllerLayer& cl,
                  Playback& pb, std::vector<Leaf>& leaves) {
  // Works out the leaves and timing of a state from the current parameters. Evaluate repeats it
  // every step because a parameter may have shifted the blend; Rebind, Play and CrossFade run it
  // so that the playback is valid at once.
  leaves.clear();
  if (pb.state < 0) return;
  const AnimatorState& s = cl.states[pb.state];
  CollectLeaves(*s.motion, 1, rt, leaves);
  float len = 0, w = 0;
  bool loop = !leaves.empty();
  for (const Leaf& l : leaves) {
    len += l.weight * l.motion->clip->length();
    w += l.weight;
    // One clip that doesn't loop makes the whole state play once, and so does a state without
    // clips.
    loop = loop && l.motion->clip->isLooping();
  }
  // The length is the weighted mean: clips of 1 and 2 seconds at 0.75 and 0.25 give 1.25 seconds.
  // All clips of a state share one normalized time, so they stay in step whatever their own
  // lengths.
  pb.length = w > 0 ? len / w : 1.0f;  // an empty state lasts a second
  pb.loop = loop;
  float speed = s.speed * a.speed;
  if (s.speedParameter >= 0) speed *= rt.Numeric(s.speedParameter);
  // A speed that isn't finite stops the state; otherwise it would spoil the playback time for
  // good.
  pb.speed = std::isfinite(speed) ? speed : 0.0f;
}

void WritePose(Animator::Runtime& rt) {
  for (int b = 0; b < kHumanBoneCount; ++b) {
    GameObject* o = rt.bones[b].Get();
    if (!o) continue;
    Transform& t = o->transform();
    const BonePose& p = rt.pose[b];
    // Unchanged values are not written again, so a bone at rest costs only the comparison.
    if (!(t.localPosition() == p.position)) t.SetLocalPosition(p.position);
    if (!SameQuat(t.localRotation(), p.rotation)) t.SetLocalRotation(p.rotation);
  }
}

}  // namespace anim

void Animator::Evaluate(float deltaTime) {
  Runtime& rt = *rt_;
  // The flag stays set through events and IK, so a callback that calls Evaluate can't restart the
  // step in its middle.
  if (rt.evaluating) {
    rt.WarnOnce("reenter", "Animator on '" + name() +
                               "': Evaluate called from its own event or IK callback is ignored");
    return;
  }
  if (!rt.controller) return;
  if (!rt.bonesBound) BindBones();
  if (!std::isfinite(deltaTime) || deltaTime < 0) deltaTime = 0;
  rt.evaluating = true;
  // A callback may destroy this animator, and rt goes with it. After each callback the handle has
  // to be tested before any member or rt is touched.
  Handle<Animator> alive(this);
  // Callbacks may swap the controller; keep this one alive until the step ends.
  std::shared_ptr<const AnimatorController> ctrl = rt.controller;
  // The runtime layers have the same indices as these, because Rebind makes one for each
  // controller layer. Both are used together only before the first callback runs.
  const auto& layers = ctrl->layers();
  rt.fired.clear();
  // The absolute value lets a fade finish while the animator plays backwards. At speed 0 the fade
  // stands still.
  float fadeStep = deltaTime * std::fabs(speed);

  // 1. State machines.
  for (size_t li = 0; li < rt.layers.size(); ++li) {
    anim::Layer& L = rt.layers[li];
    const AnimatorControllerLayer& cl = layers[li];
    int layer = static_cast<int>(li);
    // Has to come before Advance, which divides by the length and multiplies by the speed set
    // here.
    anim::PrepareState(*this, rt, cl, L.current, L.currentLeaves);
    if (L.inTransition) anim::PrepareState(*this, rt, cl, L.next, L.nextLeaves);
    Advance(L.current, deltaTime);
    if (L.inTransition) Advance(L.next, deltaTime);
    // Read before fadeTime moves on, so events are weighted with the fade as it stood when the
    // step began.
    float fade = L.inTransition ? L.Fade() : 0.0f;
    for (const Leaf& leaf : L.currentLeaves)
      CollectEvents(*leaf.motion->clip, L.current.prevTime, L.current.time, layer,
                    leaf.weight * (1 - fade), rt.fired);
    if (L.inTransition)
      for (const Leaf& leaf : L.nextLeaves)
        CollectEvents(*leaf.motion->clip, L.next.prevTime, L.next.time, layer, leaf.weight * fade,
                      rt.fired);

    if (L.inTransition) {
      L.fadeTime += fadeStep;
      if (L.fadeTime >= L.fadeDuration - 1e-6f) {  // sums of frame times fall short by an ulp
        // The state faded to takes over with its time and its leaves, so it carries on without a
        // jump.
        L.current = L.next;
        L.currentLeaves.swap(L.nextLeaves);
        L.inTransition = false;
        L.next = {};
      }
    }
    // Transitions are not considered during a fade, but they are in the very step that ends one. A
    // layer takes at most one per evaluation.
    if (!L.inTransition) {
      if (const AnimatorTransition* t = PickTransition(rt, cl, L.current)) {
        // Only the triggers of the chosen transition are used up. Parameters are shared, so a
        // later layer testing the same trigger in this step already sees it cleared.
        for (const AnimatorCondition& c : t->conditions)
          if (rt.params[c.parameter].type == Type::Trigger) rt.params[c.parameter].b = false;
        Playback dest;
        dest.state = t->destination;
        // With both times equal, the destination passes no events and adds no root motion until
        // the next evaluation.
        dest.time = dest.prevTime = t->offset;
        if (t->duration > 0) {
          L.next = dest;
          L.inTransition = true;
          L.fadeTime = 0;
          L.fadeDuration = t->duration;
          anim::PrepareState(*this, rt, cl, L.next, L.nextLeaves);
        } else {
          L.current = dest;
          anim::PrepareState(*this, rt, cl, L.current, L.currentLeaves);
        }
      }
    }
    // The layer's clips with their shares of the layer's pose.
    fade = L.inTransition ? L.Fade() : 0.0f;
    L.leaves.clear();
    // Copies the leaves, so the weights in currentLeaves stay free of the fade. The previous time
    // goes along for the root motion step.
    for (Leaf leaf : L.currentLeaves) {
      leaf.weight *= 1 - fade;
      leaf.prevTime = L.current.prevTime;
      leaf.time = L.current.time;
      L.leaves.push_back(leaf);
    }
    if (L.inTransition)
      for (Leaf leaf : L.nextLeaves) {
        leaf.weight *= fade;
        leaf.prevTime = L.next.prevTime;
        leaf.time = L.next.time;
        L.leaves.push_back(leaf);
      }
  }

  // 2. Pose: bind pose, then each layer over the ones below.
  for (int b = 0; b < kHumanBoneCount; ++b)
    rt.pose[b] = avatar_->bind(static_cast<HumanBodyBones>(b));
  for (size_t li = 0; li < rt.layers.size(); ++li) {
    const anim::Layer& L = rt.layers[li];
    if (L.weight <= 0 || L.leaves.empty()) continue;
    bool additive = layers[li].blending == AnimatorLayerBlendingMode::Additive;
    AccumulateLayer(rt, L, additive, layers[li].mask, avatar_->scale());
    ApplyLayer(rt, L.weight, additive);
  }

  // 3. Curve parameters: each layer's blend of its clips' curves over the value below it; a
  // clip without the curve counts as the parameter's default.
  const auto& driven = ctrl->curveDrivenParameters();
  for (size_t k = 0; k < driven.size(); ++k) {
    int pi = driven[k];
    float def = ctrl->parameters()[pi].defaultFloat;
    float v = def;
    for (const anim::Layer& L : rt.layers) {
      if (L.weight <= 0) continue;
      float lv = 0, total = 0;
      bool any = false;
      for (const Leaf& leaf : L.leaves) {
        // The leaf's table runs parallel to the driven list: entry k is the clip's curve for
        // driven parameter k, or negative if it has none.
        int ci = leaf.motion->curveOfDriven[k];
        const AnimationClip& clip = *leaf.motion->clip;
        float cv = def;
        if (ci >= 0) {
          any = true;
          cv = clip.curves()[ci].Evaluate(static_cast<float>(ClipPhase(clip, leaf.time)) *
                                          clip.length());
        }
        lv += cv * leaf.weight;
        total += leaf.weight;
      }
      // A layer whose clips all lack the curve leaves the value from below alone and doesn't pull
      // it to the default.
      if (!any) continue;
      // Fills the share no clip covers, as when fading to an empty state. With a default of 0, a
      // curve at 1 and leaves totalling 0.6, the layer gives 0.6.
      lv += def * std::max(0.0f, 1 - total);
      v += (lv - v) * L.weight;
    }
    // Replaces whatever SetFloat stored. The state machines have already run, so conditions and
    // blend trees see this value in the next evaluation.
    rt.params[pi].f = v;
  }

  // 4. Root motion from the base layer.
  Vec3 root{};
  if (!rt.layers.empty())
    for (const Leaf& leaf : rt.layers[0].leaves)
      root += RootDelta(*leaf.motion->clip, leaf.prevTime, leaf.time) * leaf.weight;
  Transform& self = transform();
  // Computed even when applyRootMotion is off, so deltaPosition_ still tells how far the clips
  // would have moved the character.
  deltaPosition_ = self.rotation() * Scale(self.lossyScale(), root * avatar_->scale());
  if (applyRootMotion && deltaPosition_.SqrLength() > 0)
    self.SetPosition(self.position() + deltaPosition_);

  // Written before the events, so receivers find the bones in this step's pose.
  anim::WritePose(rt);

  // 5. Events, in layer order and then by time. Receivers may change this animator.
  if (!rt.fired.empty()) {
    // The sort is stable, so events of one layer at the same time keep the order they were
    // collected in.
    std::stable_sort(rt.fired.begin(), rt.fired.end(),
                     [](const anim::FiredEvent& a, const anim::FiredEvent& b) {
                       return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
                     });
    std::vector<anim::FiredEvent> fired;
    // The loop walks a local list, because destroying the animator from a receiver would free the
    // one in rt.
    fired.swap(rt.fired);
    for (const anim::FiredEvent& f : fired) {
      if (!alive || !isActiveAndEnabled()) break;
      AnimationEvent e = *f.event;
      e.layerIndex = f.layer;
      e.weight = f.weight;
      bool handled = false;
      const auto& comps = gameObject().components();
      // Goes by index and reads the size again each time, since a receiver may add components.
      // Every enabled component is offered the event, even after one has handled it.
      for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i].get();
        if (!c->enabled()) continue;
        if (auto* r = dynamic_cast<AnimationEventReceiver*>(c); r && r->OnAnimationEvent(e))
          handled = true;
        else if (c->HasMethod(e.functionName) && c->SendMessage(e.functionName))
          handled = true;
        // Leaves before the loop test reads comps again, as the object that owns the list may be
        // gone too.
        if (!alive) break;
      }
      if (!handled && alive)
        rt.WarnOnce("event:" + e.functionName, "Animator on '" + name() + "': animation event '" +
                                                   e.functionName + "' of clip '" +
                                                   (e.clip ? e.clip->name() : std::string()) +
                                                   "' has no receiver");
    }
    if (alive) {
      fired.clear();
      rt.fired.swap(fired);  // keep the capacity
    }
  }
  if (!alive) return;

  // 6. IK.
  if (rt.controller && isActiveAndEnabled()) anim::RunIKPass(*this, rt);
  // IK callbacks may destroy the animator as well, so the flag is cleared only if rt still exists.
  if (alive) rt.evaluating = false;
}

}  // namespace engine

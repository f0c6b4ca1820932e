// The frame's effect quads from the world's particles and decals, without GL.
#include <engine/render/effects.h>
#include <engine/render/gather.h>

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// The half vectors reach from the centre to the edges, so the quad is twice as long each way. It
// is written as two triangles, a b c and a c d, without an index buffer; the -1..1 coordinates put
// 0 at the centre.
void PushQuad(std::vector<EffectVertex>& out, const Vec3& center, const Vec3& halfU,
              const Vec3& halfV, const ui::Color& color) {
  const EffectVertex a{center - halfU - halfV, -1, -1, color};
  const EffectVertex b{center + halfU - halfV, 1, -1, color};
  const EffectVertex c{center + halfU + halfV, 1, 1, color};
  const EffectVertex d{center - halfU + halfV, -1, 1, color};
  out.insert(out.end(), {a, b, c, a, c, d});
}

ui::Color LerpColor(const ui::Color& a, const ui::Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// A ribbon along `a`..`b` facing the eye, soft across its width.
void PushRibbon(std::vector<EffectVertex>& out, const Vec3& a, const Vec3& b, const Vec3& eye,
                float half, const ui::Color& color) {
  // The side is perpendicular to both the segment and the line of sight, which turns the ribbon's
  // face to the eye. Looking straight along the segment leaves no such direction, and the ribbon
  // is dropped below.
  const Vec3 side = Cross(b - a, eye - a).Normalized() * half;
  if (!side.IsFinite() || side.SqrLength() <= 0) return;
  const EffectVertex a0{a - side, 0, -1, color}, a1{a + side, 0, 1, color};
  const EffectVertex b0{b - side, 0, -1, color}, b1{b + side, 0, 1, color};
  out.insert(out.end(), {a0, b0, b1, a0, b1, a1});
}

// Alpha particles wait in this form until those of all emitters are known, since they have to be
// sorted together.
struct AlphaQuad {
  float depth;
  Vec3 center;
  float half;
  ui::Color color;
};

}  // namespace

void EffectList::Clear() {
  decals.clear();
  additive.clear();
  alpha.clear();
  particles = 0;
}

void GatherEffects(const World& world, const SceneView& view, EffectList& out) {
  // Clearing comes before the camera test, so a world without a camera gives an empty list and not
  // the last frame's.
  out.Clear();
  if (!view.hasCamera) return;
  // The eye's right and up in the world are the first two rows of the view's rotation.
  const Vec3 right{view.view.at(0, 0), view.view.at(0, 1), view.view.at(0, 2)};
  const Vec3 up{view.view.at(1, 0), view.view.at(1, 1), view.view.at(1, 2)};
  const Frustum frustum = Frustum::FromViewProjection(view.viewProjection);

  std::vector<AlphaQuad> blended;
  for (auto* base : ParticleEmitter::Live()) {
    const auto* e = static_cast<const ParticleEmitter*>(base);
    if (&e->world() != &world || !e->isActiveAndEnabled()) continue;
    const ParticleDef& d = e->def;
    for (const Particle& p : e->particles()) {
      // Age as a fraction of life, 0 to 1, drives both size and colour. The floor on the lifetime
      // avoids dividing by zero.
      const float t = std::clamp(p.age / std::max(p.lifetime, 1e-4f), 0.0f, 1.0f);
      const float size = d.startSize + (d.endSize - d.startSize) * t;
      const float half = std::max(size, 0.0f) * 0.5f;
      // The negated test also rejects a NaN size, which a plain `half <= 0` would let through.
      if (!(half > 0) || !p.position.IsFinite()) continue;
      if (!frustum.Intersects({p.position - Vec3::One() * half, p.position + Vec3::One() * half}))
        continue;
      const ui::Color c = LerpColor(d.startColor, d.endColor, t);
      ++out.particles;
      // Adding light gives the same sum in any order, so additive quads go straight out. Alpha
      // blending depends on order, so those are kept with their depth along the view direction.
      if (d.blend == ParticleBlend::Additive)
        PushQuad(out.additive, p.position, right * half, up * half, c);
      else
        blended.push_back({Dot(p.position - view.eye, view.forward), p.position, half, c});
    }
  }
  for (auto* base : FadingLine::Live()) {
    const auto* fade = static_cast<const FadingLine*>(base);
    if (&fade->world() != &world || !fade->isActiveAndEnabled()) continue;
    // The renderer's enabled state is deliberately not tested: FadingLine::OnEnable switches it
    // off so that only this loop draws it.
    const auto* line = fade->gameObject().GetComponent<LineRenderer>();
    if (!line || line->positionCount() < 2) continue;
    const float half = std::max(line->width, 0.0f) * 0.5f;
    const std::vector<Vec3>& pts = line->positions();
    // Each pair of neighbouring points makes its own ribbon, so 4 points give 3.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      Vec3 a = pts[i], b = pts[i + 1];
      if (!line->useWorldSpace)
        a = line->transform().TransformPoint(a), b = line->transform().TransformPoint(b);
      if (a.IsFinite() && b.IsFinite()) PushRibbon(out.additive, a, b, view.eye, half, line->color);
    }
  }
  // Farthest first, so nearer smoke blends over what lies behind it.
  std::sort(blended.begin(), blended.end(),
            [](const AlphaQuad& a, const AlphaQuad& b) { return a.depth > b.depth; });
  for (const AlphaQuad& q : blended)
    PushQuad(out.alpha, q.center, right * q.half, up * q.half, q.color);

  for (auto* base : Decal::Live()) {
    const auto* decal = static_cast<const Decal*>(base);
    if (&decal->world() != &world || !decal->isActiveAndEnabled()) continue;
    const Transform& t = decal->transform();
    const float half = std::max(decal->size, 0.0f) * 0.5f;
    const Vec3 center = t.position();
    // A decal lies in its object's own xz plane. Subtracting the centre from a transformed point
    // leaves just the rotated and scaled half edge: a size of 0.2 at scale 1 gives edges 0.1 from
    // the centre.
    const Vec3 halfU = t.TransformPoint({half, 0, 0}) - center;
    const Vec3 halfV = t.TransformPoint({0, 0, half}) - center;
    if (!center.IsFinite() || !halfU.IsFinite() || !halfV.IsFinite()) continue;
    const float reach = std::max(halfU.Length(), halfV.Length());
    if (!frustum.Intersects({center - Vec3::One() * reach, center + Vec3::One() * reach})) continue;
    PushQuad(out.decals, center, halfU, halfV, decal->color);
  }
}

}  // namespace engine::render

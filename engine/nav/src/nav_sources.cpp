// Scene geometry for baking: NavMeshSource shapes placed by their transforms, and the
// registration of the navigation components for scene layouts.
#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>

#include "nav_internal.h"

namespace engine {
namespace {

// Adds a-b-c-d so that it faces along `outward`, whatever the transform did to the winding.
void AddFacing(NavMeshGeometry& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d, const Vec3& outward,
               int area) {
  // Swapping b and d reverses the winding but keeps the same quad. For a flat quad from (-1,0,-1)
  // over (1,0,-1) to (1,0,1) the cross product is (0,-4,0), so with an upward `outward` the
  // corners are swapped.
  if (Dot(Cross(b - a, c - a), outward) < 0) std::swap(b, d);
  out.AddQuad(a, b, c, d, area);
}

}  // namespace

void NavMeshSource::AppendTriangles(NavMeshGeometry& out) const {
  const Transform& t = transform();
  // An area outside the range is clamped and reported, not dropped: -1 becomes 0 and 20 becomes
  // 15.
  const int a = std::clamp(area, 0, kNavAreaCount - 1);
  if (a != area)
    LogWarning("NavMeshSource on '" + name() + "': area " + std::to_string(area) +
               " is not 0..15; " + std::to_string(a) + " is used");
  auto world = [&](const Vec3& local) { return t.TransformPoint(local); };
  switch (shape) {
    case NavMeshSourceShape::Plane: {
      const float hx = size.x * 0.5f, hz = size.z * 0.5f;
      Vec3 p0 = world(center + Vec3{-hx, 0, -hz}), p1 = world(center + Vec3{hx, 0, -hz}),
           p2 = world(center + Vec3{hx, 0, hz}), p3 = world(center + Vec3{-hx, 0, hz});
      // A plane has no inside to measure from, so its facing follows the transform's up direction;
      // turned upside down, it faces down. size.y plays no part.
      AddFacing(out, p0, p1, p2, p3, t.TransformDirection(Vec3::Up()), a);
      break;
    }
    case NavMeshSourceShape::Box: {
      const Vec3 h = size * 0.5f;
      Vec3 p[8];
      for (int i = 0; i < 8; ++i)
        p[i] =
            world(center + Vec3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
      // Face centre minus box centre points outward under rotation, uneven scale and mirroring
      // alike, so the table below need not have consistent winding. It must only list the corners
      // in order around each face.
      const Vec3 mid = world(center);
      // Corner indices of each face; the outward direction comes from the face centre.
      static constexpr int kFaces[6][4] = {{2, 3, 7, 6}, {0, 1, 5, 4}, {0, 2, 6, 4},
                                           {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
      for (const auto& f : kFaces) {
        Vec3 fc = (p[f[0]] + p[f[1]] + p[f[2]] + p[f[3]]) * 0.25f;
        AddFacing(out, p[f[0]], p[f[1]], p[f[2]], p[f[3]], fc - mid, a);
      }
      break;
    }
    case NavMeshSourceShape::Mesh: {
      // Both mesh checks run before the first AddTriangle, so a bad mesh adds nothing instead of
      // half its triangles.
      if (meshIndices.size() % 3 != 0) {
        LogWarning("NavMeshSource mesh on '" + name() + "': " + std::to_string(meshIndices.size()) +
                   " indices are not a whole number of triangles; skipped");
        return;
      }
      for (int i : meshIndices)
        if (i < 0 || static_cast<size_t>(i) >= meshVertices.size()) {
          LogWarning("NavMeshSource mesh on '" + name() + "': index " + std::to_string(i) +
                     " is outside its " + std::to_string(meshVertices.size()) +
                     " vertices; skipped");
          return;
        }
      // Triangles keep the winding of the index list, as a free mesh has no outward side to
      // compare with. An empty list passes the checks and adds nothing.
      for (size_t i = 0; i + 2 < meshIndices.size(); i += 3)
        out.AddTriangle(world(meshVertices[static_cast<size_t>(meshIndices[i])]),
                        world(meshVertices[static_cast<size_t>(meshIndices[i + 1])]),
                        world(meshVertices[static_cast<size_t>(meshIndices[i + 2])]), a);
      break;
    }
  }
}

void NavMeshSource::ApplyFields(const std::string& shapeName, const std::vector<float>& c,
                                const std::vector<float>& z, const std::vector<float>& verts) {
  // Fills the source from plain layout values. Bad input is reported and replaced or skipped field
  // by field, so one wrong value does not discard the others.
  if (shapeName == "Box") {
    shape = NavMeshSourceShape::Box;
  } else if (shapeName == "Plane") {
    shape = NavMeshSourceShape::Plane;
  } else if (shapeName == "Mesh") {
    shape = NavMeshSourceShape::Mesh;
  } else {
    LogWarning("NavMeshSource: unknown shape '" + shapeName + "'; Box is used");
    shape = NavMeshSourceShape::Box;
  }
  // With the wrong number of values the current center stays as it was; size is handled the same
  // way.
  if (c.size() == 3) {
    center = {c[0], c[1], c[2]};
  } else {
    LogWarning("NavMeshSource: center needs three numbers");
  }
  if (z.size() == 3) {
    size = {z[0], z[1], z[2]};
  } else {
    LogWarning("NavMeshSource: size needs three numbers");
  }
  if (verts.size() % 3 != 0) {
    LogWarning("NavMeshSource: vertices hold " + std::to_string(verts.size()) +
               " numbers, not a whole number of points; the mesh is left empty");
    // meshIndices is not touched here. If it holds indices, AppendTriangles finds them outside the
    // empty vertex list and skips the mesh with a warning.
    meshVertices.clear();
    return;
  }
  meshVertices.clear();
  // Three numbers make one point, so 9 numbers give 3 vertices. The list was cleared above, so
  // applying the fields twice does not double it.
  for (size_t i = 0; i + 2 < verts.size(); i += 3)
    meshVertices.push_back({verts[i], verts[i + 1], verts[i + 2]});
}

// Gathers the triangles of enabled sources on active objects. A scene of 0 takes objects from any
// scene, another value restricts the result to that scene.
NavMeshGeometry CollectNavMeshSources(const World& world, SceneId scene) {
  NavMeshGeometry out;
  for (GameObject* o : world.AllObjects()) {
    // Objects waiting for destruction can still be in the list; skipping them keeps their geometry
    // out of the new mesh.
    if (!o || o->IsDestroyRequested() || !o->activeInHierarchy()) continue;
    if (scene != 0 && o->scene() != scene) continue;
    for (NavMeshSource* s : o->GetComponents<NavMeshSource>())
      if (s->enabled()) s->AppendTriangles(out);
  }
  return out;
}

// The strings are the keys the types are registered under, so renaming one changes the name that
// layouts have to use.
void RegisterNavigationComponents() {
  ComponentTypes::Register<NavMeshSource>("NavMeshSource");
  ComponentTypes::Register<NavMeshAgent>("NavMeshAgent");
  ComponentTypes::Register<NavMeshObstacle>("NavMeshObstacle");
}

}  // namespace engine

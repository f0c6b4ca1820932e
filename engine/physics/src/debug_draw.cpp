// Debug lines of the simulation, handed to whatever draws them.
#include "physics_internal.h"

namespace engine {

using detail::FromBt;

namespace {

// Adapter between Bullet's drawer interface and PhysicsDebugDraw. Bullet asks getDebugMode what to
// draw, and contact points are reduced to lines as well, so the receiving side only needs
// DrawLine.
class LineSink final : public btIDebugDraw {
 public:
  LineSink(PhysicsDebugDraw& out, int mode) : out_(out), mode_(mode) {}
  void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
    out_.DrawLine(FromBt(from), FromBt(to), FromBt(color));
  }
  void drawContactPoint(const btVector3& at, const btVector3& normal, btScalar, int,
                        const btVector3& color) override {
    // The line shows the normal's direction at a fixed length of 0.2, not the depth or impulse.
    drawLine(at, at + normal * 0.2f, color);
  }
  void reportErrorWarning(const char* text) override {
    LogWarning(std::string("PhysicsWorld: ") + text);
  }
  void draw3dText(const btVector3&, const char*) override {}
  void setDebugMode(int mode) override { mode_ = mode; }
  int getDebugMode() const override { return mode_; }

 private:
  PhysicsDebugDraw& out_;
  int mode_;
};

}  // namespace

void PhysicsWorld::DebugDraw(PhysicsDebugDraw& out, DebugDrawFlags flags) {
  // Additions and changes are deferred, so without this, components added since the last step
  // would be missing from the picture.
  impl_->Flush();
  auto has = [flags](DebugDrawFlags f) {
    return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(f)) != 0;
  };
  int mode = 0;
  if (has(DebugDrawFlags::Shapes)) mode |= btIDebugDraw::DBG_DrawWireframe;
  if (has(DebugDrawFlags::Bounds)) mode |= btIDebugDraw::DBG_DrawAabb;
  if (has(DebugDrawFlags::Contacts)) mode |= btIDebugDraw::DBG_DrawContactPoints;
  if (has(DebugDrawFlags::Joints))
    mode |= btIDebugDraw::DBG_DrawConstraints | btIDebugDraw::DBG_DrawConstraintLimits;
  LineSink sink(out, mode);
  impl_->dynamics.setDebugDrawer(&sink);
  impl_->dynamics.debugDrawWorld();
  // The sink lives on this stack frame; the world must not keep a pointer to it.
  impl_->dynamics.setDebugDrawer(nullptr);
}

}  // namespace engine

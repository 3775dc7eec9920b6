/*
 * Builds the scene's object kinds and runs each object's slides. The four factories choose mesh,
 * texture, movability and the shared material, and all but the goal get six spinning decorations
 * from createChildren. slideTo arms a SlideMotion whose completion reports the finished slide
 * through the collision callback the object was built with and then disengages the motion. update
 * advances that motion and the decorations, so a slide only progresses while the owner keeps
 * calling update.
 */
#include "GameObject.h"

#include <utility>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace {

// One material for every kind below: ambient 0.5, diffuse 0.3, no specular, shininess 1.
constexpr MaterialProperties BLOCK_MATERIAL = {0.5f, 0.3f, 0.0f, 1.0f};
constexpr float DECORATION_ROTATION_SPEED = 0.7f;

}  // namespace

// Delegates with cullBackFaces set to false; every factory below goes through this form.
GameObject::GameObject(ObjectType objectType, uint32_t id, std::string geometryName, std::string textureName,
                       bool movable, MaterialProperties materialProperties, glm::vec3 position,
                       std::vector<AnimatedChild> animatedChildren, CollisionCallback& collisionCallback)
    : GameObject(objectType, false, id, std::move(geometryName), std::move(textureName), movable, materialProperties,
                 position, std::move(animatedChildren), collisionCallback) {}

GameObject::GameObject(ObjectType objectType, bool cullBackFaces, uint32_t id, std::string geometryName,
                       std::string textureName, bool movable, MaterialProperties materialProperties,
                       glm::vec3 position, std::vector<AnimatedChild> animatedChildren,
                       CollisionCallback& collisionCallback)
    : id(id),
      geometryName(std::move(geometryName)),
      position(position),
      objectType(objectType),
      movable(movable),
      cullBackFaces(cullBackFaces),
      materialProperties(materialProperties),
      textureName(std::move(textureName)),
      animatedChildren(std::move(animatedChildren)),
      collisionCallback(collisionCallback) {}

GameObject GameObject::Player(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback) {
  return GameObject(ObjectType::Player, id, "movable_base", "player_texture.dds", true, BLOCK_MATERIAL, position,
                    createChildren("player_deco", "player_texture.dds", DECORATION_ROTATION_SPEED),
                    collisionCallback);
}

// Movable and immovable obstacles share ObjectType::Obstacle and differ only in movable, base mesh
// and texture.
GameObject GameObject::MovableObstacle(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback) {
  return GameObject(ObjectType::Obstacle, id, "movable_base", "movable_texture.dds", true, BLOCK_MATERIAL, position,
                    createChildren("obstacle_deco", "movable_texture.dds", DECORATION_ROTATION_SPEED),
                    collisionCallback);
}

GameObject GameObject::ImmovableObstacle(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback) {
  return GameObject(ObjectType::Obstacle, id, "immovable_base", "immovable_texture.dds", false, BLOCK_MATERIAL,
                    position, createChildren("obstacle_deco", "immovable_texture.dds", DECORATION_ROTATION_SPEED),
                    collisionCallback);
}

// The goal gets no decorations and is not movable.
GameObject GameObject::Goal(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback) {
  return GameObject(ObjectType::Goal, id, "goal", "goal_texture.dds", false, BLOCK_MATERIAL, position, {},
                    collisionCallback);
}

std::vector<AnimatedChild> GameObject::createChildren(std::string geometryName, std::string textureName,
                                                      float rotationSpeed) {
  struct Placement {
    float angle;
    glm::vec3 placementAxis;
    glm::vec3 rotationAxis;
  };
  // Each placement turns +y onto one of the six directions; the spin axis lies on that line.
  const float pi = glm::pi<float>();
  const Placement placements[] = {
      {0.0f, {1, 0, 0}, {0, 0.5f, 0}},        {pi, {1, 0, 0}, {0, -0.5f, 0}},
      {pi / 2, {0, 0, 1}, {0.5f, 0, 0}},      {-pi / 2, {0, 0, 1}, {-0.5f, 0, 0}},
      {pi / 2, {1, 0, 0}, {0, 0, 0.5f}},      {-pi / 2, {1, 0, 0}, {0, 0, -0.5f}},
  };
  std::vector<AnimatedChild> children;
  for (const Placement& placement : placements) {
    // Rotating by angle about placementAxis carries the child's +y onto its side of the block: 0
    // about x keeps +y, pi about x gives -y, pi/2 about x gives +z.
    const glm::mat4 baseTransform = glm::rotate(glm::mat4(1.0f), placement.angle, placement.placementAxis);
    children.emplace_back(geometryName, textureName, baseTransform, placement.rotationAxis, rotationSpeed);
  }
  return children;
}

void GameObject::slideTo(glm::vec3 target, bool enteredGoal) {
  // An exact float comparison: for a zero-length slide no motion starts and the callback is never
  // called, so no end of slide is reported.
  if (target == position) {
    return;
  }
  // Captured by value for the completion, because the motion rewrites position while it runs.
  const glm::vec3 oldPosition = position;
  // emplace drops a running motion first; its completion is never called.
  slideMotion.emplace(position, target, [this, target, oldPosition, enteredGoal] {
    // Runs before the reset, so isSliding() still returns true inside the callback.
    collisionCallback(target, oldPosition, objectType, enteredGoal);
    if (slideMotion) {
      // Ends the motion that is calling us; nothing of it is touched afterwards.
      slideMotion.reset();
    }
  });
}

void GameObject::update(float dt) {
  // Only an engaged motion advances; the decorations spin whether or not the object slides.
  if (slideMotion) {
    slideMotion->update(dt);
  }
  for (AnimatedChild& child : animatedChildren) {
    child.updateRotation(dt);
  }
}

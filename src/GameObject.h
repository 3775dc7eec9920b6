#pragma once

// One object of the scene: the level box, the player's block, an obstacle or the goal.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "AnimatedChild.h"
#include "GameUtils.h"
#include "SlideMotion.h"

// Copied whole into the object's uniform buffer as one vec4.
struct MaterialProperties {
  float ambient;
  float diffuse;
  float specular;
  float shininess;
};
static_assert(sizeof(MaterialProperties) == 16, "MaterialProperties is uploaded as one vec4");

// Called once at the end of every slide.
using CollisionCallback =
    std::function<void(glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType, bool enteredGoal)>;

// A sliding object must stay at its address: its motion writes into `position` and its completion
// refers to the object. Copying or moving one while it slides throws.
class GameObject {
 public:
  GameObject(ObjectType objectType, uint32_t id, std::string geometryName, std::string textureName, bool movable,
             MaterialProperties materialProperties, glm::vec3 position, std::vector<AnimatedChild> animatedChildren,
             CollisionCallback& collisionCallback);
  GameObject(ObjectType objectType, bool cullBackFaces, uint32_t id, std::string geometryName,
             std::string textureName, bool movable, MaterialProperties materialProperties, glm::vec3 position,
             std::vector<AnimatedChild> animatedChildren, CollisionCallback& collisionCallback);

  static GameObject Player(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback);
  static GameObject MovableObstacle(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback);
  static GameObject ImmovableObstacle(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback);
  static GameObject Goal(uint32_t id, glm::vec3 position, CollisionCallback& collisionCallback);

  // The six decorations around a block, each spinning about the line it stands on.
  static std::vector<AnimatedChild> createChildren(std::string geometryName, std::string textureName,
                                                   float rotationSpeed);

  // Starts a slide to `target`, replacing a running one; nothing happens when `target` is the position.
  void slideTo(glm::vec3 target, bool enteredGoal);
  void update(float dt);
  bool isSliding() const { return slideMotion.has_value(); }

  uint32_t getId() const { return id; }
  const std::string& getGeometryName() const { return geometryName; }
  ObjectType getObjectType() const { return objectType; }
  const glm::vec3& getPosition() const { return position; }
  bool isMovable() const { return movable; }
  bool backFacesShouldBeCalled() const { return cullBackFaces; }
  const MaterialProperties& getMaterialProperties() const { return materialProperties; }
  const std::string& getTextureName() const { return textureName; }
  const std::vector<AnimatedChild>& getAnimatedChildren() const { return animatedChildren; }

 private:
  uint32_t id;
  std::string geometryName;
  glm::vec3 position;  // grid units, animated while sliding
  ObjectType objectType;
  bool movable;
  bool cullBackFaces;
  MaterialProperties materialProperties;
  std::string textureName;
  std::vector<AnimatedChild> animatedChildren;
  std::optional<SlideMotion> slideMotion;  // engaged exactly while sliding
  CollisionCallback collisionCallback;
};

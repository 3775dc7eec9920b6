#pragma once

// A spinning decoration placed around a scene object.

#include <string>

#include <glm/glm.hpp>

class AnimatedChild {
 public:
  // The axis comes before the speed here, the reverse of the field order.
  AnimatedChild(std::string geometryName, std::string textureName, glm::mat4 baseTransform, glm::vec3 rotationAxis,
                float rotationSpeed);

  void updateRotation(float dt);

  // Relative to the parent's centre: the spin applied after the placement.
  glm::mat4 getLocalTransformationMatrix() const;

  std::string getGeometryName() const { return geometryName; }
  const std::string& getTextureName() const { return textureName; }

 private:
  std::string geometryName;
  std::string textureName;
  glm::mat4 baseTransform;
  float rotationSpeed;
  glm::vec3 rotationAxis;  // any length
  float angle = 0.0f;      // radians
};

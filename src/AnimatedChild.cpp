#include "AnimatedChild.h"

#include <utility>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float FULL_TURN = 6.2831855f;

}  // namespace

AnimatedChild::AnimatedChild(std::string geometryName, std::string textureName, glm::mat4 baseTransform,
                             glm::vec3 rotationAxis, float rotationSpeed)
    : geometryName(std::move(geometryName)),
      textureName(std::move(textureName)),
      baseTransform(baseTransform),
      rotationSpeed(rotationSpeed),
      rotationAxis(rotationAxis) {}

void AnimatedChild::updateRotation(float dt) {
  angle = dt * rotationSpeed + angle;
  // One subtraction, no modulo: a step of more than a turn comes down over later frames.
  if (angle > FULL_TURN) {
    angle -= FULL_TURN;
  }
}

glm::mat4 AnimatedChild::getLocalTransformationMatrix() const {
  return glm::rotate(glm::mat4(1.0f), angle, rotationAxis) * baseTransform;
}

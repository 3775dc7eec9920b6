#include "CameraShaker.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float SHAKE_DURATION = 0.14f;
constexpr float SHAKE_AMPLITUDE_PER_SECOND = 0.25f / SHAKE_DURATION;
constexpr float SHAKE_SMOOTHING = 0.9f;  // share of the previous direction kept
constexpr float RAND_SCALE = 1.0f / 2147483648.0f;

float drawUnit() { return static_cast<float>(std::rand()) * RAND_SCALE; }

}  // namespace

void CameraShaker::shake() { remainingTime = SHAKE_DURATION; }

void CameraShaker::update(float dt) {
  remainingTime -= dt;
  if (remainingTime > 0.0f) {
    amplitude = remainingTime * SHAKE_AMPLITUDE_PER_SECOND;
  } else {
    remainingTime = 0.0f;
    amplitude = 0.0f;
  }
}

glm::vec3 CameraShaker::getCamShakeOffset() {
  const float rx = drawUnit();
  const float ry = drawUnit();
  const float rz = drawUnit();
  // The draws are never negative: the offset stays in the octant of positive x, y and z.
  const glm::vec3 v(rx + SHAKE_SMOOTHING * offset.x, ry + SHAKE_SMOOTHING * offset.y, rz + SHAKE_SMOOTHING * offset.z);
  offset = v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)) * amplitude;
  return offset;
}

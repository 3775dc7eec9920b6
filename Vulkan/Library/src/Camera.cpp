/*
 * Runs an orbit camera. Each update turns the cursor movement since the previous call into yaw and
 * pitch while rotating, or into a sideways offset while panning. It then places the eye on a
 * sphere of the given radius around the origin, adds that offset, and rebuilds the view matrix
 * from yawPitchRoll. The projection given at construction is multiplied in only when the combined
 * matrix is read.
 */
#include "Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float CURSOR_TO_RADIANS = 0.005f;
constexpr float MAX_PITCH = 1.5607964f;  // the float nearest to pi/2 - 0.01
const glm::vec3 WORLD_UP(0.0f, 1.0f, 0.0f);

}  // namespace

Camera::Camera(glm::mat4 projection) : projectionMatrix(projection) {}

void Camera::setYaw(float radians) { yaw = radians; }

void Camera::setPitch(float radians) { pitch = radians; }

void Camera::update(double cursorX, double cursorY, float distance, bool rotate, bool pan) {
  const double dx = cursorX - lastCursorX;
  const double dy = cursorY - lastCursorY;

  if (rotate) {
    yaw = static_cast<float>(dx * static_cast<double>(CURSOR_TO_RADIANS) + yaw);
    const float newPitch = static_cast<float>(dy * static_cast<double>(CURSOR_TO_RADIANS) + pitch);
    // The clamp keeps cos(pitch) above zero, so the eye never sits straight above or below the
    // origin, where the view direction would be parallel to WORLD_UP and the pan's cross product
    // would be zero.
    pitch = std::fmax(-MAX_PITCH, std::fmin(MAX_PITCH, newPitch));
  }

  const glm::vec3 orbit(-std::sin(yaw) * (std::cos(pitch) * distance), distance * std::sin(pitch),
                        (std::cos(pitch) * distance) * std::cos(yaw));

  if (pan) {
    const float fx = static_cast<float>(dx);
    const float fy = static_cast<float>(dy);
    const glm::vec3 forward = -orbit;
    const glm::vec3 right = glm::normalize(glm::cross(forward, WORLD_UP));
    const glm::vec3 up = glm::normalize(glm::cross(right, forward));
    // At yaw 0 and pitch 0 the eye is at (0, 0, distance), right is (1, 0, 0) and up is (0, 1, 0),
    // so a drag of 100 units to the right moves the offset by -0.5 along x.
    panOffset += right * (-fx * CURSOR_TO_RADIANS) + up * (fy * CURSOR_TO_RADIANS);
  }

  position = orbit + panOffset;

  const glm::mat4 rotation = yawPitchRoll(-yaw, -pitch, 0.0f);
  const glm::mat4 translation = glm::translate(glm::mat4(1.0f), position);
  // At roll 0 the rotation's third column equals orbit divided by distance, so the camera's local
  // +z points away from the origin and its -z looks at it.
  viewMatrix = glm::inverse(translation * rotation);

  // The cursor is stored on every call, rotating or not, so the next movement is measured from
  // here.
  lastCursorX = cursorX;
  lastCursorY = cursorY;
}

glm::vec3 Camera::getPosition() const { return position; }

glm::mat4 Camera::getViewProjectionMatrix() const { return projectionMatrix * viewMatrix; }

glm::mat4 yawPitchRoll(const float& yaw, const float& pitch, const float& roll) {
  const float ch = std::cos(yaw);
  const float sh = std::sin(yaw);
  const float cp = std::cos(pitch);
  const float sp = std::sin(pitch);
  const float cb = std::cos(roll);
  const float sb = std::sin(roll);

  glm::mat4 result(1.0f);
  result[0] = glm::vec4(ch * cb + sh * sp * sb, sb * cp, -sh * cb + ch * sp * sb, 0.0f);
  result[1] = glm::vec4(-ch * sb + sh * sp * cb, cb * cp, sb * sh + ch * sp * cb, 0.0f);
  result[2] = glm::vec4(sh * cp, -sp, ch * cp, 0.0f);
  result[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  return result;
}

glm::mat4 zorCreatePerspectiveProjectionMatrix(float fovy, float aspect, float near, float far) {
  static const glm::mat4 sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown =
      glm::inverse(glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, -1.0f, 0.0f, 0.0f),
                             glm::vec4(0.0f, 0.0f, -1.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
  const float t = std::tan(fovy * 0.5f);
  glm::mat4 p(0.0f);
  p[0][0] = (1.0f / t) / aspect;
  p[1][1] = 1.0f / t;
  p[2][2] = far / (far - near);
  p[2][3] = 1.0f;
  p[3][2] = -near * (far / (far - near));
  // The flip diag(1, -1, -1, 1) is its own inverse: a y-up point at z = -near becomes z = near and
  // gets depth 0, and one at z = -far gets depth 1.
  return p * sInverseRotateAroundXFrom_RH_Yup_to_RH_Ydown;
}

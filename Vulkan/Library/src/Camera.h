#pragma once

#include <glm/glm.hpp>

// Orbit camera around the origin: dragging turns it, the distance comes from outside every frame.
class Camera {
 public:
  explicit Camera(glm::mat4 projection);
  virtual ~Camera() = default;

  void setYaw(float radians);
  void setPitch(float radians);
  void update(double cursorX, double cursorY, float distance, bool rotate, bool pan);

  glm::vec3 getPosition() const;
  glm::mat4 getViewProjectionMatrix() const;

 private:
  glm::mat4 viewMatrix = glm::mat4(1.0f);
  glm::mat4 projectionMatrix;
  double lastCursorX = 0.0;
  double lastCursorY = 0.0;
  float yaw = 0.0f;
  float pitch = 0.0f;
  glm::vec3 position = glm::vec3(0.0f);
  glm::vec3 panOffset = glm::vec3(0.0f);
};

glm::mat4 yawPitchRoll(const float& yaw, const float& pitch, const float& roll);

// Right-handed, y-up eye space to Vulkan clip space (y down, depth 0 at near to 1 at far).
glm::mat4 zorCreatePerspectiveProjectionMatrix(float fovy, float aspect, float near, float far);

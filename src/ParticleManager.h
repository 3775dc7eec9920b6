#pragma once

// One Collision record per slide end, collected until the renderer fetches the frame's records
// for the particle compute shader.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "GameUtils.h"

// The byte layout is the interface with the particle shader.
struct Collision {
  Collision(glm::vec3 position, glm::vec3 direction, ObjectType objectType);

  glm::vec4 position;
  glm::vec4 direction;
  glm::vec4 params;
  int32_t active;
  int32_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(Collision) == 64, "Collision is a 64-byte GPU record");
static_assert(offsetof(Collision, position) == 0, "Collision layout");
static_assert(offsetof(Collision, direction) == 16, "Collision layout");
static_assert(offsetof(Collision, params) == 32, "Collision layout");
static_assert(offsetof(Collision, active) == 48, "Collision layout");

class ParticleManager {
 public:
  ParticleManager() = default;

  // The positions must differ: the record points back against the slide that ended.
  void addCollision(glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType);
  // Hands over the records made since the last fetch and forgets them.
  std::vector<Collision> fetchCollisionsLastFrame();

 private:
  std::vector<Collision> collisions;
};

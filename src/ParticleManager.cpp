/*
 * Turns a finished block move into a collision record on the struck face, pointing back along the
 * move, and queues the records until the renderer drains them each frame.
 */
#include "ParticleManager.h"

namespace {

const glm::vec4 COLLISION_PARAMS(0.018f, 0.045f, 0.045f, 1.0f);

}  // namespace

Collision::Collision(glm::vec3 position, glm::vec3 direction, ObjectType)
    : position(position, 1.0f), direction(direction, 1.0f), params(COLLISION_PARAMS), active(1) {}

void ParticleManager::addCollision(glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType objectType) {
  const glm::vec3 delta = newPosition - oldPosition;
  // A move from (1, 0, 0) to (3, 0, 0) gives d = (1, 0, 0), so the record sits at (3.5, 0, 0)
  // facing (-1, 0, 0).
  const glm::vec3 d = delta * (1.0f / glm::length(delta));
  // Half a cell beyond the new centre lies the face that hit.
  collisions.emplace_back(newPosition + 0.5f * d, -d, objectType);
}

std::vector<Collision> ParticleManager::fetchCollisionsLastFrame() {
  std::vector<Collision> fetched = collisions;
  collisions.clear();
  return fetched;
}

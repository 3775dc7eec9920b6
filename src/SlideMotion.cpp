/*
 * Each update adds dt to the elapsed time and places the borrowed position at start plus direction
 * times the cubed scaled time, clamped to the full distance. On arrival it marks the motion done
 * and runs the completion function once. Copying or assigning a motion throws.
 */
#include "SlideMotion.h"

#include <stdexcept>
#include <utility>

namespace {

constexpr float SLIDE_SPEED_FACTOR = 3.7f;

[[noreturn]] void refuseRelocation() {
  throw std::runtime_error("A sliding GameObject cannot be copied or moved");
}

}  // namespace

SlideMotion::SlideMotion(glm::vec3& position, glm::vec3 target, std::function<void()> onDone)
    : distance(glm::length(target - position)),
      start(position),
      movedPosition(&position),
      direction((target - position) * (1.0f / distance)),
      onDone(std::move(onDone)) {}

SlideMotion::SlideMotion(const SlideMotion&) : distance(0.0f), movedPosition(nullptr) { refuseRelocation(); }

SlideMotion& SlideMotion::operator=(const SlideMotion&) { refuseRelocation(); }

void SlideMotion::update(float dt) {
  if (done) {
    return;
  }
  elapsed += dt;
  const float u = SLIDE_SPEED_FACTOR * elapsed;
  // At 0.1 s elapsed, u is 0.37 and travelled is 0.0507; a distance of 1 is reached after about
  // 0.27 s.
  float travelled = u * u * u;
  if (!(travelled < distance)) {
    travelled = distance;
  }
  *movedPosition = start + direction * travelled;
  if (travelled == distance) {
    done = true;
    // The call may destroy this motion, so the function runs from a local copy of its own.
    const std::function<void()> finish = std::move(onDone);
    finish();
  }
}

#pragma once

// Shared pieces of the game's tests.

#include <vector>

#include <glm/glm.hpp>

#include "GameObject.h"

struct CollisionRecord {
  glm::vec3 newPosition;
  glm::vec3 oldPosition;
  ObjectType objectType;
  bool enteredGoal;
};

// A collision callback that writes down every call.
struct CollisionLog {
  std::vector<CollisionRecord> records;
  CollisionCallback callback = [this](glm::vec3 newPosition, glm::vec3 oldPosition, ObjectType type, bool entered) {
    records.push_back({newPosition, oldPosition, type, entered});
  };

  CollisionLog() = default;
  CollisionLog(const CollisionLog&) = delete;
  CollisionLog& operator=(const CollisionLog&) = delete;
};

#pragma once

#include <string>

#include <glm/glm.hpp>

#include "HUDElement.h"

// An element showing one textured rectangle; width and height are in hundredths of the unit of
// the position.
class HUDPanel : public HUDElement {
 public:
  HUDPanel(glm::vec2 position, std::string textureName, glm::vec4 color, float width, float height, bool active);
};

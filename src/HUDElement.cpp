/*
 * Numbers elements from 0 with one counter shared by all of them, and counts the quads of a mesh.
 */
#include "HUDElement.h"

#include <utility>

int32_t HUDElement::hudElementCount = 0;

// A mesh has four corners per quad, so any leftover corners are dropped.
uint32_t HUDGeometryData::getFaceCount() const { return static_cast<uint32_t>(positions.size() / 4); }

HUDElement::HUDElement(glm::vec2 position, std::string textureName, glm::vec4 color, HUDGeometryData geometry,
                       bool active)
    : position(position),
      textureName(std::move(textureName)),
      color(color),
      active(active),
      id(hudElementCount++),
      geometryData(std::move(geometry)) {}

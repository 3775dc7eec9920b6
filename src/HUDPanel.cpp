/*
 * Gives a panel one quad whose corner (0, 0) is the element's position, stretched over the whole
 * texture.
 */
#include "HUDPanel.h"

#include <utility>

namespace {

constexpr float PANEL_UNITS_PER_POSITION_UNIT = 100.0f;

// The corner and index order of every glyph quad.
HUDGeometryData rectangle(float width, float height) {
  // Example: width 250 and height 80 give a quad 2.5 by 0.8 position units.
  const float w = width / PANEL_UNITS_PER_POSITION_UNIT;
  const float h = height / PANEL_UNITS_PER_POSITION_UNIT;
  HUDGeometryData mesh;
  mesh.positions = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  mesh.indices = {0, 1, 2, 1, 2, 3};
  mesh.textureCoordinates = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  return mesh;
}

}  // namespace

HUDPanel::HUDPanel(glm::vec2 position, std::string textureName, glm::vec4 color, float width, float height, bool active)
    : HUDElement(position, std::move(textureName), color, rectangle(width, height), active) {}

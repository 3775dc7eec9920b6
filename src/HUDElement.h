#pragma once

// A flat, textured item of the heads-up display: screen-space quads kept on the CPU.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

// The CPU mesh of one element, in its own 2D space (x to the right, y downwards): four corners and
// six indices per quad.
struct HUDGeometryData {
  std::vector<glm::vec2> positions;
  std::vector<uint32_t> indices;
  std::vector<glm::vec2> textureCoordinates;

  uint32_t getFaceCount() const;
};

class HUDElement {
 public:
  // Takes the next id of the process-wide counter.
  HUDElement(glm::vec2 position, std::string textureName, glm::vec4 color, HUDGeometryData geometry, bool active);
  // Owners hold texts through pointers to this class.
  virtual ~HUDElement() = default;

  glm::vec2 getPosition() const { return position; }
  const HUDGeometryData& getGeometryData() const { return geometryData; }
  const std::string& getTextureName() const { return textureName; }
  bool geomDataIsDirty() const { return geomDataDirty; }
  glm::vec4 getColor() const { return color; }
  bool isActive() const { return active; }
  int32_t getId() const { return id; }

  // The renderer calls this after it uploaded the mesh.
  void resetGeomDataDirty() { geomDataDirty = false; }
  void setActive(bool isShown) { active = isShown; }
  void setAlpha(float alpha) { color.w = alpha; }

 protected:
  glm::vec2 position;
  std::string textureName;
  glm::vec4 color;
  bool active;
  int32_t id;
  // A new element has never been uploaded.
  bool geomDataDirty = true;
  HUDGeometryData geometryData;

 private:
  static int32_t hudElementCount;
};

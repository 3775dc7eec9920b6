#pragma once

// Scene meshes on the CPU and on the GPU, and the procedural generators that build them in code.

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include <glm/glm.hpp>

struct HUDGeometryData;

// One mesh as the OBJ reader and the generators produce it: a triangle list over per-vertex
// attributes. `colors` is empty except for the Cornell box.
struct GeometryData {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<glm::vec3> colors;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
};

// The GPU copy of a mesh: one host-coherent framework buffer per attribute, tightly packed, and one
// for the indices. Plain handles: a copy shares the buffers, and exactly one holder destroys them.
// Vulkan has no empty buffers, so an attribute without values (colours, mostly) has a null buffer.
struct Geometry {
  VkBuffer positionsBuffer = VK_NULL_HANDLE;
  VkBuffer indicesBuffer = VK_NULL_HANDLE;
  uint32_t numberOfIndices = 0;
  VkBuffer colorsBuffer = VK_NULL_HANDLE;
  VkBuffer normalsBuffer = VK_NULL_HANDLE;
  VkBuffer textureCoordinatesBuffer = VK_NULL_HANDLE;
};

// The GPU copy of a HUD mesh, refilled in place when its text changes.
struct HUDGeometry {
  VkBuffer positionsBuffer = VK_NULL_HANDLE;
  VkBuffer indicesBuffer = VK_NULL_HANDLE;
  VkBuffer textureCoordinatesBuffer = VK_NULL_HANDLE;
  uint32_t numberOfIndices = 0;  // of the last upload
};

// Empty positions or indices are fatal.
Geometry createAndUploadIntoGpuMemory(const GeometryData& data);
void destroyGeometryGpuMemory(const Geometry& geometry);

HUDGeometry createHUDGeometry(const HUDGeometryData& data);
// Writes over the start of the buffers, which keep their size: the data must fit into the buffers
// that createHUDGeometry made. An empty mesh changes no byte and leaves nothing to draw.
void copyHUDDataToGeometry(const HUDGeometryData& data, HUDGeometry& geometry);
void destroyHUDGpuMemory(const HUDGeometry& geometry);

// Axis-aligned boxes centred at the origin: 24 vertices, 36 indices.
GeometryData createBoxGeometry(float width, float height, float depth);
GeometryData createFlippedBoxGeometry(float width, float height, float depth);
// The box without its front wall, seen from inside, with a colour per wall.
GeometryData createCornellBoxGeometry(float width, float height, float depth);
GeometryData createSphereGeometry(unsigned slices, unsigned stacks, float radius);
GeometryData createCylinderGeometry(unsigned segments, float height, float radius);
// A tube of `segments` sides swept along the Bezier curve of the control points, capped at both ends.
// The curve functions take 2 to 34 control points (calculateBezierPoint also none or one, and
// calculateBezierTangent, whose weights are of one degree less, 35): above that a binomial
// coefficient of the degree no longer fits an int.
GeometryData createBezierCylinderGeometry(unsigned segments, std::vector<glm::vec3> controlPoints, unsigned samples,
                                          float radius);

// C(n, k), exactly; a result that does not fit an int is fatal.
int binomialCoefficient(int n, int k);
glm::vec3 calculateBezierPoint(const std::vector<glm::vec3>& controlPoints, float t);
glm::vec3 calculateBezierTangent(const std::vector<glm::vec3>& controlPoints, float t);
// Appends segments + 1 samples of the curve (t from 0 to 1) with their unit tangents.
void generateBezierCurve(const std::vector<glm::vec3>& controlPoints, int segments, std::vector<glm::vec3>& points,
                         std::vector<glm::vec3>& tangents);

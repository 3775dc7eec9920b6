#pragma once

// Scene meshes on the CPU, and the procedural generators that build them in code.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

// One mesh as the OBJ reader and the generators produce it: a triangle list over per-vertex
// attributes. `colors` is empty except for the Cornell box.
struct GeometryData {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<glm::vec3> colors;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
};

// Axis-aligned boxes centred at the origin: 24 vertices, 36 indices.
GeometryData createBoxGeometry(float width, float height, float depth);
GeometryData createFlippedBoxGeometry(float width, float height, float depth);
// The box without its front wall, seen from inside, with a colour per wall.
GeometryData createCornellBoxGeometry(float width, float height, float depth);
GeometryData createSphereGeometry(unsigned slices, unsigned stacks, float radius);
GeometryData createCylinderGeometry(unsigned segments, float height, float radius);
// A tube of `segments` sides swept along the Bezier curve of the control points, capped at both ends.
GeometryData createBezierCylinderGeometry(unsigned segments, std::vector<glm::vec3> controlPoints, unsigned samples,
                                          float radius);

int binomialCoefficient(int n, int k);
glm::vec3 calculateBezierPoint(const std::vector<glm::vec3>& controlPoints, float t);
glm::vec3 calculateBezierTangent(const std::vector<glm::vec3>& controlPoints, float t);
// Appends segments + 1 samples of the curve (t from 0 to 1) with their unit tangents.
void generateBezierCurve(const std::vector<glm::vec3>& controlPoints, int segments, std::vector<glm::vec3>& points,
                         std::vector<glm::vec3>& tangents);

/*
 * Moves mesh data into host-coherent Vulkan buffers and frees them, and generates procedural
 * meshes: plain and flipped boxes, an inward Cornell box, a UV sphere, a capped cylinder and a
 * capped tube swept along a Bezier curve. Generators fill a GeometryData through appendVertex,
 * appendBoxFace and appendTriangle, which push position, normal and texture coordinate together so
 * every index names a complete vertex. createAndUploadIntoGpuMemory makes one buffer per non-empty
 * vector and destroyGeometryGpuMemory releases them; HUD meshes are created once and rewritten in
 * place by copyHUDDataToGeometry. Out-of-range counts go to REPORT_FATAL.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Diagnostics.h"
#include "HUDElement.h"
#include "VulkanTressel.h"

// ---- GPU buffers -----------------------------------------------------------------------------

namespace {

constexpr VkBufferUsageFlags VERTEX_USAGE = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags INDEX_USAGE = VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

template <typename T>
VkDeviceSize byteSize(const std::vector<T>& values) {
  return values.size() * sizeof(T);
}

// A buffer holding the values, or null for none.
template <typename T>
VkBuffer uploadUnlessEmpty(const std::vector<T>& values, VkBufferUsageFlags usage) {
  // A null handle marks an absent attribute; destroyUnlessNull and copyUnlessEmpty both skip it.
  if (values.empty()) {
    return VK_NULL_HANDLE;
  }
  return baxCreateHostCoherentBufferAndUploadData(values.data(), byteSize(values), usage);
}

template <typename T>
void copyUnlessEmpty(const std::vector<T>& values, VkBuffer buffer) {
  // An empty vector writes nothing and the buffer keeps its earlier bytes.
  if (!values.empty()) {
    baxCopyDataIntoHostCoherentBuffer(buffer, 0, values.data(), byteSize(values));
  }
}

void destroyUnlessNull(VkBuffer buffer) {
  if (buffer != VK_NULL_HANDLE) {
    baxDestroyHostCoherentBufferAndItsBackingMemory(buffer);
  }
}

void requireValues(bool empty, const char* field) {
  if (empty) {
    REPORT_FATAL(std::string("An empty GeometryData::") + field +
                 " vector has been passed to createAndUploadIntoGpuMemory(...)");
  }
}

}  // namespace

Geometry createAndUploadIntoGpuMemory(const GeometryData& data) {
  // Only positions and indices are required; colours, normals and texture coordinates may be empty
  // and then get a null buffer, as the plain box does for colours.
  requireValues(data.positions.empty(), "positions");
  requireValues(data.indices.empty(), "indices");
  Geometry geometry;
  geometry.positionsBuffer = uploadUnlessEmpty(data.positions, VERTEX_USAGE);
  geometry.colorsBuffer = uploadUnlessEmpty(data.colors, VERTEX_USAGE);
  geometry.normalsBuffer = uploadUnlessEmpty(data.normals, VERTEX_USAGE);
  geometry.textureCoordinatesBuffer = uploadUnlessEmpty(data.textureCoordinates, VERTEX_USAGE);
  geometry.indicesBuffer = uploadUnlessEmpty(data.indices, INDEX_USAGE);
  // Counted in indices, not triangles: a box gives 36.
  geometry.numberOfIndices = static_cast<uint32_t>(data.indices.size());
  return geometry;
}

void destroyGeometryGpuMemory(const Geometry& geometry) {
  destroyUnlessNull(geometry.indicesBuffer);
  destroyUnlessNull(geometry.textureCoordinatesBuffer);
  destroyUnlessNull(geometry.normalsBuffer);
  destroyUnlessNull(geometry.colorsBuffer);
  destroyUnlessNull(geometry.positionsBuffer);
}

HUDGeometry createHUDGeometry(const HUDGeometryData& data) {
  HUDGeometry geometry;
  geometry.positionsBuffer = uploadUnlessEmpty(data.positions, VERTEX_USAGE);
  geometry.indicesBuffer = uploadUnlessEmpty(data.indices, INDEX_USAGE);
  geometry.textureCoordinatesBuffer = uploadUnlessEmpty(data.textureCoordinates, VERTEX_USAGE);
  geometry.numberOfIndices = static_cast<uint32_t>(data.indices.size());
  return geometry;
}

// Writes each non-empty vector from offset 0 into the buffer createHUDGeometry made for it;
// numberOfIndices always takes the new count, so empty indices set it to 0 while the old index
// bytes stay.
void copyHUDDataToGeometry(const HUDGeometryData& data, HUDGeometry& geometry) {
  copyUnlessEmpty(data.indices, geometry.indicesBuffer);
  copyUnlessEmpty(data.positions, geometry.positionsBuffer);
  copyUnlessEmpty(data.textureCoordinates, geometry.textureCoordinatesBuffer);
  geometry.numberOfIndices = static_cast<uint32_t>(data.indices.size());
}

void destroyHUDGpuMemory(const HUDGeometry& geometry) {
  destroyUnlessNull(geometry.indicesBuffer);
  destroyUnlessNull(geometry.positionsBuffer);
  destroyUnlessNull(geometry.textureCoordinatesBuffer);
}

// ---- Procedural meshes -----------------------------------------------------------------------

namespace {

constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;

// Below these the generators would divide by zero or build no closed surface.
constexpr unsigned MIN_SPHERE_SLICES = 3;
constexpr unsigned MIN_SPHERE_STACKS = 2;
constexpr long MIN_SEGMENTS = 1;
constexpr std::size_t MIN_CONTROL_POINTS = 2;
// The Bernstein weights of a curve of degree n take binomialCoefficient(n, i) for every i; C(33, 16)
// is the last middle coefficient that fits an int (C(34, 17) does not).
constexpr std::size_t MAX_CONTROL_POINTS = 34;
// A tangent weighs the differences of neighbouring control points, a curve of one degree less.
constexpr std::size_t MAX_TANGENT_CONTROL_POINTS = MAX_CONTROL_POINTS + 1;

// Widening to long long lets signed and unsigned counts share one check: generateBezierCurve's int
// segments of -1 stays -1 and fails against minimum 1.
void requireAtLeast(const char* function, const char* what, long long given, long long minimum) {
  if (given < minimum) {
    REPORT_FATAL(std::string(function) + "(...) needs " + what + " >= " + std::to_string(minimum) + ", but was given " +
                 std::to_string(given));
  }
}

void requireAtMost(const char* function, const char* what, long long given, long long maximum) {
  if (given > maximum) {
    REPORT_FATAL(std::string(function) + "(...) needs " + what + " <= " + std::to_string(maximum) + ", but was given " +
                 std::to_string(given));
  }
}

// One face of the unit box: its outward normal, its corners as signs of the half extents, and
// their texture coordinates.
struct BoxFace {
  glm::vec3 normal;
  glm::vec3 corners[4];
  glm::vec2 uvs[4];
};

// Front, back, right, left, top, bottom; the Cornell box uses all but the first.
constexpr BoxFace BOX_FACES[] = {
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},
    {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{0, 1}, {0, 0}, {1, 0}, {1, 1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
};

// Both list the quad's two triangles with opposite winding: OUTWARD_QUAD 0, 1, 2 runs
// counterclockwise seen from the face's normal side, INWARD_QUAD seen from the other side.
constexpr uint32_t OUTWARD_QUAD[6] = {0, 1, 2, 2, 3, 0};
constexpr uint32_t INWARD_QUAD[6] = {2, 1, 0, 0, 3, 2};

// One colour per Cornell wall, in BOX_FACES order from the back face on.
constexpr glm::vec3 CORNELL_WALL_COLORS[] = {
    {0.76f, 0.74f, 0.68f}, {0.0f, 0.13f, 0.31f}, {0.49f, 0.06f, 0.22f}, {0.96f, 0.93f, 0.85f}, {0.64f, 0.64f, 0.64f},
};

void appendBoxFace(GeometryData& mesh, const BoxFace& face, const glm::vec3& halfExtents, float normalSign,
                   const uint32_t (&quad)[6]) {
  // Vertex count before this face; the quad's local indices 0..3 are shifted by it, so the third
  // face starts at 8.
  const auto first = static_cast<uint32_t>(mesh.positions.size());
  for (int corner = 0; corner < 4; ++corner) {
    mesh.positions.push_back(face.corners[corner] * halfExtents);
    mesh.normals.push_back(face.normal * normalSign);
    mesh.textureCoordinates.push_back(face.uvs[corner]);
  }
  for (uint32_t index : quad) {
    mesh.indices.push_back(first + index);
  }
}

// Every face gets OUTWARD_QUAD whatever normalSign is, so the flipped box turns only its normals
// around, not its winding; 24 vertices and 36 indices either way.
GeometryData boxWithNormalSign(float width, float height, float depth, float normalSign) {
  const glm::vec3 halfExtents(width / 2, height / 2, depth / 2);
  GeometryData mesh;
  for (const BoxFace& face : BOX_FACES) {
    appendBoxFace(mesh, face, halfExtents, normalSign, OUTWARD_QUAD);
  }
  return mesh;
}

void appendVertex(GeometryData& mesh, const glm::vec3& position, const glm::vec3& normal, const glm::vec2& uv) {
  mesh.positions.push_back(position);
  mesh.normals.push_back(normal);
  mesh.textureCoordinates.push_back(uv);
}

void appendTriangle(GeometryData& mesh, uint32_t a, uint32_t b, uint32_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// The Bernstein weight C(n, i) t^i (1 - t)^(n - i), formed in double precision.
float bernsteinWeight(int n, int i, float t) {
  return static_cast<float>(binomialCoefficient(n, i) * std::pow(static_cast<double>(t), i) *
                            std::pow(static_cast<double>(1 - t), n - i));
}

void requireFewEnoughControlPoints(const char* function, const std::vector<glm::vec3>& controlPoints,
                                   std::size_t maximum = MAX_CONTROL_POINTS) {
  requireAtMost(function, "controlPoints.size()", static_cast<long long>(controlPoints.size()),
                static_cast<long long>(maximum));
}

void requireControlPoints(const char* function, const std::vector<glm::vec3>& controlPoints,
                          std::size_t maximum = MAX_CONTROL_POINTS) {
  requireAtLeast(function, "controlPoints.size()", static_cast<long long>(controlPoints.size()),
                 static_cast<long long>(MIN_CONTROL_POINTS));
  requireFewEnoughControlPoints(function, controlPoints, maximum);
}

// The sideways and the upward axis of the tube's cross-section at a sample with unit tangent t.
struct TubeFrame {
  glm::vec3 normal;
  glm::vec3 binormal;
};

TubeFrame tubeFrame(const glm::vec3& tangent) {
  // Example: tangent (1, 0, 0) gives normal (0, 1, 0) and binormal (0, 0, 1); each sample's frame
  // depends only on its own tangent.
  const glm::vec3 normal = glm::normalize(glm::cross(glm::vec3(0, 0, 1), tangent));
  return {normal, glm::normalize(glm::cross(tangent, normal))};
}

// Angle 0 lies along the frame's normal, pi/2 along its binormal.
glm::vec3 onTubeRim(const glm::vec3& centre, const TubeFrame& frame, float radius, float angle) {
  return centre + radius * std::cos(angle) * frame.normal + radius * std::sin(angle) * frame.binormal;
}

// A disc of segments + 1 rim vertices around `centre`, all facing `normal`; the first triangle is
// degenerate, which keeps the counts of both caps equal.
void appendTubeCap(GeometryData& mesh, const glm::vec3& centre, const glm::vec3& normal, const TubeFrame& frame,
                   unsigned segments, float radius, bool facingForward) {
  const float step = TWO_PI / static_cast<float>(segments);
  // Index of the centre vertex; rim vertex j follows at c + 1 + j, so triangle (c + j + 1, c, c +
  // j) joins rim j to rim j - 1, and for j = 0 it repeats c.
  const auto c = static_cast<uint32_t>(mesh.positions.size());
  appendVertex(mesh, centre, normal, {0.5f, 0.5f});
  for (uint32_t j = 0; j <= segments; ++j) {
    // At j = segments the angle is 2 pi, so the last rim vertex sits on the first one's position
    // and closes the disc.
    const float angle = static_cast<float>(j) * step;
    appendVertex(mesh, onTubeRim(centre, frame, radius, angle), normal,
                 {std::cos(angle) * 0.5f + 0.5f, std::sin(angle) * 0.5f + 0.5f});
    // The two caps wind oppositely, since their normals point opposite ways along the tube.
    if (facingForward) {
      appendTriangle(mesh, c + j + 1, c, c + j);
    } else {
      appendTriangle(mesh, c, c + j + 1, c + j);
    }
  }
}

}  // namespace

GeometryData createBoxGeometry(float width, float height, float depth) {
  return boxWithNormalSign(width, height, depth, 1.0f);
}

GeometryData createFlippedBoxGeometry(float width, float height, float depth) {
  return boxWithNormalSign(width, height, depth, -1.0f);
}

GeometryData createCornellBoxGeometry(float width, float height, float depth) {
  const glm::vec3 halfExtents(width / 2, height / 2, depth / 2);
  GeometryData mesh;
  for (std::size_t wall = 0; wall < std::size(CORNELL_WALL_COLORS); ++wall) {
    // wall + 1 skips the front face, leaving the box open towards +z; the normals point inward and
    // INWARD_QUAD reverses the winding to match.
    appendBoxFace(mesh, BOX_FACES[wall + 1], halfExtents, -1.0f, INWARD_QUAD);
    // Four colours per face keep colors as long as positions: 20 each.
    mesh.colors.insert(mesh.colors.end(), 4, CORNELL_WALL_COLORS[wall]);
  }
  return mesh;
}

GeometryData createSphereGeometry(unsigned slices, unsigned stacks, float radius) {
  requireAtLeast("createSphereGeometry", "slices", slices, MIN_SPHERE_SLICES);
  requireAtLeast("createSphereGeometry", "stacks", stacks, MIN_SPHERE_STACKS);
  GeometryData mesh;
  // Vertices 0 and 1 are the poles; ring r, for 1 <= r < stacks, holds the slices vertices from 2
  // + (r - 1) * slices on.
  appendVertex(mesh, {0, radius, 0}, {0, radius, 0}, {0, 0});
  appendVertex(mesh, {0, -radius, 0}, {0, -radius, 0}, {0, 1});

  const auto next = [slices](uint32_t i) { return (i + 1) % slices; };
  const auto ringVertex = [slices](uint32_t ring, uint32_t i) { return 2 + (ring - 1) * slices + i; };
  for (uint32_t i = 0; i < slices; ++i) {
    appendTriangle(mesh, 0, ringVertex(1, next(i)), ringVertex(1, i));
    appendTriangle(mesh, ringVertex(stacks - 1, i), ringVertex(stacks - 1, next(i)), 1);
  }

  for (uint32_t ring = 1; ring < stacks; ++ring) {
    // Example with slices 4 and stacks 3: rings 1 and 2 at phi pi/3 and 2pi/3 hold vertices 2..5
    // and 6..9, giving 10 vertices and 16 triangles, 8 in the caps and 8 in the one band.
    const float phi = static_cast<float>(ring) * PI / static_cast<float>(stacks);
    for (uint32_t i = 0; i < slices; ++i) {
      // (i + i) * PI / slices is 2 pi i / slices, so the texture u is i / slices.
      const float theta = static_cast<float>(i + i) * PI / static_cast<float>(slices);
      const glm::vec3 position(radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
                               radius * std::sin(phi) * std::sin(theta));
      appendVertex(mesh, position, glm::normalize(position), {theta / TWO_PI, phi / PI});
      // Bands need the previous ring, so ring 1 only adds vertices and stacks 2 yields the two cap
      // fans alone.
      if (ring >= 2) {
        const uint32_t c = ringVertex(ring, i);
        const uint32_t p = ringVertex(ring - 1, i);
        const uint32_t cn = ringVertex(ring, next(i));
        const uint32_t pn = ringVertex(ring - 1, next(i));
        appendTriangle(mesh, c, pn, cn);
        appendTriangle(mesh, pn, c, p);
      }
    }
  }
  return mesh;
}

GeometryData createCylinderGeometry(unsigned segments, float height, float radius) {
  requireAtLeast("createCylinderGeometry", "segments", segments, MIN_SEGMENTS);
  const float g = height / 2;
  GeometryData mesh;
  // 0 and 1 are the bottom and top cap centres; segment s then adds four vertices from 2 + 4s:
  // bottom cap rim, bottom side, top cap rim, top side.
  appendVertex(mesh, {0, -g, 0}, {0, -1, 0}, {0.5f, 0.5f});
  appendVertex(mesh, {0, g, 0}, {0, 1, 0}, {0.5f, 0.5f});
  for (uint32_t s = 0; s < segments; ++s) {
    const float angle = static_cast<float>(s) * (TWO_PI / static_cast<float>(segments));
    const float x = radius * std::cos(angle);
    const float z = radius * std::sin(angle);
    const float cu = (x / radius) * 0.5f + 0.5f;
    const float cv = (z / radius) * 0.5f + 0.5f;
    const float u = angle / TWO_PI;
    const glm::vec3 side = glm::normalize(glm::vec3(x, 0, z));
    // Each rim point appears twice per height, once with the cap normal and once with the side
    // normal, so caps and side meet with a hard edge.
    appendVertex(mesh, {x, -g, z}, {0, -1, 0}, {cu, 1 - cv});
    appendVertex(mesh, {x, -g, z}, side, {u, 0});
    appendVertex(mesh, {x, g, z}, {0, 1, 0}, {cu, cv});
    appendVertex(mesh, {x, g, z}, side, {u, 1});

    const uint32_t k = 2 + 4 * s;
    // The modulo wraps the last segment onto segment 0; with segments 1, kn equals k and every
    // triangle is degenerate. Totals: 2 + 4 * segments vertices and 12 * segments indices.
    const uint32_t kn = 2 + 4 * ((s + 1) % segments);
    appendTriangle(mesh, 0, k, kn);
    appendTriangle(mesh, 1, kn + 2, k + 2);
    // k + 1 and k + 3 are this segment's side vertices, kn + 1 and kn + 3 those of the next.
    appendTriangle(mesh, k + 1, kn + 3, kn + 1);
    appendTriangle(mesh, kn + 3, k + 1, k + 3);
  }
  return mesh;
}

int binomialCoefficient(int n, int k) {
  // Any k of 0 or less gives 1, for negative n too.
  if (k <= 0) {
    return 1;
  }
  if (n >= 0 && k > n) {
    return 0;  // the factor n + 1 - i reaches 0 at i = n + 1
  }
  // C(n, k) = C(n, n - k): the shorter product passes only coefficients no larger than the result.
  const int64_t steps = n >= 0 ? std::min<int64_t>(k, int64_t{n} - k) : k;
  // Each step c * (n + 1 - i) / i is exact; c stays within int and the factor below 2^32, so the
  // product fits 64 bits.
  int64_t c = 1;
  // Example C(5, 3): steps is min(3, 2) = 2 and c goes 1, 5, 5 * 4 / 2 = 10. With negative n all k
  // steps run: C(-1, 3) goes -1, 1, -1.
  for (int64_t i = 1; i <= steps; ++i) {
    c = c * (n + 1 - i) / i;
    if (c > std::numeric_limits<int>::max() || c < std::numeric_limits<int>::min()) {
      REPORT_FATAL("binomialCoefficient(" + std::to_string(n) + ", " + std::to_string(k) +
                   ") does not fit a 32-bit signed integer");
    }
  }
  return static_cast<int>(c);
}

glm::vec3 calculateBezierPoint(const std::vector<glm::vec3>& controlPoints, float t) {
  requireFewEnoughControlPoints("calculateBezierPoint", controlPoints);
  // With no control points n is -1 and the zero vector comes back; with one, its weight C(0, 0) is
  // 1 and that point comes back. Only the upper bound is checked here.
  const int n = static_cast<int>(controlPoints.size()) - 1;
  glm::vec3 point(0.0f);
  for (int i = 0; i <= n; ++i) {
    // Example with three points at t = 0.5: weights 0.25, 0.5, 0.25.
    point += bernsteinWeight(n, i, t) * controlPoints[i];
  }
  return point;
}

glm::vec3 calculateBezierTangent(const std::vector<glm::vec3>& controlPoints, float t) {
  requireControlPoints("calculateBezierTangent", controlPoints, MAX_TANGENT_CONTROL_POINTS);
  const int n = static_cast<int>(controlPoints.size()) - 1;
  glm::vec3 derivative(0.0f);
  for (int i = 0; i < n; ++i) {
    derivative += bernsteinWeight(n - 1, i, t) * (controlPoints[i + 1] - controlPoints[i]);
  }
  // The factor n only scales; after normalize the result is a unit direction.
  return glm::normalize(static_cast<float>(n) * derivative);
}

void generateBezierCurve(const std::vector<glm::vec3>& controlPoints, int segments, std::vector<glm::vec3>& points,
                         std::vector<glm::vec3>& tangents) {
  requireAtLeast("generateBezierCurve", "segments", segments, MIN_SEGMENTS);
  requireControlPoints("generateBezierCurve", controlPoints);
  // Appends segments + 1 samples at t = i / segments without clearing, so sample k lands at index
  // k only when the output vectors start empty.
  for (int i = 0; i <= segments; ++i) {
    const float t = (1.0f / static_cast<float>(segments)) * static_cast<float>(i);
    points.push_back(calculateBezierPoint(controlPoints, t));
    tangents.push_back(calculateBezierTangent(controlPoints, t));
  }
}

GeometryData createBezierCylinderGeometry(unsigned segments, std::vector<glm::vec3> controlPoints, unsigned samples,
                                          float radius) {
  requireAtLeast("createBezierCylinderGeometry", "segments", segments, MIN_SEGMENTS);
  requireAtLeast("createBezierCylinderGeometry", "samples", samples, MIN_SEGMENTS);
  requireControlPoints("createBezierCylinderGeometry", controlPoints);
  std::vector<glm::vec3> centres;
  std::vector<glm::vec3> tangents;
  generateBezierCurve(controlPoints, static_cast<int>(samples), centres, tangents);

  const float step = TWO_PI / static_cast<float>(segments);
  GeometryData mesh;
  float v = 0.0f;
  // samples + 1 rings of segments vertices each; ring k starts at vertex k * segments.
  for (uint32_t k = 0; k <= samples; ++k) {
    if (k > 0) {
      // v follows the curve's length with each step capped at 1: centres 0.4 and then 3 units
      // apart raise v by 0.4 and then by 1.
      v += std::min(glm::length(centres[k] - centres[k - 1]), 1.0f);
    }
    const TubeFrame frame = tubeFrame(tangents[k]);
    for (uint32_t j = 0; j < segments; ++j) {
      const glm::vec3 position = onTubeRim(centres[k], frame, radius, static_cast<float>(j) * step);
      appendVertex(mesh, position, position - centres[k], {static_cast<float>(j) / static_cast<float>(segments), v});
      if (k < samples) {
        const uint32_t c = k * segments + j;
        const uint32_t cNext = k * segments + (j + 1) % segments;
        // c and cNext lie on ring k and + segments names the same spots on ring k + 1; the modulo
        // closes each band onto j = 0, giving 2 * segments * samples triangles.
        appendTriangle(mesh, c, cNext, cNext + segments);
        appendTriangle(mesh, cNext + segments, c + segments, c);
      }
    }
  }
  // The caps come after every ring, each with segments + 2 vertices and segments + 1 triangles;
  // the end cap faces along the last tangent, the start cap against the first.
  appendTubeCap(mesh, centres.back(), tangents.back(), tubeFrame(tangents.back()), segments, radius, true);
  appendTubeCap(mesh, centres.front(), -tangents.front(), tubeFrame(tangents.front()), segments, radius, false);
  return mesh;
}

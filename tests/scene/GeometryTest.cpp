/*
 * Checks the procedural mesh builders and Bezier helpers on the CPU: counts of vertices and
 * indices, positions, normals, winding and texture coordinates at chosen vertices, binomial
 * coefficients against Pascal's triangle, and Bezier points and tangents. Arguments out of range
 * run in a child process that must abort with the exact fatal message, and uploading a mesh with
 * no positions or indices must be fatal.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FatalError.h"
#include "Geometry.h"
#include "ReportText.h"

namespace {

// Every triangle's winding, as the normal it implies, against the normal stored at its first corner.
std::vector<float> windingAgainstNormals(const GeometryData& mesh) {
  std::vector<float> dots;
  // The cross product of the two edges from the first corner points the way a counter-clockwise
  // triangle faces, so a positive dot with the stored normal means winding and normal agree; a
  // trailing partial triangle is skipped.
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const glm::vec3 a = mesh.positions[mesh.indices[i]];
    const glm::vec3 b = mesh.positions[mesh.indices[i + 1]];
    const glm::vec3 c = mesh.positions[mesh.indices[i + 2]];
    dots.push_back(glm::dot(glm::cross(b - a, c - a), mesh.normals[mesh.indices[i]]));
  }
  return dots;
}

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& label) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6f) << label;
  EXPECT_NEAR(actual.y, expected.y, 1e-6f) << label;
  EXPECT_NEAR(actual.z, expected.z, 1e-6f) << label;
}

const std::vector<glm::vec3> ARC = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}};

}  // namespace

TEST(ProceduralMeshes, CountsAndIndexBoundsForATableOfArguments) {
  struct Case {
    std::string label;
    std::function<GeometryData()> make;
    std::size_t vertices, indices, colors;
  };
  // Counts follow from the arguments: a box has 6 faces of 4 vertices and 12 triangles, the
  // Cornell box 5 faces; a sphere has 2 poles plus slices * (stacks - 1) ring vertices, so 8 and 5
  // give 34 vertices and 2 * 8 * 3 cap plus 3 * 8 * 6 band indices, 192; a cylinder has 2 centres
  // plus 4 vertices and 12 indices per segment.
  const Case cases[] = {
      {"box 2 4 6", [] { return createBoxGeometry(2, 4, 6); }, 24, 36, 0},
      {"flipped box", [] { return createFlippedBoxGeometry(1, 1, 1); }, 24, 36, 0},
      {"cornell box", [] { return createCornellBoxGeometry(1, 2, 3); }, 20, 30, 20},
      {"sphere 4 2", [] { return createSphereGeometry(4, 2, 1); }, 6, 24, 0},
      {"sphere 3 2", [] { return createSphereGeometry(3, 2, 1); }, 5, 18, 0},
      {"sphere 8 5", [] { return createSphereGeometry(8, 5, 2); }, 34, 192, 0},
      {"cylinder 1", [] { return createCylinderGeometry(1, 1, 1); }, 6, 12, 0},
      {"cylinder 3", [] { return createCylinderGeometry(3, 2, 1); }, 14, 36, 0},
      {"cylinder 16", [] { return createCylinderGeometry(16, 1, 0.5f); }, 66, 192, 0},
      {"tube 3 x 1",
       [] {
         // A tube has (samples + 1) rings of segments vertices and two caps of segments + 2, with
         // samples * segments * 6 side indices plus 3 * (segments + 1) per cap: 3 segments and 1
         // sample give 6 + 10 = 16 vertices and 18 + 24 = 42 indices.
         return createBezierCylinderGeometry(3, {{0, 0, 0}, {1, 0, 0}}, 1, 1);
       },
       16, 42, 0},
      {"tube 8 x 4", [] { return createBezierCylinderGeometry(8, ARC, 4, 0.1f); }, 60, 246, 0},
  };
  for (const Case& c : cases) {
    const GeometryData mesh = c.make();
    EXPECT_EQ(mesh.positions.size(), c.vertices) << c.label;
    EXPECT_EQ(mesh.normals.size(), c.vertices) << c.label;
    EXPECT_EQ(mesh.textureCoordinates.size(), c.vertices) << c.label;
    EXPECT_EQ(mesh.colors.size(), c.colors) << c.label;
    EXPECT_EQ(mesh.indices.size(), c.indices) << c.label;
    for (uint32_t index : mesh.indices) {
      ASSERT_LT(index, mesh.positions.size()) << c.label;
    }
    for (const glm::vec3& normal : mesh.normals) {
      ASSERT_FALSE(std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z)) << c.label;
    }
  }
}

TEST(ProceduralMeshes, BoxesSpanTheirExtentsAndWindAsTheirNormalsSay) {
  const GeometryData box = createBoxGeometry(2, 4, 6);
  for (const glm::vec3& p : box.positions) {
    // Arguments 2, 4 and 6 are full extents: every corner sits at half of each, so the box is
    // centred on the origin and a positive dot of position and normal below means an outward
    // normal.
    EXPECT_EQ(std::abs(p.x), 1.0f);
    EXPECT_EQ(std::abs(p.y), 2.0f);
    EXPECT_EQ(std::abs(p.z), 3.0f);
  }
  // Each face's normal points away from the centre, and each triangle is counter-clockwise seen from there.
  for (std::size_t v = 0; v < box.positions.size(); ++v) {
    EXPECT_GT(glm::dot(box.positions[v], box.normals[v]), 0.0f) << v;
  }
  for (float dot : windingAgainstNormals(box)) {
    EXPECT_GT(dot, 0.0f);
  }

  const GeometryData flipped = createFlippedBoxGeometry(2, 4, 6);
  // The flipped box shares positions, indices and texture coordinates, so only its normals turn
  // inward while its winding still faces out.
  EXPECT_EQ(flipped.positions, box.positions);
  EXPECT_EQ(flipped.indices, box.indices);
  EXPECT_EQ(flipped.textureCoordinates, box.textureCoordinates);
  for (std::size_t v = 0; v < box.normals.size(); ++v) {
    EXPECT_EQ(flipped.normals[v], -box.normals[v]) << v;
  }

  // Seen from inside: inward normals, inward winding, no wall at +z.
  const GeometryData cornell = createCornellBoxGeometry(2, 4, 6);
  for (float dot : windingAgainstNormals(cornell)) {
    EXPECT_GT(dot, 0.0f);
  }
  for (std::size_t v = 0; v < cornell.positions.size(); ++v) {
    EXPECT_LT(glm::dot(cornell.positions[v], cornell.normals[v]), 0.0f) << v;
  }
  EXPECT_EQ(cornell.colors[0], glm::vec3(0.76f, 0.74f, 0.68f));
  EXPECT_EQ(cornell.colors[4], glm::vec3(0.0f, 0.13f, 0.31f));
  EXPECT_EQ(cornell.colors[19], glm::vec3(0.64f, 0.64f, 0.64f));
  EXPECT_EQ(cornell.positions[0], glm::vec3(1, -2, -3));
  EXPECT_EQ(cornell.indices[0], 2u);
}

TEST(ProceduralMeshes, SphereVerticesLieOnItsRadiusAndRingNormalsAreUnit) {
  const GeometryData small = createSphereGeometry(4, 2, 1);
  // With 4 slices and 2 stacks, vertices 0 and 1 are the poles and 2 to 5 form the one ring, on
  // the equator y = 0.
  EXPECT_EQ(small.normals[0], glm::vec3(0, 1, 0));
  EXPECT_EQ(small.normals[1], glm::vec3(0, -1, 0));
  for (std::size_t v = 2; v < small.normals.size(); ++v) {
    EXPECT_NEAR(glm::length(small.normals[v]), 1.0f, 1e-6f) << v;
    EXPECT_NEAR(small.positions[v].y, 0.0f, 1e-6f) << v;
  }
  // The first six indices are a triangle at the top pole and one at the bottom, both on the ring
  // edge from vertex 2 to 3.
  const std::vector<uint32_t> caps = {0, 3, 2, 2, 3, 1};
  EXPECT_EQ(std::vector<uint32_t>(small.indices.begin(), small.indices.begin() + 6), caps);

  // The pole normals are as long as the radius.
  const GeometryData large = createSphereGeometry(8, 5, 2);
  EXPECT_EQ(large.normals[0], glm::vec3(0, 2, 0));
  for (std::size_t v = 0; v < large.positions.size(); ++v) {
    EXPECT_NEAR(glm::length(large.positions[v]), 2.0f, 1e-5f) << v;
  }
  // Counter-clockwise seen from outside, caps and rings alike: back-face culling keeps the outside.
  for (float dot : windingAgainstNormals(large)) {
    EXPECT_GT(dot, 0.0f);
  }
  // Ring 2, slice 3: phi = 2 pi / 5, theta = 6 pi / 8.
  const glm::vec2 angles = large.textureCoordinates[2 + 8 + 3] * glm::vec2(6.2831855f, 3.1415927f);
  EXPECT_NEAR(angles.x, 2.3561945f, 1e-6f);
  EXPECT_NEAR(angles.y, 1.2566371f, 1e-6f);
}

TEST(ProceduralMeshes, CylinderVerticesFollowTheirSegments) {
  const GeometryData mesh = createCylinderGeometry(3, 2, 1);
  EXPECT_EQ(mesh.positions[0], glm::vec3(0, -1, 0));
  EXPECT_EQ(mesh.positions[1], glm::vec3(0, 1, 0));
  for (uint32_t s = 0; s < 3; ++s) {
    // Each segment has four vertices from k: the bottom-cap rim with a downward normal, the side's
    // bottom with the radial normal and v = 0, the top-cap rim with an upward normal, and the
    // side's top with v = 1.
    const uint32_t k = 2 + 4 * s;
    const float angle = static_cast<float>(s) * (6.2831855f / 3.0f);
    const std::string label = "segment " + std::to_string(s);
    expectNear(mesh.positions[k], {std::cos(angle), -1, std::sin(angle)}, label);
    EXPECT_EQ(mesh.normals[k], glm::vec3(0, -1, 0)) << label;
    EXPECT_EQ(mesh.normals[k + 2], glm::vec3(0, 1, 0)) << label;
    expectNear(mesh.normals[k + 1], {std::cos(angle), 0, std::sin(angle)}, label);
    EXPECT_EQ(mesh.textureCoordinates[k + 1], glm::vec2(angle / 6.2831855f, 0)) << label;
    EXPECT_EQ(mesh.textureCoordinates[k + 3].y, 1.0f) << label;
  }
  // The last segment closes onto the first.
  const std::vector<uint32_t> last = {0, 10, 2, 1, 4, 12, 11, 5, 3, 5, 11, 13};
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.end() - 12, mesh.indices.end()), last);
}

TEST(ProceduralMeshes, BezierFunctions) {
  struct Binomial {
    int n, k, expected;
  };
  // 33 over 16, 1166803110, still fits an int while 34 over 17 below does not; the generalised -3
  // over 2 is (-3)(-4)/2 = 6, and k past n gives 0.
  for (const Binomial b : {Binomial{5, 2, 10}, {5, 0, 1}, {0, 0, 1}, {7, -1, 1}, {6, 3, 20}, {10, 10, 1},
                           {12, 5, 792}, {29, 14, 77558760}, {30, 15, 155117520}, {33, 16, 1166803110},
                           {40, 39, 40}, {40, 41, 0}, {-3, 2, 6}}) {
    EXPECT_EQ(binomialCoefficient(b.n, b.k), b.expected) << b.n << " over " << b.k;
  }
  // Pascal's triangle up to the largest degree a curve may have, one past the last k of each row.
  std::vector<int64_t> row = {1};
  for (int n = 0; n <= 33; ++n) {
    for (int k = 0; k <= n + 1; ++k) {
      EXPECT_EQ(binomialCoefficient(n, k), k <= n ? row[k] : 0) << n << " over " << k;
    }
    std::vector<int64_t> next(row.size() + 1, 1);
    for (std::size_t k = 1; k < row.size(); ++k) {
      next[k] = row[k - 1] + row[k];
    }
    row = next;
  }

  const std::vector<glm::vec3> line = {{0, 0, 0}, {2, 0, 0}};
  // The line from 0 to 2 at t = 0.25 gives x = 0.5; the tangent is returned normalised, so (2, 0,
  // 0) becomes (1, 0, 0).
  EXPECT_EQ(calculateBezierPoint(line, 0.25f), glm::vec3(0.5f, 0, 0));
  EXPECT_EQ(calculateBezierTangent(line, 0.25f), glm::vec3(1, 0, 0));
  EXPECT_EQ(calculateBezierPoint({}, 0.5f), glm::vec3(0));
  // Quadratic: B(0.5) = 0.25 P0 + 0.5 P1 + 0.25 P2; B'(0.5) along P2 - P0.
  expectNear(calculateBezierPoint(ARC, 0.5f), {1.25f, 1.5f, 0.25f}, "point");
  expectNear(calculateBezierTangent(ARC, 0.5f), glm::normalize(glm::vec3(3, 2, 1)), "tangent");

  std::vector<glm::vec3> points = {{9, 9, 9}};
  std::vector<glm::vec3> tangents;
  // The output vectors are appended to, not cleared: 4 segments add 5 points after the (9, 9, 9)
  // already there, and 5 tangents.
  generateBezierCurve(ARC, 4, points, tangents);
  ASSERT_EQ(points.size(), 6u);
  ASSERT_EQ(tangents.size(), 5u);
  EXPECT_EQ(points[0], glm::vec3(9, 9, 9));
  EXPECT_EQ(points[1], ARC.front());
  EXPECT_EQ(points[5], ARC.back());
  expectNear(tangents[0], glm::normalize(ARC[1] - ARC[0]), "start tangent");
  expectNear(tangents[4], glm::normalize(ARC[2] - ARC[1]), "end tangent");
}

TEST(ProceduralMeshes, BezierCurvesTakeUpTo34ControlPointsAndTheirTangentsUpTo35) {
  // Evenly spaced points on a line give the line, walked at even speed.
  std::vector<glm::vec3> points;
  for (int i = 0; i < 34; ++i) {
    points.emplace_back(static_cast<float>(i), 0, 0);
  }
  const glm::vec3 middle = calculateBezierPoint(points, 0.5f);
  // Evenly spaced points 0 to 33 make B(t) = 33 t, so t = 0.5 gives 16.5.
  EXPECT_NEAR(middle.x, 16.5f, 1e-4f);
  expectNear(calculateBezierTangent(points, 0.5f), {1, 0, 0}, "tangent");
  const GeometryData tube = createBezierCylinderGeometry(4, points, 2, 0.5f);
  // 2 samples and 4 segments give 3 rings of 4 and two caps of 4 + 2 vertices, 24; vertex 8 opens
  // the third ring, at the curve's end x = 33.
  EXPECT_EQ(tube.positions.size(), 3u * 4u + 2u * (4u + 2u));
  EXPECT_NEAR(tube.positions[8].x, 33.0f, 1e-4f);

  // The tangent weighs the 34 differences of neighbouring points with the coefficients of degree 33.
  std::vector<glm::vec3> line;
  std::vector<glm::vec3> parabola;
  for (int i = 0; i < 35; ++i) {
    line.emplace_back(static_cast<float>(i), 0, 0);
    // Differences (1, i, 0) weigh to (1, 33 t, 0): the parabola y = 33 x^2 / 68.
    parabola.emplace_back(static_cast<float>(i), static_cast<float>(i * (i - 1) / 2), 0);
  }
  struct Tangent {
    const char* curve;
    const std::vector<glm::vec3>& points;
    float t;
    glm::vec3 direction;
  };
  // The parabola's tangent points along (1, 33 t, 0), so t = 0.25 gives (1, 8.25, 0) and t = 1
  // gives (1, 33, 0), each normalised before comparing.
  const Tangent tangents[] = {
      {"line", line, 0.25f, {1, 0, 0}},
      {"parabola", parabola, 0.0f, {1, 0, 0}},
      {"parabola", parabola, 0.25f, {1, 8.25f, 0}},
      {"parabola", parabola, 0.5f, {1, 16.5f, 0}},
      {"parabola", parabola, 1.0f, {1, 33, 0}},
  };
  for (const Tangent& c : tangents) {
    expectNear(calculateBezierTangent(c.points, c.t), glm::normalize(c.direction),
               std::string(c.curve) + " of 35 points at t = " + std::to_string(c.t));
  }
}

TEST(ProceduralMeshes, BezierTubeRingsAndCaps) {
  const float radius = 0.5f;
  // Two control points make a straight line from 0 to 3 on x, sampled at x = 0, 1.5 and 3.
  const GeometryData mesh = createBezierCylinderGeometry(4, {{0, 0, 0}, {3, 0, 0}}, 2, radius);
  // Three rings of four around the x axis, then the end cap at x = 3, then the start cap at x = 0.
  for (uint32_t v = 0; v < 12; ++v) {
    EXPECT_NEAR(glm::length(mesh.normals[v]), radius, 1e-6f) << v;
    EXPECT_NEAR(mesh.positions[v].x, 1.5f * static_cast<float>(v / 4), 1e-6f) << v;
  }
  // v grows by the distance between samples, at most 1 per step.
  EXPECT_EQ(mesh.textureCoordinates[4], glm::vec2(0, 1));
  EXPECT_EQ(mesh.textureCoordinates[9], glm::vec2(0.25f, 2));
  EXPECT_EQ(mesh.positions[12], glm::vec3(3, 0, 0));
  for (uint32_t v = 12; v < 18; ++v) {
    EXPECT_EQ(mesh.normals[v], glm::vec3(1, 0, 0)) << v;
  }
  EXPECT_EQ(mesh.positions[18], glm::vec3(0, 0, 0));
  for (uint32_t v = 18; v < 24; ++v) {
    EXPECT_EQ(mesh.normals[v], glm::vec3(-1, 0, 0)) << v;
  }
  // Each cap opens with its degenerate triangle.
  const std::size_t endCap = 6 * 4 * 2;
  const std::vector<uint32_t> endStart = {13, 12, 12};
  const std::vector<uint32_t> startStart = {18, 19, 18};
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin() + endCap, mesh.indices.begin() + endCap + 3), endStart);
  EXPECT_EQ(std::vector<uint32_t>(mesh.indices.begin() + endCap + 15, mesh.indices.begin() + endCap + 18), startStart);
}

TEST(ProceduralMeshes, ArgumentsOutsideTheirRangeAreFatal) {
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const std::vector<glm::vec3> one = {{1, 2, 3}};
  const std::vector<glm::vec3> thirtyFive(35, glm::vec3(1, 2, 3));
  const std::vector<glm::vec3> thirtySix(36, glm::vec3(1, 2, 3));
  const Case cases[] = {
      {[] { createSphereGeometry(2, 4, 1); }, "createSphereGeometry(...) needs slices >= 3, but was given 2"},
      {[] { createSphereGeometry(5, 1, 1); }, "createSphereGeometry(...) needs stacks >= 2, but was given 1"},
      {[] { createCylinderGeometry(0, 1, 1); }, "createCylinderGeometry(...) needs segments >= 1, but was given 0"},
      {[] { createBezierCylinderGeometry(0, ARC, 3, 1); },
       "createBezierCylinderGeometry(...) needs segments >= 1, but was given 0"},
      {[] { createBezierCylinderGeometry(3, ARC, 0, 1); },
       "createBezierCylinderGeometry(...) needs samples >= 1, but was given 0"},
      {[&one] { createBezierCylinderGeometry(3, one, 2, 1); },
       "createBezierCylinderGeometry(...) needs controlPoints.size() >= 2, but was given 1"},
      {[] { calculateBezierTangent({}, 0.5f); },
       "calculateBezierTangent(...) needs controlPoints.size() >= 2, but was given 0"},
      {[] {
         std::vector<glm::vec3> points, tangents;
         generateBezierCurve(ARC, 0, points, tangents);
       },
       "generateBezierCurve(...) needs segments >= 1, but was given 0"},
      // Past 34 control points the Bernstein weights need binomial coefficients past an int; the
      // tangent's, of one degree less, past 35.
      {[&thirtyFive] { createBezierCylinderGeometry(3, thirtyFive, 2, 1); },
       "createBezierCylinderGeometry(...) needs controlPoints.size() <= 34, but was given 35"},
      {[&thirtyFive] { calculateBezierPoint(thirtyFive, 0.5f); },
       "calculateBezierPoint(...) needs controlPoints.size() <= 34, but was given 35"},
      {[&thirtySix] { calculateBezierTangent(thirtySix, 0.5f); },
       "calculateBezierTangent(...) needs controlPoints.size() <= 35, but was given 36"},
      {[&thirtyFive] {
         std::vector<glm::vec3> points, tangents;
         generateBezierCurve(thirtyFive, 2, points, tangents);
       },
       "generateBezierCurve(...) needs controlPoints.size() <= 34, but was given 35"},
      {[] { binomialCoefficient(34, 17); }, "binomialCoefficient(34, 17) does not fit a 32-bit signed integer"},
      {[] { binomialCoefficient(-3, 2147483647); },
       "binomialCoefficient(-3, 2147483647) does not fit a 32-bit signed integer"},
  };
  for (const Case& c : cases) {
    // The call runs in a child process, so the abort it must cause ends only the child; its output
    // is compared with line numbers replaced by N.
    const ChildResult child = runInChild(c.call);
    EXPECT_EQ(child.status, STATUS_ABORTED) << c.message;
    EXPECT_EQ(withoutLineNumbers(child.out), "ERROR:   " + c.message + " (in Geometry.cpp at line #N)\n");
  }
}

TEST(GpuMeshes, AMeshWithoutPositionsOrIndicesIsFatalBeforeAnyBufferIsMade) {
  // Each mesh lacks one list; a wholly empty mesh reports the positions message, so positions are
  // checked before indices.
  GeometryData noPositions = createBoxGeometry(1, 1, 1);
  noPositions.positions.clear();
  GeometryData noIndices = createBoxGeometry(1, 1, 1);
  noIndices.indices.clear();
  struct Case {
    GeometryData mesh;
    std::string message;
  };
  // No framework runs: a buffer made before the check would end in the framework's own error.
  const Case cases[] = {
      {noPositions, "An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)"},
      {noIndices, "An empty GeometryData::indices vector has been passed to createAndUploadIntoGpuMemory(...)"},
      {GeometryData{}, "An empty GeometryData::positions vector has been passed to createAndUploadIntoGpuMemory(...)"},
  };
  for (const Case& c : cases) {
    expectFatalError([&] { createAndUploadIntoGpuMemory(c.mesh); }, c.message, "Geometry.cpp");
  }
}

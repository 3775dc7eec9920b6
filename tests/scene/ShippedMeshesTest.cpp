/*
 * Loads each shipped mesh through loadGeometryFromFile and checks its index and attribute counts,
 * unit normals and bounds, and whether its winding agrees with its normals. A final test checks
 * how the level box fares under the game's camera and back-face culling. extentOf gives a mesh's
 * axis-aligned bounds and corner resolves a triangle's vertex through the index buffer; every test
 * builds on them. The box mesh is centred on the origin and offset by GRID_CENTRE into the frame
 * of the camera's eye.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "Camera.h"
#include "ObjectLoader.h"

// The meshes the game ships, read from the repository root through the game's own reader.

namespace {

// Starts inverted so that the first position replaces both bounds; a mesh without positions would
// keep these values.
struct Extent {
  glm::vec3 min{1e9f};
  glm::vec3 max{-1e9f};
};

Extent extentOf(const GeometryData& mesh) {
  Extent extent;
  for (const glm::vec3& p : mesh.positions) {
    extent.min = glm::min(extent.min, p);
    extent.max = glm::max(extent.max, p);
  }
  return extent;
}

// Vertex k, from 0 to 2, of triangle t, looked up through the index buffer.
glm::vec3 corner(const GeometryData& mesh, std::size_t triangle, int k) {
  return mesh.positions[mesh.indices[3 * triangle + k]];
}

// With the box's half-width of 2.5, the box spans -0.5 to 4.5 on each axis once offset by this.
const glm::vec3 GRID_CENTRE(2, 2, 2);

}  // namespace

TEST(ShippedMeshes, LoadWithEveryAttributeAndFaceTheWayTheirNormalsPoint) {
  struct Case {
    std::string name;
    glm::vec3 min, max;  // bounds the mesh must lie within
  };
  // Half-width of a block mesh.
  const float block = 0.425f;
  const Case cases[] = {
      {"box", glm::vec3(-2.5f), glm::vec3(2.5f)},
      {"movable_base", glm::vec3(-block), glm::vec3(block)},
      {"immovable_base", glm::vec3(-block), glm::vec3(block)},
      {"goal", glm::vec3(-0.5f), glm::vec3(0.5f)},
      // On the +y face, inside its square, below half a cell.
      {"player_deco", {-block, 0.4f, -block}, {block, 0.5f, block}},
      {"obstacle_deco", {-block, 0.4f, -block}, {block, 0.5f, block}},
  };
  for (const Case& c : cases) {
    const GeometryData mesh = loadGeometryFromFile(c.name);
    ASSERT_FALSE(mesh.positions.empty()) << c.name;
    // Triangle lists only, so indices come in threes.
    ASSERT_EQ(mesh.indices.size() % 3, 0u) << c.name;
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << c.name;
    ASSERT_EQ(mesh.textureCoordinates.size(), mesh.positions.size()) << c.name;
    // The shipped meshes must carry no vertex colours.
    EXPECT_TRUE(mesh.colors.empty()) << c.name;
    for (uint32_t index : mesh.indices) {
      ASSERT_LT(index, mesh.positions.size()) << c.name;
    }
    for (const glm::vec3& normal : mesh.normals) {
      // Normals must already be unit length; 1e-4 leaves room for rounding in the file.
      ASSERT_NEAR(glm::length(normal), 1.0f, 1e-4f) << c.name;
    }
    const Extent extent = extentOf(mesh);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_GE(extent.min[axis], c.min[axis] - 1e-5f) << c.name << " axis " << axis;
      EXPECT_LE(extent.max[axis], c.max[axis] + 1e-5f) << c.name << " axis " << axis;
    }
    // The cross product of the edges from corner 0 points out of the triangle's counter-clockwise
    // side. A non-zero length rules out degenerate triangles, and a positive dot product with the
    // summed vertex normals means the winding and the normals agree.
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
      const glm::vec3 facing =
          glm::cross(corner(mesh, t, 1) - corner(mesh, t, 0), corner(mesh, t, 2) - corner(mesh, t, 0));
      ASSERT_GT(glm::length(facing), 1e-8f) << c.name << " triangle " << t;
      const glm::vec3 normals = mesh.normals[mesh.indices[3 * t]] + mesh.normals[mesh.indices[3 * t + 1]] +
                                mesh.normals[mesh.indices[3 * t + 2]];
      ASSERT_GT(glm::dot(facing, normals), 0.0f) << c.name << " triangle " << t;
    }
  }
}

// Where the first test only bounds the meshes, this one requires them to reach those bounds on
// both sides of each axis, within 1e-5.
TEST(ShippedMeshes, BlocksSpanTheirWidthAndTheBoxTheWholeGrid) {
  struct Case {
    std::string name;
    float halfWidth;
  };
  for (const Case& c : {Case{"box", 2.5f}, {"movable_base", 0.425f}, {"immovable_base", 0.425f}}) {
    const Extent extent = extentOf(loadGeometryFromFile(c.name));
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(extent.min[axis], -c.halfWidth, 1e-5f) << c.name;
      EXPECT_NEAR(extent.max[axis], c.halfWidth, 1e-5f) << c.name;
    }
  }
}

// The box is drawn with back-face culling, through the game's projection and orbit camera: from
// any view its walls on the camera's side must be culled and the far walls drawn.
TEST(ShippedMeshes, CullingRemovesExactlyTheBoxWallsOnTheCamerasSide) {
  const GeometryData box = loadGeometryFromFile("box");
  struct View {
    float yaw, pitch, distance;
  };
  const View views[] = {{0, 0.3f, 10}, {0.6f, 0.45f, 10}, {2.2f, -0.3f, 10}, {3.5f, 1.2f, 7}, {-1.3f, -1.0f, 12}};
  for (const View& view : views) {
    Camera camera(zorCreatePerspectiveProjectionMatrix(1.0471976f, 1.0f, 0.1f, 100.0f));
    camera.setYaw(view.yaw);
    camera.setPitch(view.pitch);
    camera.update(0, 0, view.distance, false, false);
    // The camera's position is relative to the orbit centre; adding GRID_CENTRE puts the eye in
    // the same frame as the wall points below.
    const glm::vec3 eye = camera.getPosition() + GRID_CENTRE;
    // The renderer's view-projection moves the grid centre to the orbit centre; the box stands there.
    const glm::mat4 modelViewProjection = camera.getViewProjectionMatrix() *
                                          glm::translate(glm::mat4(1.0f), -GRID_CENTRE) *
                                          glm::translate(glm::mat4(1.0f), GRID_CENTRE);
    int drawn = 0;
    int culled = 0;
    for (std::size_t t = 0; t < box.indices.size() / 3; ++t) {
      glm::vec2 screen[3];
      for (int k = 0; k < 3; ++k) {
        const glm::vec4 clip = modelViewProjection * glm::vec4(corner(box, t, k), 1.0f);
        // Every corner must lie in front of the eye, or dividing by w would mirror it and reverse
        // the winding.
        ASSERT_GT(clip.w, 0.0f);
        screen[k] = (glm::vec2(clip) / clip.w + 1.0f) * 0.5f * 800.0f;  // framebuffer coordinates, y down
      }
      float area = 0;
      for (int k = 0; k < 3; ++k) {
        // This is the shoelace formula, negated because y grows downward, so a positive area means
        // a counter-clockwise triangle on screen; the 800-pixel scale cannot change the sign.
        area -= 0.5f * (screen[k].x * screen[(k + 1) % 3].y - screen[(k + 1) % 3].x * screen[k].y);
      }
      const bool frontFacing = area > 0;  // counter-clockwise in framebuffer coordinates
      const glm::vec3 wallPoint = corner(box, t, 0) + GRID_CENTRE;
      // The first vertex's normal stands for the wall's normal; the test treats it as pointing
      // into the box.
      const glm::vec3 inward = box.normals[box.indices[3 * t]];
      const bool eyeOutsideWall = glm::dot(eye - wallPoint, inward) < 0;
      // A wall must be front-facing, and so drawn, exactly when the eye is on its inner side.
      EXPECT_EQ(frontFacing, !eyeOutsideWall) << "yaw " << view.yaw << " pitch " << view.pitch << " triangle " << t;
      (frontFacing ? drawn : culled)++;
    }
    // Each view must both draw some walls and cull others.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(culled, 0);
  }
}

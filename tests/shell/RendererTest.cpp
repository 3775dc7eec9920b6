// The renderer's arithmetic and its fatal paths that need no device.

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Main.h"
#include "ReportText.h"

namespace {

// Compares the four components one at a time with an absolute tolerance of 1e-5, so a failure
// names the component index that is off.
void expectNear(glm::vec4 actual, glm::vec4 expected) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
  }
}

}  // namespace

TEST(HUDTransform, PlacesElementVerticesInClipSpace) {
  struct Case {
    glm::vec2 position;
    glm::vec2 vertex;
    float aspect;
    glm::vec2 clip;
  };
  // The expected points follow x = -1 + 1.9 * (position.x + vertex.x / aspect) and y = -1 + 1.74 *
  // (position.y + vertex.y): position (0.5, 0.5) with no vertex offset gives (-0.05, -0.13), and
  // the last case's vertex x of -0.1 at aspect 0.5 counts as -0.2.
  const Case cases[] = {
      {{0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f, {-1.0f, -1.0f}},
      {{0.5f, 0.5f}, {0.0f, 0.0f}, 1.0f, {-0.05f, -0.13f}},
      // Only the vertex is squeezed by the aspect ratio, not the position.
      {{0.5f, 0.5f}, {0.2f, 0.1f}, 2.0f, {-1.0f + 1.9f * (0.5f + 0.1f), -1.0f + 1.74f * 0.6f}},
      {{0.975f, 0.043f}, {-0.1f, 0.0f}, 0.5f, {-1.0f + 1.9f * (0.975f - 0.2f), -1.0f + 1.74f * 0.043f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position (" << c.position.x << ", " << c.position.y << "), aspect "
                                    << c.aspect);
    expectNear(hudTransform(c.position, c.aspect) * glm::vec4(c.vertex, 0.0f, 1.0f), glm::vec4(c.clip, 0.0f, 1.0f));
  }
}

TEST(RenderDataSlots, GrowInBlocksOfFifteen) {
  // Counts round up to the next multiple of fifteen: 16 objects need 30 slots and 126 need 135,
  // while an exact multiple such as 30 stays as it is.
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 15}, {9, 15}, {15, 15}, {16, 30}, {30, 30}, {31, 45},
                                                       {126, 135}};
  for (const auto& [objects, slots] : cases) {
    EXPECT_EQ(renderDataSlotCount(objects), slots) << objects << " objects";
  }
}

TEST(MipChain, HalvesEachSideDownToOne) {
  struct Case {
    VkExtent2D base;
    std::vector<std::pair<uint32_t, uint32_t>> levels;
  };
  // Each side is halved with the remainder dropped and never falls below 1, so 25 x 15 becomes 12
  // x 7 and 3 x 1 becomes 1 x 1; the level counts (9 for 256 x 128, 7 for 100 x 60) follow the
  // longer side down to 1.
  const Case cases[] = {
      {{256, 128}, {{256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
      {{100, 60}, {{100, 60}, {50, 30}, {25, 15}, {12, 7}, {6, 3}, {3, 1}, {1, 1}}},
      {{1, 1}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> levels;
    VkExtent2D extent = c.base;
    for (uint32_t level = 0; level < baxGetMipLevelCount(c.base.width, c.base.height); ++level) {
      levels.emplace_back(extent.width, extent.height);
      extent = nextMipExtent(extent);
    }
    EXPECT_EQ(levels, c.levels) << c.base.width << " x " << c.base.height;
  }
}

TEST(MipChain, AStoredLevelOfAnotherSizeIsFatal) {
  struct Case {
    uint32_t level;
    BaxDdsImageInfo stored;
    uint32_t width;
    uint32_t height;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {1, {VK_FORMAT_BC1_RGB_SRGB_BLOCK, 128, 64}, 128, 64, "", 0},
      {1, {VK_FORMAT_BC1_RGB_SRGB_BLOCK, 127, 64}, 128, 64,
       "ERROR:   baxGetDdsImageLevelInfo for level 1 returned an image with width=127, height=64 instead of the "
       "expected width=128, height=64. (in Main.cpp at line #N)\n",
       STATUS_ABORTED},
      {8, {VK_FORMAT_BC3_SRGB_BLOCK, 1, 2}, 1, 1,
       "ERROR:   baxGetDdsImageLevelInfo for level 8 returned an image with width=1, height=2 instead of the "
       "expected width=1, height=1. (in Main.cpp at line #N)\n",
       STATUS_ABORTED},
  };
  for (const Case& c : cases) {
    // runInChild returns the exit status and output of the call, so the aborting cases can be
    // checked without ending the test; withoutLineNumbers turns the source line into the #N seen
    // in the expected text.
    const ChildResult child = runInChild([&] { checkMipLevelExtent(c.level, c.stored, c.width, c.height); });
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(withoutLineNumbers(child.out), c.out);
  }
}

TEST(Textures, AFileThatTheSearchDoesNotFindIsFatalBeforeAnyDeviceWork) {
  // The null handles are never reached because the failed file search ends the call first; stderr
  // is also expected to carry the same message after what():.
  const ChildResult child = runInChild([] {
    loadImage(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE, "assets/textures/nothere.dds");
  });
  EXPECT_EQ(child.status, STATUS_ABORTED);
  EXPECT_EQ(withoutLineNumbers(child.out),
            "ERROR:   Could not find texture file: assets/textures/nothere.dds (in PathUtils.cpp at line #N)\n");
  EXPECT_NE(child.err.find("what():  Could not find texture file: assets/textures/nothere.dds"), std::string::npos);
}

TEST(ObjectUniforms, CarryTheModelItsNormalMatrixTheViewAndTheMaterial) {
  const glm::mat4 parent = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
  // A decoration: the parent's translation times its own turn and placement.
  const glm::mat4 child = parent * glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.0f, 1.0f, 0.0f)) *
                          glm::scale(glm::mat4(1.0f), glm::vec3(2.0f, 1.0f, 0.5f));
  const glm::mat4 viewProjection = glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
  const glm::vec4 eye(4.0f, 5.0f, 6.0f, 1.0f);
  const MaterialProperties material{0.4f, 0.1f, 0.0f, 8.0f};
  for (const glm::mat4& model : {parent, child}) {
    const ObjectUniforms uniforms = objectUniforms(model, viewProjection, eye, material);
    EXPECT_EQ(uniforms.model, model);
    EXPECT_EQ(uniforms.viewProjection, viewProjection);
    EXPECT_EQ(uniforms.cameraPosition, eye);
    EXPECT_EQ(uniforms.material, glm::vec4(0.4f, 0.1f, 0.0f, 8.0f));
    // Normals stay perpendicular to the surfaces the model matrix moves, also under uneven scale.
    const glm::vec3 tangent(1.0f, 1.0f, 0.0f);
    const glm::vec3 normal(1.0f, -1.0f, 0.0f);
    const glm::vec3 movedTangent = glm::vec3(model * glm::vec4(tangent, 0.0f));
    const glm::vec3 movedNormal = glm::vec3(uniforms.normalMatrix * glm::vec4(normal, 0.0f));
    // The dot product of moved tangent and moved normal must stay zero; for the child matrix the
    // model alone would not keep this, since the scale (2, 1, 0.5) turns (1, 1, 0) and (1, -1, 0)
    // into (2, 1, 0) and (2, -1, 0), whose dot product is 3.
    EXPECT_NEAR(glm::dot(movedTangent, movedNormal), 0.0f, 1e-5f);
  }
  // A pure translation leaves normals as they are (the shaders use the upper 3 x 3 part).
  const ObjectUniforms translated = objectUniforms(parent, viewProjection, eye, material);
  const glm::vec3 unturned = glm::mat3(translated.normalMatrix) * glm::vec3(0.0f, 0.0f, 1.0f);
  expectNear(glm::vec4(unturned, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
}

TEST(SceneViewProjection, PutsTheSceneCentreAtTheOrbitCentrePlusTheShake) {
  const glm::mat4 camera = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
  const glm::vec3 centre(2.0f, 2.0f, 2.0f);
  const glm::vec3 shake(0.1f, -0.05f, 0.0f);
  // Both checks expect the camera matrix applied after moving the scene by shake minus centre:
  // centre (2, 2, 2) lands where the shake does under the camera, at (0.2, -0.1, 0, 1), and a
  // point one unit along x from the centre lands one unit along x from the shake.
  const glm::mat4 viewProjection = sceneViewProjection(camera, shake, centre);
  expectNear(viewProjection * glm::vec4(centre, 1.0f), camera * glm::vec4(shake, 1.0f));
  expectNear(viewProjection * glm::vec4(3.0f, 2.0f, 2.0f, 1.0f), camera * glm::vec4(shake + glm::vec3(1, 0, 0), 1.0f));
}

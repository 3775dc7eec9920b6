/*
 * Exercises the shared base of the HUD elements: one id counter that HUDElement and HUDPanel both
 * draw from, accessors that return the constructor's arguments until a setter changes them, a face
 * count taken from positions alone, and the single textured rectangle a HUDPanel builds. A new
 * element starts with its geometry marked dirty until resetGeomDataDirty is called.
 */
#include <memory>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "HUDElement.h"
#include "HUDPanel.h"

// Checked at compile time, so a unique_ptr<HUDElement> holding a HUDPanel, as below, runs the
// derived destructor.
static_assert(std::has_virtual_destructor_v<HUDElement>, "owners delete texts through HUDElement pointers");

namespace {

// Only the positions are filled, with zero vectors; the face-count test needs nothing else.
HUDGeometryData meshOfPositions(std::size_t count) {
  HUDGeometryData mesh;
  mesh.positions.assign(count, glm::vec2(0));
  return mesh;
}

}  // namespace

TEST(HUDElement, IdsCountUpInConstructionOrderOverEveryKindOfElement) {
  std::vector<std::unique_ptr<HUDElement>> elements;
  for (int i = 0; i < 13; ++i) {
    if (i % 2 == 0) {
      elements.push_back(std::make_unique<HUDElement>(glm::vec2(0), "a.dds", glm::vec4(1), HUDGeometryData{}, true));
    } else {
      elements.push_back(std::make_unique<HUDPanel>(glm::vec2(0), "b.dds", glm::vec4(1), 10.0f, 10.0f, true));
    }
  }
  // Ids are compared with the first one because every test in the binary draws from the same
  // counter, so the absolute value depends on what ran before.
  const int32_t first = elements.front()->getId();
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(elements[i]->getId(), first + i);
  }
  // Ids are never reused.
  elements.clear();
  EXPECT_EQ(HUDElement(glm::vec2(0), "", glm::vec4(1), HUDGeometryData{}, false).getId(), first + 13);
}

TEST(HUDElement, KeepsWhatItWasGivenAndChangesOnlyWhatItsSettersSay) {
  HUDGeometryData mesh = meshOfPositions(8);
  mesh.indices = {0, 1, 2};
  HUDElement element(glm::vec2(0.25f, 0.5f), "panel.dds", glm::vec4(0.58f, 0.53f, 0.45f, 1.0f), mesh, false);
  EXPECT_EQ(element.getPosition(), glm::vec2(0.25f, 0.5f));
  EXPECT_EQ(element.getTextureName(), "panel.dds");
  EXPECT_EQ(element.getGeometryData().positions.size(), 8u);
  EXPECT_EQ(element.getGeometryData().indices, mesh.indices);
  EXPECT_FALSE(element.isActive());
  // A new element has not been uploaded yet.
  EXPECT_TRUE(element.geomDataIsDirty());

  element.setAlpha(0.25f);
  // Only the fourth component changes: 1.0 becomes 0.25 while red, green and blue stay as given.
  EXPECT_EQ(element.getColor(), glm::vec4(0.58f, 0.53f, 0.45f, 0.25f));
  element.setActive(true);
  EXPECT_TRUE(element.isActive());
  element.resetGeomDataDirty();
  EXPECT_FALSE(element.geomDataIsDirty());
}

TEST(HUDElement, FaceCountIsWholeQuadsOfPositions) {
  struct Case {
    std::size_t positions;
    uint32_t faces;
  };
  // Faces are positions / 4 rounded down: 3 gives 0, 5 gives 1, 52 gives 13.
  for (const Case c : {Case{0, 0}, {3, 0}, {4, 1}, {5, 1}, {8, 2}, {52, 13}}) {
    EXPECT_EQ(meshOfPositions(c.positions).getFaceCount(), c.faces) << c.positions;
  }
}

TEST(HUDPanel, IsOneRectangleInHundredthsOfThePositionUnit) {
  const HUDPanel panel(glm::vec2(0.1f, 0.2f), "panel.dds", glm::vec4(1), 50.0f, 10.0f, true);
  const HUDGeometryData& mesh = panel.getGeometryData();
  // Width 50 and height 10 become 0.5 and 0.1; the corners start at the origin because the
  // position (0.1, 0.2) is kept apart from the mesh.
  const std::vector<glm::vec2> corners = {{0, 0}, {0, 0.1f}, {0.5f, 0}, {0.5f, 0.1f}};
  const std::vector<glm::vec2> uvs = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const std::vector<uint32_t> indices = {0, 1, 2, 1, 2, 3};
  EXPECT_EQ(mesh.positions, corners);
  EXPECT_EQ(mesh.textureCoordinates, uvs);
  EXPECT_EQ(mesh.indices, indices);
  EXPECT_EQ(mesh.getFaceCount(), 1u);
  EXPECT_EQ(panel.getPosition(), glm::vec2(0.1f, 0.2f));
  EXPECT_TRUE(panel.geomDataIsDirty());
}

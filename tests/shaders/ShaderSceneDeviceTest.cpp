// A level drawn through the nine shader files as the renderer draws it, on a real device at the
// game's 800 x 800: no validation report from any angle, the blocks never hidden by the box, each
// decoration on its face, the player's light around the player wherever it goes, the HUD texts in
// their places and colour, particle bursts around their impact and dead particles nowhere.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ShaderScene.h"

namespace {

CollisionCallback noCollisions = [](glm::vec3, glm::vec3, ObjectType, bool) {};
const MaterialProperties BOX_MATERIAL = {0.4f, 0.1f, 0.0f, 8.0f};
const glm::vec3 CENTRE_CELL(2.0f, 2.0f, 2.0f);

GameObject levelBox() {
  return GameObject(ObjectType::Obstacle, true, 0, "box", "box_texture.dds", false, BOX_MATERIAL, CENTRE_CELL, {},
                    noCollisions);
}

// A movable block as the game makes it, but without decorations.
GameObject plainBlock(uint32_t id, glm::vec3 position) {
  const GameObject block = GameObject::MovableObstacle(id, position, noCollisions);
  return GameObject(ObjectType::Obstacle, id, block.getGeometryName(), block.getTextureName(), true,
                    block.getMaterialProperties(), position, {}, noCollisions);
}

const std::vector<GameObject> LEVEL = {
    levelBox(),
    GameObject::Player(1, {1.0f, 3.0f, 2.0f}, noCollisions),
    GameObject::MovableObstacle(2, {3.0f, 3.0f, 2.0f}, noCollisions),
    GameObject::MovableObstacle(3, {1.0f, 1.0f, 3.0f}, noCollisions),
    GameObject::ImmovableObstacle(4, {2.0f, 1.0f, 1.0f}, noCollisions),
    GameObject::ImmovableObstacle(5, {3.0f, 0.0f, 4.0f}, noCollisions),
    GameObject::Goal(6, {4.0f, 0.0f, 2.0f}, noCollisions),
};

// The game's texts (text, position, size, alignment: 0 left, 1 right, 2 centred).
const std::vector<SceneText> TEXTS = {
    {"3", {0.975f, 0.043f}, 6.0f, 1},
    {"Difficulty:", {0.042f, 0.069f}, 1.0f, 0},
    {"Easy", {0.042f, 0.104f}, 2.5f, 0},
    {"Press 'F1' for help", {0.042f, 1.04f}, 0.9f, 0},
    {"Level 3 of Easy loaded", {0.5f, 1.06f}, 1.0f, 2},
};
const glm::vec3 TEXT_COLOR(0.58407f, 0.52705f, 0.45070f);

constexpr float FRAME = 1.0f / 60.0f;
constexpr float PI = 3.1415927f;

// Orbit views: around, above and below the box, zoomed out and from inside it.
const SceneView VIEWS[] = {
    {0.0f, 0.0f, 10.0f},       {PI / 2, 0.0f, 10.0f},     {PI, 0.0f, 10.0f},        {-PI / 2, 0.0f, 10.0f},
    {0.0f, 1.55f, 10.0f},      {0.0f, -1.55f, 10.0f},     {0.7f, 0.6f, 9.0f},       {2.3f, -0.6f, 9.0f},
    {-0.8f, 0.3f, 14.0f},      {-2.4f, 0.8f, 8.0f},       {0.4f, 0.2f, 1.5f},
};

// The first of them look along the axes.
constexpr std::size_t AXIS_VIEWS = 6;
// The middle of a block's face on screen, where its decoration lies, and how many of its pixels
// the decoration changes at least.
constexpr float FACE_MIDDLE_PIXELS = 15.0f;
constexpr std::size_t DECORATION_PIXELS = 100;
// The ring around the player that its light brightens, from one cell's width on screen out to
// this many, and by how much at least (mean of the channels).
constexpr float LIT_RING_CELLS = 1.25f;
constexpr float LIGHT_GAIN = 15.0f;

DeviceOptions gameWindow() {
  DeviceOptions options;
  options.width = 800;
  options.height = 800;
  options.depth = true;
  return options;
}

// Runs the body on a device of the game's size; the whole run must give no validation report.
void withScene(const std::vector<GameObject>& objects, const std::function<void(DeviceFixture&, ShaderScene&)>& body) {
  ValidationCapture capture;
  {
    DeviceFixture gpu(gameWindow());
    ASSERT_TRUE(gpu.initFramework());
    {
      ShaderScene scene(gpu, objects, TEXTS);
      body(gpu, scene);
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.reports(), "");
}

std::vector<uint8_t> frameImage(DeviceFixture& gpu) { return gpu.readBack(baxGetCurrentSwapChainImageIndex()); }

// The texels where two images differ, as pixel positions.
std::vector<glm::ivec2> differences(const DeviceFixture& gpu, const std::vector<uint8_t>& a,
                                    const std::vector<uint8_t>& b) {
  std::vector<glm::ivec2> pixels;
  for (uint32_t y = 0; y < gpu.options.height; ++y) {
    for (uint32_t x = 0; x < gpu.options.width; ++x) {
      if (gpu.texel(a, x, y) != gpu.texel(b, x, y)) {
        pixels.emplace_back(x, y);
      }
    }
  }
  return pixels;
}

// The view's frame rendered twice, first with switchOn(false), then with switchOn(true).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> offAndOn(DeviceFixture& gpu, ShaderScene& scene,
                                                               const SceneView& view,
                                                               const std::function<void(bool)>& switchOn) {
  switchOn(false);
  scene.renderFrame(view, FRAME);
  std::vector<uint8_t> off = frameImage(gpu);
  switchOn(true);
  scene.renderFrame(view, FRAME);
  return {std::move(off), frameImage(gpu)};
}

// The mean of the three channels over the pixels between two distances from a point.
float meanBrightnessAround(const DeviceFixture& gpu, const std::vector<uint8_t>& image, glm::vec2 centre, float inner,
                           float outer) {
  float sum = 0.0f;
  int count = 0;
  for (uint32_t y = 0; y < gpu.options.height; ++y) {
    for (uint32_t x = 0; x < gpu.options.width; ++x) {
      const float distance = glm::distance(glm::vec2(x, y), centre);
      if (distance >= inner && distance <= outer) {
        const std::vector<uint8_t> texel = gpu.texel(image, x, y);
        sum += static_cast<float>(texel[0] + texel[1] + texel[2]) / 3.0f;
        ++count;
      }
    }
  }
  return sum / static_cast<float>(count);
}

int colourDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

uint8_t srgbByte(float linear) {
  const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}

}  // namespace

TEST(ShaderScene, DrawsALevelWithItsBurstsFromEveryAngleWithoutValidationReports) {
  withScene(LEVEL, [](DeviceFixture& gpu, ShaderScene& scene) {
    for (const SceneView& view : VIEWS) {
      SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
      scene.renderFrame(view, FRAME, {freshCollision({-0.5f, 3.0f, 2.0f}, {1.0f, 0.0f, 0.0f})});
      scene.renderFrame(view, FRAME);
      const std::vector<uint8_t> image = frameImage(gpu);
      // Something of the level is drawn over the background in the middle of the window.
      EXPECT_NE(gpu.texel(image, 400, 400), gpu.texel(image, 2, 2));
    }
  });
}

TEST(ShaderScene, TheBoxNeverHidesABlockFromAnyAngle) {
  // One block in a corner cell: from outside, the box's near walls are culled and every other
  // wall lies behind the block.
  const std::vector<GameObject> objects = {levelBox(), plainBlock(1, {0.0f, 4.0f, 4.0f})};
  withScene(objects, [&](DeviceFixture& gpu, ShaderScene& scene) {
    scene.drawHUD = false;
    for (const SceneView& view : VIEWS) {
      if (view.distance < 5.0f) {
        continue;  // from inside the box the block may lie behind the camera
      }
      SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
      const auto [boxOnly, withBlock] = offAndOn(gpu, scene, view, [&](bool on) { scene.showObject(1, on); });
      const glm::vec2 centre = scene.pixelOf(objects[1].getPosition());
      const uint32_t x = static_cast<uint32_t>(centre.x);
      const uint32_t y = static_cast<uint32_t>(centre.y);
      ASSERT_LT(x, gpu.options.width);
      ASSERT_LT(y, gpu.options.height);
      EXPECT_GT(colourDistance(gpu.texel(withBlock, x, y), gpu.texel(boxOnly, x, y)), 30);
    }
  });
}

TEST(ShaderScene, HUDTextsAreDrawnInTheirPlacesInTheirColourOverTheScene) {
  withScene(LEVEL, [](DeviceFixture& gpu, ShaderScene& scene) {
    const auto [withoutHUD, withHUD] = offAndOn(gpu, scene, VIEWS[0], [&](bool on) { scene.drawHUD = on; });

    std::vector<int> changedPerText(TEXTS.size(), 0);
    for (const glm::ivec2& pixel : differences(gpu, withoutHUD, withHUD)) {
      int text = -1;
      for (std::size_t i = 0; i < TEXTS.size(); ++i) {
        const auto [low, high] = scene.textBounds(i);
        if (pixel.x >= low.x - 1 && pixel.x <= high.x + 1 && pixel.y >= low.y - 1 && pixel.y <= high.y + 1) {
          text = static_cast<int>(i);
        }
      }
      ASSERT_NE(text, -1) << "changed outside every text: " << pixel.x << ", " << pixel.y;
      ++changedPerText[text];
    }
    for (std::size_t i = 0; i < TEXTS.size(); ++i) {
      EXPECT_GT(changedPerText[i], 20) << TEXTS[i].text;
    }

    // Fully covered texels of the large move counter show the text colour itself.
    const auto [low, high] = scene.textBounds(0);
    int brightest = 0;
    std::vector<uint8_t> brightestTexel;
    for (uint32_t y = static_cast<uint32_t>(low.y); y < static_cast<uint32_t>(high.y); ++y) {
      for (uint32_t x = static_cast<uint32_t>(low.x); x < static_cast<uint32_t>(high.x); ++x) {
        const std::vector<uint8_t> texel = gpu.texel(withHUD, x, y);
        if (texel[0] + texel[1] + texel[2] > brightest) {
          brightest = texel[0] + texel[1] + texel[2];
          brightestTexel = texel;
        }
      }
    }
    expectTexelNear(brightestTexel,
                    {srgbByte(TEXT_COLOR.b), srgbByte(TEXT_COLOR.g), srgbByte(TEXT_COLOR.r), brightestTexel[3]},
                    "move counter");
  });
}

TEST(ShaderScene, ABurstShowsAroundItsImpactAndDeadParticlesNowhere) {
  withScene(LEVEL, [](DeviceFixture& gpu, ShaderScene& scene) {
    const SceneView view = VIEWS[6];
    // No particle is alive yet: drawing them changes nothing.
    const auto [withoutParticles, withDeadParticles] =
        offAndOn(gpu, scene, view, [&](bool on) { scene.drawParticles = on; });
    EXPECT_EQ(differences(gpu, withoutParticles, withDeadParticles).size(), 0u);

    // The player's block hit the left wall.
    const glm::vec3 impact(-0.5f, 3.0f, 2.0f);
    scene.renderFrame(view, FRAME, {freshCollision(impact, {1.0f, 0.0f, 0.0f})});
    for (int frame = 0; frame < 5; ++frame) {
      scene.renderFrame(view, FRAME);
    }
    const std::vector<uint8_t> withBurst = frameImage(gpu);
    const glm::vec2 centre = scene.pixelOf(impact);
    // A cell's width on screen at the impact.
    const float cell = glm::distance(centre, scene.pixelOf(impact + glm::vec3(0.0f, 1.0f, 0.0f)));
    const std::vector<glm::ivec2> changed = differences(gpu, withoutParticles, withBurst);
    EXPECT_GT(changed.size(), 100u);
    for (const glm::ivec2& pixel : changed) {
      ASSERT_LT(glm::distance(glm::vec2(pixel), centre), 1.5f * cell) << pixel.x << ", " << pixel.y;
    }

    // Long frames age the burst quickly; once it has died, nothing of it is left on screen.
    for (int frame = 0; frame < 60; ++frame) {
      scene.renderFrame(view, 1.0f);
    }
    EXPECT_EQ(differences(gpu, withoutParticles, frameImage(gpu)).size(), 0u);
  });
}

TEST(ShaderScene, EachDecorationCoversTheMiddleOfTheFaceItIsPlacedOn) {
  // The same block with and without its decorations, seen along each axis.
  const std::vector<GameObject> objects = {GameObject::MovableObstacle(0, CENTRE_CELL, noCollisions),
                                           plainBlock(1, CENTRE_CELL)};
  withScene(objects, [&](DeviceFixture& gpu, ShaderScene& scene) {
    scene.drawHUD = false;
    for (std::size_t i = 0; i < AXIS_VIEWS; ++i) {
      const SceneView& view = VIEWS[i];
      SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
      const auto [plain, decorated] = offAndOn(gpu, scene, view, [&](bool on) {
        scene.showObject(0, on);
        scene.showObject(1, !on);
      });
      const glm::vec2 middle = scene.pixelOf(CENTRE_CELL);
      std::size_t covered = 0;
      for (const glm::ivec2& pixel : differences(gpu, plain, decorated)) {
        covered += glm::distance(glm::vec2(pixel), middle) < FACE_MIDDLE_PIXELS;
      }
      EXPECT_GT(covered, DECORATION_PIXELS);
    }
  });
}

TEST(ShaderScene, ThePlayersLightFollowsThePlayer) {
  // The player slides from the left wall to the right one; around it the walls are lit.
  const glm::vec3 left(0.0f, 2.0f, 2.0f);
  const glm::vec3 right(4.0f, 2.0f, 2.0f);
  withScene({levelBox(), GameObject::Player(1, left, noCollisions)}, [&](DeviceFixture& gpu, ShaderScene& scene) {
    scene.drawHUD = false;
    scene.renderFrame(VIEWS[0], FRAME);
    const std::vector<uint8_t> atLeft = frameImage(gpu);
    scene.moveObject(1, right);
    scene.renderFrame(VIEWS[0], FRAME);
    const std::vector<uint8_t> atRight = frameImage(gpu);
    const float cell = glm::distance(scene.pixelOf(left), scene.pixelOf(left + glm::vec3(0.0f, 1.0f, 0.0f)));
    for (const auto& [lit, dark, position] : {std::tuple(atLeft, atRight, left), std::tuple(atRight, atLeft, right)}) {
      const glm::vec2 centre = scene.pixelOf(position);
      EXPECT_GT(meanBrightnessAround(gpu, lit, centre, cell, LIT_RING_CELLS * cell),
                meanBrightnessAround(gpu, dark, centre, cell, LIT_RING_CELLS * cell) + LIGHT_GAIN)
          << "at x = " << position.x;
    }
  });
}

// A level drawn through the nine shader files as the renderer draws it, on a real device at the
// game's 800 x 800: no validation report from any angle, the blocks never hidden by the box, the
// HUD texts in their places and colour, particle bursts around their impact and dead particles
// nowhere.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ShaderScene.h"

namespace {

const glm::vec4 BLOCK_MATERIAL(0.5f, 0.3f, 0.0f, 1.0f);
const glm::vec4 BOX_MATERIAL(0.4f, 0.1f, 0.0f, 8.0f);
const SceneObject BOX = {"box", "box_texture.dds", {2.0f, 2.0f, 2.0f}, BOX_MATERIAL, true, ""};

const std::vector<SceneObject> LEVEL = {
    BOX,
    {"movable_base", "player_texture.dds", {1.0f, 3.0f, 2.0f}, BLOCK_MATERIAL, false, "player_deco"},
    {"movable_base", "movable_texture.dds", {3.0f, 3.0f, 2.0f}, BLOCK_MATERIAL, false, "obstacle_deco"},
    {"movable_base", "movable_texture.dds", {1.0f, 1.0f, 3.0f}, BLOCK_MATERIAL, false, "obstacle_deco"},
    {"immovable_base", "immovable_texture.dds", {2.0f, 1.0f, 1.0f}, BLOCK_MATERIAL, false, "obstacle_deco"},
    {"immovable_base", "immovable_texture.dds", {3.0f, 0.0f, 4.0f}, BLOCK_MATERIAL, false, "obstacle_deco"},
    {"goal", "goal_texture.dds", {4.0f, 0.0f, 2.0f}, BLOCK_MATERIAL, false, ""},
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

DeviceOptions gameWindow() {
  DeviceOptions options;
  options.width = 800;
  options.height = 800;
  options.depth = true;
  return options;
}

// Runs the body on a device of the game's size; the whole run must give no validation report.
void withScene(const std::vector<SceneObject>& objects, const std::function<void(DeviceFixture&, ShaderScene&)>& body) {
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
  const std::vector<SceneObject> objects = {
      BOX, {"movable_base", "movable_texture.dds", {0.0f, 4.0f, 4.0f}, BLOCK_MATERIAL, false, ""}};
  withScene(objects, [&](DeviceFixture& gpu, ShaderScene& scene) {
    scene.drawHUD = false;
    for (const SceneView& view : VIEWS) {
      if (view.distance < 5.0f) {
        continue;  // from inside the box the block may lie behind the camera
      }
      SCOPED_TRACE(testing::Message() << "yaw " << view.yaw << " pitch " << view.pitch);
      const auto [boxOnly, withBlock] = offAndOn(gpu, scene, view, [&](bool on) { scene.showObject(1, on); });
      const glm::vec2 centre = scene.pixelOf(objects[1].position);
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

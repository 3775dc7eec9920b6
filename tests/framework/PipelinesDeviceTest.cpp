// Graphics pipelines on a real device: built from files and from memory, each with layouts of its
// own, a descriptor set bound through the framework, and opaque against alpha-blended output.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "FatalError.h"

namespace {

constexpr float UNIFORM_COLOUR[4] = {0.0f, 1.0f, 0.0f, 0.5f};
// Over a black clear, as B, G, R, A on an sRGB image: alpha is stored linearly.
const std::vector<uint8_t> OPAQUE_TEXEL = {0, 255, 0, 128};
const std::vector<uint8_t> BLENDED_TEXEL = {0, 188, 0, 191};  // colour 0.5, alpha 0.75

std::vector<uint8_t> centreAfterFrameWith(DeviceFixture& gpu, VkPipeline pipeline, VkDescriptorSet set) {
  renderFrame(glm::vec3(0.0f), [&](VkCommandBuffer commandBuffer) {
    baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    baxBindDescriptorSetToPipeline(set, pipeline);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
  });
  const std::vector<uint8_t> pixels = gpu.readBack(baxGetCurrentSwapChainImageIndex());
  return gpu.texel(pixels, gpu.options.width / 2, gpu.options.height / 2);
}

}  // namespace

TEST(GraphicsPipelines, FromFilesAndFromMemoryWithOwnLayoutsDrawOpaqueAndBlended) {
  const std::string vertexPath = writeTempFile("full-screen.vert", FULL_SCREEN_VERTEX_SHADER);
  const std::string fragmentPath = writeTempFile("uniform-colour.frag", UNIFORM_COLOUR_FRAGMENT_SHADER);
  ValidationCapture capture;
  {
    DeviceOptions options;
    options.depth = true;  // depth test on in every pipeline; the triangle's z 0.5 passes
    DeviceFixture gpu(options);
    ASSERT_TRUE(gpu.initFramework());

    BaxGraphicsPipelineConfig config;
    config.vertexShader = vertexPath.c_str();
    config.fragmentShader = fragmentPath.c_str();
    config.descriptorBindings = {COLOUR_BINDING};
    const VkPipeline opaque = baxCreateGraphicsPipeline(config, false);
    const VkPipeline opaqueAgain = baxCreateGraphicsPipeline(config, false);
    config.vertexShader = FULL_SCREEN_VERTEX_SHADER;
    config.fragmentShader = UNIFORM_COLOUR_FRAGMENT_SHADER;
    config.alphaBlending = true;
    const VkPipeline blended = baxCreateGraphicsPipeline(config, true);

    ASSERT_NE(opaque, VK_NULL_HANDLE);
    EXPECT_NE(opaque, opaqueAgain);
    EXPECT_NE(baxGetLayoutForPipeline(opaque), baxGetLayoutForPipeline(opaqueAgain));
    EXPECT_NE(baxGetLayoutForPipeline(blended), VK_NULL_HANDLE);
    EXPECT_EQ(getGraphicsPipelineOrItsSurrogate(opaque), opaque);  // never reloaded: no surrogate

    {
      ColourDescriptorSet colour(gpu, UNIFORM_COLOUR);
      expectTexelNear(centreAfterFrameWith(gpu, opaque, colour.set), OPAQUE_TEXEL, "opaque");
      expectTexelNear(centreAfterFrameWith(gpu, blended, colour.set), BLENDED_TEXEL, "blended");
      vkDeviceWaitIdle(gpu.device);
    }
    baxDestroyGraphicsPipeline(opaque);
    baxDestroyGraphicsPipeline(opaqueAgain);
    baxDestroyGraphicsPipeline(blended);
    baxDestroyFramework();
  }
  // Each file pipeline logs its two files; nothing else is printed, no validation report either.
  std::string logs;
  for (int pipeline = 0; pipeline < 2; ++pipeline) {
    for (const std::string& path : {vertexPath, fragmentPath}) {
      logs += reportLine("LOG:     ", "Loading shader file from path[" + path + "]...", "VulkanTressel.cpp");
    }
  }
  EXPECT_EQ(withoutLineNumbers(capture.output()), logs);
  std::remove(vertexPath.c_str());
  std::remove(fragmentPath.c_str());
}

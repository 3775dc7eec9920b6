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

// The full-screen triangle in the uniform colour.
const char* const UNIFORM_COLOUR_FRAGMENT_SHADER =
    "#version 450\n"
    "layout(set = 0, binding = 0) uniform Colour { vec4 colour; };\n"
    "layout(location = 0) out vec4 result;\n"
    "void main() { result = colour; }\n";

constexpr float UNIFORM_COLOUR[4] = {0.0f, 1.0f, 0.0f, 0.5f};
// Over a black clear, as B, G, R, A on an sRGB image: alpha is stored linearly.
const std::vector<uint8_t> OPAQUE_TEXEL = {0, 255, 0, 128};
const std::vector<uint8_t> BLENDED_TEXEL = {0, 188, 0, 191};  // colour 0.5, alpha 0.75

const VkDescriptorSetLayoutBinding COLOUR_BINDING = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1,
                                                     VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};

// The application's side of a descriptor set: a layout like the pipeline's, a pool, one set
// pointing at the colour buffer.
struct ColourDescriptorSet {
  explicit ColourDescriptorSet(DeviceFixture& gpu) : gpu_(gpu) {
    buffer_ = gpu.createHostBuffer(sizeof(UNIFORM_COLOUR), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, UNIFORM_COLOUR);
    VkDescriptorSetLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = 1;
    layoutInfo.pBindings = &COLOUR_BINDING;
    vkCreateDescriptorSetLayout(gpu.device, &layoutInfo, nullptr, &layout_);
    const VkDescriptorPoolSize size = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    vkCreateDescriptorPool(gpu.device, &poolInfo, nullptr, &pool_);
    VkDescriptorSetAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocation.descriptorPool = pool_;
    allocation.descriptorSetCount = 1;
    allocation.pSetLayouts = &layout_;
    vkAllocateDescriptorSets(gpu.device, &allocation, &set);
    const VkDescriptorBufferInfo bufferInfo = {buffer_.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(gpu.device, 1, &write, 0, nullptr);
  }
  ~ColourDescriptorSet() {
    vkDestroyDescriptorPool(gpu_.device, pool_, nullptr);
    vkDestroyDescriptorSetLayout(gpu_.device, layout_, nullptr);
    gpu_.destroyHostBuffer(buffer_);
  }

  VkDescriptorSet set = VK_NULL_HANDLE;

 private:
  DeviceFixture& gpu_;
  HostBuffer buffer_;
  VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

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
      ColourDescriptorSet colour(gpu);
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

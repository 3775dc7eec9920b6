#include "Utils.h"

#include <cstring>
#include <vector>

#include "Diagnostics.h"
#include "TeapotMesh.h"

namespace {

constexpr const char* OPTION_RUN_HEADLESS = "--run_headless";
constexpr const char* OPTION_FILENAME = "--filename";
constexpr const char* OPTION_INIT_CAMERA = "--init_camera";
constexpr const char* OPTION_INIT_RENDERER = "--init_renderer";

// The value after option i; an option given last has none, which is fatal rather than a read past argv.
std::string optionValue(int argc, char** argv, int i) {
  if (i + 1 >= argc) {
    REPORT_FATAL(std::string("Missing value after the command-line option ") + argv[i]);
  }
  return argv[i + 1];
}

}  // namespace

void zorParseArgs(CMDLineArgs& args, int argc, char** argv) {
  // Every argument is examined, values included: "--filename --run_headless" sets both.
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == OPTION_RUN_HEADLESS) {
      args.runHeadless = true;
    }
    if (argument == OPTION_FILENAME) {
      args.hasFilename = true;
      args.filename = optionValue(argc, argv, i);
    }
    if (argument == OPTION_INIT_CAMERA) {
      args.hasInitCamera = true;
      args.initCameraPath = optionValue(argc, argv, i);
    }
    if (argument == OPTION_INIT_RENDERER) {
      args.hasInitRenderer = true;
      args.initRendererPath = optionValue(argc, argv, i);
    }
  }
}

// ---- Framework start and stop with the teapot test mesh --------------------------------------

namespace {

constexpr float TEAPOT_SCALE = 0.8f;
constexpr VkMemoryPropertyFlags HOST_COHERENT =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr const char* VERSION_TEXT = "ZOR Framework; Version ZOR KP41; Step ";
constexpr const char* VERSION_STEP = "6";

VkBuffer mTeapotPositions = VK_NULL_HANDLE;
VkDeviceMemory mTeapotPositionsMemory = VK_NULL_HANDLE;
VkBuffer mTeapotIndices = VK_NULL_HANDLE;
VkDeviceMemory mTeapotIndicesMemory = VK_NULL_HANDLE;
uint32_t mNumTeapotIndices = 0;

// What each failed step of one teapot buffer reports, before the result's name.
struct TeapotBufferErrors {
  const char* create;
  const char* bind;
  const char* map;
};

constexpr TeapotBufferErrors POSITIONS_ERRORS = {
    "Failed to create buffer for teapot positions with error: ",
    "Failed to bind the buffer memory for the teapot positions with error: ",
    "Failed to map the memory for the teapot positions with error: ",
};
constexpr TeapotBufferErrors INDICES_ERRORS = {
    "Failed to create buffer for teapot indices with error: ",
    "Failed to bind the buffer memory for the teapot indices with error: ",
    "Failed to map the memory for the teapot indices with error: ",
};

void requireSuccess(VkResult result, const char* error) {
  if (result != VK_SUCCESS) {
    REPORT_FATAL(error + std::string(to_string(result)));
  }
}

// An exclusive buffer on its own host-coherent allocation, bound at offset 0 and filled with data.
void createFilledBuffer(const void* data, VkDeviceSize size, VkBufferUsageFlags usage,
                        const TeapotBufferErrors& errors, VkBuffer& buffer, VkDeviceMemory& memory) {
  const VkDevice device = baxGetDevice();
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  requireSuccess(vkCreateBuffer(device, &info, nullptr, &buffer), errors.create);
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device, buffer, &requirements);
  memory = baxAllocateMemoryForGivenRequirements(size, requirements, HOST_COHERENT);
  requireSuccess(vkBindBufferMemory(device, buffer, memory, 0), errors.bind);
  // A failed map leaves no pointer to copy through.
  void* mapped = nullptr;
  requireSuccess(vkMapMemory(device, memory, 0, size, 0, &mapped), errors.map);
  std::memcpy(mapped, data, static_cast<std::size_t>(size));
  vkUnmapMemory(device, memory);
}

void createTeapotGeometry() {
  const glm::mat3 model(zorGetTeapotModelMatrix());
  std::vector<glm::vec3> positions(TEAPOT_POSITION_COUNT);
  for (std::size_t i = 0; i < TEAPOT_POSITION_COUNT; ++i) {
    positions[i] = model * glm::vec3(TEAPOT_POSITIONS[3 * i], TEAPOT_POSITIONS[3 * i + 1], TEAPOT_POSITIONS[3 * i + 2]);
  }
  static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "the positions are tightly packed");
  mNumTeapotIndices = static_cast<uint32_t>(TEAPOT_INDEX_COUNT);
  createFilledBuffer(positions.data(), positions.size() * sizeof(glm::vec3), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                     POSITIONS_ERRORS, mTeapotPositions, mTeapotPositionsMemory);
  createFilledBuffer(TEAPOT_INDICES.data(), TEAPOT_INDICES.size() * sizeof(uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                     INDICES_ERRORS, mTeapotIndices, mTeapotIndicesMemory);
}

void destroyTeapotGeometry() {
  const VkDevice device = baxGetDevice();
  vkFreeMemory(device, mTeapotIndicesMemory, nullptr);
  vkDestroyBuffer(device, mTeapotIndices, nullptr);
  vkFreeMemory(device, mTeapotPositionsMemory, nullptr);
  vkDestroyBuffer(device, mTeapotPositions, nullptr);
  mTeapotIndices = VK_NULL_HANDLE;
  mTeapotIndicesMemory = VK_NULL_HANDLE;
  mTeapotPositions = VK_NULL_HANDLE;
  mTeapotPositionsMemory = VK_NULL_HANDLE;
  mNumTeapotIndices = 0;
}

// Without the teapot's buffers there is nothing to bind, even while the framework runs.
void requireTeapot() {
  if (!baxFrameworkInitialized() || mTeapotPositions == VK_NULL_HANDLE) {
    REPORT_FATAL("Framework not initialized. Ensure to invoke zorInitFramework beforehand!");
  }
}

}  // namespace

bool zorInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const BaxSwapchainConfig& swapchainConfig) {
  const bool initialized = baxInitFramework(instance, surface, physicalDevice, device, queue, swapchainConfig);
  createTeapotGeometry();
  return initialized;
}

void zorDestroyFramework() {
  destroyTeapotGeometry();
  baxDestroyFramework();
}

VkBuffer zorGetTeapotPositionsBuffer() { return mTeapotPositions; }
VkBuffer zorGetTeapotIndicesBuffer() { return mTeapotIndices; }
uint32_t zorGetNumTeapotIndices() { return mNumTeapotIndices; }

glm::mat4 zorGetTeapotModelMatrix() {
  glm::mat4 model(1.0f);
  model[0][0] = TEAPOT_SCALE;
  model[1][1] = TEAPOT_SCALE;
  model[2][2] = -TEAPOT_SCALE;
  return model;
}

void zorDrawTeapot(VkPipeline pipeline) {
  requireTeapot();
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(commandBuffer, 0, 1, &mTeapotPositions, &offset);
  vkCmdBindIndexBuffer(commandBuffer, mTeapotIndices, 0, VK_INDEX_TYPE_UINT32);
  vkCmdDrawIndexed(commandBuffer, mNumTeapotIndices, 1, 0, 0, 0);
}

void zorDrawTeapot(VkPipeline pipeline, VkDescriptorSet descriptorSet) {
  baxBindDescriptorSetToPipeline(descriptorSet, pipeline);
  zorDrawTeapot(pipeline);
}

void zorDrawTeapot() {
  requireTeapot();
  zorDrawTeapot(baxGetBasicPipeline());
}

std::string getVersion() { return std::string(VERSION_TEXT) + VERSION_STEP; }

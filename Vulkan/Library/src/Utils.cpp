/*
 * Reads the command-line options into CMDLineArgs, and starts and stops the framework together
 * with a teapot mesh held in file-scope vertex and index buffers. It also records indexed draws of
 * that mesh and saves a presentable image as a PPM file. zorInitFramework fills the teapot
 * handles, zorDestroyFramework resets them, and each draw checks them first. A screenshot records
 * layout barriers and an image copy into a linear host-visible image, submits them and waits on a
 * fence, then maps the copy and hands its rows to zorWritePpm. Checked failures end in a fatal
 * report rather than a returned error.
 */
#include "Utils.h"

#include <cerrno>
#include <cstdio>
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
  // With argc 3 and "--filename" at index 2, i + 1 equals argc, so there is no value to take.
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
      // A repeated option overwrites the field, so its last occurrence wins.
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
// Host-visible memory can be mapped, and coherent memory needs no explicit flush, so a plain
// memcpy followed by unmap is enough for the device to see the data.
constexpr VkMemoryPropertyFlags HOST_COHERENT =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr const char* VERSION_TEXT = "ZOR Framework; Version ZOR KP41; Step ";
constexpr const char* VERSION_STEP = "6";

// Shared by creation, destruction and drawing; a null positions handle means there is no teapot,
// which requireTeapot checks.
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

// Prefixes the result's name with the caller's message, for example the create, bind or map text
// of a TeapotBufferErrors.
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
  // The buffer is queried for its requirements first, so the allocation matches what this
  // particular buffer needs before it is bound at offset 0.
  memory = baxAllocateMemoryForGivenRequirements(size, requirements, HOST_COHERENT);
  requireSuccess(vkBindBufferMemory(device, buffer, memory, 0), errors.bind);
  // A failed map leaves no pointer to copy through.
  void* mapped = nullptr;
  // Maps exactly size bytes from offset 0, the same count the memcpy then writes.
  requireSuccess(vkMapMemory(device, memory, 0, size, 0, &mapped), errors.map);
  std::memcpy(mapped, data, static_cast<std::size_t>(size));
  vkUnmapMemory(device, memory);
}

void createTeapotGeometry() {
  // The mat3 keeps only the diagonal scale: a raw vertex (1, 2, 3) is stored as (0.8, 1.6, -2.4).
  const glm::mat3 model(zorGetTeapotModelMatrix());
  std::vector<glm::vec3> positions(TEAPOT_POSITION_COUNT);
  for (std::size_t i = 0; i < TEAPOT_POSITION_COUNT; ++i) {
    // TEAPOT_POSITIONS is a flat array of x, y, z triples, so vertex i starts at element 3 * i.
    positions[i] = model * glm::vec3(TEAPOT_POSITIONS[3 * i], TEAPOT_POSITIONS[3 * i + 1], TEAPOT_POSITIONS[3 * i + 2]);
  }
  // The vertex buffer size is then count * 12 bytes with no padding between positions.
  static_assert(sizeof(glm::vec3) == 3 * sizeof(float), "the positions are tightly packed");
  mNumTeapotIndices = static_cast<uint32_t>(TEAPOT_INDEX_COUNT);
  createFilledBuffer(positions.data(), positions.size() * sizeof(glm::vec3), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                     POSITIONS_ERRORS, mTeapotPositions, mTeapotPositionsMemory);
  createFilledBuffer(TEAPOT_INDICES.data(), TEAPOT_INDICES.size() * sizeof(uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                     INDICES_ERRORS, mTeapotIndices, mTeapotIndicesMemory);
}

// Resetting the handles and count afterwards makes the getters report null and 0 again and makes
// requireTeapot fail until the next zorInitFramework.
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
  // Both checks are needed: the framework can be running while the teapot buffers are absent.
  if (!baxFrameworkInitialized() || mTeapotPositions == VK_NULL_HANDLE) {
    REPORT_FATAL("Framework not initialized. Ensure to invoke zorInitFramework beforehand!");
  }
}

}  // namespace

bool zorInitFramework(VkInstance instance, VkSurfaceKHR surface, VkPhysicalDevice physicalDevice, VkDevice device,
                      VkQueue queue, const BaxSwapchainConfig& swapchainConfig) {
  // The geometry is created whatever the framework returns; a failure while creating it is fatal
  // instead of turning into false.
  const bool initialized = baxInitFramework(instance, surface, physicalDevice, device, queue, swapchainConfig);
  createTeapotGeometry();
  return initialized;
}

void zorDestroyFramework() {
  // The teapot goes first because its buffers and memory belong to the framework's device.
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
  // The negative z entry mirrors the mesh along z; the matrix has no translation.
  model[2][2] = -TEAPOT_SCALE;
  return model;
}

void zorDrawTeapot(VkPipeline pipeline) {
  requireTeapot();
  const VkCommandBuffer commandBuffer = baxGetCurrentCommandBuffer();
  baxCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  const VkDeviceSize offset = 0;
  // Binding 0 with offset 0; the index type is 32-bit to match the uint32_t elements of
  // TEAPOT_INDICES.
  vkCmdBindVertexBuffers(commandBuffer, 0, 1, &mTeapotPositions, &offset);
  vkCmdBindIndexBuffer(commandBuffer, mTeapotIndices, 0, VK_INDEX_TYPE_UINT32);
  // One instance, starting at index 0 with vertex offset 0.
  vkCmdDrawIndexed(commandBuffer, mNumTeapotIndices, 1, 0, 0, 0);
}

void zorDrawTeapot(VkPipeline pipeline, VkDescriptorSet descriptorSet) {
  // The descriptor set is bound before the pipeline form records the draw.
  baxBindDescriptorSetToPipeline(descriptorSet, pipeline);
  zorDrawTeapot(pipeline);
}

void zorDrawTeapot() {
  // Checked before the framework is asked for its basic pipeline.
  requireTeapot();
  zorDrawTeapot(baxGetBasicPipeline());
}

// Concatenates VERSION_TEXT and VERSION_STEP, ending in "Step 6".
std::string getVersion() { return std::string(VERSION_TEXT) + VERSION_STEP; }

// ---- Screenshots -----------------------------------------------------------------------------

namespace {

constexpr const char* SCREENSHOT_EXTENSION = ".ppm";
constexpr const char* SCREENSHOT_SAVED = "Screenshot saved to disk";
// vkCmdCopyImage copies bytes without converting channels, so a blue-first source keeps its order
// in this target; zorWritePpm therefore receives the source format to put the channels in order.
constexpr VkFormat SCREENSHOT_FORMAT = VK_FORMAT_R8G8B8A8_UNORM;
constexpr std::size_t BYTES_PER_TEXEL = 4;
constexpr const char* PPM_MAGIC = "P6";
constexpr int PPM_MAX_VALUE = 255;

// These three formats store bytes as blue, green, red, alpha.
bool storesBlueFirst(VkFormat format) {
  return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM ||
         format == VK_FORMAT_B8G8R8A8_SNORM;
}

// Prints the step's check line; a failed step leaves nothing to build the file from.
void checkStep(VkResult result, int line) {
  // Vulkan error codes are negative, so positive status codes are printed but do not stop the
  // screenshot.
  diagnostics::vulkanResult(result, __FILE__, line);
  if (result < 0) {
    diagnostics::fatal(std::string("Failed to take the screenshot: a Vulkan operation failed with error code ") +
                           to_string(result),
                       __FILE__, line);
  }
}

void screenshotBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                       VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStages,
                       VkPipelineStageFlags dstStages) {
  VkImageMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  barrier.srcAccessMask = srcAccess;
  barrier.dstAccessMask = dstAccess;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // Colour aspect, mip level 0 only, array layer 0 only.
  barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  vkCmdPipelineBarrier(commandBuffer, srcStages, dstStages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

VkImage createLinearCopyTarget(VkDevice device, int width, int height) {
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = SCREENSHOT_FORMAT;
  info.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  // Linear tiling lets the host read rows directly, using the offset and rowPitch that
  // vkGetImageSubresourceLayout reports.
  info.tiling = VK_IMAGE_TILING_LINEAR;
  info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImage target = VK_NULL_HANDLE;
  checkStep(vkCreateImage(device, &info, nullptr, &target), __LINE__);
  return target;
}

VkDeviceMemory bindHostVisibleMemory(VkDevice device, VkPhysicalDevice physicalDevice, VkImage target) {
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device, target, &requirements);
  VkMemoryAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocation.allocationSize = requirements.size;
  // The memory type must allow the image and be both host-visible and coherent so that it can be
  // mapped later.
  allocation.memoryTypeIndex = findMemoryType(requirements.memoryTypeBits, physicalDevice, HOST_COHERENT);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  checkStep(vkAllocateMemory(device, &allocation, nullptr, &memory), __LINE__);
  checkStep(vkBindImageMemory(device, target, memory, 0), __LINE__);
  return memory;
}

void recordCopy(VkCommandBuffer commandBuffer, VkImage source, VkImage target, int width, int height) {
  VkImageCopy region{};
  // Both subresources are mip 0, layer 0, and the zero offsets make the copy cover the whole width
  // x height image.
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
  vkCmdCopyImage(commandBuffer, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

[[noreturn]] void failToWrite(const std::string& path, int error) {
  REPORT_FATAL("Unable to write the screenshot file[" + path + "]: " + std::strerror(error));
}

}  // namespace

uint32_t findMemoryType(uint32_t typeBits, const VkPhysicalDeviceMemoryProperties& memory, uint32_t properties) {
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    // With typeBits 0b0110, type 0 is skipped and type 1 is returned if its flags contain every
    // requested bit.
    if ((typeBits & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
      return i;
    }
  }
  REPORT_FATAL("ERROR: Couldn't find suitable memory.");
}

uint32_t findMemoryType(uint32_t typeBits, VkPhysicalDevice physicalDevice, uint32_t properties) {
  VkPhysicalDeviceMemoryProperties memory{};
  vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memory);
  return findMemoryType(typeBits, memory, properties);
}

void zorWritePpm(const std::string& path, const uint8_t* texels, int width, int height, VkDeviceSize rowPitch,
                 VkFormat format) {
  // Binary mode writes the PPM bytes without any newline translation.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    failToWrite(path, errno);
  }
  // Keeps the first errno; once it is set, later writes are skipped, so the reported cause is the
  // earliest failure.
  int error = 0;
  const auto write = [&](const void* bytes, std::size_t size) {
    if (error == 0 && std::fwrite(bytes, 1, size, file) != size) {
      error = errno;
    }
  };
  // For 640 x 480 the header reads "P6\n640\n480\n255\n".
  const std::string header = std::string(PPM_MAGIC) + "\n" + std::to_string(width) + "\n" + std::to_string(height) +
                             "\n" + std::to_string(PPM_MAX_VALUE) + "\n";
  write(header.data(), header.size());

  // For a blue-first texel [B, G, R, A], red = 2 writes R, G, B from bytes 2, 1, 0; for RGBA, red
  // = 0 keeps bytes 0, 1, 2.
  const std::size_t red = storesBlueFirst(format) ? 2 : 0;
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    // Each row starts rowPitch bytes after the previous one, which can be more than width * 4; the
    // padding is skipped.
    const uint8_t* texel = texels + static_cast<std::size_t>(y) * rowPitch;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x, texel += BYTES_PER_TEXEL) {
      row[3 * x] = texel[red];
      row[3 * x + 1] = texel[1];
      row[3 * x + 2] = texel[2 - red];
    }
    write(row.data(), row.size());
  }
  // Buffered bytes meet a full disk only here.
  if (std::fclose(file) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    // A file that was opened but not written whole is also fatal.
    failToWrite(path, error);
  }
}

void zorSaveScreenshot(std::string name, VkImage image, int width, int height, VkFormat format, VkDevice device,
                       VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex) {
  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.queueFamilyIndex = queueFamilyIndex;
  VkCommandPool pool = VK_NULL_HANDLE;
  // The pool is created for the given queue family, the same family whose queue later runs the
  // submission.
  vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
  VkCommandBufferAllocateInfo allocation{};
  allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocation.commandPool = pool;
  allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocation.commandBufferCount = 1;
  VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
  checkStep(vkAllocateCommandBuffers(device, &allocation, &commandBuffer), __LINE__);
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  // The buffer is recorded, submitted and waited on once.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commandBuffer, &begin);

  // The frame's colour writes (made available by the render pass) before the layout change and the
  // copy's reads of the source.
  screenshotBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_ACCESS_MEMORY_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
  // The target is created and bound while recording: the copy command only needs the handle, and
  // memory is bound before the submission.
  const VkImage target = createLinearCopyTarget(device, width, height);
  const VkDeviceMemory memory = bindHostVisibleMemory(device, physicalDevice, target);
  // The target holds nothing yet: only the copy's writes wait for its layout change.
  screenshotBarrier(commandBuffer, target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  recordCopy(commandBuffer, image, target, width, height);
  // The copy's writes before the host reads the target: a fence alone makes nothing visible to the host.
  screenshotBarrier(commandBuffer, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT);
  // The copy's reads of the source before it goes back to the presentation layout.
  screenshotBarrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
  // Nothing runs until the submission below.
  vkEndCommandBuffer(commandBuffer);

  VkFenceCreateInfo fenceInfo{};
  fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  VkFence fence = VK_NULL_HANDLE;
  checkStep(vkCreateFence(device, &fenceInfo, nullptr, &fence), __LINE__);
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commandBuffer;
  // The fence tells the host that the copy is complete.
  checkStep(vkQueueSubmit(queue, 1, &submit, fence), __LINE__);
  // UINT64_MAX waits without a timeout until the fence signals.
  checkStep(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), __LINE__);

  const VkImageSubresource level0 = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
  VkSubresourceLayout layout{};
  // Linear images can have a row pitch and start offset that differ from width * 4 and 0, so the
  // layout is queried rather than assumed.
  vkGetImageSubresourceLayout(device, target, &level0, &layout);
  void* mapped = nullptr;
  // The whole allocation is mapped, and layout.offset then points to the first texel of mip 0.
  checkStep(vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped), __LINE__);
  zorWritePpm(name + SCREENSHOT_EXTENSION, static_cast<const uint8_t*>(mapped) + layout.offset, width, height,
              layout.rowPitch, format);
  diagnostics::printLine(SCREENSHOT_SAVED);

  // Cleanup runs only after the file has been written; memory is unmapped before it is freed and
  // the command buffer is freed before its pool is destroyed.
  vkDestroyFence(device, fence, nullptr);
  vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
  vkUnmapMemory(device, memory);
  vkFreeMemory(device, memory, nullptr);
  vkDestroyImage(device, target, nullptr);
  vkDestroyCommandPool(device, pool, nullptr);
}

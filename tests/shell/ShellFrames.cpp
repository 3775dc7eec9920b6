/*
 * Builds the program's game and renderer on a DeviceFixture's device and window, and drives them
 * one frame at a time for tests. The constructor's steps run in a fixed order: the asset links,
 * then the offscreen target, the render resources made for it, the render data slots, and finally
 * the GameManager, which connectGame joins to the renderer. The game's audio factory writes into
 * heard, and frames, eye placement and read-backs all go through the shared camera, renderer and
 * game members. Buffers are read back through the Vulkan call probe.
 */
#include "ShellFrames.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "VulkanCallProbe.h"

namespace {

// An 800 by 640 window gives aspect() 1.25, so a swapped width and height changes every
// projection.
constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 640;
// Far longer than any fade of the game.
constexpr std::chrono::seconds SETTLE_DEADLINE(20);
// settleBackground polls at this step, so the 20 second deadline allows about 1000 reads.
constexpr std::chrono::milliseconds SETTLE_STEP(20);

// Copies the fixture's handles and fixed queue family into the shell's own VulkanCore.
VulkanCore vulkanOf(const DeviceFixture& gpu) {
  return {gpu.instance, gpu.surface, gpu.physicalDevice, DeviceFixture::QUEUE_FAMILY, gpu.device, gpu.queue};
}

}  // namespace

DeviceOptions ShellFrames::deviceOptions() {
  DeviceOptions options;
  options.width = WIDTH;
  options.height = HEIGHT;
  options.depth = true;
  return options;
}

ShellFrames::ShellFrames(DeviceFixture& gpu, const std::map<Difficulty, std::vector<std::vector<PlacedCell>>>& levels)
    : gpu(gpu),
      folder(levels),
      vulkan(vulkanOf(gpu)),
      // The camera of a missing settings file: the program's defaults.
      camera(createCamera(readCameraSettings(INIReader("")), static_cast<int>(gpu.options.width),
                          static_cast<int>(gpu.options.height))) {
  // Where the program's first frame puts the eye.
  camera.update(0.0, 0.0, g_zoom, false, false);
  // The links are made before any of the steps below that may read shaders or meshes.
  folder.link("assets/shaders");
  folder.link("assets/3d objects");
  createOffscreen(renderer, vulkan, {gpu.options.width, gpu.options.height});
  // The resources are made for the offscreen target created just above, so createOffscreen has to
  // run first.
  renderer.resources = createRenderResources(vulkan, renderer.offscreen);
  createRenderDataSlots(renderer, vulkan);
  // The factory captures this and fills heard; heard is declared before game, so it is destroyed
  // after the game that writes to it.
  game = std::make_unique<GameManager>(gpu.window, camera, renderDataUpdater(renderer, vulkan.queue),
                                       [this] { return std::make_unique<ListeningAudio>(heard); });
  connectGame(renderer, *game, vulkan);
}

ShellFrames::~ShellFrames() {
  // Waits for the device to go idle so that no submitted frame still uses what is destroyed below;
  // game is destroyed only after this body, when members are destroyed.
  vkDeviceWaitIdle(vulkan.device);
  vkDestroyFramebuffer(vulkan.device, renderer.offscreen.framebuffer, nullptr);
  for (VkImage image : {renderer.offscreen.depthImage, renderer.offscreen.colorImage}) {
    baxDestroyDeviceLocalImageAndItsBackingMemory(image);
  }
  destroyRenderer(renderer, vulkan.device);
}

void ShellFrames::render(float frameTime) {
  renderFrame(FrameContext{*game, camera, renderer, aspect(), vulkan.queue}, frameTime);
}

// Only the distance changes; the zero offsets and false flags match the constructor's first
// update.
void ShellFrames::placeEye(float yaw, float pitch, float distance) {
  camera.setYaw(yaw);
  camera.setPitch(pitch);
  camera.update(0.0, 0.0, distance, false, false);
}

// The background counts as settled once two reads 20 ms apart are equal, so a fade that holds
// still for one step also passes; after 20 seconds without that, it throws.
void ShellFrames::settleBackground() {
  const auto deadline = std::chrono::steady_clock::now() + SETTLE_DEADLINE;
  glm::vec3 colour = game->getCurrentBGColor();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(SETTLE_STEP);
    const glm::vec3 next = game->getCurrentBGColor();
    if (next == colour) {
      return;
    }
    colour = next;
  }
  throw std::runtime_error("the background is still fading");
}

glm::vec2 ShellFrames::pixelOf(glm::vec3 world) const {
  const glm::mat4 viewProjection =
      sceneViewProjection(camera.getViewProjectionMatrix(), glm::vec3(0.0f), game->getCenterOfScene());
  const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // NDC -1..1 maps to 0..size: NDC (0, 0) lands at pixel (400, 320), and NDC (1, -1) lands at
  // (800, 0), the top right in Vulkan's convention.
  return (ndc + 1.0f) * 0.5f * glm::vec2(gpu.options.width, gpu.options.height);
}

float ShellFrames::aspect() const {
  return static_cast<float>(gpu.options.width) / static_cast<float>(gpu.options.height);
}

std::vector<Collision> ShellFrames::collisionRecords() const {
  // Collision has no default value: start from the records the buffer was made with.
  std::vector<Collision> records = initialCollisions();
  // The record count comes from initialCollisions(), and the device's bytes then overwrite every
  // record.
  const std::vector<uint8_t> bytes = bytesOf(renderer.resources.collisionBuffer, sizeof(Collision) * records.size());
  std::memcpy(records.data(), bytes.data(), bytes.size());
  return records;
}

std::vector<uint8_t> ShellFrames::bytesOf(VkBuffer buffer, std::size_t size) const {
  return probe::boundMemoryBytes(vulkan.device, buffer, size);
}

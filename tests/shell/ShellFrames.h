#pragma once

// The program's frames on a real device: the game of a test's own levels and the renderer, built,
// driven and torn down with the shell's own functions in the program's order, one frame at a
// time. The game runs in a GameFolder as the working directory, with the shipped shaders, meshes
// and font linked in; textures come from the asset search as in the program; sound is only
// listened to. Failures of the set-up throw std::runtime_error. Buffers are read through the
// Vulkan call probe (support/VulkanCallProbe.cpp, a source of the test executable).
//
//   ValidationCapture capture;
//   {
//     DeviceFixture gpu(ShellFrames::deviceOptions());
//     ASSERT_TRUE(gpu.initFramework());
//     { ShellFrames shell(gpu, levels); ... shell.frame(dt); ... }
//     baxDestroyFramework();
//   }

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "DeviceFixture.h"
#include "GameFixture.h"
#include "Main.h"

class ShellFrames {
 public:
  // The device the program's settings files describe by default: 800 x 640 here, so that the aspect
  // ratio is not 1, with a depth attachment.
  static DeviceOptions deviceOptions();

  // The game starts on Easy level 1 of the given levels.
  ShellFrames(DeviceFixture& gpu, const std::map<Difficulty, std::vector<std::vector<PlacedCell>>>& levels);
  ~ShellFrames();
  ShellFrames(const ShellFrames&) = delete;
  ShellFrames& operator=(const ShellFrames&) = delete;

  // The program's frame after its events: the game advances, then the renderer's frame.
  void frame(float frameTime) {
    game->update(frameTime);
    render(frameTime);
  }
  // The renderer's frame alone: the game stands still.
  void render(float frameTime);

  // The eye on the orbit, as a drag and the wheel leave it.
  void placeEye(float yaw, float pitch, float distance);
  // Waits until the background has faded to the colour of the level's state.
  void settleBackground();
  void releaseKey(int key) { callKeyCallback(gpu.window, key); }

  // The last presented image, and the pixel where a world point lands in it without camera shake.
  std::vector<uint8_t> image() { return gpu.readBack(baxGetCurrentSwapChainImageIndex()); }
  glm::vec2 pixelOf(glm::vec3 world) const;
  float aspect() const;

  // What a host-visible buffer holds now, as the device reads it.
  std::vector<uint8_t> bytesOf(VkBuffer buffer, std::size_t size) const;
  template <typename Record>
  std::vector<Record> recordsIn(VkBuffer buffer, std::size_t count) const {
    const std::vector<uint8_t> bytes = bytesOf(buffer, sizeof(Record) * count);
    std::vector<Record> records(count);
    std::memcpy(records.data(), bytes.data(), bytes.size());
    return records;
  }
  template <typename Record>
  Record recordIn(VkBuffer buffer) const {
    return recordsIn<Record>(buffer, 1).front();
  }
  // Every record of the collision buffer.
  std::vector<Collision> collisionRecords() const;

  DeviceFixture& gpu;
  GameFolder folder;
  VulkanCore vulkan;
  Camera camera;
  Renderer renderer;
  HeardSounds heard;
  std::unique_ptr<GameManager> game;
};

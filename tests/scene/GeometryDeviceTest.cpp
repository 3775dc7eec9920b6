// Scene and HUD meshes in GPU buffers on a real device: which buffers are made in which order,
// what they hold, how a HUD mesh is refilled, and that destruction frees each buffer's memory in
// the reverse order, all without a report.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "Geometry.h"
#include "HUDElement.h"
#include "VulkanCallProbe.h"

namespace {

constexpr VkBufferUsageFlags VERTEX_USAGE = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
constexpr VkBufferUsageFlags INDEX_USAGE = VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;

template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// One buffer that an upload should make: its handle in the result, and the values it should hold.
struct ExpectedBuffer {
  const char* name;
  VkBuffer buffer;
  std::vector<uint8_t> bytes;
  VkBufferUsageFlags usage;
};

// The buffers are made in the order given, each holding its bytes; the empty ones are not made.
void expectUploads(DeviceFixture& gpu, const std::vector<ExpectedBuffer>& order) {
  std::vector<ProbeEvent> expected;
  for (const ExpectedBuffer& b : order) {
    if (b.bytes.empty()) {
      EXPECT_EQ(b.buffer, VK_NULL_HANDLE) << b.name;
      continue;
    }
    expected.push_back({ProbedCall::CreateBuffer, b.buffer, VK_NULL_HANDLE, b.bytes.size(), b.usage});
    EXPECT_EQ(probe::boundMemoryBytes(gpu.device, b.buffer, b.bytes.size()), b.bytes) << b.name;
  }
  EXPECT_EQ(probe::calls(ProbedCall::CreateBuffer), expected);
}

// Destroys the buffers and checks that each one's memory went right before it, in the order given.
void expectDestruction(const std::vector<VkBuffer>& order, const std::function<void()>& destroy) {
  std::vector<VkBuffer> buffers;
  std::vector<VkDeviceMemory> memories;
  std::vector<ProbeEvent> expected;
  for (VkBuffer buffer : order) {
    if (buffer != VK_NULL_HANDLE) {
      buffers.push_back(buffer);
      memories.push_back(probe::memoryOf(buffer));
      expected.push_back({ProbedCall::FreeMemory, VK_NULL_HANDLE, memories.back()});
      expected.push_back({ProbedCall::DestroyBuffer, buffer});
    }
  }
  probe::clearLog();
  destroy();
  EXPECT_EQ(probe::callsOn(buffers, memories), expected);
  EXPECT_EQ(probe::calls(ProbedCall::DestroyBuffer).size(), buffers.size());
}

GeometryData positionsAndIndicesOnly() {
  GeometryData mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.indices = {0, 1, 2};
  return mesh;
}

// count quads of the corner values first, first + 1, ...
HUDGeometryData hudQuads(uint32_t count, float first) {
  HUDGeometryData mesh;
  for (uint32_t quad = 0; quad < count; ++quad) {
    for (uint32_t corner = 0; corner < 4; ++corner) {
      const float value = first + static_cast<float>(quad * 4 + corner);
      mesh.positions.push_back({value, -value});
      mesh.textureCoordinates.push_back({value / 100, value / 50});
    }
    for (uint32_t index : {0u, 1u, 2u, 2u, 3u, 0u}) {
      mesh.indices.push_back(quad * 4 + index);
    }
  }
  return mesh;
}

// The bytes of a buffer after a refill: the new values over the start of the old ones.
template <typename T>
std::vector<uint8_t> overwritten(const std::vector<T>& old, const std::vector<T>& fresh) {
  std::vector<T> values = old;
  std::copy(fresh.begin(), fresh.end(), values.begin());
  return bytesOf(values);
}

}  // namespace

TEST(GpuMeshes, UploadEachAttributeInOrderAndDestroyInReverseWithTheMemoryFirst) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    struct Case {
      const char* name;
      GeometryData mesh;
    };
    const Case cases[] = {
        {"with colours", createCornellBoxGeometry(1.0f, 2.0f, 3.0f)},
        {"without colours", createBoxGeometry(1.0f, 2.0f, 3.0f)},
        {"positions and indices only", positionsAndIndicesOnly()},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      probe::clearLog();
      const Geometry geometry = createAndUploadIntoGpuMemory(c.mesh);
      EXPECT_EQ(geometry.numberOfIndices, c.mesh.indices.size());
      expectUploads(gpu, {{"positions", geometry.positionsBuffer, bytesOf(c.mesh.positions), VERTEX_USAGE},
                          {"colours", geometry.colorsBuffer, bytesOf(c.mesh.colors), VERTEX_USAGE},
                          {"normals", geometry.normalsBuffer, bytesOf(c.mesh.normals), VERTEX_USAGE},
                          {"texture coordinates", geometry.textureCoordinatesBuffer,
                           bytesOf(c.mesh.textureCoordinates), VERTEX_USAGE},
                          {"indices", geometry.indicesBuffer, bytesOf(c.mesh.indices), INDEX_USAGE}});
      expectDestruction({geometry.indicesBuffer, geometry.textureCoordinatesBuffer, geometry.normalsBuffer,
                         geometry.colorsBuffer, geometry.positionsBuffer},
                        [&] { destroyGeometryGpuMemory(geometry); });
    }
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.output(), "");
}

TEST(HUDMeshes, RefillInPlaceAndAnEmptyMeshKeepsItsBuffersWithNothingToDraw) {
  ValidationCapture capture;
  {
    DeviceFixture gpu;
    ASSERT_TRUE(gpu.initFramework());
    const HUDGeometryData twoQuads = hudQuads(2, 1.0f);
    probe::clearLog();
    HUDGeometry geometry = createHUDGeometry(twoQuads);
    EXPECT_EQ(geometry.numberOfIndices, 12u);
    expectUploads(gpu, {{"positions", geometry.positionsBuffer, bytesOf(twoQuads.positions), VERTEX_USAGE},
                        {"indices", geometry.indicesBuffer, bytesOf(twoQuads.indices), INDEX_USAGE},
                        {"texture coordinates", geometry.textureCoordinatesBuffer,
                         bytesOf(twoQuads.textureCoordinates), VERTEX_USAGE}});
    const HUDGeometry made = geometry;

    // Fewer faces: only the first bytes change, and the stale rest lies beyond the new count.
    const HUDGeometryData oneQuad = hudQuads(1, 40.0f);
    const std::vector<uint8_t> positions = overwritten(twoQuads.positions, oneQuad.positions);
    const std::vector<uint8_t> indices = overwritten(twoQuads.indices, oneQuad.indices);
    const std::vector<uint8_t> uvs = overwritten(twoQuads.textureCoordinates, oneQuad.textureCoordinates);
    struct Refill {
      const char* name;
      HUDGeometryData data;
      uint32_t numberOfIndices;
    };
    for (const Refill& refill : {Refill{"one quad", oneQuad, 6}, Refill{"no quad", HUDGeometryData{}, 0}}) {
      SCOPED_TRACE(refill.name);
      probe::clearLog();
      copyHUDDataToGeometry(refill.data, geometry);
      EXPECT_EQ(geometry.numberOfIndices, refill.numberOfIndices);
      EXPECT_EQ(probe::calls(ProbedCall::CreateBuffer).size(), 0u);
      EXPECT_EQ(geometry.positionsBuffer, made.positionsBuffer);
      EXPECT_EQ(geometry.indicesBuffer, made.indicesBuffer);
      EXPECT_EQ(geometry.textureCoordinatesBuffer, made.textureCoordinatesBuffer);
      EXPECT_EQ(probe::boundMemoryBytes(gpu.device, geometry.positionsBuffer, positions.size()), positions);
      EXPECT_EQ(probe::boundMemoryBytes(gpu.device, geometry.indicesBuffer, indices.size()), indices);
      EXPECT_EQ(probe::boundMemoryBytes(gpu.device, geometry.textureCoordinatesBuffer, uvs.size()), uvs);
    }
    expectDestruction({geometry.indicesBuffer, geometry.positionsBuffer, geometry.textureCoordinatesBuffer},
                      [&] { destroyHUDGpuMemory(geometry); });

    // A mesh that starts empty has no buffers to make, fill or destroy.
    probe::clearLog();
    HUDGeometry empty = createHUDGeometry(HUDGeometryData{});
    copyHUDDataToGeometry(HUDGeometryData{}, empty);
    destroyHUDGpuMemory(empty);
    EXPECT_EQ(empty.positionsBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(empty.indicesBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(empty.textureCoordinatesBuffer, VK_NULL_HANDLE);
    EXPECT_EQ(empty.numberOfIndices, 0u);
    EXPECT_EQ(probe::log(), std::vector<ProbeEvent>{});
    baxDestroyFramework();
  }
  EXPECT_EQ(capture.output(), "");
}

#pragma once

// What a SPIR-V module declares towards the host: its descriptor resources with the byte layout of
// their blocks, its input and output locations, push constants and the compute workgroup size.
// Read straight from the instructions (names, decorations, types, variables); enough for the
// shaders of this project, not a general reflection library.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class DescriptorKind { UniformBuffer, StorageBuffer, CombinedImageSampler, Other };

std::string to_string(DescriptorKind kind);

struct ShaderResource {
  uint32_t set = 0;
  uint32_t binding = 0;
  DescriptorKind kind = DescriptorKind::Other;
  std::string typeName;  // the block's name, e.g. "ObjectUniforms"
  // Every member, nested members included, by path: "model", "lights", "lights[].position". An
  // array adds its stride under "<path>[]". Offsets of members inside an array element or a
  // nested structure count from the start of that element or structure.
  std::map<std::string, uint32_t> layout;
  // Bytes of each array element that the shader reads, by the element's path ("lights[]").
  std::map<std::string, uint32_t> elementExtents;
  // Bytes of the block that the shader reads, a runtime array's elements not counted.
  uint32_t extent = 0;
  // Matrix members that are not column-major with a 16-byte column stride.
  std::vector<std::string> unusualMatrices;
};

struct InterfaceVariable {
  uint32_t location = 0;
  uint32_t components = 0;
  char baseType = '?';  // 'f' float, 'i' signed, 'u' unsigned integer
  bool operator==(const InterfaceVariable& other) const {
    return location == other.location && components == other.components && baseType == other.baseType;
  }
};

struct ShaderInterface {
  std::vector<ShaderResource> resources;
  std::vector<InterfaceVariable> inputs;  // by location; built-ins left out
  std::vector<InterfaceVariable> outputs;
  bool hasPushConstants = false;
  std::array<uint32_t, 3> localSize = {0, 0, 0};
};

// Throws std::runtime_error for words that are not a SPIR-V module.
ShaderInterface reflectSpirv(const std::vector<uint32_t>& words);

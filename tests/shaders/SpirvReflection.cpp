/*
 * Reads a SPIR-V binary and reports the shader's interface: location-decorated inputs and outputs,
 * descriptor resources with set, binding, kind and member byte offsets, whether push constants
 * exist, and the compute local size. The Module constructor splits the word stream into
 * instructions and read() files names, decorations, constants, types and variables into maps keyed
 * by result id. reflect() then runs only after everything is stored, so it can resolve ids
 * declared anywhere in the module, and for buffer blocks it recurses through structLayout,
 * memberSize and elementSize to fill the layout maps. A bad header, a truncated instruction or an
 * unknown type id throws std::runtime_error; a missing operand throws std::out_of_range from at().
 */
#include "SpirvReflection.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Compared against the first word as read, so a module stored in the opposite byte order is
// rejected; the five header words are skipped and instructions start at word 5.
constexpr uint32_t SPIRV_MAGIC = 0x07230203;
constexpr std::size_t HEADER_WORDS = 5;

// The SPIR-V opcodes, decorations and storage classes that this reader needs.
enum Op : uint32_t {
  OP_NAME = 5,
  OP_MEMBER_NAME = 6,
  OP_EXECUTION_MODE = 16,
  OP_TYPE_INT = 21,
  OP_TYPE_FLOAT = 22,
  OP_TYPE_VECTOR = 23,
  OP_TYPE_MATRIX = 24,
  OP_TYPE_IMAGE = 25,
  OP_TYPE_SAMPLED_IMAGE = 27,
  OP_TYPE_ARRAY = 28,
  OP_TYPE_RUNTIME_ARRAY = 29,
  OP_TYPE_STRUCT = 30,
  OP_TYPE_POINTER = 32,
  OP_CONSTANT = 43,
  OP_VARIABLE = 59,
  OP_DECORATE = 71,
  OP_MEMBER_DECORATE = 72,
};
enum Decoration : uint32_t {
  DECORATION_BLOCK = 2,
  DECORATION_BUFFER_BLOCK = 3,
  DECORATION_ROW_MAJOR = 4,
  DECORATION_ARRAY_STRIDE = 6,
  DECORATION_MATRIX_STRIDE = 7,
  DECORATION_BUILT_IN = 11,
  DECORATION_LOCATION = 30,
  DECORATION_BINDING = 33,
  DECORATION_DESCRIPTOR_SET = 34,
  DECORATION_OFFSET = 35,
};
enum StorageClass : uint32_t {
  STORAGE_UNIFORM_CONSTANT = 0,
  STORAGE_INPUT = 1,
  STORAGE_UNIFORM = 2,
  STORAGE_OUTPUT = 3,
  STORAGE_PUSH_CONSTANT = 9,
  STORAGE_STORAGE_BUFFER = 12,
};
constexpr uint32_t EXECUTION_MODE_LOCAL_SIZE = 17;

using Decorations = std::map<uint32_t, std::vector<uint32_t>>;  // decoration -> its operands

// For OpTypeVector %v %float 3 the operands are {%float, 3}, so operands[1] is the component
// count; for OpTypePointer they are {storage class, pointee}, which is why reflect reads
// operands.at(1).
struct Type {
  uint32_t opcode = 0;
  std::vector<uint32_t> operands;  // the instruction's words after the result id
};

// pointerType is the OpVariable's result type, always a pointer type id in valid SPIR-V.
struct Variable {
  uint32_t id = 0;
  uint32_t pointerType = 0;
  uint32_t storageClass = 0;
};

// Returns null when either the id or the decoration is absent; a decoration without operands, such
// as Block or RowMajor, yields a non-null empty vector, which callers use as a presence flag.
template <typename Key>
const std::vector<uint32_t>* findDecoration(const std::map<Key, Decorations>& table, const Key& key, uint32_t which) {
  const auto entry = table.find(key);
  if (entry == table.end()) {
    return nullptr;
  }
  const auto found = entry->second.find(which);
  return found == entry->second.end() ? nullptr : &found->second;
}

// Strings are packed four bytes per word, lowest byte first, and end at the first NUL: the word
// 0x00636261 gives "abc". Without a NUL every byte up to the end is kept.
std::string literalString(const std::vector<uint32_t>& words, std::size_t first) {
  std::string text;
  for (std::size_t i = first; i < words.size(); ++i) {
    for (int byte = 0; byte < 4; ++byte) {
      const char c = static_cast<char>((words[i] >> (8 * byte)) & 0xFF);
      if (c == '\0') {
        return text;
      }
      text += c;
    }
  }
  return text;
}

class Module {
 public:
  explicit Module(const std::vector<uint32_t>& words) {
    if (words.size() < HEADER_WORDS || words[0] != SPIRV_MAGIC) {
      throw std::runtime_error("not a SPIR-V module");
    }
    // Each instruction's first word holds its word count, itself included, in the high 16 bits and
    // the opcode in the low 16; a count of zero would never advance, so it is rejected. Example:
    // an OpName with count 4 at word 5 passes words 6 to 8 and the next instruction starts at word
    // 9.
    for (std::size_t at = HEADER_WORDS; at < words.size();) {
      const uint32_t count = words[at] >> 16;
      if (count == 0 || at + count > words.size()) {
        throw std::runtime_error("truncated SPIR-V instruction at word " + std::to_string(at));
      }
      read(words[at] & 0xFFFF, std::vector<uint32_t>(words.begin() + at + 1, words.begin() + at + count));
      at += count;
    }
  }

  // Resources keep declaration order, while inputs and outputs are sorted by location; variables
  // of any other storage class, such as Function or Workgroup, are ignored.
  ShaderInterface reflect() const {
    ShaderInterface result;
    result.localSize = localSize_;
    for (const Variable& variable : variables_) {
      const uint32_t pointee = type(variable.pointerType).operands.at(1);
      switch (variable.storageClass) {
        case STORAGE_INPUT:
        case STORAGE_OUTPUT:
          if (const std::optional<InterfaceVariable> io = interfaceVariable(variable.id, pointee)) {
            (variable.storageClass == STORAGE_INPUT ? result.inputs : result.outputs).push_back(*io);
          }
          break;
        case STORAGE_PUSH_CONSTANT:
          result.hasPushConstants = true;
          break;
        case STORAGE_UNIFORM:
        case STORAGE_UNIFORM_CONSTANT:
        case STORAGE_STORAGE_BUFFER:
          result.resources.push_back(resource(variable, pointee));
          break;
        default:
          break;
      }
    }
    // std::sort is not stable, so two variables sharing a location come out in unspecified order.
    const auto byLocation = [](const InterfaceVariable& a, const InterfaceVariable& b) {
      return a.location < b.location;
    };
    std::sort(result.inputs.begin(), result.inputs.end(), byLocation);
    std::sort(result.outputs.begin(), result.outputs.end(), byLocation);
    return result;
  }

 private:
  // Only the listed opcodes are stored; a repeated decoration or name for the same id overwrites
  // the earlier one.
  void read(uint32_t opcode, std::vector<uint32_t> operands) {
    switch (opcode) {
      case OP_NAME:
        names_[operands.at(0)] = literalString(operands, 1);
        break;
      case OP_MEMBER_NAME:
        memberNames_[{operands.at(0), operands.at(1)}] = literalString(operands, 2);
        break;
      case OP_EXECUTION_MODE:
        // OpExecutionMode operands are entry point, mode, then literals; LocalSize carries x, y
        // and z.
        if (operands.at(1) == EXECUTION_MODE_LOCAL_SIZE) {
          localSize_ = {operands.at(2), operands.at(3), operands.at(4)};
        }
        break;
      case OP_DECORATE:
        decorations_[operands.at(0)][operands.at(1)].assign(operands.begin() + 2, operands.end());
        break;
      case OP_MEMBER_DECORATE:
        memberDecorations_[{operands.at(0), operands.at(1)}][operands.at(2)].assign(operands.begin() + 3,
                                                                                  operands.end());
        break;
      // Operands are result type, result id, value; only the first value word is kept, so a 64-bit
      // constant keeps its low word.
      case OP_CONSTANT:
        constants_[operands.at(1)] = operands.at(2);
        break;
      case OP_VARIABLE:
        // OpVariable operands are result type, result id, storage class, reordered here to match
        // Variable.
        variables_.push_back({operands.at(1), operands.at(0), operands.at(2)});
        break;
      case OP_TYPE_INT:
      case OP_TYPE_FLOAT:
      case OP_TYPE_VECTOR:
      case OP_TYPE_MATRIX:
      case OP_TYPE_IMAGE:
      case OP_TYPE_SAMPLED_IMAGE:
      case OP_TYPE_ARRAY:
      case OP_TYPE_RUNTIME_ARRAY:
      case OP_TYPE_STRUCT:
      case OP_TYPE_POINTER: {
        const uint32_t id = operands.at(0);
        // The result id is dropped so that operands match the layout described on Type.
        operands.erase(operands.begin());
        types_[id] = {opcode, std::move(operands)};
        break;
      }
      default:
        break;
    }
  }

  const Type& type(uint32_t id) const {
    const auto found = types_.find(id);
    if (found == types_.end()) {
      throw std::runtime_error("unknown SPIR-V type %" + std::to_string(id));
    }
    return found->second;
  }

  const std::vector<uint32_t>* decoration(uint32_t id, uint32_t which) const {
    return findDecoration(decorations_, id, which);
  }

  const std::vector<uint32_t>* memberDecoration(uint32_t structType, uint32_t member, uint32_t which) const {
    return findDecoration(memberDecorations_, std::make_pair(structType, member), which);
  }

  // A missing decoration reads as 0, so an undecorated set or binding cannot be told from an
  // explicit 0.
  uint32_t decorationValue(uint32_t id, uint32_t which) const {
    const std::vector<uint32_t>* values = decoration(id, which);
    return values == nullptr || values->empty() ? 0 : values->front();
  }

  // Components and base type of a scalar or vector type.
  std::pair<uint32_t, char> scalarOrVector(uint32_t id) const {
    const Type& t = type(id);
    if (t.opcode == OP_TYPE_VECTOR) {
      return {t.operands.at(1), scalarOrVector(t.operands.at(0)).second};
    }
    if (t.opcode == OP_TYPE_FLOAT) {
      return {1, 'f'};
    }
    if (t.opcode == OP_TYPE_INT) {
      // OpTypeInt operands are width and signedness; any nonzero signedness counts as signed.
      // Matrices, structs and other types yield {0, '?'}.
      return {1, t.operands.at(1) != 0 ? 'i' : 'u'};
    }
    return {0, '?'};
  }

  std::optional<InterfaceVariable> interfaceVariable(uint32_t id, uint32_t pointee) const {
    const std::vector<uint32_t>* location = decoration(id, DECORATION_LOCATION);
    // Built-ins such as gl_Position are skipped, as is any variable whose Location is absent from
    // the variable itself.
    if (location == nullptr || decoration(id, DECORATION_BUILT_IN) != nullptr) {
      return std::nullopt;
    }
    const auto [components, baseType] = scalarOrVector(pointee);
    return InterfaceVariable{location->at(0), components, baseType};
  }

  ShaderResource resource(const Variable& variable, uint32_t pointee) const {
    ShaderResource result;
    result.set = decorationValue(variable.id, DECORATION_DESCRIPTOR_SET);
    result.binding = decorationValue(variable.id, DECORATION_BINDING);
    const Type& t = type(pointee);
    const auto name = names_.find(pointee);
    result.typeName = name == names_.end() ? "" : name->second;
    // Only sampled images and structs set the kind; any other pointee keeps ShaderResource's own
    // initial kind and gets no extent.
    if (t.opcode == OP_TYPE_SAMPLED_IMAGE) {
      result.kind = DescriptorKind::CombinedImageSampler;
    } else if (t.opcode == OP_TYPE_STRUCT) {
      // A struct counts as a storage buffer either in the StorageBuffer class or, under the
      // Uniform class, through the BufferBlock decoration.
      const bool storage = variable.storageClass == STORAGE_STORAGE_BUFFER ||
                           decoration(pointee, DECORATION_BUFFER_BLOCK) != nullptr;
      result.kind = storage ? DescriptorKind::StorageBuffer : DescriptorKind::UniformBuffer;
      result.extent = structLayout(pointee, "", result);
    }
    return result;
  }

  // Adds the members of a structure under the prefix and returns the bytes they span.
  uint32_t structLayout(uint32_t structType, const std::string& prefix, ShaderResource& out) const {
    const Type& t = type(structType);
    uint32_t extent = 0;
    for (uint32_t member = 0; member < t.operands.size(); ++member) {
      const auto name = memberNames_.find({structType, member});
      const std::string path = prefix + (name == memberNames_.end() ? "#" + std::to_string(member) : name->second);
      const std::vector<uint32_t>* offset = memberDecoration(structType, member, DECORATION_OFFSET);
      const uint32_t start = offset == nullptr ? 0 : offset->at(0);
      out.layout[path] = start;
      const std::vector<uint32_t>* matrixStride = memberDecoration(structType, member, DECORATION_MATRIX_STRIDE);
      const bool rowMajor = memberDecoration(structType, member, DECORATION_ROW_MAJOR) != nullptr;
      extent = std::max(extent, start + memberSize(t.operands[member], path, matrixStride, rowMajor, out));
    }
    return extent;
  }

  uint32_t memberSize(uint32_t typeId, const std::string& path, const std::vector<uint32_t>* matrixStride,
                      bool rowMajor, ShaderResource& out) const {
    const Type& t = type(typeId);
    switch (t.opcode) {
      case OP_TYPE_INT:
      case OP_TYPE_FLOAT:
        // The width is in bits, so a 32-bit float is 4 bytes.
        return t.operands.at(0) / 8;
      case OP_TYPE_VECTOR:
        return t.operands.at(1) * memberSize(t.operands.at(0), path, nullptr, false, out);
      case OP_TYPE_MATRIX: {
        const uint32_t stride = matrixStride == nullptr ? 0 : matrixStride->at(0);
        // Row-major matrices and any column stride other than 16 are listed by path. The size is
        // columns times stride, so a mat4 with stride 16 spans 64 bytes and one without a
        // MatrixStride spans 0.
        if (rowMajor || stride != 16) {
          out.unusualMatrices.push_back(path);
        }
        return t.operands.at(1) * stride;
      }
      case OP_TYPE_ARRAY:
      case OP_TYPE_RUNTIME_ARRAY: {
        // The array's stride goes under "path[]" and its element's own size into elementExtents. A
        // fixed array spans length times stride, say 4 × 16 = 64; a runtime array spans 0, so the
        // extent covers only the fixed part. A length that is not an OpConstant throws
        // out_of_range.
        const uint32_t stride = decorationValue(typeId, DECORATION_ARRAY_STRIDE);
        out.layout[path + "[]"] = stride;
        out.elementExtents[path + "[]"] = elementSize(t.operands.at(0), path + "[]", matrixStride, rowMajor, out);
        return t.opcode == OP_TYPE_ARRAY ? constants_.at(t.operands.at(1)) * stride : 0;
      }
      case OP_TYPE_STRUCT:
        return structLayout(typeId, path + ".", out);
      default:
        return 0;
    }
  }

  // Struct elements get the prefix "path[].", as in "particles[].velocity"; other elements reuse
  // the enclosing member's matrix decorations.
  uint32_t elementSize(uint32_t typeId, const std::string& path, const std::vector<uint32_t>* matrixStride,
                       bool rowMajor, ShaderResource& out) const {
    return type(typeId).opcode == OP_TYPE_STRUCT ? structLayout(typeId, path + ".", out)
                                                 : memberSize(typeId, path, matrixStride, rowMajor, out);
  }

  std::map<uint32_t, std::string> names_;
  std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames_;
  std::map<uint32_t, Decorations> decorations_;
  std::map<std::pair<uint32_t, uint32_t>, Decorations> memberDecorations_;
  std::map<uint32_t, Type> types_;
  std::map<uint32_t, uint32_t> constants_;
  std::vector<Variable> variables_;
  // Stays all zeros for a module without a LocalSize mode.
  std::array<uint32_t, 3> localSize_ = {0, 0, 0};
};

}  // namespace

// Other, and any value not named here, reads as "other descriptor".
std::string to_string(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::UniformBuffer: return "uniform buffer";
    case DescriptorKind::StorageBuffer: return "storage buffer";
    case DescriptorKind::CombinedImageSampler: return "combined image sampler";
    case DescriptorKind::Other: break;
  }
  return "other descriptor";
}

// Builds a fresh Module for each call, so no state carries over between modules.
ShaderInterface reflectSpirv(const std::vector<uint32_t>& words) { return Module(words).reflect(); }

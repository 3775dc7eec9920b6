#include "ObjectLoader.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include <tiny_obj_loader.h>

namespace {

const std::string MESH_FOLDER = "assets/3d objects/";
const std::string MESH_EXTENSION = ".obj";

[[noreturn]] void failLoading(const std::string& text) {
  throw std::runtime_error("Error in Object Loader: " + text + "\n");
}

// The library reports a missing index as -1 and passes some out-of-range ones on with a warning only.
void requireIndexInRange(const std::string& path, int index, std::size_t count, const char* attribute) {
  if (index < 0) {
    failLoading(path + ": a face corner has no " + attribute + " index");
  }
  if (static_cast<std::size_t>(index) >= count) {
    failLoading(path + ": a face corner refers to " + attribute + " " + std::to_string(index + 1) +
                ", but the file has " + std::to_string(count));
  }
}

}  // namespace

void readVec3List(std::vector<float>& in, std::vector<glm::vec3>& out) {
  for (std::size_t i = 0; i + 2 < in.size(); i += 3) {
    out.emplace_back(in[i], in[i + 1], in[i + 2]);
  }
}

void readVec2List(std::vector<float>& in, std::vector<glm::vec2>& out) {
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    out.emplace_back(in[i], in[i + 1]);
  }
}

GeometryData loadGeometryFromFile(std::string name) {
  const std::string path = MESH_FOLDER + name + MESH_EXTENSION;
  tinyobj::attrib_t attributes;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warning;
  std::string error;
  tinyobj::LoadObj(&attributes, &shapes, &materials, &warning, &error, path.c_str(), nullptr, true, true);
  if (!error.empty()) {
    failLoading(error);
  }

  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
  readVec3List(attributes.vertices, positions);
  readVec3List(attributes.normals, normals);
  readVec2List(attributes.texcoords, textureCoordinates);

  GeometryData mesh;
  // Corner (position, normal, texture coordinate) -> its vertex, shared by all shapes.
  std::map<std::tuple<int, int, int>, uint32_t> seen;
  for (const tinyobj::shape_t& shape : shapes) {
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
      const auto key = std::make_tuple(corner.vertex_index, corner.normal_index, corner.texcoord_index);
      const auto found = seen.find(key);
      if (found != seen.end()) {
        mesh.indices.push_back(found->second);
        continue;
      }
      requireIndexInRange(path, corner.vertex_index, positions.size(), "position");
      requireIndexInRange(path, corner.texcoord_index, textureCoordinates.size(), "texture coordinate");
      requireIndexInRange(path, corner.normal_index, normals.size(), "normal");
      const auto vertex = static_cast<uint32_t>(mesh.positions.size());
      mesh.indices.push_back(vertex);
      mesh.positions.push_back(positions[corner.vertex_index]);
      mesh.normals.push_back(normals[corner.normal_index]);
      mesh.textureCoordinates.push_back(textureCoordinates[corner.texcoord_index]);
      seen.emplace(key, vertex);
    }
  }
  return mesh;
}

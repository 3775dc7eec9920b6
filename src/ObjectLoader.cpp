/*
 * Loads a named mesh from the asset folder into GeometryData, with one vertex for each distinct
 * corner. The file is read as text and its face indices are checked before tinyobjloader parses
 * that same text from a stream, so a wrapped or too-early index is refused. The library's flat
 * float arrays are then grouped into vectors, and every corner of every shape is turned into an
 * index into the mesh's own vertex lists. Each failure throws a runtime_error.
 */
#include "ObjectLoader.h"

#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <tiny_obj_loader.h>

#include "ObjFaceIndices.h"
#include "RegularFile.h"

namespace {

const std::string MESH_FOLDER = "assets/3d objects/";
const std::string MESH_EXTENSION = ".obj";
// Material libraries named by a mesh resolve against the working directory, as the library's
// file form of LoadObj resolves them.
const std::string MATERIAL_FOLDER = "";

[[noreturn]] void failLoading(const std::string& text) {
  throw std::runtime_error("Error in Object Loader: " + text + "\n");
}

// The library's own text for a file that does not open, which a folder or other non-file gets too.
std::string cannotOpen(const std::string& path) { return "Cannot open file [" + path + "]\n"; }

}  // namespace

void readVec3List(std::vector<float>& in, std::vector<glm::vec3>& out) {
  // Trailing floats that do not fill a triple are dropped: 7 floats give i = 0 and i = 3, so 2
  // vectors.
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
  // For the name "crate" the path is "assets/3d objects/crate.obj".
  const std::string path = MESH_FOLDER + name + MESH_EXTENSION;
  const std::optional<std::string> contents = readRegularFile(path);
  if (!contents) {
    failLoading(cannotOpen(path));
  }
  if (const std::optional<std::string> fault = findObjFaceIndexOutOfRange(*contents)) {
    failLoading(path + ": " + *fault);
  }
  std::istringstream text(*contents);
  tinyobj::MaterialFileReader materials(MATERIAL_FOLDER);
  tinyobj::attrib_t attributes;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materialList;
  std::string warning;
  std::string error;
  tinyobj::LoadObj(&attributes, &shapes, &materialList, &warning, &error, &text, &materials, true, true);
  // Warnings are ignored; only error text stops the load.
  if (!error.empty()) {
    failLoading(error);
  }

  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> textureCoordinates;
  readVec3List(attributes.vertices, positions);
  readVec3List(attributes.normals, normals);
  readVec2List(attributes.texcoords, textureCoordinates);
  const ObjAttributeCounts counts = {positions.size(), textureCoordinates.size(), normals.size()};

  GeometryData mesh;
  // Corner (position, normal, texture coordinate) -> its vertex, shared by all shapes.
  std::map<std::tuple<int, int, int>, uint32_t> seen;
  for (const tinyobj::shape_t& shape : shapes) {
    for (const tinyobj::index_t& corner : shape.mesh.indices) {
      // The key order is position, normal, texture coordinate, unlike the argument order of
      // findObjCornerFault below.
      const auto key = std::make_tuple(corner.vertex_index, corner.normal_index, corner.texcoord_index);
      const auto found = seen.find(key);
      // A repeated corner reuses its vertex, and it was already checked when it was first seen.
      if (found != seen.end()) {
        mesh.indices.push_back(found->second);
        continue;
      }
      if (const std::optional<std::string> fault =
              findObjCornerFault(corner.vertex_index, corner.texcoord_index, corner.normal_index, counts)) {
        failLoading(path + ": " + *fault);
      }
      // The new vertex number equals the count of vertices so far, so indices run from 0 to n - 1.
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

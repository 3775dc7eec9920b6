#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ObjectLoader.h"
#include "ScratchFolder.h"

namespace {

// Four positions of a unit square, its four texture coordinates and two normals.
const std::string SQUARE_ATTRIBUTES =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0.25 0.75\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 2\n";

class ObjReader : public testing::Test {
 protected:
  GeometryData load(const std::string& contents) {
    folder.write("assets/3d objects/mesh.obj", contents);
    return loadGeometryFromFile("mesh");
  }

  std::string loadError(const std::string& name) {
    try {
      loadGeometryFromFile(name);
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "no error";
  }

  ScratchFolder folder;
};

}  // namespace

TEST_F(ObjReader, AQuadBecomesTwoTrianglesOverFourVertices) {
  // The library cuts the square along its 2-4 diagonal: corners 1 2 4, then 2 3 4, so vertices are
  // numbered in that order of first appearance.
  const GeometryData mesh = load(SQUARE_ATTRIBUTES + "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
  const std::vector<glm::vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  const std::vector<uint32_t> indices = {0, 1, 2, 1, 3, 2};
  const std::vector<glm::vec2> uvs = {{0, 0}, {1, 0}, {0, 1}, {0.25f, 0.75f}};
  EXPECT_EQ(mesh.positions, positions);
  EXPECT_EQ(mesh.indices, indices);
  EXPECT_EQ(mesh.textureCoordinates, uvs);
  EXPECT_EQ(mesh.normals, std::vector<glm::vec3>(4, glm::vec3(0, 0, 1)));
  EXPECT_TRUE(mesh.colors.empty());
}

TEST_F(ObjReader, CornersShareAVertexExactlyWhenAllThreeIndicesAreEqual) {
  // The second triangle reuses corner 1/1/1 and 3/3/1; position 1 with normal 2 is a new vertex,
  // and so is texture coordinate 1 under another index with the same value.
  const GeometryData mesh = load(SQUARE_ATTRIBUTES + "vt 0 0\n" +
                                 "o first\nf 1/1/1 2/2/1 3/3/1\n"
                                 "o second\nf 1/1/1 3/3/1 4/4/1\nf 1/1/2 3/3/1 1/5/1\n");
  const std::vector<uint32_t> indices = {0, 1, 2, 0, 2, 3, 4, 2, 5};
  EXPECT_EQ(mesh.indices, indices);
  ASSERT_EQ(mesh.positions.size(), 6u);
  EXPECT_EQ(mesh.positions[4], glm::vec3(0, 0, 0));
  EXPECT_EQ(mesh.normals[4], glm::vec3(0, 0, 2));  // as the file gives it, not normalised
  EXPECT_EQ(mesh.positions[5], glm::vec3(0, 0, 0));
  EXPECT_EQ(mesh.textureCoordinates[5], glm::vec2(0, 0));
}

TEST_F(ObjReader, IndicesLoadAsTheFileWritesThem) {
  // Relative indices count back from their line; a face may come before its attributes.
  const GeometryData plain = load(SQUARE_ATTRIBUTES + "f 1/1/1 2/2/1 3/3/1\n");
  ASSERT_EQ(plain.positions.size(), 3u);
  const std::string spellings[] = {
      SQUARE_ATTRIBUTES + "f -4/-4/-2 -3/-3/-2 -2/-2/-2\n",
      SQUARE_ATTRIBUTES + "f +1/01/1 2/2/+1 3/003/1\n",
      "f 1/1/1 2/2/1 3/3/1\n" + SQUARE_ATTRIBUTES,
  };
  for (const std::string& contents : spellings) {
    const GeometryData mesh = load(contents);
    EXPECT_EQ(mesh.indices, plain.indices) << contents;
    EXPECT_EQ(mesh.positions, plain.positions) << contents;
    EXPECT_EQ(mesh.normals, plain.normals) << contents;
    EXPECT_EQ(mesh.textureCoordinates, plain.textureCoordinates) << contents;
  }
}

TEST_F(ObjReader, ErrorsNameTheFileAndTheFault) {
  struct Case {
    std::string faces, message;
  };
  const std::string path = "assets/3d objects/mesh.obj";
  const Case cases[] = {
      {"f 1 2 3\n", path + ": a face corner has no texture coordinate index"},
      {"f 1//1 2//1 3//1\n", path + ": a face corner has no texture coordinate index"},
      {"f 1/1 2/2 3/3\n", path + ": a face corner has no normal index"},
      {"f 1/1/1 2/1/1 9/1/1\n", path + ": a face corner's position index 9 is out of range: the file has 4 positions"},
      {"f 1/1/1 2/7/1 3/1/1\n",
       path + ": a face corner's texture coordinate index 7 is out of range: the file has 4 texture coordinates"},
      {"f 1/1/1 2/1/1 3/1/5\n", path + ": a face corner's normal index 5 is out of range: the file has 2 normals"},
      // The library wraps what does not fit its int: 4294967297 reads as 1, 2147483648 as negative,
      // 4294967296 as 0, 99999999999999999999 as -1 (the last normal) and -4294967295 as 1.
      {"f 4294967297/1/1 2/2/1 3/3/1\n",
       path + ": a face corner's position index 4294967297 is out of range: the file has 4 positions"},
      {"f 2147483648/1/1 2/2/1 3/3/1\n",
       path + ": a face corner's position index 2147483648 is out of range: the file has 4 positions"},
      {"f 1/1/1 2/2/1 4294967296/3/1\n",
       path + ": a face corner's position index 4294967296 is out of range: the file has 4 positions"},
      {"f 1/1/99999999999999999999 2/2/1 3/3/1\n",
       path + ": a face corner's normal index 99999999999999999999 is out of range: the file has 2 normals"},
      {"f 1/-4294967295/1 2/2/1 3/3/1\n", path + ": a face corner's texture coordinate index -4294967295 is out of "
                                                  "range: the file has 4 texture coordinates before line 11"},
      // A relative index before the first attribute, which the library took for an absent one.
      {"f -5/-1/-1 -4/-2/-1 -3/-3/-1\n",
       path + ": a face corner's position index -5 is out of range: the file has 4 positions before line 11"},
      {"f 1/1/-3 2/2/1 3/3/1\n",
       path + ": a face corner's normal index -3 is out of range: the file has 2 normals before line 11"},
      // The library dropped a quad with a position past the list, and loaded the rest.
      {"f 1/1/1 2/2/1 3/3/1\nf 1/1/1 2/2/1 3/3/1 9/4/1\n",
       path + ": a face corner's position index 9 is out of range: the file has 4 positions"},
  };
  for (const Case& c : cases) {
    folder.write("assets/3d objects/mesh.obj", SQUARE_ATTRIBUTES + c.faces);
    EXPECT_EQ(loadError("mesh"), "Error in Object Loader: " + c.message + "\n") << c.faces;
  }
}

TEST_F(ObjReader, WhatIsNotARegularFileOrFailsToReadDoesNotOpen) {
  std::filesystem::create_directories("assets/3d objects/folder.obj");
  // A regular file whose first read fails with EIO.
  std::filesystem::create_symlink("/proc/self/mem", "assets/3d objects/failing-read.obj");
  for (const std::string name : {"missing", "folder", "failing-read"}) {
    EXPECT_EQ(loadError(name), "Error in Object Loader: Cannot open file [assets/3d objects/" + name + ".obj]\n\n");
  }
}

TEST_F(ObjReader, AFileWithoutFacesGivesEmptyLists) {
  const GeometryData mesh = load(SQUARE_ATTRIBUTES);
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.indices.empty());
}

TEST(ObjAttributeLists, AppendWholeTuplesInOrder) {
  std::vector<float> floats = {1, 2, 3, 4, 5, 6};
  std::vector<glm::vec3> triples = {{9, 9, 9}};
  readVec3List(floats, triples);
  EXPECT_EQ(triples, (std::vector<glm::vec3>{{9, 9, 9}, {1, 2, 3}, {4, 5, 6}}));
  std::vector<glm::vec2> pairs;
  readVec2List(floats, pairs);
  EXPECT_EQ(pairs, (std::vector<glm::vec2>{{1, 2}, {3, 4}, {5, 6}}));
}

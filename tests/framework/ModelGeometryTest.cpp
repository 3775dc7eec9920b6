// The framework's OBJ model loader: shared vertices per shape, flipped texture coordinates,
// triangulation, and its fatal errors for files it cannot use.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FrameworkFatalError.h"
#include "ObjFaceIndices.h"
#include "TempPath.h"
#include "VulkanTressel.h"

namespace {

// A unit square: four positions, four texture coordinates, two normals.
const std::string SQUARE =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.5 0.25\n"
    "vn 0 0 1\nvn 0 1 0\n";

class ModelFile {
 public:
  explicit ModelFile(const std::string& contents) : path(uniqueTempPath("model.obj")) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  ~ModelFile() { std::remove(path.c_str()); }
  ModelFile(const ModelFile&) = delete;
  ModelFile& operator=(const ModelFile&) = delete;

  std::string log() const {
    return reportLine("LOG:     ", "Loading 3D model file from path[" + path + "]...", FRAMEWORK_FILE);
  }

  const std::string path;
};

std::vector<float> flat(const std::vector<glm::vec3>& values) {
  std::vector<float> out;
  for (const glm::vec3& v : values) {
    out.insert(out.end(), {v.x, v.y, v.z});
  }
  return out;
}

std::vector<float> flat(const std::vector<glm::vec2>& values) {
  std::vector<float> out;
  for (const glm::vec2& v : values) {
    out.insert(out.end(), {v.x, v.y});
  }
  return out;
}

}  // namespace

TEST(ModelGeometry, BuildsOneVertexPerDistinctCornerOfAShape) {
  struct Case {
    const char* name;
    std::string faces;
    std::vector<uint32_t> indices;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> textureCoordinates;
  };
  const Case cases[] = {
      // The library splits a square along the diagonal from corner 2 to corner 4.
      {"a quad becomes two triangles", "f 1/1/1 2/2/1 3/3/1 4/4/1\n",
       {0, 1, 2, 1, 3, 2},
       {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
       {0, 1, 1, 1, 0.5f, 0.75f, 1, 0}},
      {"identical corners share a vertex", "f 1/1/1 2/2/1 3/3/1\nf 3/3/1 2/2/1 1/1/1\n",
       {0, 1, 2, 2, 1, 0},
       {0, 0, 0, 1, 0, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1},
       {0, 1, 1, 1, 1, 0}},
      {"one position with two normals gives two vertices", "f 1/1/1 2/2/1 3/3/1\nf 1/1/2 3/3/1 4/4/1\n",
       {0, 1, 2, 3, 2, 4},
       {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1},
       {0, 1, 1, 1, 1, 0, 0, 1, 0.5f, 0.75f}},
      {"the same corner in two shapes gives two vertices", "o first\nf 1/1/1 2/2/1 3/3/1\no second\nf 1/1/1 2/2/1 3/3/1\n",
       {0, 1, 2, 3, 4, 5},
       {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
       {0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0}},
      {"no faces", "", {}, {}, {}, {}},
      {"relative and signed indices as the file writes them", "f -4/-4/-2 -3/-3/-2 +3/003/+1\n",
       {0, 1, 2},
       {0, 0, 0, 1, 0, 0, 1, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1},
       {0, 1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    const ModelFile file(SQUARE + c.faces);
    testing::internal::CaptureStdout();
    const BaxGeometryData geometry = baxLoadModelGeometry(file.path);
    EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()), file.log()) << c.name;
    EXPECT_EQ(geometry.indices, c.indices) << c.name;
    EXPECT_EQ(flat(geometry.positions), c.positions) << c.name;
    EXPECT_EQ(flat(geometry.normals), c.normals) << c.name;
    EXPECT_EQ(flat(geometry.textureCoordinates), c.textureCoordinates) << c.name;
  }
}

TEST(ModelGeometry, ReadsTheWholeFileByteForByte) {
  const std::string contents = SQUARE + "# no newline at the end\r\n\tf 1/1/1 2/2/1 3/3/1";
  const ModelFile file(contents);
  testing::internal::CaptureStdout();
  EXPECT_EQ(loadModelFromFile(file.path), contents);
  EXPECT_EQ(withoutLineNumbers(testing::internal::GetCapturedStdout()), file.log());
}

TEST(ModelGeometry, AFileThatDoesNotOpenOrReadIsFatal) {
  const std::string missing = uniqueTempPath("no-such-model.obj");
  const std::string folder = uniqueTempPath("model-folder.obj");
  std::filesystem::create_directories(folder);
  // A regular file whose first read fails with EIO.
  const std::string failingRead = "/proc/self/mem";
  for (const std::string& path : {missing, folder, failingRead}) {
    expectFrameworkFatal([&] { baxLoadModelGeometry(path); }, "Unable to load file[" + path + "].");
    expectFrameworkFatal([&] { loadModelFromFile(path); }, "Unable to load file[" + path + "].");
  }
  std::filesystem::remove(folder);
}

TEST(ModelGeometry, FilesItCannotUseAreFatalAndNameTheFile) {
  struct Case {
    const char* faces;
    std::string warning;
    std::string error;
  };
  const Case cases[] = {
      {"f 0/1/1 1/1/1 2/1/1\n", "", "Failed parse `f' line(e.g. zero value for face index. line 11.)\n"},
      {"f 1/1 2/2 3/3\n", "", "a face corner has no normal index"},
      {"f 1//1 2//1 3//1\n", "", "a face corner has no texture coordinate index"},
      // Indices out of range are refused from the text, before the library reads it (and warns).
      {"f 1/1/1 2/2/1 9/3/1\n", "", "a face corner's position index 9 is out of range: the file has 4 positions"},
      {"f 1/1/1 2/2/3 3/3/1\n", "", "a face corner's normal index 3 is out of range: the file has 2 normals"},
      {"f 1/7/1 2/2/1 3/3/1\n", "",
       "a face corner's texture coordinate index 7 is out of range: the file has 4 texture coordinates"},
      // The library wraps what does not fit its int: 4294967297 reads as 1, 2147483648 as negative,
      // 4294967296 as 0 and -4294967295 as 1.
      {"f 4294967297/1/1 2/2/1 3/3/1\n", "",
       "a face corner's position index 4294967297 is out of range: the file has 4 positions"},
      {"f 2147483648/1/1 2/2/1 3/3/1\n", "",
       "a face corner's position index 2147483648 is out of range: the file has 4 positions"},
      {"f 1/1/1 2/2/1 3/3/4294967296\n", "",
       "a face corner's normal index 4294967296 is out of range: the file has 2 normals"},
      {"f 1/-4294967295/1 2/2/1 3/3/1\n", "",
       "a face corner's texture coordinate index -4294967295 is out of range: the file has 4 texture coordinates "
       "before line 11"},
      // A relative index before the first attribute, which the library took for an absent one.
      {"f -5/-1/-1 -4/-2/-1 -3/-3/-1\n", "",
       "a face corner's position index -5 is out of range: the file has 4 positions before line 11"},
      // Counted from the face's own line: the position given after it is not there yet.
      {"f -1/1/1 2/2/1 -5/3/1\nv 9 9 9\n", "",
       "a face corner's position index -5 is out of range: the file has 4 positions before line 11"},
  };
  for (const Case& c : cases) {
    const ModelFile file(SQUARE + c.faces);
    expectFrameworkFatal([&] { baxLoadModelGeometry(file.path); },
                         "Failed attempt to load model in OBJ format from [" + file.path + "]. Warning[" + c.warning +
                             "], Error[" + c.error + "]",
                         file.log());
  }
}

// The corner check both OBJ readers make on the library's corners. An index past its list cannot
// come from a file (the text check refuses it first): the check still guards the arrays.
TEST(ObjCornerFaults, AnAbsentIndexOrOnePastItsListInTheOrderPositionTextureCoordinateNormal) {
  struct Case {
    int position, textureCoordinate, normal;
    std::string fault;  // "" for none
  };
  const ObjAttributeCounts counts = {4, 4, 2};
  const Case cases[] = {
      {0, 0, 0, ""},
      {3, 3, 1, ""},
      {-1, -1, -1, "a face corner has no position index"},
      {0, -1, -1, "a face corner has no texture coordinate index"},
      {0, 0, -1, "a face corner has no normal index"},
      {4, -1, 0, "a face corner's position index 5 is out of range: the file has 4 positions"},
      {0, 4, 2, "a face corner's texture coordinate index 5 is out of range: the file has 4 texture coordinates"},
      {0, 0, 2, "a face corner's normal index 3 is out of range: the file has 2 normals"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> fault = findObjCornerFault(c.position, c.textureCoordinate, c.normal, counts);
    EXPECT_EQ(fault.value_or(""), c.fault) << c.position << "/" << c.textureCoordinate << "/" << c.normal;
  }
}

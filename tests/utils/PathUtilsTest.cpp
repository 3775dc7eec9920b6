/*
 * Checks zorFindFileInParentDir's upward search from a build folder, then the shader and texture
 * lookups against the repository itself. Each AssetSearch test starts from the tree SetUp makes: a
 * top folder P holding an empty build folder and a CMakeLists.txt marker, inside a fresh temporary
 * folder that TearDown removes whole. Cases that end the program run in a child process through
 * runInChild. Their report lines are compared after withoutLineNumbers masks the line numbers.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "PathUtils.h"
#include "ReportText.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// P/CMakeLists.txt marks the top; the "executable" lives in P/build.
class AssetSearch : public testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. P sits one
  // level below the temporary folder so that tests can place files above the marker and still have
  // them cleaned up.
  void SetUp() override {
    char pattern[] = "/tmp/zor-assets-XXXXXX";
    top = fs::path(mkdtemp(pattern)) / "P";
    fs::create_directories(top / "build");
    touch(top / "CMakeLists.txt");
  }
  // Removing the parent rather than top also clears files put above P, such as above.ini.
  void TearDown() override { fs::remove_all(top.parent_path()); }

  // Parent folders are made first so that a nested asset path needs one call. The single byte
  // makes the file exist as a regular file.
  static void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  // The candidate list is thrown away; the tests look only at the returned path.
  std::string find(const fs::path& dir, const std::string& name) {
    std::vector<std::string> found;
    return zorFindFileInParentDir(dir, name, found);
  }

  fs::path top;
};

}  // namespace

TEST_F(AssetSearch, FindsTheAssetInTheMarkedFolder) {
  touch(top / "assets/settings/window.ini");
  // The asset sits in P, not in build, so the climb has to go up one folder from build and find it
  // beside the marker.
  EXPECT_EQ(find(top / "build", "assets/settings/window.ini"), (top / "assets/settings/window.ini").string());
}

TEST_F(AssetSearch, MissingAssetAndAssetAboveTheMarkerAreNotFound) {
  // above.ini lies one folder above the marker's folder, so finding nothing shows that the climb
  // ended at P.
  touch(top.parent_path() / "assets/above.ini");
  EXPECT_EQ(find(top / "build", "assets/above.ini"), "");
  EXPECT_EQ(find(top / "build", "assets/none.ini"), "");
}

TEST_F(AssetSearch, WithoutMarkerTheClimbSearchesTheRoot) {
  // With the marker gone nothing ends the climb early, so it reaches / and finds etc/passwd there.
  fs::remove(top / "CMakeLists.txt");
  EXPECT_EQ(find(top / "build", "etc/passwd"), "/etc/passwd");
}

TEST_F(AssetSearch, SameNameInTwoFoldersIsReportedAndFatal) {
  touch(top / "build/assets/x.ini");
  touch(top / "assets/x.ini");
  // The climb meets assets/x.ini in build and again in P. It reports both, the lower folder first,
  // and then ends the program, which is why the search runs in a child.
  const ChildResult child = runInChild([this] { find(top / "build", "assets/x.ini"); });
  EXPECT_EQ(child.status, STATUS_ABORTED);
  // Every report line ends with the source file and the masked line number.
  const std::string tail = " (in PathUtils.cpp at line #N)\n";
  EXPECT_EQ(withoutLineNumbers(child.out),
            "WARNING: Ambiguous asset file path: 'assets/x.ini'" + tail +
                "WARNING: Found this path at multiple locations. Don't know which one shall be used. "
                "Candidates are:" + tail +
                "LOG:       - " + (top / "build/assets/x.ini").string() + tail +
                "LOG:       - " + (top / "assets/x.ini").string() + tail +
                "ERROR:   Remove all duplicates to fix this!" + tail);
  // The child's error stream carries the text of the error that ended it.
  EXPECT_THAT(child.err, HasSubstr("what():  Remove all duplicates to fix this!"));
}

TEST_F(AssetSearch, FolderWithTrailingSlashIsNotASecondFolder) {
  touch(top / "build/assets/x.ini");
  // build/ with its trailing slash must count as the same folder as build, or the one file would
  // be met twice and reported as ambiguous.
  EXPECT_EQ(find(top.string() + "/build/", "assets/x.ini"), (top / "build/assets/x.ini").string());
}

TEST_F(AssetSearch, AbsoluteNameIsUsedAsItIsWhenItExists) {
  touch(top / "elsewhere/x.ini");
  const std::string absolute = (top / "elsewhere/x.ini").string();
  // An absolute name that exists comes back unchanged; one that does not exist gives "".
  EXPECT_EQ(find(top / "build", absolute), absolute);
  EXPECT_EQ(find(top / "build", (top / "elsewhere/none.ini").string()), "");
}

TEST_F(AssetSearch, AFolderCarryingTheNameIsNoHit) {
  struct Case {
    const char* what;
    std::vector<fs::path> folders;
    std::vector<fs::path> files;
    std::string name;
    std::string hit;  // relative to top, "" for none
  };
  const Case cases[] = {
      {"a folder alone", {"assets/x.ini"}, {}, "assets/x.ini", ""},
      {"a folder below, the file above", {"build/assets/x.ini"}, {"assets/x.ini"}, "assets/x.ini", "assets/x.ini"},
      {"the file below, a folder above", {"assets/x.ini"}, {"build/assets/x.ini"}, "assets/x.ini",
       "build/assets/x.ini"},
      // "" joins to each folder of the climb itself.
      {"the empty name", {"assets"}, {}, "", ""},
      {"a folder the game has", {"assets"}, {}, "assets", ""},
      {"a folder named as the marker does not end the climb", {"build/CMakeLists.txt"}, {"assets/x.ini"},
       "assets/x.ini", "assets/x.ini"},
  };
  // Each case rebuilds assets and build from nothing, so no case sees what an earlier one made.
  // The marker in P stays.
  for (const Case& c : cases) {
    fs::remove_all(top / "assets");
    fs::remove_all(top / "build");
    fs::create_directories(top / "build");
    for (const fs::path& folder : c.folders) {
      fs::create_directories(top / folder);
    }
    for (const fs::path& file : c.files) {
      touch(top / file);
    }
    // For example, hit "build/assets/x.ini" expects top/build/assets/x.ini, and an empty hit
    // expects "".
    EXPECT_EQ(find(top / "build", c.name), c.hit.empty() ? "" : (top / c.hit).string()) << c.what;
  }
  fs::create_directories(top / "elsewhere");
  // An absolute name that names a folder is no hit either.
  EXPECT_EQ(find(top / "build", (top / "elsewhere").string()), "") << "an absolute folder";
}

TEST(ShaderFileSearch, StandardSearchStopsAtTheRepositoryRoot) {
  // This runs against the real repository. The hit has to be a CMakeLists.txt whose folder also
  // holds src/PathUtils.cpp.
  const fs::path hit = zorFindShaderFile("CMakeLists.txt");
  EXPECT_EQ(hit.filename(), "CMakeLists.txt");
  EXPECT_TRUE(fs::exists(hit.parent_path() / "src/PathUtils.cpp")) << hit;
  EXPECT_EQ(zorLoadShaderFilePath("CMakeLists.txt"), hit.string());
  // /proc/self/exe is the Linux link to the running executable, so its folder is the expected
  // executable directory.
  EXPECT_EQ(zorGetExecutableDir(), fs::read_symlink("/proc/self/exe").parent_path());
}

TEST(ShaderFileSearch, AMissingShaderOrTextureIsFatal) {
  struct Case {
    std::string (*find)(const std::string&);
    std::string name;
    std::string message;
  };
  // The repository's assets/shaders and assets/textures are folders.
  const Case cases[] = {
      {zorFindShaderFile, "assets/shaders/none.vert", "Could not find shader file: assets/shaders/none.vert"},
      {zorFindShaderFile, "assets/shaders", "Could not find shader file: assets/shaders"},
      {zorFindTextureFile, "assets/textures/none.dds", "Could not find texture file: assets/textures/none.dds"},
      {zorFindTextureFile, "assets/textures", "Could not find texture file: assets/textures"},
  };
  for (const Case& c : cases) {
    // A miss ends the program, so each case runs in a child. The folder cases show that a folder
    // with the wanted name is still a miss.
    const ChildResult child = runInChild([&c] { c.find(c.name); });
    EXPECT_EQ(child.status, STATUS_ABORTED) << c.name;
    EXPECT_EQ(withoutLineNumbers(child.out), "ERROR:   " + c.message + " (in PathUtils.cpp at line #N)\n");
  }
}

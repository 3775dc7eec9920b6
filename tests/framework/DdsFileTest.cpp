// The DDS reader over the committed fixtures (tests/fixtures/dds/README.md says what each one is):
// the parser's answers, that no prefix of a file is taken for a whole one (run under
// AddressSanitizer, which sees any read past the bytes given), and the framework's queries with
// their fatal errors in the order empty, level, format.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DdsFile.h"
#include "FrameworkFatalError.h"
#include "VulkanTressel.h"

namespace {

// A relative path, so the tests must run from the directory that holds tests/; every fixture name
// below is appended to it.
const std::string FIXTURES = "tests/fixtures/dds/";

// A file that does not open only records a failure and returns an empty vector, so the caller goes
// on and fails on the parsed status instead. The extra parentheses around the first iterator keep
// the line from being read as a function declaration.
std::vector<uint8_t> fixtureBytes(const std::string& name) {
  std::ifstream file(FIXTURES + name, std::ios::binary);
  EXPECT_TRUE(file.is_open()) << name;
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The fixtures' payload: level L is the low byte of each xorshift32 step, seeded 0x9E3779B9 * (L + 1).
std::vector<uint8_t> payload(uint32_t level, std::size_t count) {
  // The seed depends on the level, so each level gets its own byte stream and bytes read from
  // another level's offset do not match; the same level always yields the same bytes.
  uint32_t state = 0x9E3779B9u * (level + 1);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return bytes;
}

struct Level {
  uint32_t width;
  uint32_t height;
  std::size_t size;  // 0 where the format is not accepted
};

// The defaults describe a rejected file, Malformed with no format and no levels, so MALFORMED
// below is just a default Expected.
struct Expected {
  DdsStatus status = DdsStatus::Malformed;
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::vector<Level> levels;
};

constexpr VkFormat BC1_RGB = VK_FORMAT_BC1_RGB_SRGB_BLOCK;
constexpr VkFormat BC1_RGBA = VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
constexpr VkFormat BC2 = VK_FORMAT_BC2_SRGB_BLOCK;
constexpr VkFormat BC3 = VK_FORMAT_BC3_SRGB_BLOCK;

// BC1 stores each 4x4 block in 8 bytes and BC2/BC3 in 16, and a partial block still takes a whole
// one. Level 0 of 16x8 is 4x2 = 8 blocks, so 64 bytes for BC1 and 128 for BC2/BC3, and from 4x2
// down each level is a single block.
const std::vector<Level> BC1_16X8 = {{16, 8, 64}, {8, 4, 16}, {4, 2, 8}, {2, 1, 8}, {1, 1, 8}};
const std::vector<Level> BC23_16X8 = {{16, 8, 128}, {8, 4, 32}, {4, 2, 16}, {2, 1, 16}, {1, 1, 16}};
// Rejected formats still report one extent per level, halving 8x8 down to 1x1, but no byte size.
const std::vector<Level> UNSUPPORTED_8X8 = {{8, 8, 0}, {4, 4, 0}, {2, 2, 0}, {1, 1, 0}};
const Expected MALFORMED = {};

Expected accepted(VkFormat format, std::vector<Level> levels) { return {DdsStatus::Accepted, format, levels}; }

// Every file of the fixture folder, with the reader's answer.
const std::map<std::string, Expected> FIXTURE_ANSWERS = {
    {"bc1_rgb_16x8.dds", accepted(BC1_RGB, BC1_16X8)},
    {"bc1_rgba_16x8.dds", accepted(BC1_RGBA, BC1_16X8)},
    {"bc2_dxt2_16x8.dds", accepted(BC2, BC23_16X8)},
    {"bc2_dxt3_16x8.dds", accepted(BC2, BC23_16X8)},
    {"bc3_dxt4_16x8.dds", accepted(BC3, BC23_16X8)},
    {"bc3_dxt5_16x8.dds", accepted(BC3, BC23_16X8)},
    {"dx10_dxgi71_16x8.dds", accepted(BC1_RGBA, BC1_16X8)},
    {"dx10_dxgi72_16x8.dds", accepted(BC1_RGBA, BC1_16X8)},
    {"dx10_dxgi74_16x8.dds", accepted(BC2, BC23_16X8)},
    {"dx10_dxgi75_16x8.dds", accepted(BC2, BC23_16X8)},
    {"dx10_dxgi77_16x8.dds", accepted(BC3, BC23_16X8)},
    {"dx10_dxgi78_16x8.dds", accepted(BC3, BC23_16X8)},
    {"bc1_rgb_13x7.dds", accepted(BC1_RGB, {{13, 7, 64}, {6, 3, 16}, {3, 1, 8}, {1, 1, 8}})},
    {"bc3_dxt5_100x60.dds", accepted(BC3, {{100, 60, 6000},
                                           {50, 30, 1664},
                                           {25, 15, 448},
                                           {12, 7, 96},
                                           {6, 3, 32},
                                           {3, 1, 16},
                                           {1, 1, 16}})},
    {"bc1_rgb_256x128.dds", accepted(BC1_RGB, {{256, 128, 16384},
                                               {128, 64, 4096},
                                               {64, 32, 1024},
                                               {32, 16, 256},
                                               {16, 8, 64},
                                               {8, 4, 16},
                                               {4, 2, 8},
                                               {2, 1, 8},
                                               {1, 1, 8}})},
    {"bc1_rgb_8x8_one_level.dds", accepted(BC1_RGB, {{8, 8, 32}})},
    {"bc1_rgb_16384x1.dds", accepted(BC1_RGB, {{16384, 1, 32768}})},
    {"bc1_rgb_1x16384.dds", accepted(BC1_RGB, {{1, 16384, 32768}})},
    {"bc1_rgb_8x8_mip_count_0.dds", accepted(BC1_RGB, {{8, 8, 32}})},
    {"rgba8_8x8.dds", {DdsStatus::Unsupported, VK_FORMAT_UNDEFINED, UNSUPPORTED_8X8}},
    {"dx10_bc7_8x8.dds", {DdsStatus::Unsupported, VK_FORMAT_UNDEFINED, UNSUPPORTED_8X8}},
    {"bc4_ati1_8x8.dds", {DdsStatus::Unsupported, VK_FORMAT_UNDEFINED, UNSUPPORTED_8X8}},
    {"empty.dds", MALFORMED},
    {"magic_only.dds", MALFORMED},
    {"short_header.dds", MALFORMED},
    {"short_dx10_header.dds", MALFORMED},
    {"bad_magic.dds", MALFORMED},
    {"bad_header_size.dds", MALFORMED},
    {"bad_pixel_format_size.dds", MALFORMED},
    {"zero_width.dds", MALFORMED},
    {"zero_height.dds", MALFORMED},
    {"width_16385.dds", MALFORMED},
    {"height_16385.dds", MALFORMED},
    {"too_many_levels_8x4.dds", MALFORMED},
    {"mip_count_4294967295_8x4.dds", MALFORMED},
    {"cube_8x8.dds", MALFORMED},
    {"volume_8x8x2.dds", MALFORMED},
    {"header_only_16x8.dds", MALFORMED},
    {"truncated_16x8.dds", MALFORMED},
    {"huge_16384x16384_no_data.dds", MALFORMED},
    {"dx10_cube_8x8.dds", MALFORMED},
    {"dx10_array_8x8.dds", MALFORMED},
    {"dx10_array_size_0_8x8.dds", MALFORMED},
    {"dx10_texture3d_8x8.dds", MALFORMED},
    {"dx10_texture1d_8x8.dds", MALFORMED},
};

// The parser gets a copy of exactly the bytes it may read, so that AddressSanitizer sees a read past them.
DdsTexture parsePrefix(const std::vector<uint8_t>& bytes, std::size_t length) {
  // length may not exceed bytes.size(); the cast turns the unsigned length into the iterator's
  // signed distance type.
  const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  return parseDds(prefix.data(), prefix.size());
}

}  // namespace

// The folder is listed from disk, so a fixture added without an entry in FIXTURE_ANSWERS fails
// here, and README.md is the one file allowed to have none. An entry whose file is gone fails in
// the next test, where fixtureBytes cannot open it.
TEST(DdsParser, EveryFixtureFileHasAnAnswer) {
  std::vector<std::string> unanswered;
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES)) {
    const std::string name = entry.path().filename().string();
    if (name != "README.md" && FIXTURE_ANSWERS.count(name) == 0) {
      unanswered.push_back(name);
    }
  }
  EXPECT_EQ(unanswered, std::vector<std::string>{});
}

TEST(DdsParser, AnswersEveryFixtureWithItsFormatLevelsAndLevelBytes) {
  // The whole file is parsed here. Example of the halving rule: 100x60 under BC3 goes 100x60,
  // 50x30, 25x15, 12x7 and on down to 1x1, seven levels, and 50x30 is 13x8 blocks of 16 bytes =
  // 1664.
  for (const auto& [name, expected] : FIXTURE_ANSWERS) {
    const std::vector<uint8_t> bytes = fixtureBytes(name);
    const DdsTexture texture = parsePrefix(bytes, bytes.size());
    EXPECT_EQ(texture.status, expected.status) << name;
    EXPECT_EQ(texture.format, expected.format) << name;
    // ASSERT stops the test on a count mismatch, so the loop below never indexes past
    // texture.levels.
    ASSERT_EQ(texture.levels.size(), expected.levels.size()) << name;
    for (uint32_t level = 0; level < expected.levels.size(); ++level) {
      const DdsLevel& found = texture.levels[level];
      const Level& want = expected.levels[level];
      EXPECT_EQ(found.width, want.width) << name << " level " << level;
      EXPECT_EQ(found.height, want.height) << name << " level " << level;
      ASSERT_EQ(found.size, want.size) << name << " level " << level;
      // Bytes are compared only for accepted formats, and the offset range is asserted first so
      // the slice below stays inside the file.
      if (want.size > 0) {
        ASSERT_LE(found.offset + found.size, bytes.size()) << name << " level " << level;
        const std::vector<uint8_t> stored(bytes.begin() + static_cast<std::ptrdiff_t>(found.offset),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(found.offset + found.size));
        // The level index picks the payload's seed, so this catches both a wrong offset and levels
        // returned out of order.
        EXPECT_EQ(stored, payload(level, want.size)) << name << " level " << level;
      }
    }
  }
}

// Every strict prefix, from zero bytes up to one short of the whole file, is parsed from its own
// exact-size copy. An accepted file cut anywhere must come back Malformed, while a file that was
// never accepted may come back Malformed or Unsupported but never Accepted.
TEST(DdsParser, NoShorterPrefixOfAFixtureIsAcceptedAndNoneIsReadPastItsEnd) {
  for (const auto& [name, expected] : FIXTURE_ANSWERS) {
    const std::vector<uint8_t> bytes = fixtureBytes(name);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      const DdsStatus status = parsePrefix(bytes, length).status;
      if (expected.status == DdsStatus::Accepted) {
        ASSERT_EQ(status, DdsStatus::Malformed) << name << " cut to " << length << " bytes";
      } else {
        ASSERT_NE(status, DdsStatus::Accepted) << name << " cut to " << length << " bytes";
      }
    }
  }
}

// Sixteen filler bytes after the fifth level still leave the file accepted with five levels, so
// the parser needs enough bytes rather than an exact length.
TEST(DdsParser, TakesBytesAfterTheLastLevel) {
  std::vector<uint8_t> bytes = fixtureBytes("bc1_rgb_16x8.dds");
  bytes.resize(bytes.size() + 16, 0xAB);
  const DdsTexture texture = parsePrefix(bytes, bytes.size());
  EXPECT_EQ(texture.status, DdsStatus::Accepted);
  EXPECT_EQ(texture.levels.size(), 5u);
}

TEST(DdsQueries, ReportTheSrgbFormatAndTheExtentOfEachLevel) {
  struct Case {
    const char* file;
    uint32_t level;
    BaxDdsImageInfo info;
  };
  // Each case names a file, a level and the expected format and extent; for bc3_dxt5_100x60.dds,
  // level 3 is 100 -> 50 -> 25 -> 12 wide and 60 -> 30 -> 15 -> 7 high.
  const Case cases[] = {
      {"bc1_rgba_16x8.dds", 0, {BC1_RGBA, 16, 8}},          {"bc3_dxt5_16x8.dds", 2, {BC3, 4, 2}},
      {"dx10_dxgi78_16x8.dds", 4, {BC3, 1, 1}},             {"bc2_dxt3_16x8.dds", 1, {BC2, 8, 4}},
      {"bc1_rgb_256x128.dds", 0, {BC1_RGB, 256, 128}},      {"bc1_rgb_256x128.dds", 1, {BC1_RGB, 128, 64}},
      {"bc1_rgb_256x128.dds", 8, {BC1_RGB, 1, 1}},          {"bc3_dxt5_100x60.dds", 3, {BC3, 12, 7}},
      {"bc1_rgb_8x8_mip_count_0.dds", 0, {BC1_RGB, 8, 8}},
  };
  for (const Case& c : cases) {
    // These queries read the file from its path rather than from bytes handed in.
    const BaxDdsImageInfo info = baxGetDdsImageLevelInfo((FIXTURES + c.file).c_str(), c.level);
    EXPECT_EQ(info.format, c.info.format) << c.file << " level " << c.level;
    EXPECT_EQ(info.width, c.info.width) << c.file << " level " << c.level;
    EXPECT_EQ(info.height, c.info.height) << c.file << " level " << c.level;
  }
  // The answer matches the full 100x60 extent of level 0.
  const BaxDdsImageInfo first = baxGetDdsImageInfo((FIXTURES + "bc3_dxt5_100x60.dds").c_str());
  EXPECT_EQ(first.format, BC3);
  EXPECT_EQ(first.width, 100u);
  EXPECT_EQ(first.height, 60u);
}

namespace {

// The expected texts of the fatal errors the queries raise, one for each kind: a file that cannot
// be loaded, an absent level and an unsupported format.
std::string unreadable(const std::string& path) { return "Unable to load DDS image file from path[" + path + "]"; }
std::string missingLevel(uint32_t level, const std::string& path) {
  return "The specificed level[" + std::to_string(level) + "] is not available in the DDS image file at path[" + path +
         "]. Your are probably trying to load a level > 0 from a file which does not contain mipmap levels.";
}
std::string unsupported(const std::string& path) {
  return "Unable to load DDS image file [" + path + "] due to an unsupported format.";
}

struct QueryFatalCase {
  const char* name;
  std::string file;
  uint32_t level;
  std::string message;
};

// Makes gtest print the case's name for a parameter in place of a byte dump of the struct.
void PrintTo(const QueryFatalCase& c, std::ostream* out) { *out << c.name; }

const std::string MISSING_PATH = FIXTURES + "no_such_file.dds";
// A folder opens as an input stream and gives its size as 2^63 - 1.
const std::string FOLDER_PATH = FIXTURES;
const std::string EMPTY_PATH = FIXTURES + "empty.dds";
// A regular file whose first read fails with EIO.
const std::string FAILING_READ_PATH = "/proc/self/mem";
// The fixture's header declares 16384x16384 but the file carries no level data.
const std::string HUGE_PATH = FIXTURES + "huge_16384x16384_no_data.dds";
const std::string TRUNCATED_PATH = FIXTURES + "truncated_16x8.dds";
const std::string ONE_LEVEL_PATH = FIXTURES + "bc1_rgb_8x8_one_level.dds";
const std::string NINE_LEVELS_PATH = FIXTURES + "bc1_rgb_256x128.dds";
const std::string RGBA8_PATH = FIXTURES + "rgba8_8x8.dds";
const std::string BC7_PATH = FIXTURES + "dx10_bc7_8x8.dds";

}  // namespace

class DdsQueryFatal : public testing::TestWithParam<QueryFatalCase> {};

// Each case runs the level query and expects it to end the program with exactly its message.
TEST_P(DdsQueryFatal, EndsTheProgramWithItsMessage) {
  const QueryFatalCase& c = GetParam();
  expectFrameworkFatal([&] { baxGetDdsImageLevelInfo(c.file.c_str(), c.level); }, c.message);
}

// The cases show the order of the checks. A file that cannot be read or parsed fails first even
// when asking for level 99. An absent level fails before the format is looked at, as with level 4
// of the four-level RGBA8 file. Only then does an unsupported format fail, at any level the file
// has.
INSTANTIATE_TEST_SUITE_P(
    Files, DdsQueryFatal,
    testing::Values(QueryFatalCase{"Missing", MISSING_PATH, 0, unreadable(MISSING_PATH)},
                    QueryFatalCase{"Folder", FOLDER_PATH, 0, unreadable(FOLDER_PATH)},
                    QueryFatalCase{"Empty", EMPTY_PATH, 0, unreadable(EMPTY_PATH)},
                    QueryFatalCase{"FailingRead", FAILING_READ_PATH, 0, unreadable(FAILING_READ_PATH)},
                    QueryFatalCase{"HugeWithoutData", HUGE_PATH, 0, unreadable(HUGE_PATH)},
                    QueryFatalCase{"Truncated", TRUNCATED_PATH, 0, unreadable(TRUNCATED_PATH)},
                    QueryFatalCase{"MalformedBeforeLevel", TRUNCATED_PATH, 99, unreadable(TRUNCATED_PATH)},
                    QueryFatalCase{"SecondLevelOfOne", ONE_LEVEL_PATH, 1, missingLevel(1, ONE_LEVEL_PATH)},
                    QueryFatalCase{"TenthLevelOfNine", NINE_LEVELS_PATH, 9, missingLevel(9, NINE_LEVELS_PATH)},
                    QueryFatalCase{"UncompressedFirstLevel", RGBA8_PATH, 0, unsupported(RGBA8_PATH)},
                    QueryFatalCase{"UncompressedLastLevel", RGBA8_PATH, 3, unsupported(RGBA8_PATH)},
                    QueryFatalCase{"LevelBeforeFormat", RGBA8_PATH, 4, missingLevel(4, RGBA8_PATH)},
                    QueryFatalCase{"Bc7", BC7_PATH, 0, unsupported(BC7_PATH)}),
    [](const testing::TestParamInfo<QueryFatalCase>& info) { return info.param.name; });

// A path that cannot be opened, whether missing or a folder, fails with its own message, and no
// loading log line is expected before it.
TEST(DdsBufferLoaders, StopBeforeTheLogWhenThePathDoesNotOpen) {
  for (const std::string& path : {MISSING_PATH, FOLDER_PATH}) {
    expectFrameworkFatal([&] { baxLoadDdsImageLevelIntoHostCoherentBuffer(path.c_str(), 0); },
                         "Unable to load file[" + path + "].");
  }
}

// Each call here is expected to print the loading log line and then fail: on level 5 of a
// five-level file, on face 1 of a single-face file, and with NOT_INITIALIZED once the file and
// face pass.
TEST(DdsBufferLoaders, CheckTheFileAndTheFaceBeforeTheFramework) {
  const std::string path = FIXTURES + "bc1_rgb_16x8.dds";
  const std::string log = reportLine("LOG:     ", "Loading DDS image file from path[" + path + "]...", FRAMEWORK_FILE);
  expectFrameworkFatal([&] { baxLoadDdsImageLevelIntoHostCoherentBuffer(path.c_str(), 5); }, missingLevel(5, path),
                       log);
  expectFrameworkFatal([&] { baxLoadDdsImageFaceLevelIntoHostCoherentBuffer(path.c_str(), 1, 0); },
                       "The specified face[1] is not available in the DDS image file at path[" + path +
                           "], which holds a single 2D face.",
                       log);
  expectFrameworkFatal([&] { baxLoadDdsImageIntoHostCoherentBuffer(path.c_str()); }, NOT_INITIALIZED, log);
  // A file that opens but does not read holds no bytes.
  expectFrameworkFatal(
      [] { baxLoadDdsImageIntoHostCoherentBuffer(FAILING_READ_PATH.c_str()); }, unreadable(FAILING_READ_PATH),
      reportLine("LOG:     ", "Loading DDS image file from path[" + FAILING_READ_PATH + "]...", FRAMEWORK_FILE));
}

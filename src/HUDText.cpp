/*
 * Reads the text description of a bitmap font once, at construction, and lays text out from it.
 * loadFntFile fills in the line height, the atlas size and one glyph per character. setText then
 * walks the text with a pen that moves right by each glyph's advance. At each line break the pen
 * moves down by the line height, and the finished line is shifted for the alignment. Each
 * character becomes a quad, and its texture coordinates are its atlas rectangle divided by the
 * atlas size.
 */
#include "HUDText.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "RegularFile.h"

namespace {

const std::string FONT_FOLDER = "assets/HUD/";
const std::string FONT_EXTENSION = ".fnt";
const std::string ATLAS_EXTENSION = ".dds";
constexpr float TEXT_SIZE_DIVISOR = 2000.0f;

const std::string COMMON_LINE_START = "common ";
const std::string CHAR_LINE_START = "char ";
constexpr const char* COMMON_LINE_FORMAT = "common lineHeight=%d base=%*f ascent=%*f descent=%*f scaleW=%d scaleH=%d";
constexpr const char* CHAR_LINE_FORMAT = "char id=%d x=%d y=%d width=%d height=%d xoffset=%f yoffset=%f xadvance=%f";

// Stands in for the mesh until the first layout.
HUDGeometryData placeholderMesh() {
  HUDGeometryData mesh;
  mesh.positions = {{0, 0}};
  mesh.indices = {0};
  mesh.textureCoordinates = {{0, 0}};
  return mesh;
}

bool startsWith(const std::string& line, const std::string& start) { return line.compare(0, start.size(), start) == 0; }

// An edge of a glyph's atlas rectangle: the sum of two font values, formed wide enough for any two.
float atlasEdge(int32_t start, int32_t extent) { return static_cast<float>(int64_t{start} + extent); }

float shiftForAlignment(TextAlignment alignment, float lineAdvance) {
  switch (alignment) {
    case TextAlignment::Right:
      return lineAdvance;
    case TextAlignment::Center:
      return lineAdvance * 0.5f;
    default:
      return 0.0f;
  }
}

}  // namespace

HUDText::HUDText(glm::vec2 position, std::string fontName, std::string text, glm::vec4 color, float textSize,
                 TextAlignment alignment, bool active)
    : HUDElement(position, fontName + ATLAS_EXTENSION, color, placeholderMesh(), active),
      textSize(textSize),
      alignment(alignment),
      fontName(std::move(fontName)) {
  // Must come before setText, which reads the glyphs, line height and atlas size loaded here.
  loadFntFile();
  setText(std::move(text));
}

void HUDText::loadFntFile() {
  const std::string path = FONT_FOLDER + fontName + FONT_EXTENSION;
  const std::optional<std::string> contents = readRegularFile(path);
  if (!contents) {
    throw std::runtime_error("Failed to open .fnt file: " + path);
  }
  std::istringstream file(*contents);
  std::string line;
  while (std::getline(file, line)) {
    if (startsWith(line, COMMON_LINE_START)) {
      // Skips base, ascent and descent. A field that sscanf cannot match, and every field after
      // it, keeps its previous value, which is 0 at first.
      std::sscanf(line.c_str(), COMMON_LINE_FORMAT, &lineHeight, &scaleW, &scaleH);
    } else if (startsWith(line, CHAR_LINE_START)) {
      // Zeroed, so any field that a short char line leaves unread stays 0.
      Glyph glyph{};
      std::sscanf(line.c_str(), CHAR_LINE_FORMAT, &glyph.id, &glyph.x, &glyph.y, &glyph.width, &glyph.height,
                  &glyph.xoffset, &glyph.yoffset, &glyph.xadvance);
      // emplace keeps the first glyph for each char value; a later line with the same key is
      // ignored.
      glyphs.emplace(static_cast<char>(glyph.id), glyph);
    }
  }
  // The texture coordinates divide by the atlas size.
  if (scaleW <= 0 || scaleH <= 0) {
    throw std::runtime_error("The .fnt file " + path + " gives no atlas size: its common line must set scaleW and " +
                             "scaleH (after lineHeight, base, ascent and descent)");
  }
}

void HUDText::setText(std::string newText) {
  text = newText;
  std::string lines = std::move(newText);
  // An empty text still yields one quad, that of the space.
  if (lines.empty()) {
    lines = " ";
  }
  // The final line break makes the alignment shift run for the last line too.
  if (lines.back() != '\n') {
    lines += '\n';
  }
  geomDataDirty = true;
  std::vector<glm::vec2>& positions = geometryData.positions;
  std::vector<uint32_t>& indices = geometryData.indices;
  std::vector<glm::vec2>& uvs = geometryData.textureCoordinates;
  positions.clear();
  indices.clear();
  uvs.clear();

  // Example: textSize 40 gives s = 0.02, so a glyph 30 pixels wide is 0.6 units wide.
  const float s = textSize / TEXT_SIZE_DIVISOR;
  const auto atlasWidth = static_cast<float>(scaleW);
  const auto atlasHeight = static_cast<float>(scaleH);
  float penX = 0.0f;
  float penY = 0.0f;
  std::size_t lineStart = 0;
  for (char c : lines) {
    if (c == '\n') {
      penY += static_cast<float>(lineHeight) * s;
      // penX now holds the line's total advance. Right moves the line left by all of it, so the
      // line ends at the position, and Center moves it by half. A centred advance of 3 runs from
      // -1.5 to 1.5.
      const float shift = shiftForAlignment(alignment, penX);
      for (std::size_t corner = lineStart; corner < positions.size(); ++corner) {
        positions[corner].x -= shift;
      }
      lineStart = positions.size();
      penX = 0.0f;
      continue;
    }
    // A character the font lacks becomes an all-zero glyph: an empty quad that does not advance.
    const Glyph& g = glyphs[c];
    const float x0 = g.xoffset * s + penX;
    const float y0 = g.yoffset * s + penY;
    const float w = static_cast<float>(g.width) * s;
    const float h = static_cast<float>(g.height) * s;
    const auto b = static_cast<uint32_t>(positions.size());
    // Top-left, bottom-left, top-right, bottom-right with y downwards: the corner order that the
    // indices below assume.
    positions.insert(positions.end(), {{x0, y0}, {x0, y0 + h}, {x0 + w, y0}, {x0 + w, y0 + h}});
    indices.insert(indices.begin(), {b, b + 1, b + 2, b + 1, b + 2, b + 3});
    const auto left = static_cast<float>(g.x) / atlasWidth;
    // Example: x 64 and width 32 in an atlas 256 pixels wide give u from 0.25 to 0.375.
    const auto right = atlasEdge(g.x, g.width) / atlasWidth;
    const auto top = static_cast<float>(g.y) / atlasHeight;
    const auto bottom = atlasEdge(g.y, g.height) / atlasHeight;
    uvs.insert(uvs.end(), {{left, top}, {left, bottom}, {right, top}, {right, bottom}});
    // The pen moves by the advance rather than the width, so glyphs may overlap or leave gaps.
    penX += g.xadvance * s;
  }
}

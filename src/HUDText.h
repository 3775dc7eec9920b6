#pragma once

// HUD text laid out from a bitmap font: one textured quad per character.

#include <cstdint>
#include <string>
#include <unordered_map>

#include <glm/glm.hpp>

#include "HUDElement.h"

// Where the element's position lies on each line; any other value lays out as Left.
enum class TextAlignment : int32_t {
  Left = 0,
  Right = 1,
  Center = 2,
};

// One character of the font, named after the keys of the font file: its rectangle in the atlas
// (pixels) and its placement relative to the pen (font pixels).
struct Glyph {
  int32_t id;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  float xoffset;
  float yoffset;
  float xadvance;
};

class HUDText : public HUDElement {
 public:
  // Reads "assets/HUD/<fontName>.fnt" (relative to the working directory); the element samples
  // "<fontName>.dds". Throws std::runtime_error for a font that cannot be opened or has no atlas size.
  HUDText(glm::vec2 position, std::string fontName, std::string text, glm::vec4 color, float textSize,
          TextAlignment alignment, bool active);

  // Rebuilds the mesh: four corners per character other than a line break, the quads indexed in
  // reverse order of the characters.
  void setText(std::string text);
  // As last given, before the layout's own changes.
  const std::string& getText() const { return text; }

 private:
  void loadFntFile();

  // Every font metric is multiplied by textSize / 2000.
  float textSize;
  TextAlignment alignment;
  std::string fontName;
  std::string text;
  int32_t scaleW = 0;
  int32_t scaleH = 0;
  int32_t lineHeight = 0;
  std::unordered_map<char, Glyph> glyphs;
};

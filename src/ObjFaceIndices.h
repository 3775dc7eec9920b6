#pragma once

// The face indices of an OBJ text as the file writes them, for both OBJ readers (the framework's,
// VulkanTressel, and the scene's, ObjectLoader). tinyobjloader parses every index into an int and
// wraps what does not fit (4294967297 reads as 1, 2147483648 as negative) and turns a relative index
// that reaches before the first attribute into a negative one, which it also uses for "absent".
// So the readers check the text before the library reads it, and the library's corners after.

#include <cstddef>
#include <optional>
#include <string>

// How many positions, texture coordinates and normals the library read.
struct ObjAttributeCounts {
  std::size_t positions = 0;
  std::size_t textureCoordinates = 0;
  std::size_t normals = 0;
};

// The first face index of the text, in file order, that lies outside its attribute list as written:
// a positive one above the file's count, a negative (relative) one reaching before the first
// attribute given above its line. Nothing when every face index is in range. A zero index ends the
// check there: the library refuses it with a message of its own.
std::optional<std::string> findObjFaceIndexOutOfRange(const std::string& text);

// What makes one corner of the library's faces unusable: an index the library marks as absent (-1),
// or one past its attribute list (which the text check above has already refused). Checked in the
// order position, texture coordinate, normal; nothing when the corner can be used.
std::optional<std::string> findObjCornerFault(int positionIndex, int textureCoordinateIndex, int normalIndex,
                                              const ObjAttributeCounts& counts);

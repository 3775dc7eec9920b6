#pragma once

// Reads the scene's meshes from "assets/3d objects/<name>.obj", relative to the working directory.

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "Geometry.h"

// One vertex per distinct (position, normal, texture coordinate) corner, numbered in order of first
// appearance over the whole file. Throws std::runtime_error "Error in Object Loader: ..." and
// prints nothing.
GeometryData loadGeometryFromFile(std::string name);

// Appends consecutive triples (pairs) of `in` to `out`; the size of `in` is a multiple of 3 (2).
void readVec3List(std::vector<float>& in, std::vector<glm::vec3>& out);
void readVec2List(std::vector<float>& in, std::vector<glm::vec2>& out);

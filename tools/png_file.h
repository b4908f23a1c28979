#pragma once

#include <string>
#include <vector>

// Writes an 8-bit RGB image as PNG. rgb holds width * height pixels, top row
// first. The file appears under its name only once it is complete: it is
// written next to it under a temporary name and renamed. On failure returns
// false with a reason in error and leaves nothing behind.
bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
              std::string& error);

// Reads an 8-bit RGB or RGBA PNG into rgb (top row first, alpha dropped).
// False with a reason in error if the file cannot be read or has another
// format.
bool readPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb, std::string& error);

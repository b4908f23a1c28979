#pragma once

// 8-bit RGB pictures as PNG files, written whole or not at all, encoded
// with libdeflate and read back with libpng. Errors are "PATH: reason" in
// error.

#include <cstddef>
#include <string>
#include <vector>

#include "pixel_format.h"

class AtomicFile;

// Writes an 8-bit RGB image as PNG. rgb holds width * height pixels, top row
// first. The file appears under its name only once it is complete (see
// AtomicFile). On failure returns false with "PATH: reason" in error and
// leaves nothing behind.
bool writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb,
              std::string& error);

// Encodes an 8-bit RGB image as PNG into file, which must be created and is
// left uncommitted. topRow is the first pixel of the top row; stride is the
// distance in bytes from one row to the one below it (negative for an image
// stored bottom row first). May be called from several threads at once, each
// with its own file. False with "PATH: reason" in error.
bool encodePng(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
               std::string& error);
// The same from 4 bytes a pixel in format (the alpha byte is not stored):
// the file is the one the RGB pixels would give.
bool encodePng(AtomicFile& file, int width, int height, const unsigned char* topRow, std::ptrdiff_t stride,
               PixelFormat format, std::string& error);

// Reads an 8-bit RGB or RGBA PNG into rgb (top row first, alpha dropped).
// False with a reason in error if the file cannot be read or has another
// format.
bool readPng(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb, std::string& error);

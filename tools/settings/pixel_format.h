#pragma once

// The byte order of a drawn frame's pixels, 4 bytes each, as the GPU side
// stores them and so reads them back fastest: the outputs take either.

enum class PixelFormat {
    Rgba,
    Bgra,
};

constexpr int BytesPerPixel = 4;

// Where red and blue sit in a pixel; green is always byte 1.
constexpr int redByte(PixelFormat format) { return format == PixelFormat::Rgba ? 0 : 2; }
constexpr int blueByte(PixelFormat format) { return format == PixelFormat::Rgba ? 2 : 0; }

// PNG files as the tools write and read them.
#include "png_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

namespace {

// A file's bytes; empty when it cannot be read.
std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whatever the picture, the PNG written reads back as the same pixels: one
// pixel, one column, and noise that compresses into several IDAT chunks.
TEST(PngFile, PngFilesReadBackAsTheirPixels)
{
    TempDir dir;
    struct Case {
        int width, height;
    };
    unsigned seed = 7;
    for (const Case& c : {Case{1, 1}, Case{1, 37}, Case{2, 3}, Case{1000, 1200}}) {
        std::vector<unsigned char> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
        for (unsigned char& byte : rgb) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<unsigned char>(seed >> 16);
        }
        const std::string path = dir.path() + "/p.png";
        std::string error;
        ASSERT_TRUE(writePng(path, c.width, c.height, rgb, error)) << error;
        int width = 0, height = 0;
        std::vector<unsigned char> back;
        ASSERT_TRUE(readPng(path, width, height, back, error)) << error;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_TRUE(back == rgb) << c.width << "x" << c.height;
        // libpng reads no further than the pixels; other readers check the
        // end chunk's CRC too.
        const std::string file = bytes(path);
        EXPECT_EQ(file.substr(file.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    }
    EXPECT_GT(std::filesystem::file_size(dir.path() + "/p.png"), std::uintmax_t{3} << 20) << "noise spans IDATs";
}

}  // namespace

/*
 * Checks the index list and the points that buildSurface leaves in shared globals. The fixture
 * rebuilds them before each test, so a test may change points without upsetting the next. Point k
 * lies at column k % GridSize and row k / GridSize, and the expected numbers follow from that
 * layout.
 */
#include "water/surface.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class Surface : public ::testing::Test {
protected:
    void SetUp() override { buildSurface(); }
};

TEST_F(Surface, IndexCountAndRange)
{
    // 149 squares each way, two triangles of three indices each: 133206. The largest index is 150
    // * 150 - 1 = 22499.
    ASSERT_EQ(indexCount, 149 * 149 * 6);
    EXPECT_EQ(*std::max_element(indices, indices + indexCount), 22499u);
    EXPECT_EQ(*std::min_element(indices, indices + indexCount), 0u);
}

TEST_F(Surface, SquaresRunColumnByColumn)
{
    struct Case {
        int firstIndex;
        std::uint32_t expected[6];
    };
    // A square starting at k has the triangles k, k+1, k+151 and k, k+151, k+150. The second
    // square starts at 150, not 1, because the row advances before the column.
    const Case cases[] = {
        {0, {0, 1, 151, 0, 151, 150}},                                 // column 0, row 0
        {6, {150, 151, 301, 150, 301, 300}},                           // column 0, row 1
        {149 * 6, {1, 2, 152, 1, 152, 151}},                           // column 1, row 0
        {indexCount - 6, {22348, 22349, 22499, 22348, 22499, 22498}},  // column 148, row 148
    };
    for (const Case& k : cases) {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(indices[k.firstIndex + i], k.expected[i]) << "entry " << k.firstIndex + i;
        }
    }
}

TEST_F(Surface, LastColumnAndRowStartNoSquare)
{
    // Every square starts at the first index of its first triangle.
    for (int i = 0; i < indexCount; i += 6) {
        // A square starting at column 149 would wrap round: k = 149 has k + 1 = 150, which is
        // column 0 of the next row.
        const std::uint32_t k = indices[i];
        EXPECT_NE(k % GridSize, 149u) << "square at column 149, entry " << i;
        EXPECT_NE(k / GridSize, 149u) << "square at row 149, entry " << i;
    }
}

TEST_F(Surface, RestPositionsAndStartValues)
{
    struct Case {
        int index;
        float x, z;
    };
    // Index 4600 is 30 * 150 + 100, so column 100 and row 30 give x = 5.0 and z = 1.5.
    for (const Case& k : {Case{0, 0, 0}, Case{149, 7.45f, 0}, Case{22350, 0, 7.45f}, Case{22499, 7.45f, 7.45f},
                          Case{4600, 5.0f, 1.5f}, Case{12030, 1.5f, 4.0f}}) {
        EXPECT_EQ(points[k.index].position.x, k.x) << k.index;
        EXPECT_EQ(points[k.index].position.z, k.z) << k.index;
    }
    for (int k = 0; k < PointCount; ++k) {
        const SurfacePoint& p = points[k];
        const int column = k % GridSize, row = k / GridSize;
        // The product is taken in double and rounded to float once; the exact comparison depends
        // on that order.
        ASSERT_EQ(p.position.x, static_cast<float>(column * 0.05)) << k;
        ASSERT_EQ(p.position.z, static_cast<float>(row * 0.05)) << k;
        ASSERT_EQ(p.position.y, 0.0f);
        ASSERT_EQ(p.normal.x, 0.0f);
        ASSERT_EQ(p.normal.y, 1.0f);
        ASSERT_EQ(p.normal.z, 0.0f);
        ASSERT_EQ(p.velocity, 0.0f);
        ASSERT_EQ(p.nextHeight, 0.0f);
    }
}

TEST_F(Surface, ExactlyTwoSources)
{
    for (int k = 0; k < PointCount; ++k) {
        const bool source = k == 4600 || k == 12030;
        ASSERT_EQ(points[k].isSource, source) << k;
        ASSERT_EQ(points[k].amplitude, source ? 0.5f : 0.0f) << k;
        ASSERT_EQ(points[k].frequency, source ? 50.0f : 0.0f) << k;
    }
}

TEST_F(Surface, RebuildResetsInTheSameStorage)
{
    // Kept to show that a rebuild leaves the array where it was, so pointers to it stay good.
    SurfacePoint* const before = points;
    points[777].position.y = 1.0f;
    points[777].velocity = 2.0f;
    buildSurface();
    EXPECT_EQ(points, before);
    EXPECT_EQ(points[777].position.y, 0.0f);
    EXPECT_EQ(points[777].velocity, 0.0f);
    EXPECT_EQ(indexCount, 133206);
}

}  // namespace

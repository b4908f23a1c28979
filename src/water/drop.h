#pragma once

// A drop: a touch of the water at one grid point. It lowers the heights in a
// small disc around the point, and the step then carries the dent off as a
// ring, as a source's drive does.

// Radius of a drop's disc (grid points): the points nearer than this to the
// drop's point move. Four points is about half a source's wavelength (the
// waves travel some 0.28 grid points a step, and a source's period is 31.4
// steps), so the ring a drop makes has the scale of a source's rings.
constexpr int DropRadius = 4;

// How far a drop lowers the water at its own point (world units). Chosen so
// that the ring a drop makes is as high as a source's rings, two to four
// radii out: there the highest crest of either, over the first 200 steps,
// comes within 2% of the other's (tests/drop_test.cpp holds them close).
constexpr double DropDepth = 0.33;

// Lowers the water around interior point (column, row), 1 <= column,
// row <= GridSize - 2, by DropDepth * (1 - d^2 / DropRadius^2)^2 at each
// point of the disc, d its distance from (column, row) in grid points: a
// smooth dent, deepest at the point and level with the water around it at
// the disc's edge. The dent is added to the heights there, so that a drop
// on moving water keeps its waves and drops on the same place add up. Rim
// points never move (a disc that reaches the rim stops short of it); a
// point that is not interior drops nothing. Velocities are left alone.
//
// Call between steps: a drop scripted at frame F, as a key is, acts before
// the step of frame F + 1 (a drop at frame 0 before the first step), never
// while a step runs. The heights it sets are the step's heights to start
// from (position.y and nextHeight alike, as every point's are between
// steps); the normals are the next step's to make, so the dent shows in the
// picture of frame F + 1. Only + - * / of doubles, each height rounded to a
// float once: the same water on every machine.
void applyDrop(int column, int row);

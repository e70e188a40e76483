#ifndef TESTS_ACCEPTANCE_TERRAIN_SCENE_H
#define TESTS_ACCEPTANCE_TERRAIN_SCENE_H

// Terrains as a host makes them: the grids of terrain_grid.h written by the
// test as an OBJ file (read back as a ZkTriangleMesh) or as a 24-bit bitmap
// (read back as a ZkHeightField), placed as a fixed part of the scene.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "acceptance_scene.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zktrianglemesh.h"
#include "terrain_grid.h"

namespace acceptance {

// A file name in the test's temporary folder, unique to this process.
inline std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "zk_" + std::to_string(getpid()) + "_" + name;
}

enum TerrainForm { kMeshFromObj, kHeightFieldFromBitmap };
inline const char *formName(TerrainForm f) { return f == kMeshFromObj ? "mesh" : "heightfield"; }

// The grid's terrain as a fixed part (no mass) of the scene, read from a
// file the scene writes (a test failure when the file cannot be written or
// read).
// A height field gets the surface thickness `thickness` (m; negative: the
// extended bounds, ground all the way down).
inline Zk::ZkPart *terrain(Scene &s, const Grid &g, TerrainForm form, Zk::ZkMaterial *material,
                           double thickness = 0)
{
    Zk::ZkGeometry *shape = nullptr;
    if (form == kMeshFromObj) {
        const std::string path = tempPath("terrain.obj");
        EXPECT_TRUE(writeObj(g, path)) << path;
        Zk::ZkTriangleMesh *mesh = new Zk::ZkTriangleMesh(path.c_str(), 1, true, 0, false);
        std::remove(path.c_str());
        EXPECT_EQ(mesh->getTriangleCount(), 2 * g.cellsX * g.cellsY);
        shape = mesh;
    } else {
        const std::string path = tempPath("terrain.bmp");
        EXPECT_TRUE(writeBmp(g, path)) << path;
        double r, gr, b;
        bitmapScales(&r, &gr, &b);
        Zk::ZkHeightField *field =
            new Zk::ZkHeightField(path.c_str(), g.originX, g.originY, g.lengthX(), g.lengthY(), r, gr, b, g.offset);
        std::remove(path.c_str());
        // The bitmap holds the grid's heights to rounding.
        double worst = 0;
        const Zk::ZkArray<double> &h = field->getHeights();
        EXPECT_EQ(static_cast<size_t>(h.size()), g.heights.size());
        for (size_t k = 0; k < g.heights.size() && k < static_cast<size_t>(h.size()); ++k)
            worst = std::fmax(worst, std::fabs(h[k] - g.heights[k]));
        EXPECT_LT(worst, 1e-9);
        // A surface thickness of 0 (the acceptance terrains') switches off
        // the field's lowest-point contacts: a capsule's end contacts take
        // the vertical depth, and capsules on the hills rest 6.8e-3 m deep
        // with them. A box's deepest corner just beneath the surface is
        // pushed along the surface's normal by its depth along it.
        field->setSurfaceThickness(thickness);
        shape = field;
    }
    Zk::ZkPart *p = new Zk::ZkPart();
    p->addGeometry(shape, material, nullptr, 1);
    s.universe->addEntity(p);
    return p;
}

} // namespace acceptance

#endif

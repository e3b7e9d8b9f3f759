// The primitive meshes: the sizes scene files rely on, and faces that point
// outwards (a wrongly wound or inward face vanishes under back-face culling).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/render/Meshes.h"

using namespace cb;

namespace {

struct Bounds {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Bounds boundsOf(const MeshData& m) {
    Bounds b;
    for (const MeshVertex& v : m.vertices) {
        b.lo = {std::min(b.lo.x, v.position.x), std::min(b.lo.y, v.position.y), std::min(b.lo.z, v.position.z)};
        b.hi = {std::max(b.hi.x, v.position.x), std::max(b.hi.y, v.position.y), std::max(b.hi.z, v.position.z)};
    }
    return b;
}

const MeshKind kAll[] = {MeshKind::Box,   MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder,
                         MeshKind::Plane, MeshKind::Quad,   MeshKind::Disc};
const MeshDetail kDetails[] = {MeshDetail::Fine,   MeshDetail::Medium, MeshDetail::MediumSix,
                               MeshDetail::MediumFour, MeshDetail::Coarse, MeshDetail::Tiny};

}  // namespace

TEST(Meshes, NamesRoundTripAndUnknownNamesAreRefused) {
    for (MeshKind k : kAll) EXPECT_EQ(meshKindByName(meshKindName(k)), k);
    for (const char* bad : {"", "Box", "cube", "boxes"}) EXPECT_FALSE(meshKindByName(bad)) << bad;
}

TEST(Meshes, EveryShapeHasTheSizeItsNamePromises) {
    // Unit shapes centred on the object: what scale 1 means in a scene file.
    struct Case {
        MeshKind kind;
        Vec3 half;
    } cases[] = {
        {MeshKind::Box, {0.5f, 0.5f, 0.5f}},   {MeshKind::Sphere, {0.5f, 0.5f, 0.5f}},
        {MeshKind::Capsule, {0.5f, 1, 0.5f}},  {MeshKind::Cylinder, {0.5f, 1, 0.5f}},
        {MeshKind::Plane, {5, 0, 5}},          {MeshKind::Quad, {0.5f, 0.5f, 0}},
        {MeshKind::Disc, {0.5f, 0, 0.5f}},
    };
    for (const Case& c : cases)
        for (MeshDetail d : kDetails) {
            SCOPED_TRACE(std::string(meshKindName(c.kind)) + " detail " + std::to_string(int(d)));
            Bounds b = boundsOf(buildMesh(c.kind, d));
            EXPECT_NEAR(b.hi.y, c.half.y, 1e-4f);
            EXPECT_NEAR(b.lo.y, -c.half.y, 1e-4f);
            // Round shapes may fall short of the box by their polygon's corners.
            EXPECT_LE(b.hi.x, c.half.x + 1e-4f);
            EXPECT_GE(b.hi.x, c.half.x * 0.95f);
            EXPECT_LE(b.hi.z, c.half.z + 1e-4f);
            EXPECT_GE(b.hi.z, c.half.z * 0.85f);
            EXPECT_EQ(meshHalfExtents(c.kind), c.half);
        }
}

TEST(Meshes, FacesPointOutwardAndAreWoundToMatch) {
    for (MeshKind k : kAll)
        for (MeshDetail d : kDetails) {
            SCOPED_TRACE(std::string(meshKindName(k)) + " detail " + std::to_string(int(d)));
            MeshData m = buildMesh(k, d);
            ASSERT_FALSE(m.indices.empty());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            for (std::size_t i = 0; i < m.indices.size(); i += 3) {
                const MeshVertex& a = m.vertices[m.indices[i]];
                const MeshVertex& b = m.vertices[m.indices[i + 1]];
                const MeshVertex& c = m.vertices[m.indices[i + 2]];
                Vec3 face = cross(b.position - a.position, c.position - a.position);
                ASSERT_GT(face.length(), 1e-7f) << "triangle " << i / 3 << " has no area";
                EXPECT_GT(dot(face, a.normal), 0) << "triangle " << i / 3 << " is wound against its normal";
                EXPECT_NEAR(a.normal.length(), 1, 1e-4f);
                // Closed shapes are convex around the origin: each face looks
                // away from it.
                bool flat = k == MeshKind::Plane || k == MeshKind::Quad || k == MeshKind::Disc;
                Vec3 centre = (a.position + b.position + c.position) / 3;
                if (!flat) {
                    EXPECT_GT(dot(face, centre), 0) << "triangle " << i / 3 << " faces inwards";
                }
            }
        }
}

TEST(Meshes, FlatShapesFaceTheWayTheirDescriptionSays) {
    struct Case {
        MeshKind kind;
        Vec3 normal;
    } cases[] = {{MeshKind::Plane, Vec3::up()}, {MeshKind::Disc, Vec3::up()}, {MeshKind::Quad, -Vec3::forward()}};
    for (const Case& c : cases)
        for (const MeshVertex& v : buildMesh(c.kind).vertices) EXPECT_EQ(v.normal, c.normal) << meshKindName(c.kind);
    EXPECT_TRUE(meshIsTwoSided(MeshKind::Quad));
    EXPECT_FALSE(meshIsTwoSided(MeshKind::Plane));
}

TEST(Meshes, CoarserDetailHasFewerTriangles) {
    for (MeshKind k : {MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder}) {
        std::size_t fine = buildMesh(k, MeshDetail::Fine).indices.size();
        std::size_t medium = buildMesh(k, MeshDetail::Medium).indices.size();
        std::size_t coarse = buildMesh(k, MeshDetail::Coarse).indices.size();
        std::size_t tiny = buildMesh(k, MeshDetail::Tiny).indices.size();
        std::size_t six = buildMesh(k, MeshDetail::MediumSix).indices.size();
        std::size_t four = buildMesh(k, MeshDetail::MediumFour).indices.size();
        EXPECT_GT(fine, medium) << meshKindName(k);
        EXPECT_GT(medium, coarse) << meshKindName(k);
        EXPECT_GT(coarse, tiny) << meshKindName(k);
        EXPECT_GT(medium, six) << meshKindName(k);
        EXPECT_GT(six, four) << meshKindName(k);
    }
}

// A flat round face is drawn as its outline, in as few triangles as a
// polygon needs and with no corner inside it: no fan of slivers meeting at
// the centre, and nothing left open.
TEST(Meshes, FlatRoundFacesAreTheirOutlineInFewTriangles) {
    for (MeshDetail d : kDetails)
        for (MeshKind k : {MeshKind::Disc, MeshKind::Cylinder}) {
            MeshData m = buildMesh(k, d);
            std::size_t rim = 0, triangles = 0, inside = 0;
            float area = 0;
            for (const MeshVertex& v : m.vertices) rim += v.normal.y > 0.5f;
            for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const MeshVertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                                 &c = m.vertices[m.indices[i + 2]];
                if (a.normal.y < 0.5f) continue;  // the top face only
                area += cross(b.position - a.position, c.position - a.position).length() * 0.5f, ++triangles;
                for (const MeshVertex* v : {&a, &b, &c})
                    inside += std::fabs(Vec3{v->position.x, 0, v->position.z}.length() - 0.5f) > 1e-5f;
            }
            SCOPED_TRACE(std::string(meshKindName(k)) + " detail " + std::to_string(int(d)));
            float polygon = 0.5f * float(rim) * 0.25f * std::sin(2 * kPi / float(rim));  // radius 0.5
            EXPECT_EQ(triangles, rim - 2);
            EXPECT_NEAR(area, polygon, 1e-4f);
            EXPECT_EQ(inside, 0u);
        }
}

// The renderer picks a level of detail by how far its outline may fall short
// of the round one. On a ball and a wheel of radius 1, the midpoint of every
// edge along a ring or a meridian (the wheel's sides' rims) lies that far inside at
// most, and some edge comes close to it: the bound is neither broken nor
// loose.
TEST(Meshes, OutlineErrorBoundsHowFarEdgesFallInside) {
    auto flat = [](Vec3 v) { return Vec3{v.x, 0, v.z}; };
    for (MeshKind k : {MeshKind::Sphere, MeshKind::Cylinder})
        for (MeshDetail d : kDetails) {
            const Vec3 c0{2, 0, 0}, c1{0, 2, 0}, c2{0, 0, 2};
            float bound = meshOutlineError(k, d, c0, c1, c2), most = 0;
            MeshData m = buildMesh(k, d);
            for (std::size_t i = 0; i < m.indices.size(); ++i) {
                std::size_t j = i % 3 == 2 ? i - 2 : i + 1;  // the next corner of the same triangle
                Vec3 a = m.vertices[m.indices[i]].position * 2.0f, b = m.vertices[m.indices[j]].position * 2.0f;
                bool ring = std::fabs(a.y - b.y) < 1e-5f;
                bool meridian = cross(flat(a), flat(b)).lengthSquared() < 1e-10f && dot(flat(a), flat(b)) >= 0;
                // The wheel's outline round its axis follows its sides' edges
                // (their normals lie flat), not the chords across its faces.
                bool side = std::fabs(m.vertices[m.indices[i]].normal.y) < 1e-5f &&
                            std::fabs(m.vertices[m.indices[j]].normal.y) < 1e-5f;
                if (k == MeshKind::Cylinder ? !(ring && side) : !(ring || meridian))
                    continue;
                Vec3 mid = (a + b) * 0.5f;
                most = std::max(most, 1 - (k == MeshKind::Cylinder ? flat(mid) : mid).length());
            }
            EXPECT_LE(most, bound + 1e-5f) << meshKindName(k) << " at detail " << int(d);
            EXPECT_GE(most, 0.9f * bound) << meshKindName(k) << " at detail " << int(d);
        }
}

// The renderer lights a shape said to have flat faces from one corner of each
// triangle; that is only right where all three corners share a normal. Round
// shapes must not be taken for flat ones, or they would be drawn faceted.
TEST(Meshes, ShapesSaidToHaveFlatFacesShareOneNormalPerTriangle) {
    for (MeshKind k : kAll)
        for (int d = 0; d < kMeshDetailCount; ++d) {
            MeshData m = buildMesh(k, static_cast<MeshDetail>(d));
            bool shared = true;
            for (std::size_t i = 0; i + 2 < m.indices.size() && shared; i += 3) {
                Vec3 a = m.vertices[m.indices[i]].normal;
                shared = distance(a, m.vertices[m.indices[i + 1]].normal) < 1e-5f &&
                         distance(a, m.vertices[m.indices[i + 2]].normal) < 1e-5f;
            }
            EXPECT_EQ(meshHasFlatFaces(k), shared) << meshKindName(k) << " at detail " << d;
        }
}

// Faces of a box left out are named by their place in the box mesh: each run
// of six indices is the face its mask bit says, so the renderer drawing the
// other runs leaves out exactly those faces.
TEST(Meshes, EachBoxFaceIsTheRunOfIndicesItsBitNames) {
    MeshData box = buildMesh(MeshKind::Box);
    ASSERT_EQ(box.indices.size(), std::size_t(6 * kBoxFaceIndices));
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int a = 0; a < 3; ++a)
        for (bool negative : {false, true}) {
            int face = std::countr_zero(boxFaceMask(a, negative));
            Vec3 out = axes[a] * (negative ? -1.0f : 1.0f);
            for (int i = 0; i < kBoxFaceIndices; ++i) {
                const MeshVertex& v = box.vertices[box.indices[std::size_t(face * kBoxFaceIndices + i)]];
                EXPECT_NEAR(dot(v.normal, out), 1, 1e-5f) << "axis " << a << (negative ? " -" : " +");
                EXPECT_NEAR(dot(v.position, out), 0.5f, 1e-5f) << "axis " << a << (negative ? " -" : " +");
            }
        }
}

// The write-back's shortcuts past libm: the planar speed checks decide on
// squares where they can, and must answer as hypot does at and around the
// limit as far from it; the turn wrapped into a half turn must be remainder's.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <compare>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "engine/nav/NavInternal.h"

using namespace cb::nav_detail;

namespace {

std::string name(std::partial_ordering o) {
    if (o == std::partial_ordering::less) return "less";
    if (o == std::partial_ordering::greater) return "greater";
    if (o == std::partial_ordering::equivalent) return "equivalent";
    return "unordered";
}

TEST(PlanarLength, ComparesAsHypotDoes) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, z, limit;
    };
    const Case cases[] = {
        {0, 0, 0.05f},           {0, 0, 0},        {-0.0f, 0, 0},          {0.03f, 0.04f, 0.05f},
        {0.3f, 0.4f, 0.5f},      {3, 4, 5},        {-3, -4, 5},            {3, 4, std::nextafter(5.0f, 0.0f)},
        {3, 4, std::nextafter(5.0f, 6.0f)},        {1e-4f, 0, 1e-4f},      {FLT_MIN, FLT_MIN, FLT_MIN},
        {1e-40f, 0, 1e-40f},     {1e30f, 1e30f, 1e30f}, {FLT_MAX, FLT_MAX, FLT_MAX}, {inf, 0, 1},
        {0, -inf, inf},          {nan, 0, 1},      {0, 0, nan},            {1, 1, -1},
        {1, 1, inf},             {0.05f, 0, 0.05f}, {0.4f * 3.5f, 0, 0.4f * 3.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name(std::hypot(c.x, c.z) <=> c.limit), name(planarLengthVs(c.x, c.z, c.limit)))
            << c.x << ", " << c.z << " against " << c.limit;

    // Around the limit, where only hypot's rounding can tell: whole
    // neighbourhoods of floats on either side of a length equal to it.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), size(-6, 2);
    int near = 0;
    for (int k = 0; k < 20000; ++k) {
        const float limit = std::pow(10.0f, size(rng)), a = angle(rng);
        float x = limit * std::sin(a), z = limit * std::cos(a);
        for (int step = 0; step < 4 && k % 2; ++step) x = std::nextafter(x, k % 4 == 1 ? 0.0f : 2 * x);
        const std::partial_ordering want = std::hypot(x, z) <=> limit;
        near += want == std::partial_ordering::equivalent;
        ASSERT_EQ(name(want), name(planarLengthVs(x, z, limit))) << x << ", " << z << " against " << limit;
    }
    EXPECT_GT(near, 100);
}

// A turn wrapped into a half turn either way is std::remainder's, bit for bit.
TEST(PlanarLength, WrappedDegreesAreRemaindersOfATurn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {0, -0.0f, 1e-30f, 179.99998f, 180, -180, 180.00002f, -180.00002f, 359.99997f, 360,
                           -360, 539.99994f, 540, -540, 540.00006f, 719.9999f, 900, -1e6f, 3e38f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN(), 359.5f - -0.5f, -179.5f - 180.25f};
    for (float d : cases) {
        const float want = std::remainder(d, 360.0f), got = wrapDegrees(d);
        EXPECT_TRUE(std::memcmp(&want, &got, sizeof want) == 0 || (std::isnan(want) && std::isnan(got)))
            << d << ": " << want << " against " << got;
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> heading(-180.5f, 180.5f);
    for (int k = 0; k < 20000; ++k) {
        const float d = heading(rng) - heading(rng), want = std::remainder(d, 360.0f), got = wrapDegrees(d);
        ASSERT_EQ(0, std::memcmp(&want, &got, sizeof want)) << d;
    }
}

}  // namespace

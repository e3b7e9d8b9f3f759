#pragma once
// Private to the navigation module: the crowd's obstacle avoidance, the
// adaptive sampling of Detour's dtObstacleAvoidanceQuery step for step, so
// that the velocity it chooses is the same to the bit. What differs is what
// is worked out once instead of for every sample: the sampling pattern's
// turns, and for each neighbour and wall the parts of the sweep and the ray
// test that do not depend on the velocity tried. The samples themselves run
// in one loop, without a call each.
#include <DetourObstacleAvoidance.h>

namespace cb::nav_detail {

class AvoidSampler {
public:
    // The most room a sampler has.
    static constexpr int kMostCircles = 32, kMostSegments = 32;
    // Room for so many circles and segments (at most the above); those added
    // past it are dropped, as Detour's query drops them.
    AvoidSampler(int maxCircles, int maxSegments);
    void reset() { ncircles_ = nsegments_ = 0; }
    void addCircle(const float* pos, float rad, const float* vel, const float* dvel);
    void addSegment(const float* p, const float* q);
    int circleCount() const { return ncircles_; }
    int segmentCount() const { return nsegments_; }
    // As dtObstacleAvoidanceQuery::sampleVelocityAdaptive (without the
    // debug data): the chosen velocity in `nvel`, the samples taken returned.
    int sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel, float* nvel,
                       const dtObstacleAvoidanceParams& params);

private:
    struct Circle {
        float p[3], vel[3], dvel[3], rad;
        float dp[3], np[3];
        float s[2];  // from the agent to the circle
        float c;     // the sweep's constant term
    };
    struct Segment {
        float p[3], q[3];
        bool touch;
        float v[2];   // along the segment
        float w[2];   // from its start to the agent
        float tnum;   // the ray test's numerator for the place along the ray
        float snorm[2];
    };
    int maxCircles_, maxSegments_;
    int ncircles_ = 0, nsegments_ = 0;
    Circle circles_[kMostCircles];
    Segment segments_[kMostSegments];
    // The pattern's turns, for the divisions they were worked out for.
    int turnsFor_ = -1;
    float ca_ = 0, sa_ = 0, chalf_ = 0, shalf_ = 0;
};

}  // namespace cb::nav_detail

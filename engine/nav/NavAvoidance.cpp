// The crowd's obstacle avoidance; see NavAvoidance.h. Every expression is
// Detour's, in Detour's order, so that each rounds as it does there.
#include "engine/nav/NavAvoidance.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace cb::nav_detail {

namespace {
constexpr float kPi = 3.14159265f;  // as Detour's avoidance has it
}  // namespace

// Negative limits become 0 and larger ones are cut to kMostCircles and kMostSegments. A limit of 0
// turns the matching add method into a no-op.
AvoidSampler::AvoidSampler(int maxCircles, int maxSegments)
    : maxCircles_(std::clamp(maxCircles, 0, kMostCircles)), maxSegments_(std::clamp(maxSegments, 0, kMostSegments)) {}

// Circles past the limit are dropped without notice, so the order of adding decides which ones
// count.
void AvoidSampler::addCircle(const float* pos, float rad, const float* vel, const float* dvel) {
    if (ncircles_ >= maxCircles_) return;
    Circle& c = circles_[ncircles_++];
    dtVcopy(c.p, pos);
    c.rad = rad;
    dtVcopy(c.vel, vel);
    dtVcopy(c.dvel, dvel);
}

// Stores the end points only; the derived values depend on the agent's position and wait for
// sampleAdaptive.
void AvoidSampler::addSegment(const float* p, const float* q) {
    if (nsegments_ >= maxSegments_) return;
    Segment& s = segments_[nsegments_++];
    dtVcopy(s.p, p);
    dtVcopy(s.q, q);
}

// Scores a ring pattern of velocities around a scaled-down wanted velocity, then repeats around
// the cheapest one with half the spread. Obstacles must be added beforehand, since the first two
// loops derive from them what the scoring reads. The winner goes to nvel; the return value counts
// the candidates scored, including those given up early.
int AvoidSampler::sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel,
                                 float* nvel, const dtObstacleAvoidanceParams& params) {
    // What each obstacle gives every sample alike.
    for (int i = 0; i < ncircles_; ++i) {
        Circle& cir = circles_[i];
        const float orig[3] = {0, 0, 0};
        float dv[3];
        dtVsub(cir.dp, cir.p, pos);
        dtVnormalize(cir.dp);
        dtVsub(dv, cir.dvel, dvel);
        // The area's sign tells to which side the relative wanted velocity leans, and np becomes
        // dp turned a quarter turn one way or the other. The side penalty measures candidates
        // against both vectors.
        const float a = dtTriArea2D(orig, cir.dp, dv);
        if (a < 0.01f) {
            cir.np[0] = -cir.dp[2];
            cir.np[2] = cir.dp[0];
        } else {
            cir.np[0] = cir.dp[2];
            cir.np[2] = -cir.dp[0];
        }
        // The sweep of the agent's circle against this one.
        cir.s[0] = cir.p[0] - pos[0];
        cir.s[1] = cir.p[2] - pos[2];
        const float r = rad + cir.rad;
        // Constant term of the sweep's quadratic, negative when the circles already overlap.
        // Centres 5 apart with radii adding up to 1 give 25 - 1 = 24.
        cir.c = (cir.s[0] * cir.s[0] + cir.s[1] * cir.s[1]) - r * r;
    }
    for (int i = 0; i < nsegments_; ++i) {
        Segment& seg = segments_[i];
        float t;
        // Closer than 0.01 to the wall, scoring looks at which way the candidate heads instead of
        // intersecting lines.
        seg.touch = dtDistancePtSegSqr2D(pos, seg.p, seg.q, t) < dtSqr(0.01f);
        seg.v[0] = seg.q[0] - seg.p[0];
        seg.v[1] = seg.q[2] - seg.p[2];
        seg.w[0] = pos[0] - seg.p[0];
        seg.w[1] = pos[2] - seg.p[2];
        seg.tnum = seg.v[1] * seg.w[0] - seg.v[0] * seg.w[1];
        seg.snorm[0] = -seg.v[1];
        seg.snorm[1] = seg.v[0];
    }

    const float invHorizTime = 1.0f / params.horizTime;
    const float invVmax = vmax > 0 ? 1.0f / vmax : FLT_MAX;
    dtVset(nvel, 0, 0, 0);

    // The sampling pattern, turned to the wanted velocity.
    float pat[(DT_MAX_PATTERN_DIVS * DT_MAX_PATTERN_RINGS + 1) * 2];
    int npat = 0;
    const int nd = dtClamp(static_cast<int>(params.adaptiveDivs), 1, DT_MAX_PATTERN_DIVS);
    const int nr = dtClamp(static_cast<int>(params.adaptiveRings), 1, DT_MAX_PATTERN_RINGS);
    const int depth = static_cast<int>(params.adaptiveDepth);
    const float da = (1.0f / nd) * kPi * 2;
    // The sines and cosines are kept between calls and worked out again only when the division
    // count changes.
    if (turnsFor_ != nd) {
        turnsFor_ = nd;
        ca_ = cosf(da);
        sa_ = sinf(da);
        chalf_ = cosf(da * 0.5f);
        shalf_ = sinf(da * 0.5f);
    }
    const float ca = ca_, sa = sa_;
    float ddir[6];
    dtVcopy(ddir, dvel);
    {
        float d = dtMathSqrtf(ddir[0] * ddir[0] + ddir[2] * ddir[2]);
        // A zero wanted velocity has no direction to normalise and stays zero, which puts the
        // whole pattern on its centre point.
        if (d != 0) {
            d = 1.0f / d;
            ddir[0] *= d;
            ddir[2] *= d;
        }
    }
    // The wanted direction turned by half a step. Odd rings start from it, so their points fall
    // between those of the even rings.
    ddir[3] = ddir[0] * chalf_ - ddir[2] * shalf_;
    ddir[5] = ddir[0] * shalf_ + ddir[2] * chalf_;
    ddir[4] = ddir[1];

    pat[npat * 2 + 0] = 0;
    pat[npat * 2 + 1] = 0;
    npat++;
    for (int j = 0; j < nr; ++j) {
        // Rings run from the outside in: three rings get radii 1, 2/3 and 1/3.
        const float r = static_cast<float>(nr - j) / static_cast<float>(nr);
        pat[npat * 2 + 0] = ddir[(j % 2) * 3] * r;
        pat[npat * 2 + 1] = ddir[(j % 2) * 3 + 2] * r;
        // Two chains leave the ring's first point in opposite directions, each rotating its own
        // previous point by one step. With nd = 7, i takes 1, 3 and 5, adding six points to the
        // first.
        float* last1 = pat + npat * 2;
        float* last2 = last1;
        npat++;
        for (int i = 1; i < nd - 1; i += 2) {
            pat[npat * 2 + 0] = last1[0] * ca + last1[1] * sa;
            pat[npat * 2 + 1] = -last1[0] * sa + last1[1] * ca;
            pat[npat * 2 + 2] = last2[0] * ca - last2[1] * sa;
            pat[npat * 2 + 3] = last2[0] * sa + last2[1] * ca;
            last1 = pat + npat * 2;
            last2 = last1 + 2;
            npat += 2;
        }
        if ((nd & 1) == 0) {
            // The last point, on the left. (Detour's writes it one place on
            // and samples a point it never wrote: the crowd's count is odd.)
            pat[npat * 2 + 0] = last2[0] * ca - last2[1] * sa;
            pat[npat * 2 + 1] = last2[0] * sa + last2[1] * ca;
            npat++;
        }
    }

    const float horizTime = params.horizTime;
    const float weightToi = params.weightToi;
    // The penalty of one velocity tried, or minPenalty where it cannot beat it.
    auto penaltyOf = [&](const float* vcand, float minPenalty) {
        const float vpen = params.weightDesVel * (dtVdist2D(vcand, dvel) * invVmax);
        const float vcpen = params.weightCurVel * (dtVdist2D(vcand, vel) * invVmax);
        const float minPen = minPenalty - vpen - vcpen;
        // The impact time a candidate must exceed to win, from solving the time penalty for tmin.
        // With weightToi 2.5, horizTime 2.5 and minPen 5 it is (0.5 - 0.1) * 2.5 = 1. As tmin
        // starts at horizTime and only shrinks, a threshold at or above that cannot be met.
        const float tThreshold = (weightToi / minPen - 0.1f) * horizTime;
        if (tThreshold - horizTime > -FLT_EPSILON) return minPenalty;

        float tmin = horizTime;
        float side = 0;
        int nside = 0;
        for (int i = 0; i < ncircles_; ++i) {
            const Circle& cir = circles_[i];
            float vab[3];
            // Twice the candidate minus both current velocities, as in reciprocal velocity
            // obstacles: the agent assumes the other side does half of the avoiding.
            dtVscale(vab, vcand, 2);
            dtVsub(vab, vab, vel);
            dtVsub(vab, vab, cir.vel);
            side += dtClamp(dtMin(dtVdot2D(cir.dp, vab) * 0.5f + 0.5f, dtVdot2D(cir.np, vab) * 2), 0.0f, 1.0f);
            nside++;
            float a = vab[0] * vab[0] + vab[2] * vab[2];
            if (a < 0.0001f) continue;  // not moving
            const float b = vab[0] * cir.s[0] + vab[2] * cir.s[1];
            // The roots are the times at which the circles begin and cease to overlap; a negative
            // d means they miss. Continuing with c = 24, a head-on closing speed of 2 gives a = 4,
            // b = 10 and d = 4, so contact runs from time 2 to 3.
            const float d = b * b - a * cir.c;
            if (d < 0.0f) continue;
            a = 1.0f / a;
            const float rd = dtMathSqrtf(d);
            float htmin = (b - rd) * a;
            const float htmax = (b + rd) * a;
            // Overlapping: avoid more.
            if (htmin < 0.0f && htmax > 0.0f) htmin = -htmin * 0.5f;
            if (htmin >= 0.0f && htmin < tmin) {
                tmin = htmin;
                if (tmin < tThreshold) return minPenalty;
            }
        }
        for (int i = 0; i < nsegments_; ++i) {
            const Segment& seg = segments_[i];
            float htmin = 0;
            if (seg.touch) {
                // Very close: no hit heading away from it, at once otherwise.
                if (seg.snorm[0] * vcand[0] + seg.snorm[1] * vcand[2] < 0.0f) continue;
                htmin = 0.0f;
            } else {
                // Intersects the candidate's path with the wall: htmin is the time of crossing and
                // s the place along the segment. Near-parallel paths, crossings behind or more
                // than one time unit ahead, and those beyond the segment's ends are skipped.
                float d = vcand[2] * seg.v[0] - vcand[0] * seg.v[1];
                if (dtMathFabsf(d) < 1e-6f) continue;
                d = 1.0f / d;
                htmin = seg.tnum * d;
                if (htmin < 0 || htmin > 1) continue;
                const float s = (vcand[2] * seg.w[0] - vcand[0] * seg.w[1]) * d;
                if (s < 0 || s > 1) continue;
            }
            // Avoid less when facing walls.
            htmin *= 2.0f;
            if (htmin < tmin) {
                tmin = htmin;
                if (tmin < tThreshold) return minPenalty;
            }
        }
        if (nside) side /= static_cast<float>(nside);
        const float spen = params.weightSide * side;
        // The 0.1 keeps the division finite: an immediate hit costs 10 * weightToi, a clear run to
        // the horizon weightToi / 1.1.
        const float tpen = weightToi * (1.0f / (0.1f + tmin * invHorizTime));
        return vpen + vcpen + spen + tpen;
    };

    // The bias splits vmax between centre and spread. With vmax 4, velBias 0.5 and a wanted speed
    // of 4, the centre has speed 2 and the outer ring radius 2, so the wanted velocity itself is
    // among the candidates.
    float cr = vmax * (1.0f - params.velBias);
    float res[3];
    dtVset(res, dvel[0] * params.velBias, 0, dvel[2] * params.velBias);
    int ns = 0;
    // The small slack keeps outer points that rounding pushes just past vmax.
    const float most = dtSqr(vmax + 0.001f);
    // With a depth of 0 the biased starting velocity is returned unscored.
    for (int k = 0; k < depth; ++k) {
        float minPenalty = FLT_MAX;
        float bvel[3];
        // Standing still is the outcome of a round in which every candidate exceeds the speed
        // limit.
        dtVset(bvel, 0, 0, 0);
        for (int i = 0; i < npat; ++i) {
            float vcand[3];
            vcand[0] = res[0] + pat[i * 2 + 0] * cr;
            vcand[1] = 0;
            vcand[2] = res[2] + pat[i * 2 + 1] * cr;
            if (dtSqr(vcand[0]) + dtSqr(vcand[2]) > most) continue;
            const float penalty = penaltyOf(vcand, minPenalty);
            ns++;
            if (penalty < minPenalty) {
                minPenalty = penalty;
                dtVcopy(bvel, vcand);
            }
        }
        // The next round searches around this winner, with the spread going from 2 to 1 to 0.5 in
        // the example above.
        dtVcopy(res, bvel);
        cr *= 0.5f;
    }
    dtVcopy(nvel, res);
    return ns;
}

}  // namespace cb::nav_detail

/*
 * Pairs each EventRecorder handler with the name an animation event calls it by. Registration sits
 * in this one source file, so that several tests can include the header without repeating it.
 */
#include "AnimTestSupport.h"

#include "engine/core/Registry.h"

namespace animtest {
REGISTER_COMPONENT(EventRecorder,
                   methods(&EventRecorder::Start, "Start", &EventRecorder::Early, "Early", &EventRecorder::Beat, "Beat",
                           &EventRecorder::Late, "Late", &EventRecorder::End, "End", &EventRecorder::LateMark,
                           "LateMark", &EventRecorder::Step, "Step", &EventRecorder::Bite, "Bite",
                           &EventRecorder::R_Arm_collider_enable, "R_Arm_collider_enable",
                           &EventRecorder::R_Arm_collider_disable, "R_Arm_collider_disable"));
}

#pragma once
// The reminder: one local notification 16000 s (4 h 26 min 40 s) after it is
// asked for, inviting the player back. Each call schedules one more; none is
// cancelled.
#include "engine/core/Component.h"

class NotificationExample : public cb::Component {
public:
    static constexpr double kDelaySeconds = 16000;

    void ScheduleNormal();
};

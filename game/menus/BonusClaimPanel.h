#pragma once
// The timed free-coins bonus and the daily task text. The bonus pays 150
// coins when the reward timer allows a claim (the very first claim at once)
// and shows the time left in between; the task text names the next kill goal
// of the free-mode ladder, which the health component counts and pays.
//
// The ladder belongs to a day of the reward timer: it carries over launches
// within one timer period and starts again from its first goal when a period
// has passed since that day began ("dailytaskday" holds when it began), so
// goals once paid cannot be earned again by restarting the game.
#include <string>

#include "engine/core/Component.h"

namespace cb {
class Button;
class Text;
class RewardTimer;
}  // namespace cb

class BonusClaimPanel : public cb::Component {
public:
    inline static cb::Ref<BonusClaimPanel> instance;  // the panel created last

    cb::Ref<cb::Button> btnClaim;
    cb::Ref<cb::Text> txtTimer;
    cb::Ref<cb::Text> dailytask;
    cb::Ref<cb::GameObject> panelReward;
    cb::Ref<cb::GameObject> dailytaskpanel;

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    void onDestroy() override;

    void OnClaimClick();
    void OnCanClaim();
    void Reset();
    void OnResetClick();
    void OnCloseRewardClick();
    void DailyReward();
    void DailyTask();
    void disabledailytask();

    static constexpr int kBonus = 150;
    inline static const std::string kLadderDayKey = "dailytaskday";
    // "HH:MM:SS" of the hours (whole days left out), minutes and seconds.
    static std::string countdownText(double remainingSeconds);
    // The task text for a stored "dailytaskcounter"; empty for a negative count.
    static std::string taskText(int counter);

private:
    cb::RewardTimer& timer();
    void keepLadderToItsDay();
    int subscription = 0;
};

#pragma once
// The hero carousel: pages through the four heroes (left and right), glides
// the menu camera to the one shown, and sells speed and power upgrade steps
// for that hero. currentcharchter follows the hero shown, so the level scene
// reads that hero's speed upgrade.
//
// A step costs 200 coins and needs them: the balance never goes below zero.
// Only an owned hero can be upgraded. A bar counts as full at its maximum or
// above (within a float step's rounding), so a bar whose 0.1 steps pass over
// the maximum loses its button as one landing on it does.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace cb {
class Image;
}
class charchterupgradationvalues;

class PlayerSelection : public cb::Component {
public:
    std::vector<cb::Ref<cb::GameObject>> Characters;       // hero n at n-1; carries its upgrade values
    std::vector<cb::Ref<cb::GameObject>> charchtermodels;  // the models shown, same order
    cb::Ref<cb::GameObject> leftBtn, rightBtn;
    cb::Ref<cb::GameObject> powertext, speedtext;  // price labels beside the upgrade buttons
    cb::Ref<cb::GameObject> powerbtn, speedbtn;
    cb::Ref<cb::Image> speedbar, powerbar;
    std::vector<cb::Ref<cb::GameObject>> points;        // camera positions, one per hero
    std::vector<cb::Ref<cb::GameObject>> lookatpoints;  // what the camera looks at, one per hero
    cb::Ref<cb::GameObject> cam;

    void onStart() override;
    void onUpdate() override;

    void leftBtnPressed();
    void rightBtnPressed();
    void UpgradeSpeed();
    void UpgradePower();
    void UpgradationCheck();

    int shownHero() const { return characterNo; }
    static constexpr int kStepPrice = 200;
    static std::string speedKey(int hero) { return "speedcurrentcharchter" + std::to_string(hero); }
    static std::string powerKey(int hero) { return "powercurrentcharchter" + std::to_string(hero); }
    // At the maximum or past it, allowing for float steps of 0.1.
    static bool atMaximum(float value, float maximum);

private:
    struct Bar {
        cb::Ref<cb::Image>& image;
        std::string key;
        cb::Ref<cb::GameObject>& button;
        cb::Ref<cb::GameObject>& priceLabel;
    };
    Bar speed();
    Bar power();
    charchterupgradationvalues& values();
    void refresh(Bar bar);
    void upgrade(Bar bar);
    void showOnly(std::vector<cb::Ref<cb::GameObject>>& list, int index);

    int characterNo = 1;
};

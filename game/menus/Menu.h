#pragma once
// The menu scene's controller: the first screen after the boot screen. It
// owns the title, the main menu buttons, the coin wallet, the first-run
// privacy notice, the exit confirmation, the audio sliders, the store links,
// the video that pays coins and the camera that frames the menu, and it
// moves between the hero, mission and level screens. Every public method is
// bound to a button or slider of the scene.
//
// Screens: main menu (menuBG and the menuBtns) -> Play -> hero screen ->
// mode screen -> missions -> a mission's levels -> the loading scene. Back
// buttons name the screen they leave: "PlayerSelection", "MissionSelection"
// or "LevelSelection".
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace cb {
class AudioSource;
class Image;
class Text;
enum class ShowResult;
}  // namespace cb

class Menu : public cb::Component {
public:
    cb::Ref<cb::GameObject> menuBG;  // the main menu screen; the camera is placed while it is shown
    cb::Ref<cb::GameObject> loadingPanel;
    cb::Ref<cb::GameObject> exitScreen;
    cb::Ref<cb::GameObject> MissionSelectionScreen;
    cb::Ref<cb::GameObject> LevelSelectionScreen;
    cb::Ref<cb::GameObject> PlayerSelectionScreen;
    cb::Ref<cb::GameObject> title;
    cb::Ref<cb::GameObject> playBtn;  // no code reads it
    cb::Ref<cb::GameObject> privacypolicy;
    cb::Ref<cb::GameObject> videopanel;
    std::vector<cb::Ref<cb::GameObject>> Menus;  // the first three pulse
    // Its first child holds the music slider (child 0) and the sound slider (child 1).
    cb::Ref<cb::GameObject> settingpanel;
    cb::Ref<cb::GameObject> cam;
    cb::Ref<cb::GameObject> campoint;
    cb::Ref<cb::GameObject> camlookatpoint;
    cb::Ref<cb::Image> loadingBar;
    cb::Ref<cb::Text> loadingText;
    cb::Ref<cb::AudioSource> BGMusic;
    cb::Ref<cb::AudioSource> ButtonClickSound;
    std::vector<cb::Ref<cb::GameObject>> menuBtns;
    std::vector<cb::Ref<cb::GameObject>> charchters;  // hero models, all shown again when the hero screen is left
    cb::Ref<cb::Text> Wallet;
    cb::Ref<cb::GameObject> Mission1, Mission2, Mission3, Mission4;

    void onStart() override;
    void onUpdate() override;

    void OnPlayBtnPressed();
    void MenuBtnsEnable(bool shown);
    void OnBackBtnPressed(const std::string& panel);
    void OnExitPressed();
    void OnExitYes();
    void OnExitNo();
    void Exit();
    void Music();
    void Sound();
    void OnRateUs();
    void MoreApps();
    void OpenVideoPanel();
    void closeVideoPanel();
    void ShowVideoAd();
    void HandleShowResult(cb::ShowResult result);
    void Accept();
    void OnMissionPressed(int mission);

    // The audio settings panel: not one of the screens, opened over the main menu.
    void OpenSettings();
    void CloseSettings();

private:
    void click();
    float slider(std::size_t index);
};

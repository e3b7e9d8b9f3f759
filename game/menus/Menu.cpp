/*
 * Drives the menu by switching screen objects on and off; the active flags of those objects are
 * the only record of which screen is showing. Start settles the stored state the other screens
 * rely on, such as the first hero's ownership and the mission count. After that each frame
 * refreshes the wallet, the loading bar and the camera, and the bound methods do the rest. Ready
 * video ads report back through HandleShowResult, which pays coins into the store.
 */
#include "game/menus/Menu.h"

#include <array>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/BuildSettings.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/platform/Ads.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/ScaleTween.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/level/SceneSearch.h"
#include "game/loading/ProgressBar.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"
#include "game/state/MissionProgress.h"

REGISTER_COMPONENT(
    Menu,
    fields(&Menu::menuBG, "menuBG", &Menu::loadingPanel, "loadingPanel", &Menu::exitScreen, "exitScreen",
           &Menu::MissionSelectionScreen, "MissionSelectionScreen", &Menu::LevelSelectionScreen,
           "LevelSelectionScreen", &Menu::PlayerSelectionScreen, "PlayerSelectionScreen", &Menu::title, "title",
           &Menu::playBtn, "playBtn", &Menu::privacypolicy, "privacypolicy", &Menu::videopanel, "videopanel",
           &Menu::Menus, "Menus", &Menu::settingpanel, "settingpanel", &Menu::cam, "cam", &Menu::campoint,
           "campoint", &Menu::camlookatpoint, "camlookatpoint", &Menu::loadingBar, "loadingBar", &Menu::loadingText,
           "loadingText", &Menu::BGMusic, "BGMusic", &Menu::ButtonClickSound, "ButtonClickSound", &Menu::menuBtns,
           "menuBtns", &Menu::charchters, "charchters", &Menu::Wallet, "Wallet", &Menu::Mission1, "Mission1",
           &Menu::Mission2, "Mission2", &Menu::Mission3, "Mission3", &Menu::Mission4, "Mission4"),
    methods(&Menu::OnPlayBtnPressed, "OnPlayBtnPressed", &Menu::MenuBtnsEnable, "MenuBtnsEnable",
            &Menu::OnBackBtnPressed, "OnBackBtnPressed", &Menu::OnExitPressed, "OnExitPressed", &Menu::OnExitYes,
            "OnExitYes", &Menu::OnExitNo, "OnExitNo", &Menu::Exit, "Exit", &Menu::Music, "Music", &Menu::Sound,
            "Sound", &Menu::OnRateUs, "OnRateUs", &Menu::MoreApps, "MoreApps", &Menu::OpenVideoPanel,
            "OpenVideoPanel", &Menu::closeVideoPanel, "closeVideoPanel", &Menu::ShowVideoAd, "ShowVideoAd",
            &Menu::Accept, "Accept", &Menu::OnMissionPressed, "OnMissionPressed", &Menu::OpenSettings,
            "OpenSettings", &Menu::CloseSettings, "CloseSettings"));

namespace {

constexpr int kVideoReward = 200;

cb::SettingsStore& store() { return cb::SettingsStore::current(); }
cb::PlatformServices& platform(cb::World& world) { return cb::PlatformServices::of(world); }

// Gives x and y the same tween so that the object keeps its proportions; z is left alone.
void pulse(cb::GameObject& o) {
    cb::ScaleTween::pulse(o, "x", 1.2f, 0.5f);
    cb::ScaleTween::pulse(o, "y", 1.2f, 0.5f);
}

// Saves made before the mission of a level was derived from the level kept
// "currentMission" at 2 while "currentLevel" went on: open what the level has reached.
void repairMissionProgress() {
    // Only ever raises the stored mission. If the level has opened 3 missions and the store holds
    // 2, then 3 is written; a stored 4 would stay.
    int reached = missionprogress::missionsOpenedBy(GameData::GetCurrentLevel());
    if (GameData::GetCurrentMission() < reached) GameData::SetCurrentMission(reached);
}

}  // namespace

void Menu::onStart() {
    cb::AudioSystem::of(world()).setMasterVolume(1);
    // The notice replaces the main menu at every start until Accept has stored "privacy" as 1.
    if (store().getInt("privacy", 0) == 0) {
        menuBG->setActive(false);
        privacypolicy->setActive(true);
    }
    // Restores normal speed, whatever scale the previous scene left behind.
    world().setTimeScale(1);
    // Makes the first hero owned, so its card offers Select and its upgrades can be bought.
    // Writing it again at each start changes nothing.
    store().setInt("P1", 1);
    GameData::StoreFirstCoins();
    // Must be done before the mission screen is first shown, because MissionSelection reads the
    // stored mission once, in onCreate.
    repairMissionProgress();
    pulse(*title);
    for (int i = 0; i < 3; ++i) pulse(*scene::entry(Menus, i, "Menu.Menus"));
}

void Menu::onUpdate() {
    // Read afresh each frame, so whatever changes the balance need not notify the wallet.
    Wallet->text = "$ " + std::to_string(GameData::GetRewardCoin());
    if (loadingPanel->activeInHierarchy()) progressbar::advance(*loadingBar, *loadingText, time().deltaTime());
    // While menuBG is hidden the camera is left alone, so another component may move it, as
    // PlayerSelection does with its own cam. The position is set before lookAt because the viewing
    // direction depends on it.
    if (menuBG->activeSelf()) {
        cam->transform().setPosition(campoint->transform().position());
        cam->transform().lookAt(camlookatpoint->transform().position());
    }
}

void Menu::click() { ButtonClickSound->play(); }

void Menu::OnPlayBtnPressed() {
    click();
    MenuBtnsEnable(false);
    menuBG->setActive(false);
    PlayerSelectionScreen->setActive(true);
}

void Menu::MenuBtnsEnable(bool shown) {
    for (const cb::Ref<cb::GameObject>& b : menuBtns) b->setActive(shown);
}

// The name must match exactly. With any other string the button only logs and clicks, and no
// screen changes.
void Menu::OnBackBtnPressed(const std::string& panel) {
    log().info("backbtn");
    click();
    if (panel == "PlayerSelection") {
        PlayerSelectionScreen->setActive(false);
        MenuBtnsEnable(true);
        menuBG->setActive(true);
        for (const cb::Ref<cb::GameObject>& hero : charchters)
            if (!hero->activeSelf()) hero->setActive(true);
    } else if (panel == "MissionSelection") {
        MissionSelectionScreen->setActive(false);
        PlayerSelectionScreen->setActive(true);
    } else if (panel == "LevelSelection") {
        LevelSelectionScreen->setActive(false);
        MissionSelectionScreen->setActive(true);
    }
}

// Hides the buttons but not menuBG, so onUpdate goes on framing the camera behind the
// confirmation. OnExitNo reverses both steps.
void Menu::OnExitPressed() {
    click();
    MenuBtnsEnable(false);
    exitScreen->setActive(true);
}

void Menu::OnExitYes() { platform(world()).quit(); }

void Menu::OnExitNo() {
    exitScreen->setActive(false);
    MenuBtnsEnable(true);
}

void Menu::Exit() { platform(world()).quit(); }

// Reads the slider's value from the scene, so the order of the children under settingpanel decides
// which slider Music (0) and Sound (1) obey.
float Menu::slider(std::size_t index) {
    cb::GameObject& sliders = scene::requireChild(*settingpanel, 0);
    return scene::require<cb::Slider>(scene::requireChild(sliders, index), "Slider").value;
}

// Changes the music source alone, whereas Sound sets the master volume.
void Menu::Music() {
    float value = slider(0);
    log().info("bgmusic" + cb::showNumber(value));
    BGMusic->setVolume(value);
}

// Not saved: the master volume is back at 1 at the next start of the menu.
void Menu::Sound() { cb::AudioSystem::of(world()).setMasterVolume(slider(1)); }

void Menu::OnRateUs() { platform(world()).openAddress(cb::BuildSettings::of(world()).text("store.rateUs")); }

void Menu::MoreApps() { platform(world()).openAddress(cb::BuildSettings::of(world()).text("store.moreApps")); }

void Menu::OpenVideoPanel() { videopanel->setActive(true); }

void Menu::closeVideoPanel() { videopanel->setActive(false); }

void Menu::ShowVideoAd() {
    cb::VideoAds& videos = platform(world()).videoAds();
    // A press while no video is ready does nothing, and the panel stays open.
    if (!videos.isReady()) return;
    videos.show("", [this](cb::ShowResult r) { HandleShowResult(r); }, gameObject().ref());
}

// Only a video watched to its end pays: 500 stored coins become 700. The other two results just
// leave a log entry.
void Menu::HandleShowResult(cb::ShowResult result) {
    switch (result) {
        case cb::ShowResult::Failed: log().error("The ad failed to be shown."); break;
        case cb::ShowResult::Skipped: log().info("The ad was skipped before reaching the end."); break;
        case cb::ShowResult::Finished:
            store().setInt(GameData::TotalReward, store().getInt(GameData::TotalReward, 0) + kVideoReward);
            break;
    }
}

// Undoes what onStart did for the notice, and the stored flag keeps it from returning at the next
// start.
void Menu::Accept() {
    store().setInt("privacy", 1);
    privacypolicy->setActive(false);
    menuBG->setActive(true);
}

void Menu::OnMissionPressed(int mission) {
    Constants::selectedMission = mission;
    LevelSelectionScreen->setActive(true);
    MissionSelectionScreen->setActive(false);
    const std::array<cb::Ref<cb::GameObject>*, 4> panels{&Mission1, &Mission2, &Mission3, &Mission4};
    // For a number outside 1 to 4 the level screen is already open by now and the mission
    // recorded, but the four panels keep their state.
    if (mission < 1 || mission > 4) return;
    (*panels[static_cast<std::size_t>(mission - 1)])->setActive(true);
    // Closes whatever panel an earlier visit left open, since going back from the level screen
    // does not hide it. Mission 2 shows index 1 and hides 0, 2 and 3.
    for (int i = 0; i < 4; ++i) {
        cb::GameObject& other = **panels[static_cast<std::size_t>(i)];
        if (i != mission - 1 && other.activeSelf()) other.setActive(false);
    }
}

void Menu::OpenSettings() {
    click();
    settingpanel->setActive(true);
}

void Menu::CloseSettings() {
    click();
    settingpanel->setActive(false);
}

"""The menu scene: main menu, privacy notice, exit, audio settings, the coin video, the daily bonus and
task, the hero carousel with its cards and upgrades, and the mode, mission, level and story screens.

gen_content.py calls these with itself as `g`, for its helpers. Layout is in the canvas's reference
pixels (1280 x 720, scaled by the screen's height), so everything is placed to stay clear of its
neighbours also when the pulsing buttons grow by a fifth.
"""

MENU = "/Menu"
CANVAS = "/Canvas"
MAIN = CANVAS + "/menuBG"
HEROES_SCREEN = CANVAS + "/PlayerSelectionScreen"
MODE = CANVAS + "/ModeScreen"
MISSIONS = CANVAS + "/MissionSelectionScreen"
LEVELS = CANVAS + "/LevelSelectionScreen"
STORY = CANVAS + "/StoryScreen"
BONUS = "/DailyRewards"

# Per hero: the card's title and line, the price, and the upgrade range (start, maximum).
HERO_CARDS = [
    ("BLUE BOLT", "Quick fists, steady feet", 0, 0.2, 1.0),
    ("RED FURY", "Hits harder, a step faster", 1000, 0.3, 1.0),
    ("GREEN GIANT", "Built like a truck", 2500, 0.3, 0.9),
    ("GOLD STORM", "The city's legend", 5000, 0.4, 1.0),
]
HERO_X = [0, 4, 8, 12]  # where the four models stand in the menu's street


def menu_call(g, method, arg=None):
    return g.call(MENU, "Menu", method, arg)


def bonus_call(g, method):
    return g.call(BONUS, "BonusClaimPanel", method)


def lock_icon(g, name="LockIcon", pos=(0, 0), size=1.0, color="#f5c542"):
    """A padlock drawn from boxes: a shackle (an open square) over a body with a keyhole."""
    s = size
    return g.image(name, "center", [pos[0], pos[1]], [1, 1], ("#000000", 0.0), children=[
        g.image("Shackle", "center", [0, 12 * s], [26 * s, 26 * s], color, children=[
            g.image("Hole", "center", [0, -3 * s], [14 * s, 20 * s], "#1b2430"),
        ]),
        g.image("Body", "center", [0, -8 * s], [38 * s, 28 * s], color, children=[
            g.image("Keyhole", "center", [0, 2 * s], [6 * s, 12 * s], "#1b2430"),
        ]),
    ], raycastTarget=False)


def locked_cover(g):
    """What a locked slot shows: a dark cover hiding the number, and a lock on it. No word over the number."""
    return g.image("Lock", "stretch", [0, 0], [0, 0], ("#111820", 1.0), children=[lock_icon(g)])


def highlight_frame(g, size):
    """The newest open slot's highlight: a bright frame round the edge, clear of the number in the middle."""
    w, h = size
    t = 8
    return g.image("Highlight", "stretch", [0, 0], [0, 0], ("#000000", 0.0), active=False, raycastTarget=False,
                   children=[g.image("Top", "top", [0, -t / 2], [w, t], "#f5a623"),
                             g.image("Bottom", "bottom", [0, t / 2], [w, t], "#f5a623"),
                             g.image("Left", "left", [t / 2, 0], [t, h], "#f5a623"),
                             g.image("Right", "right", [-t / 2, 0], [t, h], "#f5a623")])


def slot_button(g, name, pos, size, text, binding, color, font, lock_first, highlight=True):
    """A level or mission button: lock and highlight are its first children, in the order its list expects.
    The number is the button's own text, drawn under its children, so the lock covers it whole. It starts
    locked and not interactable; the list opens it."""
    b = g.button(name, "center", list(pos), list(size), color, text, on_click=[binding], font=font)
    b["components"].append(g.comp("Text", text=text, fontSize=font, color=g.rgb("#ffffff"), bold=True))
    hl = highlight_frame(g, size)
    if not highlight:
        b["children"] = [locked_cover(g)]
    else:
        b["children"] = [locked_cover(g), hl] if lock_first else [hl, locked_cover(g)]
    for c in b["components"]:
        if c["type"] == "Button":
            c["interactable"] = False
    return b


def screen(g, name, heading, children, active=False, opaque=True):
    """A full screen with its own backdrop and heading."""
    kids = [g.label("Heading", "top", [0, -56], [900, 60], heading, font=44, bold=True)] if heading else []
    color = ("#14202e", 1.0) if opaque else ("#000000", 0.0)
    return g.image(name, "stretch", [0, 0], [0, 0], color, active=active, children=kids + list(children))


def dialog(g, name, title, lines, buttons, size=(620, 380), active=False, color="#22313f"):
    """A box over a dimmed screen: a title, a few lines of text, buttons along its bottom."""
    w, h = size
    texts = [g.label(f"Line{i}", "top", [0, -110 - 34 * i], [w - 60, 32], t, font=22, color="#d6dde5")
             for i, t in enumerate(lines)]
    return g.image(name, "stretch", [0, 0], [0, 0], ("#000000", 0.6), active=active, children=[
        g.image("Box", "center", [0, 0], [w, h], color, children=[
            g.label("Title", "top", [0, -50], [w - 40, 56], title, font=38, color="#f5a623", bold=True),
            *texts, *buttons]),
    ])


def back_button(g, binding):
    return g.button("BackBtn", "bottom-left", [110, 56], [170, 60], "#7f8c8d", "BACK", on_click=[binding])


# --- the 3D street behind the menu ------------------------------------------------------

def hero_extras(g, n):
    """What sets hero n apart beyond his colours, in the menu and in play: a cape, a helmet,
    shoulder plates, a crest."""
    if n == 1:
        return [g.obj("Cape", g.mesh("box", g.rgb("#c0392b")), position=[0, 1.05, -0.2], scale=[0.6, 1.1, 0.05])]
    if n == 2:
        return [g.obj("Helmet", g.mesh("box", g.rgb("#1b1b1b")), position=[0, 1.9, 0], scale=[0.38, 0.2, 0.38]),
                g.obj("Visor", g.mesh("box", g.rgb("#f1c40f"), emissive=True), position=[0, 1.82, 0.17],
                      scale=[0.3, 0.06, 0.04])]
    if n == 3:
        return [g.obj("L_Plate", g.mesh("box", g.rgb("#95a5a6")), position=[-0.36, 1.6, 0], scale=[0.3, 0.14, 0.36]),
                g.obj("R_Plate", g.mesh("box", g.rgb("#95a5a6")), position=[0.36, 1.6, 0], scale=[0.3, 0.14, 0.36]),
                g.obj("Belt", g.mesh("box", g.rgb("#7f5a2a")), position=[0, 0.95, 0], scale=[0.58, 0.08, 0.33])]
    return [g.obj("Crest", g.mesh("box", g.rgb("#e67e22")), position=[0, 2.03, 0], scale=[0.08, 0.2, 0.4]),
            g.obj("Sash", g.mesh("box", g.rgb("#8e44ad")), position=[0, 1.25, 0.16], rotation=[0, 0, 35],
                  scale=[0.12, 0.8, 0.03])]


def hero_model(g, n):
    name, shirt, trousers, skin = g.HEROES[n - 1][:4]
    return g.obj(f"HeroModel{n}", position=[HERO_X[n - 1], 0, 0], rotation=[0, 180, 0],
                 children=g.figure_parts(shirt, trousers, skin=skin) + hero_extras(g, n))


def menu_world(g):
    street = [
        g.obj("Ground", g.mesh("box", g.rgb("#3b3d40")), position=[6, -0.05, 0], scale=[60, 0.1, 40]),
        g.obj("Pavement", g.mesh("box", g.rgb("#9e9e98")), position=[6, 0.02, 4], scale=[60, 0.08, 6]),
    ]
    colors = ["#c9b79c", "#d98c5f", "#8fb3c9", "#e0c97a", "#b0707a", "#9fc7a8", "#7f9fb8"]
    for i in range(7):
        h = [12, 18, 9, 24, 15, 20, 11][i]
        street.append(g.obj(f"Building{i}", g.mesh("box", g.rgb(colors[i])), position=[-10 + i * 5.5, h / 2, 11],
                            scale=[5, h, 6]))
    points = [g.obj("CamPoint", position=[6, 2.4, -9]), g.obj("CamLookAt", position=[6, 1.6, 0])]
    for n, x in enumerate(HERO_X, start=1):
        # Close on the hero, a little to his right, so the upgrades panel does not cover him.
        points.append(g.obj(f"HeroPoint{n}", position=[x + 1.2, 1.7, -4.6]))
        points.append(g.obj(f"HeroLook{n}", position=[x + 1.2, 1.1, 0]))
    light = g.obj("Sun", g.comp("Light", color=g.rgb("#fff4e0"), intensity=1.1, ambient=0.6), rotation=[50, -30, 0])
    return [g.obj("MenuStreet", children=street + [light]),
            g.obj("Heroes", children=[hero_model(g, n) for n in range(1, 5)]),
            g.obj("CameraPoints", children=points)]


# --- main menu ------------------------------------------------------------------------

def main_menu(g):
    row1 = [("VideoBtn", "FREE COINS", "OpenVideoPanel", "#16a085"),
            ("BonusBtn", "DAILY BONUS", None, "#d35400"),
            ("TaskBtn", "DAILY TASK", None, "#8e44ad")]
    buttons = [g.button("PlayBtn", "center", [0, 30], [320, 90], "#27ae60", "PLAY",
                        on_click=[menu_call(g, "OnPlayBtnPressed")], font=40)]
    for i, (name, text, method, color) in enumerate(row1):
        binding = menu_call(g, method) if method else bonus_call(g, "DailyReward" if name == "BonusBtn" else "DailyTask")
        buttons.append(g.button(name, "center", [-300 + 300 * i, -90], [240, 64], color, text, on_click=[binding],
                                font=24))
    row2 = [("SettingsBtn", "SETTINGS", "OpenSettings"), ("RateBtn", "RATE US", "OnRateUs"),
            ("MoreBtn", "MORE GAMES", "MoreApps"), ("ExitBtn", "EXIT", "OnExitPressed")]
    for i, (name, text, method) in enumerate(row2):
        buttons.append(g.button(name, "center", [-345 + 230 * i, -200], [200, 58],
                                "#c0392b" if name == "ExitBtn" else "#34495e", text,
                                on_click=[menu_call(g, method)], font=22))
    title = g.label("Title", "top", [0, -95], [760, 110], "CITY BRAWL", font=88, color="#f5a623", bold=True)
    tagline = g.label("Tagline", "top", [0, -175], [900, 36], "One hero. A whole city of trouble.", font=24,
                      color="#e6e9ee")
    return g.image("menuBG", "stretch", [0, 0], [0, 0], ("#0b1118", 0.45), children=[title, tagline, *buttons])


def wallet(g):
    return g.image("WalletBox", "top-left", [130, -40], [220, 52], ("#0b1118", 0.85), children=[
        g.image("Coin", "left", [28, 0], [30, 30], "#f5c542", children=[
            g.image("Mark", "center", [0, 0], [10, 18], "#b8860b")]),
        g.label("Wallet", "stretch", [30, 0], [-70, 0], "$ 100", font=28, color="#f5c542", align="left", bold=True),
    ])


def settings_panel(g):
    # The menu reads the sliders as the panel's first child's children 0 and 1.
    box = g.image("Box", "center", [0, 0], [600, 360], "#22313f", children=[
        g.obj("MusicSlider", g.comp("Slider", value=0.5, onValueChanged=[menu_call(g, "Music")]),
              rect=g.rect("center", [60, 20], [320, 30])),
        g.obj("SoundSlider", g.comp("Slider", value=1.0, onValueChanged=[menu_call(g, "Sound")]),
              rect=g.rect("center", [60, -50], [320, 30])),
        g.label("Title", "top", [0, -50], [560, 56], "SETTINGS", font=38, color="#f5a623", bold=True),
        g.label("MusicLabel", "center", [-200, 20], [140, 34], "MUSIC", font=24, align="right"),
        g.label("SoundLabel", "center", [-200, -50], [140, 34], "SOUND", font=24, align="right"),
        g.button("CloseBtn", "bottom", [0, 55], [200, 60], "#7f8c8d", "CLOSE", on_click=[menu_call(g, "CloseSettings")]),
    ])
    return g.image("SettingPanel", "stretch", [0, 0], [0, 0], ("#000000", 0.6), active=False, children=[box])


def video_panel(g):
    return dialog(g, "VideoPanel", "FREE COINS", ["Watch a short video", "and get 200 coins."], [
        g.button("WatchBtn", "bottom", [-130, 60], [220, 64], "#16a085", "WATCH", on_click=[menu_call(g, "ShowVideoAd")]),
        g.button("CloseBtn", "bottom", [130, 60], [220, 64], "#7f8c8d", "CLOSE",
                 on_click=[menu_call(g, "closeVideoPanel")]),
    ])


def bonus_panel(g):
    """The daily bonus; shown at the start until the first bonus was ever claimed."""
    return dialog(g, "DailyBonusPanel", "DAILY BONUS", ["150 free coins, once a day."], [
        g.label("Timer", "center", [0, -10], [560, 40], "", font=28, color="#f5c542", bold=True),
        g.button("ClaimBtn", "bottom", [-130, 60], [220, 64], "#d35400", "CLAIM 150",
                 on_click=[bonus_call(g, "OnClaimClick")]),
        g.button("CloseBtn", "bottom", [130, 60], [220, 64], "#7f8c8d", "CLOSE",
                 on_click=[bonus_call(g, "OnCloseRewardClick")]),
    ], active=True)


def task_panel(g):
    """Named "DailyTask": while it is shown the bonus panel keeps its goal text up to date."""
    box = dialog(g, "DailyTask", "DAILY TASK", ["Your next goal, in one free-mode run:"], [
        g.label("TaskText", "center", [0, -10], [560, 44], "", font=30, color="#f5c542", bold=True),
        g.label("Pays", "center", [0, -60], [560, 30], "Each goal reached pays a coin bonus.", font=20,
                color="#c8d0da"),
        g.button("CloseBtn", "bottom", [0, 55], [220, 64], "#7f8c8d", "CLOSE",
                 on_click=[bonus_call(g, "disabledailytask")]),
    ])
    box["components"].append(g.comp("dailytask", yourdailytask=CANVAS + "/DailyTask/Box/TaskText"))
    return box


def exit_screen(g):
    return dialog(g, "ExitScreen", "LEAVE THE CITY?", ["The streets will wait for you."], [
        g.button("YesBtn", "bottom", [-130, 60], [220, 64], "#c0392b", "YES", on_click=[menu_call(g, "OnExitYes")]),
        g.button("NoBtn", "bottom", [130, 60], [220, 64], "#27ae60", "NO", on_click=[menu_call(g, "OnExitNo")]),
    ], size=(560, 320))


def privacy_panel(g):
    lines = ["This game keeps your coins and progress on this device.",
             "Ads are shown by advertising partners, who may use",
             "your device's advertising id to choose them.",
             "Tap ACCEPT to agree and start playing."]
    return dialog(g, "PrivacyPanel", "PRIVACY", lines, [
        g.button("AcceptBtn", "bottom", [0, 60], [240, 64], "#27ae60", "ACCEPT", on_click=[menu_call(g, "Accept")]),
    ], size=(820, 420), color="#1b2836")


def loading_panel(g):
    return g.image("LoadingPanel", "stretch", [0, 0], [0, 0], "#14202e", active=False, children=[
        g.label("Title", "center", [0, 60], [600, 80], "LOADING", font=56, color="#f5a623", bold=True),
        *g.loading_bar("Percent"),
    ])


# --- hero screen ---------------------------------------------------------------------

def hero_card(g, n):
    title, line, price, _, _ = HERO_CARDS[n - 1]
    path = f"{HEROES_SCREEN}/{n}"
    price_text = g.label("PriceText", "bottom-left", [120, 40], [200, 40], f"{price} COINS", font=24,
                         color="#f5c542", bold=True)
    buy = g.button("BuyBtn", "bottom-right", [-100, 40], [160, 56], "#27ae60", "BUY",
                   on_click=[g.call(path, "CharacterSelection", "BuyBtnPressed")], active=False)
    locked = g.image("Locked", "bottom-right", [-100, 40], [160, 56], ("#0b1118", 0.9), active=False, children=[
        lock_icon(g, pos=(-50, 2), size=0.8),
        g.label("Need", "stretch", [24, 0], [-48, 0], "LOCKED", font=20, color="#c8d0da", bold=True),
    ])
    select = g.button("Select", "bottom", [0, 40], [240, 56], "#2f80ed", "SELECT",
                      on_click=[g.call(path, "CharacterSelection", "SelectPressed")], font=28, active=False)
    card = g.image(str(n), "bottom", [0, 100], [480, 160], ("#0b1118", 0.85), active=(n == 1), children=[
        g.label("Name", "top", [0, -30], [440, 40], f"HERO {n}: {title}", font=30, bold=True),
        g.label("Line", "top", [0, -64], [440, 28], line, font=20, color="#c8d0da"),
        price_text, buy, locked, select,
    ])
    start, top = HERO_CARDS[n - 1][3], HERO_CARDS[n - 1][4]
    card["components"] += [
        g.comp("CharacterSelection", BuyBtn=f"{path}/BuyBtn", PriceText=f"{path}/PriceText", Locked=f"{path}/Locked",
               Select=f"{path}/Select", PlayerSelectionScreen=HEROES_SCREEN, MissionSelectionScreen=MISSIONS,
               ModeSelectionScreen=MODE, PlayerIndex=n - 1, price=price),
        g.comp("charchterupgradationvalues", StartUpgradeValue=start, MaxUpgradeValue=top),
    ]
    return card


def upgrade_row(g, kind, y):
    up = f"{HEROES_SCREEN}/Upgrades"
    return [
        g.label(f"{kind}Label", "top-left", [70, y], [120, 34], kind.upper(), font=22, align="left", bold=True),
        g.image(f"{kind}Back", "top-left", [120, y - 34], [180, 22], "#0b1118", children=[
            g.image(f"{kind}bar", "stretch", [0, 0], [-4, -4], "#f5a623", fillMethod="horizontal",
                    fillOrigin="left", fillAmount=0.0)]),
        g.button(f"{kind}btn", "top-right", [-52, y - 22], [64, 52], "#27ae60", "+",
                 on_click=[g.call(HEROES_SCREEN, "PlayerSelection", "Upgrade" + kind)], font=34),
        g.label(f"{kind}text", "top-right", [-52, y - 62], [90, 24], "200", font=20, color="#f5c542", bold=True),
    ]


def hero_screen(g):
    s = HEROES_SCREEN
    upgrades = g.image("Upgrades", "right", [-175, 30], [310, 240], ("#0b1118", 0.85), children=[
        g.label("Title", "top", [0, -26], [280, 34], "UPGRADES", font=26, color="#f5a623", bold=True),
        *upgrade_row(g, "Speed", -50),
        *upgrade_row(g, "Power", -130),
        g.label("Note", "bottom", [0, 18], [290, 24], "200 coins a step", font=18, color="#c8d0da"),
    ])
    arrows = [
        # Either side of the hero's card, clear of the hero himself.
        g.button("LeftBtn", "bottom", [-300, 100], [80, 80], "#34495e", "<",
                 on_click=[g.call(s, "PlayerSelection", "leftBtnPressed")], font=44),
        g.button("RightBtn", "bottom", [300, 100], [80, 80], "#34495e", ">",
                 on_click=[g.call(s, "PlayerSelection", "rightBtnPressed")], font=44),
    ]
    cards = [hero_card(g, n) for n in range(1, 5)]
    up = f"{s}/Upgrades"
    comp = g.comp("PlayerSelection", Characters=[f"{s}/{n}" for n in range(1, 5)],
                  charchtermodels=[f"/Heroes/HeroModel{n}" for n in range(1, 5)],
                  leftBtn=f"{s}/LeftBtn", rightBtn=f"{s}/RightBtn", powertext=f"{up}/Powertext",
                  speedtext=f"{up}/Speedtext", powerbtn=f"{up}/Powerbtn", speedbtn=f"{up}/Speedbtn",
                  speedbar=f"{up}/SpeedBack/Speedbar", powerbar=f"{up}/PowerBack/Powerbar",
                  points=[f"/CameraPoints/HeroPoint{n}" for n in range(1, 5)],
                  lookatpoints=[f"/CameraPoints/HeroLook{n}" for n in range(1, 5)], cam="/Main Camera")
    o = screen(g, "PlayerSelectionScreen", "CHOOSE YOUR HERO", [
        upgrades, *arrows, *cards, back_button(g, menu_call(g, "OnBackBtnPressed", "PlayerSelection"))],
        opaque=False)
    o["components"].append(comp)
    return o


# --- mode, missions, levels, story -----------------------------------------------------

def mode_screen(g):
    modes = [("FreeBtn", "FREE ROAM", "freeMdoe", "#27ae60", "Roam the city, daily kill tasks"),
             ("MissionBtn", "MISSIONS", "MissionMode", "#2f80ed", "Twenty timed levels"),
             ("StoryBtn", "STORY", "StoryMode", "#8e44ad", "Five chapters")]
    kids = []
    for i, (name, text, method, color, line) in enumerate(modes):
        x = -330 + 330 * i
        kids.append(g.button(name, "center", [x, 20], [280, 110], color, text,
                             on_click=[g.call(MODE, "MdoeSelection", method)], font=32))
        kids.append(g.label(name[:-3] + "Line", "center", [x, -60], [300, 30], line, font=20, color="#c8d0da"))
    kids.append(g.button("BackBtn", "bottom-left", [110, 56], [170, 60], "#7f8c8d", "BACK",
                         on_click=[g.call(MODE, "MdoeSelection", "Back")]))
    o = screen(g, "ModeScreen", "CHOOSE A MODE", kids)
    o["components"].append(g.comp("MdoeSelection", MissionSelection=MISSIONS, StorySelection=STORY,
                                  ChrachterSelection=HEROES_SCREEN))
    return o


def mission_screen(g):
    kids = []
    for m in range(1, 5):
        b = slot_button(g, f"Mission{m}", (-390 + 260 * (m - 1), 10), (220, 150), f"MISSION {m}",
                        menu_call(g, "OnMissionPressed", m), "#2f80ed", 28, lock_first=True, highlight=False)
        kids.append(b)
        kids.append(g.label(f"Levels{m}", "center", [-390 + 260 * (m - 1), -95], [220, 30],
                            f"LEVELS {5 * m - 4}-{5 * m}", font=20, color="#c8d0da"))
    kids.append(g.label("Hint", "bottom", [0, 130], [900, 30], "Win the levels of a mission to open the next one.",
                        font=22, color="#c8d0da"))
    kids.append(back_button(g, menu_call(g, "OnBackBtnPressed", "MissionSelection")))
    o = screen(g, "MissionSelectionScreen", "MISSIONS", kids)
    o["components"].append(g.comp("MissionSelection", levelsContent=[f"{MISSIONS}/Mission{m}" for m in range(1, 5)]))
    return o


def level_screen(g):
    panels = []
    for m in range(1, 5):
        buttons = []
        for k in range(5):
            n = 5 * (m - 1) + k + 1
            buttons.append(slot_button(g, f"Level{n}", (-360 + 180 * k, 0), (150, 130), str(n),
                                       g.call(LEVELS, "LevelIndex", "LevelSelect", n), "#2f80ed", 48,
                                       lock_first=False))
        panels.append(g.obj(f"Mission{m}", rect=g.rect("stretch", [0, 0], [0, 0]), active=(m == 1), children=[
            g.label("Title", "top", [0, -130], [800, 40], f"MISSION {m}", font=32, color="#f5a623", bold=True),
            *buttons]))
    o = screen(g, "LevelSelectionScreen", "CHOOSE A LEVEL", [
        *panels,
        g.label("Hint", "bottom", [0, 130], [900, 30], "Win a level to open the next.", font=22, color="#c8d0da"),
        back_button(g, menu_call(g, "OnBackBtnPressed", "LevelSelection"))])
    o["components"].append(g.comp("LevelIndex", levels=[f"{LEVELS}/Mission{(n - 1) // 5 + 1}/Level{n}"
                                                        for n in range(1, 21)]))
    return o


def story_screen(g):
    buttons = [slot_button(g, f"Story{n}", (-420 + (n - 1) * 210, 0), (180, 120), f"CHAPTER {n}",
                           g.call(STORY, "StoryLevelSelection", "SelectLevel", n), "#8e44ad", 22, lock_first=True)
               for n in range(1, 6)]
    o = screen(g, "StoryScreen", "STORY", [
        *buttons,
        g.label("Hint", "bottom", [0, 130], [900, 30], "Finish a chapter to open the next.", font=22, color="#c8d0da"),
        g.button("BackBtn", "bottom-left", [110, 56], [170, 60], "#7f8c8d", "BACK",
                 on_click=[g.call(STORY, "StoryLevelSelection", "back")])])
    o["components"].append(g.comp("StoryLevelSelection", levels=[f"{STORY}/Story{n}" for n in range(1, 6)],
                                  GameMode=MODE))
    return o


# --- the scene ------------------------------------------------------------------------

def menu_component(g):
    return g.comp(
        "Menu", menuBG=MAIN, loadingPanel=CANVAS + "/LoadingPanel", exitScreen=CANVAS + "/ExitScreen",
        MissionSelectionScreen=MISSIONS, LevelSelectionScreen=LEVELS, PlayerSelectionScreen=HEROES_SCREEN,
        title=MAIN + "/Title", playBtn=MAIN + "/PlayBtn", privacypolicy=CANVAS + "/PrivacyPanel",
        videopanel=CANVAS + "/VideoPanel", Menus=[MAIN + "/PlayBtn", MAIN + "/VideoBtn", MAIN + "/BonusBtn"],
        settingpanel=CANVAS + "/SettingPanel", cam="/Main Camera", campoint="/CameraPoints/CamPoint",
        camlookatpoint="/CameraPoints/CamLookAt", loadingBar=CANVAS + "/LoadingPanel/BarBack/Bar",
        loadingText=CANVAS + "/LoadingPanel/Percent", BGMusic="/Music", ButtonClickSound="/ClickSound",
        menuBtns=[MAIN + "/" + b for b in ("PlayBtn", "VideoBtn", "BonusBtn", "TaskBtn", "SettingsBtn", "RateBtn",
                                           "MoreBtn", "ExitBtn")],
        charchters=[f"/Heroes/HeroModel{n}" for n in range(1, 5)], Wallet=CANVAS + "/WalletBox/Wallet",
        **{f"Mission{m}": f"{LEVELS}/Mission{m}" for m in range(1, 5)})


def daily_rewards(g):
    d = CANVAS + "/DailyBonusPanel/Box"
    return g.obj("DailyRewards", g.comp("RewardTimer", period=86400),
                 g.comp("BonusClaimPanel", btnClaim=d + "/ClaimBtn", txtTimer=d + "/Timer",
                        dailytask=CANVAS + "/DailyTask/Box/TaskText", panelReward=CANVAS + "/DailyBonusPanel",
                        dailytaskpanel=CANVAS + "/DailyTask"))


def menu_scene(g, services, service_buttons, initialize_ads):
    mode = mode_screen(g)
    mode["children"] += service_buttons
    # Drawn in this order: the later on top, and first to take a touch.
    canvas = g.obj("Canvas", g.comp("Canvas"), children=[
        main_menu(g), hero_screen(g), mode, mission_screen(g), level_screen(g), story_screen(g), wallet(g),
        settings_panel(g), video_panel(g), bonus_panel(g), task_panel(g), exit_screen(g), loading_panel(g),
        privacy_panel(g),
    ])
    camera = g.obj("Main Camera", g.comp("Camera", fieldOfView=55), tag="MainCamera", position=[6, 3.2, -13])
    music = g.obj("Music", g.comp("AudioSource", clip="music_menu", volume=0.5, loop=True, playOnAwake=True))
    click = g.sound("ClickSound", "button_click")
    return {"scene": "MenuScene", "objects": [camera, *menu_world(g), canvas, g.obj("Menu", menu_component(g)),
                                              daily_rewards(g), music, click, services, initialize_ads]}

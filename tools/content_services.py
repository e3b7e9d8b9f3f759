"""Content for the services: the advertising facade's resource, and the objects
that put the facade, the share button and the reminder into the scenes.

gen_content.py calls these with itself as `g`, for its helpers.
"""


def resources(g):
    """Templates of the application's resources, found by name at run time."""
    # The one facade, copied from here by um_AdsController.Instance when no
    # scene brought one; it then keeps itself across scene loads.
    return {"AdsController": {"template": "AdsController", "root": g.obj("AdsController", g.comp("um_AdsController"))}}


def initialize_ads(g):
    """Makes sure the facade exists (and has asked for its first ads) whichever scene a run starts in."""
    return g.obj("InitializeAds", g.comp("um_InitializeAds"))


def loading_ads(g):
    """A loading screen asks for an interstitial when it starts."""
    return g.obj("LoadingAds", g.comp("loadingAds"))


SERVICES = "/Services"


def menu_objects(g):
    """The menu's share and reminder buttons (bottom right of the mode screen, the first one a player
    meets), and the object they call."""
    services = g.obj("Services", g.comp("SocialMedia_Sharing"), g.comp("NotificationExample"), g.comp("MainMenuAds"))
    share = g.button("ShareBtn", "bottom-right", [-110, 60], [180, 60], "#16a085", "SHARE",
                     on_click=[g.call(SERVICES, "SocialMedia_Sharing", "ShareOnAllAppsInstalled")], font=24)
    remind = g.button("RemindBtn", "bottom-right", [-310, 60], [200, 60], "#34495e", "REMIND ME",
                      on_click=[g.call(SERVICES, "NotificationExample", "ScheduleNormal")], font=22)
    return services, [share, remind]

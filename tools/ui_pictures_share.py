"""The upload dialog's kind pictures: a map and a rules set, beside the scenario's."""


def make_share_pictures(data):
    """Draws Map.png and Unitset.png under data/; returns how many files were written."""
    # Imported here: make_ui_pictures imports this module.
    import make_ui_pictures as ui

    n = 0
    for name, kind, colour in (("Map.png", "globe", (60, 120, 200)), ("Unitset.png", "bars", (60, 150, 90))):
        ui.save(ui.icon(40, 38, kind, colour, rim=None, bg=ui.WHITE), data, ui.names.IMG + "/" + name)
        n += 1
    return n

"""The submission tooltip's tick: a small green check that fits a 14-px row
left of the player's flag (x 5 to 16)."""

import os

IMG = "Images"


def make_submitted_tick_pictures(data):
    """Writes SubmittedTick.png (11 x 10); returns the count."""
    import make_ui_pictures as ui  # imported here: that module imports this one

    tick = ui.Pic(11, 10)
    ui.glyph(tick, "check", ui.darker(ui.GREEN, 0.15), (0, 0, 11, 10))
    ui.save(tick, data, IMG + "/SubmittedTick.png")
    return 1


if __name__ == "__main__":
    make_submitted_tick_pictures(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data"))

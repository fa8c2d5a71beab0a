"""The relations dialog's pictures: the tab icons with two and three flags,
and the legend's blue (team) and light blue (allies) squares."""

import os

IMG = "Images"


def _flag(pic, x, y, colour):
    """A small flag on its pole, top-left at (x, y)."""
    pic.rect(x, y, x + 1, y + 18, (60, 60, 60))
    pic.rect(x + 1, y, x + 11, y + 7, colour)
    pic.frame(x + 1, y, x + 11, y + 7, (40, 40, 40))


def make_relations_pictures(data):
    """Writes Flags-2.png, Flags-3.png, Square00F.bmp and SquareCCF.bmp; returns the count."""
    import make_ui_pictures as ui  # imported here: that module imports this one

    two = ui.Pic(22, 26)
    _flag(two, 1, 2, (200, 40, 40))
    _flag(two, 9, 6, (40, 80, 200))
    ui.save(two, data, IMG + "/Flags-2.png")
    three = ui.Pic(28, 26)
    _flag(three, 1, 2, (200, 40, 40))
    _flag(three, 8, 5, (40, 160, 60))
    _flag(three, 15, 8, (40, 80, 200))
    ui.save(three, data, IMG + "/Flags-3.png")
    for name, colour in (("Square00F.bmp", (0, 0, 255)), ("SquareCCF.bmp", (204, 204, 255))):
        square = ui.Pic(10, 10)
        square.rect(0, 0, 10, 10, colour)
        square.frame(0, 0, 10, 10, (40, 40, 40))
        ui.save(square, data, IMG + "/" + name)
    return 4


if __name__ == "__main__":
    make_relations_pictures(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data"))

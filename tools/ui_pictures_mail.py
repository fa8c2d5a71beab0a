"""Pictures of the mail windows that no other module draws: the 70-px white
button face of the communication dialog's Accept and Decline."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

WHITE_FACE_70 = "Skins/Default/Button-White-70.png"


def make_mail_pictures(data):
    """Draws the pictures under data/; returns how many files were written."""
    from make_ui_pictures import Pic, save  # noqa: E402 (imported late: that module imports this one)
    w, h = 71, 26
    pic = Pic(w, h, (255, 255, 255))
    pic.frame(0, 0, w, h, (170, 170, 170))
    save(pic, data, WHITE_FACE_70)
    return 1


if __name__ == "__main__":
    print(make_mail_pictures(os.path.join(os.path.dirname(HERE), "data")))

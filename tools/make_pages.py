"""Writes the help and win pages into assets/pages/ (or a given folder).

A page file is a title line followed by sections between tag lines; the left and right sections
of the help page stand side by side, so their rows pair up line by line, and both start below the
lines of the centre section.
"""

import os
import sys

OUT_DIR = os.path.join(os.path.dirname(__file__), "..", "assets", "pages")

GOAL = [
    "Slide your block into the goal.",
    "Every move slides all movable blocks;",
    "no other block may enter the goal.",
]

# Keys and what they do, one row each.
CONTROLS = [
    ("W / S", "slide away / closer"),
    ("A / D", "slide left / right"),
    ("Tab / Left Shift", "slide up / down"),
    ("E / M / H / I", "level of a difficulty"),
    ("R / C", "restart / start over"),
    ("F1 / F2", "help / hide the HUD"),
    ("Drag / Wheel", "turn / zoom"),
]

WIN_TEXT = [
    "You solved every level",
    "of every difficulty",
    "in [time] seconds.",
    "",
    "Press 'C' to play again.",
]


def section(tag, lines):
    return ["<%s>" % tag] + lines + ["</%s>" % tag]


def page(title, *sections):
    lines = [title]
    for tag, body in sections:
        lines += section(tag, body)
    return "\n".join(lines) + "\n"


def help_page():
    # One empty row per goal line and one more keep the columns below the goal.
    gap = [""] * (len(GOAL) + 1)
    return page(
        "Help",
        ("CENTER", GOAL),
        ("LEFT", gap + [key for key, _ in CONTROLS]),
        ("RIGHT", gap + [action for _, action in CONTROLS]),
        ("EXIT", ["Press 'F1' to play on, 'Escape' to quit"]),
    )


def win_page():
    return page("You won!", ("CENTER", WIN_TEXT), ("EXIT", ["Press 'C' to start a new run"]))


def write_all(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for name, text in (("help_page.txt", help_page()), ("win_page.txt", win_page())):
        with open(os.path.join(out_dir, name), "w", newline="\n") as out:
            out.write(text)


if __name__ == "__main__":
    write_all(sys.argv[1] if len(sys.argv) > 1 else OUT_DIR)

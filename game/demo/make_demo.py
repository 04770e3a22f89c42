#!/usr/bin/env python3
"""Writes demo.script: a headless match that black wins by placement.

Frame numbers count presentations. The credit scene presents 241 frames and
its wipe 40 more, so the title's first frame is presentation 281; Z held from
there jumps the title to frame 45 and wipes at its frame 61 (presentation
297, wipe presentations 297-336), and play begins at presentation 338.
A tap is a key down for one frame then up: the game's repeat guard accepts
the next tap two frames later.
"""
TITLE = 281
PLAY = 338

lines = ["# Quadrix headless demo: black wins by placement (tools: game/demo/make_demo.py)",
         "%d down Z" % TITLE,
         "%d dump title" % (TITLE + 10),
         "%d up Z" % (TITLE + 20)]
frame = PLAY + 20   # let the board show for a moment first
moves = [
    ("black (3,3)", [("LEFT", "UP")] * 3),
    ("white (6,6)", []),
    ("black (5,5)", [("LEFT", "UP")]),
    ("white (7,6)", [("RIGHT",)]),
    ("black (3,5)", [("LEFT", "UP"), ("LEFT",), ("LEFT",)]),
    ("white (7,7)", [("RIGHT", "DOWN")]),
    ("black (5,3) completes the square", [("LEFT", "UP"), ("UP",), ("UP",)]),
]
for what, taps in moves:
    lines.append("# " + what)
    for keys in taps + [("Z",)]:
        for k in keys:
            lines.append("%d down %s" % (frame, k))
        for k in keys:
            lines.append("%d up %s" % (frame + 1, k))
        frame += 6          # slow enough to follow by eye
    frame += 12
lines.append("%d dump result" % (frame + 30))
lines.append("%d down ESCAPE" % (frame + 90))
open(__file__.rsplit("/", 1)[0] + "/demo.script", "w").write("\n".join(lines) + "\n")

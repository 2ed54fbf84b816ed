#!/usr/bin/env python3
"""The layering check on small made-up trees: what it lets through, what it stops."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "app_layers.py")

# ui/ at the bottom, then chart/ (with mod/ under draw/), then two features,
# then frame at the top. watchlists/ publishes its saved form.
DATA = """\
layer ui: ui/
layer chart: chart/
features: watchlists/
features: alerts/
layer frame: frame
layer chart/model: chart/mod/
layer chart/painting: chart/draw/
published watchlists/watchlists_doc.hpp
"""

# The tree every case starts from: only arrows that go down or through a
# published header.
BASE = {
    "app/ui/painter.hpp": "",
    "app/chart/mod/chart.hpp": '#include "app/ui/painter.hpp"\n',
    "app/chart/draw/lines.cpp": '#include "app/chart/mod/chart.hpp"\n#include "core/symbol.hpp"\n',
    "app/watchlists/watchlists_doc.hpp": "",
    "app/watchlists/watchlist_panel.hpp": "",
    "app/alerts/alerts.cpp": '#include "app/watchlists/watchlists_doc.hpp"\n#include "app/chart/mod/chart.hpp"\n',
    "app/frame.cpp": '#include "app/alerts/alerts.hpp"\n#include "app/ui/painter.hpp"\n',
    "app/alerts/alerts.hpp": "",
}

CASES = [
    # (name, files added or replaced, extra data lines, exit status, texts the output holds)
    ("arrows down and through a published header pass", {}, "", 0,
     ["app/: 5 rooms, 5 arrows between them, 0 up, 0 feature to feature", "the layers hold"]),
    ("an arrow up fails and names its include line",
     {"app/ui/font_atlas.cpp": '\n#include "app/chart/mod/chart.hpp"\n'}, "", 1,
     ["1 up", "arrow up: ui/ (layer ui) includes chart/ (layer chart)",
      "app/ui/font_atlas.cpp:2 includes app/chart/mod/chart.hpp"]),
    ("a feature including another's unpublished header fails",
     {"app/alerts/alerts.cpp": '#include "app/watchlists/watchlist_panel.hpp"\n'}, "", 1,
     ["1 feature to feature", "alerts/ includes headers that watchlists/ does not publish",
      "app/alerts/alerts.cpp:1 includes app/watchlists/watchlist_panel.hpp"]),
    ("an arrow up inside chart/ fails",
     {"app/chart/mod/chart.cpp": '#include "app/chart/draw/lines.hpp"\n'}, "", 1,
     ["app/chart/: 2 rooms, 2 arrows between them, 1 up",
      "arrow up: chart/mod/ (layer chart/model) includes chart/draw/ (layer chart/painting)"]),
    ("two features including each other's published headers fail as a pair",
     {"app/watchlists/watchlists_doc.hpp": '#include "app/alerts/alerts_doc.hpp"\n', "app/alerts/alerts_doc.hpp": ""},
     "published alerts/alerts_doc.hpp\n", 1,
     ["1 pairs that include each other", "alerts/ and watchlists/, one layer, include each other"]),
    ("a known arrow up passes, and is counted",
     {"app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n'}, "known ui/ -> chart/\n", 0,
     ["1 up", "1 known arrows still to go", "nothing new against the layers"]),
    ("a known arrow that is gone is pointed out, without failing", {}, "known ui/ -> chart/\n", 0,
     ["'known ui/ -> chart/' is gone from the code"]),
    ("a named exception lets one include through",
     {"app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n'},
     "allowed app/ui/font_atlas.cpp -> chart/: the atlas bakes the tools' glyphs\n", 0, ["1 up", "the layers hold"]),
    ("an exception covers only what it names",
     {"app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n',
      "app/ui/fonts.cpp": '#include "app/chart/mod/chart.hpp"\n'},
     "allowed app/ui/font_atlas.cpp -> chart/: the atlas bakes the tools' glyphs\n", 1,
     ["app/ui/fonts.cpp:1 includes app/chart/mod/chart.hpp"]),
    ("one tree with an allowed arrow, an arrow up and an unpublished header: two faults",
     {"app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n',
      "app/alerts/alerts.cpp": '#include "app/watchlists/watchlists_doc.hpp"\n#include "app/watchlists/watchlist_panel.hpp"\n'},
     "", 1, ["2 layering fault(s)", "arrow up: ui/", "alerts/ includes headers that watchlists/ does not publish",
             "app/alerts/alerts.cpp:2 includes app/watchlists/watchlist_panel.hpp"]),
    ("a room in no layer fails", {"app/lab/lab.cpp": ""}, "", 1, ["lab/ is in no layer"]),
    ("includes in comments and of other components are not arrows",
     {"app/ui/input.cpp": '// #include "app/chart/mod/chart.hpp"\n/* see app/frame.hpp */\n#include "base/text.hpp"\n'},
     "", 0, ["0 up", "the layers hold"]),
]

BAD_DATA = [
    # (name, data, text of the message)
    ("an exception without its reason", DATA + "allowed ui/ -> chart/:\n", "names its reason"),
    ("a known arrow with a reason", DATA + "known ui/ -> chart/: later\n", "no reason: it is to go"),
    ("a room in two layers", DATA + "layer top: ui/\n", "ui/ is in two layers"),
    ("a layer over two folders", DATA + "layer mixed: chart/mod/ frame\n", "lie in one folder"),
    ("a published header of a room that is no feature", DATA + "published ui/painter.hpp\n", "is no feature"),
    ("an unknown line", DATA + "layers ui: ui/\n", "unknown line"),
    ("a layer without rooms", DATA + "layer empty:\n", "write 'layer NAME: ROOM ...'"),
]


def run_check(files, data):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        data_path = os.path.join(root, "layers.txt")
        with open(data_path, "w", encoding="utf-8") as f:
            f.write(data)
        done = subprocess.run([sys.executable, CHECK, "--root", root, "--data", data_path],
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr


class LayeringCheck(unittest.TestCase):
    def test_cases(self):
        for name, changes, extra, status, texts in CASES:
            with self.subTest(name):
                code, out = run_check({**BASE, **changes}, DATA + extra)
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)

    def test_bad_data_is_refused_with_its_line(self):
        for name, data, text in BAD_DATA:
            with self.subTest(name):
                code, out = run_check(BASE, data)
                self.assertEqual(code, 2, out)
                self.assertIn(text, out)
                self.assertIn("layers.txt:", out)

    def test_baseline_lines_are_what_fails(self):
        # The lines --known prints, added to the data, make the same tree pass.
        files = {**BASE, "app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n',
                 "app/alerts/alerts.cpp": '#include "app/watchlists/watchlist_panel.hpp"\n'}
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            data_path = os.path.join(root, "layers.txt")
            with open(data_path, "w", encoding="utf-8") as f:
                f.write(DATA)
            known = subprocess.run([sys.executable, CHECK, "--root", root, "--data", data_path, "--known"],
                                   capture_output=True, text=True, timeout=120).stdout
        self.assertEqual(sorted(known.split("\n")[:-1]), ["known alerts/ -> watchlists/", "known ui/ -> chart/"])
        code, out = run_check(files, DATA + known)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()

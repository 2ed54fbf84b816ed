#!/usr/bin/env python3
"""The layering check on small made-up trees: what it lets through, what it stops."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layers
from check_run import run_main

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
     ["app/: 5 rooms, 5 arrows between them, 0 up, 0 feature to feature", "app/: the layers hold"]),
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
    ("an include without its component's folder fails, naming the path to write",
     {"app/ui/input.cpp": '#include "app/ui/painter.hpp"\n#include "painter.hpp"\n'}, "", 1,
     ['app/ui/input.cpp:2 includes "painter.hpp" without its component\'s folder: write "app/ui/painter.hpp"']),
    ("an include that climbs out of its folder fails",
     {"app/chart/draw/lines.cpp": '#include "../mod/chart.hpp"\n'}, "", 1,
     ['includes "../mod/chart.hpp" without its component\'s folder: write "app/chart/mod/chart.hpp"']),
    ("an include the compiler finds inside the file's own folder fails",
     {"app/chart/view.cpp": '#include "mod/chart.hpp"\n'}, "", 1,
     ['app/chart/view.cpp:1 includes "mod/chart.hpp" without its component\'s folder: write "app/chart/mod/chart.hpp"']),
    ("an include without a folder fails, even of a file that does not stand",
     {"app/chart/view.cpp": '#include "gone.hpp"\n'}, "", 1,
     ['app/chart/view.cpp:1 includes "gone.hpp" without its component\'s folder\n']),
    ("an include in angle brackets of the component's own file is an arrow",
     {"app/ui/font_atlas.cpp": '#include <app/chart/mod/chart.hpp>\n'}, "", 1,
     ["arrow up: ui/ (layer ui) includes chart/ (layer chart)", "app/ui/font_atlas.cpp:1 includes app/chart/mod/chart.hpp"]),
    ("an include of another top folder of the repository passes",
     {"assets/holidays.inc": "", "app/ui/input.cpp": '#include "assets/holidays.inc"\n'}, "", 0, ["the layers hold"]),
    ("includes in comments and of other components are not arrows",
     {"app/ui/input.cpp": '// #include "app/chart/mod/chart.hpp"\n/* see app/frame.hpp */\n#include "base/text.hpp"\n'},
     "", 0, ["0 up", "the layers hold"]),
]

# A second component, core/, checked from its own data file beside app's:
# files at its top and a folder are its rooms.
CORE = """\
layer values: symbol tick
layer forms: symbol_text
layer export: export/
"""
CORE_FILES = {
    "core/symbol.hpp": "",
    "core/tick.hpp": '#include "base/text.hpp"\n',
    "core/tick.cpp": '#include "core/tick.hpp"\n#include "core/symbol.hpp"\n',
    "core/symbol_text.cpp": '#include "core/symbol_text.hpp"\n#include "core/symbol.hpp"\n',
    "core/symbol_text.hpp": "",
    "core/export/archive.cpp": '#include "core/export/archive.hpp"\n#include "core/symbol_text.hpp"\n',
    "core/export/archive.hpp": "",
}

COMPONENT_CASES = [
    # (name, files added or replaced, data beside app's, exit status, texts the output holds, texts it must not hold)
    ("each component's figures stand under its name, and both hold", {}, {"core": CORE}, 0,
     ["== app.txt", "== core.txt", "core/: 4 rooms, 3 arrows between them, 0 up", "core/: the layers hold",
      "app/: the layers hold"], []),
    ("an arrow up inside a second component fails with its own paths",
     {"core/tick.cpp": '#include "core/export/archive.hpp"\n'}, {"core": CORE}, 1,
     ["arrow up: tick (layer values) includes export/ (layer export)",
      "core/tick.cpp:1 includes core/export/archive.hpp", "1 layering fault(s) in core/", "app/: the layers hold"], []),
    ("two rooms of one layer of a second component including each other fail",
     {"core/symbol.hpp": '#include "core/tick.hpp"\n'}, {"core": CORE}, 1,
     ["symbol and tick, one layer, include each other", "core/symbol.hpp:1 includes core/tick.hpp"], []),
    ("a room of a second component in no layer fails, naming its data file",
     {"core/calendar.cpp": ""}, {"core": CORE}, 1, ["calendar is in no layer: name it in core.txt"], []),
    ("another component's includes are no arrows: app/ inside core/, core/ inside app/",
     {"core/symbol.hpp": '#include "app/frame.hpp"\n', "app/ui/painter.hpp": '#include "core/export/archive.hpp"\n'},
     {"core": CORE}, 0, ["core/: the layers hold", "app/: the layers hold"], ["arrow up"]),
    ("a known debt of a second component passes, and is counted",
     {"core/tick.cpp": '#include "core/export/archive.hpp"\n'}, {"core": CORE + "known core/tick -> core/export/\n"}, 0,
     ["core/: nothing new against the layers", "1 known arrows still to go"], []),
    ("a folder of a second component with layers of its own holds its files to them",
     {"core/export/merge.cpp": '#include "core/export/archive.hpp"\n'},
     {"core": CORE + "layer export/archive: export/archive\nlayer export/merge: export/merge\n"}, 0,
     ["core/export/: 2 rooms, 1 arrows between them, 0 up", "core/: the layers hold"], []),
    ("an arrow up between two files of one folder with layers fails",
     {"core/export/merge.cpp": "", "core/export/archive.hpp": '#include "core/export/merge.hpp"\n'},
     {"core": CORE + "layer export/archive: export/archive\nlayer export/merge: export/merge\n"}, 1,
     ["arrow up: export/archive (layer export/archive) includes export/merge (layer export/merge)",
      "core/export/archive.hpp:1 includes core/export/merge.hpp"], []),
    ("a data file for a component without a folder is refused", {}, {"core": CORE, "series": "layer all: study\n"}, 2,
     ["no such folder", "core/: the layers hold"], []),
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


def run_check(files, data, extra=()):
    """The check over a made-up tree; `data` is app's data, or a map from
    component to data (each written as layers/COMPONENT.txt)."""
    data = data if isinstance(data, dict) else {"app": data}
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        paths = []
        for component, text in data.items():
            paths.append(os.path.join(root, "layers", component + ".txt"))
            os.makedirs(os.path.dirname(paths[-1]), exist_ok=True)
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        return run_main(layers.main, ["--root", root, "--data", *paths, *extra])


class LayeringCheck(unittest.TestCase):
    def test_cases(self):
        for name, changes, extra, status, texts in CASES:
            with self.subTest(name):
                code, out = run_check({**BASE, **changes}, DATA + extra)
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)

    def test_components(self):
        for name, changes, data, status, texts, absent in COMPONENT_CASES:
            with self.subTest(name):
                code, out = run_check({**BASE, **CORE_FILES, **changes}, {"app": DATA, **data})
                self.assertEqual(code, status, out)
                for text in texts:
                    self.assertIn(text, out)
                for text in absent:
                    self.assertNotIn(text, out)

    def test_every_component_built_has_its_data(self):
        # Without --data the check reads every file of the data folder, and
        # refuses a component of the build that has none.
        build = "orv_component(app DEPS x)\norv_component(core     DEPS orv_app)\n"
        for name, data, status, text in [
            ("all there", {"app": DATA, "core": CORE}, 0, "core/: the layers hold"),
            ("core without its data", {"app": DATA}, 1, "core/ is a component without layers"),
        ]:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                files = {**BASE, **CORE_FILES, "CMakeLists.txt": build}
                files.update({f"layers/{c}.txt": d for c, d in data.items()})
                for path, body in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(body)
                code, out = run_main(layers.main, ["--root", root, "--layers", os.path.join(root, "layers")])
                self.assertEqual(code, status, out)
                self.assertIn(text, out)
                self.assertIn("app/: the layers hold", out)

    def test_bad_data_is_refused_with_its_line(self):
        for name, data, text in BAD_DATA:
            with self.subTest(name):
                code, out = run_check(BASE, data)
                self.assertEqual(code, 2, out)
                self.assertIn(text, out)
                self.assertIn("app.txt:", out)

    def test_baseline_lines_are_what_fails(self):
        # The lines --known prints, added to the data, make the same tree pass.
        files = {**BASE, "app/ui/font_atlas.cpp": '#include "app/chart/mod/chart.hpp"\n',
                 "app/alerts/alerts.cpp": '#include "app/watchlists/watchlist_panel.hpp"\n'}
        _, known = run_check(files, DATA, ["--known"])
        self.assertEqual(sorted(known.split("\n")[:-1]), ["known alerts/ -> watchlists/", "known ui/ -> chart/"])
        code, out = run_check(files, DATA + known)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()

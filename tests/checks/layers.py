#!/usr/bin/env python3
"""The layers inside each component (base/, core/, ..., app/), checked over
its #include lines.

Each component has its data file, layers/NAME.txt beside this script (app.txt
for app/). Inside a component a room is a folder or a file at its top (x.hpp
and x.cpp are one room, x_state.hpp another); a folder the data names rooms
inside (app/chart/) has rooms of its own at a second level. An arrow is one
room including another of the same component: includes of other components
are the build's business (each component links only those below it). The data
file gives the layers bottom to top, the headers each feature publishes, the
named exceptions and the arrows of today that are still to go. The check fails
on an arrow up, on a feature including another feature's header that it does
not publish, and on two rooms of one layer that include each other, unless the
data names the arrow; it prints the figures either way. It also fails on a
quoted include not written from the repository's top ("run.hpp",
"../value.hpp"), which the compiler would find beside the file unseen.

    layers.py [--root DIR] [--data FILE ...] [--layers DIR] [--verbose] [--known]

Without --data every file of layers/ is checked, and a component the top
CMakeLists.txt makes (orv_component) without a data file fails. --verbose
lists every arrow up with its include lines; --known prints the arrows to go
in the data file's form, for the baseline.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".inl", ".ipp")
ANY_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\b', re.M)


class DataError(Exception):
    pass


QUOTED_INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]*)"|<([^>]*)>)', re.M)


def inside(component, path):
    """Paths in the data may be written with or without their component's folder."""
    prefix = component + "/"
    return path[len(prefix):] if path.startswith(prefix) else path


def stem(name):
    for suffix in SOURCE_SUFFIXES:
        if name.endswith(suffix):
            return name[: -len(suffix)]
    return name


class Data:
    """The layer data: rooms in layers, published headers, exceptions, the baseline."""

    def __init__(self, component):
        self.component = component
        self.layers = []         # (parent, name, is_features, [rooms]) in file order
        self.layer_of = {}       # room -> (parent, index within parent, name, is_features)
        self.nested = set()      # folders whose rooms have a level of their own ("chart/")
        self.published = {}      # header path inside the component -> where the data names it
        self.allowed = []        # (from, to, reason)
        self.known = set()       # ("->" or "<->", a, b)

    @staticmethod
    def parent_of(room):
        """ "chart/mod/" -> "chart/", "chart/profile" -> "chart/", "ui/" -> "" """
        body = room[:-1] if room.endswith("/") else room
        return body[: body.rfind("/") + 1] if "/" in body else ""

    def parse(self, text, where):
        count = defaultdict(int)
        for number, raw in enumerate(text.splitlines(), 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            at = f"{where}:{number}"
            keyword = re.match(r"[a-z]*", line).group(0)
            rest = line[len(keyword):].strip()
            if keyword in ("layer", "features"):
                # "features: ROOM ..." is the layer named features; a line that
                # repeats the name of the line before it goes on with that layer.
                name, colon, rooms = rest.partition(":") if keyword == "layer" else ("features", ":", rest.lstrip(":"))
                name, rooms = name.strip(), rooms.split()
                if not colon or not name or not rooms:
                    raise DataError(f"{at}: write 'layer NAME: ROOM ...' or 'features: ROOM ...'")
                parents = {self.parent_of(r) for r in rooms}
                if len(parents) != 1:
                    raise DataError(f"{at}: the rooms of one layer lie in one folder")
                parent = parents.pop()
                features = keyword == "features"
                last = self.layers[-1] if self.layers else None
                if last and (last[0], last[1], last[2]) == (parent, name, features):
                    index = count[parent] - 1
                    last[3].extend(rooms)
                else:
                    index = count[parent]
                    count[parent] += 1
                    self.layers.append((parent, name, features, list(rooms)))
                for room in rooms:
                    if room in self.layer_of:
                        raise DataError(f"{at}: {room} is in two layers")
                    self.layer_of[room] = (parent, index, name, features)
                if parent:
                    self.nested.add(parent)
            elif keyword == "published":
                if not rest.split():
                    raise DataError(f"{at}: write 'published HEADER ...' (paths inside {self.component}/)")
                for header in rest.split():
                    self.published.setdefault(inside(self.component, header), at)
            elif keyword == "allowed":
                arrow, colon, reason = rest.partition(":")
                a, arrow_sign, b = arrow.partition("->")
                if not colon or not arrow_sign or not a.strip() or not b.strip():
                    raise DataError(f"{at}: write 'allowed FROM -> TO: REASON'")
                if not reason.strip():
                    raise DataError(f"{at}: an exception names its reason")
                self.allowed.append((inside(self.component, a.strip()), inside(self.component, b.strip()), reason.strip()))
            elif keyword == "known":
                for sign in ("<->", "->"):
                    a, found, b = rest.partition(sign)
                    if found:
                        break
                if not found or not a.strip() or not b.strip() or ":" in rest:
                    raise DataError(f"{at}: write 'known FROM -> TO' or 'known A <-> B' (no reason: it is to go)")
                self.known.add((sign, inside(self.component, a.strip()), inside(self.component, b.strip())))
            else:
                raise DataError(f"{at}: unknown line '{keyword}'")
        for header, at in self.published.items():
            top, inner = room_of(header, self.nested)
            room = inner or top
            if room not in self.layer_of or not self.layer_of[room][3]:
                raise DataError(f"{at}: {header} is published, but {room} is no feature")


def room_of(path, nested):
    """The room of a path inside the component at the first level, and at the second
    level inside a nested folder (None elsewhere)."""
    parts = path.split("/")
    top = parts[0] + "/" if len(parts) > 1 else stem(parts[0])
    inner = None
    if top in nested and len(parts) > 1:
        inner = top + (parts[1] + "/" if len(parts) > 2 else stem(parts[1]))
    return top, inner


def loose_include(root, component, path, header):
    """Why a quoted include of PATH (inside the component) is not written from
    the repository's top, or None. The compiler looks beside the including file
    first, so "run.hpp", "../value.hpp" or "exec/step.hpp" written there name a
    file the check would not place: each is refused, with the path to write."""
    beside = os.path.normpath(os.path.join(component, os.path.dirname(path), header)).replace(os.sep, "/")
    found = os.path.isfile(os.path.join(root, beside))
    if "/" in header and not found:
        return None
    hint = f": write \"{beside}\"" if found else ""
    return f"\"{header}\" without its component's folder{hint}"


def read_tree(root, component):
    """Every source file under root/COMPONENT, inside it, with its includes of
    the same component as (line number, header inside the component), and the
    quoted includes not written from the top as (file, line, why)."""
    top = os.path.join(root, component)
    if not os.path.isdir(top):
        raise DataError(f"{top}: no such folder")
    prefix = component + "/"
    files = {}
    loose = []
    for folder, dirs, names in os.walk(top):
        dirs.sort()
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(folder, name)
            if not os.path.isfile(full):
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            path = os.path.relpath(full, top).replace(os.sep, "/")
            includes = []
            for m in QUOTED_INCLUDE.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                header = m.group(1) if m.group(1) is not None else m.group(2)
                if m.group(1) is not None:
                    why = loose_include(root, component, path, header)
                    if why:
                        loose.append((path, line, why))
                        continue
                if header.startswith(prefix):
                    includes.append((line, header[len(prefix):]))
            files[path] = includes
    return files, loose


class Level:
    """The arrows between the rooms of one level (the component, or one nested folder)."""

    def __init__(self, parent):
        self.parent = parent
        self.rooms = set()
        self.arrows = defaultdict(list)  # (from, to) -> [(file, line, header)]

    def mutual(self):
        return sorted((a, b) for (a, b) in self.arrows if a < b and (b, a) in self.arrows)


def build_levels(files, nested):
    levels = {"": Level("")}
    for parent in nested:
        levels[parent] = Level(parent)
    for path, includes in files.items():
        top, inner = room_of(path, nested)
        levels[""].rooms.add(top)
        if inner:
            levels[top].rooms.add(inner)
        for line, header in includes:
            to_top, to_inner = room_of(header, nested)
            if to_top != top:
                levels[""].arrows[(top, to_top)].append((path, line, header))
            elif inner and to_inner and to_inner != inner:
                levels[top].arrows[(inner, to_inner)].append((path, line, header))
    return levels


def matches(pattern, room, path):
    """An exception's end: a room ("ui/", "theme", "chart/mod/"), a folder
    prefix of a file, or a file itself."""
    return pattern in (room, path) or (pattern.endswith("/") and path.startswith(pattern))


class Finding:
    def __init__(self, kind, a, b, sites):
        self.kind = kind    # "up", "unpublished" or "mutual"
        self.a, self.b = a, b
        self.sites = sites  # the include lines behind it

    def known_line(self):
        return f"known {self.a} {'<->' if self.kind == 'mutual' else '->'} {self.b}"

    def key(self):
        return ("<->" if self.kind == "mutual" else "->", self.a, self.b)


def examine(data, levels):
    """Every finding, and the figures of each level."""
    findings = []
    figures = []
    for parent in sorted(levels):
        level = levels[parent]
        up = unpublished = 0
        for (a, b), sites in sorted(level.arrows.items()):
            if a not in data.layer_of or b not in data.layer_of:
                continue  # reported as a room in no layer
            _, la, _, feature_a = data.layer_of[a]
            _, lb, _, _ = data.layer_of[b]
            if la < lb:
                up += 1
                kind = "up"
                bad = sites
            elif la == lb and feature_a:
                bad = [s for s in sites if s[2] not in data.published]
                if not bad:
                    continue
                unpublished += 1
                kind = "unpublished"
            else:
                continue
            bad = [s for s in bad if not any(matches(f, a, s[0]) and matches(t, b, s[2]) for f, t, _ in data.allowed)]
            if bad:
                findings.append(Finding(kind, a, b, bad))
        flagged = {(f.a, f.b) for f in findings}
        pairs = level.mutual()
        for a, b in pairs:
            if (a, b) in flagged or (b, a) in flagged:
                continue  # taking the flagged arrow away mends the pair
            if data.layer_of.get(a, (None, -1))[1] != data.layer_of.get(b, (None, -2))[1]:
                continue  # across layers one of the two runs up, and is allowed by name
            findings.append(Finding("mutual", a, b, level.arrows[(a, b)] + level.arrows[(b, a)]))
        figures.append((parent, len(level.rooms), len(level.arrows), up, unpublished, len(pairs), pairs))
    return findings, figures


def describe(f, data):
    if f.kind == "up":
        return (f"arrow up: {f.a} (layer {data.layer_of[f.a][2]}) includes {f.b} "
                f"(layer {data.layer_of[f.b][2]})")
    if f.kind == "unpublished":
        return f"feature to feature: {f.a} includes headers that {f.b} does not publish"
    return f"{f.a} and {f.b}, one layer, include each other"


def check(root, data_path, verbose, known_only):
    """One component's check: 0 when its layers hold, 1 on a fault, 2 on bad data.
    The component is the data file's name (layers/app.txt is app/)."""
    component = os.path.splitext(os.path.basename(data_path))[0]
    try:
        data = Data(component)
        with open(data_path, encoding="utf-8") as f:
            data.parse(f.read(), data_path)
        files, loose = read_tree(root, component)
    except (DataError, OSError) as e:
        print(f"layering: {e}", file=sys.stderr)
        return 2

    levels = build_levels(files, data.nested)
    problems = [f"{component}/{path}:{line} includes {why}" for path, line, why in loose]
    for parent in sorted(levels):
        for room in sorted(levels[parent].rooms):
            if room not in data.layer_of:
                problems.append(f"{room} is in no layer: name it in {os.path.basename(data_path)}")
    for room, (parent, _, _, _) in sorted(data.layer_of.items()):
        if parent in levels and room not in levels[parent].rooms:
            print(f"note: {room} is named in a layer but holds no source file")
    for header, at in sorted(data.published.items()):
        if header not in files:
            print(f"note: {at}: {header} is published but no such file")
    findings, figures = examine(data, levels)

    if known_only:
        for f in findings:
            print(f.known_line())
        return 0

    for parent, rooms, arrows, up, unpublished, mutual, pairs in figures:
        print(f"{component}/{parent}: {rooms} rooms, {arrows} arrows between them, {up} up, "
              f"{unpublished} feature to feature outside published headers, "
              f"{mutual} pairs that include each other")
        if verbose:
            for a, b in pairs:
                n_ab, n_ba = len(levels[parent].arrows[(a, b)]), len(levels[parent].arrows[(b, a)])
                print(f"  pair {a} <-> {b}: {n_ab} and {n_ba} include lines")

    # The App record's header is included by most of app/: what it includes
    # itself is rebuilt with all of them.
    record = os.path.join(root, "app", "app.hpp")
    if component == "app" and os.path.isfile(record):
        with open(record, encoding="utf-8", errors="replace") as f:
            record_includes = len(ANY_INCLUDE.findall(f.read()))
        users = sum(1 for includes in files.values() if any(h == "app.hpp" for _, h in includes))
        print(f"app/app.hpp: includes {record_includes} headers, included by {users} files of app/")

    new = [f for f in findings if f.key() not in data.known]
    present = {f.key() for f in findings}
    gone = sorted(k for k in data.known if k not in present)
    still = len(data.known) - len(gone)
    print(f"{still} known arrows still to go, {len(data.allowed)} named exceptions")
    if verbose:
        for f in findings:
            if f.key() in data.known:
                print(f"  known {describe(f, data)}")
                for path, line, header in f.sites:
                    print(f"    {component}/{path}:{line} includes {component}/{header}")
    for sign, a, b in gone:
        print(f"note: 'known {a} {sign} {b}' is gone from the code: take it out of the baseline")
    for f in new:
        problems.append(describe(f, data) + "".join(
            f"\n    {component}/{path}:{line} includes {component}/{header}" for path, line, header in f.sites))
    if problems:
        print(f"\n{len(problems)} layering fault(s) in {component}/:")
        for p in problems:
            print(f"  {p}")
        return 1
    print(f"{component}/: " + ("the layers hold" if still == 0 else "nothing new against the layers"))
    return 0


def components_built(root):
    """The components the top CMakeLists.txt makes (orv_component(NAME ...))."""
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return []
    return re.findall(r"^[ \t]*orv_component\([ \t]*([A-Za-z0-9_]+)", text, re.M)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="The layers inside each component over its include lines.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(here)),
                        help="the repository's top folder (default: the one holding this script)")
    parser.add_argument("--data", nargs="+", metavar="FILE",
                        help="the layer data of one component each, named after it (default: every file of --layers)")
    parser.add_argument("--layers", default=os.path.join(here, "layers"), metavar="DIR",
                        help="the folder of the components' data files (default: layers/ beside this script)")
    parser.add_argument("--verbose", action="store_true", help="list every arrow up with its include lines")
    parser.add_argument("--known", action="store_true", help="print today's findings as baseline lines")
    args = parser.parse_args(argv)

    paths = args.data
    missing = []
    if not paths:
        paths = sorted(os.path.join(args.layers, n) for n in os.listdir(args.layers) if n.endswith(".txt"))
        # Every component the build makes has its layers: a new one comes with its data file.
        names = {os.path.splitext(os.path.basename(p))[0] for p in paths}
        missing = [c for c in components_built(args.root) if c not in names]
    worst = 0
    for number, path in enumerate(paths):
        if len(paths) > 1:
            print(("\n" if number else "") + f"== {os.path.basename(path)}")
        worst = max(worst, check(args.root, path, args.verbose, args.known))
    for component in missing:
        print(f"\nlayering fault: {component}/ is a component without layers: write {os.path.join(args.layers, component)}.txt")
        worst = max(worst, 1)
    return worst


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

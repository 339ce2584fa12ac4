#!/usr/bin/env python3
"""The house's structure as its includes draw it, and the check that it has no circle.

Reads every #include "..." of the source folders (the folders the top CMakeLists.txt adds,
but tests/ and bench/), resolves each as the compiler does (the including file's folder
first, then the include folders the CMake files name; a header found nowhere in the house
is outside and left out), and draws two graphs:
  - the folders, one node each;
  - inside each folder of tools/, its modules: Foo.h and Foo.cpp are the module Foo, any
    other file (a .def, a .rc) a node of its own.
Each node's layer is one above the highest layer it includes. An include back up a layer
is a circle, so the check is that no graph has a circle: each circle found is named with
the includes that make it, and the exit status is 1.

Usage: includes.py [ROOT]   (ROOT: the house's top folder; by default the one this lies in)
"""
import os
import re
import sys
from collections import defaultdict

LEFT_OUT = {"tests", "bench"}           # source folders of their own, not drawn
SCANNED = {".h", ".hpp", ".c", ".cpp", ".rc", ".def"}
MODULE_SUFFIXES = {".h", ".hpp", ".c", ".cpp"}  # a header and its sources are one module
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CMAKE_CALL = re.compile(r'\b(add_subdirectory|include_directories|target_include_directories)\s*\(([^)]*)\)',
                        re.IGNORECASE)
SHOWN = 3  # includes named for each arrow of a circle
CMAKE_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "SYSTEM", "BEFORE", "AFTER"}


def cmake_calls(path):
    """(command, arguments) of the calls in a CMake file that name folders, comments left out."""
    with open(path, encoding="utf-8") as f:
        text = "".join(line.split("#", 1)[0] + "\n" for line in f)
    return [(m.group(1).lower(), m.group(2).split()) for m in CMAKE_CALL.finditer(text)]


def cmake_folder(arg, here, root):
    """The folder a CMake argument names, or None for one outside the house (the build tree's)."""
    arg = arg.replace("${CMAKE_CURRENT_SOURCE_DIR}", here)
    arg = arg.replace("${PROJECT_SOURCE_DIR}", root).replace("${CMAKE_SOURCE_DIR}", root)
    if "${" in arg:
        return None
    folder = os.path.normpath(os.path.join(here, arg))
    return folder if inside(folder, root) and os.path.isdir(folder) else None


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


class House:
    """The source folders, their files and the includes between them."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.folders = []      # relative paths, in the order the top CMakeLists.txt adds them
        self.include_dirs = []  # absolute, in the order the CMake files name them
        self.problems = []
        top = os.path.join(self.root, "CMakeLists.txt")
        self._read_cmake(top, self.root)
        for command, args in cmake_calls(top):
            if command != "add_subdirectory" or not args:
                continue
            folder = cmake_folder(args[0], self.root, self.root)
            if folder and os.path.relpath(folder, self.root).split(os.sep)[0] not in LEFT_OUT:
                self.folders.append(os.path.relpath(folder, self.root))
                self._read_cmake(os.path.join(folder, "CMakeLists.txt"), folder)
        self.files = self._files()
        self.includes = [(f, line, name, self._resolve(f, line, name)) for f in self.files
                         for line, name in self._includes_of(f)]

    def _read_cmake(self, path, here):
        if not os.path.isfile(path):
            return
        for command, args in cmake_calls(path):
            if command == "target_include_directories":
                args = args[1:]  # the target's name
            elif command != "include_directories":
                continue
            for arg in args:
                folder = None if arg in CMAKE_KEYWORDS else cmake_folder(arg, here, self.root)
                if folder and folder not in self.include_dirs:
                    self.include_dirs.append(folder)

    def folder_of(self, path):
        """The source folder a file (relative to the root) lies in, the deepest one; None if none."""
        best = None
        for folder in self.folders:
            if inside(os.path.join(self.root, path), os.path.join(self.root, folder)):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def _files(self):
        found = []
        for folder in self.folders:
            for here, dirs, names in os.walk(os.path.join(self.root, folder)):
                dirs.sort()
                for name in sorted(names):
                    path = os.path.relpath(os.path.join(here, name), self.root)
                    if os.path.splitext(name)[1].lower() in SCANNED and self.folder_of(path) == folder:
                        found.append(path)
        return found

    def _includes_of(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if m:
                    yield number, m.group(1)

    def _resolve(self, path, line, name):
        """The house's file an include names (relative to the root), or None: outside the house."""
        def candidate(folder):
            full = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(full) and inside(full, self.root):
                rel = os.path.relpath(full, self.root)
                if self.folder_of(rel):
                    return rel
            return None
        own = candidate(os.path.dirname(os.path.join(self.root, path)))
        if own:
            return own
        found = []
        for folder in self.include_dirs:
            hit = candidate(folder)
            if hit and hit not in found:
                found.append(hit)
        if len(found) > 1:
            self.problems.append('%s:%d: #include "%s" names %s: the compiler takes whichever '
                                 "folder its target lists first; name the folder in the include"
                                 % (path, line, name, " and ".join(found)))
        return found[0] if found else None


def module_of(path):
    """Foo.h and Foo.cpp are the module Foo; a .def or .rc is a node of its own."""
    name = os.path.basename(path)
    stem, suffix = os.path.splitext(name)
    return stem if suffix.lower() in MODULE_SUFFIXES else name


class Graph:
    def __init__(self, title, nodes):
        self.title = title
        self.nodes = sorted(set(nodes))
        self.edges = defaultdict(list)  # (from, to) -> ["file:line #include "name"", ...]

    def add(self, a, b, why):
        if a != b:
            self.edges[(a, b)].append(why)

    def targets(self, node):
        return sorted({b for a, b in self.edges if a == node})

    def circles(self):
        """One circle through each strongly connected part of more than one node."""
        index, low, stack, on_stack, parts = {}, {}, [], set(), []

        def visit(v):
            index[v] = low[v] = len(index)
            stack.append(v)
            on_stack.add(v)
            for w in self.targets(v):
                if w not in index:
                    visit(w)
                    low[v] = min(low[v], low[w])
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
            if low[v] == index[v]:
                part = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    part.append(w)
                    if w == v:
                        break
                if len(part) > 1:
                    parts.append(set(part))

        for v in self.nodes:
            if v not in index:
                visit(v)
        return [self._circle_in(part) for part in sorted(parts, key=min)]

    def _circle_in(self, part):
        """The shortest way from the part's first node back to it, inside the part."""
        start = min(part)
        came_from = {start: None}
        ways = [start]
        for v in ways:
            for w in self.targets(v):
                if w == start:
                    circle = [v]
                    while came_from[circle[0]] is not None:
                        circle.insert(0, came_from[circle[0]])
                    return circle + [start]
                if w in part and w not in came_from:
                    came_from[w] = v
                    ways.append(w)
        raise AssertionError("a strongly connected part without a circle")

    def layers(self):
        layer = {}

        def of(v):
            if v not in layer:
                layer[v] = 1 + max((of(w) for w in self.targets(v)), default=-1)
            return layer[v]

        for v in self.nodes:
            of(v)
        return layer

    def drawing(self):
        """The layers from the top down, each node with its arrows; or the circles and their includes."""
        circles = self.circles()
        if circles:
            lines = ["%s: a circle, so no layers" % self.title]
            for circle in circles:
                lines.append("  circle: " + " -> ".join(circle))
                for a, b in zip(circle, circle[1:]):
                    whys = self.edges[(a, b)]
                    lines += ["    %s -> %s: %s" % (a, b, why) for why in whys[:SHOWN]]
                    if len(whys) > SHOWN:
                        lines.append("    %s -> %s: and %d more" % (a, b, len(whys) - SHOWN))
            return False, lines
        layer = self.layers()
        width = max((len(v) for v in self.nodes), default=0)
        lines = ["%s, by layer (each includes only from the layers below it):" % self.title]
        for level in range(max(layer.values(), default=-1), -1, -1):
            for v in (v for v in self.nodes if layer[v] == level):
                arrows = sorted(self.targets(v), key=lambda w: (-layer[w], w))
                text = ", ".join("%s (%d)" % (w, layer[w]) for w in arrows)
                lines.append(("  %d  %-*s  -> %s" % (level, width, v, text)) if arrows
                             else "  %d  %s" % (level, v))
        return True, lines


def graphs(house):
    folders = Graph("Folders of the house", house.folders)
    modules = {f: Graph("Modules of " + f, [module_of(p) for p in house.files if house.folder_of(p) == f])
               for f in house.folders if f.split("/")[0] == "tools"}
    for path, line, name, target in house.includes:
        if target is None:
            continue
        why = '%s:%d #include "%s"' % (path, line, name)
        a, b = house.folder_of(path), house.folder_of(target)
        folders.add(a, b, why)
        if a == b and a in modules:
            modules[a].add(module_of(path), module_of(target), why)
    return [folders] + [modules[f] for f in house.folders if f in modules]


def draw(root):
    """(True when the structure holds, the text to print)."""
    house = House(root)
    ok, text = True, []
    for g in graphs(house):
        drawn, lines = g.drawing()
        ok = ok and drawn
        text += lines + [""]
    if house.problems:
        ok = False
        text += ["Includes that name more than one file:"] + ["  " + p for p in house.problems]
    return ok, text


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and argv[1] in ("-h", "--help", "/?")):
        print(__doc__.strip())
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    ok, text = draw(os.path.normpath(os.path.abspath(root)))
    print("\n".join(text).rstrip())
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""The rules of includes.py, on small trees of the test's own: how an include is resolved,
how files are grouped into modules, what the layers are, and that a circle fails."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "includes.py")
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
import includes  # noqa: E402  (the script beside this test, imported as a module)

# Base at the bottom; Mid reaches it by a relative path; tools/app reaches Mid through the
# include folder its CMakeLists.txt names. Window.h and Window.cpp are one module, List.def a
# node of its own; <windows.h>, "Absent.h" and tests/ are outside.
TREE = {
    "CMakeLists.txt": "include_directories(${CMAKE_BINARY_DIR}/generated)\n"
                      "add_subdirectory(Base)\nadd_subdirectory(Mid)\nadd_subdirectory(tools/app)\n"
                      "add_subdirectory(tests)\n",
    "Base/CMakeLists.txt": "target_include_directories(Base PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n",
    "Base/Base.h": "#include <windows.h>\n#include \"Absent.h\"\n",
    "Mid/Mid.h": "#include \"../Base/Base.h\"\n#include \"../tests/Probe.h\"\n",
    "tools/app/CMakeLists.txt": "target_include_directories(App PRIVATE\n  ${PROJECT_SOURCE_DIR}/Mid)\n",
    "tools/app/Window.h": "#include \"List.def\"\n",
    "tools/app/Window.cpp": "#include \"Window.h\"\n#include \"Mid.h\"\n",
    "tools/app/List.def": "ITEM(one)\n",
    "tools/app/Main.h": "",
    "tools/app/Main.cpp": "#include \"Main.h\"\n#include \"Window.h\"\n",
    "tests/Probe.h": "",
}


def make_tree(base, files):
    for path, text in files.items():
        full = os.path.join(base, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


class Tree(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def house(self, changes=None):
        root = tempfile.mkdtemp(dir=self.dir.name)
        make_tree(root, dict(TREE, **(changes or {})))
        return root


class Layers(Tree):
    def test_layers_of_folders_and_modules(self):
        root = self.house()
        ok, text = includes.draw(root)
        self.assertTrue(ok, "\n".join(text))
        folders, app = includes.graphs(includes.House(root))
        self.assertEqual({"Base": 0, "Mid": 1, "tools/app": 2}, folders.layers())
        self.assertEqual({"List.def": 0, "Window": 1, "Main": 2}, app.layers())
        self.assertNotIn("tests", "\n".join(text))

    def test_the_drawing_shows_each_arrow_with_its_layer(self):
        ok, text = includes.draw(self.house())
        self.assertIn("  2  tools/app  -> Mid (1)", text)
        self.assertIn("  0  Base", text)
        self.assertIn("  1  Window    -> List.def (0)", text)


class Circles(Tree):
    # (what is changed, the circle named, an include named)
    CASES = [
        ({"Base/Base.h": "#include \"../Mid/Mid.h\"\n"},
         "circle: Base -> Mid -> Base", 'Base -> Mid: Base/Base.h:1 #include "../Mid/Mid.h"'),
        # No file includes itself back, but the modules do: Window.cpp -> Main.h, Main.cpp -> Window.h.
        ({"tools/app/Window.cpp": "#include \"Window.h\"\n#include \"Main.h\"\n"},
         "circle: Main -> Window -> Main", 'Window -> Main: tools/app/Window.cpp:2 #include "Main.h"'),
        # Resolved through the include folder, not the includer's own.
        ({"Base/Base.h": "#include \"../tools/app/Main.h\"\n", "Mid/Mid.h": "#include \"Base.h\"\n"},
         "circle: Base -> tools/app -> Mid -> Base", 'Mid -> Base: Mid/Mid.h:1 #include "Base.h"'),
    ]

    def test_a_circle_fails_naming_its_includes(self):
        for row, (changes, circle, include) in enumerate(self.CASES):
            with self.subTest(row=row):
                root = self.house(changes)
                run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
                self.assertEqual(1, run.returncode, run.stdout)
                self.assertIn(circle, run.stdout)
                self.assertIn(include, run.stdout)

    def test_a_name_found_in_two_include_folders_fails(self):
        root = self.house({"Base/Shared.h": "", "Mid/Shared.h": "",
                           "tools/app/Main.cpp": "#include \"Shared.h\"\n"})
        ok, text = includes.draw(root)
        self.assertFalse(ok)
        self.assertTrue(any('tools/app/Main.cpp:1: #include "Shared.h" names Base/Shared.h and Mid/Shared.h' in line
                            for line in text), "\n".join(text))


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""scripts/check-layers against small source trees: which includes it refuses and which it lets pass.

Usage: check_layers_test.py <path of scripts/check-layers>
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

# The files every tree holds: one header per layer (and one under core/context).
BASE = {
    "app/root/root.h": "",
    "features/home/screen.h": "",
    "kit/controls/button.h": "",
    "core/base/clock.h": "",
    "core/context/app_context.h": "",
}


def run(files):
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        for rel, text in {**BASE, **files}.items():
            path = src / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, SCRIPT, str(src)], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    # (case, file, its text, refused, what the output names, what it must not name)
    CASES = [
        ("features include the root", "features/chat/view.cpp", '#include "app/root/root.h"\n', True,
         "features/chat/view.cpp:1: features -> app: app/root/root.h", None),
        ("the kit includes a screen", "kit/controls/menu.cpp", '#include <QWidget>\n\n#include "features/home/screen.h"\n',
         True, "kit/controls/menu.cpp:3: kit -> features: features/home/screen.h", None),
        ("core includes the kit", "core/base/x.cpp", '#include "kit/controls/button.h"\n', True,
         "core/base/x.cpp:1: core -> kit: kit/controls/button.h", None),
        ("core includes the root", "core/base/y.h", '#include "app/root/root.h"\n', True, "core -> app", None),
        ("a relative path that climbs to the root", "features/chat/z.cpp", '#include "../../app/root/root.h"\n',
         True, "features/chat/z.cpp:1: features -> app: app/root/root.h", None),
        ("angle brackets naming a file of src", "kit/controls/w.cpp", "#include <features/home/screen.h>\n", True,
         "kit -> features", None),
        ("an indented include", "kit/controls/v.cpp", '#if 1\n  #  include "app/root/root.h"\n#endif\n', True,
         "kit/controls/v.cpp:2: kit -> app", None),
        ("the root includes everything", "app/main.cpp",
         '#include "features/home/screen.h"\n#include "kit/controls/button.h"\n#include "core/base/clock.h"\n', False,
         "app -> features: 1", "refused"),
        ("features include the kit and core", "features/chat/a.cpp",
         '#include "kit/controls/button.h"\n#include "core/base/clock.h"\n#include "features/home/screen.h"\n', False,
         "features -> kit: 1", "refused"),
        ("a header next to the file", "kit/controls/b.cpp", '#include "button.h"\n', False, "kit -> kit: 1", None),
        ("a file past 800 lines", "features/chat/long.cpp", "int x;\n" * 801, True,
         "features/chat/long.cpp: 801 lines (at most 800)", None),
        ("a file of 800 lines", "features/chat/full.cpp", "int x;\n" * 800, False, "core/* -> core/context: 0", "lines"),
        ("an include inside a block comment", "core/base/c.cpp", '/*\n#include "app/root/root.h"\n*/\n', False,
         "core/* -> core/context: 0", "core -> app"),
        ("a system or generated header", "core/base/d.cpp", '#include <QString>\n#include "d.moc"\n', False,
         "core/* -> core/context: 0", "core -> core"),
        ("core/base includes a context", "core/base/e.cpp", '#include "core/context/app_context.h"\n', True,
         "core/base/e.cpp:1: core/base -> core/context: core/context/app_context.h", "not refused yet"),
        ("composition code includes a context", "core/home/home_controller.cpp",
         '#include "core/context/session_context.h"\n', False, "core/* -> core/context: 0", None),
        ("a service reads the open server", "core/voice/g.cpp",
         "QString base() { return ApiConfig::currentCommunityBaseUrl(api); }\n", True,
         "core/voice/g.cpp:1: reads the open server: currentCommunityBaseUrl", None),
        ("a service asks for the open server's base", "core/services/h.cpp",
         "int a;\nconst QString url = services.communityBaseUrl ( );\n", True,
         "core/services/h.cpp:2: reads the open server: communityBaseUrl ( )", None),
        ("a service takes the open server", "core/channel_list/i.h",
         "auto t = home::openCommunity(m_api);\n", True,
         "core/channel_list/i.h:1: reads the open server: openCommunity", None),
        ("a flow reads the socket's server", "core/auth/m.cpp",
         "const QString base = session.api().communitySocketBase();\n", True,
         "core/auth/m.cpp:1: reads the open server: communitySocketBase", None),
        ("the client set keeps its socket's server", "core/api/n.cpp",
         "QString ApiClients::x() const { return communitySocketTarget.value_or(QString()); }\n", False,
         "core/* -> core/context: 0", "reads the open server"),
        ("the home window reads the open server", "core/home/j.cpp",
         "auto t = home::openCommunity(api);\nQString u = ApiConfig::currentCommunityBaseUrl(api);\n", False,
         "core/* -> core/context: 0", "reads the open server"),
        ("a screen reads the open server", "features/chat/k.cpp", "auto t = home::openCommunity(api);\n", False,
         "core/* -> core/context: 0", "reads the open server"),
        ("the open server named in comments only", "core/voice/l.cpp",
         "// not openCommunity\n/* nor\ncurrentCommunityBaseUrl */\nint communityBaseUrlCount = 0;\n", False,
         "core/* -> core/context: 0", "reads the open server"),
        ("a context includes its own folder", "core/context/f.cpp", '#include "core/context/app_context.h"\n', False,
         "core/* -> core/context: 0", None),
    ]

    def test_cases(self):
        for case, rel, text, refused, shown, absent in self.CASES:
            with self.subTest(case):
                code, out = run({rel: text})
                self.assertEqual(code, 1 if refused else 0, out)
                self.assertIn(shown, out)
                if absent:
                    self.assertNotIn(absent, out)

    def test_every_offence_is_listed_with_the_counts(self):
        code, out = run({
            "features/a/one.cpp": '#include "app/root/root.h"\n',
            "features/a/two.cpp": '#include "app/root/root.h"\n#include "kit/controls/button.h"\n',
            "kit/controls/three.cpp": '#include "features/home/screen.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertIn("features -> app: 2 (refused)", out)
        self.assertIn("kit -> features: 1 (refused)", out)
        self.assertIn("features -> kit: 1\n", out)
        self.assertEqual(sum(1 for line in out.splitlines() if " -> " in line and line.startswith(("features/", "kit/"))), 3)

    def test_a_missing_folder(self):
        done = subprocess.run([sys.executable, SCRIPT, "/nonexistent/src"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()

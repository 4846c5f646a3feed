#!/usr/bin/env python3
"""scripts/check-unity against small source trees: which file-local names it finds clashing in a
unity group and which it lets pass.

Usage: check_unity_test.py <path of scripts/check-unity>
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

CMAKE = """set(VEBRIN_CORE_UNITY_EXCLUDE
  ${VEBRIN_EMOJI_TABLE} # generated
  core/alone/lonely.cpp # compiles on its own
  core/quiet/ # a whole folder
)
"""


def run(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for rel, text in {"src/CMakeLists.txt": CMAKE, **files}.items():
            path = root / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, SCRIPT, str(root)], capture_output=True, text=True)
        return done.returncode, done.stdout


def anon(body, ns=None):
    inner = "namespace {\n" + body + "\n}\n"
    return f"namespace {ns} {{\n{inner}}}\n" if ns else inner


class CheckUnity(unittest.TestCase):
    # (case, first file, its text, second file, its text, the clash line or None when it passes)
    CASES = [
        ("a helper in two files of a folder", "src/core/chat/a.cpp", anon("int need(int x) { return x; }"),
         "src/core/chat/b.cpp", anon("int need(int x) { return x + 1; }"), "need (global) in src/core/chat: src/core/chat/a.cpp, src/core/chat/b.cpp"),
        ("two folders of one group", "src/core/services/community/a.cpp", anon("QString seg(const QString &id);"),
         "src/core/services/b.cpp", anon("QString seg(const QString &id);"),
         "seg (global) in src/core/services: src/core/services/b.cpp, src/core/services/community/a.cpp"),
        ("two groups never share a batch", "src/core/chat/a.cpp", anon("int need();"),
         "src/core/home/a.cpp", anon("int need();"), None),
        ("an overload clashes too", "src/core/chat/a.cpp", anon("int pick(int);"),
         "src/core/chat/b.cpp", anon("int pick(QString);"), "pick (global) in src/core/chat"),
        ("a type", "src/core/utils/links/a.cpp", anon("struct State\n{\n    int n = 0;\n};", "links"),
         "src/core/utils/links/b.cpp", anon("class State : public QObject\n{\n};", "links"),
         "State (links) in src/core/utils: src/core/utils/links/a.cpp, src/core/utils/links/b.cpp"),
        ("other named namespaces", "src/core/chat/a.cpp", anon("int kLimit = 1;", "chat"),
         "src/core/chat/b.cpp", anon("int kLimit = 2;", "home"), None),
        ("functions of other namespaces", "src/core/services/a.cpp", anon("Client need(Client c);", "hosting"),
         "src/core/services/b.cpp", anon("Client need(Client c);"), "need (global, hosting) in src/core/services"),
        ("a using-declaration and a helper", "src/core/services/a.cpp", "using community::need;\nint f();\n",
         "src/core/services/b.cpp", anon("Client need(Client c);"), "need (global) in src/core/services"),
        ("one using-declaration in two files", "src/core/services/a.cpp", "using community::need;\n",
         "src/core/services/b.cpp", "using community::need;\n", None),
        ("a helper that hides a header's function", "src/core/api/support.h",
         "namespace api {\nQString textOf(const Json *value);\n}\n",
         "src/core/api/b.cpp", anon("std::optional<QString> textOf(const Json &value);", "api"),
         "textOf (api) in src/core/api: src/core/api/b.cpp hides the one of src/core/api/support.h"),
        ("a helper beside a header's function of another namespace", "src/core/api/support.h",
         "namespace json {\nQString textOf(const Json *value);\n}\n",
         "src/core/api/b.cpp", anon("std::optional<QString> textOf(const Json &value);", "api"), None),
        ("a helper type named like a header's type", "src/core/models/person.h", "struct Answer\n{\n};\n",
         "tests/core/services/b_test.cpp", anon("using Answer = std::optional<int>;"),
         "Answer (global) in tests/core/services: tests/core/services/b_test.cpp hides the one of src/core/models/person.h"),
        ("a helper named like a header's namespace", "src/core/dm/dm.h", "namespace dm {\nint f();\n}\n",
         "tests/core/models/b_test.cpp", anon("DmMessage dm(const QByteArray &json);"),
         "dm (global) in tests/core/models: tests/core/models/b_test.cpp hides the one of src/core/dm/dm.h"),
        ("a helper beside a namespace around it", "src/core/utils/text/whitespace.h", "namespace text {\nint f();\n}\n",
         "src/core/bubbles/b.cpp", anon("QString text(const Json &j);", "bubbles"), None),
        ("a using-directive and a helper of the same file", "tests/e2ee/vectors.h",
         "namespace e2eetest {\nQByteArray identityOf(char seed);\n}\n",
         "tests/e2ee/b_test.cpp", "using namespace e2eetest;\n" + anon("QByteArray identityOf(char seed);"), None),
        ("a type declared to Qt in two files", "tests/bubbles/a_test.cpp", "Q_DECLARE_METATYPE(std::optional<QString>)\n",
         "tests/bubbles/b_test.cpp", "Q_DECLARE_METATYPE(std::optional<QString>)\nint x;\n",
         "Q_DECLARE_METATYPE(std::optional<QString>) (global) in tests/bubbles"),
        ("overloads every type has", "src/core/theme/a.cpp", anon("size_t qHash(const Key &k, size_t seed);"),
         "src/core/theme/b.cpp", anon("size_t qHash(const Other &k, size_t seed);"), None),
        ("a macro and a name", "src/core/chat/a.cpp", "#define busy 1\n", "src/core/chat/b.cpp", anon("bool busy = false;", "chat"),
         "busy (chat, global) in src/core/chat"),
        ("one namespace written nested and joined", "src/core/chat/a.cpp", anon("int kLimit = 1;", "vebrin::chat"),
         "src/core/chat/b.cpp", "namespace vebrin {\nnamespace chat {\nnamespace {\nint kLimit = 2;\n}\n}\n}\n",
         "kLimit (vebrin::chat) in src/core/chat"),
        ("static at namespace scope", "src/core/chat/a.cpp", "static QString label(int n)\n{\n    return {};\n}\n",
         "src/core/chat/b.cpp", "namespace {\nQString label(int n);\n}\n", "label (global) in src/core/chat"),
        ("a constant at namespace scope", "src/core/theme/a.cpp", "namespace theme {\nconstexpr QRgb kWhite = 0xffffffff;\n}\n",
         "src/core/theme/b.cpp", "namespace theme {\nconst QColor kWhite(255, 255, 255);\n}\n", "kWhite (theme) in src/core/theme"),
        ("inline and extern constants have one definition", "src/core/theme/a.cpp", "inline constexpr int kGap = 4;\n",
         "src/core/theme/b.cpp", "extern const int kGap;\n", None),
        ("functions with external linkage", "src/core/chat/a.cpp", "namespace chat {\nint shared(int x)\n{\n    return x;\n}\n}\n",
         "src/core/chat/b.cpp", "namespace chat {\nint shared(int x);\n}\n", None),
        ("a macro left defined", "src/core/chat/a.cpp", "#define CHECKED(x) ((x) != 0)\nint f();\n",
         "src/core/chat/b.cpp", "#define CHECKED(x) \\\n    (x)\n", "CHECKED (global) in src/core/chat"),
        ("a macro undefined at the end", "src/core/chat/a.cpp", "#define CHECKED(x) (x)\nint f();\n#undef CHECKED\n",
         "src/core/chat/b.cpp", "#define CHECKED(x) (x)\n", None),
        ("the same alias of the same type", "src/core/dm/a.cpp", anon("using Kind = SendSettled::Kind;", "dm"),
         "src/core/dm/b.cpp", anon("using Kind = SendSettled::Kind;", "dm"), None),
        ("an alias of another type", "src/core/dm/a.cpp", anon("using Kind = SendSettled::Kind;", "dm"),
         "src/core/dm/b.cpp", "namespace dm {\nusing Kind = crypto::ConvKeyState::Kind;\n}\n", "Kind (dm) in src/core/dm"),
        ("an enumerator of a plain enum", "src/core/chat/a.cpp", anon("enum Step { idle, busy };"),
         "src/core/chat/b.cpp", anon("bool busy = false;"), "busy (global) in src/core/chat"),
        ("enumerators of a scoped enum", "src/core/chat/a.cpp", anon("enum class Step { idle, busy };"),
         "src/core/chat/b.cpp", anon("bool busy = false;"), None),
        ("names in strings, comments and bodies", "src/core/chat/a.cpp",
         '// need() is named here\nconst char *text() { return "int need();"; }\n'
         "void run()\n{\n    static int need = 0;\n}\nstruct Box\n{\n    static int need();\n};\n",
         "src/core/chat/b.cpp", anon("int need();"), None),
        ("a file that compiles alone", "src/core/alone/lonely.cpp", anon("int need();"),
         "src/core/alone/other.cpp", anon("int need();"), None),
        ("a folder that compiles alone", "src/core/quiet/x/a.cpp", anon("int need();"),
         "src/core/quiet/b.cpp", anon("int need();"), None),
        ("a name after a default argument in braces", "src/core/chat/a.cpp",
         anon("void show(QList<int> rows = {}, int n = 1)\n{\n}\nint after() { return 1; }"),
         "src/core/chat/b.cpp", anon("int after();"), "after (global) in src/core/chat"),
        ("a name after a lambda constant", "src/core/chat/a.cpp",
         anon("const auto kLess = [](int a, int b) { return a < b; };\nint after();"),
         "src/core/chat/b.cpp", anon("int after();"), "after (global) in src/core/chat"),
        ("a name after a logging category without a semicolon", "src/core/chat/a.cpp",
         anon('Q_LOGGING_CATEGORY(lcChat, "vebrin.chat")\nint after();'),
         "src/core/chat/b.cpp", anon('Q_LOGGING_CATEGORY(lcChat, "vebrin.chat2")\nint after();'),
         "after (global) in src/core/chat"),
        ("a template helper", "src/core/chat/a.cpp",
         anon("template <typename T, typename Fetch = int> QCoro::Task<T> guarded(T fallback, Fetch fetch)\n{\n}"),
         "src/core/chat/b.cpp", anon("template <typename T> QCoro::Task<T> guarded(T fallback);"),
         "guarded (global) in src/core/chat"),
    ]

    def test_cases(self):
        for case, first, first_text, second, second_text, clash in self.CASES:
            with self.subTest(case):
                code, out = run({first: first_text, second: second_text})
                self.assertEqual(code, 1 if clash else 0, out)
                if clash:
                    self.assertIn(clash, out)
                else:
                    self.assertNotIn(" in src/core/", out)

    def test_every_clash_is_listed(self):
        code, out = run({
            "src/core/chat/a.cpp": anon("int need();\nint seg();\nint own();"),
            "src/core/chat/b.cpp": anon("int need();\nint seg();"),
            "src/core/chat/c.cpp": anon("int need();"),
        })
        self.assertEqual(code, 1)
        self.assertIn("need (global) in src/core/chat: src/core/chat/a.cpp, src/core/chat/b.cpp, src/core/chat/c.cpp", out)
        self.assertIn("seg (global) in src/core/chat: src/core/chat/a.cpp, src/core/chat/b.cpp", out)
        self.assertNotIn("own", out)
        self.assertIn("2 file-local names clash", out)

    def test_a_using_directive_of_another_file(self):
        header = "namespace e2eetest {\nQByteArray identityOf(char seed);\nconst QString kConv = QString();\n}\n"
        files = {
            "tests/e2ee/fixtures.h": header,
            "tests/e2ee/a_test.cpp": "using namespace e2eetest;\nint f();\n",
            "tests/e2ee/b_test.cpp": anon("Identity identityOf(char fill);\nconst QString kConv = QString();"),
            "tests/e2ee/c_test.cpp": "using e2eetest::identityOf;\n",
        }
        code, out = run(files)
        self.assertEqual(code, 1, out)
        self.assertIn("identityOf (global) in tests/e2ee: tests/e2ee/b_test.cpp meets the one of tests/e2ee/fixtures.h"
                      " that `using namespace e2eetest;` of tests/e2ee/a_test.cpp brings in", out)
        self.assertIn("kConv (global) in tests/e2ee: tests/e2ee/b_test.cpp meets", out)
        # The using-declaration names the very function the directive brings in: no clash of its
        # own, but one with the helper beside it.
        self.assertNotIn("c_test.cpp meets", out)
        self.assertIn("identityOf (global) in tests/e2ee: tests/e2ee/b_test.cpp, tests/e2ee/c_test.cpp", out)
        self.assertIn("3 file-local names clash", out)

    def test_a_missing_folder(self):
        done = subprocess.run([sys.executable, SCRIPT, "/nonexistent/repository"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()

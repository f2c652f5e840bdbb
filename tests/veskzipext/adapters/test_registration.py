"""veskzip-shell --install/--uninstall/--status in a scratch home, and the
service menus it generates, read as a desktop-entry reader reads them."""

import configparser
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from adapter_support import HOSTS, SHELL_PROGRAM, ScratchUser, provider_path

ADD_NAMES = ["Add to archive...", "Add to archive <file name>.zip", "Add to archive and e-mail...",
             "Add to archive <file name>.zip and e-mail"]
EXTRACT_NAMES = ["Find", "Extract to...", "Extract here", "Extract to <folder name>",
                 "Extract here using file names for folders"]


def unescape_string(value):
    """The desktop entry's escapes of string values, applied before quoting."""
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], value[i:i + 2]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def split_exec(value):
    """Exec's arguments by the desktop entry's quoting rules; "%%" is a "%"."""
    value = unescape_string(value)
    args, current, i = [], None, 0
    while i < len(value):
        ch = value[i]
        if ch == '"':
            current = current or ""
            i += 1
            while value[i] != '"':
                if value[i] == "\\" and value[i + 1] in '"`$\\':
                    i += 1
                current += value[i]
                i += 1
            i += 1
        elif ch == " ":
            if current is not None:
                args.append(current)
            current = None
            i += 1
        else:
            current = (current or "") + ch
            i += 1
    if current is not None:
        args.append(current)
    return [arg if arg in ("%F", "%f") else arg.replace("%%", "%") for arg in args]


def read_desktop(path):
    parser = configparser.ConfigParser(interpolation=None, delimiters=("=",), strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser


def menus_folder(user):
    return os.path.join(user.data, "kio", "servicemenus")


def actions(parser):
    """(code, name, argv) of every action, in the order of Actions."""
    listed = [a for a in parser["Desktop Entry"]["Actions"].split(";") if a]
    return [(a, parser["Desktop Action " + a]["Name"], split_exec(parser["Desktop Action " + a]["Exec"]))
            for a in listed]


class RegistrationTest(unittest.TestCase):
    def setUp(self):
        self.user = ScratchUser()
        self.user.write_options("")

    def tearDown(self):
        self.user.remove()

    def our_files(self):
        return {p for p in self.user.tree() if p.endswith(".py") or p.endswith(".desktop")}

    def contents(self):
        found = {}
        for path in self.our_files():
            with open(os.path.join(self.user.data, path), "rb") as f:
                found[path] = f.read()
        return found

    def test_round_trip_with_a_program_path_that_needs_quoting(self):
        # A hard link keeps /proc/self/exe at the odd path.
        holder = tempfile.mkdtemp(dir=os.path.dirname(SHELL_PROGRAM))
        try:
            folder = os.path.join(holder, "dir 'q\" 100% $HOME `x` back\\slash")
            os.mkdir(folder)
            program = os.path.join(folder, "veskzip-shell")
            # The menu program hands registration to the program beside it.
            for name in ("veskzip-shell", "veskzip-shell-gui"):
                source = os.path.join(os.path.dirname(SHELL_PROGRAM), name)
                try:
                    os.link(source, os.path.join(folder, name))
                except OSError:
                    shutil.copy2(source, os.path.join(folder, name))
            result = self.user.shell("--install", "user", program=program)
            self.assertEqual(result.returncode, 0, result.stderr)

            for host in HOSTS:
                self.assertTrue(os.path.isfile(provider_path(self.user.data, host)), host)
            add = read_desktop(os.path.join(menus_folder(self.user), "veskzip-add.desktop"))
            extract = read_desktop(os.path.join(menus_folder(self.user), "veskzip-extract.desktop"))
            for name in ("veskzip-add.desktop", "veskzip-extract.desktop"):
                mode = os.stat(os.path.join(menus_folder(self.user), name)).st_mode
                self.assertTrue(mode & stat.S_IXUSR, name)
            self.assertEqual(add["Desktop Entry"]["MimeType"], "all/allfiles;inode/directory;")
            types = extract["Desktop Entry"]["MimeType"].split(";")
            for expected in ("application/zip", "application/x-7z-compressed", "application/x-tar"):
                self.assertIn(expected, types)
            for parser, names, codes in ((add, ADD_NAMES, "3210"), (extract, EXTRACT_NAMES, "87654")):
                self.assertEqual(parser["Desktop Entry"]["X-KDE-Submenu"], "Vesk-ZIP Archiver")
                found = actions(parser)
                self.assertEqual([name for _, name, _ in found], names)
                self.assertEqual([argv for _, _, argv in found],
                                 [[program, "--invoke", code, "--", "%F"] for code in codes])

            result = self.user.shell("--status", "user", program=program)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            # Another installation's program sees the files as not its own.
            self.assertEqual(self.user.shell("--status", "user").returncode, 1)

            result = self.user.shell("--uninstall", "user", program=program)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.our_files(), set())
            result = self.user.shell("--status", "user", program=program)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"missing", result.stdout)
        finally:
            shutil.rmtree(holder)

    def test_switches_shape_the_service_menus(self):
        # (options, add actions or None for no file, extract actions, submenu, icons)
        cases = [
            ("", "3210", "87654", True, True),
            ("CascadedMenu=No\nShowIcons=No\n", "3210", "87654", False, False),
            ("AddToArchive=No\nFind=No\nExtractHere=No\n", "210", "754", True, True),
            ("AddToArchive=No\nAddToArchiveFileName=No\nAddToArchiveAndEMail=No\n"
             "AddToArchiveFileNameAndEMail=No\n", None, "87654", True, True),
        ]
        for options, add_codes, extract_codes, submenu, icons in cases:
            with self.subTest(options=options):
                self.user.write_options("[Shell extension]\n" + options)
                result = self.user.shell("--install", "user")
                self.assertEqual(result.returncode, 0, result.stderr)
                for name, codes in (("veskzip-add.desktop", add_codes), ("veskzip-extract.desktop", extract_codes)):
                    path = os.path.join(menus_folder(self.user), name)
                    if codes is None:
                        self.assertFalse(os.path.exists(path))
                        continue
                    parser = read_desktop(path)
                    found = actions(parser)
                    self.assertEqual("".join(argv[2] for _, _, argv in found), codes)
                    self.assertEqual("X-KDE-Submenu" in parser["Desktop Entry"], submenu)
                    self.assertEqual(all("Icon" in parser["Desktop Action " + a] for a, _, _ in found), icons)
                self.assertEqual(self.user.shell("--status", "user").returncode, 0)

    def test_only_user_in_any_case_means_per_user(self):
        result = self.user.shell("--install", "USER")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.isfile(provider_path(self.user.data, "caja")))
        result = self.user.shell("--status", "users")
        self.assertIn(b"/usr/share/caja-python/extensions/veskzip_menu.py", result.stdout)
        self.assertNotIn(self.user.data.encode(), result.stdout)
        self.assertNotEqual(self.user.shell("--install", "user", "extra").returncode, 0)

    def run_restricted(self, *args):
        """The program as permissions bind it. Root passes over a folder's
        missing write bit, so as root every folder of the data tree without
        it is mounted read-only first, in a mount namespace of the run's own
        (the build tree may lie where no other user can reach it)."""
        if os.geteuid() != 0:
            return self.user.shell(*args)
        locked = [f for f, _, _ in os.walk(self.user.data) if not os.stat(f).st_mode & 0o200]
        script = ('for f in "$@"; do [ "$f" = -- ] && break; '
                  'mount --bind "$f" "$f" && mount -o remount,bind,ro "$f" "$f" || exit 97; shift; done; '
                  'shift; exec "$@"')
        argv = (["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"] + locked +
                ["--", SHELL_PROGRAM] + list(args))
        result = subprocess.run(argv, env=self.user.env, capture_output=True, timeout=120)
        if result.returncode == 97 or b"unshare failed" in result.stderr:
            self.skipTest("no read-only mount can be made here: %r" % result.stderr)
        return result

    def test_a_read_only_folder_fails_and_leaves_nothing(self):
        locked = os.path.join(self.user.data, "thunarx-python", "extensions")
        os.makedirs(locked)
        os.chmod(locked, 0o555)
        result = self.run_restricted("--install", "user")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"thunarx-python/extensions", result.stderr)
        self.assertEqual(self.user.tree(), {"thunarx-python", "thunarx-python/extensions"})

        os.chmod(locked, 0o755)
        self.assertEqual(self.run_restricted("--install", "user").returncode, 0)
        before = self.contents()
        os.chmod(locked, 0o555)
        result = self.run_restricted("--uninstall", "user")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.contents(), before)

    def test_files_not_ours_at_our_names_are_left_alone(self):
        victim = os.path.join(self.user.root, "victim.py")
        for case in ("link", "foreign file"):
            with self.subTest(case=case):
                with open(victim, "w") as f:
                    f.write("keep me\n")
                planted = provider_path(self.user.data, "nemo")
                os.makedirs(os.path.dirname(planted), exist_ok=True)
                if case == "link":
                    os.symlink(victim, planted)
                else:
                    shutil.copy(victim, planted)
                result = self.user.shell("--install", "user")
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"not a file of ours", result.stderr)
                self.assertFalse(os.path.exists(provider_path(self.user.data, "nautilus")))
                result = self.user.shell("--uninstall", "user")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"alone", result.stdout)
                self.assertEqual(os.path.islink(planted), case == "link")
                with open(victim) as f:
                    self.assertEqual(f.read(), "keep me\n")
                os.unlink(planted)


if __name__ == "__main__":
    unittest.main()

"""The menu provider in each host's stand-in, with a stub in place of
veskzip-shell, and once with the real one."""

import json
import os
import time
import unittest

from adapter_support import HOSTS, STUB, FileInfo, ScratchUser, load_provider, provider_path, read_log, \
    wait_for_lines

CASCADED = {
    "submenu": {"offset": 3, "text": "Vesk-ZIP Archiver", "help": "Contains commands for extracting files"},
    "items": [
        {"offset": 0, "code": 8, "text": "Find", "help": "Find files in selected archives"},
        {"offset": 1, "code": 7, "text": "Extract to...", "help": "Extract all files from the selected archives"},
        {"offset": 2, "code": 5, "text": "Extract to /t/caf\udce9",
         "help": "Extract all files from the selected archives to the folder /t/caf\udce9"},
    ],
    "icons": True,
}
FLAT = {
    "submenu": None,
    "items": [
        {"offset": 1, "code": 3, "text": "Add to archive...", "help": "Add selected items to archive"},
        {"offset": 0, "code": 2, "text": "Add to archive \"report.zip\"",
         "help": "Add selected items to archive \"/t/report.zip\""},
    ],
    "icons": False,
}
EMPTY = {"submenu": None, "items": [], "icons": True}


def tip_of(item):
    return item.props.get("tip", item.props.get("tooltip"))


def call_host(module, host, files):
    provider = module.VeskZipMenuProvider()
    if host == "nautilus":
        return provider.get_file_items(files)
    if host == "thunarx":
        return provider.get_file_menu_items(object(), files)
    return provider.get_file_items(object(), files)


class MenuProviderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.user = ScratchUser()
        result = cls.user.shell("--install", "user")
        assert result.returncode == 0, result.stderr
        cls.modules = {host: load_provider(provider_path(cls.user.data, host), "provider_" + host)
                       for host in HOSTS}

    @classmethod
    def tearDownClass(cls):
        cls.user.remove()

    def setUp(self):
        self.work = os.path.join(self.user.root, self.id().rsplit(".", 1)[-1])
        os.makedirs(self.work)
        self.stub = os.path.join(self.work, "stub")
        with open(self.stub, "w") as f:
            f.write(STUB)
        os.chmod(self.stub, 0o755)
        self.log = os.path.join(self.work, "log")
        self.menu = os.path.join(self.work, "menu.json")
        self.set_menu(EMPTY)
        self.saved_env = dict(os.environ)
        os.environ.update(self.user.env, STUB_LOG=self.log, STUB_MENU=self.menu)
        os.environ.pop("STUB_MODE", None)
        self.saved_cwd = os.getcwd()
        os.chdir(self.work)
        for module in self.modules.values():
            module.PROGRAM = os.fsencode(self.stub)
            module._Cache.key = None

    def tearDown(self):
        for module in self.modules.values():
            for started in module._started:
                started.wait(10)
        os.chdir(self.saved_cwd)
        os.environ.clear()
        os.environ.update(self.saved_env)

    def set_menu(self, menu):
        with open(self.menu, "w", encoding="utf-8") as f:
            json.dump(menu, f)

    def files(self, *names):
        return [FileInfo(os.path.join(self.work, name)) for name in names]

    def test_installed_copies_name_their_host_and_the_program(self):
        for host, module in self.modules.items():
            with open(provider_path(self.user.data, host), encoding="utf-8") as f:
                source = f.read()
            self.assertIn('\nHOST = "%s"\n' % host, source)
            fresh = load_provider(provider_path(self.user.data, host), "fresh_" + host)
            self.assertEqual(fresh.PROGRAM, os.fsencode(os.path.realpath(self.user.env["VESK_SHELL_PROGRAM"])))

    def test_menus_keep_order_texts_tips_and_submenu(self):
        for host, module in self.modules.items():
            with self.subTest(host=host, menu="cascaded"):
                self.set_menu(CASCADED)
                module._Cache.key = None
                items = call_host(module, host, self.files("a.zip"))
                self.assertEqual(len(items), 1)
                top = items[0]
                self.assertEqual(top.props["label"], "Vesk-ZIP Archiver")
                self.assertEqual(tip_of(top), "Contains commands for extracting files")
                inner = top.submenu.items
                self.assertEqual([i.props["label"] for i in inner],
                                 ["Find", "Extract to...", "Extract to /t/caf\ufffd"])
                self.assertEqual(tip_of(inner[1]), "Extract all files from the selected archives")
                # Nautilus 43's items carry no icon; the others show it when asked.
                self.assertEqual("icon" in inner[0].props, host != "nautilus")
            with self.subTest(host=host, menu="flat"):
                self.set_menu(FLAT)
                module._Cache.key = None
                items = call_host(module, host, self.files("report.txt"))
                self.assertEqual([i.props["label"] for i in items],
                                 ["Add to archive...", "Add to archive \"report.zip\""])
                self.assertEqual([tip_of(i) for i in items],
                                 ["Add selected items to archive", "Add selected items to archive \"/t/report.zip\""])
                self.assertTrue(all(i.submenu is None and "icon" not in i.props for i in items))

    def test_hostile_names_reach_the_program_unchanged(self):
        names = ["a b'$(touch X)\";x.zip", "-rf.zip", "new\nline.zip", "caf\udce9.zip"]
        for name in names:
            open(os.path.join(self.work, name), "w").close()
        self.set_menu(CASCADED)
        module = self.modules["nemo"]
        paths = [os.fsencode(os.path.join(self.work, name)) for name in names]
        items = call_host(module, "nemo", self.files(*names))
        items[0].submenu.items[1].activate()
        calls = wait_for_lines(self.log, 2)
        self.assertEqual(calls[0], [os.fsencode(self.stub), b"--menu", b"--"] + paths)
        self.assertEqual(calls[1], [os.fsencode(self.stub), b"--invoke", b"7", b"--"] + paths)
        time.sleep(0.2)
        self.assertFalse(os.path.exists(os.path.join(self.work, "X")))

    def test_no_items_and_no_call_for_empty_or_remote_selections(self):
        self.set_menu(CASCADED)
        module = self.modules["caja"]
        cases = {
            "empty": [],
            "sftp": [FileInfo(uri="sftp://host/home/a.zip")],
            "local and remote": self.files("a.zip") + [FileInfo(uri="smb://host/share/b.zip")],
            "other host": [FileInfo(uri="file://elsewhere/a.zip")],
        }
        for case, files in cases.items():
            with self.subTest(case=case):
                self.assertEqual(call_host(module, "caja", files), [])
        self.assertEqual(read_log(self.log), [])

    def test_a_slow_or_failing_program_yields_no_items(self):
        self.set_menu(CASCADED)
        module = self.modules["thunarx"]
        cases = [("sleep", {"STUB_MODE": "sleep"}), ("refused", {"STUB_EXIT": "2"}),
                 ("not json", {"STUB_MENU": self.stub}), ("missing program", {})]
        for case, env in cases:
            with self.subTest(case=case):
                os.environ.update(env)
                module._Cache.key = None
                if case == "missing program":
                    module.PROGRAM = os.fsencode(os.path.join(self.work, "absent"))
                started = time.monotonic()
                self.assertEqual(call_host(module, "thunarx", self.files("a.zip")), [])
                self.assertLess(time.monotonic() - started, 5)
                for key in env:
                    os.environ.pop(key)
                os.environ["STUB_MENU"] = self.menu

    def test_a_repeat_reuses_the_answer_until_the_selection_or_options_change(self):
        self.set_menu(CASCADED)
        module = self.modules["nautilus"]
        first = call_host(module, "nautilus", self.files("a.zip"))
        again = call_host(module, "nautilus", self.files("a.zip"))
        self.assertEqual(len(read_log(self.log)), 1)
        self.assertEqual([i.props["label"] for i in again], [i.props["label"] for i in first])
        started = time.perf_counter()
        call_host(module, "nautilus", self.files("a.zip"))
        self.assertLess(time.perf_counter() - started, 0.05)
        call_host(module, "nautilus", self.files("b.zip"))
        self.assertEqual(len(read_log(self.log)), 2)
        self.user.write_options("[Shell extension]\nCascadedMenu=No\n")
        call_host(module, "nautilus", self.files("b.zip"))
        self.assertEqual(len(read_log(self.log)), 3)

    def test_real_program_menu_of_a_zip_file(self):
        module = self.modules["nemo"]
        module.PROGRAM = os.fsencode(self.user.env["VESK_SHELL_PROGRAM"])
        self.user.write_options("")
        archive = os.path.join(self.work, "a.zip")
        import zipfile
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("inside.txt", "text")
        items = call_host(module, "nemo", self.files("a.zip"))
        self.assertEqual(len(items), 1)
        self.assertEqual(items[0].props["label"], "Vesk-ZIP Archiver")
        self.assertEqual([i.props["label"] for i in items[0].submenu.items],
                         ["Find", "Extract to...", "Extract here", "Extract to " + archive[:-4]])


if __name__ == "__main__":
    unittest.main()

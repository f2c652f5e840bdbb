"""Scratch user folders, the real veskzip-shell and a stub in its place."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
# The stand-in typelibs come first, so that no real file manager's binding loads.
sys.path.insert(0, os.path.join(HERE, "hosts"))

SHELL_PROGRAM = os.environ["VESK_SHELL_PROGRAM"]
HOSTS = ["nautilus", "nemo", "caja", "thunarx"]

STUB = r"""#!/usr/bin/python3
import json, os, sys, time
args = [os.fsencode(a) for a in sys.argv]
if b"--paths0" in args:
    args += sys.stdin.buffer.read().split(b"\0")
with open(os.environ["STUB_LOG"], "a") as log:
    log.write(json.dumps([a.hex() for a in args]) + "\n")
if os.environ.get("STUB_MODE") == "sleep":
    time.sleep(10)
with open(os.environ["STUB_MENU"], "rb") as menu:
    sys.stdout.buffer.write(menu.read())
sys.exit(int(os.environ.get("STUB_EXIT", "0")))
"""


class ScratchUser:
    """A temporary home: XDG_DATA_HOME and XDG_CONFIG_HOME inside it."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vesk-adapters-")
        self.data = os.path.join(self.root, "data")
        self.config = os.path.join(self.root, "config")
        self.env = dict(os.environ, XDG_DATA_HOME=self.data, XDG_CONFIG_HOME=self.config,
                        XDG_CACHE_HOME=os.path.join(self.root, "cache"))

    def remove(self):
        for folder, dirs, _ in os.walk(self.root):
            for name in dirs:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    os.chmod(path, 0o755)
        shutil.rmtree(self.root)

    def write_options(self, text):
        folder = os.path.join(self.config, "Vesk Systems", "Vesk-ZIP Archiver")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "veskzip.ini"), "w", encoding="utf-8") as f:
            f.write(text)

    def shell(self, *args, program=SHELL_PROGRAM, as_user=None):
        argv = [program] + list(args)
        if as_user is not None:
            argv = ["setpriv", "--reuid=%d" % as_user, "--regid=%d" % as_user, "--clear-groups"] + argv
        return subprocess.run(argv, env=self.env, capture_output=True, timeout=120)

    def tree(self):
        """Every path below the data folder, relative to it."""
        found = set()
        for folder, dirs, files in os.walk(self.data):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), self.data))
        return found


def provider_path(data, host):
    return os.path.join(data, "%s-python" % host, "extensions", "veskzip_menu.py")


def load_provider(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class FileInfo:
    """A selected item as the hosts hand it over: only its URI is read."""

    def __init__(self, path=None, uri=None):
        self.uri = uri or "file://" + urllib.parse.quote(os.fsencode(path))

    def get_uri(self):
        return self.uri


def wait_for_lines(path, count, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        lines = read_log(path)
        if len(lines) >= count:
            return lines
        time.sleep(0.02)
    return read_log(path)


def read_log(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as log:
        return [[bytes.fromhex(arg) for arg in json.loads(line)] for line in log if line.strip()]

# Vesk-ZIP Archiver menu provider: relays the selection to veskzip-shell.
# Installed by "veskzip-shell --install" once per file manager; the
# installation sets HOST and PROGRAM below. The menu comes from
# "veskzip-shell --menu -- PATH..." (JSON); a chosen item starts
# "veskzip-shell --invoke CODE -- PATH..." detached. Paths cross only as
# argument vectors, never through a shell.

import json
import os
import signal
import subprocess
from urllib.parse import unquote_to_bytes

HOST = "nautilus"
PROGRAM = b"/usr/bin/veskzip-shell"

TIMEOUT_SECONDS = 3.0
# Above this many bytes of paths the selection goes through standard input,
# so that a large selection never exceeds the argument limit.
ARGV_LIMIT = 256 * 1024
ICON_NAME = "package-x-generic"

# host: (typelib, version, method that lists the items)
HOSTS = {
    "nautilus": ("Nautilus", "4.0", "get_file_items"),
    "nemo": ("Nemo", "3.0", "get_file_items"),
    "caja": ("Caja", "2.0", "get_file_items"),
    "thunarx": ("Thunarx", "3.0", "get_file_menu_items"),
}

import gi  # noqa: E402

_namespace, _version, _method = HOSTS[HOST]
try:
    gi.require_version(_namespace, _version)
except (ValueError, AttributeError):
    pass
from gi.repository import GObject  # noqa: E402

Host = getattr(__import__("gi.repository", fromlist=[_namespace]), _namespace)


def options_path():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(config, "Vesk Systems", "Vesk-ZIP Archiver", "veskzip.ini")


def options_stamp():
    try:
        st = os.stat(options_path())
    except OSError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns)


def local_path(file_info):
    """The item's path as bytes, or None when it is not a local file."""
    uri = file_info.get_uri()
    if not uri.startswith("file://"):
        return None
    rest = uri[len("file://"):]
    if rest.startswith("localhost/"):
        rest = rest[len("localhost"):]
    if not rest.startswith("/"):
        return None
    path = unquote_to_bytes(rest.split("#", 1)[0].split("?", 1)[0])
    while len(path) > 1 and path.endswith(b"/"):
        path = path[:-1]
    return path


def program_argv(head, paths):
    """The argument vector and the standard input of one call."""
    if sum(len(p) + 1 for p in paths) > ARGV_LIMIT:
        return [PROGRAM] + head + [b"--paths0"], b"\0".join(paths)
    return [PROGRAM] + head + [b"--"] + list(paths), None


def run_menu(paths):
    """The parsed answer of --menu, or None when none came in time."""
    argv, data = program_argv([b"--menu"], paths)
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if data is not None else subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, close_fds=True,
                            start_new_session=True)
    try:
        out, _ = proc.communicate(data, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        # Its own session: the whole group goes, so no child keeps the pipe open.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        proc.communicate()
        return None
    if proc.returncode != 0:
        return None
    return json.loads(out.decode("utf-8"))


_started = []


def invoke(code, paths):
    """Starts the command in a session of its own and does not wait for it."""
    global _started
    _started = [p for p in _started if p.poll() is None]
    argv, data = program_argv([b"--invoke", str(code).encode()], paths)
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE if data is not None else subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=True,
                            start_new_session=True)
    if data is not None:
        try:
            proc.stdin.write(data)
        finally:
            proc.stdin.close()
    _started.append(proc)


def display_text(text):
    # A name byte that is not UTF-8 arrives as a lone surrogate, which GObject refuses.
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def make_item(name, text, tip, icons):
    label = display_text(text)
    tip = display_text(tip)
    key = "tooltip" if HOST == "thunarx" else "tip"
    if icons:
        try:
            return Host.MenuItem(name=name, label=label, **{key: tip}, icon=ICON_NAME)
        except TypeError:
            pass  # a host whose items carry no icon
    return Host.MenuItem(name=name, label=label, **{key: tip})


def set_submenu(item, menu):
    if HOST == "thunarx":
        item.set_menu(menu)
    else:
        item.set_submenu(menu)


class _Cache:
    key = None
    paths = None
    answer = None


def menu_for(files):
    """The selection's local paths and its menu; the last answer is reused
    while the selection and the options file stay the same."""
    key = (tuple(f.get_uri() for f in files), options_stamp())
    if _Cache.key != key:
        paths = []
        for file_info in files:
            path = local_path(file_info)
            if path is None:
                paths = []
                break
            paths.append(path)
        _Cache.answer = run_menu(paths) if paths else None
        _Cache.paths = paths
        _Cache.key = key
    return _Cache.paths, _Cache.answer


def build_items(files):
    paths, answer = menu_for(files)
    if not paths or not answer or not answer.get("items"):
        return []
    icons = bool(answer.get("icons"))
    items = []
    for entry in answer["items"]:
        code = int(entry["code"])
        item = make_item("VeskZip::invoke%d" % code, entry["text"], entry["help"], icons)
        item.connect("activate", lambda _item, code=code: _activate(code, paths))
        items.append(item)
    submenu = answer.get("submenu")
    if not submenu:
        return items
    top = make_item("VeskZip::submenu", submenu["text"], submenu["help"], icons)
    menu = Host.Menu()
    for item in items:
        menu.append_item(item)
    set_submenu(top, menu)
    return [top]


def _activate(code, paths):
    try:
        invoke(code, paths)
    except Exception:  # noqa: BLE001 - nothing may reach the file manager
        pass


def _file_items(self, *args):
    # Nautilus 43 passes (files); Nemo, Caja and Thunar (window, files).
    try:
        return build_items(args[-1] if args else [])
    except Exception:  # noqa: BLE001 - nothing may reach the file manager
        return []


VeskZipMenuProvider = type("VeskZipMenuProvider", (GObject.GObject, Host.MenuProvider), {_method: _file_items})

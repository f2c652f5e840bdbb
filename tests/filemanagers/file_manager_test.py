#!/usr/bin/python3
"""Drives one real file manager as a user would: in a scratch home, after
`veskzip-shell --install user`, it selects a.zip, opens the context menu with
the menu key and picks "Vesk-ZIP Archiver" > "Extract here" through the
accessibility bus (keys in Dolphin); the real veskzip-shell must extract
a.zip exactly as unzip does. Dolphin also gets a.zip dragged onto Home in its
Places panel, where the drop-menu plugin's "Extract here" must extract it.
Runs inside its own X server and session bus (xvfb-run, dbus-run-session).
Exit 77 (skip) names what is missing."""

import argparse
import filecmp
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77
MENU = "Vesk-ZIP Archiver"
ITEM = "Extract here"

# program, the packages its menus need, how it is started (Dolphin: with
# --select, the others as the owner of org.freedesktop.FileManager1).
MANAGERS = {
    "nautilus": ("nautilus", ["python3-nautilus"], ["nautilus", "--gapplication-service"]),
    "nemo": ("nemo", ["nemo-python"], ["nemo", "--no-default-window"]),
    # Caja without a window of its own ends at once.
    "caja": ("caja", ["python3-caja"], ["caja", "--no-desktop", "."]),
    "thunar": ("thunar", ["thunarx-python", "gir1.2-thunarx-3.0"], ["thunar", "--gapplication-service"]),
    "dolphin": ("dolphin", ["dolphin"], None),
}


class Failure(Exception):
    pass


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP)


def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


def wait_for(what, test, timeout):
    end = time.monotonic() + timeout
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.25)


def tree(root):
    """Relative paths of a folder's files and folders."""
    out = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(folder, name), root))
    return out


def make_fixture(work, ref):
    """a.zip made by zip, and unzip's extraction of it as the reference."""
    stage = os.path.join(os.path.dirname(work), "stage")
    os.makedirs(os.path.join(stage, "docs"))
    with open(os.path.join(stage, "hello.txt"), "w") as f:
        f.write("hello from a.zip\n")
    with open(os.path.join(stage, "docs", "notes.txt"), "w") as f:
        f.write("notes\n" * 1000)
    with open(os.path.join(stage, "data.bin"), "wb") as f:
        f.write(bytes(range(256)) * 300)
    subprocess.run(["zip", "-qr", os.path.join(work, "a.zip"), "hello.txt", "docs", "data.bin"], cwd=stage,
                   check=True)
    subprocess.run(["unzip", "-q", os.path.join(work, "a.zip"), "-d", ref], check=True)
    shutil.rmtree(stage)


def extracted_like_unzip(work, ref, names=None):
    """The folder holds unzip's extraction (among only the given top-level
    names when given; else besides a.zip, nothing else)."""
    got = tree(work) - {"a.zip"}
    if names is not None:
        got = {p for p in got if p.split("/")[0] in names}
    want = tree(ref)
    if got != want:
        return False
    for rel in want:
        a, b = os.path.join(work, rel), os.path.join(ref, rel)
        if os.path.isfile(b) and not (os.path.isfile(a) and filecmp.cmp(a, b, shallow=False)):
            return False
    return True


def screenshot(path):
    import gi
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk
    root = Gdk.get_default_root_window()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
    if shot is None or not shot.savev(path, "png", [], []):
        raise Failure(f"cannot save the screenshot {path}")
    print(f"screenshot: {path}")


def xdotool(*args, env=None):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, env=env)
    return r.stdout.split() if r.returncode == 0 else []


class Session:
    def __init__(self, out, shell):
        self.out = out
        self.shell = shell
        self.children = []
        home = os.path.join(out, "home")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(home)
        run = os.path.join(out, "run")
        os.makedirs(run, mode=0o700)
        self.env = dict(os.environ)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=run,
                        GSETTINGS_BACKEND="memory", GSK_RENDERER="cairo", GDK_BACKEND="x11",
                        QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8",
                        LC_ALL="C.UTF-8")
        self.env.pop("NO_AT_BRIDGE", None)
        self.work = os.path.join(home, "work")
        self.ref = os.path.join(out, "unzip")
        os.makedirs(self.work)

    def start(self, argv, log):
        f = open(os.path.join(self.out, log), "w")
        p = subprocess.Popen(argv, env=self.env, stdout=f, stderr=subprocess.STDOUT, cwd=self.work,
                             start_new_session=True)
        self.children.append(p)
        return p

    def stop(self):
        self.stop_children()
        stop_bus_services()

    def stop_children(self):
        for p in reversed(self.children):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()


def children_of(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    # "pid (comm) state ppid ...": comm may hold spaces.
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        out.append(int(entry))
            except (OSError, ValueError, IndexError):
                continue
    return out


def stop_bus_services():
    """Ends what this session's bus started for the file manager (Tracker's
    indexer, GVfs, the accessibility bus): they hold the test's output open
    long after the bus is gone. Our parent is dbus-run-session, whose bus
    daemon is our sibling."""
    def name(pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                return f.read().strip()
        except OSError:
            return ""

    if name(os.getppid()) != "dbus-run-session":
        return
    for daemon in children_of(os.getppid()):
        if daemon == os.getpid() or name(daemon) != "dbus-daemon":
            continue
        pending = children_of(daemon)
        services = []
        while pending:
            pid = pending.pop()
            services.append(pid)
            pending.extend(children_of(pid))
        for pid in reversed(services):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def bus_owner_pid(name, env):
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                        name], capture_output=True, text=True, env=env)
    if r.returncode != 0:
        return None
    match = re.search(r"(\d+),?\)", r.stdout)  # "(uint32 1234,)"
    return int(match.group(1)) if match else None


def show_items(session, uri):
    r = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                        "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                        f"['{uri}']", ""], capture_output=True, text=True, env=session.env)
    if r.returncode != 0:
        raise Failure(f"ShowItems failed: {r.stderr.strip()}")


def window_of(pid, env):
    ids = xdotool("search", "--onlyvisible", "--pid", str(pid), env=env)
    return ids[-1] if ids else None


# Accessibility: the file manager's own tree, searched for showing items.
def atspi_find(names, pid, timeout):
    import pyatspi

    def walk(node, depth):
        if depth > 40:
            return None
        try:
            states = node.getState()
            if not states.contains(pyatspi.STATE_VISIBLE) and depth > 1:
                return None
            if node.name in names and node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU,
                                                         pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_MENU_ITEM):
                return node
            for child in node:
                if child is not None:
                    found = walk(child, depth + 1)
                    if found is not None:
                        return found
        except Exception:
            return None
        return None

    def search():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid:
                    found = walk(app, 0)
                    if found is not None:
                        return found
            except Exception:
                continue
        return None

    return wait_for(f"the menu item {' / '.join(names)} on the accessibility bus", search, timeout)


def atspi_dump(path):
    """The showing part of every application's tree, for a failure's log."""
    import pyatspi

    lines = []

    def walk(node, depth):
        if depth > 40 or len(lines) > 5000:
            return
        try:
            lines.append(f"{'  ' * depth}{node.getRoleName()} {node.name!r}")
            for child in node:
                if child is not None:
                    walk(child, depth + 1)
        except Exception as e:
            lines.append(f"{'  ' * depth}<{e}>")

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None:
            try:
                lines.append(f"application {app.name!r} pid {app.get_process_id()}")
            except Exception:
                pass
            walk(app, 1)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"accessibility tree: {path}")


def atspi_activate(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "activate", "press", "toggle"):
            action.doAction(i)
            return
    if action.nActions:
        action.doAction(0)
        return
    raise Failure(f"the item {node.name} offers no action")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fm", required=True, choices=sorted(MANAGERS))
    parser.add_argument("--shell", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--qt-plugins", help="QT_PLUGIN_PATH of Dolphin: where kf5/kio_dnd holds the drop-menu plugin")
    args = parser.parse_args()
    program, packages, argv = MANAGERS[args.fm]

    if not shutil.which(program):
        skip(f"{program} is not installed (scripts/setup.sh --file-managers installs it)")
    for package in packages:
        if not installed(package):
            skip(f"{package} is not installed (scripts/setup.sh --file-managers installs it)")
    for tool in ("xdotool", "openbox", "gdbus", "zip", "unzip"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed")
    if args.fm == "dolphin" and not (args.qt_plugins and os.path.isfile(
            os.path.join(args.qt_plugins, "kf5", "kio_dnd", "veskzip_kio_dnd.so"))):
        skip("the drop-menu plugin is not built (Qt 5 and the KIO headers: scripts/setup.sh --file-managers)")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed (scripts/setup.sh --file-managers installs it)")
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise SystemExit("run it under xvfb-run and dbus-run-session")

    session = Session(os.path.abspath(args.out), args.shell)
    if args.qt_plugins:
        session.env["QT_PLUGIN_PATH"] = args.qt_plugins
    try:
        make_fixture(session.work, session.ref)
        r = subprocess.run([args.shell, "--install", "user"], env=session.env, capture_output=True, text=True)
        if r.returncode != 0:
            raise Failure(f"veskzip-shell --install user failed ({r.returncode}): {r.stderr.strip()}")
        session.start(["openbox"], "openbox.log")
        time.sleep(1)
        archive = os.path.join(session.work, "a.zip")
        if argv is None:
            fm = session.start(["dolphin", "--select", archive], "dolphin.log")
        else:
            fm = session.start(argv, f"{args.fm}.log")
            wait_for("org.freedesktop.FileManager1 on the session bus",
                     lambda: fm.poll() is None and bus_owner_pid("org.freedesktop.FileManager1", session.env),
                     30)
            show_items(session, "file://" + archive)
        window = wait_for(f"a window of {program}", lambda: window_of(fm.pid, session.env), 30)
        xdotool("windowactivate", "--sync", window, env=session.env)
        time.sleep(2)  # the selection settles, the view has the focus
        if args.fm == "dolphin":
            # The drag comes first, while a.zip is the view's only item;
            # a click on its icon then gives the view the focus again.
            ax, ay = drag_to_home(session, fm)
            print(f"dolphin: a.zip dragged onto Home, the drop menu's {MENU} > {ITEM} extracted it there")
            xdotool("mousemove", str(ax), str(ay), "click", "1", env=session.env)
            time.sleep(1)
        xdotool("key", "--clearmodifiers", "Menu", env=session.env)
        if args.fm == "dolphin":
            drive_dolphin_keys(session)
        else:
            submenu = atspi_find({MENU}, fm.pid, 15)
            atspi_activate(submenu)
            item = atspi_find({ITEM}, fm.pid, 15)
            screenshot(os.path.join(session.out, "menu.png"))
            atspi_activate(item)
        wait_for("the extraction of a.zip to equal unzip's", lambda: extracted_like_unzip(session.work, session.ref),
                 60)
        screenshot(os.path.join(session.out, "extracted.png"))
        print(f"{args.fm}: {MENU} > {ITEM} extracted a.zip as unzip does")
        return 0
    except Failure as e:
        try:
            screenshot(os.path.join(session.out, "failure.png"))
        except Exception as shot_error:
            print(f"no screenshot: {shot_error}")
        print(f"FAIL: {args.fm}: {e}")
        if args.fm != "dolphin":
            try:
                atspi_dump(os.path.join(session.out, "accessibility.txt"))
            except Exception as dump_error:
                print(f"no accessibility tree: {dump_error}")
        for log in sorted(os.listdir(session.out)):
            if log.endswith(".log"):
                with open(os.path.join(session.out, log), errors="replace") as f:
                    text = f.read()[-4000:]
                print(f"--- {log}\n{text}")
        return 1
    finally:
        session.stop()


# Dolphin's menus are not on the accessibility bus: Qt gives their items
# mnemonics of its own ("&Vesk-ZIP Archiver", "Extract &here"), which keys reach.
DOLPHIN_KEYS = ["v", "h"]


def drive_dolphin_keys(session):
    for key in DOLPHIN_KEYS:
        time.sleep(1)
        xdotool("key", key, env=session.env)
        if key == DOLPHIN_KEYS[-2]:
            time.sleep(1)
            screenshot(os.path.join(session.out, "menu.png"))


def selected_icon_centre(path):
    """The icon above the selected a.zip's label, found by the view's
    selection colour in a screenshot (a press on the selected label would
    start renaming it)."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    shot = GdkPixbuf.Pixbuf.new_from_file(path)
    pixels, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
    colour = bytes(SELECTION_COLOUR)
    xs, ys = [], []
    for y in range(shot.get_height()):
        row = pixels[y * stride:(y + 1) * stride]
        x = row.find(colour)
        while x >= 0:
            if x % channels == 0:
                xs.append(x // channels)
                ys.append(y)
            x = row.find(colour, x + 1)
    if not xs:
        raise Failure(f"no selected item in {path}")
    return (min(xs) + max(xs)) // 2, min(ys) - 24


# Breeze's selection colour of Dolphin's view.
SELECTION_COLOUR = (49, 143, 202)


def place_centre(pid, name):
    """Where the Places panel shows an entry, from the accessibility bus."""
    import pyatspi

    def search():
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            stack = [(app, 0)]
            while stack:
                node, depth = stack.pop()
                try:
                    if node.name == name and node.getRole() == pyatspi.ROLE_LIST_ITEM:
                        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                        return box.x + box.width // 2, box.y + box.height - box.height // 4
                    if depth < 30:
                        stack.extend((child, depth + 1) for child in node if child is not None)
                except Exception:
                    continue
        return None

    return wait_for(f"the place {name} on the accessibility bus", search, 15)


def drag_to_home(session, fm):
    """Drags the selected a.zip onto Home in the Places panel; the drop
    menu's "Vesk-ZIP Archiver" > "Extract here" (the drop-menu plugin)
    must extract it into the home folder."""
    start = os.path.join(session.out, "before-drag.png")
    screenshot(start)
    ax, ay = selected_icon_centre(start)
    hx, hy = place_centre(fm.pid, "Home")
    xdotool("mousemove", str(ax), str(ay), env=session.env)
    time.sleep(0.3)
    xdotool("mousedown", "1", env=session.env)
    time.sleep(0.3)
    steps = 20  # Qt starts a drag only after the pointer moves in steps
    for i in range(1, steps + 1):
        xdotool("mousemove", str(ax + (hx - ax) * i // steps), str(ay + (hy - ay) * i // steps), env=session.env)
        time.sleep(0.05)
    time.sleep(0.5)
    xdotool("mouseup", "1", env=session.env)
    time.sleep(1.5)
    xdotool("key", "v", env=session.env)
    time.sleep(1)
    screenshot(os.path.join(session.out, "drop-menu.png"))
    xdotool("key", "h", env=session.env)
    home = session.env["HOME"]
    top = {p.split("/")[0] for p in tree(session.ref)}
    wait_for("the drop's extraction into the home folder to equal unzip's",
             lambda: extracted_like_unzip(home, session.ref, top), 60)
    screenshot(os.path.join(session.out, "dropped.png"))
    return ax, ay


if __name__ == "__main__":
    sys.exit(main())

"""The file managers' menu provider (in the stand-in hosts of its tests) on
1, 100 and 10,000 selected files with the real veskzip-shell, beside the
same provider starting /bin/true; and a repeat of the same selection, which
the provider answers from its cache (goal: under 1 ms).

python3 bench/menu_provider.py VESKZIP_SHELL
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "veskzipext", "adapters", "hosts"))

ROUNDS = 5


def load(program_file):
    import importlib.util
    spec = importlib.util.spec_from_file_location("veskzip_menu", program_file)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class FileInfo:
    def __init__(self, path):
        self.uri = "file://" + path

    def get_uri(self):
        return self.uri


def timed(module, program, files, cached):
    module.PROGRAM = os.fsencode(program)
    provider = module.VeskZipMenuProvider()
    times = []
    for _ in range(ROUNDS):
        if not cached:
            module._Cache.key = None
        started = time.perf_counter()
        provider.get_file_items(files)
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    shell = os.path.abspath(sys.argv[1])
    root = tempfile.mkdtemp(prefix="vesk-bench-provider-")
    try:
        os.environ.update(XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                          XDG_CACHE_HOME=os.path.join(root, "cache"))
        subprocess.run([shell, "--install", "user"], check=True, stdout=subprocess.DEVNULL)
        module = load(os.path.join(root, "data", "nautilus-python", "extensions", "veskzip_menu.py"))
        folder = os.path.join(root, "files")
        os.mkdir(folder)
        for count in (1, 100, 10000):
            files = []
            for i in range(count):
                path = os.path.join(folder, "file%05d.zip" % i)
                if not os.path.exists(path):
                    open(path, "w").close()
                files.append(FileInfo(path))
            ours = timed(module, shell, files, cached=False)
            theirs = timed(module, "/bin/true", files, cached=False)
            cached = timed(module, shell, files, cached=True)
            print("menu of %5d files: /bin/true %.4f s, veskzip-shell %.4f s, ratio %.2f; cached repeat %.3f ms "
                  "(goal < 1 ms); load %s" % (count, theirs, ours, ours / theirs, cached * 1000, load_average()))
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()

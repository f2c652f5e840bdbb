# Stand-in for PyGObject: just enough of the file managers' extension
# typelibs for the menu provider to run without a file manager.


def require_version(namespace, version):
    pass

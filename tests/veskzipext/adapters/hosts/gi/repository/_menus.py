# Menu items and menus as the hosts' typelibs shape them; each host module
# picks its property names and submenu call.


class MenuProvider:
    pass


def make_item_class(tip_key, submenu_call, has_icon):
    class MenuItem:
        def __init__(self, **props):
            allowed = {"name", "label", tip_key} | ({"icon"} if has_icon else set())
            unknown = set(props) - allowed
            if unknown:
                raise TypeError("unknown properties: %s" % sorted(unknown))
            self.props = props
            self.submenu = None
            self.handlers = []

        def connect(self, signal, handler):
            assert signal == "activate"
            self.handlers.append(handler)

        def activate(self):
            for handler in self.handlers:
                handler(self)

    def set_submenu(self, menu):
        self.submenu = menu

    setattr(MenuItem, submenu_call, set_submenu)
    return MenuItem


class Menu:
    def __init__(self):
        self.items = []

    def append_item(self, item):
        self.items.append(item)

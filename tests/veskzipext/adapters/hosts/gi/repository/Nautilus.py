from gi.repository._menus import Menu, MenuProvider, make_item_class  # noqa: F401

# Nautilus 43's items have no icon.
MenuItem = make_item_class("tip", "set_submenu", has_icon=False)

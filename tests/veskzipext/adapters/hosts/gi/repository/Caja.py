from gi.repository._menus import Menu, MenuProvider, make_item_class  # noqa: F401

MenuItem = make_item_class("tip", "set_submenu", has_icon=True)

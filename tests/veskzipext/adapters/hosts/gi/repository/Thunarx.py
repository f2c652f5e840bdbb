from gi.repository._menus import Menu, MenuProvider, make_item_class  # noqa: F401

MenuItem = make_item_class("tooltip", "set_menu", has_icon=True)

/*
 * Switches the tips of tool bars on and off through GTK functions found by name at run time. One
 * switch is shared by all tool bars: ShowToolBarTooltips stores it, then goes down from each
 * top-level window to the tool bars, and ApplyToolBarTooltips writes it to the native widgets.
 * Setting, counting and hiding use the same walk over a tool bar's widget tree and differ in the
 * callable they hand to it. Hiding leaves the switch as it is, so a later ApplyToolBarTooltips
 * brings the tips back if the switch is on.
 */
#include "veskzip/common/ToolBarTooltips.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

namespace {

bool g_bShowToolBarTooltips = true;

// The few GTK calls needed, taken from the GTK that wx has loaded (the
// program builds without GTK's headers).
struct GTKCALLS
{
    gchar* (*getTooltipText)(void* widget) = nullptr;
    void (*setHasTooltip)(void* widget, gboolean hasTooltip) = nullptr;
    gboolean (*getHasTooltip)(void* widget) = nullptr;
    GList* (*getChildren)(void* container) = nullptr;
    GType (*containerType)() = nullptr;
    GType (*toolItemType)() = nullptr;
    void* (*defaultDisplay)() = nullptr;
    void (*triggerTooltipQuery)(void* display) = nullptr;

    // The two display calls are left out: only HideToolBarTooltips uses them, and it tests them
    // itself.
    bool IsUsable() const { return getTooltipText && setHasTooltip && getHasTooltip && getChildren && containerType && toolItemType; }
};

const GTKCALLS& Gtk()
{
    // Filled at the first call and kept; a name that dlsym doesn't find stays null.
    static const GTKCALLS calls = [] {
        GTKCALLS c;
        c.getTooltipText = reinterpret_cast<gchar* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_tooltip_text"));
        c.setHasTooltip = reinterpret_cast<void (*)(void*, gboolean)>(dlsym(RTLD_DEFAULT, "gtk_widget_set_has_tooltip"));
        c.getHasTooltip = reinterpret_cast<gboolean (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_has_tooltip"));
        c.getChildren = reinterpret_cast<GList* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
        c.containerType = reinterpret_cast<GType (*)()>(dlsym(RTLD_DEFAULT, "gtk_container_get_type"));
        c.toolItemType = reinterpret_cast<GType (*)()>(dlsym(RTLD_DEFAULT, "gtk_tool_item_get_type"));
        c.defaultDisplay = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
        c.triggerTooltipQuery =
            reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_tooltip_trigger_tooltip_query"));
        return c;
    }();
    return calls;
}

bool IsA(void* widget, GType type)
{
    return g_type_check_instance_is_a(static_cast<GTypeInstance*>(widget), type);
}

// Calls f on every widget with a tip inside a tool bar item: each carries
// its own tip, and hiding the tips keeps their texts for when they come back.
template <class F>
void ForEachTipWidget(void* widget, bool bInsideItem, F& f)
{
    // The pointers are called untested from here on, so callers check IsUsable first.
    const GTKCALLS& gtk = Gtk();
    if (bInsideItem) {
        // GTK returns a new copy of the text, or null for a widget without a tip, hence the
        // g_free.
        if (gchar* text = gtk.getTooltipText(widget)) {
            f(widget);
            g_free(text);
        }
    }
    if (!IsA(widget, gtk.containerType()))
        return;
    // The flag goes to the children only. In bar > item > button, the bar and the item are visited
    // with false and the button with true.
    const bool bItem = bInsideItem || IsA(widget, gtk.toolItemType());
    GList* children = gtk.getChildren(widget);
    for (GList* child = children; child; child = child->next)
        ForEachTipWidget(child->data, bItem, f);
    // The caller owns the list but not the widgets in it, so only the list is freed.
    g_list_free(children);
}

void ApplyToWindow(wxWindow* window)
{
    if (auto* toolBar = dynamic_cast<wxToolBar*>(window))
        ApplyToolBarTooltips(toolBar);
    for (wxWindow* child : window->GetChildren())
        ApplyToWindow(child);
}

} // namespace

void ShowToolBarTooltips(bool bShow)
{
    // Stored before the walk, because ApplyToolBarTooltips reads it for each widget.
    g_bShowToolBarTooltips = bShow;
    for (wxWindow* window : wxTopLevelWindows)
        ApplyToWindow(window);
}

bool AreToolBarTooltipsShown()
{
    return g_bShowToolBarTooltips;
}

void ApplyToolBarTooltips(wxToolBar* toolBar)
{
    if (!Gtk().IsUsable())
        return;
    auto apply = [](void* widget) { Gtk().setHasTooltip(widget, g_bShowToolBarTooltips); };
    if (void* widget = toolBar->GetHandle())
        ForEachTipWidget(widget, false, apply);
}

int CountShownToolBarTips(wxToolBar* toolBar)
{
    int count = 0;
    auto shown = [&count](void* widget) { count += Gtk().getHasTooltip(widget) ? 1 : 0; };
    if (Gtk().IsUsable() && toolBar->GetHandle())
        ForEachTipWidget(toolBar->GetHandle(), false, shown);
    return count;
}

void HideToolBarTooltips(wxToolBar* toolBar)
{
    const GTKCALLS& gtk = Gtk();
    if (!gtk.IsUsable() || !toolBar->GetHandle())
        return;
    // Writes FALSE whatever the switch says.
    auto hide = [&gtk](void* widget) { gtk.setHasTooltip(widget, FALSE); };
    ForEachTipWidget(toolBar->GetHandle(), false, hide);
    // GTK takes a shown tip down only when it asks the widget under the
    // pointer again.
    if (gtk.defaultDisplay && gtk.triggerTooltipQuery)
        if (void* display = gtk.defaultDisplay())
            gtk.triggerTooltipQuery(display);
}

/* A plain GTK3 window that takes part in drag and drop as another program
 * would, for the end-to-end tests of the browsers' drags.
 *
 *   dndwindow receive X Y OUTPUT   a window at X,Y taking file lists: the
 *                                  dropped paths go to OUTPUT, one a line,
 *                                  then the program ends.
 *   dndwindow send X Y PATH...     a window at X,Y whose drag offers the
 *                                  paths as a file list; it ends when the
 *                                  drag has ended.
 * "ready" on standard output says the window is shown; after 60 seconds
 * the program ends with status 2. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* g_output;
static char** g_paths;
static int g_nPaths;

static void OnDataReceived(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                           guint info, guint time, gpointer user)
{
    (void)widget, (void)x, (void)y, (void)info, (void)user;
    gchar** uris = gtk_selection_data_get_uris(data);
    FILE* out = fopen(g_output, "wb");
    gboolean ok = uris != NULL && out != NULL;
    for (gchar** uri = uris; ok && *uri; ++uri) {
        gchar* name = g_filename_from_uri(*uri, NULL, NULL);
        if (name)
            fprintf(out, "%s\n", name);
        g_free(name);
    }
    if (out)
        fclose(out);
    g_strfreev(uris);
    gtk_drag_finish(context, ok, FALSE, time);
    gtk_main_quit();
}

static void OnDataGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                      gpointer user)
{
    (void)widget, (void)context, (void)info, (void)time, (void)user;
    gchar** uris = g_new0(gchar*, g_nPaths + 1);
    for (int i = 0; i < g_nPaths; ++i)
        uris[i] = g_filename_to_uri(g_paths[i], NULL, NULL);
    gtk_selection_data_set_uris(data, uris);
    g_strfreev(uris);
}

static void OnDragEnd(GtkWidget* widget, GdkDragContext* context, gpointer user)
{
    (void)widget, (void)context, (void)user;
    gtk_main_quit();
}

static gboolean OnMapped(GtkWidget* widget, GdkEvent* event, gpointer user)
{
    (void)widget, (void)event, (void)user;
    printf("ready\n");
    fflush(stdout);
    return FALSE;
}

static gboolean OnTimeout(gpointer user)
{
    (void)user;
    exit(2);
}

int main(int argc, char** argv)
{
    if (argc < 5 || (strcmp(argv[1], "receive") != 0 && strcmp(argv[1], "send") != 0)) {
        fprintf(stderr, "usage: %s receive X Y OUTPUT | send X Y PATH...\n", argv[0]);
        return 1;
    }
    gtk_init(NULL, NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(argv[1]));
    GtkTargetEntry uriList = {(gchar*)"text/uri-list", 0, 0};
    if (strcmp(argv[1], "receive") == 0) {
        g_output = argv[4];
        gtk_drag_dest_set(box, GTK_DEST_DEFAULT_ALL, &uriList, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-received", G_CALLBACK(OnDataReceived), NULL);
    } else {
        g_paths = argv + 4;
        g_nPaths = argc - 4;
        gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uriList, 1, GDK_ACTION_COPY);
        g_signal_connect(box, "drag-data-get", G_CALLBACK(OnDataGet), NULL);
        g_signal_connect(box, "drag-end", G_CALLBACK(OnDragEnd), NULL);
    }
    g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_timeout_add_seconds(60, OnTimeout, NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

/*
 * Shows framework dialogs as GTK windows. CreateDialogWindow turns a dialog and its child controls
 * into a toplevel window with a header bar and a fixed layout, and records them as a face in one
 * process-wide state. RunModalLoop shows the window and runs a nested GLib loop that EndModalLoop
 * quits; Destroy drops the face and the window. GTK signals come back as framework messages, while
 * a syncing flag keeps the changes the framework makes itself from echoing back. Icons and bitmaps
 * are decoded from PNG bytes into pixbufs cached for the program's life.
 */
#include "platform/mfc/GtkHost.h"

#include <map>
#include <string>
#include <vector>

#include "platform/mfc/Dialog.h"
#include "platform/mfc/GtkPaint.h"
#include "platform/mfc/IconData.h"

// After the stand-in headers: GLib keeps their TRUE and FALSE.
#include <gtk/gtk.h>  // Required for: the dialog windows and controls

namespace {

// Dialog look: the templates' 8-point font and buttons as tight as their
// dialog-unit rectangles. A pressed push button and a checked push-like
// radio button stand sunken into the dialog, as the dialogs' own system
// draws them: a darker face, the edge dark above and left and light below
// and right, the text one pixel right and down.
const char* const DIALOG_CSS =
    ".plindor-dialog, .plindor-dialog * { font-family: \"DejaVu Sans\", sans-serif; font-size: 8pt; }\n"
    ".plindor-dialog button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
    ".plindor-dialog headerbar { min-height: 0px; padding: 0px 4px; }\n"
    ".plindor-dialog headerbar button { padding: 1px 2px; }\n"
    ".plindor-dialog button.plindor-push:active, .plindor-dialog button.plindor-pushlike:active,\n"
    ".plindor-dialog button.plindor-pushlike:checked {\n"
    "  background-image: none; background-color: #a8a8a8; color: #000000; text-shadow: none;\n"
    "  border: 1px solid; border-color: #404040 #ffffff #ffffff #404040;\n"
    "  box-shadow: inset 1px 1px 0px #707070, inset 2px 2px 3px rgba(0, 0, 0, 0.3);\n"
    "  padding: 1px 3px 0px 5px; }\n";

// The GTK widgets of one shown dialog: its window, the fixed container its controls sit in, the
// caption's menu button and its image, and the nested loop while it is modal.
struct DialogFace {
    GtkWidget* window = nullptr;
    GtkWidget* client = nullptr;
    GtkWidget* menuButton = nullptr;
    GtkWidget* menuImage = nullptr;
    GMainLoop* loop = nullptr;
};

// started makes GTK initialise at most once; usable records whether that succeeded.
struct HostState {
    bool started = false;
    bool usable = false;
    // The pending idle source id; zero means no pump is queued, so WakeModalLoop never queues two.
    guint idle = 0;
    std::vector<GMainLoop*> loops;  // innermost last
    std::map<CWnd*, DialogFace> faces;
    std::map<const void*, GdkPixbuf*> pixbufs;  // by PNG bytes; live as long as the program
    // The window whose WM_PAINT is running and its cairo context, so GtkPaintBegin hands the
    // context only to that window.
    CWnd* drawing = nullptr;
    cairo_t* drawContext = nullptr;
    bool syncing = false;  // set while the framework moves a widget itself
};

// One lazily built state shared by every function here.
HostState& H()
{
    static HostState state;
    return state;
}

// Cached by the address of the bytes, not their content; a failed decode caches null as well, so a
// bad image is decoded only once.
GdkPixbuf* PixbufFromPng(const void* bytes, DWORD size)
{
    if (bytes == nullptr || size == 0)
        return nullptr;
    auto found = H().pixbufs.find(bytes);
    if (found != H().pixbufs.end())
        return found->second;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    // Write and close must both succeed; the pixbuf gets its own reference because releasing the
    // loader below would otherwise drop it.
    if (gdk_pixbuf_loader_write(loader, static_cast<const guchar*>(bytes), size, nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr)
            g_object_ref(pixbuf);
    } else {
        // On a failed write the loader is still closed before it is released.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    H().pixbufs[bytes] = pixbuf;
    return pixbuf;
}

// The icon's image closest to the size (the first of the group when none fits).
GdkPixbuf* IconPixbuf(HICON icon, int size)
{
    IconData* data = IconFromHandle(icon);
    if (data == nullptr || data->images.empty())
        return nullptr;
    GdkPixbuf* best = nullptr;
    // Each decodable image with the exact width replaces the current pick, and the first decodable
    // one seeds it. So widths 16 and 48 asked at 32 give the 16, and with two exact matches the
    // last one wins.
    for (const IconImage& image : data->images) {
        GdkPixbuf* pixbuf = PixbufFromPng(image.png, image.size);
        if (pixbuf != nullptr && (best == nullptr || gdk_pixbuf_get_width(pixbuf) == size))
            best = pixbuf;
    }
    return best;
}

// '&' marks the mnemonic of a Win32 text, '_' a GTK one.
std::string Mnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // "&Save && Exit_\tCtrl+S" becomes "_Save & Exit__": the text after a tab is dropped, and
        // a lone '&' at the end is copied as it is.
        if (text[i] == '&' && i + 1 < text.size()) {
            out += text[i + 1] == '&' ? "&" : "_";
            if (text[i + 1] == '&')
                ++i;
        } else if (text[i] == '_') {
            out += "__";
        } else if (text[i] == '\t') {
            break;  // the shortcut column
        } else {
            out += text[i];
        }
    }
    return out;
}

// A posted quit stops every nested loop, not just the innermost, so all open modal dialogs unwind.
void PumpPosted()
{
    AfxPumpPostedMessages();
    if (AfxIsQuitPosted())
        for (GMainLoop* loop : H().loops)
            g_main_loop_quit(loop);
}

// The id is cleared first so that a message handled here can queue a fresh pump; returning remove
// makes each pump run once.
gboolean OnIdle(gpointer)
{
    H().idle = 0;
    PumpPosted();
    return G_SOURCE_REMOVE;
}

// Clicks that GTK emits while the framework sets a toggle's state are dropped, so they do not come
// back as BM_CLICK.
void OnButtonClicked(GtkButton*, gpointer data)
{
    if (!H().syncing)
        static_cast<CWnd*>(data)->SendMessage(BM_CLICK);
}

void OnMenuItem(GtkMenuItem* item, gpointer data)
{
    const UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "command"));
    // Posted, so the menu has gone before the command runs its own loop.
    static_cast<CWnd*>(data)->PostMessage(WM_SYSCOMMAND, id, 0);
}

// Builds a new GTK menu from the dialog's system menu each time. Separators carry no command;
// items carry their id and are greyed when grayed or disabled.
void PopUpSystemMenu(CWnd* dialog, GtkWidget* anchor, const GdkEvent* event)
{
    CMenu* menu = dialog->GetSystemMenu(FALSE);
    if (menu == nullptr)
        return;
    GtkWidget* popup = gtk_menu_new();
    for (const MenuItem& item : menu->GetItems()) {
        GtkWidget* entry = nullptr;
        if ((item.flags & MF_SEPARATOR) != 0) {
            entry = gtk_separator_menu_item_new();
        } else {
            entry = gtk_menu_item_new_with_mnemonic(Mnemonic(item.text).c_str());
            g_object_set_data(G_OBJECT(entry), "command", GUINT_TO_POINTER(item.id));
            gtk_widget_set_sensitive(entry, (item.flags & (MF_GRAYED | MF_DISABLED)) == 0);
            g_signal_connect(entry, "activate", G_CALLBACK(OnMenuItem), dialog);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(popup), entry);
    }
    gtk_widget_show_all(popup);
    gtk_menu_attach_to_widget(GTK_MENU(popup), anchor, nullptr);
    // A button press with no anchor opens the menu at the pointer; otherwise it drops below the
    // anchor's left edge.
    if (event != nullptr && event->type == GDK_BUTTON_PRESS && anchor == nullptr)
        gtk_menu_popup_at_pointer(GTK_MENU(popup), event);
    else
        gtk_menu_popup_at_widget(GTK_MENU(popup), anchor, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST,
                                 event);
    // The menu goes when it closes.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                         // Destruction is deferred to an idle callback, so the menu is not
                         // destroyed from inside its own signal.
                         g_idle_add(+[](gpointer p) -> gboolean {
                             gtk_widget_destroy(GTK_WIDGET(p));
                             return G_SOURCE_REMOVE;
                         }, w);
                     }),
                     nullptr);
}

void OnMenuButton(GtkButton* button, gpointer data)
{
    PopUpSystemMenu(static_cast<CWnd*>(data), GTK_WIDGET(button), gtk_get_current_event());
}

// Only a single secondary-button press on the caption opens the menu; returning TRUE keeps GTK
// from handling that press further.
gboolean OnCaptionPress(GtkWidget* caption, GdkEventButton* event, gpointer data)
{
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY)
        return FALSE;
    PopUpSystemMenu(static_cast<CWnd*>(data), caption, reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

// The close box becomes the system command SC_CLOSE rather than a GTK destroy.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<CWnd*>(data)->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;  // the framework destroys the window itself
}

// Keys become commands sent at once: Escape is IDCANCEL, Enter is IDOK, F1 is ID_HELP with code 0,
// Alt+F4 is SC_CLOSE, and Alt+Space opens the system menu. TRUE swallows the key, FALSE leaves it
// to GTK.
gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data)
{
    CWnd* dialog = static_cast<CWnd*>(data);
    const bool alt = (event->state & GDK_MOD1_MASK) != 0;
    switch (event->keyval) {
    case GDK_KEY_Escape:
        dialog->SendMessage(WM_COMMAND, (WPARAM)(DWORD)MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: {
        // A focused push button takes Enter itself; elsewhere it is OK.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        // Toggle buttons are excluded, so Enter on a radio button still means OK.
        if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus))
            return FALSE;
        dialog->SendMessage(WM_COMMAND, (WPARAM)(DWORD)MAKELONG(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    case GDK_KEY_F1:
        dialog->SendMessage(WM_COMMAND, (WPARAM)(DWORD)MAKELONG(ID_HELP, 0), 0);
        return TRUE;
    case GDK_KEY_F4:
        if (!alt)
            return FALSE;
        dialog->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    case GDK_KEY_space:
        if (!alt)
            return FALSE;
        {
            auto face = H().faces.find(dialog);
            if (face != H().faces.end() && face->second.menuButton != nullptr)
                PopUpSystemMenu(dialog, face->second.menuButton, reinterpret_cast<GdkEvent*>(event));
        }
        // Alt+Space is swallowed even when the dialog has no menu button.
        return TRUE;
    default:
        return FALSE;
    }
}

// Only iconify changes count. When GTK's state and the framework's disagree, ShowWindow runs under
// syncing so that Iconify does not call back into GTK.
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0)
        return FALSE;
    const bool iconic = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    CWnd* dialog = static_cast<CWnd*>(data);
    if ((dialog->IsIconic() != FALSE) != iconic) {
        H().syncing = true;
        dialog->ShowWindow(iconic ? SW_MINIMIZE : SW_RESTORE);
        H().syncing = false;
    }
    return FALSE;
}

// WM_PAINT of the dialog's face, before its controls draw.
gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
{
    CWnd* dialog = static_cast<CWnd*>(data);
    // The outer window and context are saved and restored, so a paint nested inside another
    // WM_PAINT leaves the outer one intact.
    CWnd* outer = H().drawing;
    cairo_t* outerContext = H().drawContext;
    H().drawing = dialog;
    H().drawContext = cr;
    dialog->SendMessage(WM_PAINT);
    H().drawing = outer;
    H().drawContext = outerContext;
    // FALSE lets GTK go on to draw the child controls over what WM_PAINT drew.
    return FALSE;
}

// Wraps a control in a sunken frame, for controls with a client or static edge and for sunken
// statics.
GtkWidget* Framed(GtkWidget* inner)
{
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(frame), inner);
    return frame;
}

}  // namespace

// A failed init is remembered, and later calls return false without retrying. The provider's local
// reference is dropped once the screen holds its own.
bool CGtkHost::Start()
{
    if (!H().started) {
        H().started = true;
        H().usable = gtk_init_check(nullptr, nullptr) != FALSE;
        if (H().usable) {
            GtkCssProvider* css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, DIALOG_CSS, -1, nullptr);
            gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            g_object_unref(css);
        }
    }
    return H().usable;
}

// Builds the window without showing it. The window is modal and centred on its owner only when
// that owner has a face of its own; otherwise it is centred on the screen.
bool CGtkHost::CreateDialogWindow(CDialog* dialog)
{
    if (!Start())
        return false;
    DialogFace face;
    face.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(face.window);
    gtk_style_context_add_class(gtk_widget_get_style_context(face.window), "plindor-dialog");
    gtk_window_set_title(window, dialog->m_text.c_str());
    gtk_window_set_resizable(window, FALSE);
    // Skips the taskbar only for an owned dialog without WS_EX_APPWINDOW.
    gtk_window_set_skip_taskbar_hint(window, (dialog->m_exStyle & WS_EX_APPWINDOW) == 0 && dialog->m_owner);

    CWnd* owner = dialog->m_owner;
    auto ownerFace = owner != nullptr ? H().faces.find(owner) : H().faces.end();
    if (ownerFace != H().faces.end()) {
        gtk_window_set_transient_for(window, GTK_WINDOW(ownerFace->second.window));
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }

    // The caption: title, the system menu behind the icon, minimise and close.
    GtkWidget* caption = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(caption), dialog->m_text.c_str());
    // WS_SYSMENU gives the close button, the menu button and a right click on the caption that
    // opens the system menu; the minimise button needs WS_MINIMIZEBOX.
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(caption), (dialog->m_style & WS_SYSMENU) != 0);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(caption),
                                         (dialog->m_style & WS_MINIMIZEBOX) ? ":minimize,close" : ":close");
    if ((dialog->m_style & WS_SYSMENU) != 0) {
        face.menuButton = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(face.menuButton), GTK_RELIEF_NONE);
        // Not focusable, so keyboard focus stays among the dialog's controls.
        gtk_widget_set_can_focus(face.menuButton, FALSE);
        face.menuImage = gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_MENU);
        gtk_container_add(GTK_CONTAINER(face.menuButton), face.menuImage);
        g_signal_connect(face.menuButton, "clicked", G_CALLBACK(OnMenuButton), dialog);
        gtk_header_bar_pack_start(GTK_HEADER_BAR(caption), face.menuButton);
        g_signal_connect(caption, "button-press-event", G_CALLBACK(OnCaptionPress), dialog);
    }
    gtk_window_set_titlebar(window, caption);

    RECT client;
    dialog->GetClientRect(&client);
    face.client = gtk_fixed_new();
    // The client rectangle's right and bottom serve as its width and height.
    gtk_widget_set_size_request(face.client, client.right, client.bottom);
    gtk_container_add(GTK_CONTAINER(window), face.client);
    g_signal_connect(face.client, "draw", G_CALLBACK(OnDraw), dialog);

    GtkWidget* defaultButton = nullptr;
    for (auto& child : dialog->m_children) {
        CWnd* control = child.get();
        const RECT& r = control->m_rect;
        GtkWidget* widget = nullptr;
        GtkWidget* placed = nullptr;
        // A client or static edge, or a sunken static, puts the control inside a sunken frame.
        const bool edge = (control->m_exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) != 0 ||
                          (control->m_style & SS_SUNKEN) != 0;
        // Group boxes become frames that take no clicks. Auto radio buttons become toggle buttons,
        // drawn as radios unless BS_PUSHLIKE. Every other button is a push button, and the default
        // one becomes GTK's default.
        if (control->m_class == CONTROL_BUTTON) {
            const DWORD kind = control->m_style & BS_TYPEMASK;
            if (kind == BS_GROUPBOX) {
                widget = gtk_frame_new(control->m_text.c_str());
            } else if (kind == BS_AUTORADIOBUTTON) {
                widget = gtk_toggle_button_new_with_mnemonic(Mnemonic(control->m_text).c_str());
                gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(widget), (control->m_style & BS_PUSHLIKE) == 0);
                if ((control->m_style & BS_PUSHLIKE) != 0)
                    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "plindor-pushlike");
            } else {
                widget = gtk_button_new_with_mnemonic(Mnemonic(control->m_text).c_str());
                gtk_style_context_add_class(gtk_widget_get_style_context(widget), "plindor-push");
                if ((control->m_style & BS_FLAT) != 0)
                    gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
                if (kind == BS_DEFPUSHBUTTON) {
                    gtk_widget_set_can_default(widget, TRUE);
                    defaultButton = widget;
                }
            }
            if (kind != BS_GROUPBOX) {
                gtk_widget_set_can_focus(widget, TRUE);
                g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), control);
            }
        } else if ((control->m_style & 0x1F) == SS_BITMAP) {
            // A static of the bitmap type shows its bitmap resource decoded as PNG, or an empty
            // image when the resource is missing or fails to decode.
            const void* bytes = nullptr;
            DWORD size = 0;
            GdkPixbuf* pixbuf =
                AfxFindBlob(control->m_bitmapId, RT_BITMAP, &bytes, &size) ? PixbufFromPng(bytes, size) : nullptr;
            widget = pixbuf != nullptr ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
        } else {
            // Other statics are wrapping labels: SS_NOPREFIX keeps '&' literal, SS_CENTER centres
            // the text, framed labels sit vertically centred and the rest top-aligned.
            widget = (control->m_style & SS_NOPREFIX) != 0
                         ? gtk_label_new(control->m_text.c_str())
                         : gtk_label_new_with_mnemonic(Mnemonic(control->m_text).c_str());
            const bool centred = (control->m_style & 0x1F) == SS_CENTER;
            gtk_label_set_xalign(GTK_LABEL(widget), centred ? 0.5f : 0.0f);
            gtk_label_set_yalign(GTK_LABEL(widget), edge ? 0.5f : 0.0f);
            gtk_label_set_justify(GTK_LABEL(widget), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
            gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        }
        placed = edge ? Framed(widget) : widget;
        // A picture keeps its own size, as a bitmap static does.
        if ((control->m_style & 0x1F) != SS_BITMAP || control->m_class != CONTROL_STATIC)
            gtk_widget_set_size_request(placed, r.right - r.left, r.bottom - r.top);
        // m_widget records the inner widget, not its frame, so check and focus changes act on the
        // control itself.
        gtk_fixed_put(GTK_FIXED(face.client), placed, r.left, r.top);
        control->m_widget = widget;
    }

    // The face is stored before icons and checks are set, because UpdateIcons and the later
    // lookups find the window through it.
    g_signal_connect(face.window, "delete-event", G_CALLBACK(OnDelete), dialog);
    g_signal_connect(face.window, "key-press-event", G_CALLBACK(OnKeyPress), dialog);
    g_signal_connect(face.window, "window-state-event", G_CALLBACK(OnWindowState), dialog);
    dialog->m_widget = face.window;
    H().faces[dialog] = face;
    if (defaultButton != nullptr)
        gtk_widget_grab_default(defaultButton);
    // Toggles start in the framework's check state; UpdateCheck sets them under syncing, so no
    // clicks fire.
    UpdateIcons(dialog);
    for (auto& child : dialog->m_children)
        UpdateCheck(child.get());
    return true;
}

// Shows the window, gives focus to the first child widget that can take it, and runs a loop owned
// by this dialog.
void CGtkHost::RunModalLoop(CDialog* dialog)
{
    auto face = H().faces.find(dialog);
    if (face == H().faces.end())
        return;
    gtk_widget_show_all(face->second.window);
    // The first control that takes the focus gets it, as on the original.
    for (auto& child : dialog->m_children) {
        GtkWidget* widget = static_cast<GtkWidget*>(child->m_widget);
        if (widget != nullptr && gtk_widget_get_can_focus(widget)) {
            gtk_widget_grab_focus(widget);
            break;
        }
    }
    // The loop is pushed on the stack so that a posted quit can stop it. Posted messages are
    // pumped once first; if that ends the dialog or posts quit, the loop is never entered.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    face->second.loop = loop;
    H().loops.push_back(loop);
    PumpPosted();
    if (!dialog->IsEnded() && !AfxIsQuitPosted())
        g_main_loop_run(loop);
    H().loops.pop_back();
    // The face is looked up again because handlers run inside the loop may have destroyed the
    // window and erased it.
    auto again = H().faces.find(dialog);
    if (again != H().faces.end())
        again->second.loop = nullptr;
    g_main_loop_unref(loop);
}

// Acts only while this dialog's loop runs; before that, RunModalLoop's IsEnded check keeps the
// loop from starting.
void CGtkHost::EndModalLoop(CDialog* dialog)
{
    auto face = H().faces.find(dialog);
    if (face != H().faces.end() && face->second.loop != nullptr)
        g_main_loop_quit(face->second.loop);
}

// The widget pointers of the window and its children are cleared before the GTK window goes, so
// none of them points at a destroyed widget. Windows without a face are left alone.
void CGtkHost::Destroy(CWnd* window)
{
    auto face = H().faces.find(window);
    if (face == H().faces.end())
        return;
    for (auto& child : window->m_children)
        child->m_widget = nullptr;
    window->m_widget = nullptr;
    GtkWidget* widget = face->second.window;
    H().faces.erase(face);
    gtk_widget_destroy(widget);
    // Let the window leave the screen before a following exec or exit.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// Queues at most one idle pump of posted messages, and only once GTK is usable.
void CGtkHost::WakeModalLoop()
{
    if (H().usable && H().idle == 0)
        H().idle = g_idle_add(OnIdle, nullptr);
}

// The big (32) and small (16) images go to the window manager as one list, and a pixbuf that
// serves as both is listed once. The menu button shows the small image; without a small image it
// keeps what it had.
void CGtkHost::UpdateIcons(CWnd* window)
{
    auto face = H().faces.find(window);
    if (face == H().faces.end())
        return;
    GList* list = nullptr;
    GdkPixbuf* big = IconPixbuf(window->m_icons[ICON_BIG], 32);
    GdkPixbuf* small = IconPixbuf(window->m_icons[ICON_SMALL], 16);
    if (big != nullptr)
        list = g_list_append(list, big);
    if (small != nullptr && small != big)
        list = g_list_append(list, small);
    gtk_window_set_icon_list(GTK_WINDOW(face->second.window), list);
    g_list_free(list);
    if (face->second.menuImage != nullptr && small != nullptr) {
        // A 16-wide image is reused with an added reference, and anything else gets a scaled copy;
        // either way the unref below balances it.
        GdkPixbuf* shown = gdk_pixbuf_get_width(small) == 16
                               ? GDK_PIXBUF(g_object_ref(small))
                               : gdk_pixbuf_scale_simple(small, 16, 16, GDK_INTERP_BILINEAR);
        gtk_image_set_from_pixbuf(GTK_IMAGE(face->second.menuImage), shown);
        g_object_unref(shown);
    }
}

// Only toggle widgets follow m_check, active for BST_CHECKED. syncing is saved and restored, so a
// call made inside another sync leaves it set.
void CGtkHost::UpdateCheck(CWnd* control)
{
    GtkWidget* widget = static_cast<GtkWidget*>(control->m_widget);
    if (widget == nullptr || !GTK_IS_TOGGLE_BUTTON(widget))
        return;
    const bool outer = H().syncing;
    H().syncing = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control->m_check == BST_CHECKED);
    H().syncing = outer;
}

// Does nothing while syncing, so a change that GTK's own state event started stops here instead of
// bouncing back.
void CGtkHost::Iconify(CWnd* window, bool iconic)
{
    if (H().syncing)
        return;
    auto face = H().faces.find(window);
    if (face == H().faces.end())
        return;
    if (iconic)
        gtk_window_iconify(GTK_WINDOW(face->second.window));
    else
        gtk_window_deiconify(GTK_WINDOW(face->second.window));
}

// Windows other than the one being drawn get null, and their drawing is only recorded.
void* GtkPaintBegin(CWnd* window)
{
    return H().drawing == window ? H().drawContext : nullptr;
}

// Nothing to release: the context belongs to GTK's draw in progress.
void GtkPaintEnd(CWnd*)
{
}

// Paints the image IconPixbuf picks for width 32, unscaled with its corner at x, y; save and
// restore keep the source from carrying into later drawing.
void GtkPaintIcon(void* cairo, int x, int y, HICON icon)
{
    GdkPixbuf* pixbuf = IconPixbuf(icon, 32);
    if (cairo == nullptr || pixbuf == nullptr)
        return;
    cairo_t* cr = static_cast<cairo_t*>(cairo);
    cairo_save(cr);
    gdk_cairo_set_source_pixbuf(cr, pixbuf, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
}

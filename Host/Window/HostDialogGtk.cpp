// Template dialogs over GTK 3: every control of a template becomes a widget
// placed on a fixed grid (two pixels per dialog unit), and the widgets'
// signals become the procedure's events.
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Host/Window/HostDialog.h"

namespace {

// Pixels per dialog unit: 2 across, 7/4 down.
int PixelsX(int units) { return units * 2; }
// Adding 2 before the division by 4 rounds to the nearest pixel: 10 units give 72 / 4 = 18, where
// 17.5 is exact.
int PixelsY(int units) { return (units * 7 + 2) / 4; }
// A handle keeps slot + 1 in its low 8 bits, so this must stay at 255 or below.
constexpr uint32_t kSlots = 64;
constexpr guint kIdleMs = 50;

// The state of one template control next to its widget. What a user types, toggles or drags lives
// in the widget and is read from there; the copies here hold what the program set.
struct Control {
  uint32_t id = 0;
  HOSTDLG_KIND kind = HOSTDLG_TEXT;
  GtkWidget* widget = nullptr;  // the control itself
  GtkWidget* outer = nullptr;   // what is placed and shown (a scrolled window around lists)
  std::string text;             // Latin-1, as set
  int width = 0, height = 0;    // pixels
  // data and items grow and are cleared together with the widget's rows, so one index fits all
  // three.
  std::vector<intptr_t> data;   // list and combo item data
  std::vector<std::string> items;
  // The starting range equals the 0 to 100 that MakeWidget gives a new trackbar.
  int32_t low = 0, high = 100, pos = 0;
  bool visible = true;
};

// One running dialog. hostdlg_RunModal creates and deletes it; other code reaches it through its
// handle, so a call made after the end finds nothing instead of a dangling pointer.
struct Dialog {
  HOSTDLG handle = 0;
  const HOSTDLG_TEMPLATE* tmpl = nullptr;
  HOSTDLG_PROC proc = nullptr;
  void* user = nullptr;
  GtkWidget* window = nullptr;
  std::vector<Control> controls;
  // Set by hostdlg_End and polled by the loop in hostdlg_RunModal; from then on no further event
  // reaches the procedure.
  bool ended = false;
  intptr_t result = 0;
  int suppress = 0;  // > 0 while the program itself changes a control
  bool moved = false;
  int32_t x = 0, y = 0;
};

Dialog* g_slots[kSlots] = {};
// The live handles once more, as atomics, because hostdlg_PostEnd may run on another thread and
// must not touch g_slots or a Dialog.
std::atomic<HOSTDLG> g_live[kSlots];
uint32_t g_generation = 0;
// Handles of the running dialogs, outermost first; the last one is innermost and becomes the
// parent of the next.
std::vector<HOSTDLG> g_stack;
void (*g_idleHook)() = nullptr;
void (*g_shownHook)(HOSTDLG, void*) = nullptr;
void* g_shownUser = nullptr;
// -1 until hostdlg_Available has run its test, then the remembered 0 or 1.
int g_available = -1;

std::string ToUtf8(const char* latin1) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(latin1 ? latin1 : ""); *p; ++p) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      // Latin-1 codes equal the Unicode code points, so two bytes are enough: 0xE9 becomes 0xC3
      // 0xA9.
      out += static_cast<char>(0xC0 | (*p >> 6));
      out += static_cast<char>(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

// UTF-8 to Latin-1; characters beyond Latin-1 become '?'.
std::string ToLatin1(const char* utf8) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Strips the length bits from the lead byte: with one byte to follow the mask is 0x1F, with
    // two 0x0F, with three 0x07. So 0xC3 0xA9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    if (more) c &= 0x3F >> more;
    // Stops at a byte that is no continuation byte. The terminating zero is one of those, so a
    // sequence cut short does not read past the end.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    out += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return out;
}

// "&Start" becomes the toolkit's "_Start"; a "&&" is a plain '&'.
std::string Mnemonic(const char* latin1) {
  std::string in = ToUtf8(latin1), out;
  for (size_t i = 0; i < in.size(); ++i) {
    // A lone '_' would mark a shortcut letter in the toolkit; doubled it is shown as itself.
    if (in[i] == '_') out += "__";
    else if (in[i] == '&' && i + 1 < in.size() && in[i + 1] == '&') out += '&', ++i;
    else if (in[i] == '&') out += '_';
    else out += in[i];
  }
  return out;
}

// Copies at most size - 1 bytes and always terminates when there is room for it: "Hello" into 4
// bytes gives "Hel" and returns 3. A null or zero-sized buffer is left alone and gives 0.
uint32_t CopyOut(const std::string& text, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  const uint32_t n = text.size() < size - 1 ? static_cast<uint32_t>(text.size()) : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

Dialog* Find(HOSTDLG handle) {
  // Handle 0 wraps around to a huge slot number here and fails the range test. Comparing the whole
  // handle then rejects an old one whose slot has been reused: 0x301 does not match a dialog now
  // holding 0x501.
  const uint32_t slot = (handle & 0xFF) - 1;
  if (slot >= kSlots || !g_slots[slot] || g_slots[slot]->handle != handle) return nullptr;
  return g_slots[slot];
}

// Gives the first control with this id in template order. The dialog is reported through the out
// parameter even when the id is unknown. The pointer stays good while the dialog exists, since
// Build sizes the vector once.
Control* FindControl(HOSTDLG handle, uint32_t id, Dialog** dialog = nullptr) {
  Dialog* d = Find(handle);
  if (dialog) *dialog = d;
  if (!d) return nullptr;
  for (Control& c : d->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Calls the procedure directly and returns when it does, so a dialog that the procedure runs is
// nested inside this call.
void Raise(Dialog* d, HOSTDLG_EVENT event, uint32_t id) {
  if (d->suppress || d->ended || !d->proc) return;
  d->proc(d->handle, event, id, d->user);
}

// What a widget's signal means to the procedure. It carries the handle and not a Dialog pointer,
// so an event that outlives its dialog is simply not found.
struct Signal {
  HOSTDLG handle;
  uint32_t id;
  HOSTDLG_EVENT event;
};

// Events wait here until the toolkit has finished handling the input that
// caused them: a procedure may then run another dialog of its own, which
// would not be drawn from inside the toolkit's event handling.
std::vector<Signal> g_pending;

void OnSignal(GtkWidget*, gpointer data) {
  // The Signal belongs to the widget's connection and may be freed with it, so a copy is queued.
  const Signal* s = static_cast<const Signal*>(data);
  Dialog* d = Find(s->handle);
  // suppress has to be tested here and not just at delivery: the setter that raised it has lowered
  // it again by the time the queue is emptied.
  if (d && !d->suppress && !d->ended) g_pending.push_back(*s);
}

void DeliverPending() {
  while (!g_pending.empty()) {
    const Signal s = g_pending.front();
    // Taken out before the procedure runs, because a nested dialog empties this same queue from
    // its own loop and would otherwise deliver the event again.
    g_pending.erase(g_pending.begin());
    if (Dialog* d = Find(s.handle)) Raise(d, s.event, s.id);
  }
}
// "row-selected" passes the row ahead of the user data, so it needs a callback with three
// parameters to pick out the right one.
void OnRowSelected(GtkListBox*, GtkListBoxRow*, gpointer data) { OnSignal(nullptr, data); }
// The toolkit calls this when the connection goes away, at the latest with the widget, which ends
// the life of the Signal allocated for it.
void FreeSignal(gpointer data, GClosure*) { delete static_cast<Signal*>(data); }

void Connect(GtkWidget* widget, const char* name, GCallback callback, Dialog* d, uint32_t id,
             HOSTDLG_EVENT event) {
  // The connection takes ownership of the new Signal and hands it to FreeSignal.
  g_signal_connect_data(widget, name, callback, new Signal{d->handle, id, event}, FreeSignal,
                        GConnectFlags(0));
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (Dialog* d = Find(static_cast<HOSTDLG>(reinterpret_cast<uintptr_t>(data)))) Raise(d, HOSTDLG_CLOSE, 0);
  // TRUE stops the toolkit's default handling, which would destroy the window while
  // hostdlg_RunModal still uses it.
  return TRUE;  // the procedure decides
}

gboolean OnIdle(gpointer) {
  if (g_idleHook) g_idleHook();
  return G_SOURCE_CONTINUE;
}

gboolean OnShown(gpointer data) {
  // The handle travels as a number inside the pointer, so nothing needs freeing and a dialog that
  // has already ended is recognised by Find.
  const HOSTDLG handle = static_cast<HOSTDLG>(reinterpret_cast<uintptr_t>(data));
  if (Find(handle) && g_shownHook) g_shownHook(handle, g_shownUser);
  return G_SOURCE_REMOVE;
}

struct EndRequest {
  HOSTDLG handle;
  intptr_t result;
};

// Runs on the main thread, where touching the dialog is allowed. If it has ended meanwhile,
// hostdlg_End ignores the stale handle; the request is freed either way.
gboolean OnPostedEnd(gpointer data) {
  EndRequest* r = static_cast<EndRequest*>(data);
  hostdlg_End(r->handle, r->result);
  delete r;
  return G_SOURCE_REMOVE;
}

// Creates the widget for a control, fills in c.widget and c.outer and connects its signals. The
// two differ where a scrolled window is wrapped around the control: contents go through widget,
// while placing, showing and enabling go through outer.
GtkWidget* MakeWidget(Dialog* d, Control& c) {
  const std::string text = ToUtf8(c.text.c_str());
  switch (c.kind) {
    case HOSTDLG_BUTTON:
    case HOSTDLG_DEFAULT_BUTTON: {
      GtkWidget* w = gtk_button_new_with_mnemonic(Mnemonic(c.text.c_str()).c_str());
      Connect(w, "clicked", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_COMMAND);
      if (c.kind == HOSTDLG_DEFAULT_BUTTON) {
        // The window accepts a widget as its default only if that widget is allowed to be one, so
        // this comes first.
        gtk_widget_set_can_default(w, TRUE);
        gtk_window_set_default(GTK_WINDOW(d->window), w);
      }
      return c.outer = c.widget = w;
    }
    case HOSTDLG_BITMAP_BUTTON: {
      GtkWidget* w = gtk_button_new();
      // Without this a desktop setting that hides images in buttons could leave the button empty.
      gtk_button_set_always_show_image(GTK_BUTTON(w), TRUE);
      Connect(w, "clicked", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_COMMAND);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_TEXT: {
      GtkWidget* w = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
      gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_GROUP:
      return c.outer = c.widget = gtk_frame_new(text.empty() ? nullptr : text.c_str());
    case HOSTDLG_LIST: {
      GtkWidget* list = gtk_list_box_new();
      gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_SINGLE);
      g_signal_connect_data(list, "row-selected", G_CALLBACK(OnRowSelected),
                            new Signal{d->handle, c.id, HOSTDLG_SELECT}, FreeSignal, GConnectFlags(0));
      GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
      gtk_container_add(GTK_CONTAINER(scroll), list);
      c.widget = list;
      return c.outer = scroll;
    }
    case HOSTDLG_COMBO: {
      GtkWidget* w = gtk_combo_box_text_new_with_entry();
      // "changed" comes both when an item is picked and when the entry is typed in, so both arrive
      // as HOSTDLG_SELECT.
      Connect(w, "changed", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_SELECT);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_CHECK: {
      GtkWidget* w = gtk_check_button_new_with_mnemonic(Mnemonic(c.text.c_str()).c_str());
      Connect(w, "toggled", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_COMMAND);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_TRACKBAR: {
      GtkWidget* w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
      gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
      Connect(w, "value-changed", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_CHANGE);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_EDIT:
    case HOSTDLG_PASSWORD: {
      GtkWidget* w = gtk_entry_new();
      // Set before the signal is connected, so the template's text raises no HOSTDLG_CHANGE.
      gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
      if (c.kind == HOSTDLG_PASSWORD) gtk_entry_set_visibility(GTK_ENTRY(w), FALSE);
      Connect(w, "changed", G_CALLBACK(OnSignal), d, c.id, HOSTDLG_CHANGE);
      return c.outer = c.widget = w;
    }
    case HOSTDLG_MULTILINE: {
      // No signal is connected here, so editing this kind raises no event; its text is fetched
      // with hostdlg_GetText.
      GtkWidget* view = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
      GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
      gtk_container_add(GTK_CONTAINER(scroll), view);
      c.widget = view;
      return c.outer = scroll;
    }
    case HOSTDLG_PROGRESS:
      return c.outer = c.widget = gtk_progress_bar_new();
  }
  // Reached for a kind outside the enumeration; Build then fails and hostdlg_RunModal returns -1.
  return nullptr;
}

// A small font and tight padding, so that the controls keep the sizes of
// their templates.
void Style(GtkWidget* window) {
  // Parsed once and shared by the dialogs that follow.
  static GtkCssProvider* css = nullptr;
  if (!css) {
    css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "* { font-size: 9pt; }"
                                    "button { padding: 1px 4px; min-height: 0; min-width: 0; }"
                                    "list row { padding: 0 2px; min-height: 0; }"
                                    "entry { min-height: 0; padding: 1px 3px; }",
                                    -1, nullptr);
  }
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A provider added to one widget's style context does not reach its children, so the whole tree is
// walked. gtk_container_forall also visits internal children, such as the entry inside a combo.
void StyleTree(GtkWidget* widget, gpointer) {
  Style(widget);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), StyleTree, nullptr);
  // Texts longer than their control end in an ellipsis instead of growing it.
  if (GTK_IS_LABEL(widget) && GTK_IS_BUTTON(gtk_widget_get_parent(widget)))
    gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
}

// Creates the window and its controls without showing them. It runs before the new handle is
// pushed on g_stack, so the last entry there is still the parent. On failure the half-built window
// stays in d->window for hostdlg_RunModal to destroy.
bool Build(Dialog* d) {
  const HOSTDLG_TEMPLATE* t = d->tmpl;
  d->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(d->window);
  // Only the outermost dialog takes the input grab; a dialog run from it
  // is its transient (and the outer one handles nothing while it runs).
  if (g_stack.empty()) gtk_window_set_modal(win, TRUE);
  gtk_window_set_resizable(win, FALSE);
  gtk_window_set_title(win, ToUtf8(t->title).c_str());
  if (!t->title) gtk_window_set_decorated(win, FALSE);
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // A dialog run from another's stays above it.
  if (!g_stack.empty())
    if (Dialog* parent = Find(g_stack.back())) gtk_window_set_transient_for(win, GTK_WINDOW(parent->window));
  gtk_widget_set_size_request(d->window, PixelsX(t->width), PixelsY(t->height));
  // The handle is passed by value, as in OnShown, so that OnDelete can look the dialog up.
  g_signal_connect(d->window, "delete-event", G_CALLBACK(OnDelete),
                   reinterpret_cast<gpointer>(static_cast<uintptr_t>(d->handle)));
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(d->window), fixed);
  // Sized in one step and filled by index, so the controls keep the template's order although the
  // groups are created first.
  d->controls.resize(t->controlCount);
  // Group frames first, so that the controls inside them are drawn on top.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < t->controlCount; ++i) {
      const HOSTDLG_CONTROL& src = t->controls[i];
      // Pass 0 takes the groups and pass 1 the rest.
      if ((src.kind == HOSTDLG_GROUP) != (pass == 0)) continue;
      Control& c = d->controls[i];
      c.id = src.id;
      c.kind = src.kind;
      c.text = src.text ? src.text : "";
      GtkWidget* w = MakeWidget(d, c);
      if (!w) return false;
      c.width = PixelsX(src.width);
      c.height = PixelsY(src.height);
      gtk_widget_set_size_request(w, c.width, c.height);
      gtk_fixed_put(GTK_FIXED(fixed), w, PixelsX(src.x), PixelsY(src.y));
    }
  }
  return true;
}

}  // namespace

int hostdlg_Available() {
  // The first answer is kept; later changes to the environment are not noticed.
  if (g_available >= 0) return g_available;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
    g_available = 0;
  } else if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    g_available = 0;
  } else {
    // Unlike gtk_init, this reports failure instead of ending the program.
    g_available = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  }
  return g_available;
}

// Runs in a fixed order: claim a slot, build, send HOSTDLG_INIT, show, loop until ended, then tear
// down. The Dialog is deleted nowhere else, so d stays valid throughout, even when the procedure
// ends the dialog or runs another one.
intptr_t hostdlg_RunModal(const HOSTDLG_TEMPLATE* t, HOSTDLG_PROC proc, void* user) {
  if (!t || !t->controls || !hostdlg_Available()) return -1;
  uint32_t slot = 0;
  while (slot < kSlots && g_slots[slot]) ++slot;
  if (slot == kSlots) return -1;
  Dialog* d = new Dialog;
  // The generation has 24 bits and skips 0 when it wraps. It sits above the slot byte: generation
  // 5 in slot 0 gives handle 0x501.
  g_generation = (g_generation + 1) & 0xFFFFFF;
  if (g_generation == 0) g_generation = 1;
  d->handle = (g_generation << 8) | (slot + 1);
  d->tmpl = t;
  d->proc = proc;
  d->user = user;
  g_slots[slot] = d;
  g_live[slot] = d->handle;
  const HOSTDLG handle = d->handle;
  // Stays -1 if Build fails, in which case the procedure has received no event.
  intptr_t result = -1;
  if (Build(d)) {
    Dialog* outer = g_stack.empty() ? nullptr : Find(g_stack.back());
    g_stack.push_back(handle);
    // The widgets exist but are not shown yet, so the procedure can fill them. If it ends the
    // dialog here, the window is never shown and the result given is still returned.
    Raise(d, HOSTDLG_INIT, 0);
    if (!d->ended) {
      // Done after HOSTDLG_INIT, so that list rows added there are styled too.
      StyleTree(d->window, nullptr);
      if (outer) gtk_widget_hide(outer->window);
      gtk_widget_show_all(d->window);
      // gtk_widget_show_all has just shown every control, so those hidden during HOSTDLG_INIT must
      // be hidden again.
      for (Control& c : d->controls) gtk_widget_set_visible(c.outer, c.visible);
      if (d->moved) gtk_window_move(GTK_WINDOW(d->window), d->x, d->y);
      const guint idle = g_timeout_add(kIdleMs, OnIdle, nullptr);
      g_idle_add(OnShown, reinterpret_cast<gpointer>(static_cast<uintptr_t>(handle)));
      while (!d->ended) {
        // Blocks until there is something to do; the idle timer wakes it regularly even without
        // input.
        gtk_main_iteration_do(TRUE);
        // Here the toolkit has returned from its event handling, so a procedure can run a nested
        // dialog.
        DeliverPending();
      }
      g_source_remove(idle);
    }
    // The outer dialog was put aside while this one ran (the toolkit draws
    // no second window over a running one here).
    if (outer) gtk_widget_show(outer->window);
    result = d->result;
    g_stack.pop_back();
  }
  // The handle is withdrawn before the window goes, so that signals sent while the widgets are
  // destroyed find no dialog and queue nothing.
  g_live[slot] = 0;
  g_slots[slot] = nullptr;
  if (d->window) gtk_widget_destroy(d->window);
  delete d;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return result;
}

void hostdlg_End(HOSTDLG dialog, intptr_t result) {
  if (Dialog* d = Find(dialog)) {
    if (d->ended) return;
    // Only marks the dialog. Its widgets live on until the loop in hostdlg_RunModal sees the mark,
    // so a procedure can still read its controls after this call. The first result wins; a second
    // call changes nothing.
    d->ended = true;
    d->result = result;
  }
}

int hostdlg_PostEnd(HOSTDLG dialog, intptr_t result) {
  const uint32_t slot = (dialog & 0xFF) - 1;
  if (slot >= kSlots || g_live[slot] != dialog) return 0;
  // g_idle_add may be called from any thread and hands the request to the main loop. Returning 1
  // means that it was queued; if the dialog ends by other means first, this result is dropped.
  g_idle_add(OnPostedEnd, new EndRequest{dialog, result});
  return 1;
}

uint32_t hostdlg_Resource(HOSTDLG dialog) {
  const Dialog* d = Find(dialog);
  return d ? d->tmpl->resource : 0;
}

void hostdlg_Move(HOSTDLG dialog, int32_t x, int32_t y) {
  if (Dialog* d = Find(dialog)) {
    d->moved = true;
    d->x = x;
    d->y = y;
    // Before the dialog is shown the position is only stored, and hostdlg_RunModal applies it.
    if (gtk_widget_get_visible(d->window)) gtk_window_move(GTK_WINDOW(d->window), x, y);
  }
}

int hostdlg_HasControl(HOSTDLG dialog, uint32_t id) { return FindControl(dialog, id) ? 1 : 0; }

HOSTDLG_KIND hostdlg_ControlKind(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  // An unknown id also gives HOSTDLG_TEXT; hostdlg_HasControl tells the two apart.
  return c ? c->kind : HOSTDLG_TEXT;
}

void hostdlg_SetText(HOSTDLG dialog, uint32_t id, const char* text) {
  Dialog* d = nullptr;
  if (id == 0) {
    if ((d = Find(dialog))) gtk_window_set_title(GTK_WINDOW(d->window), ToUtf8(text).c_str());
    return;
  }
  Control* c = FindControl(dialog, id, &d);
  if (!c) return;
  // Kept as given, with its '&' marks, because hostdlg_GetText returns this copy for the kinds
  // that cannot be typed into.
  c->text = text ? text : "";
  const std::string utf8 = ToUtf8(c->text.c_str());
  // Setting an entry's text sends the same "changed" signal as typing, and the procedure must not
  // take it for the user's.
  ++d->suppress;
  switch (c->kind) {
    case HOSTDLG_BUTTON:
    case HOSTDLG_DEFAULT_BUTTON:
    case HOSTDLG_CHECK:
      gtk_button_set_label(GTK_BUTTON(c->widget), Mnemonic(c->text.c_str()).c_str());
      // Makes the toolkit read the '_' that Mnemonic wrote as a shortcut mark and not as a
      // character to show.
      gtk_button_set_use_underline(GTK_BUTTON(c->widget), TRUE);
      break;
    // The text is recorded but not shown, which leaves the picture in place.
    case HOSTDLG_BITMAP_BUTTON:
      break;
    case HOSTDLG_TEXT:
      gtk_label_set_text(GTK_LABEL(c->widget), utf8.c_str());
      break;
    case HOSTDLG_GROUP:
      gtk_frame_set_label(GTK_FRAME(c->widget), utf8.c_str());
      break;
    case HOSTDLG_COMBO:
      gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->widget))), utf8.c_str());
      break;
    case HOSTDLG_EDIT:
    case HOSTDLG_PASSWORD:
      gtk_entry_set_text(GTK_ENTRY(c->widget), utf8.c_str());
      break;
    case HOSTDLG_MULTILINE:
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget)), utf8.c_str(), -1);
      break;
    default:
      break;
  }
  --d->suppress;
}

uint32_t hostdlg_GetText(HOSTDLG dialog, uint32_t id, char* out, uint32_t size) {
  Control* c = FindControl(dialog, id);
  if (!c) return CopyOut("", out, size);
  switch (c->kind) {
    case HOSTDLG_COMBO:
      return CopyOut(ToLatin1(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->widget))))), out, size);
    case HOSTDLG_EDIT:
    case HOSTDLG_PASSWORD:
      return CopyOut(ToLatin1(gtk_entry_get_text(GTK_ENTRY(c->widget))), out, size);
    case HOSTDLG_MULTILINE: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      gchar* raw = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      std::string text, latin = ToLatin1(raw);
      g_free(raw);
      for (char ch : latin) {
        // The buffer's '\n' becomes "\r\n" and an existing '\r' is dropped, so "a\nb" and "a\r\nb"
        // both come out as "a\r\nb", length 4.
        if (ch == '\n') text += "\r\n";
        else if (ch != '\r') text += ch;
      }
      return CopyOut(text, out, size);
    }
    default:
      return CopyOut(c->text, out, size);
  }
}

void hostdlg_Enable(HOSTDLG dialog, uint32_t id, int enabled) {
  // Applied to the outer widget, so a list's scrolled window is disabled along with the list
  // inside it.
  if (Control* c = FindControl(dialog, id)) gtk_widget_set_sensitive(c->outer, enabled ? TRUE : FALSE);
}

int hostdlg_IsEnabled(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  return c && gtk_widget_get_sensitive(c->outer) ? 1 : 0;
}

void hostdlg_Show(HOSTDLG dialog, uint32_t id, int visible) {
  Dialog* d = nullptr;
  if (Control* c = FindControl(dialog, id, &d)) {
    c->visible = visible != 0;
    // Before the dialog is shown the wish is only recorded, since gtk_widget_show_all would
    // override it; hostdlg_RunModal applies it afterwards.
    if (gtk_widget_get_visible(d->window)) gtk_widget_set_visible(c->outer, c->visible);
  }
}

int hostdlg_IsVisible(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  // Answers from the recorded wish, so it is right during HOSTDLG_INIT too, when nothing is on the
  // screen yet.
  return c && c->visible ? 1 : 0;
}

void hostdlg_ListReset(HOSTDLG dialog, uint32_t id) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  if (!c) return;
  ++d->suppress;
  if (c->kind == HOSTDLG_LIST) {
    // This is a separate list of the children, so rows can be destroyed while walking it.
    // g_list_free then releases just the list's links.
    GList* rows = gtk_container_get_children(GTK_CONTAINER(c->widget));
    for (GList* r = rows; r; r = r->next) gtk_widget_destroy(GTK_WIDGET(r->data));
    g_list_free(rows);
  } else if (c->kind == HOSTDLG_COMBO) {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
  }
  c->data.clear();
  c->items.clear();
  --d->suppress;
}

int32_t hostdlg_ListAdd(HOSTDLG dialog, uint32_t id, const char* text, intptr_t data) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  if (!c || (c->kind != HOSTDLG_LIST && c->kind != HOSTDLG_COMBO)) return -1;
  const std::string utf8 = ToUtf8(text);
  ++d->suppress;
  if (c->kind == HOSTDLG_LIST) {
    GtkWidget* label = gtk_label_new(utf8.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    // Position -1 appends, which keeps the row's index equal to that of the data pushed below. The
    // list box wraps the label in a row of its own.
    gtk_list_box_insert(GTK_LIST_BOX(c->widget), label, -1);
    // New widgets start hidden, so a row added while the dialog is up would not appear without
    // this.
    gtk_widget_show_all(c->widget);
  } else {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c->widget), utf8.c_str());
  }
  --d->suppress;
  c->data.push_back(data);
  c->items.push_back(text ? text : "");
  return static_cast<int32_t>(c->data.size()) - 1;
}

int32_t hostdlg_ListCount(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  return c ? static_cast<int32_t>(c->data.size()) : 0;
}

void hostdlg_ListSelect(HOSTDLG dialog, uint32_t id, int32_t index) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  if (!c) return;
  ++d->suppress;
  if (c->kind == HOSTDLG_LIST) {
    // An index without a row ends up as null here and clears the selection, just as -1 does.
    GtkListBoxRow* row = index >= 0 ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(c->widget), index) : nullptr;
    if (row) gtk_list_box_select_row(GTK_LIST_BOX(c->widget), row);
    else gtk_list_box_unselect_all(GTK_LIST_BOX(c->widget));
  } else if (c->kind == HOSTDLG_COMBO) {
    // With 3 items, index 3 is past the end and becomes -1, which clears the selection.
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index < static_cast<int32_t>(c->data.size()) ? index : -1);
  }
  --d->suppress;
}

int32_t hostdlg_ListSelection(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  if (!c) return -1;
  if (c->kind == HOSTDLG_LIST) {
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(c->widget));
    return row ? gtk_list_box_row_get_index(row) : -1;
  }
  if (c->kind == HOSTDLG_COMBO) return gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget));
  return -1;
}

intptr_t hostdlg_ListData(HOSTDLG dialog, uint32_t id, int32_t index, int* ok) {
  const Control* c = FindControl(dialog, id);
  const bool valid = c && index >= 0 && index < static_cast<int32_t>(c->data.size());
  // Lets the caller tell a stored 0 from a missing item, as both return 0.
  if (ok) *ok = valid ? 1 : 0;
  return valid ? c->data[index] : 0;
}

uint32_t hostdlg_ListText(HOSTDLG dialog, uint32_t id, int32_t index, char* out, uint32_t size) {
  const Control* c = FindControl(dialog, id);
  if (!c || index < 0 || index >= static_cast<int32_t>(c->items.size())) return CopyOut("", out, size);
  return CopyOut(c->items[index], out, size);
}

void hostdlg_SetCheck(HOSTDLG dialog, uint32_t id, int checked) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  if (!c || c->kind != HOSTDLG_CHECK) return;
  ++d->suppress;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), checked ? TRUE : FALSE);
  --d->suppress;
}

int hostdlg_GetCheck(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  return c && c->kind == HOSTDLG_CHECK && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? 1 : 0;
}

void hostdlg_SetRange(HOSTDLG dialog, uint32_t id, int32_t low, int32_t high) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  // A reversed range is refused and the old one stays.
  if (!c || high < low) return;
  c->low = low;
  c->high = high;
  ++d->suppress;
  // An empty range is widened by one for the widget only: 5..5 becomes 5..6 there, while
  // hostdlg_SetPos still clamps to 5.
  if (c->kind == HOSTDLG_TRACKBAR) gtk_range_set_range(GTK_RANGE(c->widget), low, high > low ? high : low + 1);
  --d->suppress;
  // The stored position may lie outside the new range and is clamped again: 80 becomes 10 when the
  // range shrinks to 0..10.
  hostdlg_SetPos(dialog, id, c->pos);
}

void hostdlg_SetPos(HOSTDLG dialog, uint32_t id, int32_t pos) {
  Dialog* d = nullptr;
  Control* c = FindControl(dialog, id, &d);
  if (!c) return;
  c->pos = pos < c->low ? c->low : pos > c->high ? c->high : pos;
  ++d->suppress;
  if (c->kind == HOSTDLG_TRACKBAR) {
    gtk_range_set_value(GTK_RANGE(c->widget), c->pos);
  } else if (c->kind == HOSTDLG_PROGRESS) {
    // The 1.0 avoids a division by zero when low equals high. With a range of 0 to 200, position
    // 50 gives the fraction 0.25.
    const double span = c->high > c->low ? double(c->high - c->low) : 1.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c->widget), (c->pos - c->low) / span);
  }
  --d->suppress;
}

int32_t hostdlg_GetPos(HOSTDLG dialog, uint32_t id) {
  const Control* c = FindControl(dialog, id);
  if (!c) return 0;
  // A user's drag changes the widget and not c->pos, so a trackbar has to be asked directly.
  if (c->kind == HOSTDLG_TRACKBAR) return static_cast<int32_t>(gtk_range_get_value(GTK_RANGE(c->widget)) + 0.5);
  return c->pos;
}

void hostdlg_SetBitmap(HOSTDLG dialog, uint32_t id, const uint8_t* bgr, uint32_t width, uint32_t height,
                       uint32_t pitch) {
  Control* c = FindControl(dialog, id);
  // A pitch shorter than one row of pixels is refused, since the copy below would run from one row
  // into the next.
  if (!c || c->kind != HOSTDLG_BITMAP_BUTTON || !bgr || !width || !height || pitch < width * 3) return;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width), static_cast<int>(height));
  if (!pixbuf) return;
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  // The pixbuf may pad its rows, so source and target each step by their own row length.
  const int dstPitch = gdk_pixbuf_get_rowstride(pixbuf);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* s = bgr + y * pitch + 3 * x;
      guchar* o = dst + y * dstPitch + 3 * x;
      // The source has blue first and the pixbuf wants red first, so the outer two bytes change
      // places.
      o[0] = s[2];
      o[1] = s[1];
      o[2] = s[0];
    }
  // Scaled down, keeping its shape, to fit inside the button.
  const double fit = std::min(1.0, std::min((c->width - 8) / double(width), (c->height - 8) / double(height)));
  GdkPixbuf* shown = pixbuf;
  if (fit < 1.0 && fit > 0.0) {
    // A 200 x 100 picture on a 108 x 58 pixel button gets a fit of 0.5 and becomes 100 x 50. The
    // lower limit of 1 keeps a very thin picture from shrinking to nothing.
    shown = gdk_pixbuf_scale_simple(pixbuf, std::max(1, int(width * fit)), std::max(1, int(height * fit)),
                                    GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    if (!shown) return;
  }
  gtk_button_set_image(GTK_BUTTON(c->widget), gtk_image_new_from_pixbuf(shown));
  // The image widget holds its own reference, so ours is given back.
  g_object_unref(shown);
}

void hostdlg_SetIdleHook(void (*hook)()) { g_idleHook = hook; }

HOSTDLG hostdlg_Current() { return g_stack.empty() ? 0 : g_stack.back(); }

void hostdlg_SetShownHook(void (*hook)(HOSTDLG, void*), void* user) {
  g_shownHook = hook;
  g_shownUser = user;
}

void hostdlg_Click(HOSTDLG dialog, uint32_t id) {
  Control* c = FindControl(dialog, id);
  // Unlike hostdlg_IsEnabled, this also counts a disabled parent, as a real click would.
  if (!c || !gtk_widget_is_sensitive(c->widget)) return;
  if (c->kind == HOSTDLG_CHECK)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget),
                                 !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)));
  else if (GTK_IS_BUTTON(c->widget))
    gtk_button_clicked(GTK_BUTTON(c->widget));
  // suppress is not raised here, so the signal was queued as for a user's click. Delivering it now
  // means the procedure has run by the time this returns, and may have ended the dialog.
  DeliverPending();
}

void hostdlg_UserSelect(HOSTDLG dialog, uint32_t id, int32_t index) {
  Control* c = FindControl(dialog, id);
  if (!c || !gtk_widget_is_sensitive(c->widget)) return;
  if (c->kind == HOSTDLG_LIST) {
    // An index without a row selects nothing and raises no event.
    if (GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(c->widget), index))
      gtk_list_box_select_row(GTK_LIST_BOX(c->widget), row);
  } else if (c->kind == HOSTDLG_COMBO) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index);
  }
  DeliverPending();
}

void hostdlg_UserType(HOSTDLG dialog, uint32_t id, const char* text) {
  Control* c = FindControl(dialog, id);
  if (!c) return;
  if (c->kind == HOSTDLG_COMBO)
    gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(c->widget))), ToUtf8(text).c_str());
  else if (c->kind == HOSTDLG_EDIT || c->kind == HOSTDLG_PASSWORD)
    gtk_entry_set_text(GTK_ENTRY(c->widget), ToUtf8(text).c_str());
  DeliverPending();
}

void hostdlg_UserSetPos(HOSTDLG dialog, uint32_t id, int32_t pos) {
  Control* c = FindControl(dialog, id);
  // The toolkit limits the value to the trackbar's range.
  if (c && c->kind == HOSTDLG_TRACKBAR) gtk_range_set_value(GTK_RANGE(c->widget), pos);
  DeliverPending();
}

/*
 * Implements a host window by forwarding calls to a GTK top-level window, its overlay and its web
 * view. Answers are read from GTK at the time of the call, except the label and the fullscreen and
 * minimised flags, which come from members; a window-state handler keeps those flags current. The
 * widget pointers are borrowed: no reference is taken here, so the widgets must still exist
 * whenever a method uses them.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/web_host.hpp"

namespace orvane::platform::webkitgtk {

// A top-level window: a GtkOverlay whose bottom child is the window's main web view.
class GtkHostWindow final : public HostWindow {
 public:
  GtkHostWindow(std::string label, GtkWindow* window, GtkOverlay* overlay, WebKitWebView* view)
      : label_(std::move(label)), window_(window), overlay_(overlay), view_(view) {
    // The handler gets this object's address, so the object must stay in place for as long as the
    // window can emit the event.
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  }

  const std::string& label() const override { return label_; }
  std::string title() const override {
    const char* title = gtk_window_get_title(window_);
    // GTK answers null when no title was set, and a string must not be built from null.
    return title ? title : "";
  }
  Size inner_size() const override {
    return {gtk_widget_get_allocated_width(GTK_WIDGET(overlay_)),
            gtk_widget_get_allocated_height(GTK_WIDGET(overlay_))};
  }
  Size outer_size() const override {
    Size size;
    // Serves until the window is realized: before that there is no GdkWindow to ask for the frame,
    // so the size lacks the window manager's decorations.
    gtk_window_get_size(window_, &size.width, &size.height);
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      size = {frame.width, frame.height};
    }
    return size;
  }
  Position inner_position() const override {
    Position position;
    // Gives root window coordinates, or 0, 0 while the overlay has no GdkWindow yet.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(overlay_))) {
      gdk_window_get_origin(gdk, &position.x, &position.y);
    }
    return position;
  }
  Position outer_position() const override {
    Position position;
    gtk_window_get_position(window_, &position.x, &position.y);
    return position;
  }
  double scale_factor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }
  // Follows the last reported state, so it changes some time after set_fullscreen, which only
  // sends a request to the window manager.
  bool is_fullscreen() const override { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_maximized() const override { return gtk_window_is_maximized(window_); }
  bool is_minimized() const override { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_focused() const override { return gtk_window_is_active(window_); }
  bool is_decorated() const override { return gtk_window_get_decorated(window_); }
  bool is_resizable() const override { return gtk_window_get_resizable(window_); }
  bool is_visible() const override { return gtk_widget_is_visible(GTK_WIDGET(window_)); }
  bool is_dark_theme() const override {
    // g_object_get writes a gboolean, which is an int, so a bool here would be overrun.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
  }
  void set_decorations(bool on) override { gtk_window_set_decorated(window_, on); }
  void set_fullscreen(bool on) override {
    if (on) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
  }
  void toggle_maximize() override {
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  }
  // Goes through the delete-event, whose handlers can still keep the window open; destroy does not
  // ask them.
  void close() override { gtk_window_close(window_); }
  void destroy() override { gtk_widget_destroy(GTK_WIDGET(window_)); }

  GtkWindow* gtk_window() const { return window_; }
  GtkOverlay* overlay() const { return overlay_; }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    static_cast<GtkHostWindow*>(self)->state_ = event->new_window_state;
    // FALSE lets the other handlers of this event run too.
    return FALSE;
  }

  std::string label_;
  GtkWindow* window_;
  GtkOverlay* overlay_;
  WebKitWebView* view_;
  GdkWindowState state_ = GdkWindowState(0);
};

}  // namespace orvane::platform::webkitgtk

#pragma once

// For platform code that stacks its own widgets in a window (the video surface and its overlay
// web view): the GTK objects behind a host window. Everything else uses web_host.hpp.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "platform/web_host.hpp"

namespace orvane::platform {

// Marks a web view (object data under this key) as the live player's overlay, which the page
// scheme serves with the overlay handler.
inline constexpr const char* kLiveOverlayViewKey = "orvane-live-overlay";

// The overlay whose bottom child is the window's main web view.
GtkOverlay* gtk_overlay_of(HostWindow& window);
WebKitWebView* web_view_of(HostWindow& window);
// The context shared by every web view of the host (schemes, data manager, user scripts apply).
WebKitWebContext* web_context_of(WebHost& host);
WebKitUserContentManager* user_content_of(WebHost& host);
// Holds a web view stacked in a window to one origin, as the host holds its windows' views to the
// app's: navigations elsewhere refused or handed to the desktop's opener, drops kept from WebKit.
void keep_on_origin(WebHost& host, WebKitWebView* view, std::string_view origin);
// Lets a web view stacked over GL content in `window` blend with it. GTK blends such a view
// only while the main view below draws through GL as well, so where the host paints its pages on
// the CPU the main view draws through GL from then on: WebKit's web process can crash when a page
// leaves GL drawing again.
void blend_over_gl_content(WebHost& host, HostWindow& window);

}  // namespace orvane::platform

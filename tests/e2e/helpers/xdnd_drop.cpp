// Drops one URI onto a top-level window the way a file manager does, over the X drag-and-drop
// protocol: enter, one position over the window's middle, then the drop when the window accepts
// it (or a leave when it does not), serving the URI list when the window asks for it.
// Usage: xdnd_drop TITLE URI. Prints "taken" when the window took the drop, "refused" when it
// would not (or takes no drops at all); exits 1 when there is no such window or it never answers.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The protocol version announced in the enter message, where it sits in the top byte of a data
// word: 5 << 24 is 0x05000000.
constexpr long kVersion = 5;

struct Atoms {
  Atom aware, selection, enter, position, status, leave, drop, finished, copy, uri_list;
};

// Fills Atoms by position, so the order here must match the order of the fields. Passing False
// creates an atom that does not exist yet instead of returning None.
Atoms intern(Display* display) {
  auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
  return {atom("XdndAware"),      atom("XdndSelection"), atom("XdndEnter"), atom("XdndPosition"),
          atom("XdndStatus"),     atom("XdndLeave"),     atom("XdndDrop"),  atom("XdndFinished"),
          atom("XdndActionCopy"), atom("text/uri-list")};
}

// Compares the whole WM_NAME text, case included. A window without a name never matches, and the
// string Xlib allocated is released here.
bool is_named(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (!XFetchName(display, window, &name) || !name) return false;
  const bool same = std::strcmp(name, title) == 0;
  XFree(name);
  return same;
}

// Only the presence of the property matters, not its value: the type stays None when the window
// lacks it.
bool is_aware(Display* display, Window window, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, atoms.aware, 0, 1, False, AnyPropertyType, &type, &format,
                     &count, &after, &data);
  if (data) XFree(data);
  return type != None;
}

// Searches the tree depth first, testing each child's own name before its descendants. Going below
// the root's direct children matters because a window manager may put a top-level window inside a
// frame of its own. Returns None when nothing matches.
Window find_window(Display* display, Window parent, const char* title) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return None;
  Window found = None;
  for (unsigned i = 0; i < count && found == None; ++i) {
    found = is_named(display, children[i], title) ? children[i]
                                                  : find_window(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

void send(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  // Format 32 data is passed to Xlib as an array of long, even where long has 64 bits, so the five
  // values are copied as longs.
  long data[5] = {l0, l1, l2, l3, l4};
  std::memcpy(event.xclient.data.l, data, sizeof data);
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// The next event, or false once the deadline has passed.
bool next_event(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline) {
  // XPending comes first because events already read into Xlib's queue would not make the socket
  // readable again. The loop recomputes the time left after every poll, so an early wake-up does
  // not extend the deadline.
  while (!XPending(display)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  XNextEvent(display, &event);
  return true;
}

// Answers a request for the dragged data. The requestor gets a SelectionNotify in either case; a
// property of None tells it that the target type is not offered.
void serve_selection(Display* display, const XSelectionRequestEvent& request,
                     const std::string& uri_list, const Atoms& atoms) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  if (request.target == atoms.uri_list) {
    // The property has to be written before the notification is sent, since the requestor reads it
    // on being notified. Format 8 makes the length a count of bytes.
    XChangeProperty(display, request.requestor, request.property, atoms.uri_list, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(uri_list.data()),
                    static_cast<int>(uri_list.size()));
    reply.xselection.property = request.property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xdnd_drop TITLE URI\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xdnd_drop: no display\n");
    return 1;
  }
  const Atoms atoms = intern(display);
  const Window root = DefaultRootWindow(display);
  const Window target = find_window(display, root, argv[1]);
  if (target == None) {
    std::fprintf(stderr, "xdnd_drop: no window named %s\n", argv[1]);
    return 1;
  }
  // A window that does not say it takes drops gets none: sources do not try.
  if (!is_aware(display, target, atoms)) {
    std::puts("refused");
    return 0;
  }
  // This window is never mapped. It exists to own the selection and to be the address to which the
  // target sends its status and finished messages.
  const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
  // Ownership is taken before the first message, because the target fetches the URI list by asking
  // the owner of this selection.
  XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

  XWindowAttributes attributes{};
  XGetWindowAttributes(display, target, &attributes);
  int x = 0, y = 0;
  Window child = None;
  // Positions are sent in root coordinates. For an 800 by 600 window whose corner is at (100, 50),
  // the middle becomes (500, 350).
  XTranslateCoordinates(display, target, root, attributes.width / 2, attributes.height / 2, &x, &y,
                        &child);

  const std::string uri_list = std::string(argv[2]) + "\r\n";
  // The low bit of the version word stays clear, meaning that the offered types all fit in the
  // last three words; here there is one type and two empty places.
  send(display, target, atoms.enter, static_cast<long>(source), kVersion << 24,
       static_cast<long>(atoms.uri_list), 0, 0);
  // x goes in the high 16 bits and y in the low ones, so (500, 350) is sent as 32768350.
  send(display, target, atoms.position, static_cast<long>(source), 0, (x << 16) | y, CurrentTime,
       static_cast<long>(atoms.copy));

  // One deadline covers the whole exchange; it does not restart with each event.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  XEvent event;
  while (next_event(display, event, deadline)) {
    // The target may ask for the data before or after the drop, so requests are served at any
    // point of the loop.
    if (event.type == SelectionRequest) {
      serve_selection(display, event.xselectionrequest, uri_list, atoms);
    } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
      // Bit 0 of the second word of a status message says whether the target would accept a drop
      // at this position.
      if (!(event.xclient.data.l[1] & 1)) {
        send(display, target, atoms.leave, static_cast<long>(source), 0, 0, 0, 0);
        std::puts("refused");
        return 0;
      }
      // The drop does not end the exchange: the loop must keep running to serve the data and to
      // wait for the finished message.
      send(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
    } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
      // In version 5 of the protocol, bit 0 of this word reports whether the target accepted the
      // drop.
      std::puts(event.xclient.data.l[1] & 1 ? "taken" : "refused");
      return 0;
    }
  }
  std::fprintf(stderr, "xdnd_drop: the window never answered\n");
  return 1;
}

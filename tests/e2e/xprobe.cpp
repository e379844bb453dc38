// Test helper for the end-to-end tests: the few X11 requests that xdotool
// and xwininfo cannot make.
//
//   xprobe close NAME      ask every top-level window titled NAME to close,
//                          as a window manager's close button does
//   xprobe owner SELECTION print the owner of a selection (e.g. the tray's)
//
// Exit status: 0 done, 1 nothing found, 2 usage or display error, 3 a window
// titled NAME does not accept WM_DELETE_WINDOW.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string WindowName(Display* d, Window w) {
  // _NET_WM_NAME first: Qt writes the UTF-8 title there.
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format,
                         &n, &after, &data) == Success &&
      data != nullptr && type == utf8) {
    std::string s(reinterpret_cast<char*>(data), n);
    XFree(data);
    return s;
  }
  if (data) XFree(data);
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    std::string s(name);
    XFree(name);
    return s;
  }
  return {};
}

bool AcceptsDelete(Display* d, Window w, Atom del) {
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(d, w, &protocols, &count)) {
    for (int i = 0; i < count; ++i) found = found || protocols[i] == del;
    XFree(protocols);
  }
  return found;
}

int Close(Display* d, const char* title) {
  const Atom wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count))
    return 2;
  std::vector<Window> matches;
  for (unsigned int i = 0; i < count; ++i)
    if (WindowName(d, children[i]) == title) matches.push_back(children[i]);
  if (children) XFree(children);

  int status = matches.empty() ? 1 : 0;
  for (Window w : matches) {
    if (!AcceptsDelete(d, w, del)) {
      std::fprintf(stderr, "xprobe: window 0x%lx \"%s\" does not take WM_DELETE_WINDOW\n",
                   w, title);
      status = 3;
      continue;
    }
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = wmProtocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    std::printf("0x%lx\n", w);
  }
  XSync(d, False);
  return status;
}

int Owner(Display* d, const char* selection) {
  const Window w = XGetSelectionOwner(d, XInternAtom(d, selection, False));
  if (w == None) return 1;
  std::printf("0x%lx\n", w);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 ||
      (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "owner") != 0)) {
    std::fprintf(stderr, "usage: xprobe close TITLE | xprobe owner SELECTION\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 2;
  }
  const int status = std::strcmp(argv[1], "close") == 0 ? Close(d, argv[2])
                                                        : Owner(d, argv[2]);
  XCloseDisplay(d);
  return status;
}

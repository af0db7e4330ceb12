// xdnd_drop WINDOW_ID X Y URI...: drops files on a window the way a file manager does, through the
// XDND protocol (version 5): enter, position over the root point X, Y, drop, then hand over the
// URIs as text/uri-list when the target asks for them. xdotool cannot drag between programs.
// Exits 0 once the target says it took the drop, 1 when it refuses or does not answer.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Display* display;
static Window source;
static Window target;

static Atom atom(const char* name) {
  return XInternAtom(display, name, False);
}

static void send_to_target(const char* type, long l1, long l2, long l3, long l4) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atom(type);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)source;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// Waits up to `seconds` for the next event.
static int next_event(XEvent* event, double seconds) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (XPending(display) > 0) {
      XNextEvent(display, event);
      return 1;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double left = seconds - ((double)(now.tv_sec - start.tv_sec) +
                                   (double)(now.tv_nsec - start.tv_nsec) / 1e9);
    if (left <= 0) {
      return 0;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    struct timeval wait = {(time_t)left, (suseconds_t)((left - (double)(time_t)left) * 1e6)};
    select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
  }
}

// The uri-list asked for while the drop is under way.
static void answer_selection_request(const XSelectionRequestEvent* request, const char* uris) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request->requestor;
  reply.xselection.selection = request->selection;
  reply.xselection.target = request->target;
  reply.xselection.time = request->time;
  reply.xselection.property = None;
  if (request->target == atom("text/uri-list") && request->property != None) {
    XChangeProperty(display, request->requestor, request->property, request->target, 8,
                    PropModeReplace, (const unsigned char*)uris, (int)strlen(uris));
    reply.xselection.property = request->property;
  }
  XSendEvent(display, request->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: xdnd_drop WINDOW_ID X Y URI...\n");
    return 2;
  }
  display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 1;
  }
  target = (Window)strtoul(argv[1], NULL, 0);
  const long x = strtol(argv[2], NULL, 0);
  const long y = strtol(argv[3], NULL, 0);
  size_t length = 1;
  for (int i = 4; i < argc; ++i) {
    length += strlen(argv[i]) + 2;
  }
  char* uris = calloc(length, 1);
  for (int i = 4; i < argc; ++i) {
    strcat(uris, argv[i]);
    strcat(uris, "\r\n");
  }

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);

  // Version 5 in the top byte; the one type offered fits the message, so no type list.
  send_to_target("XdndEnter", 5L << 24, (long)atom("text/uri-list"), 0, 0);
  send_to_target("XdndPosition", 0, x << 16 | (y & 0xFFFF), CurrentTime,
                 (long)atom("XdndActionCopy"));

  int accepted = 0;
  int dropped = 0;
  XEvent event;
  while (next_event(&event, 10.0)) {
    if (event.type == SelectionRequest) {
      answer_selection_request(&event.xselectionrequest, uris);
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus")) {
      if (dropped) {
        continue;
      }
      accepted = (event.xclient.data.l[1] & 1) != 0;
      if (!accepted) {
        fprintf(stderr, "xdnd_drop: the window refuses the drop\n");
        send_to_target("XdndLeave", 0, 0, 0, 0);
        return 1;
      }
      send_to_target("XdndDrop", 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (event.type == ClientMessage && event.xclient.message_type == atom("XdndFinished")) {
      // Version 5: bit 0 of the second value says whether the drop was taken.
      const int taken = (event.xclient.data.l[1] & 1) != 0;
      if (!taken) {
        fprintf(stderr, "xdnd_drop: the window did not take the drop\n");
      }
      XCloseDisplay(display);
      free(uris);
      return taken ? 0 : 1;
    }
  }
  fprintf(stderr, "xdnd_drop: no answer from the window (%s)\n",
          dropped    ? "after the drop"
          : accepted ? "accepted"
                     : "before any status");
  return 1;
}

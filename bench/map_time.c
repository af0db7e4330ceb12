// map_time TITLE PROGRAM [ARGUMENT...]: starts PROGRAM and prints, in seconds, how long it took
// until a top-level window named TITLE was mapped; then ends the program. For a display of its own
// with no window manager, where top-level windows are the root's children.
// Exits 1 when no such window appears within 30 s.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int has_title(Display* display, Window window, const char* title) {
  char* name = NULL;
  const int same = XFetchName(display, window, &name) && name != NULL && strcmp(name, title) == 0;
  XFree(name);
  return same;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: map_time TITLE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  // Xvfb resets itself when its last client leaves, and refuses connections meanwhile.
  Display* display = NULL;
  for (int attempt = 0; display == NULL && attempt < 50; ++attempt) {
    display = XOpenDisplay(NULL);
    if (display == NULL) {
      usleep(100000);
    }
  }
  if (display == NULL) {
    fprintf(stderr, "map_time: no display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = now();
  const pid_t child = fork();
  if (child == 0) {
    close(ConnectionNumber(display));
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 1;
  while (now() - start < 30) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && has_title(display, event.xmap.window, argv[1])) {
        printf("%.4f\n", now() - start);
        status = 0;
        goto done;
      }
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    struct timeval wait = {0, 100000};
    select(ConnectionNumber(display) + 1, &fds, NULL, NULL, &wait);
  }
  fprintf(stderr, "map_time: no window \"%s\" within 30 s\n", argv[1]);
done:
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  XCloseDisplay(display);
  return status;
}

// The floor a GTK 3 program starts at: one empty window with a title, shown, and nothing else.
// GTK is opened at run time, so that no GTK development files are needed to build this.

#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
  void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW);
  if (gtk == NULL) {
    fprintf(stderr, "minimal_gtk_window: %s\n", dlerror());
    return 1;
  }
  void (*gtk_init)(int*, char***) = (void (*)(int*, char***))dlsym(gtk, "gtk_init");
  void* (*gtk_window_new)(int) = (void* (*)(int))dlsym(gtk, "gtk_window_new");
  void (*gtk_window_set_title)(void*, const char*) =
      (void (*)(void*, const char*))dlsym(gtk, "gtk_window_set_title");
  void (*gtk_widget_show_all)(void*) = (void (*)(void*))dlsym(gtk, "gtk_widget_show_all");
  void (*gtk_main)(void) = (void (*)(void))dlsym(gtk, "gtk_main");
  if (!gtk_init || !gtk_window_new || !gtk_window_set_title || !gtk_widget_show_all || !gtk_main) {
    fprintf(stderr, "minimal_gtk_window: GTK 3 lacks a function\n");
    return 1;
  }
  gtk_init(&argc, &argv);
  void* window = gtk_window_new(0);  // GTK_WINDOW_TOPLEVEL
  gtk_window_set_title(window, "Minimal GTK window");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

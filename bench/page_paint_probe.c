/* Waits until the bottom band of an X window shows more than a given number
   of colours, reading its pixels straight from the X server every
   millisecond, then exits 0; exits 1 after the time limit.
   Usage: page_paint_probe WINDOW-ID BAND-PERCENT MIN-COLOURS LIMIT-SECONDS
   Build: cc -O2 -o page_paint_probe page_paint_probe.c $(pkg-config --cflags --libs x11) */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int ignore_errors(Display *d, XErrorEvent *e) { (void)d; (void)e; return 0; }

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* Distinct pixel values in the image, counting no further than `enough`. */
static int colours(XImage *img, int enough) {
    unsigned long seen[64];
    int n = 0;
    for (int y = 0; y < img->height; y++)
        for (int x = 0; x < img->width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            int known = 0;
            for (int i = 0; i < n && !known; i++) known = seen[i] == p;
            if (!known) {
                seen[n++] = p;
                if (n > enough || n == 64) return n;
            }
        }
    return n;
}

int main(int argc, char **argv) {
    if (argc != 5) { fprintf(stderr, "usage: %s WINDOW BAND-PERCENT MIN-COLOURS LIMIT-SECONDS\n", argv[0]); return 2; }
    Window w = strtoul(argv[1], NULL, 0);
    int band = atoi(argv[2]), least = atoi(argv[3]);
    double limit = now() + atof(argv[4]);
    Display *d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "cannot open the display\n"); return 2; }
    XSetErrorHandler(ignore_errors);
    while (now() < limit) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            int h = a.height * band / 100;
            if (h < 1) h = 1;
            XImage *img = XGetImage(d, w, 0, a.height - h, a.width, h, AllPlanes, ZPixmap);
            if (img) {
                int n = colours(img, least);
                XDestroyImage(img);
                if (n > least) return 0;
            }
        }
        usleep(1000);
    }
    return 1;
}

// wl_pointer: posts pointer input through zwlr_virtual_pointer_v1, as a mouse of the seat would.
//   wl_pointer move X Y                    absolute move (layout pixels, top-left origin)
//   wl_pointer down | up                   left button press / release
//   wl_pointer drag X1 Y1 X2 Y2            move, press, several motion steps, release
//   wl_pointer wheel DX DY finger|wheel    scroll: DX, DY in pixels (finger) or clicks (wheel)
//   wl_pointer hold                        keep a pointer on the seat until killed
// Several commands may follow each other in one call ("move 10 10 down move 50 50 up").
// A seat without any pointer device offers clients no wl_pointer, and a client binds one only
// after the seat gains the capability: the first events of a lone new device are lost. The test
// desktop therefore holds one pointer for its whole life (scripts/wayland-session.sh).
// Exits 0 once the compositor has received everything, non-zero on failure.
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#define MAX_OUTPUTS 16

struct output {
    struct wl_output *output;
    struct zxdg_output_v1 *xdg;
    int x, y, w, h;
};

static struct zwlr_virtual_pointer_manager_v1 *manager;
static struct zxdg_output_manager_v1 *xdg_manager;
static struct wl_seat *seat;
static struct output outputs[MAX_OUTPUTS];
static int n_outputs;

static void global(void *data, struct wl_registry *r, uint32_t name, const char *iface, uint32_t version) {
    if (!strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name))
        manager = wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, version < 2 ? version : 2);
    else if (!strcmp(iface, zxdg_output_manager_v1_interface.name))
        xdg_manager = wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, version < 3 ? version : 3);
    else if (!strcmp(iface, wl_seat_interface.name) && !seat)
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    else if (!strcmp(iface, wl_output_interface.name) && n_outputs < MAX_OUTPUTS)
        outputs[n_outputs++].output = wl_registry_bind(r, name, &wl_output_interface, 1);
}
static void global_remove(void *data, struct wl_registry *r, uint32_t name) {}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void xdg_position(void *data, struct zxdg_output_v1 *o, int32_t x, int32_t y) {
    ((struct output *)data)->x = x;
    ((struct output *)data)->y = y;
}
static void xdg_size(void *data, struct zxdg_output_v1 *o, int32_t w, int32_t h) {
    ((struct output *)data)->w = w;
    ((struct output *)data)->h = h;
}
static void xdg_done(void *data, struct zxdg_output_v1 *o) {}
static void xdg_name(void *data, struct zxdg_output_v1 *o, const char *name) {}
static void xdg_description(void *data, struct zxdg_output_v1 *o, const char *d) {}
static const struct zxdg_output_v1_listener xdg_listener = {xdg_position, xdg_size, xdg_done, xdg_name,
                                                            xdg_description};

static uint32_t now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static int fail(const char *what) {
    fprintf(stderr, "wl_pointer: %s\n", what);
    return 1;
}

// The layout's bounding box: absolute motion is a fraction of it.
static int left, top, width, height;

static void move_to(struct zwlr_virtual_pointer_v1 *p, double x, double y) {
    double fx = x - left, fy = y - top;
    if (fx < 0) fx = 0;
    if (fy < 0) fy = 0;
    if (fx > width - 1) fx = width - 1;
    if (fy > height - 1) fy = height - 1;
    zwlr_virtual_pointer_v1_motion_absolute(p, now_ms(), (uint32_t)(fx + 0.5), (uint32_t)(fy + 0.5), (uint32_t)width,
                                            (uint32_t)height);
    zwlr_virtual_pointer_v1_frame(p);
}

static void button(struct zwlr_virtual_pointer_v1 *p, int pressed) {
    zwlr_virtual_pointer_v1_button(p, now_ms(), BTN_LEFT,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(p);
}

static void scroll(struct zwlr_virtual_pointer_v1 *p, uint32_t axis, double amount, int wheel) {
    if (amount == 0) return;
    if (wheel) {
        // One notch of a common mouse wheel: 15 units and one discrete step.
        int steps = (int)amount;
        zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(p, now_ms(), axis, wl_fixed_from_double(15.0 * steps), steps);
    } else {
        zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_FINGER);
        zwlr_virtual_pointer_v1_axis(p, now_ms(), axis, wl_fixed_from_double(amount));
    }
    zwlr_virtual_pointer_v1_frame(p);
}

static void pause_ms(int ms) { usleep((useconds_t)ms * 1000); }

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: wl_pointer move X Y | down | up | drag X1 Y1 X2 Y2 | wheel DX DY finger|wheel ...\n");
        return 2;
    }
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) return fail("no Wayland display");
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor does not answer");
    if (!manager) return fail("the compositor offers no zwlr_virtual_pointer_manager_v1");
    if (!xdg_manager || !n_outputs) return fail("the compositor tells no output layout (zxdg_output_manager_v1)");
    for (int i = 0; i < n_outputs; i++) {
        outputs[i].xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager, outputs[i].output);
        zxdg_output_v1_add_listener(outputs[i].xdg, &xdg_listener, &outputs[i]);
    }
    if (wl_display_roundtrip(display) < 0) return fail("the compositor does not answer");
    int right = 0, bottom = 0;
    left = top = 1 << 30;
    for (int i = 0; i < n_outputs; i++) {
        if (outputs[i].x < left) left = outputs[i].x;
        if (outputs[i].y < top) top = outputs[i].y;
        if (outputs[i].x + outputs[i].w > right) right = outputs[i].x + outputs[i].w;
        if (outputs[i].y + outputs[i].h > bottom) bottom = outputs[i].y + outputs[i].h;
    }
    width = right - left;
    height = bottom - top;
    if (width <= 0 || height <= 0) return fail("the outputs have no size");

    struct zwlr_virtual_pointer_v1 *p = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    if (!strcmp(argv[1], "hold")) {
        while (wl_display_dispatch(display) >= 0) {}
        return 0;
    }
    for (int i = 1; i < argc;) {
        const char *cmd = argv[i];
        int left_args = argc - i - 1;
        if (!strcmp(cmd, "move") && left_args >= 2) {
            move_to(p, atof(argv[i + 1]), atof(argv[i + 2]));
            i += 3;
        } else if (!strcmp(cmd, "down") || !strcmp(cmd, "up")) {
            button(p, !strcmp(cmd, "down"));
            i += 1;
        } else if (!strcmp(cmd, "drag") && left_args >= 4) {
            double x1 = atof(argv[i + 1]), y1 = atof(argv[i + 2]), x2 = atof(argv[i + 3]), y2 = atof(argv[i + 4]);
            const int steps = 12;
            move_to(p, x1, y1);
            wl_display_flush(display);
            pause_ms(20);
            button(p, 1);
            for (int s = 1; s <= steps; s++) {
                wl_display_flush(display);
                pause_ms(15);
                move_to(p, x1 + (x2 - x1) * s / steps, y1 + (y2 - y1) * s / steps);
            }
            wl_display_flush(display);
            pause_ms(20);
            button(p, 0);
            i += 5;
        } else if (!strcmp(cmd, "wheel") && left_args >= 3) {
            const int wheel = !strcmp(argv[i + 3], "wheel");
            if (!wheel && strcmp(argv[i + 3], "finger")) return fail("wheel wants finger or wheel");
            // One axis a frame, each with its source: sway 1.7 aborts on a frame whose axis events
            // disagree about the source, and on a stop of an axis that never moved.
            const double amounts[2] = {atof(argv[i + 2]), atof(argv[i + 1])};
            const uint32_t axes[2] = {WL_POINTER_AXIS_VERTICAL_SCROLL, WL_POINTER_AXIS_HORIZONTAL_SCROLL};
            for (int a = 0; a < 2; a++) scroll(p, axes[a], amounts[a], wheel);
            for (int a = 0; a < 2 && !wheel; a++) {  // a finger lifted: the scroll ends here
                if (amounts[a] == 0) continue;
                zwlr_virtual_pointer_v1_axis_source(p, WL_POINTER_AXIS_SOURCE_FINGER);
                zwlr_virtual_pointer_v1_axis_stop(p, now_ms(), axes[a]);
                zwlr_virtual_pointer_v1_frame(p);
            }
            i += 4;
        } else {
            fprintf(stderr, "wl_pointer: cannot read the command at \"%s\"\n", cmd);
            return 2;
        }
        if (wl_display_roundtrip(display) < 0) return fail("the compositor closed the connection");
        if (i < argc) pause_ms(20);  // separate events for the client, as a hand would give
    }
    zwlr_virtual_pointer_v1_destroy(p);
    if (wl_display_roundtrip(display) < 0) return fail("the compositor closed the connection");
    wl_display_disconnect(display);
    return 0;
}

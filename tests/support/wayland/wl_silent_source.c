// wl_silent_source TEXT: takes the clipboard through data-control, offering text, and never
// writes a byte to a reader (it keeps every reader's pipe open): a stuck application, for the
// tests of readers that must give up. Prints "ready" once its selection is set.
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "data-control-v1-client-protocol.h"

static struct zwlr_data_control_manager_v1 *manager;
static struct wl_seat *seat;

static void global(void *data, struct wl_registry *r, uint32_t name, const char *iface, uint32_t version) {
    if (!strcmp(iface, zwlr_data_control_manager_v1_interface.name))
        manager = wl_registry_bind(r, name, &zwlr_data_control_manager_v1_interface, 1);
    else if (!strcmp(iface, wl_seat_interface.name) && !seat)
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
}
static void global_remove(void *data, struct wl_registry *r, uint32_t name) {}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void send(void *data, struct zwlr_data_control_source_v1 *s, const char *type, int32_t fd) {
    // Kept open and never written: the reader waits for bytes that never come.
}
static void cancelled(void *data, struct zwlr_data_control_source_v1 *s) { *(int *)data = 1; }
static const struct zwlr_data_control_source_v1_listener source_listener = {send, cancelled};

int main(int argc, char **argv) {
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) return fprintf(stderr, "wl_silent_source: no Wayland display\n"), 1;
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!manager || !seat) return fprintf(stderr, "wl_silent_source: no data-control or no seat\n"), 1;
    struct zwlr_data_control_device_v1 *device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    struct zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(manager);
    int gone = 0;
    zwlr_data_control_source_v1_add_listener(source, &source_listener, &gone);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    zwlr_data_control_device_v1_set_selection(device, source);
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("ready\n");
    fflush(stdout);
    while (!gone && wl_display_dispatch(display) >= 0) {}
    return 0;
}

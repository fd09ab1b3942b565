// The pointer's shape as the X server shows it: a window of ours with the
// cursor font's arrow and text beam, and cursors named as toolkits name them.
#include <gtest/gtest.h>

#include <xcb/xfixes.h>

#include <cstring>

#include "platform/x11/connection.h"
#include "platform/x11/pointer_shape_x11.h"
#include "support/wait.h"

using platform::PointerShape;

namespace {

// An unmanaged window at (40, 40) of the root that shows `glyph` of the
// cursor font, named `name` unless empty; the pointer is put over it.
class CursorWindow {
public:
    CursorWindow(uint16_t glyph, const char* name) {
        xcb_connection_t* c = c_.get();
        const xcb_font_t font = xcb_generate_id(c);
        xcb_open_font(c, font, std::strlen("cursor"), "cursor");
        cursor_ = xcb_generate_id(c);
        xcb_create_glyph_cursor(c, cursor_, font, font, glyph, uint16_t(glyph + 1), 0, 0, 0, 0xffff, 0xffff, 0xffff);
        xcb_close_font(c, font);
        if (*name) {
            free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
            xcb_xfixes_set_cursor_name(c, cursor_, uint16_t(std::strlen(name)), name);
        }
        window_ = xcb_generate_id(c);
        const uint32_t values[] = {1, cursor_};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, c_.root(), 40, 40, 200, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_CURSOR, values);
        xcb_map_window(c, window_);
        xcb_warp_pointer(c, XCB_NONE, c_.root(), 0, 0, 0, 0, 140, 140);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~CursorWindow() {
        xcb_destroy_window(c_.get(), window_);
        xcb_free_cursor(c_.get(), cursor_);
        xcb_flush(c_.get());
    }

private:
    platform::x11::Connection c_;
    xcb_window_t window_ = 0;
    xcb_cursor_t cursor_ = 0;
};

}  // namespace

TEST(X11PointerShapes, TellTheHandOverAWindowFromItsPictureOrItsName) {
    platform::x11::X11PointerShapes shapes;
    ASSERT_NE(shapes.current(), PointerShape::unknown) << "the test display has XFixes";
    // Glyphs of the cursor font: 60 hand2, 68 left_ptr, 152 xterm. The font's
    // hands point sideways, unlike any theme's: unnamed, they are not told
    // (pictures of upright hands are, see pointer_shape_x11_test).
    struct Case {
        const char* what;
        uint16_t glyph;
        const char* name;
        PointerShape want;
    } cases[] = {
        {"the font's arrow", 68, "", PointerShape::other},
        {"the font's text beam", 152, "", PointerShape::other},
        {"the font's hand named as the link pointer", 60, "hand2", PointerShape::hand},
        {"an arrow named as the link pointer", 68, "pointer", PointerShape::hand},
        {"a hand named as the arrow", 60, "left_ptr", PointerShape::other},
    };
    for (const auto& c : cases) {
        CursorWindow window(c.glyph, c.name);
        EXPECT_TRUE(testsupport::waitUntil([&] { return shapes.current() == c.want; }, 5000)) << c.what;
    }
}

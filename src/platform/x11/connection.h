#pragma once
// Our own xcb connection (xcb is thread-safe), separate from Qt's, so that
// grabs can run off the main thread.
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <memory>
#include <optional>
#include <vector>

namespace platform::x11 {

template <class T>
struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

class Connection {
public:
    // Connects to $DISPLAY; check ok() before use.
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return conn_ != nullptr; }
    xcb_connection_t* get() const { return conn_; }
    xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ ? screen_->root : 0; }
    // The number of the display's default screen (the one Qt's xcb platform uses).
    int screenNumber() const { return screenNumber_; }

    // Remembered after the first ask: a server's atoms never change, and
    // the round trip was most of a grab's extra work (any thread).
    xcb_atom_t atom(const char* name) const;
    bool hasExtension(const char* name) const;
    // The server lets us read the screen's pixels (one pixel of the root).
    bool canReadScreen() const;

    // Window properties; none when absent or of another format.
    std::optional<std::vector<uint32_t>> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const;
    std::optional<uint32_t> cardinal(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const;
    std::optional<QByteArray> bytes(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const;

private:
    mutable std::mutex atomsMutex_;
    mutable std::map<std::string, xcb_atom_t, std::less<>> atoms_;
    xcb_connection_t* conn_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
};

}  // namespace platform::x11

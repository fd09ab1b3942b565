#pragma once
// Replies of the tests' own X connections, freed when they go, and atoms by name.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

template <class T>
struct Freed {
    T* p;
    explicit Freed(T* x) : p(x) {}
    ~Freed() { std::free(p); }
    Freed(const Freed&) = delete;
    Freed& operator=(const Freed&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

inline xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Freed r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace testsupport

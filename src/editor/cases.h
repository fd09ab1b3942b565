#pragma once
// One lambda per alternative for std::visit over a Shape.

template <class... F>
struct Cases : F... {
    using F::operator()...;
};

#pragma once
// One lambda per alternative for std::visit over a Shape.

template <class... F>
struct Cases : F... {
    using F::operator()...;
};
// Aggregate deduction is C++20 but not every compiler does it for bases yet.
template <class... F>
Cases(F...) -> Cases<F...>;

#pragma once
// What adding one frame to a stitcher came to.
#include <string>

namespace scroll {

struct StepResult {
    enum class Kind { added, back, first, still, lost, full };
    Kind kind = Kind::lost;
    int n = 0;  // rows, for added and back only

    static StepResult added(int rows) { return {Kind::added, rows}; }
    static StepResult back(int rows) { return {Kind::back, rows}; }
    static StepResult first() { return {Kind::first, 0}; }
    static StepResult still() { return {Kind::still, 0}; }
    static StepResult lost() { return {Kind::lost, 0}; }
    static StepResult full() { return {Kind::full, 0}; }

    bool is(Kind k) const { return kind == k; }
    friend bool operator==(const StepResult& a, const StepResult& b) {
        if (a.kind != b.kind) return false;
        return (a.kind != Kind::added && a.kind != Kind::back) || a.n == b.n;
    }
};

// "added 37", "still", …: for reports and test messages.
std::string toString(const StepResult& r);

}  // namespace scroll

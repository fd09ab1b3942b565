/*
 * Turns a step's result into short text, with the row count for added and back only, and "?" for a
 * kind outside the enumeration.
 */
#include "scroll/step_result.h"

namespace scroll {

std::string toString(const StepResult& r) {
    switch (r.kind) {
    case StepResult::Kind::added: return "added " + std::to_string(r.n);
    case StepResult::Kind::back: return "back " + std::to_string(r.n);
    case StepResult::Kind::first: return "first";
    case StepResult::Kind::still: return "still";
    case StepResult::Kind::lost: return "lost";
    case StepResult::Kind::full: return "full";
    }
    return "?";
}

}  // namespace scroll

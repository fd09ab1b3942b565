#pragma once

namespace scroll {

enum class ScrollAxis { vertical, horizontal };

}  // namespace scroll

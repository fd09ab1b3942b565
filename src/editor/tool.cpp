/*
 * Describes the editor's tools: their order, their symbol, name and key, their default colour, and
 * the way back from a stored number to a tool. The tables here follow the Tool enum and must be
 * extended along with it.
 */
#include "editor/tool.h"

namespace tools {

const std::array<Tool, 14>& allCases() {
    static const std::array<Tool, 14> all = {Tool::select, Tool::arrow, Tool::line,   Tool::box,  Tool::fill,
                                             Tool::oval,   Tool::pen,   Tool::marker, Tool::text, Tool::number,
                                             Tool::mosaic, Tool::blur,  Tool::spot,   Tool::crop};
    return all;
}

ToolInfo info(Tool tool) {
    // There is no default case, so a compiler can warn when a new tool lacks an entry. The empty
    // result below is for values outside the enum.
    switch (tool) {
    case Tool::select: return {"cursorarrow", "選ぶ", "v"};
    case Tool::arrow: return {"arrow.up.right", "矢印", "a"};
    case Tool::line: return {"line.diagonal", "線", "l"};
    case Tool::box: return {"rectangle", "四角", "r"};
    case Tool::fill: return {"rectangle.fill", "塗り", "f"};
    case Tool::oval: return {"circle", "丸", "o"};
    case Tool::pen: return {"scribble", "ペン", "p"};
    case Tool::marker: return {"highlighter", "蛍光ペン", "h"};
    case Tool::text: return {"textformat", "文字", "t"};
    case Tool::number: return {"1.circle", "番号", "n"};
    case Tool::mosaic: return {"square.grid.3x3.fill", "モザイク", "m"};
    case Tool::blur: return {"drop", "ぼかし", "b"};
    case Tool::spot: return {"light.max", "スポット", "s"};
    case Tool::crop: return {"crop", "切り抜き", "c"};
    }
    return {};
}

int defaultColor(Tool tool) { return tool == Tool::marker ? 2 : 0; }

// Accepts 0 to 13 and gives none for -1 or 14. The check relies on crop being the last enumerator.
std::optional<Tool> fromRaw(int raw) {
    if (raw < 0 || raw > rawValue(Tool::crop)) return std::nullopt;
    return static_cast<Tool>(raw);
}

}  // namespace tools

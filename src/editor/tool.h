#pragma once
// The editor's tools, in the order of the tool bar.
#include <QString>
#include <array>
#include <optional>

enum class Tool : int { select, arrow, line, box, fill, oval, pen, marker, text, number, mosaic, blur, spot, crop };

struct ToolInfo {
    QString symbol;  // symbol image name
    QString name;    // shown to the user
    QString key;     // one lower-case letter
};

namespace tools {

const std::array<Tool, 14>& allCases();
ToolInfo info(Tool tool);
// Yellow for the highlighter, red for everything else.
int defaultColor(Tool tool);
inline int rawValue(Tool tool) { return static_cast<int>(tool); }
std::optional<Tool> fromRaw(int raw);

}  // namespace tools

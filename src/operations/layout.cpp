/*
 * Maps a parameter's layout code to a Layout, and a Layout, or its absence, to the main screen's
 * caption and visible parts.
 */
#include "operations/layout.h"

namespace ops {

std::optional<Layout> layoutFromCode(const QVariant& code) {
    bool ok = false;
    // A null code leaves ok false, so it is refused below just as "abc" is; " 3 " is trimmed and
    // gives Pathfind.
    const int number = code.isNull() ? 0 : code.toString().trimmed().toInt(&ok);
    // The cast below relies on the codes running from Generico to Roadnet without gaps.
    if (!ok || number < int(Layout::Generico) || number > int(Layout::Roadnet))
        return std::nullopt;
    return static_cast<Layout>(number);
}

LayoutAppearance layoutAppearance(std::optional<Layout> layout) {
    if (!layout)
        return {captionWithoutLayout, false, false, false};
    switch (*layout) {
    case Layout::Generico:
        return {"Integração Pedidos Roteirizador", false, false, false};
    case Layout::Visilog:
        return {"Integração Pedidos - Visilog", true, false, false};
    case Layout::Pathfind:
        return {"Integração Pedidos Pathfind", true, true, false};
    case Layout::Ravex:
        return {"Integração Pedidos Ravex 2.0", true, true, true};
    case Layout::Roadnet:
        return {"Integração Pedidos Roadnet", true, true, false};
    }
    return {captionWithoutLayout, false, false, false};
}

} // namespace ops

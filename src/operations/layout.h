#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace ops {

// The company's route planner, by its layout code LAYOUT_EXPORTACAO_DADOS.
enum class Layout { Generico = 1, Visilog = 2, Pathfind = 3, Ravex = 4, Roadnet = 5 };

// The layout of a parameter value; empty, non-numeric or unknown codes give none.
std::optional<Layout> layoutFromCode(const QVariant& code);

// How the layout shapes the main screen.
struct LayoutAppearance {
    QString caption;             // window caption
    bool returnAndRoutedVisible; // "Processar Retorno" and the "Roteirizados" page
    bool initialLoadVisible;     // the "Carga Inicial" page
    bool sendsThroughWebService; // "Gerar" and the vehicle load read "Enviar" (Ravex)
};

inline constexpr const char* captionWithoutLayout = "Integração Roteirização";

LayoutAppearance layoutAppearance(std::optional<Layout> layout);

} // namespace ops

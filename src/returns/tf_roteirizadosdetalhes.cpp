#include "returns/tf_roteirizadosdetalhes.h"

TF_RoteirizadosDetalhes::TF_RoteirizadosDetalhes(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_RoteirizadosDetalhes"));
    setWindowTitle(QStringLiteral("Pedidos Detalhes"));
}

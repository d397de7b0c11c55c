#pragma once

#include "ui/common/tf_single_form5.h"

// What one import run produced: its load manifests and, under each, its orders. The main screen
// creates it with itself and releases it with itself.
class TF_RoteirizadosDetalhes : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_RoteirizadosDetalhes(QWidget* parent = nullptr);
};

#pragma once

#include "tf_single_form5.h"
#include "ui_tf_processarcontabilizacaoinconsistencia.h"

#include "dbengine/dataset.h"
#include "interaction.h"

#include <QString>

class QTextDocument;

// The accounting inconsistencies recorded by the server, listed for the user and printable
// (shown by the error form when the server signals an accounting-integration failure).
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5,
                                                 public Ui_TF_ProcessarContabilizacaoInconsistencia {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    QToolButton* B_Imprime; // "&Imprime", "Imprimir o relatório"

    // Every column of VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO plus DESCRICAO (the first 250
    // characters of DESCRICAO_ERRO), ordered by DATA, ESPECIE.
    dbengine::DataSet Q_Inconsistencia;
    QString sEmpresaContabil; // company shown in the report's header
    QString sPeriodoContabil; // period shown in the report's header

    // The report's header labels, filled just before it prints.
    QString lblEmpresa;
    QString lblPeriodo;

    // Closes and reopens Q_Inconsistencia.
    void AbreInconsistencia();
    // The report "Relatorio" on the rows of Q_Inconsistencia, laid out in DOCUMENT: A4 portrait,
    // page header with the title and the header labels, page footer with the issue date and the
    // page number.
    ui::PrintJob Relatorio(QTextDocument& document) const;

    void FormCreate();
    void B_ImprimeClick();
    void RelatorioBeforePrint();
};

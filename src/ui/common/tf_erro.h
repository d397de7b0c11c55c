#pragma once

#include "ui_tf_erro.h"

#include <QDialog>
#include <QString>

class QMenu;

// The error form: the one place where errors that escape a screen's event handler are shown
// (install Translate as the process's handler of unhandled errors, see errorhandler.h). It asks
// the database for the readable text of the error, shows it in a small borderless window, and
// keeps the raw message so that the user can copy both for support. An accounting-integration
// failure signalled by the server ("CTB_ONLINE") is shown as the list of accounting
// inconsistencies instead.
class TF_Erro : public QDialog, public Ui_TF_Erro {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);
    ~TF_Erro() override;

    QMenu* PopupMenu1;        // Memo1's context menu: "Copiar informações técnicas", "Fechar" (Enter)
    QString sMensagemTecnica; // the last error's raw message

    // Shows MESSAGE modally through the process's interaction, with the server's readable text.
    // Errors of the database (the translation query, the accounting steps) propagate.
    void Translate(QObject* sender, const QString& message);

    void SpeedButton1Click();            // closes with QDialog::Accepted
    void Copiarinformaestcnicas1Click(); // the technical information to the clipboard
    // The text copied: the message shown and the technical message, under their headings.
    QString InformacoesTecnicas() const;

private:
    void ProcessaInconsistenciaContabil();
};

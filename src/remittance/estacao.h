#pragma once

#include "session/codepage.h"

#include <QByteArray>
#include <QString>
#include <QTime>
#include <optional>

// The workstation's settings that shape remittance files: the single-byte code page they are
// written in, the number separators and the long time format. Read from the [workstation]
// section of the host program's settings file; pt-BR Windows defaults when a key is absent.
namespace remessa {

struct Estacao {
    QString codePage = session::paginaDeCodigoPadrao();
    QString separadorDecimal = QStringLiteral(",");
    QString separadorMilhar = QStringLiteral(".");         // empty: no grouping
    QString formatoHoraLonga = QStringLiteral("hh:mm:ss"); // QTime::toString notation

    static Estacao fromSettings();
    // The settings the writers use: read from the settings file on first use, unless a test (or
    // the program) set others.
    static const Estacao& atual();
    static void defineAtual(const Estacao& estacao);

    // TEXTO in the code page; a character the code page lacks becomes "?".
    QByteArray codifica(const QString& texto) const;
    // VALOR with at least DIGITOS_INTEIROS integer digits (zero-filled) and DECIMAIS decimals, in
    // the workstation's decimal separator, e.g. "000000012,500000" for 12.5 with 9 and 6. A
    // negative value keeps the width: the sign takes the first digit's place.
    QString numeroFixo(double valor, int digitosInteiros, int decimais) const;
    // VALOR with thousands grouped and DECIMAIS decimals in the workstation's separators
    // ("1.234,500" for 1234.5 with 3 under pt-BR).
    QString numeroAgrupado(double valor, int decimais) const;
    // HORA in the long time format.
    QString horaLonga(const QTime& hora) const;
};

// Sets the workstation for the length of a scope and puts the previous one back (tests).
class EstacaoTemporaria {
public:
    explicit EstacaoTemporaria(const Estacao& estacao);
    ~EstacaoTemporaria();
    EstacaoTemporaria(const EstacaoTemporaria&) = delete;
    EstacaoTemporaria& operator=(const EstacaoTemporaria&) = delete;

private:
    std::optional<Estacao> anterior_;
};

} // namespace remessa

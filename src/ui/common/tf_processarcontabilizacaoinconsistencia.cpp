/*
 * Shows the recorded accounting inconsistencies in a grid and prints them as an HTML table.
 * Construction sets up the form, the grid columns and the default header texts but reads no rows:
 * AbreInconsistencia fills Q_Inconsistencia, which the grid reaches by pointer and the report
 * reads directly. Printing copies the header texts into the labels, lays the rows out in a
 * temporary document and hands the job to ui::interaction().
 */
#include "tf_processarcontabilizacaoinconsistencia.h"

#include "displayformat.h"
#include "errorhandler.h"

#include "dbengine/database.h"
#include "dbengine/query.h"
#include "session/sessionutils.h"

#include <QDate>
#include <QFont>
#include <QTextDocument>
#include <QToolButton>

namespace {

// DESCRICAO is the shortened text for the grid; the report prints the whole DESCRICAO_ERRO, which
// I.* brings along.
const QString inconsistenciaSql = QStringLiteral("SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250) DESCRICAO"
                                                 " FROM VORTA_FIS.INCONSISTENCIA_CONTABILIZACAO I"
                                                 " ORDER BY I.DATA, I.ESPECIE");

const QString titulo = QStringLiteral("Relação Inconsistências Contabilização");
const QString softwareHouse = QStringLiteral("Vorta Sistemas");
// Here "mm" is the month, while in Qt's own formats it means minutes, so this text must pass
// through ui::qtDateFormat before a Qt date class uses it.
const QString dateFormat = QStringLiteral("dd/mm/yyyy");

QString escaped(const QVariant& value, const QString& format = {}) {
    return ui::formatValue(value, format).toHtmlEscaped();
}

struct ReportColumn {
    QString caption;
    QString field;
    int widthPercent;
    QString format;
};

// The widths add up to 100 (10 + 10 + 14 + 10 + 12 + 44), so widening one column means narrowing
// another.
const std::vector<ReportColumn>& reportColumns() {
    static const std::vector<ReportColumn> columns{
        {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), 10, {}},
        {QStringLiteral("Data"), QStringLiteral("DATA"), 10, dateFormat},
        {QStringLiteral("Chave"), QStringLiteral("CHAVE"), 14, {}},
        {QStringLiteral("Espécie"), QStringLiteral("ESPECIE"), 10, {}},
        {QStringLiteral("Documento"), QStringLiteral("DOCUMENTO"), 12, {}},
        {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO_ERRO"), 44, {}},
    };
    return columns;
}

QString reportBody(const dbengine::DataSet& rows) {
    // Qt repeats a thead on each page that a printed table spans. Without rows, the captions are
    // all that prints.
    QString html =
        QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" border=\"0\"><thead><tr>");
    for (const ReportColumn& column : reportColumns()) {
        html += QStringLiteral(
                    "<th width=\"%1%\" align=\"left\" style=\"border-bottom: 1px solid black;\">%2</th>")
                    .arg(column.widthPercent)
                    .arg(column.caption.toHtmlEscaped());
    }
    html += QStringLiteral("</tr></thead>");
    for (int row = 0; row < rows.rowCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (const ReportColumn& column : reportColumns()) {
            // Escaping comes before the line breaks are put in; the other way round, the break
            // tags would be escaped too and printed as text.
            html += QStringLiteral("<td valign=\"top\">%1</td>")
                        .arg(escaped(rows.value(row, column.field), column.format)
                                 .replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent)
    , B_Imprime(nullptr) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    // This creates cxGridInconsistencia, so it has to run before the grid is configured below.
    setupBody(static_cast<Ui_TF_ProcessarContabilizacaoInconsistencia&>(*this));
    B_Imprime = addToolButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"),
                              QStringLiteral("Imprimir o relatório"));

    const Qt::Alignment centred = Qt::AlignCenter;
    cxGridInconsistencia->setColumns({
        {.field = "CODIGO_EMPRESA", .caption = "Empresa", .headerAlignment = centred},
        {.field = "DATA", .caption = "Data", .format = dateFormat, .headerAlignment = centred},
        {.field = "CHAVE", .caption = "Chave", .headerAlignment = centred},
        {.field = "ESPECIE", .caption = "Espécie", .headerAlignment = centred},
        {.field = "DOCUMENTO", .caption = "Documento", .headerAlignment = centred},
        {.field = "DESCRICAO", .caption = "Descrição", .headerAlignment = centred},
    });
    cxGridInconsistencia->setFooterVisible(true);
    cxGridInconsistencia->setFooterSummary(0, ui::DataGrid::countSummary(QStringLiteral("Total:,0")));
    // The grid gets the member's address, so a later assignment to Q_Inconsistencia needs only a
    // refresh().
    cxGridInconsistencia->setDataSet(&Q_Inconsistencia);

    ui::connectHandler(B_Imprime, &QToolButton::clicked, this,
                       &TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick);
    ui::runHandler(this, [this] { FormCreate(); });
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
    // Q_Inconsistencia dies with this class's members, before the base destructors delete the
    // child widgets; the grid has to let go of it first.
    cxGridInconsistencia->setDataSet(nullptr);
}

// The period starts as a single day, such as "05/03/2024 a 05/03/2024". Both texts are public and
// read only when printing starts, so they can be replaced after construction.
void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
    sEmpresaContabil = session::NomeEmpresa(session::EmpresaAtual());
    const QString hoje = session::DataHoraServidor().toString(ui::qtDateFormat(dateFormat));
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::AbreInconsistencia() {
    // The old rows go before the query runs, so an exception from it leaves the grid empty instead
    // of showing stale rows.
    Q_Inconsistencia = dbengine::DataSet();
    cxGridInconsistencia->refresh();
    Q_Inconsistencia =
        dbengine::Query(dbengine::Database::byName(QStringLiteral("Data_Base")), inconsistenciaSql).open();
    cxGridInconsistencia->refresh();
}

void TF_ProcessarContabilizacaoInconsistencia::RelatorioBeforePrint() {
    lblEmpresa = sEmpresaContabil;
    lblPeriodo = sPeriodoContabil;
}

// The job only points to the document, which must therefore outlive it. RelatorioBeforePrint has
// to run first, since the header is built from the labels.
ui::PrintJob TF_ProcessarContabilizacaoInconsistencia::Relatorio(QTextDocument& document) const {
    document.setDefaultFont(QFont(QStringLiteral("Arial"), 8));
    document.setHtml(reportBody(Q_Inconsistencia));

    ui::PrintJob job;
    job.title = titulo;
    job.document = &document;
    job.landscape = false;
    // The three-argument arg() fills all markers in one pass, so a "%3" inside a company name is
    // not taken for a marker.
    job.pageHeaderHtml =
        QStringLiteral("<p align=\"center\" style=\"font-size: 12pt; font-weight: bold;\">%1</p>"
                       "<p style=\"font-size: 8pt;\"><b>Empresa:</b> %2<br><b>Período:</b> %3</p>")
            .arg(titulo.toHtmlEscaped(), lblEmpresa.toHtmlEscaped(), lblPeriodo.toHtmlEscaped());
    // The issue date comes from the local clock, the default period from
    // session::DataHoraServidor(), so they can differ. "{page}" stays as it is for the renderer to
    // fill on each page.
    job.pageFooterHtml =
        QStringLiteral(
            "<hr><table width=\"100%\" style=\"font-size: 7pt;\"><tr><td>%1</td>"
            "<td align=\"center\">Emissão: %2</td><td align=\"right\">Pag.: {page}</td></tr></table>")
            .arg(softwareHouse.toHtmlEscaped(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    return job;
}

// Prints the rows as last loaded, without a new query. The document lives on the stack until
// print() returns.
void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    RelatorioBeforePrint();
    QTextDocument document;
    ui::interaction().print(Relatorio(document));
}

// The generic route planner's remittance: fixed-width text files of orders ("PED…txt") and
// customers ("CLI…txt"), and the rules it shares with Visilog's spreadsheets (file name, folder).
#include "remittance/generico.h"

#include "remittance/arquivoremessa.h"
#include "session/sessionutils.h"
#include "ui/interaction/interaction.h"

#include <QFileInfo>

namespace remessa {

namespace {

// Fields are joined with no separator or padding, so one of the wrong length would shift those
// after it.
QString linha(const TPedidoRoteirizador& pedido) {
    return pedido.FIdCliente + pedido.FNumeroPedido + pedido.FPedidoInativo + pedido.FPeso + pedido.FVolume;
}

QString linha(const TClienteRoteirizador& cliente) {
    return cliente.FId + cliente.FNome + cliente.FEndereco + cliente.FCidade + cliente.FEstado +
           cliente.FCep + cliente.FTelefone + cliente.FFax;
}

// One line per record, fields as the collection filled and cut them. A file of the same name
// (a second sending within the same second) is kept: the new one takes "_N".
template <typename Registro>
QString geraArquivoTexto(const ops::OperationContext& ctx, const ListaRegistros<Registro>& registros,
                         const QString& prefixo, const QDateTime& momento) {
    // Checked before anything is shown or created: without a folder this throws and no file is
    // left behind.
    const QString pasta = ExigePastaRemessa(ctx);
    // Declared before the file so that it outlives it, locals being destroyed in reverse order.
    const PublicacaoDoEscritor publicacao;
    ctx.progress.start(QStringLiteral("..."), registros.count());
    ArquivoTexto arquivo(NomeLivre(pasta, NomeArquivoRemessa(prefixo, momento, {}), QStringLiteral(".txt")));
    // Read back from the file because NomeLivre may have changed the name.
    const QString nome = QFileInfo(arquivo.caminho()).fileName();
    ctx.progress.setLabel(QStringLiteral("Gerando Arquivo ") + nome + QStringLiteral("..."));
    for (int indice = 0; indice < registros.count(); ++indice) {
        ctx.progress.setPosition(indice);
        arquivo.escreveLinha(linha(registros[indice]));
    }
    arquivo.fecha();
    return nome;
}

} // namespace

QString NomeArquivoRemessa(const QString& prefixo, const QDateTime& momento, const QString& extensao,
                           const Estacao& estacao) {
    QString carimbo = momento.date().toString(QStringLiteral("dd/MM/yyyy"));
    const QTime hora = momento.time();
    // The time is rebuilt without its milliseconds, so 00:00:00.250 also counts as midnight and
    // leaves the date alone in the stamp.
    if (QTime(hora.hour(), hora.minute(), hora.second()) != QTime(0, 0))
        carimbo += u' ' + estacao.horaLonga(hora);
    // "13/12/2026 14:30:05" becomes "13122026_143005". A space inside the time format turns into
    // "_" too, while separators other than "/" and ":" stay in the name.
    carimbo.remove(u'/').remove(u':').replace(u' ', u'_');
    return prefixo + carimbo + extensao;
}

QString ExigePastaRemessa(const ops::OperationContext& ctx) {
    // Trimmed before the test, so a folder made only of spaces counts as empty.
    const QString pasta = ctx.company.pastaRemessa().trimmed();
    if (pasta.isEmpty()) {
        ctx.interaction.error(mensagemSemPasta());
        ctx.progress.finish();
        // Thrown after the message and the hiding of the panel, so callers receive a folder that
        // is not empty or do not go on at all.
        throw EnvioInterrompido();
    }
    return pasta;
}

// The optional returned here is filled whenever the call returns; a sending stopped for lack of a
// folder leaves by exception, not as an empty value.
std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaPedidosRoteirizador& pedidos,
                                            const QDateTime& momento) {
    return geraArquivoTexto(ctx, pedidos, QStringLiteral("PED"), momento);
}

// Same path as the orders, with the customer version of linha() picked by the record type.
std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaClientesRoteirizador& clientes,
                                            const QDateTime& momento) {
    return geraArquivoTexto(ctx, clientes, QStringLiteral("CLI"), momento);
}

// The clock is read once, so the date and the time in the name belong to the same instant.
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaPedidosRoteirizador& pedidos) {
    return GeraArquivoRemessaEm(ctx, pedidos, session::DataHoraServidor());
}

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaClientesRoteirizador& clientes) {
    return GeraArquivoRemessaEm(ctx, clientes, session::DataHoraServidor());
}

// The list's type selects the GeraArquivoRemessaEm overload, and with it the file format.
std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaPedidosRastreador& pedidos) {
    return GeraArquivoRemessaEm(ctx, pedidos, session::DataHoraServidor());
}

std::optional<QString> GeraArquivoRemessa(const ops::OperationContext& ctx,
                                          const ListaClientesRastreador& clientes) {
    return GeraArquivoRemessaEm(ctx, clientes, session::DataHoraServidor());
}

} // namespace remessa

// Visilog's remittance: the orders ("PED…xls", sheet "Pedidos_xls") and customers ("CLI…xls",
// sheet "Clientes_xls") as Excel 97-2003 workbooks, written by the spreadsheet module.
#include "operations/errors.h"
#include "remittance/arquivoremessa.h"
#include "remittance/generico.h"
#include "spreadsheet/spreadsheet.h"
#include "ui/interaction/interaction.h"

#include <QFileInfo>
#include <span>
#include <type_traits>
#include <variant>

namespace remessa {

namespace {

// The date column's display format: day/month/year.
const QString formatoData = QStringLiteral("dd/mm/yyyy");

template <typename Registro>
using Campo = std::variant<QString Registro::*, double Registro::*, QDate Registro::*>;

template <typename Registro> struct ColunaPlanilha {
    const char* titulo;
    double largura; // in characters
    Campo<Registro> campo;
};

// Texts and numbers become text and number cells; a date that is not set leaves its cell empty.
template <typename Registro> QVariant valor(const Registro& registro, const Campo<Registro>& campo) {
    return std::visit(
        [&](auto membro) {
            const auto& conteudo = registro.*membro;
            if constexpr (std::is_same_v<std::decay_t<decltype(conteudo)>, QDate>)
                return conteudo.isValid() ? QVariant(conteudo) : QVariant();
            else
                return QVariant(conteudo);
        },
        campo);
}

using P = TPedidoRastreador;
const ColunaPlanilha<P> colunasPedidos[] = {
    {"Documento", 12, &P::FDocumento},
    {"CNPJ Cliente", 15, &P::FCNPJCliente},
    {"Nome", 7, &P::FNome},
    {"Dt. Registro", 15, &P::FDTRegistro},
    {"Dt Prevista de Operacao", 26, &P::FDTPrevistaOperacao},
    {"Peso", 7, &P::FPeso},
    {"Volume", 9, &P::FVolume},
    {"Valor", 8, &P::FValor},
    {"Tempo Servico", 16, &P::FTempoServico},
    {"Inicio Janela", 16, &P::FInicioJanela},
    {"Fim Janela", 13, &P::FFimJanela},
    {"Endereco", 11, &P::FEndereco},
    {"Numero", 9, &P::FNumero},
    {"Bairro", 9, &P::FBairro},
    {"Cidade", 9, &P::FCidade},
    {"Estado (UF)", 14, &P::FEstadoUF},
    {"CEP", 6, &P::FCEP},
    {"Complemento", 14, &P::FComplemento},
    {"Referencia", 13, &P::FReferencia},
    {"Longitude", 12, &P::FLongitude},
    {"Latitude", 11, &P::FLatitude},
    {"Obs.", 7, &P::FObs},
    {"Tipo Trans (D,I)", 19, &P::FTipoTrans},
    {"Tipo Operacao", 16, &P::FTipoOperacao},
};

using C = TClienteRastreador;
const ColunaPlanilha<C> colunasClientes[] = {
    {"ID_Entrada", 13, &C::FIDEntrada},
    {"CNPJ", 7, &C::FCNPJ},
    {"Nome", 7, &C::FNome},
    {"Endereco", 11, &C::FEndereco},
    {"Numero", 9, &C::FNumero},
    {"Referencia", 13, &C::FReferencia},
    {"Bairro", 9, &C::FBairro},
    {"Cidade", 9, &C::FCidade},
    {"Estado (UF)", 14, &C::FEstadoUF},
    {"CEP", 6, &C::FCEP},
    {"Interface", 12, &C::FInterface},
    {"Complemento", 14, &C::FComplemento},
    {"Latitude", 11, &C::FLatitude},
    {"Longitude", 12, &C::FLongitude},
    {"Tipo Transp (D,I)", 20, &C::FTipoTransp},
    {"Dt. Registro", 15, &C::FDTRegistro},
    {"Inicio Janela", 16, &C::FInicioJanela},
    {"Fim Janela", 13, &C::FFimJanela},
    {"Tempo Servico", 16, &C::FTempoServico},
    {"Cod. Setor", 13, &C::FCodSetor},
    {"Descr. Setor", 15, &C::FDescSetor},
    {"Cod. SubSetor", 16, &C::FCodSubSetor},
    {"Descr. SubSetor", 18, &C::FDescSubSetor},
    {"Cod Regiao", 13, &C::FCodRegiao},
    {"Descr. Regiao", 16, &C::FDescRegiao},
    {"Obs.", 7, &C::FObs},
    {"Endere. Transp", 17, &C::FEndereTransp},
    {"Num. Transp", 14, &C::FNumTransp},
    {"CEP Transp", 13, &C::FCepTransp},
    {"Bairro Transp", 16, &C::FBairroTransp},
    {"Cidade Transp", 16, &C::FCidadeTransp},
    {"Estado (UF) Transp", 21, &C::FEstadoUFTransp},
    {"Complemento Transp", 21, &C::FComplemTransp},
    {"Nome Transp", 14, &C::FNomeTransp},
    {"Latitude Transp", 18, &C::FLatitudeTransp},
    {"Longitude Transp", 19, &C::FLongitudeTransp},
};

// The sheet: the headers in row 1 in plain type, one record per row after it.
template <typename Registro>
spreadsheet::Table planilha(const ops::OperationContext& ctx, const QString& nomePlanilha,
                            std::span<const ColunaPlanilha<std::type_identity_t<Registro>>> colunas,
                            const ListaRegistros<Registro>& registros) {
    spreadsheet::Table tabela{.sheetName = nomePlanilha, .boldHeader = false};
    for (const auto& coluna : colunas)
        tabela.columns.push_back(
            {.caption = QString::fromUtf8(coluna.titulo),
             .format = std::holds_alternative<QDate Registro::*>(coluna.campo) ? formatoData : QString(),
             .width = coluna.largura});
    tabela.rows.reserve(size_t(registros.count()));
    for (int indice = 0; indice < registros.count(); ++indice) {
        ctx.progress.setPosition(indice);
        auto& celulas = tabela.rows.emplace_back();
        celulas.reserve(colunas.size());
        for (const auto& coluna : colunas)
            celulas.push_back(valor(registros[indice], coluna.campo));
    }
    return tabela;
}

// Gives the name without folder, or none when the user kept an existing file of that name or the
// workbook could not be saved (the user was told either way).
template <typename Registro>
std::optional<QString> geraPlanilha(const ops::OperationContext& ctx,
                                    const ListaRegistros<Registro>& registros, const QString& prefixo,
                                    const QString& nomePlanilha,
                                    std::span<const ColunaPlanilha<std::type_identity_t<Registro>>> colunas,
                                    const QDateTime& momento) {
    const QString pasta = ExigePastaRemessa(ctx);
    ctx.progress.start(QStringLiteral("..."), registros.count());
    const QString nome = NomeArquivoRemessa(prefixo, momento, QStringLiteral(".xls"));
    ctx.progress.setLabel(QStringLiteral("Gerando Arquivo ") + nome + QStringLiteral("..."));
    const QString caminho = caminhoNaPasta(pasta, nome);
    // The folder is taken before the name is looked at: another sending of the same second waits
    // here and then finds this one's file, instead of replacing it when both publish.
    const PublicacaoDoEscritor publicacao;
    PublicacaoArquivos::atual()->bloqueiaPasta(pasta);
    if (QFileInfo::exists(caminho) &&
        ctx.interaction.message(ui::MessageType::Warning,
                                QStringLiteral("O Arquivo informado já existe. \r\nDeseja sobrescrever o "
                                               "arquivo existente?"),
                                int(ui::Button::Yes) | int(ui::Button::No)) != ui::Button::Yes)
        return std::nullopt;
    QString escrita;
    const auto naoSalvo = [&]() -> std::optional<QString> {
        if (!escrita.isEmpty())
            QFile::remove(escrita); // a workbook not saved is no file of the sending
        ctx.interaction.warn(QStringLiteral("Erro ao Salvar o arquivo no caminho ") + caminho);
        return std::nullopt;
    };
    try {
        escrita = caminhoDeEscrita(caminho);
        spreadsheet::writeXls(escrita, planilha(ctx, nomePlanilha, colunas, registros));
    } catch (const spreadsheet::Error&) {
        return naoSalvo();
    } catch (const ops::OperationError&) {
        return naoSalvo(); // the name is a folder's or a link's
    }
    return nome;
}

} // namespace

std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaPedidosRastreador& pedidos, const QDateTime& momento) {
    return geraPlanilha(ctx, pedidos, QStringLiteral("PED"), QStringLiteral("Pedidos_xls"), colunasPedidos,
                        momento);
}

std::optional<QString> GeraArquivoRemessaEm(const ops::OperationContext& ctx,
                                            const ListaClientesRastreador& clientes,
                                            const QDateTime& momento) {
    return geraPlanilha(ctx, clientes, QStringLiteral("CLI"), QStringLiteral("Clientes_xls"), colunasClientes,
                        momento);
}

} // namespace remessa

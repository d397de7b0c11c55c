// The generic route planner's text files: names by the server's clock, the bytes of both files,
// a second sending within the same second, progress, and the folder errors.
#include "hostdb/hostdb.h"
#include "operations/errors.h"
#include "remessafixture.h"
#include "remittance/arquivoremessa.h"
#include "remittance/generico.h"
#include "remittance/textos.h"
#include "session/sessionutils.h"

#include <QDir>
#include <QFileInfo>

using namespace remessa;
using namespace remessateste;

namespace {

// Passed explicitly to the writers, so names and golden bytes don't depend on the clock. Day 13
// can't be mistaken for a month, and hour 14 makes the 12-hour format visible in the name.
const QDateTime momento(QDate(2026, 12, 13), QTime(14, 30, 5));

// The macro has to expand to a string literal, because it is joined to the "/" at compile time.
QByteArray golden(const QString& nome) {
    return conteudo(QStringLiteral(REMESSA_GOLDEN_DIR "/") + nome);
}

struct CasoNome {
    const char* descricao;
    QDateTime momento;
    QString formatoHora;
    const char* prefixo;
    const char* extensao;
    const char* esperado;
};

TEST(NomeArquivoRemessaTest, StampOfTheServerMomentInTheWorkstationTimeFormat) {
    // The stamp is the date followed by the time without its separators: 14:30:05 gives
    // 13122026_143005, and "2:30:05 PM" gives 13122026_23005_PM. At 00:00:00 the time part is
    // dropped altogether, and 400 ms don't bring it back, while one second past midnight gives the
    // full _000001.
    const CasoNome casos[] = {
        {"afternoon", momento, "hh:mm:ss", "PED", ".txt", "PED13122026_143005.txt"},
        {"customers spreadsheet", momento, "hh:mm:ss", "CLI", ".xls", "CLI13122026_143005.xls"},
        {"one second past midnight", QDateTime(QDate(2026, 1, 2), QTime(0, 0, 1)), "hh:mm:ss", "PED", ".txt",
         "PED02012026_000001.txt"},
        {"exactly midnight: the date alone", QDateTime(QDate(2026, 1, 2), QTime(0, 0)), "hh:mm:ss", "PED",
         ".txt", "PED02012026.txt"},
        {"milliseconds past midnight do not show", QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 400)),
         "hh:mm:ss", "CLI", ".xls", "CLI02012026.xls"},
        {"12-hour workstation: blanks become _", momento, "h:mm:ss AP", "PED", ".txt",
         "PED13122026_23005_PM.txt"},
    };
    for (const auto& caso : casos) {
        // A fresh Estacao for each case, so no time format carries over from the case before.
        Estacao estacao;
        estacao.formatoHoraLonga = caso.formatoHora;
        EXPECT_EQ(NomeArquivoRemessa(caso.prefixo, caso.momento, caso.extensao, estacao), caso.esperado)
            << caso.descricao;
    }
}

// Records as the sending collects them from the order list's rows.
ListaPedidosRoteirizador pedidos() {
    struct Linha {
        const char* cliente;
        const char* pedido;
        const char* inativo;
        double peso;
        double volume;
    };
    // Two orders share a customer; the third has a 19-digit customer code for a 15-character
    // field, a negative weight and a large volume. The rows' order matters: the golden file
    // follows it, and the same-second test takes the first one alone.
    const Linha linhas[] = {
        {"1001", "500123", "", 12.5, 3},
        {"1001", "500124", "S", 0.125, 10},
        {"1234567890123456789", "7", "", -2.5, 123456.789},
    };
    // Weights and volumes become text here, through the current workstation's settings, before the
    // writer sees them.
    const Estacao& estacao = Estacao::atual();
    ListaPedidosRoteirizador lista;
    for (const auto& linha : linhas) {
        // The padded number is both the list's key and the record's order number, so the two can't
        // differ.
        const QString numero = CompletaEsquerda(linha.pedido, 15, " ");
        lista.adiciona(numero, {.FIdCliente = CompletaEsquerda(linha.cliente, 15, " "),
                                .FNumeroPedido = numero,
                                .FPedidoInativo = CompletaDireita(linha.inativo, 1, " "),
                                .FPeso = estacao.numeroFixo(linha.peso, 9, 6),
                                .FVolume = estacao.numeroFixo(linha.volume, 9, 6),
                                .FSituacaoPedido = "F",
                                .FSituacaoIntegracao = "E"});
    }
    return lista;
}

ListaClientesRoteirizador clientes() {
    // Values chosen to strain the fields: a 70-character name for 60 places, a 19-digit code for
    // 15, an empty fax, and "Ł", which Latin-1 can't represent.
    const QStringList linhas[] = {
        {"1001", "Açougue São João Ltda", "Rua das Flores, 123", "São Paulo", "São Paulo", "01234-000",
         "1133334444", ""},
        {"1234567890123456789", "Comércio de Alimentos Bom Preço e Distribuição Regional do Paraná Ltda",
         "Ulica Łódzka 5 – fundos", "Curitiba", "Paraná", "80000000", "4133335555", "4133336666"},
    };
    ListaClientesRoteirizador lista;
    // Columns are taken by position, up to c[7], so each row needs all eight values, even when the
    // fax is empty.
    for (const auto& c : linhas) {
        const QString id = CompletaEsquerda(c[0], 15, " ");
        lista.adiciona(id, {.FId = id,
                            .FNome = CompletaDireita(c[1], 60, " "),
                            .FEndereco = CompletaDireita(c[2], 50, " "),
                            .FCidade = CompletaDireita(c[3], 30, " "),
                            .FEstado = CompletaDireita(c[4], 20, " "),
                            .FCep = CompletaEsquerda(c[5], 10, " "),
                            .FTelefone = CompletaEsquerda(c[6], 20, " "),
                            .FFax = CompletaEsquerda(c[7], 20, " ")});
    }
    return lista;
}

class GenericoTest : public RemessaTest {
protected:
    void prepareDatabase() override {
        RemessaTest::prepareDatabase();
        defineParametros(1, pastaRemessa());
        // The folder must exist before a sending, since the writers raise an error rather than
        // create it.
        ASSERT_TRUE(QDir().mkpath(pastaRemessa()));
    }

    // These writers return the bare file name, so the tests join it to the folder themselves.
    QString caminho(const QString& nome) const { return QDir(pastaRemessa()).filePath(nome); }
};

TEST_P(GenericoTest, OrdersFileByteForByte) {
    const auto nome = GeraArquivoRemessaEm(ctx(), pedidos(), momento);
    // ASSERT rather than EXPECT, because the optional is dereferenced just below.
    ASSERT_EQ(nome, QString("PED13122026_143005.txt"));
    EXPECT_EQ(conteudo(caminho(*nome)), golden("generico_pedidos.txt"));
    EXPECT_TRUE(usuario_.shown().empty());
    EXPECT_EQ(progresso_.rotulos, (QStringList{"...", "Gerando Arquivo PED13122026_143005.txt..."}));
    EXPECT_EQ(progresso_.maximo, 3);
    // The last position is 2, one short of the maximum of 3.
    EXPECT_EQ(progresso_.posicoes, (std::vector<int>{0, 0, 1, 2}));
}

TEST_P(GenericoTest, CustomersFileByteForByte) {
    const auto nome = GeraArquivoRemessaEm(ctx(), clientes(), momento);
    ASSERT_EQ(nome, QString("CLI13122026_143005.txt"));
    EXPECT_EQ(conteudo(caminho(*nome)), golden("generico_clientes.txt"));
    EXPECT_EQ(progresso_.rotulos, (QStringList{"...", "Gerando Arquivo CLI13122026_143005.txt..."}));
    EXPECT_EQ(progresso_.maximo, 2);
}

TEST_P(GenericoTest, SendingWithinTheSameSecondKeepsTheEarlierFiles) {
    ListaPedidosRoteirizador primeiro;
    // One record only, so that a later sending of three that overwrote this file would show in its
    // bytes.
    primeiro.adiciona("1", pedidos()[0]);
    ASSERT_EQ(GeraArquivoRemessaEm(ctx(), primeiro, momento), QString("PED13122026_143005.txt"));
    EXPECT_EQ(GeraArquivoRemessaEm(ctx(), pedidos(), momento), QString("PED13122026_143005_1.txt"));
    EXPECT_EQ(GeraArquivoRemessaEm(ctx(), pedidos(), momento), QString("PED13122026_143005_2.txt"));
    EXPECT_EQ(progresso_.rotulos.last(), "Gerando Arquivo PED13122026_143005_2.txt...");
    // Numbering goes by the whole name: the three PED files don't push the first CLI file to a
    // suffix.
    EXPECT_EQ(GeraArquivoRemessaEm(ctx(), clientes(), momento), QString("CLI13122026_143005.txt"));

    // The golden file's first 65 bytes are what the first order alone produces; a change to the
    // record's width changes this number too.
    EXPECT_EQ(conteudo(caminho("PED13122026_143005.txt")), golden("generico_pedidos.txt").left(65));
    EXPECT_EQ(conteudo(caminho("PED13122026_143005_1.txt")), golden("generico_pedidos.txt"));
    EXPECT_EQ(conteudo(caminho("PED13122026_143005_2.txt")), golden("generico_pedidos.txt"));
}

TEST_P(GenericoTest, NameFollowsTheServerClock) {
    // Shifted by 277200 seconds, so a name taken from the machine's own clock would not match.
    hostdb::setServerClockOffset(db(), 3 * 86400 + 5 * 3600);
    // The writer reads the clock itself, at some moment between these two readings; any second in
    // that span is accepted.
    const QDateTime antes = session::DataHoraServidor();
    const auto nome = GeraArquivoRemessa(ctx(), pedidos());
    const QDateTime depois = session::DataHoraServidor();
    ASSERT_TRUE(nome.has_value());
    QStringList possiveis;
    // Starting on a whole second keeps the last one in reach: from 10.9 to 12.1, steps of 10.9 and
    // 11.9 would miss second 12, while 10, 11 and 12 cover it.
    for (QDateTime instante = antes.addMSecs(-antes.time().msec()); instante <= depois;
         instante = instante.addSecs(1))
        possiveis << NomeArquivoRemessa("PED", instante, ".txt");
    EXPECT_TRUE(possiveis.contains(*nome))
        << nome->toStdString() << " not in " << possiveis.join(' ').toStdString();
    EXPECT_EQ(conteudo(caminho(*nome)), golden("generico_pedidos.txt"));
}

TEST_P(GenericoTest, FolderThatIsNotThereIsNotCreated) {
    // The error reaches the sending, which shows it; the writer itself shows nothing.
    const QString falta = QDir(pastaRemessa()).filePath("falta/mais");
    defineParametros(1, falta);
    EXPECT_THROW(GeraArquivoRemessaEm(ctx(), pedidos(), momento), ops::OperationError);
    EXPECT_THROW(GeraArquivoRemessaEm(ctx(), clientes(), momento), ops::OperationError);
    // Looks at the upper of the two missing levels, so a partly created path would be noticed as
    // well.
    EXPECT_FALSE(QFileInfo::exists(QDir(pastaRemessa()).filePath("falta")));
    EXPECT_TRUE(usuario_.shown().empty());
}

TEST_P(GenericoTest, FolderThatIsAFile) {
    const QString arquivo = QDir(pastaRemessa()).filePath("ocupado");
    // The temporary QFile closes at the end of the statement and leaves an empty file where the
    // folder should be.
    QFile(arquivo).open(QIODevice::WriteOnly);
    defineParametros(1, arquivo);
    // Caught by hand because the message has to name the file that could not be written. FAIL
    // returns from the test, so it covers the case of no exception.
    try {
        GeraArquivoRemessaEm(ctx(), pedidos(), momento);
        FAIL() << "no error";
    } catch (const ops::OperationError& erro) {
        EXPECT_TRUE(erro.message().contains("PED13122026_143005.txt")) << erro.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo(arquivo).isFile());
}

INSTANTIATE_ENGINE_TEST_SUITE_P(GenericoTest);

// Every kind checks the company's folder before anything else.
class PastaNaoConfiguradaTest : public RemessaTest {};

TEST_P(PastaNaoConfiguradaTest, EmptyFolderStopsTheSendingAfterTellingTheUser) {
    // The list's type selects the writer. The two Rastreador lists are empty, so the folder check
    // can't depend on there being records.
    const std::function<void()> geracoes[] = {
        [&] { GeraArquivoRemessaEm(ctx(), pedidos(), momento); },
        [&] { GeraArquivoRemessaEm(ctx(), clientes(), momento); },
        [&] { GeraArquivoRemessaEm(ctx(), ListaPedidosRastreador(), momento); },
        [&] { GeraArquivoRemessaEm(ctx(), ListaClientesRastreador(), momento); },
    };
    // A folder of blanks counts as not configured, just like an empty one.
    for (const QString pasta : {"", "   "}) {
        defineParametros(1, pasta);
        for (std::size_t tipo = 0; tipo < std::size(geracoes); ++tipo) {
            // The recorders are shared by all eight passes; without clearing them the counts below
            // would add up.
            usuario_.clear();
            progresso_ = ProgressoGravado();
            // Not the OperationError of a bad folder: here the user has already been told, and the
            // exception only stops the sending.
            EXPECT_THROW(geracoes[tipo](), EnvioInterrompido) << tipo;
            ASSERT_EQ(usuario_.shown().size(), 1u) << tipo;
            EXPECT_EQ(usuario_.shown()[0].kind, "error");
            EXPECT_EQ(usuario_.shown()[0].text.toStdString(),
                      "OPERAÇÃO NÃO PERMITIDA! É necessário configurar o \"Caminho Arquivo Exportação\" nos "
                      "Parâmetros Venda aba \"Roteirização\". Por favor verifique.")
                << tipo;
            // Progress is closed once even though no label was ever set.
            EXPECT_EQ(progresso_.encerramentos, 1) << tipo;
            EXPECT_TRUE(progresso_.rotulos.isEmpty()) << tipo;
        }
    }
    EXPECT_TRUE(QDir(pasta_.path()).entryList(QDir::Files).isEmpty());
}

INSTANTIATE_ENGINE_TEST_SUITE_P(PastaNaoConfiguradaTest);

} // namespace

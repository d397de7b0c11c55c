// Visilog's spreadsheets read back with libfreexl and, for what freexl does not expose (column
// widths, the date cell's format), from the BIFF records; the overwrite question and the save
// failures.
#include "remessafixture.h"
#include "remittance/generico.h"
#include "session/sessionutils.h"
#include "xlsreader.h"

#include <QDir>
#include <QFileInfo>
#include <freexl.h>
#include <map>

using namespace remessa;
using namespace remessateste;
using spreadsheet::test::FreeXlFile;

namespace {

// Passed to the generator in place of the clock, which makes file names predictable: this moment
// gives "13122026_143005" after the prefix.
const QDateTime momento(QDate(2026, 12, 13), QTime(14, 30, 5));

// Decides two things for a column: what an unset field looks like in the sheet (zero for Numero,
// an empty cell otherwise) and which cell type verificaTipos accepts.
enum class Tipo { Texto, Numero, Data };

// What one column of the sheet must look like. In both tables below the width is the length of the
// title plus 3: "Documento" has 9 characters and the width 12.
struct ColunaEsperada {
    const char* titulo;
    double largura;
    Tipo tipo;
};

// Short forms that keep the tables to one narrow line per column; the date kind occurs once and is
// written out.
constexpr auto T = Tipo::Texto;
constexpr auto N = Tipo::Numero;

// The position in the table is the zero-based column of the sheet, so the numbers used in the
// tests refer to it: 4 is the planned date, 5 the weight, 16 the CEP. Moving an entry means
// changing those numbers as well.
const std::vector<ColunaEsperada> colunasPedidos = {
    {"Documento", 12, T},
    {"CNPJ Cliente", 15, T},
    {"Nome", 7, T},
    {"Dt. Registro", 15, T},
    {"Dt Prevista de Operacao", 26, Tipo::Data},
    {"Peso", 7, N},
    {"Volume", 9, N},
    {"Valor", 8, N},
    {"Tempo Servico", 16, N},
    {"Inicio Janela", 16, N},
    {"Fim Janela", 13, N},
    {"Endereco", 11, T},
    {"Numero", 9, T},
    {"Bairro", 9, T},
    {"Cidade", 9, T},
    {"Estado (UF)", 14, T},
    {"CEP", 6, T},
    {"Complemento", 14, T},
    {"Referencia", 13, T},
    {"Longitude", 12, N},
    {"Latitude", 11, N},
    {"Obs.", 7, T},
    {"Tipo Trans (D,I)", 19, T},
    {"Tipo Operacao", 16, T},
};

// Latitude comes before longitude here, the reverse of the orders table. There is no date column:
// "Dt. Registro" is plain text.
const std::vector<ColunaEsperada> colunasClientes = {
    {"ID_Entrada", 13, T},
    {"CNPJ", 7, T},
    {"Nome", 7, T},
    {"Endereco", 11, T},
    {"Numero", 9, T},
    {"Referencia", 13, T},
    {"Bairro", 9, T},
    {"Cidade", 9, T},
    {"Estado (UF)", 14, T},
    {"CEP", 6, T},
    {"Interface", 12, T},
    {"Complemento", 14, T},
    {"Latitude", 11, N},
    {"Longitude", 12, N},
    {"Tipo Transp (D,I)", 20, T},
    {"Dt. Registro", 15, T},
    {"Inicio Janela", 16, N},
    {"Fim Janela", 13, N},
    {"Tempo Servico", 16, N},
    {"Cod. Setor", 13, T},
    {"Descr. Setor", 15, T},
    {"Cod. SubSetor", 16, T},
    {"Descr. SubSetor", 18, T},
    {"Cod Regiao", 13, T},
    {"Descr. Regiao", 16, T},
    {"Obs.", 7, T},
    {"Endere. Transp", 17, T},
    {"Num. Transp", 14, T},
    {"CEP Transp", 13, T},
    {"Bairro Transp", 16, T},
    {"Cidade Transp", 16, T},
    {"Estado (UF) Transp", 21, T},
    {"Complemento Transp", 21, T},
    {"Nome Transp", 14, T},
    {"Latitude Transp", 18, N},
    {"Longitude Transp", 19, N},
};

// Orders as the sending collects them: the first with every column the collection fills, the
// second without delivery date, number or district.
ListaPedidosRastreador pedidos() {
    ListaPedidosRastreador lista;
    // The reference returned by adiciona is filled completely before the next entry is added, so
    // nothing here relies on it staying valid after the list grows.
    auto& completo = lista.adiciona("500123", {});
    completo.FDocumento = "500123";
    completo.FCNPJCliente = "1001";
    completo.FNome = "Açougue São João";
    completo.FDTPrevistaOperacao = QDate(2026, 12, 20);
    completo.FPeso = 12.5;
    completo.FVolume = 3;
    completo.FValor = 1234.5;
    completo.FTempoServico = 15;
    completo.FEndereco = "Rua das Flores";
    completo.FNumero = "123";
    completo.FBairro = "Centro";
    completo.FCidade = "São Paulo";
    completo.FEstadoUF = "SP";
    // The leading zero would be lost in a numeric cell, so this value also shows that the column
    // is written as text.
    completo.FCEP = "01234000";
    // Neither of the two status fields has a column; the expected row holds no trace of them.
    completo.FSituacaoPedido = "F";
    completo.FSituacaoIntegracao = "E";

    auto& semData = lista.adiciona("500124", {});
    semData.FDocumento = "500124";
    semData.FCNPJCliente = "2002";
    // The Greek letter is outside the Windows-1252 code page, so it survives only if the sheet
    // stores its texts as Unicode.
    semData.FNome = "Mercado Ωmega";
    // A negative weight here and a fraction below one in the value further down check that numbers
    // reach their cells unrounded and with their sign.
    semData.FPeso = -2.5;
    semData.FVolume = 10;
    semData.FValor = 0.125;
    semData.FEndereco = "Av. Brasil";
    semData.FCidade = "Curitiba";
    semData.FEstadoUF = "PR";
    semData.FCEP = "80000000";

    auto& minimo = lista.adiciona("7", {});
    // Only document, customer and date are set, which shows the defaults: unset texts give empty
    // cells, unset numbers a zero.
    minimo.FDocumento = "7";
    minimo.FCNPJCliente = "1001";
    minimo.FDTPrevistaOperacao = QDate(2027, 1, 5);

    // Every field distinct, so that each column shows it reads its own field.
    auto& todos = lista.adiciona("8", {});
    // From the customer on, a value ends in the one-based number of its column, the date excepted:
    // "e12" must appear in the twelfth column, index 11. Two fields swapped by mistake therefore
    // show up at once.
    todos.FDocumento = "8";
    todos.FCNPJCliente = "c2";
    todos.FNome = "n3";
    todos.FDTRegistro = "r4";
    todos.FDTPrevistaOperacao = QDate(2027, 2, 28);
    todos.FPeso = 6;
    todos.FVolume = 7;
    todos.FValor = 8;
    todos.FTempoServico = 9;
    todos.FInicioJanela = 10;
    todos.FFimJanela = 11;
    todos.FEndereco = "e12";
    todos.FNumero = "n13";
    todos.FBairro = "b14";
    todos.FCidade = "c15";
    todos.FEstadoUF = "u16";
    todos.FCEP = "p17";
    todos.FComplemento = "c18";
    todos.FReferencia = "r19";
    todos.FLongitude = 20;
    todos.FLatitude = 21;
    todos.FObs = "o22";
    todos.FTipoTrans = "t23";
    todos.FTipoOperacao = "t24";
    return lista;
}

ListaClientesRastreador clientes() {
    ListaClientesRastreador lista;
    // Only some of the columns are filled here; the untouched coordinates, windows and service
    // time have to come out as zeros.
    auto& primeiraVez = lista.adiciona("1001", {});
    primeiraVez.FIDEntrada = "I";
    primeiraVez.FCNPJ = "1001";
    primeiraVez.FNome = "Açougue São João Ltda";
    primeiraVez.FEndereco = "Rua das Flores";
    primeiraVez.FNumero = "123";
    primeiraVez.FBairro = "Centro";
    primeiraVez.FCidade = "São Paulo";
    primeiraVez.FEstadoUF = "SP";
    primeiraVez.FCEP = "01234000";
    primeiraVez.FCodRegiao = "4";
    primeiraVez.FDescRegiao = "Capital";
    primeiraVez.FSituacaoIntegracao = "E";

    // Every field distinct, so that each column shows it reads its own field.
    auto& outraVez = lista.adiciona("2002", {});
    // As in the last order, from the address on the number in a value is its one-based column:
    // "e4" belongs in the fourth, 36 in the last. FSituacaoIntegracao has no column.
    outraVez.FIDEntrada = "A";
    outraVez.FCNPJ = "2002";
    outraVez.FNome = "Mercado Ωmega";
    outraVez.FEndereco = "e4";
    outraVez.FNumero = "n5";
    outraVez.FReferencia = "r6";
    outraVez.FBairro = "b7";
    outraVez.FCidade = "c8";
    outraVez.FEstadoUF = "u9";
    outraVez.FCEP = "p10";
    outraVez.FInterface = "i11";
    outraVez.FComplemento = "c12";
    outraVez.FLatitude = 13;
    outraVez.FLongitude = 14;
    outraVez.FTipoTransp = "t15";
    outraVez.FDTRegistro = "r16";
    outraVez.FInicioJanela = 17;
    outraVez.FFimJanela = 18;
    outraVez.FTempoServico = 19;
    outraVez.FCodSetor = "s20";
    outraVez.FDescSetor = "s21";
    outraVez.FCodSubSetor = "s22";
    outraVez.FDescSubSetor = "s23";
    outraVez.FCodRegiao = "g24";
    outraVez.FDescRegiao = "g25";
    outraVez.FObs = "o26";
    outraVez.FEndereTransp = "e27";
    outraVez.FNumTransp = "n28";
    outraVez.FCepTransp = "p29";
    outraVez.FBairroTransp = "b30";
    outraVez.FCidadeTransp = "c31";
    outraVez.FEstadoUFTransp = "u32";
    outraVez.FComplemTransp = "c33";
    outraVez.FNomeTransp = "n34";
    outraVez.FLatitudeTransp = 35;
    outraVez.FLongitudeTransp = 36;
    outraVez.FSituacaoIntegracao = "E";
    return lista;
}

using Linhas = std::vector<std::vector<QString>>;

std::vector<QString> titulos(const std::vector<ColunaEsperada>& colunas) {
    // The header row in the form FreeXlFile::texts() returns it, so that it can stand as the first
    // expected row.
    std::vector<QString> lista;
    for (const auto& coluna : colunas)
        lista.push_back(QString::fromUtf8(coluna.titulo));
    return lista;
}

// A row of the sheet as FreeXlFile::texts() gives it: the given cells, the rest empty.
std::vector<QString> linha(const std::vector<ColunaEsperada>& colunas, std::map<int, QString> celulas) {
    // One entry per column, so the row is as wide as the sheet's. The keys of celulas are
    // zero-based and must be below the number of columns, since the index is not checked.
    std::vector<QString> resultado(colunas.size());
    for (const auto& [coluna, texto] : celulas)
        resultado[std::size_t(coluna)] = texto;
    return resultado;
}

std::vector<QString> zeros(const std::vector<ColunaEsperada>& colunas, std::vector<QString> valores) {
    // Needs a row with one entry per column, as linha() builds it. Only number columns still empty
    // are changed: for order "7" these are columns 5 to 10, 19 and 20, while its empty texts stay
    // empty.
    for (std::size_t coluna = 0; coluna < colunas.size(); ++coluna)
        if (colunas[coluna].tipo == N && valores[coluna].isEmpty())
            valores[coluna] = "0";
    return valores;
}

// The BIFF records of the workbook that freexl does not expose.
class Registros {
public:
    // Extracts the "Workbook" stream from the compound file, splits it into records and gathers
    // the number formats in one pass. The records are kept, because widths and cells are looked up
    // in them later.
    explicit Registros(const QString& caminho)
        : registros_(spreadsheet::test::biffRecords(
              spreadsheet::test::compoundStream(spreadsheet::test::readFile(caminho), "Workbook"))) {
        for (const auto& registro : registros_) {
            // The name's length stands at offset 2 and its characters start at offset 5, after a
            // flag byte. They are read as one byte each, which fits codes such as "dd/mm/yyyy":
            // length 10, bytes 5 to 14.
            if (registro.type == 0x041E) // FORMAT: number, then the code
                formatos_[spreadsheet::test::u16At(registro.data, 0)] =
                    QString::fromLatin1(registro.data.mid(5, spreadsheet::test::u16At(registro.data, 2)));
            // XF records have no number of their own; a cell refers to them by their position in
            // the stream. Hence one is added for each record met, and skipping any would shift the
            // formats of the later ones.
            if (registro.type == 0x00E0) // XF: font, then the number format
                formatoDoXf_.push_back(spreadsheet::test::u16At(registro.data, 2));
        }
    }

    // Column widths in characters, as stored (1/256 of a digit, cell padding included).
    std::map<int, int> larguras() const {
        std::map<int, int> larguras;
        // One record covers a range, from the first column at offset 0 to the last at offset 2,
        // both included. It is spread out so that columns can be compared one by one, however the
        // writer grouped them.
        for (const auto& registro : registros_)
            if (registro.type == 0x007D)
                for (int coluna = spreadsheet::test::u16At(registro.data, 0);
                     coluna <= spreadsheet::test::u16At(registro.data, 2); ++coluna)
                    larguras[coluna] = spreadsheet::test::u16At(registro.data, 4);
        return larguras;
    }

    // The display format of the cell at ROW, COLUMN: the code of its XF's number format, empty for
    // "General".
    std::optional<QString> formatoDaCelula(int linha, int coluna) const {
        for (const auto& registro : registros_) {
            // Number, blank and shared-string cells. All three records begin with row, column and
            // XF index, so the same offsets serve for each. A cell stored in another kind of
            // record is not found.
            const bool celula = registro.type == 0x0203 || registro.type == 0x0201 || registro.type == 0x00FD;
            if (celula && spreadsheet::test::u16At(registro.data, 0) == linha &&
                spreadsheet::test::u16At(registro.data, 2) == coluna) {
                // The path goes from the cell to its XF, and from there to the format number and
                // its code. Both lookups use at(), so a number without a FORMAT record throws
                // instead of passing as "General".
                const int formato = formatoDoXf_.at(spreadsheet::test::u16At(registro.data, 4));
                return formato == 0 ? QString() : formatos_.at(formato);
            }
        }
        // No such cell, as opposed to the empty text for a cell in "General". The callers keep the
        // two apart with value_or("none").
        return std::nullopt;
    }

private:
    std::vector<spreadsheet::test::BiffRecord> registros_;
    // Format code by format number, for the formats the workbook defines itself.
    std::map<int, QString> formatos_;
    // Format number by XF index; the position in the vector is the index.
    std::vector<int> formatoDoXf_;
};

void verificaLarguras(const QString& caminho, const std::vector<ColunaEsperada>& colunas) {
    // Comparing whole maps also catches a column without a stored width and a width stored for a
    // column too many.
    std::map<int, int> esperadas;
    // Stored widths include 5/7 of a digit of padding and count in 1/256 of a digit: a width of 12
    // gives (12 + 5/7) * 256 = 3254.86, rounded to 3255.
    for (std::size_t coluna = 0; coluna < colunas.size(); ++coluna)
        esperadas[int(coluna)] = int(std::lround((colunas[coluna].largura + 5.0 / 7.0) * 256));
    EXPECT_EQ(Registros(caminho).larguras(), esperadas);
}

void verificaTipos(const FreeXlFile& planilha, unsigned linha, const std::vector<ColunaEsperada>& colunas) {
    // Call it with a row whose date is set: the date column must hold a real date, while an empty
    // text may be a null cell and a number must be present even when it is zero. Row 0 is the
    // header.
    for (std::size_t coluna = 0; coluna < colunas.size(); ++coluna) {
        const auto celula = planilha.cell(linha, static_cast<unsigned short>(coluna));
        switch (colunas[coluna].tipo) {
        case T:
            EXPECT_TRUE(celula.type == FREEXL_CELL_SST_TEXT || celula.type == FREEXL_CELL_NULL)
                << colunas[coluna].titulo << " " << celula.type;
            break;
        case N:
            EXPECT_TRUE(celula.isNumber()) << colunas[coluna].titulo << " " << celula.type;
            break;
        case Tipo::Data:
            EXPECT_EQ(celula.type, FREEXL_CELL_DATE) << colunas[coluna].titulo;
            break;
        }
    }
}

class VisilogTest : public RemessaTest {
protected:
    void prepareDatabase() override {
        RemessaTest::prepareDatabase();
        // The base class has just stored layout 3; this replaces the row and reloads empresa_, so
        // that ctx() hands out layout 2.
        defineParametros(2, pastaRemessa());
        // The save does not create a missing folder, as the failure test below shows, so it has to
        // exist beforehand.
        ASSERT_TRUE(QDir().mkpath(pastaRemessa()));
    }

    QString caminho(const QString& nome) const { return QDir(pastaRemessa()).filePath(nome); }

    // Answers are queued, so this must come before the call that asks the question.
    void responde(ui::Button resposta) { usuario_.answers.push_back(resposta); }
};

TEST_P(VisilogTest, OrdersSheet) {
    const auto nome = GeraArquivoRemessaEm(ctx(), pedidos(), momento);
    ASSERT_EQ(nome, QString("PED13122026_143005.xls"));
    EXPECT_TRUE(usuario_.shown().empty());
    EXPECT_EQ(progresso_.rotulos, (QStringList{"...", "Gerando Arquivo PED13122026_143005.xls..."}));
    EXPECT_EQ(progresso_.maximo, 4);
    // The first 0 is recorded by start() itself; the others are the zero-based positions of the
    // four orders, so the last is 3 although the maximum is 4.
    EXPECT_EQ(progresso_.posicoes, (std::vector<int>{0, 0, 1, 2, 3}));

    FreeXlFile planilha(caminho(*nome));
    ASSERT_EQ(planilha.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(planilha.sheetName(0), "Pedidos_xls");
    // freexl reads cells from the active sheet, so one must be selected before texts() and cell().
    planilha.selectSheet(0);
    const auto& c = colunasPedidos;
    // Row 0 is the header, so the orders follow as rows 1 to 4 in the order in which they were
    // added.
    const Linhas esperadas{
        titulos(c),
        zeros(c, linha(c, {{0, "500123"},
                           {1, "1001"},
                           {2, "Açougue São João"},
                           {4, "2026-12-20"},
                           {5, "12.5"},
                           {6, "3"},
                           {7, "1234.5"},
                           {8, "15"},
                           {11, "Rua das Flores"},
                           {12, "123"},
                           {13, "Centro"},
                           {14, "São Paulo"},
                           {15, "SP"},
                           {16, "01234000"}})),
        zeros(c, linha(c, {{0, "500124"},
                           {1, "2002"},
                           {2, "Mercado Ωmega"},
                           {5, "-2.5"},
                           {6, "10"},
                           {7, "0.125"},
                           {11, "Av. Brasil"},
                           {14, "Curitiba"},
                           {15, "PR"},
                           {16, "80000000"}})),
        zeros(c, linha(c, {{0, "7"}, {1, "1001"}, {4, "2027-01-05"}})),
        {"8",   "c2",  "n3",  "r4",  "2027-02-28", "6",   "7",   "8",  "9",  "10",  "11",  "e12",
         "n13", "b14", "c15", "u16", "p17",        "c18", "r19", "20", "21", "o22", "t23", "t24"},
    };
    EXPECT_EQ(planilha.texts(), esperadas);
    // Row 4 is the order with every column filled, so no text cell there gets by as a mere null.
    verificaTipos(planilha, 4, c);
    // Row 2 is the order without a date: the cell is really empty, not a date made from zero.
    EXPECT_EQ(planilha.cell(2, 4).type, FREEXL_CELL_NULL);

    // Texts that read like numbers stay texts.
    EXPECT_EQ(planilha.cell(1, 16).type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(planilha.cell(1, 0).type, FREEXL_CELL_SST_TEXT);

    verificaLarguras(caminho(*nome), c);
    const Registros registros(caminho(*nome));
    // Rows 1 and 3 are two of the orders with a date; freexl only tells that the cell is a date,
    // not how it is displayed.
    EXPECT_EQ(registros.formatoDaCelula(1, 4), QString("dd/mm/yyyy"));
    EXPECT_EQ(registros.formatoDaCelula(3, 4), QString("dd/mm/yyyy"));
    // Without a date the cell keeps the default format; numbers have it too.
    EXPECT_EQ(registros.formatoDaCelula(2, 4).value_or("none"), QString());
    EXPECT_EQ(registros.formatoDaCelula(1, 5).value_or("none"), QString());
}

TEST_P(VisilogTest, CustomersSheet) {
    const auto nome = GeraArquivoRemessaEm(ctx(), clientes(), momento);
    ASSERT_EQ(nome, QString("CLI13122026_143005.xls"));
    EXPECT_EQ(progresso_.rotulos, (QStringList{"...", "Gerando Arquivo CLI13122026_143005.xls..."}));
    // Two customers, hence 2; the header row is not counted.
    EXPECT_EQ(progresso_.maximo, 2);

    FreeXlFile planilha(caminho(*nome));
    ASSERT_EQ(planilha.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    EXPECT_EQ(planilha.sheetName(0), "Clientes_xls");
    planilha.selectSheet(0);
    const auto& c = colunasClientes;
    // zeros() fills the coordinates, windows and service time of the first customer, including
    // both transport coordinates. The second row is written out in full because it has a value in
    // each column.
    const Linhas esperadas{
        titulos(c),
        zeros(c, linha(c, {{0, "I"},
                           {1, "1001"},
                           {2, "Açougue São João Ltda"},
                           {3, "Rua das Flores"},
                           {4, "123"},
                           {6, "Centro"},
                           {7, "São Paulo"},
                           {8, "SP"},
                           {9, "01234000"},
                           {23, "4"},
                           {24, "Capital"}})),
        {"A",   "2002", "Mercado Ωmega", "e4",  "n5",  "r6",  "b7",  "c8",  "u9",  "p10", "i11", "c12",
         "13",  "14",   "t15",           "r16", "17",  "18",  "19",  "s20", "s21", "s22", "s23", "g24",
         "g25", "o26",  "e27",           "n28", "p29", "b30", "c31", "u32", "c33", "n34", "35",  "36"},
    };
    EXPECT_EQ(planilha.texts(), esperadas);
    // Row 2 is the customer with every column filled.
    verificaTipos(planilha, 2, c);
    verificaLarguras(caminho(*nome), c);
}

TEST_P(VisilogTest, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    ASSERT_EQ(GeraArquivoRemessaEm(ctx(), clientes(), momento), QString("CLI13122026_143005.xls"));
    const QString arquivo = caminho("CLI13122026_143005.xls");
    // Kept to show further down that a refusal leaves the file unchanged byte for byte.
    const QByteArray primeiro = conteudo(arquivo);
    // Different content under the same moment, hence the same file name: that is what raises the
    // question.
    ListaClientesRastreador outro;
    outro.adiciona("3003", {}).FCNPJ = "3003";

    const QString pergunta = "O Arquivo informado já existe. \r\nDeseja sobrescrever o arquivo existente?";
    responde(ui::Button::No);
    // A refusal gives no name, the same result as a failed save; here the question is the only
    // message.
    EXPECT_EQ(GeraArquivoRemessaEm(ctx(), outro, momento), std::nullopt);
    ASSERT_EQ(usuario_.shown().size(), 1u);
    EXPECT_EQ(usuario_.shown()[0].kind, "warning");
    EXPECT_EQ(usuario_.shown()[0].text.toStdString(), pergunta.toStdString());
    EXPECT_EQ(usuario_.shown()[0].buttons, int(ui::Button::Yes) | int(ui::Button::No));
    EXPECT_EQ(conteudo(arquivo), primeiro);

    // Without this the first question would still be counted below.
    usuario_.clear();
    responde(ui::Button::Yes);
    EXPECT_EQ(GeraArquivoRemessaEm(ctx(), outro, momento), QString("CLI13122026_143005.xls"));
    ASSERT_EQ(usuario_.shown().size(), 1u);
    EXPECT_EQ(usuario_.shown()[0].text.toStdString(), pergunta.toStdString());
    FreeXlFile planilha(arquivo);
    planilha.selectSheet(0);
    // Header and one customer. The earlier file had three rows, so it was replaced as a whole and
    // not written over in part.
    ASSERT_EQ(planilha.rows(), 2u);
    EXPECT_EQ(planilha.cell(1, 1).text, "3003");
    // Replacing leaves neither a numbered copy nor a temporary file behind.
    EXPECT_EQ(QDir(pastaRemessa()).entryList(QDir::Files), QStringList{"CLI13122026_143005.xls"});
}

TEST_P(VisilogTest, SaveFailureIsToldAndNoNameIsGiven) {
    // The function prepara sets up what a case needs on disk and in the queue of answers; it runs
    // after the messages are cleared and the folder is configured.
    struct Caso {
        const char* descricao;
        QString pasta;
        std::function<void()> prepara;
    };
    // Only named here and not created: this is the folder that is missing in the first case.
    const QString falta = QDir(pastaRemessa()).filePath("falta");
    const Caso casos[] = {
        {"folder missing", falta, [] {}},
        {"a folder holds the file's name", pastaRemessa(),
         [&] {
             // A folder under the target name counts as something that exists, so the overwrite
             // question has to be answered with Yes for the save itself to be tried and to fail.
             ASSERT_TRUE(QDir().mkpath(caminho("PED13122026_143005.xls")));
             responde(ui::Button::Yes);
         }},
    };
    for (const auto& caso : casos) {
        usuario_.clear();
        defineParametros(2, caso.pasta);
        caso.prepara();
        const QString arquivo = QDir(caso.pasta).filePath("PED13122026_143005.xls");
        EXPECT_EQ(GeraArquivoRemessaEm(ctx(), pedidos(), momento), std::nullopt) << caso.descricao;
        // Stops before back() is called on an empty list.
        ASSERT_FALSE(usuario_.shown().empty()) << caso.descricao;
        // The last message is the one that counts, since the overwrite question may stand before
        // it.
        EXPECT_EQ(usuario_.shown().back().kind, "warning");
        EXPECT_EQ(usuario_.shown().back().text, "Erro ao Salvar o arquivo no caminho " + arquivo)
            << caso.descricao;
        // Asks for a file and not for mere existence, because in the second case the folder of
        // that name is still there.
        EXPECT_FALSE(QFileInfo(arquivo).isFile()) << caso.descricao;
    }
    // The failed save did not create the missing folder either.
    EXPECT_FALSE(QFileInfo::exists(falta));
}

TEST_P(VisilogTest, NamesFollowTheServerClock) {
    // The generators read the clock themselves in this overload, so the moment is unknown. Taking
    // the server's time before and after gives the limits within which it must lie.
    const QDateTime antes = session::DataHoraServidor();
    const auto pedidosGerados = GeraArquivoRemessa(ctx(), pedidos());
    const auto clientesGerados = GeraArquivoRemessa(ctx(), clientes());
    const QDateTime depois = session::DataHoraServidor();
    // Both results are dereferenced below, so a missing name has to end the test here.
    ASSERT_TRUE(pedidosGerados && clientesGerados);
    QStringList possiveis;
    // Names carry whole seconds, so the start is cut to one. From 14:30:05.900 to 14:30:06.100,
    // steps starting at .900 would reach 06.900, past the end, and miss the name for 14:30:06;
    // starting at 05.000 they give both 05 and 06.
    for (QDateTime instante = antes.addMSecs(-antes.time().msec()); instante <= depois;
         instante = instante.addSecs(1))
        possiveis << NomeArquivoRemessa("PED", instante, ".xls")
                  << NomeArquivoRemessa("CLI", instante, ".xls");
    EXPECT_TRUE(possiveis.contains(*pedidosGerados)) << pedidosGerados->toStdString();
    EXPECT_TRUE(possiveis.contains(*clientesGerados)) << clientesGerados->toStdString();
    FreeXlFile planilha(caminho(*pedidosGerados));
    EXPECT_EQ(planilha.sheetName(0), "Pedidos_xls");
}

INSTANTIATE_ENGINE_TEST_SUITE_P(VisilogTest);

} // namespace

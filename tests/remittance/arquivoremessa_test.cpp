// The rules every remittance writer shares: folders, dated names with "_N", the text files'
// bytes, progress, and what an error does to the sending.
#include "operations/errors.h"
#include "remessafixture.h"
#include "remittance/arquivoremessa.h"
#include "session/sessionutils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace remessa;
using namespace remessateste;

namespace {

// Builds the expected file contents as raw bytes, so comparisons see line ends and single
// code-page bytes. The text stops at its first NUL, which none of the cases contain.
QByteArray bytes(const char* texto) {
    return QByteArray(texto);
}

TEST(NomeArquivo, DatedNamesTakeTheFirstFreeNumber) {
    QTemporaryDir pasta;
    const QDate dia(2026, 12, 13);
    const QString primeiro = NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia);
    EXPECT_EQ(primeiro, pasta.filePath("REMESSA_PEDIDO-13-12-2026.txt"));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. Existing is enough to take the name; the contents play no part.
    QFile(primeiro).open(QIODevice::WriteOnly);
    const QString segundo = NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia);
    EXPECT_EQ(segundo, pasta.filePath("REMESSA_PEDIDO-13-12-2026_1.txt"));
    QFile(segundo).open(QIODevice::WriteOnly);
    EXPECT_EQ(NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia),
              pasta.filePath("REMESSA_PEDIDO-13-12-2026_2.txt"));
    // A gap is filled, another prefix or extension counts on its own.
    QFile::remove(primeiro);
    // The plain name is free again while _1 still exists, so the search has to begin at the name
    // without a number and not continue after the highest one.
    EXPECT_EQ(NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia), primeiro);
    EXPECT_EQ(NomeArquivoDatado(pasta.path(), "Produto", dia), pasta.filePath("Produto-13-12-2026.txt"));
    QFile(pasta.filePath("PED13122026_143005.xls")).open(QIODevice::WriteOnly);
    EXPECT_EQ(NomeLivre(pasta.path(), "PED13122026_143005", ".xls"),
              pasta.filePath("PED13122026_143005_1.xls"));
    // The .xls of the same stem does not take the .txt name, and a slash already ending the folder
    // must not be doubled in the result.
    EXPECT_EQ(NomeLivre(pasta.path() + "/", "PED13122026_143005", ".txt"),
              pasta.filePath("PED13122026_143005.txt"));
}

// Under a publication the files are written at hidden names and appear together, in the order
// they were created; the names a publication holds are taken for the next file of the folder.
TEST(PublicacaoArquivosTest, FilesAppearTogetherWhenPublished) {
    QTemporaryDir pasta;
    const QDate dia(2026, 12, 13);
    PublicacaoArquivos publicacao;
    // The object registers itself on construction. The ArquivoTexto objects below are never handed
    // it, so they find it through atual().
    EXPECT_EQ(PublicacaoArquivos::atual(), &publicacao);
    const QString clientes = NomeArquivoDatado(pasta.path(), "REMESSA_CLIENTE", dia);
    // The temporary is closed at the end of this statement, yet its file stays hidden until
    // publica().
    ArquivoTexto(clientes, Estacao{}).escreveLinha("c");
    const QString pedidos = NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia);
    {
        ArquivoTexto arquivo(pedidos, Estacao{});
        arquivo.escreveLinha("p");
        // Nothing called REMESSA_PEDIDO-13-12-2026.txt is in the folder yet, so looking at the
        // disk alone would give that name out twice. The answer _1 shows that names held by the
        // publication are counted as well.
        EXPECT_EQ(NomeArquivoDatado(pasta.path(), "REMESSA_PEDIDO", dia),
                  pasta.filePath("REMESSA_PEDIDO-13-12-2026_1.txt"));
    }
    // A listing without QDir::Hidden leaves out names starting with a dot, so both the temporary
    // files and the lock are missing from it.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files), QStringList());
    // The inner block has ended, so the line is flushed. The temporary name is the final one with
    // a dot before it and .parcial after it.
    EXPECT_EQ(conteudo(pasta.filePath(".REMESSA_PEDIDO-13-12-2026.txt.parcial")), bytes("p\r\n"));
    publicacao.publica();
    EXPECT_EQ(publicacao.publicados(), (QStringList{clientes, pedidos}));
    EXPECT_EQ(conteudo(pedidos), bytes("p\r\n"));
    EXPECT_EQ(QDir(pasta.path()).entryList({"*.parcial"}, QDir::Files | QDir::Hidden), QStringList());
    // The lock file outlasts publica(); here the publication object is still alive.
    EXPECT_TRUE(QFileInfo::exists(pasta.filePath(".roteirizacao-remessa.lock")));
}

// A name held by a folder or a link is refused rather than written through or renamed onto; the
// temporary files a killed run left are removed when the folder is taken; without a publication a
// file is written in place.
TEST(PublicacaoArquivosTest, NamesThatCannotBeTakenAndLeftovers) {
    QTemporaryDir pasta;
    QDir().mkpath(pasta.filePath("pasta.txt"));
    // The target does not exist, so QFileInfo::exists() is false for this link. A plain existence
    // check would take the name for a free one.
    QFile::link(pasta.filePath("falta/x.txt"), pasta.filePath("atalho.txt"));
    QFile(pasta.filePath(".velho.txt.parcial")).open(QIODevice::WriteOnly);
    {
        // The block is there for its end: publica() is not called, so novo.txt gets its final name
        // when the object is destroyed.
        PublicacaoArquivos publicacao;
        for (const char* nome : {"pasta.txt", "atalho.txt"})
            EXPECT_THROW(ArquivoTexto(pasta.filePath(nome), Estacao{}), ops::OperationError) << nome;
        ArquivoTexto(pasta.filePath("novo.txt"), Estacao{}).escreveLinha("n");
        EXPECT_FALSE(QFileInfo::exists(pasta.filePath(".velho.txt.parcial")));
    }
    EXPECT_EQ(PublicacaoArquivos::atual(), nullptr);
    EXPECT_EQ(conteudo(pasta.filePath("novo.txt")), bytes("n\r\n")); // published as it ended
    ArquivoTexto(pasta.filePath("direto.txt"), Estacao{}).escreveLinha("d");
    EXPECT_EQ(conteudo(pasta.filePath("direto.txt")), bytes("d\r\n"));
}

TEST(NomeArquivo, FolderCreatedWithItsParents) {
    QTemporaryDir raiz;
    const QString pasta = raiz.filePath("a/b/c");
    CriaPasta(pasta);
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    CriaPasta(pasta); // already there
    QFile(raiz.filePath("arquivo")).open(QIODevice::WriteOnly);
    // A regular file stands where a parent folder is needed, so the path cannot be made and the
    // failure has to come out as an exception.
    EXPECT_THROW(CriaPasta(raiz.filePath("arquivo/sub")), ops::OperationError);
}

TEST(ArquivoTextoTest, LinesInTheCodePageEndedWithCrLf) {
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath("x.txt");
    {
        // The old text is 32 bytes and the new one 13, so a file opened without truncation would
        // keep a tail of the old text. The block closes it before the writer opens the same path.
        QFile antigo(caminho);
        antigo.open(QIODevice::WriteOnly);
        antigo.write("conteudo antigo que sera apagado");
    }
    ArquivoTexto arquivo(caminho, Estacao{});
    arquivo.escreveLinha("Ação");
    arquivo.escreve("10");
    arquivo.escreve("€ Ł");
    arquivo.terminaLinha();
    arquivo.fecha();
    // With the default Estacao each accented letter is one byte and the euro sign is 0x80, as in
    // Windows-1252. Ł has no place there and becomes a question mark. escreve() adds no line end,
    // so "10" and "€ Ł" share a line until terminaLinha().
    EXPECT_EQ(conteudo(caminho), bytes("A\xE7\xE3o\r\n10\x80 ?\r\n"));
    EXPECT_THROW(arquivo.escreve("depois"), ops::OperationError);
}

TEST(ArquivoTextoTest, FileThatCannotBeCreated) {
    QTemporaryDir pasta;
    // The writer does not create a missing parent folder; that is left to CriaPasta.
    EXPECT_THROW(ArquivoTexto(pasta.filePath("falta/x.txt")), ops::OperationError);
}

TEST(Configuracao, WorkstationFromTheSettingsFile) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath("roteirizacao.conf");
    const QByteArray anterior = qgetenv("ROTEIRIZACAO_CONFIG");
    qputenv("ROTEIRIZACAO_CONFIG", arquivo.toLocal8Bit());
    struct Case {
        const char* texto;
        Estacao esperada;
    };
    Estacao us;
    us.codePage = "iso-8859-1";
    us.separadorDecimal = ".";
    us.separadorMilhar = ",";
    us.formatoHoraLonga = "HH:mm:ss";
    // A key that is present but empty replaces the default with no separator, whereas an empty
    // file leaves every default in place.
    Estacao semGrupo;
    semGrupo.separadorMilhar = "";
    const Case casos[] = {
        {"", Estacao{}},
        {"[workstation]\ncode_page=iso-8859-1\ndecimal_separator=.\ngrouping_separator=,\n"
         "long_time_format=HH:mm:ss\n",
         us},
        {"[workstation]\ncode_page=iso-8859-1\ndecimal_separator=\".\"\ngrouping_separator=\",\"\n"
         "long_time_format=HH:mm:ss\n",
         us},
        {"[workstation]\ngrouping_separator=\n", semGrupo},
    };
    for (const Case& caso : casos) {
        QFile file(arquivo);
        // Each case rewrites the same path and closes it before the settings are read, so
        // fromSettings() must read the file anew on each call and not keep an earlier result.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(caso.texto);
        file.close();
        const Estacao lida = Estacao::fromSettings();
        EXPECT_EQ(lida.codePage, caso.esperada.codePage) << caso.texto;
        EXPECT_EQ(lida.separadorDecimal, caso.esperada.separadorDecimal) << caso.texto;
        EXPECT_EQ(lida.separadorMilhar, caso.esperada.separadorMilhar) << caso.texto;
        EXPECT_EQ(lida.formatoHoraLonga, caso.esperada.formatoHoraLonga) << caso.texto;
    }
    qputenv("ROTEIRIZACAO_CONFIG", anterior);
}

// ---------------------------------------------------------------------------------------------

const QString textoErro = QStringLiteral("Não foi possível gerar o arquivo de remessa para clientes! \r"
                                         "Ocorreu o seguinte erro: ");

class ExecucaoEscritorTest : public RemessaTest {};

TEST_P(ExecucaoEscritorTest, NormalRunReportsTheFileAndItsProgress) {
    ExecucaoEscritor execucao(ctx(), textoErro);
    const QString caminho = execucao.executa([&](ExecucaoEscritor& e) {
        // The sub folder is not made by the test: criaArquivo is expected to create it before
        // naming the file.
        ArquivoTexto& arquivo = e.criaArquivo(pastaRemessa() + "/sub", "REMESSA_CLIENTE");
        e.iniciaProgresso(2, arquivo.caminho());
        for (int linha = 0; linha < 2; ++linha) {
            e.posicao(linha);
            arquivo.escreveLinha(QString::number(linha));
        }
    });
    const QString esperado =
        QDir(pastaRemessa() + "/sub")
            .filePath("REMESSA_CLIENTE-" + session::DataHoraServidor().date().toString("dd-MM-yyyy") +
                      ".txt");
    EXPECT_EQ(caminho, esperado);
    EXPECT_EQ(conteudo(caminho), bytes("0\r\n1\r\n"));
    EXPECT_EQ(progresso_.rotulos, QStringList({"...", "Gerando arquivo " + esperado + "..."}));
    EXPECT_EQ(progresso_.maximo, 2);
    // The loop reports 0 and 1; the first 0 comes from before it, when the progress is set up.
    EXPECT_EQ(progresso_.posicoes, (std::vector<int>{0, 0, 1}));
    // A normal run shows nothing by itself, so any message of success is up to the caller.
    EXPECT_TRUE(usuario_.shown().empty());
}

TEST_P(ExecucaoEscritorTest, ErrorAfterTheFileExistedIsShownAndTheSendingGoesOn) {
    ExecucaoEscritor execucao(ctx(), textoErro);
    QString criado;
    const QString caminho = execucao.executa([&](ExecucaoEscritor& e) {
        ArquivoTexto& arquivo = e.criaArquivo(pastaRemessa(), "REMESSA_CLIENTE");
        criado = arquivo.caminho();
        arquivo.escreveLinha("primeira");
        // Left without a line end on purpose: the check below shows that what was written before
        // the error is kept as it stands, with nothing added to finish the line.
        arquivo.escreve("meia");
        dbengine::Query(db(), "SELECT * FROM VORTA.TABELA_QUE_NAO_EXISTE").open();
    });
    // executa() swallows the error once a file exists and still returns its path, so the caller
    // goes on as after a normal run.
    EXPECT_EQ(caminho, criado);
    EXPECT_EQ(conteudo(caminho), bytes("primeira\r\nmeia"));
    const QStringList erros = usuario_.texts("error");
    ASSERT_EQ(erros.size(), 1);
    EXPECT_TRUE(erros[0].startsWith(textoErro)) << erros[0].toStdString();
    // Longer than the fixed text means that the cause was appended. Its wording depends on the
    // engine, so it is not compared.
    EXPECT_GT(erros[0].size(), textoErro.size());
}

TEST_P(ExecucaoEscritorTest, ErrorBeforeAnyFileStopsTheSendingAfterItsMessage) {
    QFile(pasta_.filePath("ocupado")).open(QIODevice::WriteOnly);
    struct Case {
        const char* nome;
        std::function<void(ExecucaoEscritor&)> trabalho;
    };
    const Case casos[] = {
        {"folder not creatable",
         [&](ExecucaoEscritor& e) { e.criaArquivo(pasta_.filePath("ocupado/x"), "P"); }},
        {"query failing",
         [&](ExecucaoEscritor&) {
             dbengine::Query(db(), "SELECT * FROM VORTA.TABELA_QUE_NAO_EXISTE").open();
         }},
    };
    for (const Case& caso : casos) {
        usuario_.clear();
        // A fresh object for each case, since whether a file was already created decides between
        // going on and throwing EnvioInterrompido.
        ExecucaoEscritor execucao(ctx(), textoErro);
        EXPECT_THROW(execucao.executa(caso.trabalho), EnvioInterrompido) << caso.nome;
        const QStringList erros = usuario_.texts("error");
        // The message is shown before the exception leaves executa(), and just once; a caller that
        // catches EnvioInterrompido need not show it again.
        ASSERT_EQ(erros.size(), 1) << caso.nome;
        EXPECT_TRUE(erros[0].startsWith(textoErro)) << caso.nome;
    }
    EXPECT_FALSE(QFileInfo::exists(pasta_.filePath("ocupado/x")));
}

TEST_P(ExecucaoEscritorTest, SecondFileOfARunAndTheReportedPath) {
    ExecucaoEscritor execucao(ctx(), textoErro);
    const QString caminho = execucao.executa([&](ExecucaoEscritor& e) {
        e.criaArquivo(pastaRemessa(), "Pedido").escreveLinha("1;2");
        ArquivoTexto& produtos = e.criaArquivo(pastaRemessa(), "Produto");
        produtos.escreveLinha("1;A;1");
        throw ops::OperationError("disco cheio");
    });
    // The error came while Produto was being written, but the path given back is that of the first
    // file created.
    EXPECT_TRUE(QFileInfo(caminho).fileName().startsWith("Pedido-"));
    EXPECT_EQ(usuario_.texts("error"), QStringList{textoErro + "disco cheio"});
}

// TEST_P bodies run only once their suite is instantiated; this gives them their engine
// parameters.
INSTANTIATE_ENGINE_TEST_SUITE_P(ExecucaoEscritorTest);

} // namespace

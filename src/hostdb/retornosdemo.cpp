/*
 * Builds sample return files of three route planners, Pathfind, Roadnet and Visilog, from orders
 * and vehicles in the database. gravaRetornosDemo drives it: it picks one company per layout,
 * selects orders that can be routed, spreads them over plates, formats the routes and records the
 * orders as sent. File contents stay in memory until each company has succeeded; then they are
 * written, and the transaction is committed last. The formatters take plain route lists and need
 * no database. They throw std::invalid_argument for a value the format cannot hold, while trouble
 * with the encoder or the disk is a std::runtime_error.
 */
#include "retornosdemo.h"

#include "dbengine/database.h"
#include "dbengine/query.h"

#include <QDir>
#include <QSaveFile>
#include <QSet>
#include <QStringEncoder>
#include <algorithm>
#include <functional>
#include <stdexcept>

namespace hostdb {

namespace {

[[noreturn]] void recusa(const QString& texto) {
    throw std::invalid_argument(texto.toStdString());
}

// The text formats have one record per line, so a line break inside a value would split a record
// in two.
void semQuebraDeLinha(const QString& valor, const char* campo) {
    if (valor.contains(u'\r') || valor.contains(u'\n'))
        recusa(QStringLiteral("%1 holds a line break: %2").arg(QLatin1String(campo), valor));
}

// One fixed-width record, blank-filled; positions are 1-based and inclusive.
class Registro {
public:
    // Starts with blanks over the whole width, so positions that no field writes come out as
    // spaces.
    explicit Registro(int tamanho)
        : linha_(tamanho, u' ') {}

    // Overwrites exactly as many characters as the value has, so the record keeps its length and a
    // short value stays left-aligned before blanks. Positions 8-15 hold 15 - 8 + 1 = 8 characters
    // and start at index 7. A longer value is refused instead of cut, since it would run into the
    // next field. The caller must keep fim within the record's width.
    void texto(int inicio, int fim, const QString& valor, const char* campo) {
        semQuebraDeLinha(valor, campo);
        if (valor.size() > fim - inicio + 1)
            recusa(QStringLiteral("%1 \"%2\" does not fit in positions %3-%4")
                       .arg(QLatin1String(campo), valor)
                       .arg(inicio)
                       .arg(fim));
        linha_.replace(inicio - 1, valor.size(), valor);
    }

    // Zero-filled on the left.
    void inteiro(int inicio, int fim, qint64 valor, const char* campo) {
        if (valor < 0)
            recusa(QStringLiteral("%1 is negative: %2").arg(QLatin1String(campo)).arg(valor));
        // rightJustified pads but does not cut, so a number that is too long reaches texto and is
        // refused there. In positions 17-19, 7 becomes "007" and 1000 is an error.
        texto(inicio, fim, QString::number(valor).rightJustified(fim - inicio + 1, u'0'), campo);
    }

    // Two decimals after a point, zero-filled on the left.
    void decimal(int inicio, int fim, double valor, const char* campo) {
        // Written as a negated comparison so that NaN is refused too; valor < 0 would let it
        // through.
        if (!(valor >= 0))
            recusa(QStringLiteral("%1 is not a positive number: %2").arg(QLatin1String(campo)).arg(valor));
        // The point counts as a position: 12.5 in positions 76-83 becomes "00012.50", and 18.90 in
        // 84-90 becomes "0018.90".
        texto(inicio, fim, QString::number(valor, 'f', 2).rightJustified(fim - inicio + 1, u'0'), campo);
    }

    const QString& linha() const { return linha_; }

private:
    QString linha_;
};

QByteArray windows1252(const QStringList& linhas) {
    // The encoder is looked up by name, and not every Qt build supplies this one, hence the check
    // before use.
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        throw std::runtime_error("this Qt build has no windows-1252 encoder");
    QByteArray bytes;
    for (const QString& linha : linhas) {
        bytes += encoder.encode(linha);
        // Checked after each line so that the message can quote the line with the character that
        // cannot be encoded, instead of writing a replacement for it.
        if (encoder.hasError())
            recusa(QStringLiteral("a character of \"%1\" does not exist in windows-1252").arg(linha));
        bytes += "\r\n";
    }
    return bytes;
}

// Opens a route. "HEADER" fills six of its seven positions and leaves position 7 blank. Deliveries
// have two positions, so a value above 99 is refused; distribuiEmRotas caps its count for that
// reason.
QString cabecalhoPathfind(const RotaRetorno& rota) {
    Registro registro(90);
    registro.texto(1, 7, QStringLiteral("HEADER"), "record type");
    registro.texto(8, 15, rota.placa, "plate");
    registro.inteiro(25, 26, rota.entregas, "deliveries");
    registro.decimal(76, 83, rota.km, "km");
    registro.decimal(84, 90, rota.pedagio, "toll");
    return registro.linha();
}

// Unlike the other records this one has no fixed width: the path follows the acute accent (one
// byte in windows-1252) and runs to the end of the line.
QString caminhoPathfind(const RotaRetorno& rota) {
    semQuebraDeLinha(rota.caminho, "path");
    return QStringLiteral("POLY") + QChar(0x00B4) + rota.caminho;
}

// Leaves positions 1-7 blank, where the route header has its word, and does not use the route
// code, route id or point of interest of the order. The order number is zero-filled to 15 digits.
QString pedidoClassico(const RotaRetorno& rota, const PedidoRetorno& pedido) {
    Registro registro(58);
    registro.texto(8, 15, rota.placa, "plate");
    registro.inteiro(17, 19, pedido.ordemCarregamento, "loading position");
    registro.inteiro(44, 58, pedido.pedido, "order number");
    return registro.linha();
}

// Moves the plate to positions 35-42 to make room for the route code and id in front, and adds the
// point of interest at the end. Values wider than 9, 25 and 15 characters are refused.
QString pedidoMonitoramento(const RotaRetorno& rota, const PedidoRetorno& pedido) {
    Registro registro(101);
    registro.texto(1, 9, pedido.codigoRota, "route code");
    registro.texto(10, 34, pedido.idRota, "route id");
    registro.texto(35, 42, rota.placa, "plate");
    registro.inteiro(44, 46, pedido.ordemCarregamento, "loading position");
    registro.inteiro(71, 85, pedido.pedido, "order number");
    registro.texto(87, 101, pedido.pontoInteresse, "point of interest");
    return registro.linha();
}

using RegistroPedido = std::function<QString(const RotaRetorno&, const PedidoRetorno&)>;

// Writes the header, then the path if there is one, then the orders, route after route. The two
// Pathfind variants share this order and differ just in the function that formats an order.
QByteArray pathfind(const std::vector<RotaRetorno>& rotas, const RegistroPedido& registroPedido) {
    QStringList linhas;
    for (const RotaRetorno& rota : rotas) {
        linhas << cabecalhoPathfind(rota);
        if (!rota.caminho.isEmpty())
            linhas << caminhoPathfind(rota);
        for (const PedidoRetorno& pedido : rota.pedidos)
            linhas << registroPedido(rota, pedido);
    }
    return windows1252(linhas);
}

// The format has no quoting, so a semicolon in a value would shift the columns after it; such a
// value is refused.
QString campoRoadnet(const QString& valor, const char* campo) {
    semQuebraDeLinha(valor, campo);
    if (valor.contains(u';'))
        recusa(QStringLiteral("%1 holds the separator: %2").arg(QLatin1String(campo), valor));
    return valor;
}

// The transaction of the caller, or one of its own that is rolled back unless committed.
class Transacao {
public:
    // Remembers whether the transaction is its own before starting one. With a caller's
    // transaction open, both commit and the destructor do nothing.
    explicit Transacao(dbengine::Database& database)
        : database_(database)
        , propria_(!database.inTransaction()) {
        if (propria_)
            database_.startTransaction();
    }
    ~Transacao() {
        // After a successful commit no transaction is open, so the destructor of a finished run
        // does not roll back. An exception must not leave a destructor, least of all during
        // unwinding.
        if (propria_ && database_.inTransaction()) {
            try {
                database_.rollback();
            } catch (...) { // the error that brought us here is the one to report
            }
        }
    }
    // A copy would end the same transaction a second time.
    Transacao(const Transacao&) = delete;
    Transacao& operator=(const Transacao&) = delete;

    void commit() {
        if (propria_)
            database_.commit();
    }

private:
    dbengine::Database& database_;
    const bool propria_;
};

// The demo's routes: a few, of a few orders each.
constexpr int rotasDemo = 3;
// The limit per company. Fifteen orders over three routes give five each; with fewer orders the
// routes shrink.
constexpr int pedidosDemo = 15;
constexpr double pedagioDemo = 18.90;
// A drawn path as the planner sends it (an encoded polyline).
const QString caminhoDemo = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");

struct EmpresaRetorno {
    int codigo = 0;
    int layout = 0;
    bool monitoramento = false;
    QString pastaRemessa;
};

// Returns at most one company per layout, the one with the lowest code, in the order 3, 5, 2. A
// layout that no company uses is left out, so the result may be empty.
std::vector<EmpresaRetorno> empresasComRetorno(dbengine::Database& database) {
    const dbengine::DataSet linhas =
        dbengine::Query(database,
                        "SELECT CODIGO_EMPRESA, LAYOUT_EXPORTACAO_DADOS, UTILIZA_MONITORAMENTO_VIAGEM,"
                        " LAYOUT_INTEGRACAO, CAMINHO_GRAVACAO_ARQUIVO_EXP FROM VORTA_VEN.PARAMETROS"
                        " WHERE LAYOUT_EXPORTACAO_DADOS IN (2, 3, 5) ORDER BY CODIGO_EMPRESA")
            .open();
    std::vector<EmpresaRetorno> empresas;
    for (const int layout : {3, 5, 2}) {
        for (int linha = 0; linha < linhas.rowCount(); ++linha) {
            if (linhas.value(linha, 1).toInt() != layout)
                continue;
            // The monitoring variant needs both settings: the monitoring flag at 1 and the
            // integration layout "P". It matters for layout 3 alone; the other branches do not
            // read it.
            empresas.push_back(
                {linhas.value(linha, 0).toInt(), layout,
                 linhas.value(linha, 2).toInt() == 1 && linhas.value(linha, 3).toString() == u"P",
                 linhas.value(linha, 4).toString()});
            // The rows come sorted by company code, so the first match is the lowest code.
            break;
        }
    }
    return empresas;
}

// Records the orders as sent in the remittance file the sending would have written that day.
int registraComoEnviados(dbengine::Database& database, const std::vector<PedidoRoteavel>& pedidos,
                         const EmpresaRetorno& empresa, const QDate& hoje) {
    // The name depends on the layout and the day: for 5 March 2025, layout 3 gives
    // "REMESSA_PEDIDO-05-03-2025.txt" and the others "Pedido-05-03-2025.txt". Without a configured
    // folder the bare name is stored.
    const QString nome =
        (empresa.layout == 3 ? QStringLiteral("REMESSA_PEDIDO-") : QStringLiteral("Pedido-")) +
        hoje.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".txt");
    const QString arquivo = empresa.pastaRemessa.isEmpty() ? nome : QDir(empresa.pastaRemessa).filePath(nome);
    int registrados = 0;
    for (const PedidoRoteavel& pedido : pedidos) {
        // An order already sent has its integration row; a second one would duplicate it. The
        // returned count therefore covers the new rows only.
        if (pedido.enviado)
            continue;
        dbengine::Query(database,
                        "INSERT INTO VORTA_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO,"
                        " SITUACAO_PEDIDO, SITUACAO_INTEGRACAO, NOME_ARQUIVO)"
                        " VALUES (VORTA_VEN.SQ_PEDIDO_INTEGRACAO.NEXTVAL, :PEDIDO, :SITUACAO, 'E', :ARQUIVO)")
            .bind("PEDIDO", pedido.pedido)
            .bind("SITUACAO", pedido.situacao)
            .bind("ARQUIVO", arquivo)
            .exec();
        ++registrados;
    }
    return registrados;
}

void grava(const QString& caminho, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target at commit. If a step fails, an
    // earlier file of the same name stays as it was.
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(bytes) != bytes.size() || !arquivo.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(caminho, arquivo.errorString()).toStdString());
}

// What the Visilog demo shows besides clean routes: one route on a plate no vehicle has (its orders
// are linked all the same) and one order the import refuses (a cancelled order of the company,
// else an order of another company) at the end of the first route.
void visilogComProblemas(dbengine::Database& database, int empresa, std::vector<RotaRetorno>& rotas) {
    // Takes an order away only if the last route keeps at least one. Routes of 5, 5 and 5 orders
    // become 5, 5, 4 and 1.
    if (rotas.back().pedidos.size() > 1) {
        RotaRetorno desconhecida;
        desconhecida.placa = QStringLiteral("SEM-0000");
        desconhecida.pedidos.push_back(rotas.back().pedidos.back());
        // The copied order was last in its old route, but is alone here, so its loading position
        // restarts at 1.
        desconhecida.pedidos.back().ordemCarregamento = 1;
        // Must come before the push_back: afterwards back() would be the new route, and the order
        // would vanish from it instead.
        rotas.back().pedidos.pop_back();
        rotas.push_back(std::move(desconhecida));
    }
    QVariant recusado = dbengine::Query(database, "SELECT MIN(SEQUENCIAL_PEDIDO) FROM VORTA_VEN.PEDIDO"
                                                  " WHERE CODIGO_EMPRESA = :EMPRESA AND SITUACAO IN ('C', 'R')")
                            .bind("EMPRESA", empresa)
                            .scalar();
    // MIN over no rows gives NULL, not an empty result, so isNull tells that the company has no
    // cancelled order and another company's order is tried.
    if (recusado.isNull())
        recusado = dbengine::Query(database, "SELECT MIN(SEQUENCIAL_PEDIDO) FROM VORTA_VEN.PEDIDO"
                                             " WHERE CODIGO_EMPRESA <> :EMPRESA")
                       .bind("EMPRESA", empresa)
                       .scalar();
    if (recusado.isNull())
        return;
    // Taken after the push_back above, which may move the routes in memory and would leave an
    // earlier reference dangling.
    std::vector<PedidoRetorno>& primeira = rotas.front().pedidos;
    // Loading runs against delivery: the first order loaded is the last delivered. Shifting the
    // others up by one and giving the refused order position 1 puts it at the end of the
    // deliveries. In a route of five it becomes delivery 6 - 1 + 1 = 6, and the other five keep
    // the delivery positions they had.
    for (PedidoRetorno& pedido : primeira)
        ++pedido.ordemCarregamento;
    PedidoRetorno pedido;
    pedido.pedido = recusado.toLongLong();
    pedido.ordemCarregamento = 1;
    primeira.push_back(pedido);
}

// The file of one company, in memory; nothing when it has no routable order or no active vehicle.
RetornoDemo retornoDaEmpresa(dbengine::Database& database, const EmpresaRetorno& empresa, const QDate& hoje,
                             const QString& pasta, QByteArray& bytes) {
    const bool pathfindLayout = empresa.layout == 3;
    RetornoDemo retorno;
    retorno.empresa = empresa.codigo;
    retorno.roteirizador = pathfindLayout ? QStringLiteral("Pathfind")
                           : empresa.layout == 2 ? QStringLiteral("Visilog")
                                                 : QStringLiteral("Roadnet");
    // In number order, so that the same orders give the same file whichever of them were sent.
    std::vector<PedidoRoteavel> pedidos = pedidosRoteaveis(database, empresa.codigo, pedidosDemo);
    std::sort(pedidos.begin(), pedidos.end(),
              [](const PedidoRoteavel& a, const PedidoRoteavel& b) { return a.pedido < b.pedido; });
    const QStringList placas = placasAtivas(database, empresa.codigo);
    // Returns with motivo set and arquivo empty; the empty name is what makes gravaRetornosDemo
    // skip the write. distribuiEmRotas would refuse an empty plate list, so that case is caught
    // below as well.
    if (pedidos.empty()) {
        retorno.motivo = QStringLiteral("no order that could be routed now");
        return retorno;
    }
    if (placas.isEmpty()) {
        retorno.motivo = QStringLiteral("no active vehicle");
        return retorno;
    }

    std::vector<RotaRetorno> rotas = distribuiEmRotas(pedidos, placas, rotasDemo);
    if (pathfindLayout) {
        rotas.front().pedagio = pedagioDemo;
        rotas.front().caminho = caminhoDemo;
        // Runs on across the routes. distribuiEmRotas hands the orders out in list order, so the
        // n-th order met here is pedidos[n], which supplies the customer number.
        std::size_t indice = 0;
        for (std::size_t r = 0; r < rotas.size(); ++r)
            for (PedidoRetorno& pedido : rotas[r].pedidos) {
                pedido.codigoRota = QStringLiteral("ROTA%1").arg(r + 1, 3, 10, QLatin1Char('0'));
                pedido.idRota = QStringLiteral("DEMO-%1").arg(hoje.toString(QStringLiteral("yyyyMMdd")));
                // The point of interest has 15 positions and "CLIENTE " takes 8, which leaves room
                // for a customer number of up to seven digits.
                pedido.pontoInteresse = QStringLiteral("CLIENTE %1").arg(pedidos[indice++].cliente);
            }
        bytes = empresa.monitoramento ? retornoPathfindMonitoramento(rotas) : retornoPathfind(rotas);
    } else if (empresa.layout == 2) {
        // Changes the routes before they are formatted, so the route count reported below includes
        // the added route.
        visilogComProblemas(database, empresa.codigo, rotas);
        bytes = tabelaVisilog(rotas, hoje);
    } else {
        // Roadnet's plates come without the hyphen; the import matches them all the same.
        for (RotaRetorno& rota : rotas) {
            rota.placa.remove(u'-');
            rota.data = hoje;
        }
        bytes = retornoRoadnet(rotas);
    }

    const QString modelo = empresa.layout == 2 ? QStringLiteral("rotas_%1_empresa_%2.txt")
                                               : QStringLiteral("retorno_%1_empresa_%2.txt");
    // The company code is padded to two digits: company 3 with Pathfind gives
    // "retorno_pathfind_empresa_03.txt", and with Visilog the name starts with "rotas_".
    retorno.arquivo = QDir(pasta).filePath(
        modelo.arg(retorno.roteirizador.toLower()).arg(empresa.codigo, 2, 10, QLatin1Char('0')));
    retorno.rotas = int(rotas.size());
    // Lists the orders selected for routing. The refused order that Visilog gets on top is neither
    // listed nor recorded as sent.
    for (const PedidoRoteavel& pedido : pedidos)
        retorno.pedidos.push_back(pedido.pedido);
    retorno.registradosComoEnviados = registraComoEnviados(database, pedidos, empresa, hoje);
    return retorno;
}

} // namespace

QByteArray retornoPathfind(const std::vector<RotaRetorno>& rotas) {
    return pathfind(rotas, pedidoClassico);
}

QByteArray retornoPathfindMonitoramento(const std::vector<RotaRetorno>& rotas) {
    return pathfind(rotas, pedidoMonitoramento);
}

// Writes one line per order and repeats the route's data on each. A route without orders leaves no
// line, though its date is still checked. Plate ABC1234 with 36.25 km gives
// "ABC1234;36.25;2;2025-03-05;1001;1" for order 1001 at loading position 2 of route 1.
QByteArray retornoRoadnet(const std::vector<RotaRetorno>& rotas) {
    QStringList linhas;
    for (std::size_t indice = 0; indice < rotas.size(); ++indice) {
        const RotaRetorno& rota = rotas[indice];
        if (!rota.data.isValid())
            recusa(QStringLiteral("route %1 of plate %2 has no date").arg(indice + 1).arg(rota.placa));
        // A route without a number takes its 1-based place in the list.
        const int numero = rota.numero.value_or(int(indice) + 1);
        for (const PedidoRetorno& pedido : rota.pedidos)
            linhas << QStringList{campoRoadnet(rota.placa, "plate"),
                                  QString::number(rota.km, 'f', 2),
                                  QString::number(pedido.ordemCarregamento),
                                  rota.data.toString(QStringLiteral("yyyy-MM-dd")),
                                  QString::number(pedido.pedido),
                                  QString::number(numero)}
                          .join(u';');
    }
    return windows1252(linhas);
}

QByteArray tabelaVisilog(const std::vector<RotaRetorno>& rotas, const QDate& data) {
    // A value never holds the table's separators: "%", tabs and line ends are %-encoded.
    const auto campo = [](QString valor) {
        // The percent sign goes first: replaced last, it would also hit the signs just written and
        // turn "%09" into "%2509".
        return valor.replace(u'%', QLatin1String("%25"))
            .replace(u'\t', QLatin1String("%09"))
            .replace(u'\n', QLatin1String("%0A"))
            .replace(u'\r', QLatin1String("%0D"));
    };
    const QString dia = data.toString(QStringLiteral("dd/MM/yyyy"));
    QStringList linhas{QStringLiteral("# data\tplaca\trota\tpedido\tposicao de entrega\trota do pedido")};
    for (std::size_t indice = 0; indice < rotas.size(); ++indice) {
        const RotaRetorno& rota = rotas[indice];
        // Unnumbered routes count from 101, the first having index 0.
        const QString codigo = QString::number(rota.numero.value_or(100 + int(indice) + 1));
        const QStringList inicio{dia, campo(rota.placa), codigo};
        // A route without orders still gets a line, with the three order columns empty, so that it
        // shows up in the table.
        if (rota.pedidos.empty())
            linhas << (inicio + QStringList{QString(), QString(), QString()}).join(u'\t');
        // Turns loading order into delivery order: of five orders, loading position 1 is delivered
        // fifth and position 5 first. This holds if the positions run from 1 to the number of
        // orders without gaps.
        const qsizetype quantos = qsizetype(rota.pedidos.size());
        for (const PedidoRetorno& pedido : rota.pedidos)
            linhas << (inicio + QStringList{QString::number(pedido.pedido),
                                            QString::number(quantos - pedido.ordemCarregamento + 1), codigo})
                          .join(u'\t');
    }
    // UTF-8 with plain line feeds, unlike the other layouts, which go through windows1252 and end
    // lines with CR LF.
    return (linhas.join(u'\n') + u'\n').toUtf8();
}

std::vector<PedidoRoteavel> pedidosRoteaveis(dbengine::Database& database, int empresa, int quantos) {
    // Accepts closed orders in the state the company's parameters name for routing, not cancelled
    // and not in an existing ROMANEIO. The left join separates two cases: an order with an
    // integration row must be in state 'E', and one without must not be blocked by 'B', where a
    // NULL counts as 'N'. Orders already sent sort first, so a repeated run prefers them to
    // recording new ones; the newest come next, and the order number settles ties so that LIMIT
    // cuts at a fixed place.
    const dbengine::DataSet linhas = dbengine::Query(database, R"(
SELECT P.SEQUENCIAL_PEDIDO, P.CODIGO_CLIENTE, P.SITUACAO,
       CASE WHEN PI.SEQUENCIAL_PEDIDO IS NULL THEN 0 ELSE 1 END AS ENVIADO
FROM VORTA_VEN.PEDIDO P
JOIN VORTA_VEN.PARAMETROS PAR ON PAR.CODIGO_EMPRESA = P.CODIGO_EMPRESA
LEFT JOIN VORTA_VEN.PEDIDO_INTEGRACAO PI ON PI.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO
WHERE P.CODIGO_EMPRESA = :EMPRESA AND P.FECHADO = 1 AND P.SITUACAO = PAR.ROTEIRIZAR_PEDIDOS
  AND P.SITUACAO NOT IN ('C', 'R')
  AND NOT EXISTS (SELECT 1 FROM VORTA_VEN.ROMANEIO R WHERE R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO)
  AND (PI.SITUACAO_INTEGRACAO = 'E'
       OR (PI.SEQUENCIAL_PEDIDO IS NULL AND COALESCE(P.SITUACAO_SINTEGRA, 'N') <> 'B'))
ORDER BY ENVIADO DESC, P.DATA_EMISSAO DESC, P.SEQUENCIAL_PEDIDO DESC
LIMIT :QUANTOS)")
                                         .bind("EMPRESA", empresa)
                                         .bind("QUANTOS", quantos)
                                         .open();
    std::vector<PedidoRoteavel> pedidos;
    pedidos.reserve(std::size_t(linhas.rowCount()));
    for (int linha = 0; linha < linhas.rowCount(); ++linha)
        pedidos.push_back({linhas.value(linha, 0).toLongLong(), linhas.value(linha, 1).toLongLong(),
                           linhas.value(linha, 2).toString(), linhas.value(linha, 3).toInt() == 1});
    return pedidos;
}

QStringList placasAtivas(dbengine::Database& database, int empresa) {
    const dbengine::DataSet linhas =
        dbengine::Query(database,
                        "SELECT NUMERO_PLACA FROM VORTA_FRO.EQUIPAMENTO WHERE CODIGO_EMPRESA = :EMPRESA"
                        " AND ATIVO_INATIVO = 'A' AND NUMERO_PLACA IS NOT NULL ORDER BY CODIGO_EQUIPAMENTO")
            .bind("EMPRESA", empresa)
            .open();
    QStringList placas;
    // Trimmed because blanks at the end of a stored plate would count against the eight positions
    // of the fixed-width records.
    for (int linha = 0; linha < linhas.rowCount(); ++linha)
        placas << linhas.value(linha, 0).toString().trimmed();
    return placas;
}

std::vector<RotaRetorno> distribuiEmRotas(const std::vector<PedidoRoteavel>& pedidos,
                                          const QStringList& placas, int rotas) {
    if (placas.isEmpty())
        recusa(QStringLiteral("routes need at least one plate"));
    const int total = int(pedidos.size());
    // Never more routes than orders, so no route is empty. Without orders this is 0 and the loop,
    // with its divisions by quantas, does not run.
    const int quantas = std::clamp(rotas, 0, total);
    std::vector<RotaRetorno> resultado;
    std::size_t proximo = 0;
    for (int r = 0; r < quantas; ++r) {
        RotaRetorno rota;
        // Plates are reused in turn when there are fewer of them than routes.
        rota.placa = placas[r % placas.size()];
        // The first total % quantas routes take one order more: 14 orders over 3 routes give 5, 5
        // and 4. The sizes add up to total, so proximo stays inside the list.
        const int tamanho = total / quantas + (r < total % quantas ? 1 : 0);
        // Two orders of one customer count as a single delivery.
        QSet<qint64> clientes;
        for (int posicao = 1; posicao <= tamanho; ++posicao) {
            const PedidoRoteavel& pedido = pedidos[proximo++];
            PedidoRetorno pedidoRota;
            pedidoRota.pedido = pedido.pedido;
            pedidoRota.ordemCarregamento = posicao;
            rota.pedidos.push_back(pedidoRota);
            clientes.insert(pedido.cliente);
        }
        rota.entregas = std::min(int(clientes.size()), 99);
        // An invented distance that depends on the size and index of the route alone, so it
        // repeats from run to run. The first route with five orders gets 12.5 + 23.75 + 0 = 36.25,
        // the second 39.35.
        rota.km = 12.5 + 4.75 * tamanho + 3.1 * (r % 7);
        resultado.push_back(std::move(rota));
    }
    return resultado;
}

std::vector<RetornoDemo> gravaRetornosDemo(dbengine::Database& database, const QString& pasta) {
    Transacao transacao(database);
    // The day comes from the database, so it follows the server's clock offset and not the clock
    // of this machine.
    const QDate hoje = dbengine::Query(database, "SELECT SYSDATE FROM DUAL").scalar().toDateTime().date();
    std::vector<RetornoDemo> retornos;
    std::vector<QByteArray> conteudos;
    for (const EmpresaRetorno& empresa : empresasComRetorno(database)) {
        QByteArray bytes;
        retornos.push_back(retornoDaEmpresa(database, empresa, hoje, pasta, bytes));
        // Kept parallel to retornos, one entry per company even when it is empty, because the
        // write loop uses the same index for both.
        conteudos.push_back(bytes);
    }
    // Nothing touches the disk before this point, so an error while a company is being prepared
    // leaves no files behind.
    if (!QDir().mkpath(pasta))
        throw std::runtime_error(QStringLiteral("cannot create the folder %1").arg(pasta).toStdString());
    for (std::size_t indice = 0; indice < retornos.size(); ++indice)
        if (!retornos[indice].arquivo.isEmpty())
            grava(retornos[indice].arquivo, conteudos[indice]);
    // Comes after the writes: if one of them throws, the destructor rolls back the records of sent
    // orders, provided the transaction is its own.
    transacao.commit();
    return retornos;
}

} // namespace hostdb

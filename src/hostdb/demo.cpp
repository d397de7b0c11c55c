/*
 * Fills an empty host database with master data, then customers, then orders with their items,
 * export records and manifests. generateDemo() builds a Generator and calls run(), which takes the
 * server's date and calls the table methods in a set order, since later ones draw from the keys
 * and lists that earlier ones leave in the members. The large tables have an Inserter each as a
 * member, while the small ones go through insertRows(). All methods share one random stream and
 * one set of key counters, so adding, removing or moving a draw changes the data that follows it.
 */
#include "demo_data.h"
#include "hostdb.h"
#include "schema.h"

#include "dbengine/database.h"
#include "dbengine/dialect.h"
#include "dbengine/errors.h"
#include "dbengine/query.h"
#include "dbengine/session.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <vector>

// Demonstration data. Every random choice comes from one std::mt19937 stream with hand-made
// distributions, in a fixed order, so that a seed always gives the same rows. The rows go in
// through multi-row INSERT statements prepared once per table, inside one transaction; only the
// few rows that later rows refer to (companies, customers, products, open manifests) stay in memory.
namespace hostdb {

namespace {

using namespace demo;

// The registry account of the demo's Ravex companies.
constexpr int idApiRavexDemo = 1;

// The C++ standard fixes the raw output of std::mt19937 for a seed but not the algorithms of its
// distributions, which differ between libraries. These methods therefore work on the raw 32-bit
// values alone.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : engine_(seed) {}

    // Uniform in [0, n), without the modulo bias.
    int below(int n) {
        // N must be at least 1, as the remainder by zero is undefined; callers that pass a list's
        // size need a list with entries.
        const std::uint32_t range = std::uint32_t(n);
        // The largest multiple of the range that fits; values from there on are drawn again. For n
        // = 10 the limit is 4294967290, so the six values 4294967290 to 4294967295 are refused and
        // each last digit is equally likely. A refusal takes one more value from the stream.
        const std::uint32_t limit = std::uint32_t(0xFFFFFFFFu - 0xFFFFFFFFu % range);
        std::uint32_t value = engine_();
        while (value >= limit)
            value = engine_();
        return int(value % range);
    }
    // Both ends are included: between(1, 9) is 1 + below(9), with below(9) giving 0 to 8.
    int between(int low, int high) { return low + below(high - low + 1); }
    // In [0, 1): the highest raw value, 4294967295, still gives less than 1, so chance(1.0) is
    // always true and chance(0.0) never.
    double unit() { return double(engine_()) / 4294967296.0; }
    double real(double low, double high) { return low + unit() * (high - low); }
    // Takes one value from the stream whatever the probability, so changing a probability does not
    // by itself shift the draws after it; only a branch that draws more or less does.
    bool chance(double probability) { return unit() < probability; }
    // Returns a reference into the list, not a copy. empresas() keeps the address of a picked
    // city, so the list's storage must last as long as the generator.
    template <typename T> const T& pick(std::span<const T> list) {
        return list[std::size_t(below(int(list.size())))];
    }
    QString word(std::span<const char* const> list) { return QString::fromUtf8(pick(list)); }

private:
    std::mt19937 engine_;
};

// Halves go away from zero. rounded(12.3456, 3) scales to 12345.6, rounds to 12346 and gives
// 12.346.
double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The same form as the engine layer's canonical date text, always with a time, so that on SQLite
// these dates compare correctly as text. A date alone gets 00:00:00.
QString dateText(const QDate& date, const QTime& time = QTime(0, 0)) {
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Lets a unique_ptr own the raw statement, so it is finalized also when an exception ends the run.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Rows of one table. On SQLite each row goes at once through one prepared statement of the engine;
// on PostgreSQL rows are sent in multi-row INSERT statements of up to BATCH rows. A table whose
// rows refer to another one's names it as PARENT: the parent's pending rows go first.
class Inserter {
public:
    // Full batches share one size and so one prepared statement. The order table has 22 columns,
    // which makes 4400 parameters for a batch; PostgreSQL accepts at most 65535 in one statement,
    // which bounds this number.
    static constexpr int batch = 200;

    // The parent is only pointed to and must live as long as this inserter; the constructor sends
    // nothing to the database.
    Inserter(dbengine::Database& database, QString table, QStringList columns, Inserter* parent = nullptr)
        : database_(database)
        , table_(std::move(table))
        , columns_(std::move(columns))
        , parent_(parent) {}

    // The values must stand in the order of the column list given to the constructor; the
    // assertion checks just their number, and only in debug builds.
    void add(QVariantList row) {
        Q_ASSERT(row.size() == columns_.size());
        // On SQLite nothing is ever pending, so flush() has no effect there and the parent is not
        // consulted: the caller must add a parent row before the rows that refer to it.
        if (database_.dialect().engine() == dbengine::Engine::SQLite) {
            insertNow(row);
            return;
        }
        pending_.push_back(std::move(row));
        if (int(pending_.size()) == batch)
            flush();
    }

    // Sends the pending rows as one statement. Whoever adds rows must call it at the end, because
    // the destructor does not and a last batch of fewer than 200 rows would be lost.
    void flush() {
        if (pending_.empty())
            return;
        // The parent's rows go first even if its batch is not full, since the rows below may refer
        // to keys still pending there. A parent with nothing pending returns at once.
        if (parent_)
            parent_->flush();
        const int rows = int(pending_.size());
        QSqlQuery& query = statement(rows);
        // One running position over all rows: with three columns the second row takes positions 3
        // to 5, matching the order of the placeholders in sql().
        int position = 0;
        for (const QVariantList& row : pending_)
            for (const QVariant& value : row)
                query.bindValue(position++, value);
        if (!query.exec())
            throw dbengine::DatabaseError(database_.dialect().errorText(query.lastError()),
                                          query.lastQuery());
        // Cleared only after the statement has succeeded; the prepared query itself stays for the
        // next batch.
        pending_.clear();
    }

private:
    // For columns A and B and two rows it gives INSERT INTO T (A,B) VALUES (?,?),(?,?). Table and
    // column names go in as they stand, so they must come from the code.
    QString sql(int rows) const {
        const QString tuple = u'(' + QStringList(columns_.size(), QStringLiteral("?")).join(u',') + u')';
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(table_, columns_.join(u','), QStringList(rows, tuple).join(u','));
    }

    // Two statements are kept: full_ for batches of 200 rows and partial_ for any other count,
    // prepared again when the count changes. 450 rows use full_ twice and then partial_ for 50. A
    // child's flush can cut the parent's batch at any size, so without the second slot the full
    // statement would be thrown away each time.
    QSqlQuery& statement(int rows) {
        std::unique_ptr<QSqlQuery>& prepared = rows == batch ? full_ : partial_;
        if (prepared && preparedRows_[rows == batch] == rows)
            return *prepared;
        const QString text = sql(rows);
        prepared = std::make_unique<QSqlQuery>(database_.connection());
        if (!prepared->prepare(text))
            throw dbengine::DatabaseError(database_.dialect().errorText(prepared->lastError()), text);
        // Index 1 belongs to full_, index 0 to partial_. The count is set only once the statement
        // has been prepared.
        preparedRows_[rows == batch] = rows;
        return *prepared;
    }

    // Reads the message from the connection, which keeps only the latest error, so it must be
    // called before another SQLite call replaces it.
    [[noreturn]] void sqliteFailure(sqlite3* db) const {
        throw dbengine::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)), sql(1));
    }

    // Works on the engine's own handle instead of QSqlQuery: the statement is prepared at the
    // first row and then only bound, stepped and reset for each further one.
    void insertNow(const QVariantList& row) {
        sqlite3* db = dbengine::sqliteHandle(database_.connection());
        if (!sqlite_) {
            const QByteArray text = sql(1).toUtf8();
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK)
                sqliteFailure(db);
            // From here the unique_ptr owns the statement and finalizes it with the inserter.
            sqlite_.reset(raw);
        }
        sqlite3_stmt* statement = sqlite_.get();
        // SQLite numbers its parameters from 1 while the row counts from 0, hence i + 1 in each
        // bind call.
        for (int i = 0; i < row.size(); ++i) {
            const QVariant& value = row[i];
            int result = SQLITE_OK;
            // A reset keeps the old bindings, so a null must be bound explicitly or the value of
            // the row before would be inserted again.
            if (value.isNull()) {
                result = sqlite3_bind_null(statement, i + 1);
            } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
                result = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            } else if (value.typeId() == QMetaType::Double) {
                result = sqlite3_bind_double(statement, i + 1, value.toDouble());
            } else if (value.typeId() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The local array is gone
                // before the step runs, so a pointer to it would dangle.
                result = sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
            } else {
                // Every other type goes as its text, which suits QString. A bool would end up here
                // as "true", so the rows carry flags as the integers 1 and 0.
                const QByteArray text = value.toString().toUtf8();
                result =
                    sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            if (result != SQLITE_OK)
                sqliteFailure(db);
        }
        const int step = sqlite3_step(statement);
        // Reset before the result is checked, because a stepped statement takes no new bindings
        // until it is reset.
        sqlite3_reset(statement);
        if (step != SQLITE_DONE)
            sqliteFailure(db);
    }

    dbengine::Database& database_;
    QString table_;
    QStringList columns_;
    Inserter* parent_;
    // Stays empty on SQLite; on PostgreSQL it holds fewer than 200 rows between calls of add().
    std::vector<QVariantList> pending_;
    std::unique_ptr<QSqlQuery> full_;
    std::unique_ptr<QSqlQuery> partial_;
    int preparedRows_[2] = {0, 0};
    std::unique_ptr<sqlite3_stmt, StatementDeleter> sqlite_;
};

// CNPJ and CPF numbers with valid check digits.
QString checkDigits(QString digits, int firstWeight, bool cnpj) {
    // Two rounds, one for each check digit. The second starts one weight higher because the digit
    // found in the first is now part of the number.
    for (int round = 0; round < 2; ++round) {
        int sum = 0;
        int weight = firstWeight + round;
        for (const QChar digit : digits) {
            sum += digit.digitValue() * weight;
            // The weights fall by one per digit; for a CNPJ they go from 2 back to 9. Its twelve
            // digits are weighted 5 4 3 2 9 8 7 6 5 4 3 2, a CPF's nine digits 10 down to 2.
            weight = cnpj && weight == 2 ? 9 : weight - 1;
        }
        // A rest of 0 or 1 gives 0, since 11 minus it would have two digits. For the base
        // 123456789 the first sum is 210, rest 1, digit 0; the second is 255, rest 2, digit 9; the
        // result is 12345678909.
        const int rest = sum % 11;
        digits += QString::number(rest < 2 ? 0 : 11 - rest);
    }
    return digits;
}

// Eight random digits, the fixed branch number 0001 and two check digits make 14 characters; the
// slices below rely on that length.
QString cnpj(Random& random) {
    QString base;
    for (int i = 0; i < 8; ++i)
        base += QString::number(random.below(10));
    const QString d = checkDigits(base + QStringLiteral("0001"), 5, true);
    return QStringLiteral("%1.%2.%3/%4-%5")
        .arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
}

// Nine random digits and two check digits, cut as 3, 3, 3 and 2.
QString cpf(Random& random) {
    QString base;
    for (int i = 0; i < 9; ++i)
        base += QString::number(random.below(10));
    const QString d = checkDigits(base, 10, false);
    return QStringLiteral("%1.%2.%3-%4").arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2));
}

// The first digit is 1 to 9, so the text has no leading zero and keeps its length if it is ever
// read as a number.
QString digits(Random& random, int count) {
    QString text = QString::number(random.between(1, 9));
    while (text.size() < count)
        text += QString::number(random.below(10));
    return text;
}

// Mobile numbers get a leading 9 and a first group from 6000 up, fixed lines a group from 2000 to
// 5999, so the two kinds cannot be confused. Either way two values are drawn.
QString telefone(Random& random, int ddd, bool celular) {
    return celular ? QStringLiteral("(%1) 9%2-%3")
                         .arg(ddd)
                         .arg(random.between(6000, 9999))
                         .arg(random.between(1000, 9999))
                   : QStringLiteral("(%1) %2-%3")
                         .arg(ddd)
                         .arg(random.between(2000, 5999))
                         .arg(random.between(1000, 9999));
}

// Both parts are padded with zeros: with a base of 1000 and draws of 5 and 7 the result is
// 01005-007. The first part stays within 899 of the city's base.
QString cep(Random& random, const Cidade& cidade) {
    return QStringLiteral("%1-%2")
        .arg(cidade.cepBase + random.below(900), 5, 10, QLatin1Char('0'))
        .arg(random.below(1000), 3, 10, QLatin1Char('0'));
}

// Up to 0.08 degrees from the centre, about 9 km from north to south. It is text with a decimal
// point whatever the locale, as QString::number() ignores it.
QString coordenada(Random& random, double centro) {
    return QString::number(centro + random.real(-0.08, 0.08), 'f', 6);
}

// Decomposition splits an accented letter into its base letter and a mark; the filter then drops
// the marks together with blanks and punctuation. "São João" becomes "saojoao", fit for the
// customer's e-mail address.
QString semAcentos(QString text) {
    text = text.normalized(QString::NormalizationForm_D);
    QString plain;
    for (const QChar c : text)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            plain += c.toLower();
    return plain;
}

// What the later steps need to know of a company already written: its city for the customers'
// state, its layout and status for the orders, and the lists from which orders and manifests draw.
struct Empresa {
    int codigo = 0;
    const Cidade* cidade = nullptr;
    int layout = 0;
    // The status, F or L, of this company's orders that are ready for routing; pedido() gives it
    // to most of them.
    QString roteirizar;
    // Positions in Generator::clientes_, not customer codes.
    std::vector<int> clientes;
    // Codes of the active vehicles only, so that manifests do not use an inactive one.
    std::vector<int> veiculos;
    // Order numbers run separately in each company, while the order's key runs over all of them.
    int proximoNumero = 1;
};

struct Cliente {
    int codigo = 0;
    // Keys of the customer's extra delivery places; empty for most customers.
    std::vector<int> locais;
};

struct Produto {
    int sequencial = 0;
    // Points into the list that demo::produtos() gives, so that list must outlive the generator.
    const ProdutoModelo* modelo = nullptr;
};

// The manifest that takes the next routed orders of one company and day.
struct Carga {
    // 0 means that the import record, or below the manifest, does not exist yet. One import record
    // serves the whole day, while the manifest is replaced by a new one when it is full.
    int retorno = 0;
    int romaneio = 0;
    QVariant placa; // of the manifest's vehicle
    int pedidos = 0;
    // Counted in orders, not in weight or volume.
    int capacidade = 0;
};

// Meant for one run per object: the key counters, the lists and the open manifests are filled as
// the steps go and are not cleared.
class Generator {
public:
    Generator(dbengine::Database& database, const DemoOptions& options)
        : db_(database)
        , options_(options)
        , random_(options.seed) {}

    void run();

private:
    // A counter that is not in the map starts at 0, so the first key is 1. Counters go by table
    // name without the schema, and each step must use the same spelling.
    QVariant nextKey(const std::string& table) { return ++keys_[table]; }

    void namedRows(const QString& table, const QString& key, const QString& column,
                   std::span<const char* const> names);
    void estadosECidades();
    void cadastrosComerciais();
    void produtos();
    void frota();
    void empresas();
    void transportadoras();
    std::vector<QVariantList> invoiceServerRows() const;
    void registroRavex();
    void clientes();
    void pedidos();
    void pedido(Empresa& empresa, int dias);
    Carga& carga(const Empresa& empresa, const QDate& emissao);
    int entidade(const QString& nome, const QString& documento, int ddd);
    void restartSequences();
    void setCacheSize(int size);

    dbengine::Database& db_;
    // Kept by reference, so the options must live until run() has returned.
    const DemoOptions& options_;
    Random random_;
    // Today by the database server's clock; the dates of orders, imports and manifests are counted
    // back from it.
    QDate hoje_;
    // The last key given out per table. Steps that write fixed keys set the counter by hand.
    std::map<std::string, int> keys_;
    std::vector<Empresa> empresas_;
    std::vector<Cliente> clientes_;
    std::vector<Produto> produtos_;
    // By company code and Julian day of issue. References into a std::map stay valid when entries
    // are added, so carga() can return one.
    std::map<std::pair<int, qint64>, Carga> cargas_;

    // The inserters take db_ by reference and are declared after it. Each parent stands before its
    // children, because a child is handed the parent's address.
    Inserter entidades_{db_, "VORTA_VEN.ENTIDADE", {"ID_ENTIDADE", "NOME", "CPF_CNPJ"}};
    Inserter telefones_{db_,
                        "VORTA_VEN.ENTIDADE_TELEFONE",
                        {"ID_ENTIDADE_TELEFONE", "ID_ENTIDADE", "TIPO", "NUMERO", "PRINCIPAL"},
                        &entidades_};
    Inserter clientesTabela_{db_,
                             "VORTA_FIN.CLIENTE",
                             {"CODIGO_CLIENTE",
                              "RAZAO_SOCIAL",
                              "NOME_FANTAZIA",
                              "CGC",
                              "TIPO_PESSOA",
                              "INSCRICAO_ESTADUAL",
                              "E_MAIL",
                              "CONTATO",
                              "ID_ENTIDADE",
                              "SEQUENCIAL_TIPO_CLIENTE",
                              "SEQUENCIAL_REGIAO_VENDA",
                              "ID_TIPO_CADASTRO",
                              "SITUACAO",
                              "ENDERECO",
                              "NUMERO",
                              "BAIRRO",
                              "CIDADE",
                              "UF",
                              "CEP",
                              "LATITUDE",
                              "LONGITUDE"}};
    Inserter locais_{db_,
                     "VORTA_FIN.LOCAL_ENTREGA",
                     {"SEQUENCIAL_LOCAL_ENTREGA", "CODIGO_CLIENTE", "DESCRICAO", "ENDERECO", "NUMERO",
                      "BAIRRO", "CIDADE", "UF", "CEP", "LATITUDE", "LONGITUDE"},
                     &clientesTabela_};
    // The long row in pedido() lists its values in exactly this order; a column added here needs
    // its value at the same place there.
    Inserter pedidos_{db_,
                      "VORTA_VEN.PEDIDO",
                      {"SEQUENCIAL_PEDIDO",
                       "CODIGO_EMPRESA",
                       "NUMERO_PEDIDO",
                       "CODIGO_CLIENTE",
                       "CODIGO_CLIENTE_REMESSA",
                       "CODIGO_REPRESENTANTE",
                       "SEQUENCIAL_CATEGORIA_PEDIDO",
                       "SEQUENCIAL_LOCAL_ENTREGA",
                       "DATA_EMISSAO",
                       "DATA_ENTREGA",
                       "DATA_FATURAMENTO",
                       "FECHADO",
                       "SITUACAO",
                       "SITUACAO_SINTEGRA",
                       "OBSERVACAO",
                       "HORA_INICIAL",
                       "HORA_FINAL",
                       "VALOR",
                       "SEQUENCIAL_ROMANEIO",
                       "ORDEM_CARREGAMENTO",
                       "USUARIO_INCLUSAO_ROMANEIO",
                       "DATA_INCLUSAO_ROMANEIO"}};
    Inserter itens_{db_,
                    "VORTA_VEN.ITEM_PEDIDO",
                    {"SEQUENCIAL_ITEM_PEDIDO", "SEQUENCIAL_PEDIDO", "SEQUENCIAL_PRODUTO", "QUANTIDADE",
                     "QUANTIDADE_EXPEDIDO", "QUANTIDADE_PESO", "PESO_MEDIO_ESTOQUE", "VALOR_UNITARIO",
                     "TIPO_UNIDADE_MEDIDA", "EXPEDIDO", "MODO_EMBARQUE", "ROTULO"},
                    &pedidos_};
    Inserter integracoes_{db_,
                          "VORTA_VEN.PEDIDO_INTEGRACAO",
                          {"ID_PEDIDO_INTEGRACAO", "SEQUENCIAL_PEDIDO", "SITUACAO_PEDIDO",
                           "SITUACAO_INTEGRACAO", "NOME_ARQUIVO"}};
    Inserter retornos_{db_,
                       "VORTA_VEN.RETORNO_ROTEIRIZADOR",
                       {"ID_RETORNO_ROTEIRIZADOR", "CODIGO_EMPRESA", "DATA_IMPORTACAO", "NOME_ARQUIVO",
                        "SITUACAO", "ARQUIVO"}};
    Inserter vinculos_{db_,
                       "VORTA_VEN.RETORNO_ROTEIRIZADOR_PEDIDO",
                       {"ID_RETORNO_ROTEIRIZADOR_PEDIDO", "ID_RETORNO_ROTEIRIZADOR", "CODIGO_EMPRESA",
                        "PLACA", "ORDEM_CARREGAMENTO", "SEQUENCIAL_PEDIDO"},
                       &retornos_};
    Inserter romaneios_{db_,
                        "VORTA_VEN.ROMANEIO",
                        {"SEQUENCIAL_ROMANEIO", "CODIGO_EMPRESA", "DATA", "DATA_SAIDA", "TIPO_TRANSPORTE",
                         "EXPEDIDO", "LIBERADO", "LOCAL_EXPEDICAO", "CODIGO_MODALIDADE_FRETE", "FRETE",
                         "KM_FINAL", "USUARIO_VISTO", "CODIGO_VEICULO"}};
    std::map<int, QString> placas_; // vehicle code -> plate
};

// For small tables whose rows are all at hand. The inserter is local and has no parent, so rows
// that these refer to must have been written before.
void insertRows(dbengine::Database& database, const QString& table, const QStringList& columns,
                const std::vector<QVariantList>& rows) {
    Inserter inserter(database, table, columns);
    for (const QVariantList& row : rows)
        inserter.add(row);
    inserter.flush();
}

// One row per name, keyed 1, 2, ...
void Generator::namedRows(const QString& table, const QString& key, const QString& column,
                          std::span<const char* const> names) {
    std::vector<QVariantList> rows;
    // The counter's name is the part after the point, so VORTA_FRO.MODELO counts under MODELO.
    // Keys follow the order of the list, which lets other steps draw a key between 1 and the
    // list's size.
    for (const char* name : names)
        rows.push_back({nextKey(table.section(u'.', 1).toStdString()), QString::fromUtf8(name)});
    insertRows(db_, table, {key, column}, rows);
}

// States go first because each city carries its state's UF. Both tables bring their own codes, so
// no counter is used.
void Generator::estadosECidades() {
    std::vector<QVariantList> rows;
    for (const Estado& estado : estados())
        rows.push_back({QString::fromUtf8(estado.uf), QString::fromUtf8(estado.nome), estado.codigoIbge});
    insertRows(db_, "VORTA_MAT.ESTADO", {"UF", "NOME", "CODIGO_IBGE"}, rows);
    rows.clear();
    for (const Cidade& cidade : cidades())
        rows.push_back({cidade.codigoIbge, QString::fromUtf8(cidade.uf), QString::fromUtf8(cidade.nome)});
    insertRows(db_, "VORTA_FIN.CIDADE", {"CODIGO_MUNICIPIO_IBGE", "UF", "DESCRICAO"}, rows);
}

void Generator::cadastrosComerciais() {
    namedRows("VORTA_FIN.REGIAO_VENDA", "SEQUENCIAL_REGIAO_VENDA", "NOME", regioes());
    namedRows("VORTA_FIN.TIPO_CLIENTE", "SEQUENCIAL_TIPO_CLIENTE", "DESCRICAO_TIPO_CLIENTE", tiposCliente());
    std::vector<QVariantList> rows;
    // The number of representatives is not repeated elsewhere: pedido() reads the counter to know
    // the range to draw from.
    for (int i = 0; i < 12; ++i) {
        const QString nome = random_.word(nomes()) + u' ' + random_.word(sobrenomes());
        rows.push_back({nextKey("REPRESENTANTE"), nome + QStringLiteral(" Representações Ltda"), nome});
    }
    insertRows(db_, "VORTA_FIN.REPRESENTANTE", {"CODIGO_REPRESENTANTE", "RAZAO_SOCIAL", "NOME_FANTASIA"},
               rows);

    rows.clear();
    for (const char* tipo : tiposCliente())
        rows.push_back({nextKey("TIPO_CLIENTE"), QString::fromUtf8(tipo), QVariant()});
    insertRows(db_, "VORTA_FIN.TIPO_CLIENTE",
               {"SEQUENCIAL_TIPO_CLIENTE", "DESCRICAO_TIPO_CLIENTE", "ID_INTEGRACAO_RAVEX"}, rows);

    // These keys are written out, and the range 1 to 3 is repeated in clientes(), so a new row
    // here is used only if that draw is widened too.
    insertRows(db_, "VORTA_FIN.TIPO_CADASTRO", {"ID_TIPO_CADASTRO", "CODIGO", "DESCRICAO"},
               {{1, "VAREJ", "Varejo"}, {2, "ATACA", "Atacado"}, {3, "INSTI", "Institucional"}});
    // Brings the counter in line with the fixed keys above; a later nextKey() would otherwise give
    // 1 again.
    keys_["TIPO_CADASTRO"] = 3;

    // pedido() chooses among these by number, from 1 to 4, so the order of the rows decides how
    // often each category occurs.
    insertRows(
        db_, "VORTA_VEN.CATEGORIA_PEDIDO",
        {"SEQUENCIAL_CATEGORIA_PEDIDO", "DESCRICAO", "CONSULTA_SIT_CLIENTE_SEFAZ"},
        {{1, "Venda Normal", 0}, {2, "Venda com Consulta SEFAZ", 1}, {3, "Bonificação", 0}, {4, "Troca", 0}});
    keys_["CATEGORIA_PEDIDO"] = 4;

    // Row 1, the toll, is the one that empresas() enters as the toll expense of companies with
    // layout 3.
    insertRows(db_, "VORTA_FRO.TIPO_DESPESA",
               {"SEQUENCIAL_TIPO_DESPESA", "DESCRICAO", "ID_GRUPO_DESPESA", "NECESSITA_APROVACAO"},
               {{1, "Pedágio", 1, 0}, {2, "Combustível", 2, 1}, {3, "Diária de Motorista", 3, 1}});
    keys_["TIPO_DESPESA"] = 3;
}

void Generator::produtos() {
    std::vector<QVariantList> rows;
    for (const Familia& familia : familias())
        rows.push_back({familia.codigo, QString::fromUtf8(familia.nome)});
    insertRows(db_, "VORTA_MAT.FAMILIA", {"CODIGO_FAMILIA", "NOME"}, rows);
    keys_["FAMILIA"] = int(familias().size());
    rows.clear();
    for (const Grupo& grupo : grupos())
        rows.push_back({grupo.familia, grupo.codigo, QString::fromUtf8(grupo.nome), 1});
    insertRows(db_, "VORTA_MAT.GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO", "NOME", "ATIVO"}, rows);

    // Materials are gathered apart, as each product carries its material's code and the materials
    // must be inserted first.
    std::vector<QVariantList> materiais;
    rows.clear();
    for (const ProdutoModelo& modelo : demo::produtos()) {
        const QVariant material = nextKey("MATERIAL");
        const QString descricao = QString::fromUtf8(modelo.descricao);
        materiais.push_back({material, descricao, modelo.familia, modelo.grupo});
        // Kept as an int as well, since the number also decides the state, the code and the entry
        // in produtos_.
        const int sequencial = nextKey("PRODUTO").toInt();
        // Two products are out of the catalogue: no order carries them.
        const bool ativo = sequencial % 17 != 0;
        // A withdrawn product still gets its row, with SITUACAO 1, but is left out of the list
        // from which orders pick.
        if (ativo)
            produtos_.push_back({sequencial, &modelo});
        // Families 3 and 4 are classified as CCO, the others as SEC.
        const bool refrigerado = modelo.familia == 3 || modelo.familia == 4;
        const QString unidade = modelo.pesado ? QStringLiteral("KG") : QStringLiteral("UN");
        // The product code is the key times 7 plus 100 on six digits: key 1 gives 000107, key 2
        // gives 000114. The line number joins family and group, so family 3 and group 2 give 302.
        rows.push_back({sequencial, QStringLiteral("%1").arg(sequencial * 7 + 100, 6, 10, QLatin1Char('0')),
                        descricao, modelo.familia * 100 + modelo.grupo, material, ativo ? 0 : 1,
                        modelo.quantidadeCaixa, modelo.pesoBruto, modelo.pesoLiquido, unidade,
                        modelo.pesado ? QVariant(QStringLiteral("KG")) : QVariant(), unidade,
                        refrigerado ? QStringLiteral("CCO") : QStringLiteral("SEC"), modelo.preco});
    }
    insertRows(db_, "VORTA_MAT.MATERIAL", {"CODIGO_MATERIAL", "DESCRICAO", "CODIGO_FAMILIA", "CODIGO_GRUPO"},
               materiais);
    insertRows(db_, "VORTA_VEN.PRODUTO",
               {"SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "DESCRICAO", "SEQUENCIAL_LINHA", "CODIGO_MATERIAL",
                "SITUACAO", "QUANTIDADE_CAIXA", "PESO_BRUTO", "PESO_LIQUIDO", "CODIGO_UNIDADE_MEDIDA",
                "CODIGO_UNIDADE_PESO", "UNIDADE_MEDIDA_INDEA", "TIPO_CLASSIFICACAO", "PRECO_VENDA"},
               rows);
}

// Must run before empresas(), whose vehicles refer to the keys written here.
void Generator::frota() {
    namedRows("VORTA_FRO.MODELO", "CODIGO_MODELO", "DESCRICAO", modelos());
    namedRows("VORTA_FRO.DENOMINACAO", "CODIGO_DENOMINACAO", "DESCRICAO", denominacoes());
    // Types are keyed in list order from 1, which is why empresas() turns the position tipo into
    // the key tipo + 1.
    std::vector<QVariantList> rows;
    for (const TipoFrota& tipo : tiposFrota())
        rows.push_back({nextKey("TIPO_FROTA"), QString::fromUtf8(tipo.descricao), tipo.capacidadeKg,
                        tipo.capacidadeM3, QString::fromUtf8(tipo.carroceria)});
    insertRows(db_, "VORTA_FRO.TIPO_FROTA",
               {"CODIGO_TIPO", "DESCRICAO", "CAPACIDADE_KG", "CAPACIDADE_M3", "TIPO_CARROCERIA"}, rows);
}

// Writes the person or organisation behind a company, carrier or customer, with one or two
// telephones, and returns its key for the caller's own row.
int Generator::entidade(const QString& nome, const QString& documento, int ddd) {
    const int id = nextKey("ENTIDADE").toInt();
    entidades_.add({id, nome, documento});
    const int quantos = random_.between(1, 2);
    for (int i = 0; i < quantos; ++i) {
        // The second number is always a mobile and needs no draw, as the test stops at i == 1; the
        // first is one in about 20% of cases. The first number is the principal one.
        const bool celular = i == 1 || random_.chance(0.2);
        telefones_.add({nextKey("ENTIDADE_TELEFONE"), id, celular ? QStringLiteral("M") : QStringLiteral("C"),
                        telefone(random_, ddd, celular), i == 0 ? 1 : 0});
    }
    return id;
}

// Writes each company with its parameters, owner record and vehicles. Rows are gathered over all
// companies and inserted after the loop, while empresas_ and placas_ keep what the order steps
// need.
void Generator::empresas() {
    // Layouts and filters are read with the same index and repeat every five companies: the first
    // has layout 3 with filter E, the third layout 2 with filter F. Five companies therefore cover
    // each layout once.
    static const int layouts[] = {3, 5, 2, 4, 1};
    static const char* const filtros[] = {"E", "T", "F", "E", "T"};
    // Remittance folders live in the user's data folder, beside the default demo database.
    const QString pastaBase =
        options_.exportFolder.isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(QStringLiteral("roteirizacao/remessa"))
            : options_.exportFolder;
    std::vector<QVariantList> empresaRows, parametros, fornecedores, proprietarios, bens, equipamentos;
    for (int i = 0; i < options_.companies; ++i) {
        Empresa empresa;
        empresa.codigo = i + 1;
        empresa.cidade = &random_.pick(cidades());
        empresa.layout = layouts[i % 5];
        const QString filtro = QString::fromLatin1(filtros[i % 5]);
        // Only the filter F leads to the status F; E and T both lead to L.
        empresa.roteirizar = filtro == u"F" ? QStringLiteral("F") : QStringLiteral("L");
        const std::span<const char* const> razoes = demo::empresas();
        QString razao = QString::fromUtf8(razoes[std::size_t(i) % razoes.size()]);
        // Once the names run out they are used again with a branch number. With ten names, i = 10
        // is the first name again with 10 / 10 + 1, that is "Filial 2".
        if (i >= int(razoes.size()))
            razao += QStringLiteral(" - Filial %1").arg(i / int(razoes.size()) + 1);
        const QString documento = cnpj(random_);
        const Cidade& cidade = *empresa.cidade;
        const int idEntidade = entidade(razao, documento, cidade.ddd);
        // Values in braces are evaluated from left to right, so the random draws follow the order
        // of the columns; moving a column changes the data after it. The trade name is the first
        // three words of the company name.
        empresaRows.push_back({empresa.codigo, razao, documento, razao.section(u' ', 0, 2),
                               digits(random_, 12), random_.word(ruas()),
                               QString::number(random_.between(10, 3999)),
                               QStringLiteral("Distrito Industrial"), QString::fromUtf8(cidade.nome),
                               QString::fromUtf8(cidade.uf), cep(random_, cidade),
                               telefone(random_, cidade.ddd, false), idEntidade});
        fornecedores.push_back({nextKey("FORNECEDOR"), idEntidade});
        // The folder exists from the start: the generic route planner's writer does not create it.
        const QString pastaRemessa = QDir(pastaBase).filePath(
            QStringLiteral("empresa_%1").arg(empresa.codigo, 2, 10, QLatin1Char('0')));
        QDir().mkpath(pastaRemessa);
        // The Visilog companies log in to the local route-service simulator with demonstration values.
        const bool visilog = empresa.layout == 2;
        // Several columns are filled for one layout only: the toll expense for 3, the login for 2,
        // and the integration layout and API account for 4. The others hold null there.
        parametros.push_back({empresa.codigo, empresa.layout, pastaRemessa, empresa.roteirizar, filtro, i % 2,
                              empresa.layout == 3 ? QVariant(1) : QVariant(), 0,
                              empresa.layout == 4 ? QVariant(QStringLiteral("X")) : QVariant(), 1,
                              visilog ? QVariant(QStringLiteral("visilog-demo")) : QVariant(),
                              visilog ? QVariant(QStringLiteral("demo-visilog")) : QVariant(),
                              empresa.layout == 4 ? QVariant(idApiRavexDemo) : QVariant()});
        // The company's own fleet.
        const QVariant proprietario = nextKey("PROPRIETARIO");
        // Each company appears as the owner of its own vehicles, under the same name and document.
        proprietarios.push_back({proprietario, razao, documento});
        const int frota = random_.between(5, 9);
        for (int v = 0; v < frota; ++v) {
            const int codigo = nextKey("EQUIPAMENTO").toInt();
            const int tipo = random_.below(int(tiposFrota().size()));
            const TipoFrota& tipoFrota = tiposFrota()[std::size_t(tipo)];
            QString placa;
            for (int l = 0; l < 3; ++l)
                placa += QChar(u'A' + random_.below(26));
            // Half of the plates have the older form, such as ABC-1234, the other half the newer
            // one, such as ABC1D23, whose second letter lies between A and J.
            placa += random_.chance(0.5) ? QStringLiteral("-%1").arg(random_.between(1000, 9999))
                                         : QStringLiteral("%1%2%3")
                                               .arg(random_.below(10))
                                               .arg(QChar(u'A' + random_.below(10)))
                                               .arg(random_.between(10, 99));
            // Only the last vehicle may be inactive, in half of the cases. With at least five
            // vehicles a company always has four or more to draw from.
            const bool ativo = v < frota - 1 || random_.chance(0.5);
            const QString patrimonio = QStringLiteral("PAT-%1").arg(codigo, 5, 10, QLatin1Char('0'));
            bens.push_back(
                {nextKey("BEM"), empresa.codigo, QStringLiteral("Veículo %1").arg(placa), patrimonio});
            // keys_["BEM"] is still the key just given to the asset above, so vehicle and asset
            // belong together. No asset key may be taken between the two rows.
            equipamentos.push_back(
                {codigo, QStringLiteral("%1 %2").arg(QString::fromUtf8(tipoFrota.descricao), placa), placa,
                 QString::fromUtf8(cidade.uf), ativo ? QStringLiteral("A") : QStringLiteral("I"),
                 random_.between(1, int(modelos().size())), proprietario,
                 random_.between(1, int(denominacoes().size())), tipo + 1, empresa.codigo, keys_["BEM"],
                 patrimonio, tipoFrota.capacidadeKg, tipoFrota.capacidadeM3, tipoFrota.tara});
            if (ativo)
                empresa.veiculos.push_back(codigo);
            // Holds the plates of inactive vehicles too; carga() looks up only codes from the
            // company's active list.
            placas_[codigo] = placa;
        }
        // Stored as a copy, so it must come after the loop that fills the vehicle list.
        empresas_.push_back(empresa);
    }
    insertRows(db_, "VORTA_FIS.EMPRESA",
               {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "CGC", "NOME_FANTASIA", "INSCRICAO_ESTADUAL", "ENDERECO",
                "NUMERO", "BAIRRO", "CIDADE", "UF", "CEP", "TELEFONE", "ID_ENTIDADE"},
               empresaRows);
    // Company codes were counted by the loop, not by nextKey(), so the counter is set here.
    keys_["EMPRESA"] = options_.companies;
    insertRows(db_, "VORTA_MAT.FORNECEDOR", {"CODIGO_FORNECEDOR", "ID_ENTIDADE"}, fornecedores);
    insertRows(db_, "VORTA_VEN.PARAMETROS",
               {"CODIGO_EMPRESA", "LAYOUT_EXPORTACAO_DADOS", "CAMINHO_GRAVACAO_ARQUIVO_EXP",
                "ROTEIRIZAR_PEDIDOS", "ROTEIRIZAR_PEDIDOS_FILTRO", "FRETE_PADRAO", "ID_TIPO_DESPESA_PEDAGIO",
                "UTILIZA_MONITORAMENTO_VIAGEM", "LAYOUT_INTEGRACAO", "ID_CATEGORIA_VIAGEM", "USUARIO_WS_VISILOG",
                "SENHA_WS_VISILOG", "ID_API_RAVEX"},
               parametros);
    registroRavex();
    // The installation reaches the local Visilog simulator (tools/visilog-sim, started by
    // scripts/demo) under a demonstration account.
    dbengine::Query(db_, QStringLiteral("UPDATE VORTA.CONFIG_VORTA SET ENDERECO_WS_VISILOG = :ENDERECO,"
                                        " CONTA_VISILOG = :CONTA"))
        .bind("ENDERECO", QStringLiteral("http://127.0.0.1:8582/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx"))
        .bind("CONTA", 1001)
        .exec();
    insertRows(db_, "VORTA_FRO.PROPRIETARIO", {"CODIGO_PROPRIETARIO", "DESCRICAO", "CNPJ_CPF"},
               proprietarios);
    insertRows(db_, "VORTA_NFE.PARAMETROS",
               {"CODIGO_EMPRESA", "EDOC_HOST", "EDOC_PORTA", "EDOC_GRUPO", "EDOC_USUARIO", "EDOC_SENHA"},
               invoiceServerRows());
    // Assets and owners are written before the vehicles, whose rows carry the keys of both.
    insertRows(db_, "VORTA_FIS.BEM", {"CODIGO_BEM", "CODIGO_EMPRESA", "DESCRICAO", "NUMERO_PATRIMONIO"},
               bens);
    insertRows(db_, "VORTA_FRO.EQUIPAMENTO",
               {"CODIGO_EQUIPAMENTO", "DESCRICAO", "NUMERO_PLACA", "UF_PLACA", "ATIVO_INATIVO",
                "CODIGO_MODELO", "CODIGO_PROPRIETARIO", "CODIGO_DENOMINACAO", "CODIGO_TIPO", "CODIGO_EMPRESA",
                "CODIGO_BEM", "NUMERO_PATRIMONIO", "CAPACIDADE_CARGA", "CAPACIDADE_M3", "TARA_KG"},
               equipamentos);
}

// Every company's invoice module reaches the same local invoice-server simulator (tools/edoc-sim,
// started by scripts/demo): demonstration values, no real service's account.
std::vector<QVariantList> Generator::invoiceServerRows() const {
    // Reads empresas_, so it gives no rows until empresas() has filled that list.
    std::vector<QVariantList> rows;
    for (const Empresa& empresa : empresas_)
        rows.push_back({empresa.codigo, QStringLiteral("http://127.0.0.1"), 8581, QStringLiteral("DEMO"),
                        QStringLiteral("demo"), QStringLiteral("demo-edoc")});
    return rows;
}

// The Ravex companies' account in the API registry reaches the local Ravex simulator
// (tools/ravex-sim, started by scripts/demo): demonstration values, no real service's account.
void Generator::registroRavex() {
    const QString servidor = QStringLiteral("http://127.0.0.1:8583");
    insertRows(db_, "VORTA_MAT.INTEGRACAO_API", {"ID_INTEGRACAO_API", "NOME", "USUARIO", "SENHA"},
               {{idApiRavexDemo, QStringLiteral("Ravex"), QStringLiteral("ravex-demo"), QStringLiteral("demo-ravex")}});
    // Resource names with their paths. Parts such as :id_pedido are stored as written, and the
    // full address goes into the STORED_PROCEDURE column.
    const QList<QPair<QString, QString>> recursos{
        {"Authenticate", "/oauth/token"},
        {"enviarGrupoReferencia", "/api/v1/grupos-referencia"},
        {"enviarPontoReferencia", "/api/v1/pontos-referencia"},
        {"enviarProdutos", "/api/v1/produtos"},
        {"enviarPedido", "/api/v1/pedidos"},
        {"enviarItensPedido", "/api/v1/pedidos/:id_pedido/itens"},
        {"obterRotas", "/api/v1/rotas?"},
        {"obterItensRota", "/api/v1/rotas/:id_rota/itens"},
        {"enviarTipoVeiculo", "/api/v1/tipos-veiculo"},
        {"localizarTransportadora", "/api/v1/transportadoras/"},
        {"enviarVeiculo", "/api/v1/veiculos"},
    };
    // The key is the number of rows already in the list plus one, so the eleven resources get keys
    // 1 to 11 in the order above.
    std::vector<QVariantList> linhas;
    for (const auto& [nome, caminho] : recursos)
        linhas.push_back({int(linhas.size()) + 1, idApiRavexDemo, nome, servidor + caminho, 5});
    insertRows(db_, "VORTA_MAT.INTEGRACAO_RECURSO",
               {"ID_INTEGRACAO_RECURSO", "ID_INTEGRACAO_API", "NOME_RECURSO", "STORED_PROCEDURE", "FREQUENCIA"},
               linhas);
}

// Each carrier becomes an entity, a carrier and a vehicle owner. The owner keys go on from those
// of the companies, so this step shares their counter. The random city only supplies the area
// code.
void Generator::transportadoras() {
    std::vector<QVariantList> transportadoraRows, proprietarios;
    for (const char* nome : demo::transportadoras()) {
        const QString razao = QString::fromUtf8(nome);
        const QString documento = cnpj(random_);
        const int idEntidade = entidade(razao, documento, random_.pick(cidades()).ddd);
        transportadoraRows.push_back({nextKey("TRANSPORTADORA"), idEntidade, razao});
        proprietarios.push_back({nextKey("PROPRIETARIO"), razao, documento});
    }
    insertRows(db_, "VORTA_VEN.TRANSPORTADORA", {"SEQUENCIAL_TRANSPORTADORA", "ID_ENTIDADE", "NOME"},
               transportadoraRows);
    insertRows(db_, "VORTA_FRO.PROPRIETARIO", {"CODIGO_PROPRIETARIO", "DESCRICAO", "CNPJ_CPF"},
               proprietarios);
}

void Generator::clientes() {
    // At least 20 customers per company, or one for every 12 orders if that is more: 5 companies
    // and 20000 orders give max(100, 1666) = 1666.
    const int total = std::max(20 * options_.companies, options_.orders / 12);
    for (int i = 0; i < total; ++i) {
        // Customers are dealt out in turn, so every company gets at least 20 of them and pedido()
        // never draws from an empty list.
        Empresa& empresa = empresas_[std::size_t(i % options_.companies)];
        // Most customers are in the company's state.
        const Cidade* cidade = &random_.pick(cidades());
        if (random_.chance(0.7)) {
            // Not empty as long as the city list is unchanged: the company's own city was picked
            // from it and matches its own state.
            std::vector<const Cidade*> mesmoEstado;
            for (const Cidade& c : cidades())
                if (qstrcmp(c.uf, empresa.cidade->uf) == 0)
                    mesmoEstado.push_back(&c);
            cidade = mesmoEstado[std::size_t(random_.below(int(mesmoEstado.size())))];
        }
        Cliente cliente;
        cliente.codigo = nextKey("CLIENTE").toInt();
        // About 85% are companies, with a CNPJ and a state registration; the rest are persons,
        // with a CPF and no registration.
        const bool juridica = random_.chance(0.85);
        const QString contato = random_.word(nomes()) + u' ' + random_.word(sobrenomes());
        QString razao, fantasia;
        if (juridica) {
            fantasia = random_.word(ramos()) + u' ' + random_.word(nomesFantasia());
            razao = random_.chance(0.5)
                        ? fantasia + QStringLiteral(" Ltda")
                        : random_.word(sobrenomes()) + QStringLiteral(" & ") + random_.word(sobrenomes()) +
                              QStringLiteral(" Comércio de Alimentos Ltda");
        } else {
            // The contact is the customer in person here, so the name starts with the contact's
            // name and gets one more surname.
            razao = contato + u' ' + random_.word(sobrenomes());
            fantasia = razao;
        }
        const QString documento = juridica ? cnpj(random_) : cpf(random_);
        const int idEntidade = entidade(razao, documento, cidade->ddd);
        // The draws follow the order of the columns, as the braces are evaluated from left to
        // right. The customer code in the e-mail address keeps customers of the same trade name
        // apart. About 3% of the customers are inactive.
        clientesTabela_.add(
            {cliente.codigo,
             razao,
             fantasia,
             documento,
             juridica ? QStringLiteral("J") : QStringLiteral("F"),
             juridica ? QVariant(digits(random_, 12)) : QVariant(),
             QStringLiteral("compras.%1%2@exemplo.com.br").arg(semAcentos(fantasia)).arg(cliente.codigo),
             contato,
             idEntidade,
             random_.between(1, int(tiposCliente().size())),
             random_.between(1, int(regioes().size())),
             random_.between(1, 3),
             random_.chance(0.97) ? QStringLiteral("A") : QStringLiteral("I"),
             random_.word(ruas()),
             QString::number(random_.between(1, 2999)),
             random_.word(bairros()),
             QString::fromUtf8(cidade->nome),
             QString::fromUtf8(cidade->uf),
             cep(random_, *cidade),
             coordenada(random_, cidade->latitude),
             coordenada(random_, cidade->longitude)});
        // About 15% of the customers have one or two further delivery places, in the customer's
        // own city.
        if (random_.chance(0.15)) {
            const int quantos = random_.between(1, 2);
            for (int l = 0; l < quantos; ++l) {
                const int local = nextKey("LOCAL_ENTREGA").toInt();
                locais_.add({local, cliente.codigo, QStringLiteral("Filial %1").arg(l + 1),
                             random_.word(ruas()), QString::number(random_.between(1, 2999)),
                             random_.word(bairros()), QString::fromUtf8(cidade->nome),
                             QString::fromUtf8(cidade->uf), cep(random_, *cidade),
                             coordenada(random_, cidade->latitude), coordenada(random_, cidade->longitude)});
                // Remembered so that pedido() can send an order to one of this customer's places
                // and not to another's.
                cliente.locais.push_back(local);
            }
        }
        // The size before the insertion is the position the customer is about to take; swapping
        // the two lines would store a position one too high.
        empresa.clientes.push_back(int(clientes_.size()));
        clientes_.push_back(cliente);
    }
}

// Gives the manifest that the next routed order of this company and day goes into, creating the
// import record and a new manifest when needed. The order is already counted in the result.
Carga& Generator::carga(const Empresa& empresa, const QDate& emissao) {
    Carga& carga = cargas_[{empresa.codigo, emissao.toJulianDay()}];
    // The first routed order of the company and day creates the import record, dated the following
    // day between 10:00 and 10:59. Layout 2 has no file, so its content is null.
    if (carga.retorno == 0) {
        carga.retorno = nextKey("RETORNO_ROTEIRIZADOR").toInt();
        const bool visilog = empresa.layout == 2;
        const QString nome =
            visilog ? QStringLiteral("WSVisilog.txt")
                    : QStringLiteral("retorno_%1.txt").arg(emissao.toString(QStringLiteral("ddMMyyyy")));
        const QVariant arquivo = visilog ? QVariant()
                                         : QVariant(QStringLiteral("Retorno do roteirizador de %1\r\n")
                                                        .arg(emissao.toString(QStringLiteral("dd/MM/yyyy")))
                                                        .toLatin1());
        retornos_.add({carga.retorno, empresa.codigo,
                       dateText(emissao.addDays(1), QTime(10, random_.below(60))), nome, QStringLiteral("F"),
                       arquivo});
    }
    // A manifest takes 8 to 14 orders. With a capacity of 8 the eighth order still fits; the ninth
    // finds 8 >= 8 and opens the next one, with a vehicle drawn anew.
    if (carga.romaneio == 0 || carga.pedidos >= carga.capacidade) {
        carga.romaneio = nextKey("ROMANEIO").toInt();
        carga.pedidos = 0;
        carga.capacidade = random_.between(8, 14);
        const QVariant veiculo =
            empresa.veiculos.empty()
                ? QVariant()
                : QVariant(empresa.veiculos[std::size_t(random_.below(int(empresa.veiculos.size())))]);
        carga.placa = veiculo.isNull() ? QVariant() : QVariant(placas_[veiculo.toInt()]);
        const QString data = dateText(emissao.addDays(1), QTime(10, 30));
        // Counted as shipped from five days after issue. pedido() sets its items by the same
        // limit, so the two must change together.
        romaneios_.add({carga.romaneio, empresa.codigo, data, data,
                        empresa.layout == 2 ? QStringLiteral("TE") : QStringLiteral("PR"),
                        emissao.daysTo(hoje_) >= 5 ? 1 : 0, 1, QStringLiteral("L"), 0, QStringLiteral("E"),
                        rounded(random_.real(20, 250), 1), QStringLiteral("VORTA"), veiculo});
    }
    // Counted before returning, so pedidos is this order's place in the manifest, starting at 1;
    // pedido() stores it as the loading order.
    ++carga.pedidos;
    return carga;
}

// One order issued DIAS days before today.
void Generator::pedido(Empresa& empresa, int dias) {
    const int sequencial = nextKey("PEDIDO").toInt();
    const Cliente& cliente =
        clientes_[std::size_t(empresa.clientes[std::size_t(random_.below(int(empresa.clientes.size())))])];
    const QDate emissao = hoje_.addDays(-dias);
    // Delivery is due one to four days after issue; about 3% of the orders have no date.
    const QVariant entrega =
        random_.chance(0.97) ? QVariant(dateText(emissao.addDays(random_.between(1, 4)))) : QVariant();

    // Most orders wait for routing; the rest are cancelled, reproved or not released yet.
    const double sorte = random_.unit();
    const QString situacao = sorte < 0.05   ? QStringLiteral("C")
                             : sorte < 0.07 ? QStringLiteral("R")
                             : sorte < 0.15
                                 ? (empresa.roteirizar == u"F" ? QStringLiteral("L") : QStringLiteral("A"))
                                 : empresa.roteirizar;
    // Only orders with status F have a billing date, on the day of issue or the day after. The
    // minimum keeps it from lying after today.
    const QVariant faturamento =
        situacao == u"F" ? QVariant(dateText(emissao.addDays(std::min(dias, random_.between(0, 1)))))
                         : QVariant();
    const double consulta = random_.unit();
    // About 4% get B, 10% H, 6% no answer at all and 80% N.
    const QVariant sintegra = consulta < 0.04   ? QVariant(QStringLiteral("B"))
                              : consulta < 0.14 ? QVariant(QStringLiteral("H"))
                              : consulta < 0.20 ? QVariant()
                                                : QVariant(QStringLiteral("N"));
    // About 10% of the orders have been exported; just these get an integration record below and
    // may be in a manifest.
    const bool enviado = random_.chance(0.10);
    const bool rotulado = random_.chance(0.01);
    const double tipoVenda = random_.unit();
    // Categories 1 to 4 with shares of 60, 25, 10 and 5%: a draw of 0.90 is below 0.95 but not
    // below 0.85, so it gives 3.
    const int categoria = tipoVenda < 0.60 ? 1 : tipoVenda < 0.85 ? 2 : tipoVenda < 0.95 ? 3 : 4;
    const int representante = random_.between(1, keys_["REPRESENTANTE"]);
    // The chance is drawn only for customers with extra places, because the first condition stops
    // the test for the others.
    const QVariant local =
        !cliente.locais.empty() && random_.chance(0.4)
            ? QVariant(cliente.locais[std::size_t(random_.below(int(cliente.locais.size())))])
            : QVariant();
    // About 2% of the orders ship to another customer code of the same company; the draw may also
    // hit the ordering customer.
    const QVariant remessa =
        random_.chance(0.02)
            ? QVariant(
                  clientes_[std::size_t(
                                empresa.clientes[std::size_t(random_.below(int(empresa.clientes.size())))])]
                      .codigo)
            : QVariant();
    const QVariant observacao = random_.chance(0.3) ? QVariant(random_.word(observacoes())) : QVariant();
    QVariant horaInicial, horaFinal;
    if (random_.chance(0.3)) {
        // Minutes since midnight, in steps of half an hour from 480 (8:00) to 930 (15:30). The
        // window closes 10 to 40 minutes later, at 970 (16:10) at the latest.
        const int inicio = 8 * 60 + 30 * random_.below(16);
        horaInicial = inicio;
        horaFinal = inicio + 10 * random_.between(1, 4);
    }

    // Routed already: the order sits in a manifest of an earlier import.
    const bool roteado = enviado && dias >= 2 && situacao == empresa.roteirizar &&
                         (empresa.layout == 2 || empresa.layout == 3 || empresa.layout == 5);
    QVariant romaneio, ordem, usuarioRomaneio, dataRomaneio;
    bool expedido = false;
    // Two days is the least age because a manifest leaves on the day after issue, which then
    // already lies in the past. Orders of layouts 1 and 4 stay outside manifests, so these fields
    // remain null.
    if (roteado) {
        // A reference to the manifest shared by the day: its values are read here, before another
        // call can move it on to a new manifest.
        const Carga& atual = carga(empresa, emissao);
        romaneio = atual.romaneio;
        ordem = atual.pedidos;
        usuarioRomaneio = QStringLiteral("VORTA");
        // The same day and time that carga() gives the manifest itself.
        dataRomaneio = dateText(emissao.addDays(1), QTime(10, 30));
        expedido = dias >= 5;
        vinculos_.add({nextKey("RETORNO_ROTEIRIZADOR_PEDIDO"), atual.retorno, empresa.codigo, atual.placa,
                       ordem, sequencial});
    }

    // One to six items, 1 + (0..2) + (0..2) + (0..1), so three or four are the most frequent. The
    // limit by the number of products lets the loop below end, as it accepts each product only
    // once.
    const int quantidadeItens =
        std::min(int(produtos_.size()), 1 + random_.below(3) + random_.below(3) + random_.below(2));
    std::vector<int> escolhidos;
    std::vector<QVariantList> itens;
    double valor = 0;
    while (int(escolhidos.size()) < quantidadeItens) {
        const int indice = random_.below(int(produtos_.size()));
        // A product already chosen is drawn again, so an order has no two items of one product.
        if (std::find(escolhidos.begin(), escolhidos.end(), indice) != escolhidos.end())
            continue;
        escolhidos.push_back(indice);
        const Produto& produto = produtos_[std::size_t(indice)];
        const ProdutoModelo& modelo = *produto.modelo;
        // Products sold by weight get 0.4 to 60 kg with three decimals, the others 1 to 40 whole
        // units.
        const double quantidade = modelo.pesado ? rounded(random_.real(0.4, 60), 3) : random_.between(1, 40);
        const QVariant pesoMedio =
            modelo.pesado ? QVariant(rounded(modelo.pesoMedioPeca * random_.real(0.9, 1.1), 3)) : QVariant();
        // Up to 5% above or below the list price, in whole cents.
        const double unitario = rounded(modelo.preco * random_.real(0.95, 1.05), 2);
        // Each line is rounded before it is added, so the order's value equals the sum of its
        // printed lines: 2.345 at 10.99 adds 25.77, not 25.77155.
        valor += rounded(quantidade * unitario, 2);
        // For goods sold by weight the quantity is the weight; for the others it is units times
        // net weight, so 12 units of 0.5 kg weigh 6 kg.
        const double peso = modelo.pesado ? quantidade : quantidade * modelo.pesoLiquido;
        // Shipped quantity and weight stay null until the manifest counts as shipped. The label is
        // built from the order key, so all items of order 42 carry ETQ00000042.
        itens.push_back({nextKey("ITEM_PEDIDO"), sequencial, produto.sequencial, quantidade,
                         expedido ? QVariant(quantidade) : QVariant(),
                         expedido ? QVariant(rounded(peso, 3)) : QVariant(), pesoMedio, unitario,
                         modelo.pesado ? QStringLiteral("K") : QStringLiteral("U"), expedido ? 1 : 0,
                         QStringLiteral("N"),
                         rotulado ? QVariant(QStringLiteral("ETQ%1").arg(sequencial, 8, 10, QLatin1Char('0')))
                                  : QVariant()});
    }

    // The order goes before its items, which on SQLite are inserted at once and need it to be
    // there. The number is taken from the company's own count and raised in the same step.
    pedidos_.add({sequencial,     empresa.codigo, empresa.proximoNumero++,
                  cliente.codigo, remessa,        representante,
                  categoria,      local,          dateText(emissao),
                  entrega,        faturamento,    1,
                  situacao,       sintegra,       observacao,
                  horaInicial,    horaFinal,      rounded(valor, 2),
                  romaneio,       ordem,          usuarioRomaneio,
                  dataRomaneio});
    // Kept back until now because the order's row needs the total of all items.
    for (QVariantList& item : itens)
        itens_.add(std::move(item));
    if (enviado) {
        const QString arquivo = QDir(QStringLiteral("C:/Roteirizacao"))
                                    .filePath(QStringLiteral("REMESSA_PEDIDO-%1.txt")
                                                  .arg(emissao.toString(QStringLiteral("dd-MM-yyyy"))));
        // A cancelled order may have been sent before it was cancelled.
        integracoes_.add({nextKey("PEDIDO_INTEGRACAO"), sequencial,
                          situacao == u"C" ? empresa.roteirizar : situacao, QStringLiteral("E"), arquivo});
    }
}

// Orders are written as a host takes them: day after day, so that order numbers grow with the
// emission date and a day's orders lie together in the tables. Each order's day is drawn first,
// keeping only the count per day, then the days are filled from the oldest to yesterday.
void Generator::pedidos() {
    // At least one day, so the draw below has a valid range and no order falls on today.
    const int days = std::max(1, options_.daysBack);
    // The index is the age in days, hence one extra entry; index 0 stays at zero.
    std::vector<int> pedidosPorDia(std::size_t(days) + 1, 0);
    for (int i = 0; i < options_.orders; ++i)
        ++pedidosPorDia[std::size_t(random_.between(1, days))];
    int feitos = 0;
    for (int dias = days; dias >= 1; --dias)
        for (int n = 0; n < pedidosPorDia[std::size_t(dias)]; ++n) {
            // The company is drawn for each order, so the companies' orders are mixed within a
            // day.
            pedido(empresas_[std::size_t(random_.below(options_.companies))], dias);
            ++feitos;
            if (options_.progress && feitos % 20000 == 0)
                std::fprintf(stderr, "Pedidos: %d de %d\n", feitos, options_.orders);
            // Called after every 1000 orders and once more at the end, so the last report shows
            // the full number. With no orders it is not called.
            if (options_.onOrders && (feitos % 1000 == 0 || feitos == options_.orders))
                options_.onOrders(feitos, options_.orders);
        }
}

// Sequences continue after the keys the generator gave out.
void Generator::restartSequences() {
    // Goes through every table of the schema that has a sequence, also those left empty here. It
    // reads the highest keys from the tables, so all pending rows must have been flushed before.
    const bool sqlite = db_.dialect().engine() == dbengine::Engine::SQLite;
    for (const schema::Table& table : schema::hostSchema().tables) {
        if (table.sequence.isEmpty())
            continue;
        const QString key = table.primaryKey.first();
        const QString sequence = table.schema + u'.' + table.sequence;
        // With a highest key of 40, SQLite stores 40 in its sequence table. PostgreSQL is set to
        // 41 with false as the last argument, which makes the next call return 41 itself. An empty
        // table gives 0 and 1.
        const QString sql =
            sqlite
                ? QStringLiteral("UPDATE VORTA.SEQUENCIAS SET VALOR = (SELECT COALESCE(MAX(%1), 0) FROM %2) "
                                 "WHERE NOME = '%3'")
                      .arg(key, table.qualifiedName(), sequence.toUpper())
                : QStringLiteral("SELECT setval('%1', COALESCE((SELECT MAX(%2) FROM %3), 0) + 1, false)")
                      .arg(sequence.toLower(), key, table.qualifiedName());
        QSqlQuery query(db_.connection());
        if (!query.exec(sql))
            throw dbengine::DatabaseError(db_.dialect().errorText(query.lastError()), sql);
    }
}

void Generator::setCacheSize(int size) {
    for (const QString& schema : dbengine::Session::schemaNames()) {
        QSqlQuery query(db_.connection());
        const QString sql = QStringLiteral("PRAGMA %1.cache_size = %2").arg(schema).arg(size);
        if (!query.exec(sql))
            throw dbengine::DatabaseError(db_.dialect().errorText(query.lastError()), sql);
    }
}

void Generator::run() {
    // Without a company the remainders and draws over the company count would have a zero range.
    if (options_.companies < 1 || options_.orders < 0)
        throw dbengine::DatabaseError(QStringLiteral("Demonstration data needs at least one company"));
    // The keys start again at 1, so existing rows would collide with them. The company table
    // stands for the whole database in this test.
    if (dbengine::Query(db_, QStringLiteral("SELECT COUNT(*) FROM VORTA_FIS.EMPRESA")).scalar().toLongLong() >
        0)
        throw dbengine::DatabaseError(QStringLiteral("The host database already holds data"));
    // The server's date, not this machine's, so that ages agree with what SQL computes. The same
    // seed on another day gives the same choices on shifted dates.
    hoje_ = dbengine::Query(db_, QStringLiteral("SELECT SYSDATE FROM DUAL")).scalar().toDateTime().date();
    if (!hoje_.isValid())
        throw dbengine::DatabaseError(QStringLiteral("The server date could not be read"));

    // SQLite: a page cache of 32 MB. The one big transaction spills older pages to the files
    // beyond it, so memory stays the same for any number of orders (a cache that held the whole
    // transaction grew with it: 369 MB for a million orders) at no cost in speed.
    const bool sqlite = db_.dialect().engine() == dbengine::Engine::SQLite;
    if (sqlite)
        setCacheSize(-32768);
    // Inside a transaction of the caller, neither the commit nor the rollback is done here; the
    // caller decides about the rows.
    const bool ownTransaction = !db_.inTransaction();
    if (ownTransaction)
        db_.startTransaction();
    try {
        // The order is fixed: companies need the fleet's types, customers need the companies,
        // orders need customers, products and vehicles. Moving a step also shifts the random
        // stream for all that follow.
        estadosECidades();
        cadastrosComerciais();
        produtos();
        frota();
        empresas();
        transportadoras();
        clientes();
        pedidos();
        // Sends the last incomplete batches on PostgreSQL; parents stand before their children in
        // the list. On SQLite there is nothing left to send.
        for (Inserter* inserter : {&entidades_, &telefones_, &clientesTabela_, &locais_, &pedidos_, &itens_,
                                   &integracoes_, &retornos_, &vinculos_, &romaneios_})
            inserter->flush();
        // After the flush, so that it sees all keys, and before the commit, so that it belongs to
        // the same run.
        restartSequences();
        if (ownTransaction)
            db_.commit();
    } catch (...) {
        if (ownTransaction)
            db_.rollback();
        // The connection outlives the run, so the cache goes back to -2000, SQLite's usual
        // default, on failure as well as on success.
        if (sqlite)
            setCacheSize(-2000);
        // Passed on unchanged, so the caller still gets the message and the SQL of the first
        // error.
        throw;
    }
    if (sqlite)
        setCacheSize(-2000);
}

} // namespace

// The generator lives only for this call, and with it its statements and lists; a failure leaves
// as an exception from run().
void generateDemo(dbengine::Database& database, const DemoOptions& options) {
    Generator generator(database, options);
    generator.run();
}

} // namespace hostdb

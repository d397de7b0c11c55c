#include "webservices/camposjson.h"

#include <QList>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace webservices {

namespace {

std::string ascii7(const QString& texto) {
    std::string ascii;
    ascii.reserve(std::size_t(texto.size()));
    for (const uint ponto : texto.toUcs4())
        ascii.push_back(ponto < 0x80 ? char(ponto) : '?');
    return ascii;
}

// Walks the parser's events once, without building the document: the containers open keep a
// frame each, and a container that the search does not enter is still parsed, only ignored.
class BuscaCampo {
public:
    using json = nlohmann::json;

    explicit BuscaCampo(QString campo)
        : campo_(std::move(campo)) {}

    QString resultado() const { return raizObjeto_ ? resultado_ : QString(); }

    bool null() { return escalar(QString()); }
    bool boolean(bool valor) { return escalar(valor ? QStringLiteral("true") : QStringLiteral("false")); }
    bool number_integer(json::number_integer_t valor) { return escalar(QString::number(valor)); }
    bool number_unsigned(json::number_unsigned_t valor) { return escalar(QString::number(valor)); }
    bool number_float(json::number_float_t, const json::string_t& escrito) {
        return escalar(QString::fromStdString(escrito));
    }
    bool string(json::string_t& valor) {
        return escalar(QString::fromUtf8(valor.data(), qsizetype(valor.size())));
    }
    bool binary(json::binary_t&) { return escalar(QString()); }

    bool start_object(std::size_t) {
        abre(Quadro::Objeto);
        return true;
    }
    bool key(json::string_t& nome) {
        chave_ = QString::fromUtf8(nome.data(), qsizetype(nome.size())).trimmed();
        return true;
    }
    bool end_object() {
        quadros_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        abre(Quadro::Lista);
        return true;
    }
    bool end_array() {
        if (quadros_.back().ativo && quadros_.back().elementos == 0)
            encerrada_ = true;
        quadros_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Quadro {
        enum Tipo { Objeto, Lista };
        Tipo tipo;
        bool ativo;          // the search goes through this container
        bool parado = false; // an object whose search stopped at a match
        int elementos = 0;   // a list's elements seen so far
    };

    // Whether the value that begins now is searched, given its container; as a side effect the
    // list's rule about its first element is applied and the element counted.
    bool valorBuscado(bool ehObjeto) {
        if (quadros_.empty()) {
            raizObjeto_ = ehObjeto;
            return ehObjeto;
        }
        Quadro& pai = quadros_.back();
        if (pai.tipo == Quadro::Lista) {
            const bool primeiro = pai.elementos++ == 0;
            if (!pai.ativo || !primeiro || encerrada_)
                return false;
            if (!ehObjeto)
                encerrada_ = true;
            return ehObjeto;
        }
        return pai.ativo && !pai.parado && !encerrada_;
    }

    void abre(Quadro::Tipo tipo) {
        const bool ativo = valorBuscado(tipo == Quadro::Objeto);
        quadros_.push_back({tipo, ativo});
    }

    bool escalar(const QString& texto) {
        if (!valorBuscado(false) || quadros_.empty() || quadros_.back().tipo != Quadro::Objeto)
            return true;
        if (chave_.compare(campo_, Qt::CaseInsensitive) != 0)
            return true;
        quadros_.back().parado = true;
        if (!texto.isEmpty()) {
            resultado_ = texto;
            encerrada_ = true;
        }
        return true;
    }

    const QString campo_;
    std::vector<Quadro> quadros_;
    QString chave_;
    QString resultado_;
    bool raizObjeto_ = false;
    bool encerrada_ = false;
};

} // namespace

QString getCamposJsonString(const QString& json, const QString& campo) {
    BuscaCampo busca(campo);
    if (!nlohmann::json::sax_parse(ascii7(json), &busca))
        return {};
    return busca.resultado();
}

} // namespace webservices

/*
 * Reads the table that decides how each CNPJ is answered. parse takes the text line by line, words
 * splits a line at blanks, and entryOf turns the pieces, a CNPJ, a kind and then key=value fields,
 * into an Entry stored under the CNPJ's digits. Any fault in a line throws TableError, so a caller
 * gets a complete table or none. Lookups through find reduce their text to digits in the same way,
 * so punctuation does not matter on either side.
 */
#include "table.h"

#include <set>

namespace edocsim {

using simcommon::percentDecoded;

namespace {

const std::map<std::string_view, Kind>& kindsByName() {
    // The keys can be views because they point at string literals, which last as long as the
    // program.
    static const std::map<std::string_view, Kind> kinds{
        {"habilitado", Kind::Habilitado}, {"nao_habilitado", Kind::NaoHabilitado},
        {"varias", Kind::Varias},         {"nao_encontrado", Kind::NaoEncontrado},
        {"excecao", Kind::Excecao},       {"longa", Kind::Longa},
        {"lenta", Kind::Lenta},           {"enorme", Kind::Enorme},
        {"profunda", Kind::Profunda},     {"cortada", Kind::Cortada},
        {"gotejante", Kind::Gotejante},   {"redireciona", Kind::Redireciona},
    };
    return kinds;
}

const std::set<std::string_view>& fieldNames() {
    static const std::set<std::string_view> names{"ie",  "uf",      "nome",   "fant",   "xlgr",
                                                  "nro", "xcpl",    "bairro", "cmun",   "xmun",
                                                  "cep", "regapur", "cnae",   "blocos", "destino"};
    return names;
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> result;
    std::size_t position = 0;
    while (position < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r", position);
        if (start == std::string_view::npos)
            break;
        // At the last word find_first_of gives npos, the largest size there is, and min turns it
        // into the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        result.emplace_back(line.substr(start, end - start));
        position = end;
    }
    return result;
}

// "IE:CSIT,IE:CSIT,..." in order; empty text: no block.
std::vector<Block> blocksOf(std::string_view text) {
    std::vector<Block> blocks;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::size_t colon = item.find(':');
        // Besides a missing colon, this refuses an empty IE (colon first) and an empty CSIT (colon
        // last).
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == item.size())
            throw TableError("block \"" + std::string(item) + "\" is not IE:CSIT");
        // Decoding comes after splitting, so an encoded comma or colon (%2C, %3A) stays inside its
        // value. "123:1,456:0" gives 123 with 1, then 456 with 0.
        blocks.push_back({percentDecoded(item.substr(0, colon)), percentDecoded(item.substr(colon + 1))});
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return blocks;
}

Entry entryOf(const std::vector<std::string>& items) {
    Entry entry;
    entry.cnpj = digitsOf(items[0]);
    if (entry.cnpj.empty())
        throw TableError("\"" + items[0] + "\" holds no CNPJ digits");
    if (items.size() < 2)
        throw TableError("the CNPJ has no kind of answer");
    const auto kind = kindsByName().find(items[1]);
    if (kind == kindsByName().end())
        throw TableError("unknown kind \"" + items[1] + "\"");
    entry.kind = kind->second;
    bool hasBlocks = false;
    for (std::size_t i = 2; i < items.size(); ++i) {
        const std::size_t equals = items[i].find('=');
        // Splits at the first "=", so a value may contain more of them. Without one, name is the
        // whole item and the test below throws before equals + 1 is used.
        const std::string name = items[i].substr(0, equals);
        if (equals == std::string::npos || !fieldNames().contains(name))
            throw TableError("\"" + items[i] +
                             "\" is not one of the keys ie=, uf=, nome=, fant=, xlgr=, "
                             "nro=, xcpl=, bairro=, cmun=, xmun=, cep=, regapur=, cnae=, blocos=, destino=");
        // blocos goes to entry.blocks and not to fields, so a repeat of it has to be caught
        // through the flag.
        if (entry.fields.contains(name) || (name == "blocos" && hasBlocks))
            throw TableError("key " + name + "= given twice");
        const std::string_view value = std::string_view(items[i]).substr(equals + 1);
        if (name == "blocos") {
            entry.blocks = blocksOf(value);
            hasBlocks = true;
        } else {
            // Items are split at blanks before this, so a space in a value has to be written
            // encoded, as in nome=CASA%20AZUL.
            entry.fields[name] = percentDecoded(value);
        }
    }
    // One comparison enforces both directions: varias must have blocos=, and other kinds must not.
    // The flag records that the key was present, so an empty blocos= satisfies varias with no
    // blocks.
    if (hasBlocks != (entry.kind == Kind::Varias))
        throw TableError(hasBlocks ? "blocos= belongs to the kind varias only" : "varias needs blocos=");
    if (entry.has("destino") != (entry.kind == Kind::Redireciona))
        throw TableError(entry.has("destino") ? "destino= belongs to the kind redireciona only"
                                              : "redireciona needs destino=");
    return entry;
}

} // namespace

// A key given with an empty value returns that empty text; the fallback is for absent keys.
std::string Entry::field(const std::string& name, std::string_view fallback) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string(fallback) : found->second;
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

Table Table::parse(std::string_view text, const std::string& where) {
    Table table;
    simcommon::forEachLine(text, where, [&table](std::string_view line) {
        const std::vector<std::string> items = words(line);
        if (items.empty())
            return;
        Entry entry = entryOf(items);
        // Copied before entry is moved from, because the map key and the message for a duplicate
        // both need it.
        const std::string cnpj = entry.cnpj;
        if (!table.entries_.emplace(cnpj, std::move(entry)).second)
            throw TableError("CNPJ " + cnpj + " is listed twice");
    });
    return table;
}

Table Table::load(const std::filesystem::path& file) {
    return parse(simcommon::readTableFile(file), file.string());
}

const Entry* Table::find(std::string_view cnpj) const {
    // "12.345/0001" is looked up as 123450001. The pointer returned aims into the table, so it
    // must not be used after the table is gone.
    const auto found = entries_.find(digitsOf(cnpj));
    return found == entries_.end() ? nullptr : &found->second;
}

} // namespace edocsim

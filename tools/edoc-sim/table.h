#pragma once

#include "tablefile.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The registry the simulator answers from: one line per customer CNPJ, telling which kind of
// answer the consultation gets and, optionally, the registration's fields.
namespace edocsim {

enum class Kind {
    Habilitado,    // one registration, enabled
    NaoHabilitado, // one registration, not enabled
    Varias,        // several registrations (the blocks of the line)
    NaoEncontrado, // the CNPJ is not a taxpayer of the state
    Excecao,       // the server's exception text instead of XML
    Longa,         // one enabled registration in an answer over 4000 characters
    Lenta,         // one enabled registration, answered late
    // Hostile answers, for the client's tests:
    Enorme,      // one enabled registration in an answer over 1 MB
    Profunda,    // one enabled registration holding elements nested 100000 deep
    Cortada,     // the connection is closed halfway through the announced answer
    Gotejante,   // the answer's bytes trickle, one every 100 ms
    Redireciona, // 302 to the address of destino=
};

// One registration of a "several registrations" answer.
struct Block {
    std::string ie;
    std::string cSit;
};

struct Entry {
    std::string cnpj; // digits only
    Kind kind = Kind::NaoEncontrado;
    std::map<std::string, std::string> fields; // decoded values of ie=, uf=, nome=, ...
    std::vector<Block> blocks;

    // The value of FIELD, or FALLBACK when the line does not give it.
    std::string field(const std::string& name, std::string_view fallback = {}) const;
    bool has(const std::string& name) const { return fields.contains(name); }
};

using simcommon::TableError;

class Table {
public:
    // Reads a table file; a malformed line throws TableError naming the file and the line.
    static Table load(const std::filesystem::path& file);
    // Reads table text; WHERE names the source in error messages.
    static Table parse(std::string_view text, const std::string& where = "table");

    // The line of the CNPJ whose digits equal those of CNPJ, or null.
    const Entry* find(std::string_view cnpj) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, Entry> entries_;
};

std::string digitsOf(std::string_view text);

} // namespace edocsim

#pragma once

#include <nlohmann/json.hpp>

#include <string>

// One thing registered with the service (a group, a point, a product, an item of an order, a
// vehicle type, a vehicle): the id the simulator gave it and its body's fields as received, in
// their order.
namespace ravexsim {

struct Registro {
    std::string id; // a whole number as text
    nlohmann::ordered_json campos = nlohmann::ordered_json::object();

    // The text of field NOME ("" when it is not a text).
    std::string texto(const std::string& nome) const {
        const auto found = campos.find(nome);
        return found != campos.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
};

} // namespace ravexsim

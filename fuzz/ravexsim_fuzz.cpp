// libFuzzer target: what ravex-sim reads from outside, on any bytes: its failure list, the bodies
// of its two logins and of every registration, the carriers of its command line, the dates of the
// service, its route table and its state file.
#include "contrato.h"
#include "datahora.h"
#include "failures.h"
#include "passwordgrant.h"
#include "pathfindaccount.h"
#include "rota.h"
#include "state.h"
#include "transportadora.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void registrationBodies(std::string_view text) {
    for (const char* recurso : {"grupos-referencia", "pontos-referencia", "produtos", "pedidos",
                                "itens-pedido", "tipos-veiculo", "veiculos"}) {
        const ravexsim::Contrato& contrato = ravexsim::contratoDe(recurso);
        try {
            const nlohmann::ordered_json campos = ravexsim::lerCorpo(text, contrato);
            // A body taken holds exactly the contract's fields, each within its bound.
            if (campos.size() != contrato.campos.size())
                __builtin_trap();
            for (const ravexsim::Campo& campo : contrato.campos)
                if (campo.tipo == ravexsim::Campo::Tipo::Texto &&
                    campos.at(campo.nome).get_ref<const std::string&>().size() > campo.maximoBytes)
                    __builtin_trap();
            // And the state takes it or refuses it with a reason, never otherwise.
            ravexsim::State state;
            try {
                (void)state.cadastrar(recurso, campos, "1");
            } catch (const ravexsim::BodyError&) {
            }
        } catch (const ravexsim::BodyError&) {
        }
    }
}

void routeTable(std::string_view text) {
    try {
        for (const ravexsim::Rota& rota : ravexsim::readRouteTable(text)) {
            const nlohmann::ordered_json written = rota.toJson(ravexsim::Rota::Origem::Tabela);
            if (ravexsim::Rota::fromJson(written, ravexsim::Rota::Origem::Tabela)
                    .toJson(ravexsim::Rota::Origem::Tabela) != written)
                __builtin_trap();
        }
    } catch (const ravexsim::RouteTableError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& [resource, failure] : ravexsim::parseFailures(text))
            if (!ravexsim::isResource(resource) ||
                failure.delay.count() > ravexsim::maximumDelayMilliseconds ||
                (failure.onlyRequest && *failure.onlyRequest < 1))
                __builtin_trap();
    } catch (const ravexsim::FailureError&) {
    }
    registrationBodies(text);
    try {
        (void)ravexsim::PasswordGrant::read("application/x-www-form-urlencoded", std::string(text));
    } catch (const ravexsim::GrantError& error) {
        if (error.error != "invalid_request" && error.error != "unsupported_grant_type")
            __builtin_trap();
    }
    try {
        (void)ravexsim::PathfindAccount::read(text);
    } catch (const ravexsim::LoginError&) {
    }
    try {
        const ravexsim::Transportadora carrier = ravexsim::Transportadora::fromOption(text);
        if (carrier.cnpjCpf.empty() || carrier.cnpjCpf.size() > ravexsim::maximumCnpjCpfBytes)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    // A date of the service reads as the same instant in the local form.
    if (const auto instant = ravexsim::instanteDoServico(text))
        if (ravexsim::instanteLocal(*instant) != instant)
            __builtin_trap();
    routeTable(text);
    try {
        const ravexsim::State state = ravexsim::State::fromJson(text);
        // What the simulator writes, it reads back unchanged.
        const std::string written = state.toJson();
        if (ravexsim::State::fromJson(written).toJson() != written)
            __builtin_trap();
    } catch (const ravexsim::StateError&) {
    }
    return 0;
}

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The service's SOAP 1.1 contract (document/literal, UTF-8): its operations with their
// parameters in order, the reading of a request envelope, and the writing of answers, faults and
// the service description.
namespace visilogsim {

inline constexpr std::string_view serviceNamespace = "http://tempuri.org/";
inline constexpr std::string_view envelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view servicePath = "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx";
inline constexpr std::string_view serviceName = "VisiLog_Rotas_PRO_WS";
inline constexpr std::string_view portName = "VisiLog_Rotas_PRO_WSSoap";

struct Operation {
    std::string name;
    std::vector<std::string> parameters; // in contract order
};

// getRotas, deletePedidosLote, getRotasPer.
const std::vector<Operation>& operations();
const Operation* operationNamed(std::string_view name);

// A request whose envelope breaks the contract; the text says how.
class RequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Call {
    const Operation* operation = nullptr;
    std::vector<std::string> values; // one per parameter, in contract order

    const std::string& value(std::string_view parameter) const;
};

// The operation and its parameters of a request body: a SOAP 1.1 envelope whose Body holds one
// element of the service's namespace, named after an operation, with exactly its parameters as
// child elements in contract order. Throws RequestError otherwise.
Call readCall(std::string_view body);

// <OPResponse xmlns="http://tempuri.org/"><OPResult>TEXT</OPResult></OPResponse> in an envelope.
std::string resultEnvelope(const Operation& operation, std::string_view text);
// A SOAP 1.1 fault; CODE is "soap:Client" or "soap:Server".
std::string faultEnvelope(std::string_view code, std::string_view text);
// The WSDL 1.1 description, its soap:address at LOCATION.
std::string description(std::string_view location);

} // namespace visilogsim

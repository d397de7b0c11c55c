/*
 * Reads SOAP request envelopes into calls and writes result envelopes, faults and the service
 * description. One list of operations drives both directions: the reader checks names and
 * parameter order against it, and the description is generated from it, so a change there alters
 * both. Incoming names are matched by local name and namespace, so clients may choose their
 * prefixes. Outgoing documents are built as pugixml trees and serialized last, which leaves the
 * escaping of text and attributes to the library.
 */
#include "soap.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

namespace visilogsim {

namespace {

// The name without its prefix: "soap:Body" gives "Body". The view points into the node's document
// and lasts no longer than that.
std::string_view localName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of NODE's name, by the xmlns declarations on it and its ancestors.
std::string_view namespaceOf(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    // The attribute that would declare the name's namespace: "xmlns:soap" for "soap:Body", plain
    // "xmlns" for a name without prefix.
    const std::string declaration = colon == std::string_view::npos
                                        ? std::string("xmlns")
                                        : "xmlns:" + std::string(name.substr(0, colon));
    // The search goes outwards from the node itself, because the nearest declaration wins. A
    // prefix declared nowhere gives an empty view, which matches none of the service's namespaces.
    for (pugi::xml_node scope = node; scope; scope = scope.parent())
        if (const pugi::xml_attribute attribute = scope.attribute(declaration.c_str()))
            return attribute.value();
    return {};
}

bool is(const pugi::xml_node& node, std::string_view name, std::string_view uri) {
    return node.type() == pugi::node_element && localName(node) == name && namespaceOf(node) == uri;
}

// Text and other nodes between the elements are left out, so that indentation in a request does
// not disturb the counting and positions in readCall().
std::vector<pugi::xml_node> elementsUnder(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element)
            elements.push_back(child);
    return elements;
}

std::string written(const pugi::xml_document& document) {
    std::ostringstream text;
    // Raw format adds no indentation or line breaks, so the output holds just the text that was
    // set.
    document.save(text, "", pugi::format_raw, pugi::encoding_utf8);
    return text.str();
}

// With no declaration node in the tree, pugixml would write a default one that does not name the
// encoding.
pugi::xml_document withDeclaration() {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    return document;
}

// Returns the empty Body, to be filled by the caller; the node is a handle into DOCUMENT, which
// must outlive it. The soap prefix declared here is also what the "soap:Client" and "soap:Server"
// fault codes refer to.
pugi::xml_node envelopeBody(pugi::xml_document& document) {
    pugi::xml_node envelope = document.append_child("soap:Envelope");
    envelope.append_attribute("xmlns:soap") = std::string(envelopeNamespace).c_str();
    envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
    return envelope.append_child("soap:Body");
}

// Appends an element with its attributes in the order given and returns it, so calls can be nested
// to build a path from the outside in. pugixml copies the strings, so temporaries may be passed.
pugi::xml_node child(pugi::xml_node parent, const std::string& name,
                     std::initializer_list<std::pair<const char*, std::string>> attributes = {}) {
    pugi::xml_node node = parent.append_child(name.c_str());
    for (const auto& [attribute, value] : attributes)
        node.append_attribute(attribute) = value.c_str();
    return node;
}

void addSchemaElement(pugi::xml_node sequence, const std::string& name) {
    child(sequence, "s:element",
          {{"minOccurs", "0"}, {"maxOccurs", "1"}, {"name", name}, {"type", "s:string"}});
}

// Each operation gets two schema elements: getRotas, a sequence of its five parameters, and
// getRotasResponse, holding the single string getRotasResult. The messages refer to these by name,
// and resultEnvelope() builds the same response names.
void addTypes(pugi::xml_node definitions) {
    pugi::xml_node schema =
        child(child(definitions, "wsdl:types"), "s:schema",
              {{"elementFormDefault", "qualified"}, {"targetNamespace", "http://tempuri.org/"}});
    for (const Operation& operation : operations()) {
        pugi::xml_node input = child(
            child(child(schema, "s:element", {{"name", operation.name}}), "s:complexType"), "s:sequence");
        for (const std::string& parameter : operation.parameters)
            addSchemaElement(input, parameter);
        pugi::xml_node output =
            child(child(child(schema, "s:element", {{"name", operation.name + "Response"}}), "s:complexType"),
                  "s:sequence");
        addSchemaElement(output, operation.name + "Result");
    }
}

// Links the parts by name: the port type's input for getRotas names the message getRotasSoapIn,
// whose part names the schema element getRotas. The strings must agree across these functions, as
// nothing here checks them.
void addMessagesAndPortType(pugi::xml_node definitions) {
    for (const Operation& operation : operations()) {
        child(child(definitions, "wsdl:message", {{"name", operation.name + "SoapIn"}}), "wsdl:part",
              {{"name", "parameters"}, {"element", "tns:" + operation.name}});
        child(child(definitions, "wsdl:message", {{"name", operation.name + "SoapOut"}}), "wsdl:part",
              {{"name", "parameters"}, {"element", "tns:" + operation.name + "Response"}});
    }
    pugi::xml_node portType = child(definitions, "wsdl:portType", {{"name", std::string(portName)}});
    for (const Operation& operation : operations()) {
        pugi::xml_node node = child(portType, "wsdl:operation", {{"name", operation.name}});
        child(node, "wsdl:input", {{"message", "tns:" + operation.name + "SoapIn"}});
        child(node, "wsdl:output", {{"message", "tns:" + operation.name + "SoapOut"}});
    }
}

void addBinding(pugi::xml_node definitions) {
    pugi::xml_node binding =
        child(definitions, "wsdl:binding",
              {{"name", std::string(portName)}, {"type", "tns:" + std::string(portName)}});
    child(binding, "soap:binding", {{"transport", "http://schemas.xmlsoap.org/soap/http"}});
    for (const Operation& operation : operations()) {
        pugi::xml_node node = child(binding, "wsdl:operation", {{"name", operation.name}});
        child(node, "soap:operation",
              {{"soapAction", std::string(serviceNamespace) + operation.name}, {"style", "document"}});
        child(child(node, "wsdl:input"), "soap:body", {{"use", "literal"}});
        child(child(node, "wsdl:output"), "soap:body", {{"use", "literal"}});
    }
}

} // namespace

// Built once and constant afterwards, so pointers to its elements stay valid while requests are
// served. The order of the parameters is binding: readCall() demands it and Call::value() finds
// values by position.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> contract{
        {"getRotas", {"SeacAut", "Lote", "status", "codRota", "date"}},
        {"deletePedidosLote", {"SeacAut", "Lote", "Justificativa"}},
        {"getRotasPer", {"SeacAut", "Lote", "status", "codRota", "dateI", "dateF"}},
    };
    return contract;
}

// The comparison is exact, including case; an unknown name gives null.
const Operation* operationNamed(std::string_view name) {
    const auto found = std::find_if(operations().begin(), operations().end(),
                                    [name](const Operation& operation) { return operation.name == name; });
    return found == operations().end() ? nullptr : &*found;
}

// Values are stored by position, so the name is first turned into an index: for getRotasPer
// "dateI" is at 4, hence values[4]. Asking for a name the operation does not have is a mistake in
// the calling code, not in the request, and so throws logic_error, which the handler for
// RequestError does not catch.
const std::string& Call::value(std::string_view parameter) const {
    const auto& names = operation->parameters;
    const auto found = std::find(names.begin(), names.end(), parameter);
    if (found == names.end())
        throw std::logic_error("no parameter " + std::string(parameter));
    return values.at(std::size_t(found - names.begin()));
}

// Works from the outside in, each step relying on the one before: well-formed XML, envelope, Body,
// one operation, its parameters. The returned call owns copies of the values and points to the
// static operation list, so it outlives the document parsed here.
Call readCall(std::string_view body) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        throw RequestError(std::string("the request is not XML: ") + parsed.description());
    const pugi::xml_node envelope = document.document_element();
    if (!is(envelope, "Envelope", envelopeNamespace))
        throw RequestError("the request is not a SOAP 1.1 envelope");
    // Body is searched for among the children because a Header may come before it.
    const std::vector<pugi::xml_node> parts = elementsUnder(envelope);
    const auto bodyNode = std::find_if(parts.begin(), parts.end(), [](const pugi::xml_node& part) {
        return is(part, "Body", envelopeNamespace);
    });
    if (bodyNode == parts.end())
        throw RequestError("the envelope has no Body");
    const std::vector<pugi::xml_node> contents = elementsUnder(*bodyNode);
    if (contents.size() != 1)
        throw RequestError("the Body must hold exactly one operation");
    const pugi::xml_node operationNode = contents.front();
    const Operation* operation = operationNamed(localName(operationNode));
    // A known name in another namespace is refused too; the message shows the name as sent and the
    // namespace found.
    if (!operation || namespaceOf(operationNode) != serviceNamespace)
        throw RequestError("the Body holds no operation of the service (" +
                           std::string(operationNode.name()) + " in \"" +
                           std::string(namespaceOf(operationNode)) + "\")");
    const std::vector<pugi::xml_node> given = elementsUnder(operationNode);
    Call call{operation, {}};
    for (std::size_t i = 0; i < operation->parameters.size(); ++i) {
        const std::string& expected = operation->parameters[i];
        // The size test comes first, since fewer elements than parameters may have been sent.
        // Positions in the message count from 1, so a wrong first element is "parameter 1".
        if (i >= given.size() || !is(given[i], expected, serviceNamespace))
            throw RequestError(operation->name + ": parameter " + std::to_string(i + 1) + " must be " +
                               expected + " of the service's namespace");
        // An element without text yields an empty string, so an empty parameter is accepted here
        // while an absent one is refused.
        call.values.emplace_back(given[i].text().get());
    }
    // The loop has matched the leading elements, so the first surplus one sits at index
    // parameters.size(): for deletePedidosLote, with three parameters, that is given[3].
    if (given.size() > operation->parameters.size())
        throw RequestError(operation->name + ": unknown parameter " +
                           given[operation->parameters.size()].name());
    return call;
}

std::string resultEnvelope(const Operation& operation, std::string_view text) {
    pugi::xml_document document = withDeclaration();
    // The default namespace set on the response also covers the result element inside it, which
    // has no prefix.
    pugi::xml_node response = child(envelopeBody(document), operation.name + "Response",
                                    {{"xmlns", std::string(serviceNamespace)}});
    // JSON or any other text goes in as plain text; its markup characters are escaped on writing
    // and restored by the client's parser.
    child(response, operation.name + "Result").text().set(std::string(text).c_str());
    return written(document);
}

std::string faultEnvelope(std::string_view code, std::string_view text) {
    pugi::xml_document document = withDeclaration();
    pugi::xml_node fault = envelopeBody(document).append_child("soap:Fault");
    // The fault's children carry no prefix and there is no default namespace in scope, so they are
    // in no namespace, as SOAP 1.1 has it.
    child(fault, "faultcode").text().set(std::string(code).c_str());
    child(fault, "faultstring").text().set(std::string(text).c_str());
    fault.append_child("detail");
    return written(document);
}

// Here the soap prefix stands for the WSDL binding namespace, not the envelope's as in the
// answers. The links run from the port to the binding, the port type, the messages and the schema
// elements, all through the tns prefix declared on the root.
std::string description(std::string_view location) {
    pugi::xml_document document = withDeclaration();
    pugi::xml_node definitions = child(document, "wsdl:definitions",
                                       {{"xmlns:soap", "http://schemas.xmlsoap.org/wsdl/soap/"},
                                        {"xmlns:tns", std::string(serviceNamespace)},
                                        {"xmlns:s", "http://www.w3.org/2001/XMLSchema"},
                                        {"xmlns:wsdl", "http://schemas.xmlsoap.org/wsdl/"},
                                        {"targetNamespace", std::string(serviceNamespace)}});
    addTypes(definitions);
    addMessagesAndPortType(definitions);
    addBinding(definitions);
    pugi::xml_node port =
        child(child(definitions, "wsdl:service", {{"name", std::string(serviceName)}}), "wsdl:port",
              {{"name", std::string(portName)}, {"binding", "tns:" + std::string(portName)}});
    child(port, "soap:address", {{"location", std::string(location)}});
    return written(document);
}

} // namespace visilogsim

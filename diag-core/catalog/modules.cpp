/*
 * Holds the control-unit catalogue as embedded JSON text and turns it into module records, CAN ids
 * and a coding DID. parse_module_file runs the strict parser, then reads the top record and each
 * module through CatalogRecordReader. load_modules and coding_did parse the embedded text once
 * into function-local statics. When that fails, they fall back to an empty list or 0x0600.
 * parse_hex_number is the shared checked hex reader behind parse_can_id and coding_did_of.
 */
#include "diag-core/catalog/modules.hpp"

#include <fmt/format.h>

#include "diag-core/catalog/strict_json.hpp"

namespace karvelo {

namespace {

// Returned by coding_did_of when the document does not parse or its coding_did text is not a hex
// number up to 0xFFFF.
constexpr std::uint16_t kFallbackCodingDid = 0x0600;

constexpr std::string_view kModuleCatalogue =
    "{\r\n"
    "  \"source\": \"community-documented VAG UDS CAN identifiers; not verified against official manufacturer "
    "documentation. Verify on each vehicle.\",\r\n"
    "  \"coding_did\": \"0600\",\r\n"
    "  \"modules\": [\r\n"
    "    { \"address\": \"01\", \"key\": \"engine\", \"request_id\": \"7E0\", \"response_id\": \"7E8\" },\r\n"
    "    { \"address\": \"02\", \"key\": \"transmission\", \"request_id\": \"7E1\", \"response_id\": \"7E9\" },\r\n"
    "    { \"address\": \"03\", \"key\": \"brakes\", \"request_id\": \"713\", \"response_id\": \"77D\" },\r\n"
    "    { \"address\": \"08\", \"key\": \"hvac\", \"request_id\": \"746\", \"response_id\": \"7B0\" },\r\n"
    "    { \"address\": \"09\", \"key\": \"central_electrics\", \"request_id\": \"70E\", \"response_id\": \"778\" },\r\n"
    "    { \"address\": \"15\", \"key\": \"airbag\", \"request_id\": \"715\", \"response_id\": \"77F\" },\r\n"
    "    { \"address\": \"16\", \"key\": \"steering_wheel\", \"request_id\": \"70C\", \"response_id\": \"776\" },\r\n"
    "    { \"address\": \"17\", \"key\": \"instruments\", \"request_id\": \"714\", \"response_id\": \"77E\" },\r\n"
    "    { \"address\": \"19\", \"key\": \"gateway\", \"request_id\": \"710\", \"response_id\": \"77A\" },\r\n"
    "    { \"address\": \"44\", \"key\": \"steering_assist\", \"request_id\": \"712\", \"response_id\": \"77C\" },\r\n"
    "    { \"address\": \"5F\", \"key\": \"infotainment\", \"request_id\": \"773\", \"response_id\": \"7DD\" }\r\n"
    "  ]\r\n"
    "}\r\n";

// The first missing or non-string field ends the read with its error. Keys other than these four
// are never looked at.
DiagResult<ModuleDef> read_module(const nlohmann::json& value) {
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(value, "struct ModuleDef"));
    ModuleDef module;
    KARVELO_TRY_ASSIGN(module.address, reader.text("address"));
    KARVELO_TRY_ASSIGN(module.key, reader.text("key"));
    KARVELO_TRY_ASSIGN(module.request_id, reader.text("request_id"));
    KARVELO_TRY_ASSIGN(module.response_id, reader.text("response_id"));
    return module;
}

}  // namespace

std::string_view module_catalogue_json() { return kModuleCatalogue; }

DiagResult<ModuleFile> parse_module_file(std::string_view document) {
    KARVELO_TRY_ASSIGN(const auto parsed, parse_strict_json(document));
    KARVELO_TRY_ASSIGN(const auto reader, CatalogRecordReader::open(parsed, "struct ModuleFile"));
    ModuleFile file;
    KARVELO_TRY_ASSIGN(file.coding_did, reader.text("coding_did"));
    KARVELO_TRY_ASSIGN(const auto* modules, reader.array("modules"));
    // Items are read in document order, and one bad item fails the whole file rather than being
    // skipped.
    for (const auto& item : *modules) {
        KARVELO_TRY_ASSIGN(auto module, read_module(item));
        file.modules.push_back(std::move(module));
    }
    return file;
}

const std::vector<ModuleDef>& load_modules() {
    // The embedded text never changes; a scan asks for it once per unit list.
    static const std::vector<ModuleDef> modules = [] {
        auto file = parse_module_file(module_catalogue_json());
        return file ? std::move(file->modules) : std::vector<ModuleDef>{};
    }();
    return modules;
}

std::uint16_t coding_did_of(std::string_view document) {
    const auto file = parse_module_file(document);
    if (!file) return kFallbackCodingDid;
    // The 0xFFFF cap makes "10000" fail and fall back to the default, while "0600" gives 0x0600.
    const auto did = parse_hex_number(file->coding_did, 0xFFFF);
    return did ? static_cast<std::uint16_t>(*did) : kFallbackCodingDid;
}

std::uint16_t coding_did() {
    static const std::uint16_t did = coding_did_of(module_catalogue_json());
    return did;
}

std::optional<std::uint64_t> parse_hex_number(std::string_view text, std::uint64_t max) {
    // Only one leading plus is dropped. A lone "+" is then empty and refused, and "++1" fails
    // because its second plus is not a digit.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        // The check runs before multiplying. value*16+digit stays within max exactly when value <=
        // (max-digit)/16 in integer division. With max 0xFFFF, after "FFF" the value is 0xFFF, and
        // digit F gives (0xFFFF-15)/16 = 0xFFF, so "FFFF" passes and a fifth digit fails. Leading
        // zeros keep the value at 0.
        if (value > (max - digit) / 16) return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

DiagResult<std::uint32_t> parse_can_id(std::string_view text) {
    const auto id = parse_hex_number(text, 0xFFFFFFFF);
    // The message quotes the text exactly as given, including any leading plus.
    if (!id) return unexpected(DiagError::invalid_input(fmt::format("bad CAN id {}", text)));
    return static_cast<std::uint32_t>(*id);
}

DiagResult<CanIds> module_can_ids(const ModuleDef& module) {
    CanIds ids;
    // The request id is parsed first, so when both ids are bad only its error is reported.
    KARVELO_TRY_ASSIGN(ids.request_id, parse_can_id(module.request_id));
    KARVELO_TRY_ASSIGN(ids.response_id, parse_can_id(module.response_id));
    return ids;
}

}  // namespace karvelo

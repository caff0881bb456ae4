// The strict JSON reader of the embedded catalogues and the three catalogue readers on top of it
// (coding procedures, service procedures, control units). The documents are built in, yet a
// fault in one must end in an error, never a crash.
//
// Input: one byte choosing the reader (0 procedures, 1 service procedures, 2 control units,
// 3 the strict reader alone), then the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/commands/service/catalogue.hpp"
#include "diag-core/catalog/modules.hpp"
#include "diag-core/catalog/strict_json.hpp"
#include "diag-core/coding/procedures.hpp"

using namespace karvelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] & 3) {
        case 0:
            if (auto list = parse_procedures(text))
                for (const Procedure& procedure : *list) (void)procedure_value(procedure).dump();
            break;
        case 1:
            if (auto list = parse_service_procedures(text))
                for (const ServiceProcedure& procedure : *list) (void)to_json(procedure).dump();
            break;
        case 2:
            if (auto file = parse_module_file(text)) {
                for (const ModuleDef& module : file->modules) (void)module_can_ids(module);
                (void)coding_did_of(text);
            }
            break;
        default:
            // A document read strictly holds no key twice in any object.
            if (auto document = parse_strict_json(text)) (void)document->dump();
            break;
    }
    return 0;
}

// Customers and vehicles: the six commands that list, keep and delete the two records.
#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "app/commands/registry.hpp"
#include "app/commands/data/db_reply.hpp"
#include "app/commands/data/text_rules.hpp"
#include "app/commands/table.hpp"
#include "app/database/customers_vehicles.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/obd/pid.hpp"

namespace karvelo {

namespace {

constexpr std::size_t kMaxCustomerNameBytes = 200;

// Reads the members of a record argument (an object under one key). Absent members take their
// defaults; a member of the wrong type refuses the whole argument with the reader's wording.
class RecordArgumentReader {
public:
    RecordArgumentReader(Args& args, std::string_view key) : args_(args), key_(key), object_(args.object(key)) {}

    bool failed() const { return !object_ || args_.failed(); }

    std::string text(const char* field, bool required = false) {
        const auto* v = member(field, required);
        if (!v) return {};
        if (!v->is_string()) return refuse(*v, "a string"), std::string();
        return v->get<std::string>();
    }

    std::optional<std::int64_t> opt_integer(const char* field) {
        const auto* v = member(field, false);
        if (!v || v->is_null()) return std::nullopt;
        if (!v->is_number_integer()) return refuse(*v, "i64"), std::nullopt;
        if (v->is_number_unsigned() &&
            v->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            args_.reject(key_, fmt::format("invalid value: {}, expected i64", describe_json_value(*v)));
            return std::nullopt;
        }
        return v->get<std::int64_t>();
    }

    bool boolean(const char* field) {
        const auto* v = member(field, false);
        if (!v) return false;
        if (!v->is_boolean()) return refuse(*v, "a boolean"), false;
        return v->get<bool>();
    }

    nlohmann::json object(const char* field) {
        const auto* v = member(field, false);
        if (!v) return nlohmann::json::object();
        if (!v->is_object()) return refuse(*v, "a map"), nlohmann::json::object();
        return *v;
    }

private:
    const nlohmann::json* member(const char* field, bool required) {
        if (failed()) return nullptr;
        auto it = object_->find(field);
        if (it != object_->end()) return &*it;
        if (required) args_.reject(key_, fmt::format("missing field `{}`", field));
        return nullptr;
    }

    void refuse(const nlohmann::json& value, std::string_view expected) {
        args_.reject(key_, fmt::format("invalid type: {}, expected {}", describe_json_value(value), expected));
    }

    Args& args_;
    std::string key_;
    const nlohmann::json* object_;
};

Customer read_customer(Args& args) {
    RecordArgumentReader r(args, "customer");
    Customer c;
    c.id = r.opt_integer("id");
    c.name = r.text("name", /*required=*/true);
    c.phone = r.text("phone");
    c.email = r.text("email");
    c.notes = r.text("notes");
    return c;
}

Vehicle read_vehicle(Args& args) {
    RecordArgumentReader r(args, "vehicle");
    Vehicle v;
    v.id = r.opt_integer("id");
    v.customer_id = r.opt_integer("customer_id");
    v.vin = r.text("vin");
    v.make = r.text("make");
    v.model = r.text("model");
    v.generation = r.text("generation");
    v.model_year = r.text("model_year");
    v.engine_code = r.text("engine_code");
    v.engine_type = r.text("engine_type");
    v.fuel_type = r.text("fuel_type");
    v.transmission = r.text("transmission");
    v.mileage = r.opt_integer("mileage");
    v.registration = r.text("registration");
    v.notes = r.text("notes");
    v.sources = r.object("sources");
    v.is_demo = r.boolean("is_demo");
    return v;
}


// Upper case as Unicode defines it, as far as a valid VIN can tell: ASCII letters, plus the few
// characters whose upper case is made of ASCII letters (sharp s, long s, dotless i, the Latin
// ligatures). Every other character stays as it is; it makes the VIN invalid either way.
std::string vin_upper(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kSpecial = {{
        {"\xC3\x9F", "SS"}, {"\xC5\xBF", "S"}, {"\xC4\xB1", "I"}, {"\xEF\xAC\x80", "FF"}, {"\xEF\xAC\x81", "FI"},
        {"\xEF\xAC\x82", "FL"}, {"\xEF\xAC\x83", "FFI"}, {"\xEF\xAC\x84", "FFL"}, {"\xEF\xAC\x85", "ST"},
        {"\xEF\xAC\x86", "ST"},
    }};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool mapped = false;
        for (const auto& [from, to] : kSpecial) {
            if (text.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                mapped = true;
                break;
            }
        }
        if (mapped) continue;
        const char c = text[i++];
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

}  // namespace

void register_customer_vehicle_commands(CommandTable& table) {
    table.add_immediate("customers_list", [](AppState& state, Args&) -> Reply {
        return from_db(list_customers(*state.db()));
    });

    table.add_immediate("customer_save", [](AppState& state, Args& args) -> Reply {
        const Customer customer = read_customer(args);
        if (args.failed()) return *args.rejection();
        // The trimmed name decides only whether it is empty; it is stored as given.
        if (trim_white_space(customer.name).empty() || customer.name.size() > kMaxCustomerNameBytes)
            return CommandError("invalid_input");
        return from_db(save_customer(*state.db(), customer));
    });

    table.add_immediate("customer_delete", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        return from_db(delete_customer(*state.db(), id));
    });

    table.add_immediate("vehicles_list", [](AppState& state, Args&) -> Reply {
        return from_db(list_vehicles(*state.db()));
    });

    table.add_immediate("vehicle_save", [](AppState& state, Args& args) -> Reply {
        Vehicle vehicle = read_vehicle(args);
        if (args.failed()) return *args.rejection();
        vehicle.vin = vin_upper(trim_white_space(vehicle.vin));
        if (!vehicle.vin.empty() && !is_valid_vin(vehicle.vin)) return CommandError("invalid_vin");
        // Sources that cannot be written as JSON text are refused rather than stored as {}.
        std::string sources;
        try {
            sources = vehicle.sources.dump();
        } catch (const nlohmann::json::exception&) {
            return CommandError("invalid_input");
        }
        return from_db(save_vehicle(*state.db(), vehicle, sources));
    });

    table.add_immediate("vehicle_delete", [](AppState& state, Args& args) -> Reply {
        const std::int64_t id = args.integer("id");
        if (args.failed()) return *args.rejection();
        return from_db(delete_vehicle(*state.db(), id));
    });
}

}  // namespace karvelo

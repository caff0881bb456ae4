/*
 * Maps customers and vehicles between SQLite rows, C++ structs and JSON. Rows are read by column
 * position through customer_from_row and vehicle_from_row, so every SELECT must list its columns
 * in their order. Structs go out as JSON through the vehicle_members template. The save functions
 * update when an id is set and insert otherwise, returning the row id.
 */
#include "app/database/customers_vehicles.hpp"

#include <fmt/format.h>

#include "diag-core/clock.hpp"
#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {

// Seventeen parameters: the sixteen values save_vehicle builds, then the id it appends as ?17.
constexpr const char* kVehicleUpdate =
    "UPDATE vehicles SET customer_id=?1, vin=?2, make=?3, model=?4, generation=?5, model_year=?6, engine_code=?7,\n"
    "                 engine_type=?8, fuel_type=?9, transmission=?10, mileage=?11, registration=?12, notes=?13, sources=?14,\n"
    "                 is_demo=?15, updated_at=?16 WHERE id=?17";
// ?16 fills both created_at and updated_at, so a new vehicle starts with the two equal and sixteen
// values bind it.
constexpr const char* kVehicleInsert =
    "INSERT INTO vehicles (customer_id, vin, make, model, generation, model_year, engine_code, engine_type,\n"
    "                 fuel_type, transmission, mileage, registration, notes, sources, is_demo, created_at, updated_at)\n"
    "                 VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?16)";


// Every text column of a customer or vehicle is read through utf8_lossy; NULL arrives from
// column_text as an empty string.
std::string text_at(const Statement& row, int index) { return utf8_lossy(row.column_text(index)); }

nlohmann::json sources_from_text(const std::string& text) {
    // Parsing without exceptions returns a discarded value on bad input; that, and any valid
    // non-object such as [1], becomes an empty object.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

// One body for both JSON types: with ordered_json the members keep the order written here, while
// nlohmann::json sorts them by key.
template <class Json>
Json vehicle_members(const Vehicle& v) {
    Json out = Json::object();
    const auto optional = [](const std::optional<std::int64_t>& n) { return n ? Json(*n) : Json(nullptr); };
    out["id"] = optional(v.id);
    out["customer_id"] = optional(v.customer_id);
    out["vin"] = v.vin;
    out["make"] = v.make;
    out["model"] = v.model;
    out["generation"] = v.generation;
    out["model_year"] = v.model_year;
    out["engine_code"] = v.engine_code;
    out["engine_type"] = v.engine_type;
    out["fuel_type"] = v.fuel_type;
    out["transmission"] = v.transmission;
    out["mileage"] = optional(v.mileage);
    out["registration"] = v.registration;
    out["notes"] = v.notes;
    out["sources"] = Json(v.sources);
    out["is_demo"] = v.is_demo;
    return out;
}

}  // namespace

Customer customer_from_row(const Statement& row) {
    // Columns are read as id, name, phone, email, notes, the order list_customers selects.
    return Customer{row.column_optional_int64(0), text_at(row, 1), text_at(row, 2), text_at(row, 3), text_at(row, 4)};
}

Vehicle vehicle_from_row(const Statement& row) {
    Vehicle v;
    v.id = row.column_optional_int64(0);
    v.customer_id = row.column_optional_int64(1);
    v.vin = text_at(row, 2);
    v.make = text_at(row, 3);
    v.model = text_at(row, 4);
    v.generation = text_at(row, 5);
    v.model_year = text_at(row, 6);
    v.engine_code = text_at(row, 7);
    v.engine_type = text_at(row, 8);
    v.fuel_type = text_at(row, 9);
    v.transmission = text_at(row, 10);
    v.mileage = row.column_optional_int64(11);
    v.registration = text_at(row, 12);
    v.notes = text_at(row, 13);
    v.sources = sources_from_text(row.column_text(14));
    // Any non-zero integer counts as demo; NULL reads as 0 and so as false.
    v.is_demo = row.column_int64(15) != 0;
    return v;
}

DbResult<std::optional<Vehicle>> find_vehicle(const Database& db, std::int64_t id) {
    // VEHICLE_COLUMNS must list columns in the order vehicle_from_row reads them, from id at 0 to
    // is_demo at 15.
    KARVELO_TRY_ASSIGN(Statement stmt, db.prepare(fmt::format("SELECT {} FROM vehicles WHERE id = ?", VEHICLE_COLUMNS)));
    KARVELO_TRY(stmt.bind_all({id}));
    KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
    if (!has_row) return std::optional<Vehicle>();
    return std::optional<Vehicle>(vehicle_from_row(stmt));
}

nlohmann::ordered_json customer_record_json(const Customer& c) {
    return nlohmann::ordered_json{{"id", c.id ? nlohmann::ordered_json(*c.id) : nlohmann::ordered_json(nullptr)},
                                  {"name", c.name},
                                  {"phone", c.phone},
                                  {"email", c.email},
                                  {"notes", c.notes}};
}

nlohmann::ordered_json vehicle_record_json(const Vehicle& vehicle) {
    return vehicle_members<nlohmann::ordered_json>(vehicle);
}

nlohmann::json vehicle_json(const Vehicle& vehicle) { return vehicle_members<nlohmann::json>(vehicle); }

DbResult<std::vector<nlohmann::ordered_json>> list_customers(const Database& db) {
    KARVELO_TRY_ASSIGN(Statement stmt,
                       db.prepare("SELECT id, name, phone, email, notes FROM customers ORDER BY name COLLATE NOCASE"));
    std::vector<nlohmann::ordered_json> out;
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) return out;
        out.push_back(customer_record_json(customer_from_row(stmt)));
    }
}

DbResult<std::vector<nlohmann::ordered_json>> list_vehicles(const Database& db) {
    KARVELO_TRY_ASSIGN(Statement stmt,
                       db.prepare(fmt::format("SELECT {} FROM vehicles ORDER BY updated_at DESC", VEHICLE_COLUMNS)));
    std::vector<nlohmann::ordered_json> out;
    for (;;) {
        KARVELO_TRY_ASSIGN(bool has_row, stmt.step());
        if (!has_row) return out;
        out.push_back(vehicle_record_json(vehicle_from_row(stmt)));
    }
}

DbResult<std::int64_t> save_customer(const Database& db, const Customer& c) {
    // With an id the row is updated and that same id is returned, whether or not a row had it;
    // without one a row is inserted and stamped now_ms.
    if (c.id) {
        KARVELO_TRY(db.execute("UPDATE customers SET name = ?1, phone = ?2, email = ?3, notes = ?4 WHERE id = ?5",
                               {c.name, c.phone, c.email, c.notes, *c.id}));
        return *c.id;
    }
    KARVELO_TRY(db.execute("INSERT INTO customers (name, phone, email, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                           {c.name, c.phone, c.email, c.notes, now_ms()}));
    return db.last_insert_rowid();
}

DbResult<std::int64_t> save_vehicle(const Database& db, const Vehicle& v, const std::string& sources) {
    // sources is bound from the string argument as given, and now_ms fills ?16.
    SqlParams params = {sql_optional(v.customer_id), v.vin, v.make, v.model, v.generation, v.model_year,
                        v.engine_code, v.engine_type, v.fuel_type, v.transmission, sql_optional(v.mileage),
                        v.registration, v.notes, sources, std::int64_t{v.is_demo ? 1 : 0}, now_ms()};
    if (v.id) {
        // Only the update appends the id, giving the seventeen values kVehicleUpdate takes.
        params.emplace_back(*v.id);
        KARVELO_TRY(db.execute(kVehicleUpdate, params));
        return *v.id;
    }
    KARVELO_TRY(db.execute(kVehicleInsert, params));
    return db.last_insert_rowid();
}

DbResult<void> delete_customer(const Database& db, std::int64_t id) {
    // Deleting an id with no row succeeds and changes nothing.
    return db.execute("DELETE FROM customers WHERE id = ?", {id});
}

DbResult<void> delete_vehicle(const Database& db, std::int64_t id) {
    return db.execute("DELETE FROM vehicles WHERE id = ?", {id});
}

}  // namespace karvelo

// The two records the user interface sends and receives whole, Customer and Vehicle: their rows
// listed, saved and deleted, their row mappers, their JSON forms and the vehicle lookup that
// connect and session detail share.
// The caller holds the database lock around every function that takes a Database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/database/connection.hpp"

namespace karvelo {

struct Customer {
    std::optional<std::int64_t> id;
    std::string name;
    std::string phone;
    std::string email;
    std::string notes;

    bool operator==(const Customer&) const = default;
};

struct Vehicle {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> customer_id;
    std::string vin;
    std::string make;
    std::string model;
    std::string generation;
    std::string model_year;
    std::string engine_code;
    std::string engine_type;
    std::string fuel_type;
    std::string transmission;
    std::optional<std::int64_t> mileage;
    std::string registration;
    std::string notes;
    nlohmann::json sources = nlohmann::json::object();  // field name to the source of its value
    bool is_demo = false;

    bool operator==(const Vehicle&) const = default;
};

// The columns of both SELECTs on `vehicles`, in the field order of Vehicle.
inline constexpr const char* VEHICLE_COLUMNS =
    "id, customer_id, vin, make, model, generation, model_year, engine_code, engine_type, fuel_type, "
    "transmission, mileage, registration, notes, sources, is_demo";

// A row of "id, name, phone, email, notes".
Customer customer_from_row(const Statement& row);
// A row of VEHICLE_COLUMNS. A stored `sources` that is not a JSON object reads as {}.
Vehicle vehicle_from_row(const Statement& row);

// Every customer by name (case ignored), every vehicle newest change first, as records.
DbResult<std::vector<nlohmann::ordered_json>> list_customers(const Database& db);
DbResult<std::vector<nlohmann::ordered_json>> list_vehicles(const Database& db);

// Updates the row with the record's id, or inserts a new one (stamped now_ms); returns the id.
DbResult<std::int64_t> save_customer(const Database& db, const Customer& customer);
// The same for a vehicle whose `vin` is already normalised; `sources` is its compact JSON text.
DbResult<std::int64_t> save_vehicle(const Database& db, const Vehicle& vehicle, const std::string& sources);

DbResult<void> delete_customer(const Database& db, std::int64_t id);
DbResult<void> delete_vehicle(const Database& db, std::int64_t id);

// The vehicle with that id, none when there is no such row.
DbResult<std::optional<Vehicle>> find_vehicle(const Database& db, std::int64_t id);

// The records in field order, every member written (absent integers as null).
nlohmann::ordered_json customer_record_json(const Customer& customer);
nlohmann::ordered_json vehicle_record_json(const Vehicle& vehicle);
// The vehicle as a generic object (members in byte order) for embedding in larger results.
nlohmann::json vehicle_json(const Vehicle& vehicle);

}  // namespace karvelo

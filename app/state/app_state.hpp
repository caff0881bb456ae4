// AppState: the one application state object every command reaches the database, the
// coding-procedure catalogue and the connected adapter through.
//
// Lock order everywhere: the connection slot first, then the database. A mutex whose holder
// failed is released by its guard, so one failed job never blocks later commands.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/database/connection.hpp"
#include "app/state/active_connection.hpp"
#include "app/state/data_folder_lock.hpp"
#include "diag-core/coding/procedures.hpp"
#include "diag-core/expected.hpp"

namespace karvelo {

// A value reached only while its mutex is held.
template <class T>
class Locked {
public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
};

// What adapter_status reports of the open connection: a copy that is read without the slot.
struct ConnectionDescription {
    AdapterInfo info;
    std::int64_t session_id = 0;
};

// The held connection slot. When it is released, the description of the connection in it is
// brought up to date, so a command that only needs to know about the connection never waits for
// a job that holds the slot.
class ConnectionSlot {
public:
    ConnectionSlot(std::mutex& mutex, std::optional<ActiveConnection>& value,
                   std::mutex& description_mutex, std::optional<ConnectionDescription>& description)
        : lock_(mutex), value_(&value), description_mutex_(&description_mutex), description_(&description) {}
    ~ConnectionSlot() {
        std::lock_guard lock(*description_mutex_);
        // Session ids are never reused, so the id tells whether the connection changed.
        const bool same = value_->has_value() == description_->has_value() &&
                          (!value_->has_value() || (*value_)->session_id == (*description_)->session_id);
        if (same) return;
        if (value_->has_value()) *description_ = ConnectionDescription{(*value_)->info, (*value_)->session_id};
        else description_->reset();
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

    std::optional<ActiveConnection>& operator*() const { return *value_; }
    std::optional<ActiveConnection>* operator->() const { return value_; }

private:
    std::unique_lock<std::mutex> lock_;
    std::optional<ActiveConnection>* value_;
    std::mutex* description_mutex_;
    std::optional<ConnectionDescription>* description_;
};

struct AppState {
    AppState(std::filesystem::path db_path_value, Database database, std::vector<Procedure> procedure_list = {},
             DataFolderLock folder_lock = {})
        : db_path(std::move(db_path_value)),
          procedures(std::move(procedure_list)),
          folder_lock_(std::move(folder_lock)),
          db_(std::move(database)) {}

    // Fixed after start-up; read without locking.
    const std::filesystem::path db_path;
    const std::vector<Procedure> procedures;  // the coding-procedure catalogue, in catalogue order

    // The connection slot: a diagnostic job holds it for its whole run, so adapter traffic is
    // strictly one command at a time. Take it before db() when both are needed.
    ConnectionSlot connection() {
        return ConnectionSlot(connection_mutex_, active_connection_, description_mutex_, description_);
    }

    // A copy of the open connection's description as of the slot's last release; never waits for
    // the slot.
    std::optional<ConnectionDescription> connection_description() {
        std::lock_guard lock(description_mutex_);
        return description_;
    }

    // The one live database connection (replaced only by a restore).
    Locked<Database> db() { return Locked<Database>(db_mutex_, db_); }

private:
    // The claim on the data folder, for the state's whole life; it goes last, after the database.
    DataFolderLock folder_lock_;
    std::mutex connection_mutex_;
    std::optional<ActiveConnection> active_connection_;
    std::mutex description_mutex_;
    std::optional<ConnectionDescription> description_;
    std::mutex db_mutex_;
    Database db_;
};

// The start-up step: resolves and creates the data folder, claims it (a folder another run
// holds stops start-up), opens karvelo.sqlite in it, loads the embedded catalogue and builds the
// one AppState, which holds the claim.
Expected<std::shared_ptr<AppState>, SetupFailure> setup_application();

// The data folder: $XDG_DATA_HOME/<application identifier>, by default
// ~/.local/share/<application identifier>.
Expected<std::filesystem::path, std::string> app_data_dir();

inline constexpr const char* kApplicationIdentifier = "app.karvelo.desktop";

}  // namespace karvelo

// A scratch workshop for the application's fuzz targets: a database in a temporary folder, the
// real command table, and a call that waits for its one answer.
//
// Fuzzed calls may name any path; every text argument that could climb out is changed first: an
// absolute path keeps its shape below the scratch folder, and ".." steps are neutralised. A
// relative path stays relative: the commands that take files refuse it, and a serial port must be
// a character device, which the working folder (the fuzzer's, left as it is because libFuzzer
// reads its corpus from there) does not hold. So no fuzzed call writes, reads or opens anything
// outside the scratch folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/database/backup_restore.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "diag-core/coding/procedures.hpp"

namespace karvelo::fuzzing {

// `text` with every ".." path step replaced, so it cannot climb out of a folder.
inline std::string without_parent_steps(std::string text) {
    for (std::size_t at = text.find(".."); at != std::string::npos; at = text.find("..", at)) {
        const bool starts_step = at == 0 || text[at - 1] == '/';
        const bool ends_step = at + 2 == text.size() || text[at + 2] == '/';
        if (starts_step && ends_step) text.replace(at, 2, "__");
        at += 2;
    }
    return text;
}

// Where the scratch folders go: a memory file system when there is one, because every database
// commit syncs and a synced write to a disk costs far more than the code under test; otherwise the
// temporary folder.
inline std::filesystem::path scratch_root() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
}

class ScratchApp {
public:
    ScratchApp() {
        std::string pattern = (scratch_root() / "karvelo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        host_.jobs = std::make_shared<JobPool>(4);
        procedures_ = load_procedures().value_or(std::vector<Procedure>{});
        // A new workshop is made once and kept in memory; every reset copies it back into the live
        // database, which is far quicker than opening, checking and migrating a file again.
        {
            auto made = open_database((dir_ / "karvelo.sqlite").string());
            if (!made || !copy_database(*made, pristine_)) std::abort();
        }
        full_reset();
    }
    ~ScratchApp() {
        host_.state.reset();
        host_.jobs.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchApp(const ScratchApp&) = delete;
    ScratchApp& operator=(const ScratchApp&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    AppState& state() { return *host_.state; }

    // A fresh, empty workshop: no connection, the database as new, no other file in the folder.
    void reset() {
        if (!touched_) return;  // nothing has run since the last reset: the workshop is still new
        // A job lets go of the workshop only after its answer is out; a connection closed that
        // late, after the files below were made anew, would delete the new database's write-ahead
        // log with its own. So every job is over before anything is touched.
        host_.jobs->wait_idle();
        touched_ = false;
        // The live connection stays open and gets the new workshop's pages; the rest of the
        // application state starts anew around it. When the copy cannot be made (a command left
        // the database in a state it refuses), the files are made anew as at the start.
        Database live = std::move(*host_.state->db());
        host_.state.reset();
        if (!copy_database(pristine_, live)) {
            { Database closing = std::move(live); }  // closed before its files are made anew
            return full_reset();
        }
        remove_files_except_database();
        host_.state = std::make_shared<AppState>(dir_ / "karvelo.sqlite", std::move(live), procedures_);
    }
    // A path argument moved into the scratch folder.
    std::string confine(const std::string& text) const {
        std::string safe = without_parent_steps(text);
        return safe.starts_with('/') ? dir_.string() + safe : safe;
    }

    // Every text in `args`, at any depth, confined: commands take their paths from plain keys, but
    // a text that looks like a path is confined wherever it is.
    nlohmann::json confined(const nlohmann::json& args) const {
        if (args.is_string()) {
            const std::string& text = args.get_ref<const std::string&>();
            return text.find('/') == std::string::npos && text.find("..") == std::string::npos ? args : nlohmann::json(confine(text));
        }
        if (args.is_object()) {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& [key, value] : args.items()) out[key] = confined(value);
            return out;
        }
        if (args.is_array()) {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& value : args) out.push_back(confined(value));
            return out;
        }
        return args;
    }

    // The envelope of one call, its path arguments confined; waits for a job's answer.
    nlohmann::ordered_json call(const std::string& name, const nlohmann::json& args) {
        return call_unconfined(name, confined(args));
    }

    CommandHost& host() { return host_; }

    // The envelope of a call whose arguments reach the command exactly as given: only for
    // commands that take no path, whose texts are data that confining would change.
    //
    // A job runs whole on this thread, as the browser host runs the page's calls on the
    // connection that asked: handing every call to a pool thread and back cost more than most
    // commands. Every other call goes through the dispatcher as the window's calls do.
    nlohmann::ordered_json call_unconfined(const std::string& name, const nlohmann::json& args) {
        touched_ = true;
        auto promise = std::make_shared<std::promise<nlohmann::ordered_json>>();
        auto future = promise->get_future();
        auto answers = std::make_shared<std::atomic<int>>(0);
        Responder respond = [promise, answers](nlohmann::ordered_json reply) {
            // A second answer to one call is a fault of the dispatcher.
            if (answers->fetch_add(1) != 0) std::abort();
            promise->set_value(std::move(reply));
        };
        if (!run_job_command_here(host_, name, args, respond)) invoke_command(host_, name, args, respond);
        return future.get();
    }

private:
    // Every page of `from` copied over `to`; nothing else holds either, so busy is a failure.
    static bool copy_database(const Database& from, const Database& to) {
        return copy_pages(from, to, std::chrono::milliseconds(0)).has_value();
    }

    void remove_files_except_database() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
            const std::string name = entry.path().filename().string();
            if (name == "karvelo.sqlite" || name == "karvelo.sqlite-wal" || name == "karvelo.sqlite-shm") continue;
            std::filesystem::remove_all(entry.path(), ec);
        }
    }

    // The workshop's file written anew from the in-memory copy and opened the way the application
    // opens it.
    void full_reset() {
        host_.jobs->wait_idle();
        host_.state.reset();
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) std::filesystem::remove_all(entry.path(), ec);
        const std::filesystem::path db_path = dir_ / "karvelo.sqlite";
        if (!backup_database(pristine_, db_path.string())) std::abort();
        auto db = open_database(db_path.string());
        if (!db) std::abort();
        host_.state = std::make_shared<AppState>(db_path, std::move(db).value(), procedures_);
        touched_ = false;
    }

    std::filesystem::path dir_;
    std::vector<Procedure> procedures_;
    Database pristine_ = Database::open(":memory:").value();  // a new workshop, made once
    bool touched_ = false;
    CommandHost host_;
};

}  // namespace karvelo::fuzzing

// A workshop after years of use: 100,000 sessions, 1,000,000 trouble-code rows, 2,000,000 audit
// rows. One run prints
//   - data_export: its time per output byte beside the sqlite3 shell's writing the same tables as
//     JSON (target: at most 1.5 times), and the growth of the peak memory it causes (target: at
//     most 64 MiB);
//   - the lists the pages call: the dashboard's and the history's sessions_list (limit 8 and 500),
//     the audit trail of one session and of all (logs_list), the customers and the vehicles.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/commands/data/data_export.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"

extern char** environ;

namespace karvelo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kTargetRatio = 1.5;
constexpr double kTargetGrowthMiB = 64;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// The generated database, made once for all the benchmarks of the run.
class Workshop {
public:
    static Workshop& get() {
        static Workshop workshop;
        return workshop;
    }
    ~Workshop() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    const fs::path& dir() const { return dir_; }
    const fs::path& db_path() const { return db_path_; }

    // Runs one command to its answer on this thread (every command used here is immediate).
    nlohmann::ordered_json call(const std::string& name, const nlohmann::json& args) {
        nlohmann::ordered_json reply;
        invoke_command(host_, name, args, [&reply](nlohmann::ordered_json r) { reply = std::move(r); });
        if (!reply.contains("ok")) fail(name + ": " + reply.dump());
        return reply;
    }

private:
    Workshop() {
        char folder[] = "/tmp/karvelo-export-bench-XXXXXX";
        if (::mkdtemp(folder) == nullptr) fail("mkdtemp");
        dir_ = folder;
        db_path_ = dir_ / "karvelo.sqlite";
        auto db = open_database(db_path_.string());
        if (!db) fail(db.error().message);
        std::fprintf(stderr, "generating the workshop database ...\n");
        const auto generated = db->exec(kGenerate);
        if (!generated) fail(generated.error().message);
        host_.state = std::make_shared<AppState>(db_path_, std::move(db).value());
        host_.jobs = std::make_shared<JobPool>();
    }

    // Texts with something to escape now and then (quotes, line breaks, non-ASCII letters), and
    // identity documents stored as JSON text, as the real tables hold them.
    static constexpr const char* kGenerate = R"sql(
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO customers (name, phone, email, notes, created_at)
SELECT printf('Klient %d Çelësi', i), printf('+355 69 %07d', i), printf('klient%d@example.com', i),
       CASE WHEN i % 7 = 0 THEN 'pays "cash"' || char(10) || 'calls first' ELSE '' END, 1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO vehicles (customer_id, vin, make, model, model_year, engine_code, fuel_type, mileage, registration,
                      sources, created_at, updated_at)
SELECT (i % 1000) + 1, printf('WVWZZZ1KZAW%06d', i), 'Volkswagen', 'Golf', '2015', 'CJZA', 'petrol', 100000 + i,
       printf('AA %03d BB', i % 1000), '{"vin":"ecu","model":"manual"}', 1700000000000 + i, 1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO sessions (vehicle_id, started_at, ended_at, interface_kind, interface_name, protocol, vin, is_demo, notes)
SELECT (i % 5000) + 1, 1700000000000 + i * 60000, 1700000000000 + i * 60000 + 900000, 'Elm327Serial',
       'ELM327 v1.5', 'ISO 15765-4 (CAN 11/500)', printf('WVWZZZ1KZAW%06d', i % 5000), 0,
       CASE WHEN i % 10 = 0 THEN 'noise at "idle"' || char(10) || 'check again' ELSE '' END
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000)
INSERT INTO dtc_records (session_id, source, ecu, code, raw, status, created_at)
SELECT (i % 100000) + 1, 'obd', '7E8', printf('P%04X', i % 4096), printf('%04X', i % 4096), 'confirmed',
       1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO ecu_inventory (session_id, address, data, created_at)
SELECT i, '01', printf('{"address":"01","part_number":"03L906018%s","software":"%04d","name":"Motorelektronik"}',
                       char(65 + i % 26), i % 10000), 1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
INSERT INTO coding_changes (session_id, address, before, after, status, detail, procedure_id, is_demo, created_at)
SELECT (i % 100000) + 1, '09', '0000A1B2', '0000A1B3', 'verified', 'read back equal', NULL, 0, 1700000000000 + i
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000)
INSERT INTO diag_logs (session_id, level, message, created_at)
SELECT (i % 100000) + 1, 'proto', '> 010C' || char(10) || '< 7E8 04 41 0C 1A F8', 1700000000000 + i
FROM n;
COMMIT;
)sql";

    fs::path dir_;
    fs::path db_path_;
    CommandHost host_;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uintmax_t read_status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
    }
    fail(std::string("no ") + field + " in /proc/self/status");
}

// Starts the peak count afresh, so that the peak afterwards is the export's.
void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// The sqlite3 shell writing the twelve tables as JSON into `out`; its time in seconds.
double sqlite3_shell_export(const fs::path& db, const fs::path& out) {
    std::string sql;
    for (const char* table : EXPORT_TABLES) sql += std::string("SELECT * FROM ") + table + ";";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string binary = "sqlite3", mode = "-json", path = db.string();
    char* argv[] = {binary.data(), mode.data(), path.data(), sql.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) fail("cannot start the sqlite3 shell (Debian package sqlite3)");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double elapsed = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the sqlite3 shell failed");
    return elapsed;
}

void BM_DataExportBesideTheSqliteShell(benchmark::State& state) {
    Workshop& workshop = Workshop::get();
    const fs::path ours = workshop.dir() / "export.json";
    const fs::path shells = workshop.dir() / "shell.json";
    double ns_per_byte = 0, shell_ns_per_byte = 0, growth_mib = 0, seconds = 0;
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        const std::uintmax_t before_kib = read_status_kib("VmRSS:");
        reset_peak_memory();
        const auto start = Clock::now();
        workshop.call("data_export", {{"path", ours.string()}});
        seconds = seconds_since(start);
        growth_mib = static_cast<double>(read_status_kib("VmHWM:") - before_kib) / 1024.0;
        bytes = fs::file_size(ours);
        ns_per_byte = seconds * 1e9 / static_cast<double>(bytes);
        const double shell_seconds = sqlite3_shell_export(workshop.db_path(), shells);
        shell_ns_per_byte = shell_seconds * 1e9 / static_cast<double>(fs::file_size(shells));
    }
    const double ratio = ns_per_byte / shell_ns_per_byte;
    state.counters["export_ns_per_byte"] = ns_per_byte;
    state.counters["shell_ns_per_byte"] = shell_ns_per_byte;
    state.counters["ratio"] = ratio;
    state.counters["peak_growth_MiB"] = growth_mib;
    std::printf(
        "data_export: %.1f MB in %.2f s, %.2f ns per byte; sqlite3 shell %.2f ns per byte; ratio %.2f (target at "
        "most %.1f: %s); peak memory growth %.1f MiB (target at most %.0f: %s)\n",
        static_cast<double>(bytes) / 1e6, seconds, ns_per_byte, shell_ns_per_byte, ratio, kTargetRatio,
        ratio <= kTargetRatio ? "met" : "MISSED", growth_mib, kTargetGrowthMiB,
        growth_mib <= kTargetGrowthMiB ? "met" : "MISSED");
}
BENCHMARK(BM_DataExportBesideTheSqliteShell)->Iterations(1)->Unit(benchmark::kSecond);

// One list as a page calls it.
void BM_List(benchmark::State& state, const char* name, const nlohmann::json& args) {
    Workshop& workshop = Workshop::get();
    for (auto _ : state) benchmark::DoNotOptimize(workshop.call(name, args));
}
// The dashboard's latest eight sessions with their counts, and the history page's 500.
BENCHMARK_CAPTURE(BM_List, sessions_list_8, "sessions_list", nlohmann::json{{"limit", 8}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, sessions_list_500, "sessions_list", nlohmann::json{{"limit", 500}})->Unit(benchmark::kMillisecond);
// The audit trail of one session among 2,000,000 rows, and the newest rows of all.
BENCHMARK_CAPTURE(BM_List, logs_list_one_session, "logs_list", nlohmann::json{{"sessionId", 50000}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, logs_list_all, "logs_list", nlohmann::json::object())->Unit(benchmark::kMillisecond);
// The garage page's whole lists.
BENCHMARK_CAPTURE(BM_List, customers_list, "customers_list", nlohmann::json::object())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_List, vehicles_list, "vehicles_list", nlohmann::json::object())->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace karvelo

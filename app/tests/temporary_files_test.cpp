// Temporary files of backups, restores and file writes: a run killed part way leaves them, the
// next start removes them, and nothing else: not the files of a run still working, not a file a
// tampered record names.
#include "app/state/temporary_files.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/commands/data/backup.hpp"
#include "app/database/schema.hpp"
#include "app/state/app_state.hpp"
#include "support/data_fixture.hpp"
#include "support/data_home.hpp"
#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

using testing::DataHome;

using testing::read_file;
using testing::TempDir;

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool holds_temporary_files(const std::filesystem::path& folder) {
    const auto names = names_in(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind(".karvelo-", 0) == 0; });
}

TEST(TemporaryFilesTest, AFileIsRecordedWhileItLivesAndGoesWithItsCompanionsAndRecord) {
    TempDir records, target;
    std::filesystem::path path;
    {
        auto file = TemporaryFile::create(target.path(), TemporaryKind::Write, records.path());
        ASSERT_TRUE(file) << file.error().message();
        path = file->path();
        EXPECT_EQ(path.parent_path(), target.path());
        EXPECT_EQ(path.filename().string().rfind(".karvelo-write-", 0), 0u);
        std::ofstream(path.string() + "-journal") << "journal";
        ASSERT_EQ(names_in(records.path()).size(), 1u);
        // A start while the file's run still works leaves it alone.
        remove_abandoned_temporary_files(records.path());
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(names_in(records.path()).size(), 1u);
    }
    EXPECT_TRUE(names_in(target.path()).empty());
    EXPECT_TRUE(names_in(records.path()).empty());

    auto kept = TemporaryFile::create(target.path(), TemporaryKind::Write, records.path());
    ASSERT_TRUE(kept);
    std::filesystem::rename(kept->path(), target / "report.csv");
    kept->release();
    EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"report.csv"});
    EXPECT_TRUE(names_in(records.path()).empty());
}

// Records left by a run that ended: only files with the names this program gives its temporary
// files are removed, whatever a record says.
TEST(TemporaryFilesTest, OnlyTheTemporaryFilesThatEndedRunsNamedAreRemoved) {
    TempDir records, target;
    const auto leftover = target / ".karvelo-write-Ab12Cd";
    const auto victim = target.write("customers.csv", "precious");
    const auto alike = target.write(".karvelo-write-Ab12Cd.csv", "not ours");
    for (const auto& name : {leftover.string(), leftover.string() + "-journal", leftover.string() + "-wal"})
        std::ofstream(name) << "x";
    struct Record {
        const char* name;
        std::string contents;
    };
    const Record abandoned[] = {
        {".karvelo-inflight-Ab12Cd", leftover.string() + '\0'},
        {".karvelo-inflight-vict1m", victim.string() + '\0'},
        {".karvelo-inflight-alike1", alike.string() + '\0'},
        {".karvelo-inflight-relat1", std::string(".karvelo-write-Ab12Cd") + '\0'},
        {".karvelo-inflight-empty1", ""},  // killed before it named its file
    };
    for (const auto& record : abandoned) records.write(record.name, record.contents);
    const auto unrelated = records.write("karvelo.sqlite", "database");

    remove_abandoned_temporary_files(records.path());
    EXPECT_EQ(names_in(records.path()), std::vector<std::string>{"karvelo.sqlite"});
    EXPECT_EQ(names_in(target.path()), (std::vector<std::string>{".karvelo-write-Ab12Cd.csv", "customers.csv"}));
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_EQ(read_file(unrelated), "database");
}

// A run of the program in a child process that stops itself in the middle of a database copy
// (SQLite's progress callback, called while the copy's statements run) and waits there to be
// killed, as a user's kill -9 would find it.
class StoppedRun {
public:
    template <class Job>
    explicit StoppedRun(Job job) {
        pid_ = ::fork();
        if (pid_ == 0) {
            auto state = setup_application();
            if (!state) ::_exit(2);
            sqlite3_progress_handler((*state)->db()->raw(), 100, [](void*) { return ::raise(SIGSTOP); }, nullptr);
            (void)job(**state);
            ::_exit(3);  // the copy ended without running a statement: the test cannot stop it
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedRun() { kill(); }
    StoppedRun(const StoppedRun&) = delete;
    StoppedRun& operator=(const StoppedRun&) = delete;

    bool stopped() const { return stopped_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

class KilledRunTest : public ::testing::Test {
protected:
    KilledRunTest() : home_(dir_.path()) {
        std::filesystem::create_directories(folder());
        auto db = open_database(db_path().string());
        if (!db) {
            ADD_FAILURE() << db.error().message;
            return;
        }
        // Enough rows that the copy runs many statements' steps.
        auto filled = db->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
            " INSERT INTO customers (name, notes, created_at) SELECT 'customer ' || i, printf('%.200c', 'x'), i FROM n");
        if (!filled) ADD_FAILURE() << filled.error().message;
    }

    std::filesystem::path folder() const { return dir_ / kApplicationIdentifier; }
    std::filesystem::path db_path() const { return folder() / "karvelo.sqlite"; }

    // The data folder after a start of the program, which it leaves open as a run would.
    std::vector<std::string> folder_after_start() {
        auto state = setup_application();
        EXPECT_TRUE(state) << (state ? "" : state.error().text);
        return names_in(folder());
    }

    TempDir dir_;
    TempDir target_;
    DataHome home_;
};

TEST_F(KilledRunTest, ABackupKilledMidCopyLeavesNothingAfterTheNextStart) {
    const auto backup = target_ / "backup.sqlite";
    StoppedRun run([&](AppState& state) { return db_backup_job(state, backup); });
    ASSERT_TRUE(run.stopped());
    ASSERT_TRUE(holds_temporary_files(target_.path()));

    // A second run starting now finds the folder held, and leaves the working run's files alone.
    auto second = setup_application();
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().folder_in_use) << second.error().text;
    EXPECT_TRUE(holds_temporary_files(target_.path()));
    EXPECT_TRUE(holds_temporary_files(folder()));  // its record

    run.kill();
    EXPECT_EQ(folder_after_start(), (std::vector<std::string>{"karvelo.lock", "karvelo.sqlite", "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
    EXPECT_TRUE(names_in(target_.path()).empty());
}

TEST_F(KilledRunTest, ARestoreKilledMidCopyLeavesNothingAfterTheNextStart) {
    const auto backup = target_ / "backup.sqlite";
    {
        auto state = setup_application();
        ASSERT_TRUE(state) << state.error().text;
        ASSERT_TRUE(db_backup_job(**state, backup));
    }
    // Stopped with the live database held, the safety copy made and the candidate's private copy
    // beside the database, right before the first page is copied.
    StoppedRun run([&](AppState& state) {
        return db_restore_job(state, backup, kRestoreBusyLimit, [] { ::raise(SIGSTOP); });
    });
    ASSERT_TRUE(run.stopped());
    const auto during = names_in(folder());
    ASSERT_TRUE(std::any_of(during.begin(), during.end(),
                            [](const std::string& name) { return name.rfind(".karvelo-restore-", 0) == 0; }));
    run.kill();

    EXPECT_EQ(folder_after_start(), (std::vector<std::string>{"karvelo.before-restore.sqlite", "karvelo.lock", "karvelo.sqlite",
                                                               "karvelo.sqlite-shm", "karvelo.sqlite-wal"}));
    EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"backup.sqlite"});
}

// The next backup or restore clears what a killed run left too, not only a start.
TEST_F(KilledRunTest, TheNextBackupRemovesWhatAKilledOneLeft) {
    const auto backup = target_ / "backup.sqlite";
    {
        StoppedRun run([&](AppState& state) { return db_backup_job(state, backup); });
        ASSERT_TRUE(run.stopped());
    }
    auto db = open_database(db_path().string());
    ASSERT_TRUE(db);
    AppState state(db_path(), std::move(db).value());
    ASSERT_TRUE(db_backup_job(state, backup));
    EXPECT_EQ(names_in(target_.path()), std::vector<std::string>{"backup.sqlite"});
    EXPECT_FALSE(holds_temporary_files(folder()));
}

}  // namespace
}  // namespace karvelo

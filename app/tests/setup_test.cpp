/*
 * Checks setup_application. It places its data folder under XDG_DATA_HOME, which DataHome points
 * at a temporary folder for each test, then creates that folder, opens the database in it and
 * loads the procedure catalogue. A failure comes back as an error carrying text and a
 * folder_in_use flag. A live state holds its data folder against other starts, and releasing the
 * state frees the folder again.
 */
#include "app/state/app_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/data_home.hpp"
#include "support/temp_dir.hpp"

namespace karvelo {
namespace {

using testing::DataHome;

TEST(SetupTest, FirstStartCreatesTheFolderTheDatabaseAndLoadsTheCatalogue) {
    testing::TempDir dir;
    DataHome home(dir / "deep" / "data");
    auto state = setup_application();
    ASSERT_TRUE(state) << state.error().text;
    // Missing parent folders are created, and the database lands in the application folder inside
    // the nested data home.
    const auto expected = dir / "deep" / "data" / kApplicationIdentifier / "karvelo.sqlite";
    EXPECT_EQ((*state)->db_path, expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
    // A new database starts at user_version 1, and no adapter is connected yet.
    EXPECT_EQ((*state)->db()->query_int64("PRAGMA user_version")->value_or(0), 1);
    EXPECT_EQ((*state)->procedures.size(), 4u);
    EXPECT_FALSE((*state)->connection()->has_value());
}

TEST(SetupTest, ADatabaseThatCannotBeOpenedStopsStartUpNamingItsPath) {
    testing::TempDir dir;
    DataHome home(dir.path());
    const auto folder = dir / kApplicationIdentifier;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "karvelo.sqlite") << "not a database, just text";
    auto state = setup_application();
    ASSERT_FALSE(state);
    // The error gives the full path together with SQLite's own reason.
    EXPECT_EQ(state.error().text, "cannot open database " + (folder / "karvelo.sqlite").string() + ": file is not a database");
}

TEST(SetupTest, AFileWhereTheFolderShouldBeStopsStartUp) {
    testing::TempDir dir;
    DataHome home(dir.path());
    std::ofstream(dir / kApplicationIdentifier) << "x";
    auto state = setup_application();
    ASSERT_FALSE(state);
    // A plain file at the folder's path surfaces the operating system's error and is not taken for
    // a folder in use.
    EXPECT_NE(state.error().text.find("(os error "), std::string::npos) << state.error().text;
    EXPECT_FALSE(state.error().folder_in_use);
}

// One run per data folder: while a state holds the folder, another start on it is refused with
// the sentence that names the folder; once the first run is over, the folder is free again.
TEST(SetupTest, ASecondStartOnAHeldDataFolderIsRefusedUntilTheFirstRunEnds) {
    testing::TempDir dir;
    DataHome home(dir.path());
    auto first = setup_application();
    ASSERT_TRUE(first) << first.error().text;
    // This row, counted again after the refused start, shows that the second start left the first
    // run's data untouched.
    ASSERT_TRUE((*first)->db()->exec("INSERT INTO settings (key, value) VALUES ('theme', 'first')"));

    auto second = setup_application();
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().folder_in_use);
    const auto folder = dir / kApplicationIdentifier;
    EXPECT_EQ(second.error().text, "KARVELO is already running with this workshop's data folder (" + folder.string() +
                                       "): use that one, or close it before starting KARVELO again.");
    EXPECT_EQ((*first)->db()->query_int64("SELECT COUNT(*) FROM settings")->value_or(0), 1);

    // Dropping the first state releases the folder. The third start then succeeds and sees the row
    // the first run wrote.
    first->reset();
    auto third = setup_application();
    ASSERT_TRUE(third) << third.error().text;
    EXPECT_EQ((*third)->db()->query_int64("SELECT COUNT(*) FROM settings")->value_or(0), 1);
}

}  // namespace
}  // namespace karvelo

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
    ASSERT_TRUE(state) << state.error();
    const auto expected = dir / "deep" / "data" / kApplicationIdentifier / "karvelo.sqlite";
    EXPECT_EQ((*state)->db_path, expected);
    EXPECT_TRUE(std::filesystem::is_regular_file(expected));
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
    EXPECT_EQ(state.error(), "cannot open database " + (folder / "karvelo.sqlite").string() + ": file is not a database");
}

TEST(SetupTest, AFileWhereTheFolderShouldBeStopsStartUp) {
    testing::TempDir dir;
    DataHome home(dir.path());
    std::ofstream(dir / kApplicationIdentifier) << "x";
    auto state = setup_application();
    ASSERT_FALSE(state);
    EXPECT_NE(state.error().find("(os error "), std::string::npos) << state.error();
}

}  // namespace
}  // namespace karvelo

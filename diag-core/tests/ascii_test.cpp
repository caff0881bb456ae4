/*
 * Checks that printable_text drops non-printable bytes, trims blanks at both ends, keeps inner
 * spaces, and returns an empty string for empty input.
 */
#include "diag-core/text/ascii.hpp"

#include <gtest/gtest.h>

namespace karvelo {
namespace {

TEST(PrintableTextTest, KeepsPrintableAsciiAndTrimsBlanks) {
    EXPECT_EQ(printable_text({0x20, 0x20, 0x41, 0x42, 0x00, 0x43, 0x0A, 0x20, 0xFF}), "ABC");
    EXPECT_EQ(printable_text({0x00, 0xFF, 0x7F}), "");
    EXPECT_EQ(printable_text({0x41, 0x20, 0x20, 0x42, 0x7E}), "A  B~");
    EXPECT_EQ(printable_text({}), "");
}

}  // namespace
}  // namespace karvelo

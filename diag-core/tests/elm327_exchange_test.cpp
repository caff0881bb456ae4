/*
 * Tests how an initialised Elm327Interface runs one exchange. It clears stale input, writes the
 * command, reads until the '>' prompt within the adapter time-out, then cleans the text and
 * records it in a transcript. ScriptedElmSession supplies a scripted port and a simulated clock,
 * so elapsed-time checks are exact. Each ExchangeTest first initialises through the session, then
 * wipes the transcript, sent lines and port counters, so each test sees only its own traffic. A
 * second group checks elm_error_words, which maps an answer to an error by the order of its word
 * table rather than the order of the text.
 */
#include <gtest/gtest.h>

#include "diag-core/elm327/error_words.hpp"
#include "diag-core/tests/support/scripted_elm_session.hpp"

namespace karvelo {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedElmSession;

// An initialised interface whose next exchanges are answered by what the test queues.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The 2000 ms adapter time-out given here is what the time-out tests below measure
        // against.
        auto ready = session.init(2000ms);
        ASSERT_TRUE(ready) << ready.error().display();
        elm = std::move(*ready);
        // Everything init produced is dropped, so assertions count only this test's exchanges,
        // clears and port limits.
        elm->take_transcript();
        session.take_lines();
        session.script->read_timeouts.clear();
        session.script->write_timeouts.clear();
        session.script->clears = 0;
        // Simulated time after init. Every duration below is measured from this point.
        start = session.clock.elapsed();
    }

    ScriptedElmSession session;
    std::unique_ptr<Elm327Interface> elm;
    std::chrono::nanoseconds start{};
};

TEST_F(ExchangeTest, AnswerIsCleanedAndTheTranscriptHoldsItTrimmed) {
    session.script->then_answer({"41 00 BE 3F B8 13\r\r>"});
    auto answer = elm->command("0100");
    ASSERT_TRUE(answer);
    // Carriage returns become newlines and the prompt is removed. The returned text keeps its
    // trailing newlines.
    EXPECT_EQ(*answer, "41 00 BE 3F B8 13\n\n");
    EXPECT_EQ(session.take_lines(), std::vector<std::string>{"0100"});
    // The transcript stores the same answer with its trailing newlines trimmed.
    EXPECT_EQ(elm->take_transcript(), (std::vector<TranscriptEntry>{{"0100", "41 00 BE 3F B8 13"}}));
    // take_transcript empties the transcript, so a second call finds nothing.
    EXPECT_TRUE(elm->take_transcript().empty());
}

// An adapter that echoes puts the command ahead of its answer. Only a first line that is the
// command (blanks and case aside) is the echo; the transcript keeps what the adapter sent.
TEST_F(ExchangeTest, TheEchoOfTheCommandIsDroppedFromTheAnswer) {
    // command is what the test sends, sent is the raw text the script returns, and answer is the
    // cleaned text expected back.
    struct Case {
        const char* command;
        const char* sent;
        const char* answer;
    } cases[] = {
        {"0100", "0100\r7E8 06 41 00 BE 3F B8 13 00\r\r>", "7E8 06 41 00 BE 3F B8 13 00\n\n"},
        {"0100", "\r 01 00 \rSEARCHING...\r7E8 02 41 00\r\r>", "SEARCHING...\n7E8 02 41 00\n\n"},
        {"ATDPN", "atdpn\rA6\r\r>", "A6\n\n"},
        {"ATRV", "ATRV>", ""},
        // Only the first line can be the echo: the same text later, or twice, is the answer's own.
        {"0100", "0100\r0100\r\r>", "0100\n\n"},
        {"ATRV", "12.3V\rATRV\r\r>", "12.3V\nATRV\n\n"},
        // A line that only starts or ends like the command is no echo.
        {"0100", "01000\r\r>", "01000\n\n"},
        {"0100", "010\r\r>", "010\n\n"},
        {"22F190", "F190\r\r>", "F190\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        session.script->then_answer({c.sent});
        auto answer = elm->command(c.command);
        ASSERT_TRUE(answer) << answer.error().display();
        EXPECT_EQ(*answer, c.answer);
    }
    session.script->then_answer({"0100\r7E8 02 41 00\r\r>"});
    ASSERT_TRUE(elm->command("0100"));
    // The echo line still leads the transcript entry, even though the command's answer dropped it.
    EXPECT_EQ(elm->take_transcript().back(), (TranscriptEntry{"0100", "0100\n7E8 02 41 00"}));
}

TEST_F(ExchangeTest, PromptSplitAcrossReadsIsFound) {
    // The answer arrives in four reads, one of them empty, with the prompt only at the end.
    // Reading goes on until '>' is seen.
    session.script->then_answer({"7E8 03 41 0D", " 2D\r", "", "\r>"});
    auto answer = elm->command("010D");
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(*answer, "7E8 03 41 0D 2D\n\n");
}

TEST_F(ExchangeTest, TextIsMadeValidAndNulsPromptsAndCarriageReturnsAreCleaned) {
    // Invalid UTF-8 becomes U+FFFD; bytes after the prompt in the same read stay.
    session.script->then_answer({std::string("OK\0\xFF\r>x", 7)});
    auto answer = elm->command("ATE0");
    ASSERT_TRUE(answer);
    // The NUL is dropped, 0xFF becomes EF BF BD, the carriage return becomes a newline, and the x
    // follows with no newline after it.
    EXPECT_EQ(*answer, "OK\xEF\xBF\xBD\nx");
}

TEST_F(ExchangeTest, NoPromptTimesOutOnTheAdapterTimeout) {
    session.script->then_answer({"7E8 03 41 0D 2D\r"});  // the prompt never comes
    auto answer = elm->command("010D");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), DiagError::timeout());
    // A timed-out exchange is still recorded, with <timeout> as its answer.
    EXPECT_EQ(elm->take_transcript(), (std::vector<TranscriptEntry>{{"010D", "<timeout>"}}));
    // Exactly the 2000 ms given at init passes on the simulated clock.
    EXPECT_EQ(session.clock.elapsed() - start, 2000ms);
    // The wait is cut into slices of at most 200 ms, so the deadline is honoured.
    for (auto t : session.script->read_timeouts) EXPECT_LE(t, 200ms);
}

// The adapter time-out bounds the whole exchange, the write included: a port that takes its bytes
// slowly leaves less time for the answer, and one that takes nothing ends the exchange.
TEST_F(ExchangeTest, TheWriteCountsAgainstTheAdapterTimeOut) {
    // Each write uses 500 ms of the budget, leaving the read only what remains.
    session.script->write_takes = 500ms;
    session.script->then_silence();
    EXPECT_EQ(elm->command("010D").error(), DiagError::timeout());
    // The write is given the whole 2000 ms as its own limit.
    EXPECT_EQ(session.script->write_timeouts, std::vector<std::chrono::nanoseconds>{2000ms});
    // Write and read together end at 2000 ms, not 2500.
    EXPECT_EQ(session.clock.elapsed() - start, 2000ms);
    EXPECT_EQ(elm->take_transcript(), (std::vector<TranscriptEntry>{{"010D", "<timeout>"}}));

    session.script->write_takes = 1h;  // stalled
    const auto stalled_at = session.clock.elapsed();
    EXPECT_EQ(elm->command("010D").error(), DiagError::timeout());
    // A write that never finishes is also cut off at the time-out.
    EXPECT_EQ(session.clock.elapsed() - stalled_at, 2000ms);
    EXPECT_TRUE(elm->take_transcript().empty());  // a failed write is not an exchange
}

TEST_F(ExchangeTest, StaleBytesAreDroppedBeforeTheCommandGoesOut) {
    // These bytes are already waiting before the command. A single clear of the port discards
    // them, so the answer is only what follows the command.
    session.script->arrived("late rest of the last answer\r>");
    session.script->then_answer({"OK\r\r>"});
    auto answer = elm->command("ATE0");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "OK\n\n");
    EXPECT_EQ(session.script->clears, 1);
}

TEST_F(ExchangeTest, BadCommandsAreRefusedBeforeAnythingIsWritten) {
    // Refused inputs: a line of 65 bytes, and a carriage return anywhere in the line.
    for (const std::string& line : {std::string(65, 'A'), std::string("AT\rZ"), std::string("ATZ\r")}) {
        auto answer = elm->command(line);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), DiagError::invalid_input("invalid adapter command"));
    }
    // Nothing touched the port: no line was sent, no clear was made, and no transcript entry was
    // recorded.
    EXPECT_TRUE(session.take_lines().empty());
    EXPECT_EQ(session.script->clears, 0);
    EXPECT_TRUE(elm->take_transcript().empty());

    // 64 bytes is still a command.
    session.script->then_answer({"?\r\r>"});
    // The length limit is 64 bytes inclusive. Any answer, even "?", counts as success for
    // command().
    EXPECT_TRUE(elm->command(std::string(64, 'A')));
}

TEST_F(ExchangeTest, LinkAndSizeFailuresAreReturnedAndNotRecorded) {
    session.script->clear_error = DiagError::io("clear failed");
    EXPECT_EQ(elm->command("ATRV").error(), DiagError::io("clear failed"));
    session.script->clear_error.reset();

    session.script->write_error = DiagError::disconnected();
    EXPECT_EQ(elm->command("ATRV").error(), DiagError::disconnected());
    session.script->write_error.reset();

    session.script->then_read_error(DiagError::disconnected());
    EXPECT_EQ(elm->command("ATRV").error(), DiagError::disconnected());

    // Two reads totalling 70000 bytes pass the 65536-byte limit before any prompt arrives.
    session.script->then_answer({std::string(40000, 'A'), std::string(30000, 'B')});
    EXPECT_EQ(elm->command("ATRV").error(), DiagError::malformed("adapter response too long"));

    // None of these failures reaches the transcript, unlike a time-out.
    EXPECT_TRUE(elm->take_transcript().empty());
}

TEST_F(ExchangeTest, AnAnswerOfExactlyTheLimitIsAccepted) {
    // 65536 bytes and then the prompt. The size counted is the text without the prompt, and it
    // sits exactly at the limit.
    session.script->then_answer({std::string(65536, 'A'), ">"});
    auto answer = elm->command("ATRV");
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(answer->size(), 65536u);
}

TEST_F(ExchangeTest, ExpectOkNeedsUpperCaseOkAnywhere) {
    session.script->then_answer({"SET OK\r\r>"});
    // OK need not stand alone, so SET OK passes.
    EXPECT_TRUE(elm->command_expect_ok("ATSH7E0"));

    session.script->then_answer({"ok\r\r>"});
    // The error text is the command, an arrow, and the cleaned answer trimmed. Lower-case ok
    // fails.
    EXPECT_EQ(elm->command_expect_ok("ATSH7E0").error(), DiagError::adapter("ATSH7E0 -> ok"));

    session.script->then_answer({"\r?\r\r>"});
    // The leading blank line and the trailing newlines are trimmed from the reported answer.
    EXPECT_EQ(elm->command_expect_ok("ATSP0").error(), DiagError::adapter("ATSP0 -> ?"));
}

TEST_F(ExchangeTest, HexRequestsGoOutAsUpperCasePairs) {
    session.script->then_answer({"NO DATA\r\r>"});
    // Bytes go out as upper-case hex pairs with no spaces, so 0x0c is sent as 0C. A NO DATA answer
    // still counts as sent.
    EXPECT_TRUE(elm->send_hex({0x01, 0x0c}));
    session.script->then_answer({"NO DATA\r\r>"});
    EXPECT_TRUE(elm->send_hex({0x03}));
    EXPECT_EQ(session.take_lines(), (std::vector<std::string>{"010C", "03"}));
}

struct WordCase {
    const char* answer;
    std::optional<DiagError> error;
};

TEST(ElmErrorWordsTest, FirstWordInTheTableDecides) {
    // CAN ERROR comes before NO DATA in the text, yet no_data wins, because the table order
    // decides. A ? counts only on a line of its own, so "7E8 ?" passes.
    const WordCase cases[] = {
        {"7E8 03 41 0D 2D\n", std::nullopt},
        {"searching...\nno data\n", DiagError::no_data()},
        {"CAN ERROR\nNO DATA", DiagError::no_data()},
        {"UNABLE TO CONNECT", DiagError::adapter("unable_to_connect")},
        {"7E8 03 41 0D 2D\nCAN ERROR", DiagError::adapter("bus_error")},
        {"BUS ERROR", DiagError::adapter("bus_error")},
        {"FB ERROR", DiagError::adapter("bus_error")},
        {"DATA ERROR", DiagError::adapter("bus_error")},
        {"<RX ERROR", DiagError::adapter("bus_error")},
        {"BUFFER FULL\nBUS BUSY", DiagError::adapter("buffer_full")},
        {"BUS BUSY\nSTOPPED", DiagError::adapter("bus_busy")},
        {"STOPPED\nLV RESET", DiagError::cancelled()},
        {"LV RESET", DiagError::disconnected()},
        {"ACT ALERT", DiagError::disconnected()},
        {"  ?\n\n", DiagError::adapter("command_not_understood")},
        {"7E8 ?", std::nullopt},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.answer);
        auto result = elm_error_words(c.answer);
        // A case without an error expects the answer to pass unchanged as success.
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
        } else {
            EXPECT_TRUE(result);
        }
    }
}

}  // namespace
}  // namespace karvelo

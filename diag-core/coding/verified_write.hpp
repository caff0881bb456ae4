// The verified coding write: refuse what cannot or need not be written, prove the unit still holds
// the coding the technician started from, open the extended session, write, and read the coding
// back. Every way out of the ladder is a status; the operation itself never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "diag-core/adapter/interface.hpp"

namespace karvelo {

class CodingWriteStatus {
public:
    // In status-number order, 0 to 5.
    enum class Kind : std::uint8_t { Blocked, Rejected, Unknown, AcceptedUnverified, VerificationMismatch, Verified };

    static CodingWriteStatus blocked(std::string reason) { return {Kind::Blocked, std::move(reason)}; }
    static CodingWriteStatus rejected(std::string reason) { return {Kind::Rejected, std::move(reason)}; }
    static CodingWriteStatus unknown(std::string reason) { return {Kind::Unknown, std::move(reason)}; }
    static CodingWriteStatus accepted_unverified(std::string reason) {
        return {Kind::AcceptedUnverified, std::move(reason)};
    }
    static CodingWriteStatus verification_mismatch(std::string read_back) {
        return {Kind::VerificationMismatch, std::move(read_back)};
    }
    static CodingWriteStatus verified() { return {Kind::Verified, {}}; }

    Kind kind() const { return kind_; }
    // "blocked", "rejected", "unknown", "accepted_unverified", "verification_mismatch", "verified".
    std::string_view json_name() const;
    // The reason of Blocked, Rejected, Unknown and AcceptedUnverified; empty otherwise.
    const std::string& reason() const;
    // The read-back coding text of VerificationMismatch; empty otherwise.
    const std::string& read_back() const;

    bool operator==(const CodingWriteStatus&) const = default;

private:
    CodingWriteStatus(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

    Kind kind_;
    std::string text_;  // the reason, or the read-back coding text
};

// The step names of the ladder, in order; a name is recorded when its step starts.
namespace write_step {
inline constexpr std::string_view kReadCurrent = "read_current";
inline constexpr std::string_view kCurrentMatchesBackup = "current_matches_backup";
inline constexpr std::string_view kExtendedSession = "extended_session";
inline constexpr std::string_view kWriteRequestSent = "write_request_sent";
inline constexpr std::string_view kEcuAccepted = "ecu_accepted";
inline constexpr std::string_view kReadBack = "read_back";
inline constexpr std::string_view kReadBackMatches = "read_back_matches";
}  // namespace write_step

struct CodingWriteReport {
    CodingWriteStatus status;
    std::string original;  // coding text
    std::string proposed;  // coding text
    std::vector<std::string> steps;

    // Both codings turned into coding text.
    static CodingWriteReport make(const Bytes& original, const Bytes& proposed, CodingWriteStatus status,
                                  std::vector<std::string> steps);

    bool operator==(const CodingWriteReport&) const = default;
};

// {"status", then "reason" or "read_back" (none for verified), "original", "proposed", "steps"}.
nlohmann::ordered_json write_report_value(const CodingWriteReport& report);
// The compact JSON text of write_report_value.
std::string serialize_write_report(const CodingWriteReport& report);

// Runs the ladder against one unit. Calls DiagInterface::info at most once and sends at most four
// requests: read, session change, write, read-back.
CodingWriteReport verified_coding_write(DiagInterface& interface, CanIds ids, const Bytes& original,
                                        const Bytes& proposed);

}  // namespace karvelo

/*
 * Runs the coding write as a ladder of guarded steps against one unit and reports where it
 * stopped. verified_coding_write records a step name as each stage starts, and every exit goes
 * through finish, which turns both codings to hex and moves the steps gathered so far into the
 * report. CodingWriteStatus keeps a reason or the read-back text in one string, exposed by kind
 * through its accessors.
 */
#include "diag-core/coding/verified_write.hpp"

#include <fmt/format.h>

#include "diag-core/catalog/modules.hpp"
#include "diag-core/coding/coding_text.hpp"
#include "diag-core/uds/transact.hpp"

namespace karvelo {

namespace {

// Gives reason and read_back an empty string to return by reference for kinds whose text does not
// apply.
const std::string kNoText;

}  // namespace

std::string_view CodingWriteStatus::json_name() const {
    switch (kind_) {
        case Kind::Blocked: return "blocked";
        case Kind::Rejected: return "rejected";
        case Kind::Unknown: return "unknown";
        case Kind::AcceptedUnverified: return "accepted_unverified";
        case Kind::VerificationMismatch: return "verification_mismatch";
        case Kind::Verified: return "verified";
    }
    return "unknown";
}

const std::string& CodingWriteStatus::reason() const {
    const bool has_reason = kind_ != Kind::VerificationMismatch && kind_ != Kind::Verified;
    return has_reason ? text_ : kNoText;
}

const std::string& CodingWriteStatus::read_back() const {
    return kind_ == Kind::VerificationMismatch ? text_ : kNoText;
}

CodingWriteReport CodingWriteReport::make(const Bytes& original, const Bytes& proposed, CodingWriteStatus status,
                                          std::vector<std::string> steps) {
    return {std::move(status), coding_hex(original), coding_hex(proposed), std::move(steps)};
}

nlohmann::ordered_json write_report_value(const CodingWriteReport& report) {
    nlohmann::ordered_json out;
    out["status"] = report.status.json_name();
    // The default branch covers the four kinds that carry a reason; Verified adds neither key.
    switch (report.status.kind()) {
        case CodingWriteStatus::Kind::VerificationMismatch: out["read_back"] = report.status.read_back(); break;
        case CodingWriteStatus::Kind::Verified: break;
        default: out["reason"] = report.status.reason(); break;
    }
    out["original"] = report.original;
    out["proposed"] = report.proposed;
    out["steps"] = report.steps;
    return out;
}

std::string serialize_write_report(const CodingWriteReport& report) { return write_report_value(report).dump(); }

CodingWriteReport verified_coding_write(DiagInterface& interface, CanIds ids, const Bytes& original,
                                        const Bytes& proposed) {
    const std::uint16_t did = coding_did();
    std::vector<std::string> steps;
    // finish moves steps out, so on every path it must be the last use of steps.
    const auto finish = [&](CodingWriteStatus status) {
        return CodingWriteReport::make(original, proposed, std::move(status), std::move(steps));
    };
    const auto step = [&](std::string_view name) { steps.emplace_back(name); };

    // A length change or identical codings end the write before any request reaches the unit.
    if (original.size() != proposed.size())
        return finish(CodingWriteStatus::blocked(
            DiagError::invalid_input(fmt::format("coding length changed from {} to {} bytes", original.size(),
                                                 proposed.size()))
                .display()));
    if (original == proposed) return finish(CodingWriteStatus::blocked("no_changes"));

    if (!can_write_did(interface.info(), proposed.size()))
        return finish(CodingWriteStatus::blocked("interface_cannot_write"));
    const Bytes write_request = write_did_request(did, proposed);

    step(write_step::kReadCurrent);
    const auto current = read_coding(interface, ids, did);
    if (!current) return finish(CodingWriteStatus::blocked(current.error().short_code()));
    // The unit must still hold the backup the technician edited; otherwise its current coding
    // follows the colon, e.g. coding_changed_since_read:0A0B.
    if (*current != original)
        return finish(CodingWriteStatus::blocked("coding_changed_since_read:" + coding_hex(*current)));

    step(write_step::kCurrentMatchesBackup);
    step(write_step::kExtendedSession);
    const auto session = uds_transact(interface, ids, extended_session_request());
    if (!session) return finish(CodingWriteStatus::rejected(session.error().short_code()));

    step(write_step::kWriteRequestSent);
    const auto written = uds_transact(interface, ids, write_request);
    // A negative response is reported as Rejected; any other failure is Unknown, since the code
    // cannot tell whether the write took.
    if (!written) {
        const auto& error = written.error();
        if (error.kind() == DiagError::Kind::NegativeResponse)
            return finish(CodingWriteStatus::rejected(error.short_code()));
        return finish(CodingWriteStatus::unknown(error.short_code()));
    }

    step(write_step::kEcuAccepted);
    step(write_step::kReadBack);
    const auto read_back = read_coding(interface, ids, did);
    // Past the accepted write, a failed read-back is AcceptedUnverified and a differing one
    // carries the read-back hex; neither is Blocked.
    if (!read_back) return finish(CodingWriteStatus::accepted_unverified(read_back.error().short_code()));
    if (*read_back != proposed) return finish(CodingWriteStatus::verification_mismatch(coding_hex(*read_back)));

    step(write_step::kReadBackMatches);
    return finish(CodingWriteStatus::verified());
}

}  // namespace karvelo

#include "app/commands/data/data_export.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "app/commands/data/db_reply.hpp"
#include "diag-core/clock.hpp"
#include "diag-core/utf8.hpp"

namespace karvelo {

namespace {

// Bytes gathered before they go to the sink: large enough that the sink is called rarely, small
// enough to stay far below any concern about memory.
constexpr std::size_t kChunkBytes = 1u << 20;

class ChunkWriter {
public:
    explicit ChunkWriter(const ExportSink& sink) : sink_(sink) { buffer_.reserve(kChunkBytes + 4096); }

    void put(std::string_view text) { buffer_.append(text); }
    void put(char c) { buffer_.push_back(c); }
    void indent(int blanks) { buffer_.append(static_cast<std::size_t>(blanks), ' '); }

    // Hands the gathered bytes on once there are enough of them (or always, at the end).
    std::error_code flush(bool all = false) {
        if (buffer_.empty() || (!all && buffer_.size() < kChunkBytes)) return {};
        std::error_code ec = sink_(buffer_);
        buffer_.clear();
        return ec;
    }

    // A JSON string with the escapes of a compact writer: quotation mark, reverse solidus, the
    // five short control escapes, other control characters as \u00xx; everything else as it is.
    void put_string(std::string_view text) {
        static constexpr char kHex[] = "0123456789abcdef";
        buffer_.push_back('"');
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            buffer_.append(text.substr(run, i - run));
            run = i + 1;
            switch (c) {
                case '"': buffer_.append("\\\""); break;
                case '\\': buffer_.append("\\\\"); break;
                case '\b': buffer_.append("\\b"); break;
                case '\t': buffer_.append("\\t"); break;
                case '\n': buffer_.append("\\n"); break;
                case '\f': buffer_.append("\\f"); break;
                case '\r': buffer_.append("\\r"); break;
                default:
                    buffer_.append("\\u00");
                    buffer_.push_back(kHex[c >> 4]);
                    buffer_.push_back(kHex[c & 15]);
            }
        }
        buffer_.append(text.substr(run));
        buffer_.push_back('"');
    }

    void put_integer(std::int64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        buffer_.append(digits, end);
    }

private:
    const ExportSink& sink_;
    std::string buffer_;
};

// One exported table: its statement and its columns as the row objects name them (each distinct
// name once, the rightmost column of a name winning, in byte order of the names).
struct TableExport {
    std::string name;
    Statement statement;
    std::vector<std::pair<std::string, int>> columns;  // written key text ("name": ), column index
};

CommandResult<TableExport> prepare_table(const Database& db, const char* table) {
    auto statement = db.prepare(std::string("SELECT * FROM ") + table);
    if (!statement) return unexpected(command_error_from_db(std::move(statement).error()));
    std::vector<std::pair<std::string, int>> by_name;
    for (int i = 0; i < statement->column_count(); ++i) {
        const std::string name = statement->column_name(i);
        const auto same = std::find_if(by_name.begin(), by_name.end(), [&](const auto& c) { return c.first == name; });
        if (same != by_name.end()) same->second = i;
        else by_name.emplace_back(name, i);
    }
    std::sort(by_name.begin(), by_name.end());
    TableExport out{table, std::move(statement).value(), {}};
    for (auto& [name, index] : by_name) {
        try {
            out.columns.emplace_back(
                nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict) + ": ", index);
        } catch (const nlohmann::json::exception& e) {
            return unexpected(CommandError::with_message("internal_error", e.what()));
        }
    }
    return out;
}

void put_value(ChunkWriter& out, sqlite3_stmt* row, int index) {
    switch (sqlite3_column_type(row, index)) {
        case SQLITE_INTEGER: out.put_integer(sqlite3_column_int64(row, index)); break;
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(row, index);
            // The shortest text that reads back as the same number, with a fraction; rare here.
            if (std::isfinite(value)) out.put(nlohmann::json(value).dump());
            else out.put("null");
            break;
        }
        case SQLITE_TEXT: {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
            const std::string_view text(bytes, static_cast<std::size_t>(sqlite3_column_bytes(row, index)));
            if (is_valid_utf8(text)) out.put_string(text);
            else out.put_string(utf8_lossy(text));
            break;
        }
        case SQLITE_BLOB: {
            static constexpr char kHex[] = "0123456789abcdef";
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, index));
            const int size = sqlite3_column_bytes(row, index);
            std::string hex;
            hex.reserve(static_cast<std::size_t>(size) * 2);
            for (int i = 0; i < size; ++i) {
                hex.push_back(kHex[bytes[i] >> 4]);
                hex.push_back(kHex[bytes[i] & 15]);
            }
            out.put_string(hex);
            break;
        }
        default: out.put("null");
    }
}

// The table's rows as the value of its member: [] when it has none.
CommandResult<void> write_rows(ChunkWriter& out, TableExport& table) {
    bool first = true;
    for (;;) {
        auto has_row = table.statement.step();
        if (!has_row) return unexpected(command_error_from_db(std::move(has_row).error()));
        if (!*has_row) break;
        out.put(first ? "[\n    " : ",\n    ");
        first = false;
        if (table.columns.empty()) {
            out.put("{}");
        } else {
            out.put("{\n");
            for (std::size_t c = 0; c < table.columns.size(); ++c) {
                if (c > 0) out.put(",\n");
                out.indent(6);
                out.put(table.columns[c].first);
                put_value(out, table.statement.raw(), table.columns[c].second);
            }
            out.put("\n    }");
        }
        if (auto ec = out.flush()) return unexpected(command_error_from_io(ec));
    }
    out.put(first ? "[]" : "\n  ]");
    return {};
}

}  // namespace

CommandResult<void> write_data_export(const Database& db, const ExportSink& sink) {
    // Every table is prepared before anything is written, in list order, so a missing table is
    // reported before any row is read.
    std::vector<TableExport> tables;
    for (const char* name : EXPORT_TABLES) {
        auto table = prepare_table(db, name);
        if (!table) return unexpected(std::move(table).error());
        tables.push_back(std::move(table).value());
    }
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

    ChunkWriter out(sink);
    out.put('{');
    bool time_written = false;
    const auto member = [&out](std::string_view name, bool first) {
        out.put(first ? "\n  \"" : ",\n  \"");
        out.put(name);
        out.put("\": ");
    };
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (!time_written && std::string_view("exported_at") < tables[i].name) {
            member("exported_at", i == 0);
            out.put_integer(now_ms());
            time_written = true;
        }
        member(tables[i].name, i == 0 && !time_written);
        KARVELO_TRY(write_rows(out, tables[i]));
    }
    if (!time_written) {
        member("exported_at", tables.empty());
        out.put_integer(now_ms());
    }
    out.put("\n}");
    if (auto ec = out.flush(true)) return unexpected(command_error_from_io(ec));
    return {};
}

}  // namespace karvelo

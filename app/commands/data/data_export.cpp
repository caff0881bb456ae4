#include "app/commands/data/data_export.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/data/db_reply.hpp"
#include "app/database/row_json.hpp"
#include "diag-core/clock.hpp"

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
    KARVELO_TRY_ASSIGN(auto statement, select_table_rows(db, table));
    std::vector<std::pair<std::string, int>> by_name;
    for (int i = 0; i < statement.column_count(); ++i) {
        const std::string name = statement.column_name(i);
        const auto same = std::find_if(by_name.begin(), by_name.end(), [&](const auto& c) { return c.first == name; });
        if (same != by_name.end()) same->second = i;
        else by_name.emplace_back(name, i);
    }
    std::sort(by_name.begin(), by_name.end());
    TableExport out{table, std::move(statement), {}};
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

void put_value(ChunkWriter& out, const Statement& row, int index) {
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) out.put("null");
            else if constexpr (std::is_same_v<T, std::int64_t>) out.put_integer(value);
            // The shortest text that reads back as the same number, with a fraction; rare here.
            else if constexpr (std::is_same_v<T, double>) out.put(nlohmann::json(value).dump());
            else out.put_string(value);
        },
        stored_value(row, index));
}

// The table's rows as the value of its member: [] when it has none.
CommandResult<void> write_rows(ChunkWriter& out, TableExport& table) {
    bool first = true;
    for (;;) {
        KARVELO_TRY_ASSIGN(auto has_row, table.statement.step());
        if (!has_row) break;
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
                put_value(out, table.statement, table.columns[c].second);
            }
            out.put("\n    }");
        }
        if (auto ec = out.flush()) return unexpected(CommandError(ec));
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
    if (auto ec = out.flush(true)) return unexpected(CommandError(ec));
    return {};
}

}  // namespace karvelo

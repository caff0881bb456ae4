/*
 * Shows the page's open and save dialogs. The arguments are decoded first, and a wrong form is
 * answered at once. Otherwise a native chooser is built with case-insensitive filters and, for a
 * save, a suggested folder and name, and then shown. The responder rides on a heap holder given as
 * the response signal's data; on_response answers with the chosen path or null and frees both the
 * holder and the dialog.
 */
#include "app/shell/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "app/commands/call/reply.hpp"

namespace karvelo {

namespace {

struct Filter {
    std::string name;
    std::vector<std::string> extensions;
};

struct DialogRequest {
    std::string title;
    std::string default_path;
    std::vector<Filter> filters;
};

// The dialog's arguments, read and refused by the same rules as every command's.
std::optional<DialogRequest> decode(Args& reader, const nlohmann::json& args, bool save) {
    DialogRequest request;
    request.title = reader.opt_text("title").value_or("");
    if (save) request.default_path = reader.opt_text("defaultPath").value_or("");
    // Title and path errors are answered before the filters are looked at.
    if (reader.failed()) return std::nullopt;
    const auto filters = args.find("filters");
    // Absent or null filters add no filter to the chooser.
    if (filters == args.end() || filters->is_null()) return request;
    auto refuse = [&](const nlohmann::json& value) {
        reader.reject("filters", fmt::format("invalid type: {}, expected a list of {{name, extensions}}",
                                             describe_json_value(value)));
        return std::nullopt;
    };
    if (!filters->is_array()) return refuse(*filters);
    for (const auto& entry : *filters) {
        const auto label = entry.is_object() ? entry.find("name") : entry.end();
        const auto extensions = entry.is_object() ? entry.find("extensions") : entry.end();
        // An entry must be an object with a text name and an array of extensions, so
        // {"name":"PDF","extensions":"pdf"} is refused. An empty array is kept, as a filter with
        // no pattern.
        if (!entry.is_object() || label == entry.end() || !label->is_string() || extensions == entry.end() ||
            !extensions->is_array()) {
            return refuse(entry);
        }
        Filter filter{label->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            // One non-text extension refuses the whole call.
            if (!extension.is_string()) return refuse(extension);
            filter.extensions.push_back(extension.get<std::string>());
        }
        request.filters.push_back(std::move(filter));
    }
    return request;
}

// "pdf" -> "*.[pP][dD][fF]": GTK 3 matches patterns case-sensitively.
std::string pattern_for(std::string extension) {
    // Leading dots and stars are removed, so "pdf", ".pdf" and "*.pdf" give the same pattern, and
    // "." alone gives "*". Inner dots stay: "Tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
    while (!extension.empty() && (extension.front() == '.' || extension.front() == '*')) {
        extension.erase(extension.begin());
    }
    if (extension.empty()) return "*";
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

struct PendingDialog {
    Responder respond;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Owning the holder here frees it once the answer is given.
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    nlohmann::ordered_json path = nullptr;
    // Any response but accept, or an accept with no file name, answers null.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = std::string(chosen);
            g_free(chosen);
        }
    }
    g_object_unref(dialog);
    pending->respond(Reply(nlohmann::ordered_json(std::move(path))).envelope());
}

}  // namespace

bool is_file_dialog_call(const std::string& name) { return name == kDialogOpen || name == kDialogSave; }

void run_file_dialog(GtkWindow* parent, const std::string& name, const nlohmann::json& args,
                     Responder respond) {
    const bool save = name == kDialogSave;
    Args reader(name, args);
    const auto request = decode(reader, args, save);
    if (!request) return respond(Reply(*reader.rejection()).envelope());
    // An empty title falls back to the action's name.
    const std::string title = !request->title.empty() ? request->title : save ? "Save" : "Open";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    for (const auto& filter : request->filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            gtk_file_filter_add_pattern(gtk_filter, pattern_for(extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes it
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        const std::filesystem::path suggested(request->default_path);
        // Only an absolute path sets the folder: "/tmp/out/report.pdf" opens /tmp/out with
        // report.pdf suggested, while "report.pdf" suggests the name alone. A path ending in a
        // slash gives no name.
        if (suggested.is_absolute() && suggested.has_parent_path()) {
            gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
        }
        if (!suggested.filename().empty()) {
            gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
        }
    }
    // The holder is freed by on_response, which also drops the dialog's reference.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingDialog{std::move(respond)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace karvelo

#include "app/shell/file_dialogs.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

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

using Decoded = Expected<DialogRequest, std::string>;

std::string rejection(const std::string& name, const char* key, const std::string& reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, name, reason);
}

Decoded decode(const std::string& name, const nlohmann::json& args) {
    DialogRequest request;
    auto text = [&](const char* key, std::string& out) -> std::optional<std::string> {
        const auto found = args.find(key);
        if (found == args.end() || found->is_null()) return std::nullopt;
        if (!found->is_string()) return rejection(name, key, "expected a string");
        out = found->get<std::string>();
        return std::nullopt;
    };
    if (auto bad = text("title", request.title)) return unexpected(*bad);
    if (name == kDialogSave) {
        if (auto bad = text("defaultPath", request.default_path)) return unexpected(*bad);
    }
    const auto filters = args.find("filters");
    if (filters == args.end() || filters->is_null()) return request;
    const std::string reason = "expected a list of {name, extensions}";
    if (!filters->is_array()) return unexpected(rejection(name, "filters", reason));
    for (const auto& entry : *filters) {
        if (!entry.is_object()) return unexpected(rejection(name, "filters", reason));
        Filter filter;
        const auto label = entry.find("name");
        const auto extensions = entry.find("extensions");
        if (label == entry.end() || !label->is_string() || extensions == entry.end() ||
            !extensions->is_array()) {
            return unexpected(rejection(name, "filters", reason));
        }
        filter.name = label->get<std::string>();
        for (const auto& extension : *extensions) {
            if (!extension.is_string()) return unexpected(rejection(name, "filters", reason));
            filter.extensions.push_back(extension.get<std::string>());
        }
        request.filters.push_back(std::move(filter));
    }
    return request;
}

// "pdf" -> "*.[pP][dD][fF]": GTK 3 matches patterns case-sensitively.
std::string pattern_for(std::string extension) {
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
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    nlohmann::json path = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = std::string(chosen);
            g_free(chosen);
        }
    }
    g_object_unref(dialog);
    pending->respond({{"ok", std::move(path)}});
}

}  // namespace

bool is_file_dialog_call(const std::string& name) { return name == kDialogOpen || name == kDialogSave; }

void run_file_dialog(GtkWindow* parent, const std::string& name, const nlohmann::json& args,
                     Responder respond) {
    const auto request = decode(name, args.is_object() ? args : nlohmann::json::object());
    if (!request) return respond({{"err", request.error()}});
    const bool save = name == kDialogSave;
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
        if (suggested.is_absolute() && suggested.has_parent_path()) {
            gtk_file_chooser_set_current_folder(chooser, suggested.parent_path().c_str());
        }
        if (!suggested.filename().empty()) {
            gtk_file_chooser_set_current_name(chooser, suggested.filename().c_str());
        }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingDialog{std::move(respond)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace karvelo

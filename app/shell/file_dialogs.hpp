// The page's open and save dialogs (GtkFileChooserNative), reached through the window's bridge as
// "dialog_open" and "dialog_save" (see window.hpp for their arguments).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/dispatch.hpp"

typedef struct _GtkWindow GtkWindow;

namespace karvelo {

inline constexpr const char* kDialogOpen = "dialog_open";
inline constexpr const char* kDialogSave = "dialog_save";

bool is_file_dialog_call(const std::string& name);

// Shows the dialog the call names over the parent and answers {"ok": path} when a file was chosen,
// {"ok": null} when the user cancelled, or the rejection text for arguments of the wrong form.
// Main thread only; answers later, from the main loop.
void run_file_dialog(GtkWindow* parent, const std::string& name, const nlohmann::json& args,
                     Responder respond);

}  // namespace karvelo

// The application window: GTK 3 with a WebKitGTK web view that shows the embedded interface.
//
// Assets are served on the custom scheme karvelo://app/ (start page karvelo://app/index.html), each
// response carrying the content security policy as a header. Navigation outside the scheme (and
// blob:, data:, about:) is refused; the page never opens other windows. The page's languages
// (navigator.language) are the process locale's, always as language tags (see web_languages.hpp).
//
// The command bridge, for the interface:
//   window.webkit.messageHandlers.karvelo.postMessage({name, args})
//     -> Promise of {ok: value} or {err: CommandError object or the shell's rejection text}
// Every command of the table is called this way, and two calls that only the window has, the
// file dialogs (the browser host has none; there the page asks for an absolute path):
//   "dialog_open" {filters?: [{name, extensions: ["csv", ...]}], title?}   -> {ok: path or null}
//   "dialog_save" {defaultPath?, filters?: [...], title?}                  -> {ok: path or null}
// null means the user cancelled. Commands of the table run one at a time, in call order, on one
// command thread of the window's own (the main loop never waits for them); the dialogs run on the
// main loop. Replies are always delivered on the main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/assets.hpp"
#include "app/shell/browser_host.hpp"
#include "diag-core/expected.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace karvelo {

inline constexpr const char* kStartPageUri = "karvelo://app/index.html";

class ShellWindow {
public:
    // Builds the window and its web view (not shown, nothing loaded). Needs GTK initialised.
    // Fails when the assets hold no start page.
    static Expected<std::unique_ptr<ShellWindow>, std::string> create(AssetTable assets,
                                                                      CommandInvoker invoke);
    ~ShellWindow();

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    void show();
    void load_start_page();
    // Shows one sentence in the window in place of the interface: why the program does not start
    // here, for the user to read before closing the window.
    void show_sentence(const std::string& sentence);
    // Ends the GTK main loop when the window is closed.
    void quit_on_close();

    // Null once the window was closed.
    GtkWidget* window() const;
    WebKitWebView* view() const;

    struct Impl;

private:
    explicit ShellWindow(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> impl_;
};

}  // namespace karvelo

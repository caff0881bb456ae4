// Driving a window's web view from a test: the GTK main loop runs while the test waits for an
// event, and scripts run in the page with their result handed back as JSON text.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "app/shell/window.hpp"

namespace karvelo::testing {

// Runs the main loop until done() is called or 30 s pass (a failure, not a hang).
class LoopWait {
public:
    LoopWait() : loop_(g_main_loop_new(nullptr, FALSE)) {}
    ~LoopWait() { g_main_loop_unref(loop_); }
    LoopWait(const LoopWait&) = delete;
    LoopWait& operator=(const LoopWait&) = delete;

    bool run() {
        const guint timer = g_timeout_add_seconds(30, [](gpointer self) -> gboolean {
            static_cast<LoopWait*>(self)->timed_out_ = true;
            g_main_loop_quit(static_cast<LoopWait*>(self)->loop_);
            return G_SOURCE_REMOVE;
        }, this);
        g_main_loop_run(loop_);
        if (!timed_out_) g_source_remove(timer);
        return !timed_out_;
    }
    void done() { g_main_loop_quit(loop_); }

private:
    GMainLoop* loop_;
    bool timed_out_ = false;
};

// Runs `load` (which starts a load in the window's view) and waits until that load has finished.
template <class Load>
bool load_and_wait(ShellWindow& window, Load load) {
    LoopWait loaded;
    const gulong handler = g_signal_connect(window.view(), "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer wait) {
                                                if (event == WEBKIT_LOAD_FINISHED) static_cast<LoopWait*>(wait)->done();
                                            }),
                                            &loaded);
    load();
    const bool done = loaded.run();
    g_signal_handler_disconnect(window.view(), handler);
    return done;
}

// Loads the window's start page and waits until it has loaded.
inline bool load_start_page_and_wait(ShellWindow& window) {
    return load_and_wait(window, [&] { window.load_start_page(); });
}

// Runs an async function body in the page and gives its result as JSON text, or "script failed: "
// and the page's error.
inline std::string run_in_page(WebKitWebView* view, const std::string& body) {
    struct Result {
        LoopWait wait;
        std::string json;
    } result;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* outcome, gpointer data) {
            auto* result = static_cast<Result*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), outcome, &error);
            if (value != nullptr) {
                gchar* text = jsc_value_to_json(value, 0);
                result->json = text != nullptr ? text : "undefined";
                g_free(text);
                g_object_unref(value);
            } else {
                result->json = std::string("script failed: ") + (error ? error->message : "?");
                g_clear_error(&error);
            }
            result->wait.done();
        },
        &result);
    EXPECT_TRUE(result.wait.run()) << "no answer to " << body;
    return result.json;
}

}  // namespace karvelo::testing

/*
 * Builds the GTK window around a WebKit view, serves the embedded assets on the karvelo scheme and
 * carries page messages to commands. create sets up an ephemeral context with the scheme handler
 * and preferred languages, a content manager whose script-message handler is Impl::on_message, and
 * a policy handler that blocks new windows and foreign navigation. on_message reads each call and
 * sends file dialog calls to run_file_dialog and all others to the command thread. The Responder
 * from reply_to_page sends the first answer back through the main loop. Impl, owned by
 * ShellWindow, is the user data of the scheme, message and destroy handlers.
 */
#include "app/shell/window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/commands/call/reply.hpp"
#include "app/shell/command_call.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/web_languages.hpp"

namespace karvelo {

namespace {

constexpr const char* kScheme = "karvelo";
constexpr const char* kBridgeName = "karvelo";
constexpr int kWidth = 1360;
constexpr int kHeight = 860;
constexpr int kMinWidth = 1100;
constexpr int kMinHeight = 680;

// One reply on its way back to the page. Built wherever the command answered (the main thread
// or a job's thread) and delivered from the main loop.
struct PendingReply {
    // Holds a reference taken in reply_to_page and dropped in deliver_reply.
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string json;
};

// Runs as an idle source on the main loop and takes ownership of the PendingReply. It turns the
// JSON text into a value in the page's context, resolves the page's promise, drops the value,
// context and reply references, then frees the struct; G_SOURCE_REMOVE stops it from running
// again.
gboolean deliver_reply(gpointer data) {
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
    JSCValue* value = jsc_value_new_from_json(pending->context, pending->json.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    g_object_unref(pending->context);
    webkit_script_message_reply_unref(pending->reply);
    return G_SOURCE_REMOVE;
}

// A responder that answers the page exactly once, always from the main loop.
Responder reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context) {
    // Reply and context are referenced here because the answer may come after on_message has
    // returned, even from a job's thread.
    auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(context)), {}};
    // All copies of the responder share this slot; exchange hands the pending reply to exactly one
    // call, so a second answer, from any thread, is dropped.
    auto slot = std::make_shared<std::atomic<PendingReply*>>(pending);
    return [slot](nlohmann::ordered_json answer) {
        PendingReply* owned = slot->exchange(nullptr);
        if (owned == nullptr) return;
        // error_handler_t::replace puts a replacement character where a string holds invalid
        // UTF-8, so dump does not throw on such bytes.
        owned->json = answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // g_idle_add moves delivery onto the main loop whichever thread answered.
        g_idle_add(deliver_reply, owned);
    };
}

// A null asset gives an empty body with the given status and no content type. Every response,
// found or not, carries the content security policy and nosniff headers.
void finish_with(WebKitURISchemeRequest* request, int status, const EmbeddedAsset* asset) {
    const std::string_view bytes = asset != nullptr ? asset->bytes : std::string_view();
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (asset != nullptr) {
        const std::string mime(asset->mime_type);
        // WebKit gets the type without its parameters ("text/html; charset=utf-8" gives
        // "text/html"), while the header keeps the full string.
        webkit_uri_scheme_response_set_content_type(response, mime.substr(0, mime.find(';')).c_str());
        soup_message_headers_append(headers, "Content-Type", mime.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// The page's navigator.language and its fellows, from the process locale as proper language tags.
void tell_languages(WebKitWebContext* context) {
    std::vector<std::string> locale_names;
    // g_get_language_names lists names most preferred first, ending with a null pointer; each is
    // copied.
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) locale_names.emplace_back(*name);
    const std::vector<std::string> tags = web_languages(locale_names);
    std::vector<const gchar*> list;
    // The pointers point into tags, which lives until the call below returns; the list ends with
    // the null it needs.
    for (const auto& tag : tags) list.push_back(tag.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
}

// A page of one paragraph: the text as it is, never read as markup.
std::string sentence_page(const std::string& sentence) {
    // Escaping &, <, > and the double quote keeps the sentence as text in the paragraph, never as
    // markup.
    std::string text;
    for (char c : sentence) {
        switch (c) {
            case '&': text += "&amp;"; break;
            case '<': text += "&lt;"; break;
            case '>': text += "&gt;"; break;
            case '"': text += "&quot;"; break;
            default: text += c;
        }
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>KARVELO</title></head>"
           "<body style=\"font: 15px/1.5 system-ui, sans-serif; margin: 96px auto 0; max-width: 576px; padding: 0 24px\">"
           "<p>" + text + "</p></body></html>";
}

bool allowed_navigation(const char* uri) {
    // A null URI becomes empty, matches no prefix and is refused.
    const std::string_view target(uri != nullptr ? uri : "");
    for (std::string_view prefix : {"karvelo://app/", "blob:", "data:", "about:"}) {
        if (target.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

struct ShellWindow::Impl {
    AssetTable assets;
    CommandInvoker invoke;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Command calls run here, one at a time in call order, never on the main loop: an immediate
    // command that waits (for the database while an export runs, say) cannot freeze the window.
    // Last, so it ends (running what was already posted) while the rest is still there.
    CommandThread commands;

    static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        // A request without a path is looked up as "/"; anything not in the table gets 404.
        const EmbeddedAsset* asset = find_asset(self->assets, path != nullptr ? path : "/");
        finish_with(request, asset != nullptr ? 200 : 404, asset);
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The responder is made first so that a call that cannot be read still gets a rejection;
        // the handler returns TRUE in both branches below.
        Responder respond = reply_to_page(reply, jsc_value_get_context(value));
        // The text can be null; it is then read as "", which read_command_call rejects.
        gchar* text = jsc_value_to_json(value, 0);
        auto call = read_command_call(text != nullptr ? text : "");
        g_free(text);
        if (!call) {
            respond(Reply(Rejection{std::move(call).error()}).envelope());
            return TRUE;
        }
        const std::string& command = call->name;
        const nlohmann::json& args = call->args;
        // Dialogs run here on the main loop with the window as their parent; every other call is
        // posted to the command thread, which runs them in call order.
        if (is_file_dialog_call(command)) {
            run_file_dialog(GTK_WINDOW(self->window), command, args, std::move(respond));
        } else {
            post_command_call(self->commands, self->invoke, command, args, std::move(respond));
        }
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        // Requests for a new window are always refused.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            // Navigations that allowed_navigation refuses are ignored; FALSE for every other
            // decision leaves it to WebKit's default.
            if (!allowed_navigation(webkit_uri_request_get_uri(request))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        return FALSE;
    }

    // Only a log line; the view is not reloaded.
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
        std::cerr << "KARVELO: the web view's process ended ("
                  << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory") << ")\n";
    }
};

Expected<std::unique_ptr<ShellWindow>, std::string> ShellWindow::create(AssetTable assets, CommandInvoker invoke) {
    // Checked before anything is built, so this failure leaves nothing to release.
    if (find_asset(assets, "/index.html") == nullptr) {
        return unexpected(std::string("the embedded interface has no index.html"));
    }
    auto impl = std::make_unique<Impl>();
    impl->assets = assets;
    impl->invoke = std::move(invoke);

    // A context of its own, kept in memory only: the interface keeps everything it needs in the
    // workshop database, and a second window (in the tests) gets its own scheme handler.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // impl.get() stays valid after impl is moved into ShellWindow, because moving a unique_ptr
    // keeps the object where it is.
    webkit_web_context_register_uri_scheme(context, kScheme, &Impl::serve_asset, impl.get(), nullptr);
    tell_languages(context);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The signal detail matches kBridgeName, and the handler is connected before the bridge is
    // registered.
    g_signal_connect(content, "script-message-with-reply-received::karvelo", G_CALLBACK(&Impl::on_message),
                     impl.get());
    // On failure only the content manager and context exist, and both are released.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeName, nullptr)) {
        g_object_unref(content);
        g_object_unref(context);
        return unexpected(std::string("cannot register the command bridge"));
    }

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, nullptr));
    // The view was built with both objects, so the local references are dropped here.
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // These handlers use no Impl, hence the null user data.
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Impl::on_web_process_terminated), nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "KARVELO");
    gtk_window_set_role(GTK_WINDOW(window), "main");
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    GdkGeometry limits{};
    limits.min_width = kMinWidth;
    limits.min_height = kMinHeight;
    // Only the minimum size is set; the window may still grow.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    impl->window = window;
    impl->view = view;
    return std::unique_ptr<ShellWindow>(new ShellWindow(std::move(impl)));
}

ShellWindow::ShellWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    // Closing the window destroys it; from then on there is nothing left to destroy or show.
    g_signal_connect(impl_->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<Impl*>(data);
                         self->window = nullptr;
                         self->view = nullptr;
                     }),
                     impl_.get());
}

ShellWindow::~ShellWindow() {
    // Only a window not closed yet is destroyed; impl_ still exists here, as members are destroyed
    // after the body.
    if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

GtkWidget* ShellWindow::window() const { return impl_->window; }

WebKitWebView* ShellWindow::view() const { return impl_->view; }

void ShellWindow::show() {
    if (impl_->window != nullptr) gtk_widget_show_all(impl_->window);
}

void ShellWindow::load_start_page() {
    // Does nothing once the window was closed, as does show_sentence.
    if (impl_->view != nullptr) webkit_web_view_load_uri(impl_->view, kStartPageUri);
}

void ShellWindow::show_sentence(const std::string& sentence) {
    // The sentence page loads with no base URI.
    if (impl_->view != nullptr) webkit_web_view_load_html(impl_->view, sentence_page(sentence).c_str(), nullptr);
}

void ShellWindow::quit_on_close() {
    // A handler of its own beside the constructor's; both run when the window is destroyed.
    g_signal_connect(impl_->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                     nullptr);
}

}  // namespace karvelo

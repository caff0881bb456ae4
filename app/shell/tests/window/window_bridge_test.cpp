// The window's web view with the test interface: the command bridge answers every kind of call,
// the content policy is in force, and the window keeps its size limits. Needs a display (the test
// runs under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/tests/support/test_core.hpp"
#include "app/shell/tests/window/web_view_driver.hpp"
#include "app/shell/window.hpp"

namespace {

using nlohmann::json;

using karvelo::testing::LoopWait;

class WindowBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    void SetUp() override {
        core_.add_job("slow_job", []() -> karvelo::CommandResult<nlohmann::ordered_json> {
            return karvelo::unexpected(karvelo::CommandError("not_connected"));
        });
        // "hold" waits until the test lets it go; "after_hold" tells whether "hold" had ended.
        core_.add_immediate("hold", [this](karvelo::AppState&, karvelo::Args&) -> karvelo::Reply {
            hold_released_.wait();
            hold_done_ = true;
            return nlohmann::ordered_json{{"off_main_loop", std::this_thread::get_id() != main_thread_}};
        });
        core_.add_immediate("after_hold", [this](karvelo::AppState&, karvelo::Args&) -> karvelo::Reply {
            return nlohmann::ordered_json{{"hold_done", hold_done_.load()},
                                          {"off_main_loop", std::this_thread::get_id() != main_thread_}};
        });
        auto window = karvelo::ShellWindow::create(karvelo::test_assets(), core_.invoker());
        ASSERT_TRUE(window) << window.error();
        window_ = std::move(*window);
        window_->show();

        ASSERT_TRUE(karvelo::testing::load_start_page_and_wait(*window_)) << "the start page did not load";
    }

    void TearDown() override { release_hold(); }

    void release_hold() {
        if (!hold_release_sent_) release_hold_.set_value();
        hold_release_sent_ = true;
    }

    // Answers the next file chooser that is shown: `act` fills it in, then it gets `response`.
    // Waits on the dialog being mapped, not on time.
    struct DialogAnswer {
        std::function<void(GtkFileChooser*)> act;
        int response;
        std::string title;
        std::vector<std::string> filters;
    };
    static void answer_next_dialog(DialogAnswer* answer) {
        const guint map = g_signal_lookup("map", GTK_TYPE_WIDGET);
        g_signal_add_emission_hook(
            map, 0,
            [](GSignalInvocationHint*, guint, const GValue* params, gpointer data) -> gboolean {
                GObject* widget = G_OBJECT(g_value_get_object(&params[0]));
                if (!GTK_IS_FILE_CHOOSER_DIALOG(widget)) return TRUE;
                auto* answer = static_cast<DialogAnswer*>(data);
                answer->title = gtk_window_get_title(GTK_WINDOW(widget));
                GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(widget));
                for (GSList* f = filters; f != nullptr; f = f->next) {
                    answer->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
                }
                g_slist_free(filters);
                g_object_set_data(widget, "answer", answer);
                // Answered from the main loop, once the dialog is fully shown.
                g_idle_add([](gpointer dialog) -> gboolean {
                    auto* answer = static_cast<DialogAnswer*>(g_object_get_data(G_OBJECT(dialog), "answer"));
                    if (answer->act) answer->act(GTK_FILE_CHOOSER(dialog));
                    gtk_dialog_response(GTK_DIALOG(dialog), answer->response);
                    return G_SOURCE_REMOVE;
                }, widget);
                return FALSE;  // one dialog only
            },
            answer, nullptr);
    }

    std::string page(const std::string& body) { return karvelo::testing::run_in_page(window_->view(), body); }

    std::string call(const std::string& message) {
        return page("return await window.webkit.messageHandlers.karvelo.postMessage(" + message + ");");
    }

    const std::thread::id main_thread_ = std::this_thread::get_id();
    std::promise<void> release_hold_;
    std::shared_future<void> hold_released_ = release_hold_.get_future().share();
    bool hold_release_sent_ = false;
    std::atomic<bool> hold_done_{false};
    karvelo::testing::TestCore core_;
    std::unique_ptr<karvelo::ShellWindow> window_;
};

// An immediate command that waits does not hold the main loop: the page goes on running scripts
// and answering, and the calls after it wait their turn, in call order, off the main loop.
TEST_F(WindowBridgeTest, ImmediateCommandsRunInCallOrderOffTheMainLoop) {
    EXPECT_EQ(page(R"(
        const bridge = window.webkit.messageHandlers.karvelo;
        window.held = bridge.postMessage({name: 'hold', args: {}});
        window.after = bridge.postMessage({name: 'after_hold', args: {}});
        return 'posted';)"),
              "\"posted\"");
    // The main loop runs a script of the page while "hold" still waits.
    EXPECT_EQ(page("return 6 * 7;"), "42");
    EXPECT_FALSE(hold_done_.load());
    release_hold();
    EXPECT_EQ(json::parse(page("return await Promise.all([window.held, window.after]);")),
              json::parse(R"([{"ok": {"off_main_loop": true}}, {"ok": {"hold_done": true, "off_main_loop": true}}])"));
}

TEST_F(WindowBridgeTest, EveryKindOfCallIsAnsweredThroughTheBridge) {
    struct Case {
        const char* message;
        json reply;
    };
    const Case cases[] = {
        {"{name: 'echo', args: {i: 3, extra: 'ignored'}}", {{"ok", {{"i", 3}}}}},
        {"{name: 'echo'}", {{"ok", {{"i", nullptr}}}}},
        // A job answers from the pool; the reply still reaches the page.
        {"{name: 'slow_job', args: {}}", {{"err", {{"code", "not_connected"}, {"message", "not_connected"}}}}},
        {"{name: 'nope', args: {}}", {{"err", "Command nope not found"}}},
        {"{name: 'dialog_open', args: {filters: 'csv'}}",
         {{"err", "invalid args `filters` for command `dialog_open`: invalid type: string \"csv\", expected a list of "
                  "{name, extensions}"}}},
        {"{name: 'dialog_save', args: {defaultPath: 5}}",
         {{"err", "invalid args `defaultPath` for command `dialog_save`: invalid type: integer `5`, expected a string"}}},
        {"'echo'", {{"err", "a command call is an object {name, args}"}}},
        {"{name: 'echo', args: [1]}", {{"err", "the arguments of a command call are an object"}}},
        // Refused on its text, before anything walks it.
        {"(() => { let a = 1; for (let i = 0; i < 20000; i++) a = {a}; return {name: 'echo', args: {a}}; })()",
         {{"err", "a command call nests more than 256 levels deep"}}},
    };
    for (const auto& c : cases) {
        const std::string answer = call(c.message);
        EXPECT_EQ(json::parse(answer, nullptr, false), c.reply) << c.message << " -> " << answer;
    }
    // Many calls in flight at once each get their own answer.
    EXPECT_EQ(json::parse(page(R"(
        const bridge = window.webkit.messageHandlers.karvelo;
        const replies = await Promise.all([...Array(20).keys()].map(
            (i) => bridge.postMessage({name: i % 2 ? 'slow_job' : 'echo', args: {i}})));
        return replies.map((r) => r.ok ? r.ok.i : r.err.code);)")),
              json::parse(R"([0,"not_connected",2,"not_connected",4,"not_connected",6,"not_connected",8,"not_connected",
                             10,"not_connected",12,"not_connected",14,"not_connected",16,"not_connected",18,"not_connected"])"));
}

TEST_F(WindowBridgeTest, ThePolicyRefusesScriptsFromElsewhereAndLetsTheOwnOriginIn) {
    const std::string refused = page(R"(
        return await new Promise((resolve) => {
            document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), {once: true});
            const script = document.createElement('script');
            script.src = 'https://cdn.invalid/x.js';
            document.head.appendChild(script);
        });)");
    EXPECT_EQ(refused.rfind("\"script-src", 0), 0u) << refused;

    const std::string own = page(R"(
        const response = await fetch('/assets/fallback.css');
        return [response.status, (await response.text()).includes('#root')];)");
    EXPECT_EQ(json::parse(own, nullptr, false), json::parse("[200, true]")) << own;

    // The stand-in page asked the core for app_info through the bridge and shows the answer.
    const std::string shown = page(R"(
        const core = document.getElementById('core');
        if (!core.textContent.startsWith('waiting')) return core.textContent;
        return await new Promise((resolve) => new MutationObserver(() => resolve(core.textContent))
            .observe(core, {childList: true, characterData: true, subtree: true}));)");
    EXPECT_EQ(json::parse(shown, nullptr, false), json("{\"err\":\"Command app_info not found\"}")) << shown;
}

// Why the program does not start here, shown in place of the page: the sentence reads as written,
// whatever characters the folder's name has, and nothing else is on the page.
TEST_F(WindowBridgeTest, ASentenceShownInPlaceOfThePageReadsAsWritten) {
    const std::string sentence = "KARVELO is already running with this workshop's data folder (/home/a&b/<i>\"x\"</i>): "
                                 "use that one, or close it before starting KARVELO again.";
    ASSERT_TRUE(karvelo::testing::load_and_wait(*window_, [&] { window_->show_sentence(sentence); }));
    EXPECT_EQ(json::parse(page("return [document.body.innerText.trim(), document.body.querySelectorAll('*').length];"),
                          nullptr, false),
              json::array({sentence, 1}));
}

TEST_F(WindowBridgeTest, FileDialogsAnswerTheChosenPathOrNull) {
    DialogAnswer cancel{nullptr, GTK_RESPONSE_CANCEL, {}, {}};
    answer_next_dialog(&cancel);
    EXPECT_EQ(json::parse(call("{name: 'dialog_open', args: {filters: [{name: 'CSV', extensions: ['csv']}, "
                               "{name: 'JSON', extensions: ['json']}]}}"),
                          nullptr, false),
              json({{"ok", nullptr}}));
    EXPECT_EQ(cancel.title, "Open");
    EXPECT_EQ(cancel.filters, (std::vector<std::string>{"CSV", "JSON"}));

    // Save: the default path names the folder and the file; accepting it gives the full path.
    karvelo::testing::TempDir folder;
    const std::string expected = (folder / "report.pdf").string();
    DialogAnswer accept{nullptr, GTK_RESPONSE_ACCEPT, {}, {}};
    answer_next_dialog(&accept);
    EXPECT_EQ(json::parse(call("{name: 'dialog_save', args: {defaultPath: " + json(expected).dump() +
                               ", filters: [{name: 'PDF', extensions: ['pdf']}]}}"),
                          nullptr, false),
              json({{"ok", expected}}));
    EXPECT_EQ(accept.title, "Save");
    EXPECT_EQ(accept.filters, (std::vector<std::string>{"PDF"}));
}

TEST_F(WindowBridgeTest, WindowHasItsTitleSizeAndMinimum) {
    GtkWindow* window = GTK_WINDOW(window_->window());
    EXPECT_STREQ(gtk_window_get_title(window), "KARVELO");
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 1360);
    EXPECT_EQ(height, 860);

    // Asked to shrink below its minimum, the window stops at the minimum (the X server answers
    // the request with a configure event).
    LoopWait configured;
    const gulong handler = g_signal_connect(window, "configure-event",
                                            G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer wait) -> gboolean {
                                                if (event->configure.width != 1360 || event->configure.height != 860) {
                                                    static_cast<LoopWait*>(wait)->done();
                                                }
                                                return FALSE;
                                            }),
                                            &configured);
    gtk_window_resize(window, 640, 400);
    ASSERT_TRUE(configured.run()) << "the window was not resized";
    g_signal_handler_disconnect(window, handler);
    gtk_window_get_size(window, &width, &height);
    EXPECT_EQ(width, 1100);
    EXPECT_EQ(height, 680);
}

}  // namespace

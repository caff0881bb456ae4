// The real interface in the window's web view, on the DEMO adapter: the pages that draw charts
// load, poll and draw their lines there. The web engine of the window is not the browser the
// journeys run in, and a page can fail in one and not in the other. The test runs under the
// "C.UTF-8" locale, which the engine once handed to the page as the language tag "C". Needs a
// display (the test runs under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/shell/assets.hpp"
#include "app/shell/tests/window/web_view_driver.hpp"
#include "app/shell/window.hpp"
#include "app/state/app_state.hpp"
#include "app/tests/support/temp_dir.hpp"

namespace {

using nlohmann::json;

// Helpers the scripts share. until() waits on changes of the page, not on time; after 20 s it
// fails with what the page shows. linePixels() counts the pixels of a canvas in a line's colour
// (a line across a chart has hundreds).
constexpr const char* kPageHelpers = R"(
    const main = () => document.querySelector('main.page-content');
    const until = (what, test) => new Promise((resolve, reject) => {
        let observer = null;
        const timer = setTimeout(() => {
            observer.disconnect();
            reject(new Error('no ' + what + ' within 20 s; the page shows: ' + (main() ? main().innerText : document.body.innerText)));
        }, 20000);
        const check = () => {
            const found = test();
            if (!found) return false;
            observer.disconnect();
            clearTimeout(timer);
            resolve(found);
            return true;
        };
        observer = new MutationObserver(check);
        observer.observe(document.documentElement, {subtree: true, childList: true, attributes: true, characterData: true});
        check();
    });
    const button = (root, label) => root && [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label);
    const failure = () => { const box = main() && main().querySelector('.error-technical'); return box ? box.textContent : null; };
    const openPage = async (label) => {
        (await until('navigation entry ' + label, () => button(document.querySelector('nav'), label))).click();
        await until('page title ' + label, () => failure() || [...main().querySelectorAll('.page-title')].some((t) => t.textContent.trim() === label));
        if (failure()) throw new Error('the page ' + label + ' failed: ' + failure());
    };
    const points = (chart) => Number(chart.dataset.points || '0');
    const linePixels = (canvas, hex) => {
        const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
        const {data} = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let count = 0;
        for (let i = 0; i < data.length; i += 4) {
            if (data[i + 3] > 200 && want.every((c, k) => Math.abs(data[i + k] - c) < 24)) count++;
        }
        return count;
    };
    const chartsDrawn = async (selector, count, what) => {
        const charts = await until(what, () => {
            const all = [...main().querySelectorAll(selector)];
            return all.length === count && all.every((c) => points(c) >= 3 && c.querySelector('canvas')) && all;
        });
        return charts.map((c) => c.querySelector('canvas'));
    };
)";

class WindowPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

    // The application as it starts in a fresh data folder, with the interface language set and
    // the DEMO adapter connected, then the window with the real interface.
    void open(const std::string& language) {
        ASSERT_EQ(setenv("XDG_DATA_HOME", data_.path().c_str(), 1), 0);
        auto state = karvelo::setup_application();
        ASSERT_TRUE(state) << state.error().text;
        host_.state = std::move(*state);
        ASSERT_EQ(invoke("settings_set", {{"key", "language"}, {"value", language}}), json({{"ok", nullptr}}));
        const json connected = invoke("adapter_connect", {{"kind", "demo"}, {"port", ""}, {"baud", 38400},
                                                          {"vehicleId", nullptr}, {"timeoutMs", 2000}});
        ASSERT_TRUE(connected.contains("ok")) << connected.dump();

        auto window = karvelo::ShellWindow::create(karvelo::embedded_assets(),
                                                   [this](const std::string& name, const json& args, karvelo::Responder respond) {
                                                       karvelo::invoke_command(host_, name, args, std::move(respond));
                                                   });
        ASSERT_TRUE(window) << window.error();
        window_ = std::move(*window);
        window_->show();
        ASSERT_TRUE(karvelo::testing::load_start_page_and_wait(*window_)) << "the start page did not load";
    }

    // A command called as the page would, waited for on its own (no main loop needed).
    json invoke(const std::string& name, const json& args) {
        auto answer = std::make_shared<std::promise<json>>();
        karvelo::invoke_command(host_, name, args, [answer](nlohmann::ordered_json reply) {
            answer->set_value(json::parse(reply.dump()));
        });
        return answer->get_future().get();
    }

    // Runs a script after the helpers; a script that fails gives its error text.
    json page(const std::string& body) {
        const std::string answer = karvelo::testing::run_in_page(window_->view(), kPageHelpers + body);
        return json::parse(answer, nullptr, false).is_discarded() ? json(answer) : json::parse(answer);
    }

    karvelo::testing::TempDir data_;
    karvelo::CommandHost host_{nullptr, std::make_shared<karvelo::JobPool>()};
    std::unique_ptr<karvelo::ShellWindow> window_;  // last: it ends before the core it calls
};

TEST_F(WindowPagesTest, PageLanguageIsALanguageTag) {
    open("en");
    EXPECT_EQ(page("await until('the shell', () => document.querySelector('header.app-header'));"
                   "new Intl.NumberFormat(navigator.language);"
                   "return navigator.languages.every((tag) => Intl.getCanonicalLocales(tag).length === 1);"),
              json(true));
}

TEST_F(WindowPagesTest, LiveDataPollsThreePidsAndDrawsTheirCharts) {
    open("en");
    const json drawn = page(R"(
        await openPage('Live Data');
        for (const hex of ['0C', '0D', '05']) {
            const box = await until('PID ' + hex, () => [...main().querySelectorAll('label.live-pid-label')]
                .find((l) => l.querySelector('.live-pid-hex').textContent === hex));
            box.querySelector('input').click();
        }
        button(main(), 'Start').click();
        const canvases = await chartsDrawn('[data-testid=live-charts] .time-chart', 3, 'three charts with samples');
        const value = main().querySelector('[data-testid=live-table] tr[data-pid="12"] .live-value').textContent;
        return {failure: failure(), value, lines: canvases.map((c, i) => linePixels(c, ['#1f9bff', '#22d3ee', '#2fbf71'][i]) > 100)};)");
    ASSERT_TRUE(drawn.is_object()) << drawn.dump();
    EXPECT_EQ(drawn["failure"], json(nullptr)) << drawn.dump();
    EXPECT_TRUE(drawn["value"].is_string() && drawn["value"].get<std::string>().ends_with(" rpm")) << drawn.dump();
    EXPECT_EQ(drawn["lines"], json({true, true, true})) << drawn.dump();
}

TEST_F(WindowPagesTest, BatteryMonitorDrawsTheVoltageHistory) {
    open("sq");
    const json drawn = page(R"(
        await openPage('Bateria dhe sistemi elektrik');
        (await until('the monitor button', () => button(main(), 'Monitorimi'))).click();
        const [canvas] = await chartsDrawn('.time-chart', 1, 'the history chart with samples');
        return {failure: failure(), volts: main().querySelector('[data-testid=battery-volts]').textContent,
                line: linePixels(canvas, '#1f9bff') > 100};)");
    ASSERT_TRUE(drawn.is_object()) << drawn.dump();
    EXPECT_EQ(drawn["failure"], json(nullptr)) << drawn.dump();
    EXPECT_TRUE(drawn["volts"].is_string() && drawn["volts"].get<std::string>().starts_with("12.")) << drawn.dump();
    EXPECT_EQ(drawn["line"], json(true)) << drawn.dump();
}

}  // namespace

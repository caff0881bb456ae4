#include "app/shell/run_application.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <iostream>
#include <memory>
#include <thread>

#include "app/commands/dispatch.hpp"
#include "app/commands/jobs.hpp"
#include "app/commands/call/reply.hpp"
#include "app/shell/browser_host.hpp"
#include "app/shell/launch_options.hpp"
#include "app/shell/window.hpp"
#include "app/state/app_state.hpp"

namespace karvelo {

namespace {

int startup_failed(const std::string& error) {
    std::cerr << "error while running KARVELO: " << error << std::endl;
    return 1;
}

// A data folder that another run holds is said in its own sentence, as the user is to read it;
// every other failure of the setup step with the step's prefix.
int setup_failed(const SetupFailure& failure) {
    if (failure.folder_in_use) std::cerr << failure.text << std::endl;
    else std::cerr << "Failed to setup app: error encountered during setup hook: " << failure.text << std::endl;
    return 1;
}

CommandInvoker invoker_for(const CommandHost& host) {
    return [&host](const std::string& name, const nlohmann::json& args, Responder respond) {
        if (!host.state) return respond(Reply(Rejection{"KARVELO is still starting"}).envelope());
        invoke_command(host, name, args, std::move(respond));
    };
}

int run_window() {
    CommandHost host{nullptr, std::make_shared<JobPool>()};
    auto window = ShellWindow::create(embedded_assets(), invoker_for(host));
    if (!window) return startup_failed(window.error());
    (*window)->quit_on_close();
    (*window)->show();
    // SIGINT and SIGTERM close the window as the user would: the process then ends normally.
    for (int signal_number : {SIGINT, SIGTERM}) {
        g_unix_signal_add(signal_number, [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_CONTINUE;
        }, nullptr);
    }

    // The setup step runs once the main loop runs; the page is loaded only after it, so no call
    // reaches the commands before AppState exists.
    struct Startup {
        CommandHost* host;
        ShellWindow* window;
        int exit_code = 0;
    } startup{&host, window->get()};
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* startup = static_cast<Startup*>(data);
            auto state = setup_application();
            if (!state) {
                startup->exit_code = setup_failed(state.error());
                // The window stays, saying why, until the user closes it.
                if (state.error().folder_in_use) startup->window->show_sentence(state.error().text);
                else gtk_main_quit();
            } else {
                startup->host->state = std::move(*state);
                startup->window->load_start_page();
            }
            return G_SOURCE_REMOVE;
        },
        &startup);
    gtk_main();
    return startup.exit_code;
}

// SIGINT and SIGTERM end the browser host in order. Libraries start threads of their own before
// main, so the signals cannot be kept to one thread by blocking them: the handler only writes a
// byte to this pipe, and a thread of ours stops the server when it reads it.
int g_stop_pipe[2] = {-1, -1};

void request_stop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_stop_pipe[1], &byte, 1);
}

int run_browser_host(std::uint16_t port) {
    auto token = new_access_token();
    if (!token) return startup_failed(token.error());
    CommandHost host{nullptr, std::make_shared<JobPool>()};
    BrowserHost server(embedded_assets(), *token, invoker_for(host), RequestLimits{},
                       [&host](const std::string& name, const nlohmann::json& args, const Responder& respond) {
                           return host.state != nullptr && run_job_command_here(host, name, args, respond);
                       });
    if (auto bound = server.bind(port); !bound) return startup_failed(bound.error());

    auto state = setup_application();
    if (!state) return setup_failed(state.error());
    host.state = std::move(*state);

    if (pipe2(g_stop_pipe, O_CLOEXEC) != 0) return startup_failed(std::string("pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::thread stopper([&server] {
        char byte = 0;
        while (read(g_stop_pipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        server.stop();
    });

    std::cout << server.page_url() << std::endl;
    server.serve();
    request_stop(0);  // wakes the stopper when serve() ended on its own
    stopper.join();
    return 0;
}

}  // namespace

int run_application(int argc, char** argv) {
    const auto options = parse_launch_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << "karvelo: " << options.error() << "\n" << kUsage << std::endl;
        return 2;
    }
    if (!options->serve) {
        if (display_named_in_environment() && gtk_init_check(&argc, &argv)) return run_window();
        std::cerr << "KARVELO: no display to open the window on; serving the interface to a browser instead"
                  << std::endl;
    }
    return run_browser_host(options->port);
}

}  // namespace karvelo

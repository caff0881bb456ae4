// The run function the process entry calls: the window where a display is, the browser host
// (`--serve`) elsewhere. Gives the process's exit code.
#pragma once

namespace karvelo {

int run_application(int argc, char** argv);

}  // namespace karvelo

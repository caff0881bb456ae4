#include "diag-core/serial/serial_link.hpp"

#include <cerrno>
#include <cstring>

namespace karvelo {

DiagError io_error_to_diag(int error_number) {
    switch (error_number) {
        case EIO:  // what a tty read or write gives once its device has hung up
        case ENXIO:
        case ENODEV:
        case EPIPE:
        case ECONNRESET:
        case ENOTCONN:
            return DiagError::disconnected();
        default:
            return DiagError::io(std::strerror(error_number));
    }
}

}  // namespace karvelo

// Temporary stand-ins for the server and client roles; replaced by their real
// implementations.
#include "roles.hpp"

namespace corvane {

asio::awaitable<Result<void>> run_server(Config, Identity) {
  co_return std::unexpected(Error("the server role is not built yet"));
}

asio::awaitable<Result<void>> run_client(Config, Identity) {
  co_return std::unexpected(Error("the client role is not built yet"));
}

}  // namespace corvane

// Stand-in until the platform layer's describe_session is merged (see README.md).
#include <string>

#include "corvane/platform/session.hpp"

namespace corvane {

[[gnu::weak]] std::string describe_session() { return "session: not described (no platform session support)"; }

}  // namespace corvane

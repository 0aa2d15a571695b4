#include "corvane/platform/session.hpp"

namespace corvane {

// In the global namespace, so that the service (in session 0) finds the event of a
// worker in the console's session.
std::string stop_event_name(std::uint32_t process_id) { return "Global\\Corvane-stop-" + std::to_string(process_id); }

}  // namespace corvane

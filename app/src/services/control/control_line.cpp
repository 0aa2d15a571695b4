/*
 * Splits a request line at its first two tabs and builds the tab-separated reply line.
 */
#include "services/control/control_line.hpp"

#include "corvane/proto/utf8.hpp"

namespace corvane {

std::optional<SendRequestLine> parse_control_line(std::string_view line) {
  // Trimming comes before the split and takes a trailing tab too, so a line with an empty path
  // lacks its second tab and is rejected.
  const std::string_view rest = utf8::trim_end_white_space(line);
  const auto first = rest.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = rest.find('\t', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (rest.substr(0, first) != "send") return std::nullopt;
  SendRequestLine request;
  const std::string_view to = rest.substr(first + 1, second - first - 1);
  if (!to.empty()) request.to = std::string(to);
  // Later tabs stay in the path.
  request.path = std::string(rest.substr(second + 1));
  return request;
}

std::string control_reply_line(const ControlReply& reply) {
  return reply ? "ok\t" + *reply + "\n" : "err\t" + reply.error() + "\n";
}

}  // namespace corvane

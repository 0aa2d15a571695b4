/*
 * Shares a table's width among its columns by comparing what is available with the total they want
 * on one line, then with the total of their widest words.
 */
#include "docs/table_columns.hpp"

#include <algorithm>
#include <numeric>

namespace corvane::settings {

std::vector<float> table_column_widths(const std::vector<ColumnNeed>& needs, float available, float least) {
  const auto n = static_cast<float>(needs.size());
  if (needs.empty()) return {};
  std::vector<float> word(needs.size()), line(needs.size());
  for (std::size_t i = 0; i < needs.size(); ++i) {
    word[i] = std::max(least, needs[i].widest_word);
    line[i] = std::max(word[i], needs[i].one_line);
  }
  const float words = std::accumulate(word.begin(), word.end(), 0.0f);
  const float lines = std::accumulate(line.begin(), line.end(), 0.0f);
  std::vector<float> out(needs.size());
  if (lines <= available) {
    const float extra = (available - lines) / n;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = line[i] + extra;
  } else if (words <= available) {
    const float extra = available - words, wanted = lines - words;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = word[i] + extra * (line[i] - word[i]) / wanted;
  } else {
    // Three columns of at least 20 in a width of 50 share 60.
    const float room = std::max(available, least * n);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::max(least, room * word[i] / words);
  }
  return out;
}

}  // namespace corvane::settings

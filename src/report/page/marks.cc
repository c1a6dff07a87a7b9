/*
 * Writes the SVG and list markup that identifies a player in charts, tables and legends. Player
 * numbers pass through slot to one index shared by kShape and kColour. A chart marker only refers
 * by id to a path from marker_shapes, so both must be in the same page, while a key carries its
 * own path and fill.
 */
#include "report/page/marks.h"

#include <algorithm>

#include "report/page/page_text.h"
#include "report/page/pick.h"

namespace plexrank::page {

// The clamp comes before the subtraction and the cast, so 0 or -3 gives index 0 and never wraps to
// a huge one; with eleven players, 12 gives 10.
std::size_t slot(int player) {
  return static_cast<std::size_t>(std::clamp(player, 1, static_cast<int>(kPlayers)) - 1);
}

std::string marker_shapes() {
  std::string out = "<svg class=\"shapes\" width=\"0\" height=\"0\" aria-hidden=\"true\"><defs>\n";
  for (std::size_t s = 0; s < kShape.size(); ++s) {
    out +=
        "<path id=\"m" + std::to_string(s + 1) + "\" d=\"M0 0" + std::string(kShape[s]) + "\"/>\n";
  }
  return out + "</defs></svg>\n";
}

std::string marker_at(int player, std::int64_t x, std::int64_t y) {
  // No colour is written here: the style sheet fills .marker with currentColor, taken from the
  // element around it.
  return "<use class=\"marker\" href=\"#m" + std::to_string(slot(player) + 1) + "\" x=\"" +
         tenths(x) + "\" y=\"" + tenths(y) + "\">";
}

std::string key(int player) {
  const std::size_t s = slot(player);
  return "<svg class=\"key\" viewBox=\"-6 -6 12 12\" aria-hidden=\"true\"><path fill=\"" +
         std::string(kColour[s]) + "\" d=\"M0 0" + std::string(kShape[s]) + "\"/></svg>";
}

std::string legend(const std::vector<history_row>& rows) {
  std::string out = "<ul class=\"legend\">\n";
  for (const history_row& r : rows) {
    out += "<li>" + pick_label(r.player, key(r.player) + escape_html(r.name)) + "</li>\n";
  }
  return out + "<li>" + pick_label(0, "Every empire alike") + "</li>\n</ul>\n";
}

std::string swatch(std::string_view colour) {
  return "<svg class=\"key\" viewBox=\"0 0 12 12\" aria-hidden=\"true\"><rect width=\"12\" "
         "height=\"12\" rx=\"2\" fill=\"" +
         std::string(colour) + "\"/></svg>";
}

}  // namespace plexrank::page

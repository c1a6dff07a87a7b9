#include "report/page/marks.h"

#include <algorithm>

namespace plexrank::page {

std::size_t slot(int player) {
  return static_cast<std::size_t>(std::clamp(player, 1, 11) - 1);
}

std::string key(int player) {
  const std::size_t s = slot(player);
  return "<svg class=\"key\" viewBox=\"-6 -6 12 12\" aria-hidden=\"true\"><path fill=\"" +
         std::string(kColour[s]) + "\" d=\"M0 0" + std::string(kShape[s]) + "\"/></svg>";
}

std::string swatch(std::string_view colour) {
  return "<svg class=\"key\" viewBox=\"0 0 12 12\" aria-hidden=\"true\"><rect width=\"12\" "
         "height=\"12\" rx=\"2\" fill=\"" +
         std::string(colour) + "\"/></svg>";
}

}  // namespace plexrank::page

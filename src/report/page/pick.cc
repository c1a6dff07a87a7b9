/*
 * Writes the radio buttons, their labels and the style rules that react to them. The browser keeps
 * the choice as the checked button; the ids pick-0, pick-1 and so on join label, button and rule,
 * and data-player joins a rule to the elements it changes.
 */
#include "report/page/pick.h"

#include "report/page/page_text.h"

namespace plexrank::page {

std::string pick_inputs(const std::vector<history_row>& rows) {
  // The shared name makes the buttons one group, so checking one clears the others.
  std::string out =
      "<input type=\"radio\" name=\"pick\" class=\"pick\" id=\"pick-0\" checked "
      "aria-label=\"Every empire alike\">\n";
  for (const history_row& r : rows) {
    out += "<input type=\"radio\" name=\"pick\" class=\"pick\" id=\"pick-" +
           std::to_string(r.player) + "\" aria-label=\"Pick out " + escape_html(r.name) + "\">\n";
  }
  return out;
}

std::string pick_label(int player, std::string_view inner) {
  return "<label for=\"pick-" + std::to_string(player) + "\">" + std::string(inner) + "</label>";
}

std::string pick_style() {
  std::string out =
      ".pick{position:fixed;top:0;left:0;width:1px;height:1px;margin:0;opacity:0;"
      "pointer-events:none}\nlabel[for]{cursor:pointer}\nlabel[for=\"pick-0\"]{padding:0 .6em;"
      "border:1px solid var(--rule);border-radius:1em}\nuse.front{display:none}\n"
      "main:has(.pick:checked:not(#pick-0)) :is(.series,.bar){opacity:.2}\n";
  for (std::size_t p = 1; p <= kPlayers; ++p) {
    const std::string n = std::to_string(p), picked = "main:has(#pick-" + n + ":checked) ";
    const std::string is = "[data-player=\"" + n + "\"]", label = "label[for=\"pick-" + n + "\"]";
    // The rule restoring opacity has the same specificity as the dimming rule above, so it wins
    // only by coming later.
    out += picked + ":is(.series,.bar)" + is + "{opacity:1}" + picked + "use" + is +
           "{display:inline}" + picked + ".empire-turns" + is + "{display:block}" + picked + "tr" +
           is + "{background:#fff8c5}" + picked + label + "{font-weight:700}main:has(#pick-" + n +
           ":focus-visible) " + label + "{outline:2px solid #0969da}\n";
  }
  return out;
}

}  // namespace plexrank::page

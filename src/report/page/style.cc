/*
 * Holds the fixed parts of the style sheet and joins them around the phone labels generated from
 * the table's columns. The three pieces are not separate sheets: the first ends inside an open
 * media block, the generated rules fall within it, and the last begins by closing it. Rules that
 * depend on the choice of a player come from pick_style instead, such as the one that shows an
 * .empire-turns block hidden here.
 */
#include "report/page/style.h"

namespace plexrank::page {

// The phone block stands last because a later rule wins at equal specificity: chart text is 11px
// above and 16px there. In a card, the row's ::before is a full-width flex item of order 1; cells
// keep order 0 and stay above it, while card_labels gives the labelled ones order 2, which puts
// them on the line below. The head is clipped, not removed with display:none, so that screen
// readers can still reach it.
const std::string_view kStyleStart = R"(
:root{color-scheme:light;--ink:#1f2328;--muted:#59636e;--rule:#d1d9e0;--head:#f6f8fa}
*{box-sizing:border-box}
body{margin:0;background:#fff;color:var(--ink);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
main{max-width:1280px;margin:0 auto;padding:20px 24px 32px}
h1{font-size:1.6rem;margin:0 0 .1em}
h2{font-size:1.1rem;margin:0 0 .5em}
.when{color:var(--muted);margin:0 0 1.2em}
.note{margin:-.6em 0 1.2em;padding:.4em .75em;border-left:3px solid #bf8700;background:#fff8c5}
.chart-note{color:var(--muted);font-size:.85rem;margin:8px 0 0}
.table-scroll{overflow-x:auto;border:1px solid var(--rule);border-radius:6px}
table{border-collapse:collapse;width:100%;font-size:.95rem;white-space:nowrap;font-variant-numeric:tabular-nums}
th,td{padding:6px 8px;text-align:right;border-bottom:1px solid var(--rule)}
thead th{background:var(--head);white-space:normal;font-size:.8rem;font-weight:600;color:var(--muted)}
thead tr:first-child th{border-bottom:0;padding-bottom:0}
th.group{text-align:center;text-transform:uppercase;letter-spacing:.04em;font-size:.7rem}
tbody tr:last-child td{border-bottom:0}
tbody tr:nth-child(even){background:#fafbfc}
.name{text-align:left}
.move{text-align:center}
.up{color:#1a7f37}.down{color:#cf222e}.same,.new,.none{color:var(--muted)}
.total{font-weight:600}
tr.not-read td{color:var(--muted)}
.tag{display:inline-block;margin-left:.5em;padding:0 .45em;border:1px solid var(--rule);border-radius:1em;font-size:.75rem}
.empire-turns{display:none;margin-top:20px}
.empire-turns h2{margin-bottom:.4em}
.turn-list{max-height:32em;overflow-y:auto;border:1px solid var(--rule);border-radius:6px;width:fit-content;max-width:100%}
.turn-list table{width:auto}
.turn-list thead th{position:sticky;top:0}
.key{width:14px;height:14px;margin-right:6px;vertical-align:-2px;overflow:visible}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,520px),1fr));gap:28px;margin-top:28px}
figure{margin:0}
.shapes{position:absolute}
svg.chart{display:block;width:100%;height:auto}
svg.chart text{font-size:11px;fill:var(--muted)}
svg.chart .label{fill:var(--ink)}
.grid{stroke:#e4e8ec}
.axis{stroke:#8c959f}
.line{fill:none;stroke:currentColor;stroke-width:2;stroke-linejoin:round;stroke-linecap:round}
.gap{stroke-width:1.5;stroke-dasharray:1 4}
.split{stroke-dasharray:4 4}
.marker{fill:currentColor;stroke:#fff;stroke-width:1}
.charts>.legend{grid-column:1/-1;margin:-12px 0 8px}
.legend{list-style:none;margin:10px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px 16px;font-size:.85rem}
footer{margin-top:28px;color:var(--muted);font-size:.8rem}
@media screen and (max-width:700px){main{padding:12px}h1{font-size:1.3rem}svg.chart text{font-size:16px}
.table-scroll{overflow:visible;border:0}.table-scroll :is(table,tbody){display:block}
.table-scroll thead{position:absolute;width:1px;height:1px;overflow:hidden;clip-path:inset(50%)}
.table-scroll tbody tr{display:flex;flex-wrap:wrap;align-items:baseline;margin-bottom:8px;padding:4px 0;border:1px solid var(--rule);border-radius:6px}
.table-scroll tbody tr::before{content:"";order:1;flex-basis:100%}
.table-scroll td{padding:3px 6px;border:0}td.rank{min-width:2.2em}td.move{min-width:2.6em}
td.name{flex:1 1 0;min-width:0;white-space:normal;overflow-wrap:anywhere}
)";

// The first brace closes the phone block, so it must stay even though it looks unmatched here.
// That block is for screens only, which keeps the cards off narrow paper. The exact colour
// adjustment asks the browser to print backgrounds it might otherwise drop.
const std::string_view kStyleEnd = R"(}
@media print{body{font-size:10pt}main{max-width:none;padding:0}.table-scroll{overflow:visible;border:0}
table{white-space:normal}.charts{display:block}figure{break-inside:avoid;margin-top:14pt}
*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)";

std::string style() {
  // The order is fixed by the open block. card_labels must get the same fields as the table, since
  // it finds cells by position: a label for column 6 becomes a td:nth-child(6)::before rule.
  return std::string(kStyleStart) + card_labels(kRowFields) + std::string(kStyleEnd);
}

}  // namespace plexrank::page

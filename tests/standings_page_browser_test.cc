// The standings page as a browser renders it: a game of four turns run
// through the program, its page loaded in headless Chromium, the rendered
// document checked and screenshots taken at a desktop and a phone size.
// Without the browser the test skips, except under CI, where it fails.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <stdexcept>

#include "driver/run.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "test_util.h"

namespace plexrank {
namespace {

constexpr int kTurns = 4;
constexpr int kMissing = 5;

// The headless browser: PLEXRANK_BROWSER when set, else the first
// chromium-headless-shell on the PATH (Debian's is /usr/bin's); empty when
// there is none.
std::string find_browser() {
  if (const char* set = std::getenv("PLEXRANK_BROWSER"); set != nullptr && *set != '\0') {
    return set;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = dirs.substr(at, end - at) + "/chromium-headless-shell";
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

class StandingsPageBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = find_browser();
    if (browser_.empty()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << "chromium-headless-shell is missing: tools/install-deps installs it";
      }
      GTEST_SKIP() << "chromium-headless-shell is missing (tools/install-deps installs it)";
    }
    gamegen::memory_game game;
    gamegen::reference_files refs = gamegen::generate_reference_files(1);
    set_name(&refs.races[0].name, "<script>alert(1)</script>");
    set_name(&refs.races[1].name, "Tom & \"Jerry\"");
    set_name(&refs.races[2].name, "K\x84hri \x1E\x01");  // code page 437: a letter, two symbols
    game.add_references(refs);
    // Player kMissing's file of turn 2 is missing: a gap in its lines.
    for (int t = 1; t <= kTurns; ++t) {
      for (int n = 1; n <= 11; ++n) {
        if (t == 2 && n == kMissing) continue;
        game.add(game.cwd() + "/turn0" + std::to_string(t) + "/player" + std::to_string(n) + ".rst",
                 gamegen::encode_result_file(gamegen::generate_turn(1, n, t, refs)));
      }
    }
    std::FILE* null = std::fopen("/dev/null", "w");
    for (int t = 1; t <= kTurns; ++t) {
      const std::string turn = "turn0" + std::to_string(t);
      const char* argv[] = {"plexrank",         "--json", "--text",    "--history=h.csv",
                            "--html=page.html", kTitle,   turn.c_str()};
      run(7, argv, null, null, game);
    }
    std::fclose(null);
    json_ = nlohmann::json::parse(*game.written("/game/turn04/plexrank.json"));
    history_ = parse_history(*game.written("h.csv")).rows;
    ASSERT_EQ(history_.size(), 11u * kTurns);
    for (const history_row& r : history_) {
      if (days_.empty() || days_.back() != r.game_day) days_.push_back(r.game_day);
    }
    ASSERT_EQ(days_.size(), static_cast<std::size_t>(kTurns));
    for (const history_row& r : history_) {
      EXPECT_EQ(r.read, r.player != kMissing || r.game_day != days_[1]) << r.player;
    }
    page_ = dir_ / "page.html";
    const std::string& html = *game.written("page.html");
    testing::write_bytes(page_, testing::bytes(html.begin(), html.end()));
    text_ = dir_ / "plexrank.txt";
    const std::string& text = *game.written("/game/turn04/plexrank.txt");
    testing::write_bytes(text_, testing::bytes(text.begin(), text.end()));
  }

  static constexpr const char* kTitle = "--title=<Orion> & League";

  template <std::size_t N>
  static void set_name(std::array<char, N>* field, const char* name) {
    field->fill('\0');
    std::memcpy(field->data(), name, std::strlen(name));
  }

  // Runs the browser with `args` on the page (or another file) and returns
  // its stdout.
  std::string browse(const std::string& args, const std::string& file = "") const {
    std::string command = browser_ +
                          " --headless --disable-gpu --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" +
                          (dir_ / "profile") + (geteuid() == 0 ? " --no-sandbox " : " ") + args +
                          " file://" + (file.empty() ? page_ : file) + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
  }

  testing::temp_dir dir_;
  std::string browser_;
  std::string page_, text_;
  nlohmann::json json_;
  std::vector<history_row> history_;
  std::vector<std::int16_t> days_;  // of the turns, in order
};

std::string grouped(std::int64_t v) {
  std::string digits = std::to_string(v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Text as a browser serializes a text node: &, < and > escaped.
std::string as_serialized(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

// A name as the page shows it: its control bytes (the JSON keeps them) as
// the game's symbols, here the two of the fixture's names.
std::string shown_name(std::string name) {
  for (std::size_t at; (at = name.find('\x1E')) != std::string::npos;)
    name.replace(at, 1, "\u25B2");
  for (std::size_t at; (at = name.find('\x01')) != std::string::npos;)
    name.replace(at, 1, "\u263A");
  return as_serialized(name);
}

TEST_F(StandingsPageBrowserTest, RendersTheStandingsTheChartsAndNamesAsText) {
  const std::string dom = browse("--dump-dom");
  ASSERT_NE(dom.find("<table>"), std::string::npos) << dom.substr(0, 500);
  const std::string title = "&lt;Orion&gt; &amp; League";
  EXPECT_NE(dom.find("<title>Standings, day " + std::to_string(days_.back()) + " \u2013 " + title +
                     "</title>"),
            std::string::npos);
  EXPECT_NE(dom.find("<h1>" + title + " \u2013 Standings, day "), std::string::npos);
  EXPECT_NE(dom.find(">K\u00E4hri \u25B2\u263A</label>"), std::string::npos);
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_NE(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(dom.find("Tom &amp; \"Jerry\""), std::string::npos);

  // The previous turn's rank and total of each player.
  std::map<int, const history_row*> previous;
  for (const history_row& r : history_) {
    if (r.game_day == json_["game_day"].get<int>() - 1) previous[r.player] = &r;
  }
  const std::regex row_pattern(
      "<tr data-player=\"(\\d+)\"[^>]*><td class=\"rank\">(\\d+)</td>"
      "<td class=\"move [a-z]+\">([^<]*)</td><td class=\"name\"><label "
      "for=\"pick-\\d+\"><svg.*?</svg>"
      "([^<]*)</label></td>"
      "<td class=\"total\">([0-9,]+)</td><td class=\"delta [a-z]+\">([^<]*)</td>");
  std::size_t k = 0;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row_pattern);
       it != std::sregex_iterator(); ++it, ++k) {
    ASSERT_LT(k, 11u);
    const auto& p = json_["players"][k];
    const std::smatch& m = *it;
    const int player = std::stoi(m[1]);
    EXPECT_EQ(player, p["player"]);
    EXPECT_EQ(std::stoi(m[2]), p["rank"]);
    EXPECT_EQ(m[4], shown_name(p["name"]));
    EXPECT_EQ(m[5], grouped(p["total_score"]));
    const int up = previous.at(player)->rank - p["rank"].get<int>();
    // Built by append: g++ 12 at -O3 warns falsely on "literal" + string.
    const std::string rank_change = up > 0   ? std::string("\u25B2").append(std::to_string(up))
                                    : up < 0 ? std::string("\u25BC").append(std::to_string(-up))
                                             : std::string("=");
    EXPECT_EQ(m[3], rank_change);
    const std::int64_t delta =
        p["total_score"].get<std::int64_t>() - previous.at(player)->total_score;
    const std::string total_change = delta > 0   ? std::string("+").append(grouped(delta))
                                     : delta < 0 ? std::string("\u2212").append(grouped(-delta))
                                                 : std::string("=");
    EXPECT_EQ(m[6], total_change);
  }
  EXPECT_EQ(k, 11u);

  EXPECT_NE(dom.find("<svg class=\"chart line-chart\""), std::string::npos);
}

// Measures the page as the browser lays it out, from a script added to a
// copy of it (the page itself holds none), and leaves the figures as JSON in
// a <pre id="measure">: how wide the document is against the window, how
// many elements scroll sideways, the smallest text outside the charts and
// the smallest chart label as drawn (CSS px), and how many chart labels
// reach outside their chart.
constexpr const char* kMeasure = R"(<script>
(() => {
  let scrolling = 0;
  for (const e of document.querySelectorAll('*')) {
    const o = getComputedStyle(e).overflowX;
    if ((o === 'auto' || o === 'scroll') && e.scrollWidth > e.clientWidth + 1) ++scrolling;
  }
  let text = 1e9;
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n; (n = walk.nextNode());) {
    const e = n.parentElement;
    if (!n.textContent.trim() || e.closest('svg') || e.getClientRects().length === 0) continue;
    text = Math.min(text, parseFloat(getComputedStyle(e).fontSize));
  }
  let label = 1e9, outside = 0;
  for (const t of document.querySelectorAll('svg.chart text')) {
    const svg = t.ownerSVGElement, box = t.getBBox(), view = svg.viewBox.baseVal;
    label = Math.min(label, parseFloat(getComputedStyle(t).fontSize) * svg.getScreenCTM().a);
    if (box.x < view.x || box.x + box.width > view.x + view.width) ++outside;
  }
  const out = document.createElement('pre');
  out.id = 'measure';
  out.textContent = JSON.stringify({page: document.documentElement.scrollWidth,
                                    window: innerWidth, scrolling, text, label, outside});
  document.body.append(out);
})();
</script>
)";

TEST_F(StandingsPageBrowserTest, ReadsOnAPhoneAndADesktopWithoutScrollingSideways) {
  std::string html = testing::read_text(page_);
  html.insert(html.rfind("</body>"), kMeasure);
  const std::string measured = dir_ / "measured.html";
  testing::write_bytes(measured, testing::bytes(html.begin(), html.end()));
  for (const int width : {390, 1280}) {
    const std::string dom =
        browse("--dump-dom --window-size=" + std::to_string(width) + ",844", measured);
    const std::size_t at = dom.find("<pre id=\"measure\">");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 300);
    const std::size_t from = dom.find('>', at) + 1;
    const auto m = nlohmann::json::parse(dom.substr(from, dom.find("</pre>", from) - from));
    EXPECT_EQ(m["window"], width);
    EXPECT_LE(m["page"], width) << width << " px: the page scrolls sideways";
    EXPECT_EQ(m["scrolling"], 0) << width << " px: a part of the page scrolls sideways";
    EXPECT_GE(m["text"], 11.0) << width << " px";
    EXPECT_GE(m["label"], 11.0) << width << " px: the charts' labels";
    EXPECT_EQ(m["outside"], 0) << width << " px: labels reach outside their chart";
  }
}

// Reads the line charts as the browser lays them out, from a script added
// to a copy of the page; `pick` first clicks the label that picks out that
// player (in the table, or for a negative number in the first legend).
// For each chart: its heading, its value axis (each label and its height on
// the screen) and its lines (the player, how many dashed gaps, and each
// marker's day and point on the screen), and for each line's marker on the
// latest day what the browser finds at its point: whether that is a copy in
// front, and whose, and the line's opacity.
constexpr const char* kReadCharts = R"(<script>
(() => {
  const pick = PICK;
  if (pick !== 0) {
    const where = pick > 0 ? 'td.name ' : '.legend ';
    document.querySelector(where + 'label[for="pick-' + Math.abs(pick) + '"]').click();
  }
  const onScreen = (e, x, y) => {
    const svg = e.ownerSVGElement || e, p = svg.createSVGPoint();
    p.x = x; p.y = y;
    return p.matrixTransform(svg.getScreenCTM());
  };
  const charts = [];
  for (const svg of document.querySelectorAll('svg.line-chart')) {
    const ticks = [...svg.querySelectorAll('text[text-anchor=end]')].map(
        t => ({label: t.textContent, y: onScreen(svg, 0, t.y.baseVal[0].value).y + scrollY}));
    const lines = [...svg.querySelectorAll('g.series')].map(g => {
      const marks = [...g.querySelectorAll('use.marker')].map(m => {
        const p = onScreen(svg, m.x.baseVal.value, m.y.baseVal.value);
        return {day: +m.textContent.match(/day (-?\d+):/)[1], x: p.x + scrollX, y: p.y + scrollY};
      });
      const end = g.querySelector('use.marker:last-of-type');
      end.scrollIntoView({block: 'center'});
      const last = onScreen(svg, end.x.baseVal.value, end.y.baseVal.value);
      const hit = document.elementFromPoint(last.x, last.y);
      return {player: +g.dataset.player, gaps: g.querySelectorAll('path.gap').length, marks,
              front: hit !== null && hit.matches('use.front'),
              hit: hit === null || hit.closest('[data-player]') === null ? 0
                   : +hit.closest('[data-player]').dataset.player,
              opacity: +getComputedStyle(g).opacity};
    });
    charts.push({title: svg.closest('figure').querySelector('h2').textContent, ticks, lines});
  }
  const out = document.createElement('pre');
  out.id = 'charts';
  out.textContent = JSON.stringify(charts);
  document.body.append(out);
})();
</script>
)";

class ChartsTest : public StandingsPageBrowserTest {
 protected:
  // The charts as read at `width` px, after picking out `pick`.
  nlohmann::json read_charts(int width, int pick) {
    std::string html = testing::read_text(page_);
    std::string script = kReadCharts;
    script.replace(script.find("PICK"), 4, std::to_string(pick));
    html.insert(html.rfind("</body>"), script);
    const std::string copy = dir_ / "charts.html";
    testing::write_bytes(copy, testing::bytes(html.begin(), html.end()));
    const std::string dom =
        browse("--dump-dom --window-size=" + std::to_string(width) + ",4000", copy);
    const std::size_t at = dom.find("<pre id=\"charts\">");
    if (at == std::string::npos) {
      ADD_FAILURE() << dom.substr(0, 300);
      return nlohmann::json::array();
    }
    const std::size_t from = dom.find('>', at) + 1;
    // Headings, labels and numbers: nothing the dump escapes.
    return nlohmann::json::parse(dom.substr(from, dom.find("</pre>", from) - from));
  }

  const history_row& row_of(int player, std::int16_t day) const {
    for (const history_row& r : history_) {
      if (r.player == player && r.game_day == day) return r;
    }
    throw std::out_of_range("no row");
  }
};

// A label of a value axis as a number: "1,500", "12.5k".
double label_value(std::string label) {
  std::erase(label, ',');
  double scale = 1;
  if (!label.empty() && label.back() == 'k') scale = 1000, label.pop_back();
  return std::stod(label) * scale;
}

// The value at screen height y on a chart's axis, from its labels.
double value_at(const nlohmann::json& ticks, double y) {
  const double v0 = label_value(ticks.front()["label"]), v1 = label_value(ticks.back()["label"]);
  const double y0 = ticks.front()["y"], y1 = ticks.back()["y"];
  return v0 + (y - y0) * (v1 - v0) / (y1 - y0);
}

TEST_F(ChartsTest, EveryChartDrawsEveryEmpireWithTheHistorysValues) {
  const std::vector<std::string> titles = {
      "Total score per turn",   "Rank per turn",           "Ship score per turn",
      "Planet score per turn",  "Starbase score per turn", "Planets per turn",
      "Capital ships per turn", "Freighters per turn",     "Starbases per turn"};
  for (const int width : {390, 1280}) {
    const nlohmann::json charts = read_charts(width, 0);
    ASSERT_EQ(charts.size(), titles.size()) << width;
    for (std::size_t c = 0; c < titles.size(); ++c) {
      const auto& chart = charts[c];
      EXPECT_EQ(chart["title"], titles[c]);
      ASSERT_EQ(chart["lines"].size(), 11u) << titles[c];
      for (const auto& line : chart["lines"]) {
        const int player = line["player"];
        // A marker on every turn the player was read; the missed turn a gap.
        const bool missed = player == kMissing;
        EXPECT_EQ(line["marks"].size(), static_cast<std::size_t>(missed ? kTurns - 1 : kTurns))
            << titles[c] << " " << player;
        EXPECT_EQ(line["gaps"], missed ? 1 : 0) << titles[c] << " " << player;
        if (missed) {
          for (const auto& mark : line["marks"]) EXPECT_NE(mark["day"], days_[1]);
        }
        // Nothing picked out: every line whole, none copied in front.
        EXPECT_EQ(line["opacity"], 1.0);
        EXPECT_FALSE(line["front"]);
      }
    }
    // A rank: each marker of the rank chart level with its rank's label.
    for (const auto& line : charts[1]["lines"]) {
      for (const auto& mark : line["marks"]) {
        const int rank = row_of(line["player"], mark["day"]).rank;
        const auto& tick = charts[1]["ticks"][static_cast<std::size_t>(rank - 1)];
        EXPECT_EQ(tick["label"], std::to_string(rank));
        EXPECT_NEAR(mark["y"].get<double>(), tick["y"].get<double>(), 0.5) << width;
      }
    }
    // A ship score: each marker of the ship chart at its score on the axis,
    // to within the tenth of a view box unit points are placed in.
    const auto& ship = charts[2];
    const double per_px =
        (label_value(ship["ticks"].back()["label"]) - label_value(ship["ticks"].front()["label"])) /
        (ship["ticks"].front()["y"].get<double>() - ship["ticks"].back()["y"].get<double>());
    for (const auto& line : ship["lines"]) {
      for (const auto& mark : line["marks"]) {
        const double score = static_cast<double>(row_of(line["player"], mark["day"]).ship_score);
        EXPECT_NEAR(value_at(ship["ticks"], mark["y"]), score, 0.5 * per_px + 0.5) << width;
      }
    }
    // A gap: the missed turn's line jumps from the turn before to the one
    // after, both where the other empires' markers of those days stand.
    for (const auto& line : charts[0]["lines"]) {
      if (line["player"] != kMissing) continue;
      ASSERT_EQ(line["marks"].size(), 3u);
      EXPECT_EQ(line["marks"][0]["day"], days_[0]);
      EXPECT_EQ(line["marks"][1]["day"], days_[2]);
      EXPECT_NEAR(line["marks"][0]["x"].get<double>(),
                  charts[0]["lines"][0]["marks"][0]["x"].get<double>(), 0.01);
    }
  }
}

TEST_F(ChartsTest, ThePickedEmpireStandsInFrontOnEveryChart) {
  // The last in rank order is drawn first, under every other line.
  const int last = json_["players"][10]["player"], first = json_["players"][0]["player"];
  for (const int width : {390, 1280}) {
    for (const int pick : {last, -first}) {
      const int picked = std::abs(pick);
      const nlohmann::json charts = read_charts(width, pick);
      ASSERT_EQ(charts.size(), 9u);
      for (const auto& chart : charts) {
        for (const auto& line : chart["lines"]) {
          if (line["player"] == picked) {
            EXPECT_TRUE(line["front"]) << chart["title"] << " at " << width;
            EXPECT_EQ(line["hit"], picked) << chart["title"] << " at " << width;
            EXPECT_EQ(line["opacity"], 1.0);
          } else {
            EXPECT_LT(line["opacity"], 0.5) << chart["title"];
          }
        }
      }
    }
  }
}

// Picks out player PICK from the table, then reads which tables of turns
// the browser shows, the shown one's heading and cells, and how wide the
// document is against the window.
constexpr const char* kReadTurns = R"(<script>
(() => {
  document.querySelector('td.name label[for="pick-PICK"]').click();
  const shown = [...document.querySelectorAll('section.empire-turns')].filter(
      s => getComputedStyle(s).display !== 'none' && s.getBoundingClientRect().height > 0);
  const rows = shown.length !== 1 ? [] : [...shown[0].querySelectorAll('tbody tr')].map(
      tr => [...tr.cells].map(td => td.textContent));
  const out = document.createElement('pre');
  out.id = 'turns';
  out.textContent = JSON.stringify({shown: shown.map(s => +s.dataset.player),
                                    heading: shown.length ? shown[0].querySelector('h2').textContent : '',
                                    rows, page: document.documentElement.scrollWidth,
                                    window: innerWidth});
  document.body.append(out);
})();
</script>
)";

TEST_F(ChartsTest, ThePickedEmpireShowsItsOwnTurns) {
  std::string html = testing::read_text(page_);
  std::string script = kReadTurns;
  script.replace(script.find("PICK"), 4, std::to_string(kMissing));
  html.insert(html.rfind("</body>"), script);
  const std::string copy = dir_ / "turns.html";
  testing::write_bytes(copy, testing::bytes(html.begin(), html.end()));
  const auto main_row = [&](int player) {
    for (const auto& p : json_["players"]) {
      if (p["player"] == player) return p;
    }
    return nlohmann::json();
  };
  const std::string table = browse("--dump-dom");
  for (const int width : {390, 1280}) {
    const std::string dom =
        browse("--dump-dom --window-size=" + std::to_string(width) + ",844", copy);
    const std::size_t at = dom.find("<pre id=\"turns\">");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 300);
    const std::size_t from = dom.find('>', at) + 1;
    const auto t = nlohmann::json::parse(dom.substr(from, dom.find("</pre>", from) - from));
    EXPECT_LE(t["page"], t["window"]) << width << " px: the page scrolls sideways";
    ASSERT_EQ(t["shown"], nlohmann::json::array({kMissing})) << width;
    EXPECT_EQ(t["heading"].get<std::string>(),
              main_row(kMissing)["name"].get<std::string>() + ", turn by turn");
    // Newest first: the day, its rank and total as recorded, the change of
    // the total since the last turn read; the missed turn says so.
    const auto& rows = t["rows"];
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kTurns)) << width;
    for (int k = 0; k < kTurns; ++k) {
      const auto& cells = rows[static_cast<std::size_t>(kTurns - 1 - k)];
      const history_row& r = row_of(kMissing, days_[static_cast<std::size_t>(k)]);
      EXPECT_EQ(cells[0], std::to_string(r.game_day));
      if (k == 1) {
        EXPECT_EQ(cells, nlohmann::json::array({std::to_string(r.game_day), "not read"}));
        continue;
      }
      ASSERT_EQ(cells.size(), 5u);
      EXPECT_EQ(cells[1], std::to_string(r.rank));
      EXPECT_EQ(cells[3], grouped(r.total_score));
      if (k == 0) {
        EXPECT_EQ(cells[2], "new");
      } else {
        const std::int64_t before = row_of(kMissing, days_[k == 2 ? 0 : 2]).total_score;
        const std::int64_t d = r.total_score - before;
        EXPECT_EQ(cells[4], d > 0 ? "+" + grouped(d) : d < 0 ? "\u2212" + grouped(-d) : "=");
      }
    }
    // The latest turn's change of rank, as the standings give it.
    const std::regex move("<tr data-player=\"" + std::to_string(kMissing) +
                          "\"[^>]*><td class=\"rank\">\\d+</td><td class=\"move [a-z]+\">([^<]*)<");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(table, m, move));
    EXPECT_EQ(rows[0][2], m[1].str());
  }
}

TEST_F(StandingsPageBrowserTest, TheBulletinsTextShowsTheGamesCharacters) {
  const std::string dom = browse("--dump-dom", text_);
  EXPECT_NE(dom.find("K\u00E4hri \u25B2\u263A"), std::string::npos) << dom.substr(0, 800);
  EXPECT_NE(dom.find("DAY " + std::to_string(days_.back())), std::string::npos);
}

// The share of pixels unlike the first one and the number of colours.
struct picture {
  std::size_t width = 0, height = 0, colours = 0;
  double marked = 0;
};

picture look_at(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  picture pic;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return pic;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return pic;
  pic.width = image.width;
  pic.height = image.height;
  std::set<std::uint32_t> colours;
  std::size_t marked = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const std::uint32_t c =
        static_cast<std::uint32_t>(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    colours.insert(c);
    if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2]) {
      ++marked;
    }
  }
  pic.colours = colours.size();
  pic.marked = static_cast<double>(marked) / static_cast<double>(pixels.size() / 3);
  return pic;
}

TEST_F(StandingsPageBrowserTest, ScreenshotsAtDesktopAndPhoneSizesAreNotBlank) {
  for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{390, 844}}) {
    const std::string shot = dir_ / ("shot" + std::to_string(width) + ".png");
    browse("--screenshot=" + shot + " --window-size=" + std::to_string(width) + "," +
           std::to_string(height));
    const picture pic = look_at(shot);
    EXPECT_EQ(pic.width, static_cast<std::size_t>(width));
    EXPECT_EQ(pic.height, static_cast<std::size_t>(height));
    EXPECT_GT(pic.colours, 50u) << shot;
    EXPECT_GT(pic.marked, 0.04) << shot;
  }
}

}  // namespace
}  // namespace plexrank

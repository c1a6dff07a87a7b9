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

#include "driver/run.h"
#include "gamegen/memory_game.h"
#include "report/history.h"
#include "test_util.h"

namespace plexrank {
namespace {

constexpr int kTurns = 4;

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
    game.add_turns(1, kTurns);
    gamegen::reference_files refs = gamegen::generate_reference_files(1);
    set_name(&refs.races[0].name, "<script>alert(1)</script>");
    set_name(&refs.races[1].name, "Tom & \"Jerry\"");
    game.add("race.nm", gamegen::encode_race_file(refs));
    std::FILE* null = std::fopen("/dev/null", "w");
    for (int t = 1; t <= kTurns; ++t) {
      const std::string turn = "turn0" + std::to_string(t);
      const char* argv[] = {"plexrank", "--json", "--history=h.csv", "--html=page.html",
                            turn.c_str()};
      ASSERT_EQ(run(5, argv, null, null, game), 0);
    }
    std::fclose(null);
    json_ = nlohmann::json::parse(*game.written("/game/turn04/plexrank.json"));
    history_ = parse_history(*game.written("h.csv")).rows;
    ASSERT_EQ(history_.size(), 11u * kTurns);
    page_ = dir_ / "page.html";
    const std::string& html = *game.written("page.html");
    testing::write_bytes(page_, testing::bytes(html.begin(), html.end()));
  }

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
  std::string page_;
  nlohmann::json json_;
  std::vector<history_row> history_;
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

TEST_F(StandingsPageBrowserTest, RendersTheStandingsTheChartsAndNamesAsText) {
  const std::string dom = browse("--dump-dom");
  ASSERT_NE(dom.find("<table>"), std::string::npos) << dom.substr(0, 500);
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
      "<td class=\"move [a-z]+\">([^<]*)</td><td class=\"name\"><svg.*?</svg>([^<]*)</td>"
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
    EXPECT_EQ(m[4], as_serialized(p["name"]));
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

  const std::regex series_pattern(
      "<g class=\"series\"[^>]*><path class=\"line\"[^>]*>([\\s\\S]*?)</g>");
  std::size_t series = 0;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), series_pattern);
       it != std::sregex_iterator(); ++it, ++series) {
    const std::string markers = (*it)[1];
    std::size_t n = 0;
    for (std::size_t at = markers.find("class=\"marker\""); at != std::string::npos;
         at = markers.find("class=\"marker\"", at + 1)) {
      ++n;
    }
    EXPECT_EQ(n, static_cast<std::size_t>(kTurns));
  }
  EXPECT_EQ(series, 11u);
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

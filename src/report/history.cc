#include "report/history.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "report/text.h"

namespace plexrank {

const std::array<std::string_view, 15> kHistoryFields = {
    "game_day",         "event_date",    "rank",
    "player",           "name",          "total_score",
    "ship_score",       "planet_score",  "starbase_score",
    "minefield_score",  "no_starbases",  "no_planets",
    "no_capital_ships", "no_freighters", "read"};

namespace {

// One CSV record: its fields and the line it starts on.
struct record {
  std::vector<std::string> fields;
  std::size_t line = 0;
};

struct split_result {
  std::vector<record> records;
  history_fault fault = history_fault::none;
  std::size_t line = 0;
};

split_result split_records(std::string_view text) {
  split_result out;
  std::size_t line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    record r;
    r.line = line;
    for (;;) {  // one field per pass
      std::string field;
      if (i < text.size() && text[i] == '"') {
        const std::size_t opened = line;
        ++i;
        for (;;) {
          if (i == text.size()) return {{}, history_fault::unclosed_quote, opened};
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field.push_back(text[i++]);
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          return {{}, history_fault::stray_quote, line};
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
          if (text[i] == '"' || text[i] == '\r') return {{}, history_fault::stray_quote, line};
          field.push_back(text[i++]);
        }
      }
      r.fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size()) {  // a line end
        i += text[i] == '\r' ? 2u : 1u;
        ++line;
      }
      break;
    }
    out.records.push_back(std::move(r));
  }
  return out;
}

template <typename T>
bool whole_number(const std::string& text, T* value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

std::vector<history_row> turn_rows(const score_table& player, const ranking& order,
                                   const std::array<bool, kPlayers>& read, std::int16_t game_day,
                                   const date_text& event_date) {
  const std::string date = utf8_of(event_date);
  std::vector<history_row> rows;
  for (std::size_t rank = 1; rank <= kPlayers; ++rank) {
    const std::size_t i = order[rank - 1];
    const score& s = player[i];
    rows.push_back({game_day, date, static_cast<int>(rank), static_cast<int>(i + 1),
                    utf8_of(s.name), s.total_score, s.ship_score, s.planet_score, s.starbase_score,
                    s.minefield_score, s.no_starbases, s.no_planets, s.no_capital_ships,
                    s.no_freighters, read[i]});
  }
  return rows;
}

history_parse parse_history(std::string_view text) {
  history_parse out;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos) {
    out.fault = history_fault::not_utf8;
    out.line = 1 + static_cast<std::size_t>(std::count(
                       text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n'));
    return out;
  }
  split_result split = split_records(text);
  if (split.fault != history_fault::none) {
    out.fault = split.fault;
    out.line = split.line;
    return out;
  }
  if (split.records.empty()) return out;
  const record& header = split.records.front();
  if (!std::equal(header.fields.begin(), header.fields.end(), kHistoryFields.begin(),
                  kHistoryFields.end())) {
    out.fault = history_fault::bad_header;
    out.line = 1;
    return out;
  }
  for (std::size_t k = 1; k < split.records.size(); ++k) {
    const record& r = split.records[k];
    auto fail = [&](history_fault fault, std::size_t field) {
      history_parse bad;
      bad.fault = fault;
      bad.line = r.line;
      bad.field = field;
      return bad;
    };
    if (r.fields.size() != kHistoryFields.size()) return fail(history_fault::field_count, 0);
    const std::vector<std::string>& f = r.fields;
    history_row row;
    row.event_date = f[1];
    row.name = f[4];
    bool ok = true;
    std::size_t at = 0;
    auto number = [&](std::size_t index, auto* value) {
      if (ok && !whole_number(f[index], value)) {
        ok = false;
        at = index;
      }
    };
    number(0, &row.game_day);
    number(2, &row.rank);
    number(3, &row.player);
    number(5, &row.total_score);
    number(6, &row.ship_score);
    number(7, &row.planet_score);
    number(8, &row.starbase_score);
    number(9, &row.minefield_score);
    number(10, &row.no_starbases);
    number(11, &row.no_planets);
    number(12, &row.no_capital_ships);
    number(13, &row.no_freighters);
    if (ok && (row.rank < 1 || row.rank > static_cast<int>(kPlayers))) {
      ok = false;
      at = 2;
    }
    if (ok && (row.player < 1 || row.player > static_cast<int>(kPlayers))) {
      ok = false;
      at = 3;
    }
    if (!ok) return fail(history_fault::bad_number, at);
    if (f[14] == "true") {
      row.read = true;
    } else if (f[14] != "false") {
      return fail(history_fault::bad_read, 14);
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::vector<history_row> merge_history(std::vector<history_row> history,
                                       const std::vector<history_row>& turn) {
  if (!turn.empty()) {
    const std::int16_t day = turn.front().game_day;
    std::erase_if(history, [day](const history_row& r) { return r.game_day == day; });
    history.insert(history.end(), turn.begin(), turn.end());
  }
  std::stable_sort(history.begin(), history.end(), [](const history_row& a, const history_row& b) {
    return a.game_day != b.game_day ? a.game_day < b.game_day : a.rank < b.rank;
  });
  return history;
}

namespace {

void append_field(std::string* out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

}  // namespace

std::string format_history(const std::vector<history_row>& rows) {
  std::string out;
  for (std::size_t k = 0; k < kHistoryFields.size(); ++k) {
    if (k > 0) out.push_back(',');
    out.append(kHistoryFields[k]);
  }
  out.append("\r\n");
  for (const history_row& r : rows) {
    const std::string fields[] = {std::to_string(r.game_day),
                                  r.event_date,
                                  std::to_string(r.rank),
                                  std::to_string(r.player),
                                  r.name,
                                  std::to_string(r.total_score),
                                  std::to_string(r.ship_score),
                                  std::to_string(r.planet_score),
                                  std::to_string(r.starbase_score),
                                  std::to_string(r.minefield_score),
                                  std::to_string(r.no_starbases),
                                  std::to_string(r.no_planets),
                                  std::to_string(r.no_capital_ships),
                                  std::to_string(r.no_freighters),
                                  r.read ? "true" : "false"};
    for (std::size_t k = 0; k < std::size(fields); ++k) {
      if (k > 0) out.push_back(',');
      append_field(&out, fields[k]);
    }
    out.append("\r\n");
  }
  return out;
}

}  // namespace plexrank

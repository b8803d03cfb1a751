#include "benchview/bench_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/board_model.h"
#include "bench/program_asks.h"
#include "bench/simulated_bench.h"
#include "benchview/asks_panel.h"
#include "benchview/bench_settings.h"
#include "benchview/big_digits.h"
#include "benchview/loopback_text.h"
#include "text/wrapped_text.h"

namespace trimbench {

namespace {

// Colour adapter attributes.
constexpr std::uint8_t plain = 0x07;
// In these attributes the low four bits are the foreground colour and the high four the
// background: 0x4F is white (F) on red (4).
constexpr std::uint8_t dim = 0x08;
constexpr std::uint8_t bright = 0x0F;
constexpr std::uint8_t picked = 0x70;     // dark on light grey
constexpr std::uint8_t title = 0x1F;      // white on blue
constexpr std::uint8_t reading = 0x0A;    // bright green
constexpr std::uint8_t warning = 0x0C;    // bright red
constexpr std::uint8_t note = 0x0E;       // yellow
constexpr std::uint8_t on_target = 0x2F;  // white on green
constexpr std::uint8_t alarm = 0x4F;      // white on red

// Code page 437 glyphs.
constexpr char marker = '\x10';      // ►
constexpr char line_on = '\xDB';     // █
constexpr char line_idle = '\xB1';   // ▒, a closed line that leads nowhere
constexpr char line_off = '\xFA';    // ·
constexpr char arrow_left = '\x1B';  // ←

// Where the parts stand.
constexpr int title_row = 1;
constexpr int heading_row = 2;
constexpr int first_channel_row = 3;
constexpr int relay_row = 11;
constexpr int select_row = 12;
constexpr int meter_row = 13;
constexpr int digits_row = 14;
constexpr int digital_row = 20;
constexpr int asks_row = 21;
constexpr int loopback_row = 22;
constexpr int notice_row = 23;
constexpr int help_row = 24;
constexpr int meter_columns[] = {1, 41};  // the DVM's half of the screen, then the DAM's
constexpr int meter_width = 39;
constexpr int trimmer_column = 42;
constexpr int trimmer_width = 13;
constexpr int writes_column = 37;  // beside the meter-select lines
// A program's name as far as its field in the bench file holds it, so that a forged one, shown
// escaped, cannot cover the title.
constexpr std::size_t holder_name_width = sizeof(BenchHeader::holder_name) - 1;

constexpr std::string_view help_lines[] = {
    "  \x1B\x1A channel  1 2 3 trimmer  \x18\x19 fine  PgUp PgDn coarse  J jumper",
    " [ ] line  L H stick  O free  C free all  A as found  R ref  P jumpers  Q quit",
};
// A real board's: only what picks or views.
constexpr std::string_view real_help_lines[] = {
    "  \x1B\x1A channel  1 2 3 trimmer  [ ] line",
    " Q quit   a real board's trimmers and jumpers are set by hand",
};
// Whether the view follows the program, at the start of the keys' first row.
constexpr std::string_view follow_keys[] = {" F by hand  ", " F follow ON"};

// Draws into a buffer of its own, then hands the screen only the cells that differ, so that a
// view drawn again unchanged changes nothing the display must send.
class Painter {
 public:
  // Blanks every row first: an untouched cell would otherwise hold glyph 0 in black on black. It
  // also means that nothing from an earlier view survives in this one.
  Painter() {
    for (int row = 1; row <= screen_rows; ++row) {
      fill(row, plain);
    }
  }

  // Writes spaces, so it erases the row's text along with setting its colour, and must come before
  // the text meant for that row.
  void fill(int row, std::uint8_t attribute) {
    text(row, 1, std::string(screen_columns, ' '), attribute);
  }

  // Clipped at the right edge.
  void text(int row, int column, std::string_view text, std::uint8_t attribute = plain) {
    for (const char c : text) {
      // Rows and columns count from 1, and only the right edge is checked. Text never runs on into
      // the next row.
      if (column > screen_columns) {
        return;
      }
      const auto offset = static_cast<std::size_t>(cell_offset(row, column++));
      // A cell is two bytes, glyph then attribute. The cast keeps glyph codes above 0x7F intact
      // where char is signed.
      cells_[offset] = static_cast<std::uint8_t>(c);
      cells_[offset + 1] = attribute;
    }
  }

  void show_on(Screen& screen) const {
    // The index is the byte's place on the screen, so the buffer and the Screen must share one
    // layout: row by row, glyph and attribute alternating.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      screen.set_byte(static_cast<int>(i), cells_[i]);
    }
  }

 private:
  std::array<std::uint8_t, screen_bytes> cells_{};
};

// Cuts the result at 95 characters. The values pass through C varargs, so each must have the type
// its format names; hence the callers' unsigned{...} around the small integers, and c_str() for
// strings.
std::string formatted(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Gives exactly this width: a longer text is cut. "bipolar" gains one blank to fill eight columns,
// so a coloured field is as wide for either jumper.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

bool is_real(const SharedBench& state) {
  return load(state.header.kind) == BenchKind::real_board;
}

void draw_title(Painter& paint, const SharedBench& state, const BoardTraits& board,
                const std::optional<BenchHolder>& holder) {
  paint.fill(title_row, title);
  const int name_width = static_cast<int>(board.name.size());
  const std::string bench = is_real(state)
                                ? formatted("%.*s REAL BOARD", name_width, board.name.data())
                                : formatted("%.*s BENCH   reference %d V", name_width,
                                            board.name.data(), reference_of(state));
  paint.text(title_row, 2, bench, title);
  const std::string held =
      holder ? BenchHolder{holder->program.substr(0, holder_name_width), holder->pid}.text() +
                   " has the bench"
             : "no program has the bench";
  // At the right, and never over the title: what does not fit is cut at the edge.
  const int past_title = 2 + static_cast<int>(bench.size()) + 1;
  paint.text(title_row, std::max(past_title, static_cast<int>(screen_columns - held.size())), held,
             title);
}

// A real board's channels as far as the program's writes tell them: the code alone.
void draw_real_channels(Painter& paint, const SharedBench& state, const BoardTraits& board,
                        const ViewSelection& selection) {
  paint.text(heading_row, 2, "CH", dim);
  paint.text(heading_row, 5, "CODE", dim);
  paint.text(heading_row, 12, "a real board: its jumpers and trimmers are set by hand", dim);
  for (int n = 0; n < board.channels; ++n) {
    const bool chosen = n == selection.channel;
    const unsigned code = load(state.channels[static_cast<std::size_t>(n)].code);
    paint.text(first_channel_row + n, 1, formatted(" %c%d %4u ", chosen ? marker : ' ', n, code),
               chosen ? bright : plain);
  }
}

void draw_channels(Painter& paint, const SharedBench& state, const BoardTraits& board,
                   const ViewSelection& selection, const std::optional<ProgramAsks>& asks) {
  constexpr std::pair<int, std::string_view> headings[] = {
      {2, "CH"},       {5, "CODE"},        {10, "JUMPER"},      {20, "VOLTAGE"},
      {31, "CURRENT"}, {42, "VRn-1 ZERO"}, {55, "VRn-2 SCALE"}, {68, "VRn-3 LOOP"},
  };
  if (is_real(state)) {
    draw_real_channels(paint, state, board, selection);
    return;
  }
  for (const auto& [column, heading] : headings) {
    paint.text(heading_row, column, heading, dim);
  }
  for (int n = 0; n < board.channels; ++n) {
    const int row = first_channel_row + n;
    const bool chosen = n == selection.channel;
    const std::uint8_t look = chosen ? bright : plain;
    const ChannelSettings settings = channel_settings(state, n);
    paint.text(row, 1, formatted(" %c%d %4u ", chosen ? marker : ' ', n, unsigned{settings.code}),
               look);
    const bool wrong_jumper = asks && asks->channel == n && !asks->jumper_fits;
    paint.text(row, 10, padded(std::string(jumper_name(settings.jumper)), 8),
               wrong_jumper ? alarm : look);
    paint.text(row, 18,
               formatted("%9.5f V %8.5f mA", voltage_output(reference_of(state), settings),
                         loop_current(board, settings)),
               look);
    // Each trimmer with the turn that brings its state onto target.
    for (const CalibrationState calibration : calibration_states) {
      const Trimmer trimmer = calibration_point(calibration).trimmer;
      const auto t = static_cast<std::size_t>(trimmer);
      const StateStatus status = state_status(state, n, calibration);
      const std::string field =
          formatted("%+5d %-6s", settings.trimmer_positions[t], turn_text(status).c_str());
      const bool picked_trimmer = chosen && trimmer == selection.trimmer;
      paint.text(row, trimmer_column + static_cast<int>(t) * trimmer_width, field,
                 picked_trimmer       ? picked
                 : status.on_target() ? reading
                                      : look);
    }
  }
}

// One row of eight-line bytes, bit 0 leftmost: a line that is on shows as a block, dimmer
// when it leads nowhere.
template <typename IsOn, typename Leads>
void draw_line_bytes(Painter& paint, int row, std::string_view label,
                     std::span<const std::uint16_t> ports, IsOn is_on, Leads leads) {
  paint.text(row, 1, label, dim);
  int column = 9;
  for (const std::uint16_t port : ports) {
    // The port number takes three columns and a blank, then come the eight bits: twelve columns,
    // with two blank before the next port.
    paint.text(row, column, std::to_string(port), dim);
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
      const Line line{port, bit};
      const bool on = is_on(line);
      const bool used = leads(line);
      paint.text(row, column + 4 + bit,
                 std::string(1, !on    ? line_off
                                : used ? line_on
                                       : line_idle),
                 on && used ? bright : plain);
    }
    column += 14;
  }
}

void draw_lines(Painter& paint, const SharedBench& state, const JigWiring& jig) {
  draw_line_bytes(
      paint, relay_row, " RELAYS", jig.relay_ports,
      [&state](Line line) { return relay_closed(state, line); },
      [&jig](Line line) { return path_through(jig, line) != nullptr; });
  draw_line_bytes(
      paint, select_row, " SELECT", jig.select_ports,
      [&state](Line line) { return select_on(state, line); },
      [&jig](Line line) {
        return std::any_of(jig.selects.begin(), jig.selects.end(),
                           [line](const SelectLine& select) { return select.line == line; });
      });
}

std::string connection_text(const MeterReading& meter) {
  if (meter.status == MeterStatus::nothing_connected) {
    return "NOTHING CONNECTED";
  }
  std::string text = meter.status == MeterStatus::several_connected
                         ? std::to_string(meter.connection_count) + " OUTPUTS CONNECTED:"
                         : std::string();
  for (std::size_t i = 0; i < meter.connection_count; ++i) {
    std::string path(calibration_state_name(meter.connections[i].state));
    std::replace(path.begin(), path.end(), '_', ' ');
    std::transform(path.begin(), path.end(), path.begin(), [](char c) {
      return static_cast<char>(c - ('a' <= c && c <= 'z' ? 'a' - 'A' : 0));
    });
    text += (text.empty() ? "CH " : "  CH ") + std::to_string(meter.connections[i].channel) + " " +
            path;
  }
  return text;
}

// Who a SCPI meter is, in the room beside its name: maker, model and serial, the maker cut to
// its first word where all three would not fit.
std::string identity_line(const ScpiIdentity& identity, std::size_t room) {
  const std::string tail = " " + identity.model + " " + identity.serial;
  if (identity.maker.size() + tail.size() <= room) {
    return identity.maker + tail;
  }
  return identity.maker.substr(0, identity.maker.find(' ')) + tail;
}

// What a SCPI meter, or none, shows beside its name: who it is, or where until it has answered.
std::string meter_line(const RoleReading& role, Meter meter, std::size_t room) {
  if (role.source == RoleReading::Source::none) {
    return std::string("NO METER: --") + (meter == Meter::dam ? "dam" : "dvm") + " METER";
  }
  if (role.identity) {
    return identity_line(*role.identity, room);
  }
  return role.address;
}

// The reading large, its unit beside its last row, and the trend below it, down to the row
// above the digital I/O. A SCPI meter's fault takes the trend's place, in words.
void draw_meter(Painter& paint, const SharedBench& state, const MeterTrend& trend,
                const RoleReading& role, Meter meter, int column, BlockGlyphs blocks) {
  const MeterReading shown = read_meter(state, meter);
  const bool simulated = role.source == RoleReading::Source::simulated;
  std::optional<double> value;
  if (simulated && shown.status == MeterStatus::reading) {
    value = shown.reading;
  } else if (!simulated && role.reading && !role.measuring_other) {
    value = *role.reading * meter_resolution;
  }
  paint.text(meter_row, column + 1, std::string(meter_name(meter)), bright);
  const std::string beside =
      simulated ? connection_text(shown) : meter_line(role, meter, meter_width - 6);
  paint.text(meter_row, column + 6, beside.substr(0, meter_width - 6),
             simulated && shown.status == MeterStatus::several_connected ? warning : plain);

  const std::string text = value ? reading_text(*value) : "-.----";
  const std::vector<std::string> big = big_text(text, blocks);
  const auto unit = std::string(unit_name(unit_of(meter)));
  // A SCPI meter's reading shows plain until it has settled.
  const std::uint8_t look = !value ? dim : simulated || role.settled ? reading : plain;
  const int right = column + meter_width - 5;
  int row = digits_row;
  for (const std::string& line : big) {
    paint.text(row++, right - static_cast<int>(line.size()), line, look);
  }
  paint.text(row - 1, right + 1, unit, look);

  if (!role.fault.empty() || role.measuring_other) {
    const std::string words = role.measuring_other
                                  ? "measuring " +
                                        std::string(meter == Meter::dam ? "voltage" : "current") +
                                        " for the " + (meter == Meter::dam ? "DVM" : "DAM")
                                  : role.fault;
    const std::vector<std::string> lines = wrapped(words, meter_width - 1);
    for (std::size_t i = 0; i < lines.size() && row < digital_row; ++i) {
      paint.text(row++, column + 1, lines[i], role.measuring_other ? dim : warning);
    }
    return;
  }
  const std::vector<std::string> lines = trend.drawn(blocks);
  const int first_trend_row = row;
  for (const std::string& line : lines) {
    paint.text(row++, column + 1, line, plain);
  }
  // A trend of one row has no room for its range.
  if (const auto high = trend.highest(); high && lines.size() > 1) {
    paint.text(first_trend_row, column + 32, reading_text(*high), dim);
    paint.text(row - 1, column + 32, reading_text(*trend.lowest()), dim);
  }
}

// The order is the reverse of written binary: 5 gives "10100000".
std::string bits_text(unsigned value) {
  std::string bits;
  for (int bit = 0; bit < 8; ++bit) {
    bits += ((value >> bit) & 1U) != 0 ? '1' : '0';
  }
  return bits;
}

// The outputs and the inputs, bit 0 leftmost; a stuck input line shows its level as a warning,
// and the picked line is marked.
void draw_digital(Painter& paint, const SharedBench& state, const BoardTraits& board,
                  const ViewSelection& selection) {
  paint.text(digital_row, 1, " OUT", dim);
  paint.text(digital_row, 41, " IN", dim);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::uint16_t out = board.digital_outputs[i];
    const std::uint16_t in = board.digital_inputs[i];
    const int offset = static_cast<int>(i) * 17;
    paint.text(digital_row, 6 + offset,
               formatted("%u=%-3u ", unsigned{out}, unsigned{load(state.latches[out])}) +
                   bits_text(load(state.latches[out])));
    if (is_real(state)) {
      // What a real board's inputs read, only the program sees.
      paint.text(digital_row, 45 + offset, formatted("%u=?", unsigned{in}), dim);
      continue;
    }
    const unsigned value = read_input(state, in);
    paint.text(digital_row, 45 + offset, formatted("%u=%-3u ", unsigned{in}, value));
    const std::string bits = bits_text(value);
    for (int bit = 0; bit < 8; ++bit) {
      const int input = static_cast<int>(i);
      const bool chosen = selection.input_line == input * 8 + bit;
      const bool stuck = line_fault(state, board, input, bit) != LineFault::sound;
      paint.text(digital_row, 53 + offset + bit, bits.substr(static_cast<std::size_t>(bit), 1),
                 chosen  ? picked
                 : stuck ? warning
                         : plain);
    }
  }
}

void draw_asks(Painter& paint, const SharedBench& state, const std::optional<ProgramAsks>& asks,
               const BenchView& view) {
  int column = 1;
  const RoleReading& meter = meter_of(view, asks ? asks->meter : Meter::dvm);
  for (const PanelPiece& piece : asks_panel(state, asks, meter)) {
    constexpr std::uint8_t looks[] = {plain, dim, on_target, alarm};
    paint.text(asks_row, column, piece.text, looks[static_cast<std::size_t>(piece.look)]);
    column += static_cast<int>(piece.text.size());
  }
}

void draw_writes(Painter& paint, const SharedBench& state) {
  paint.text(select_row, writes_column, "WRITES", dim);
  constexpr std::uint64_t shown = 4;
  const std::uint64_t count = load(state.writes);
  const std::uint64_t first = count > shown ? count - shown : 0;
  int column = writes_column + 7;
  for (std::uint64_t n = first; n < count; ++n) {
    const PortWrite write = load(state.recent_writes[n % recent_write_count]);
    paint.text(select_row, column,
               formatted("%u%c%u", unsigned{write.port}, arrow_left, unsigned{write.value}));
    column += 8;
  }
}

// The verdict of the program's last loopback test, as the bench read it, until the next.
void draw_loopback(Painter& paint, const SharedBench& state) {
  const LoopbackVerdict verdict = loopback_verdict(state);
  const bool done = verdict.stage == LoopbackStage::done;
  paint.text(loopback_row, 2, loopback_text(verdict, screen_columns - 2),
             !done                       ? dim
             : verdict.failed_count == 0 ? reading
                                         : warning);
}

// The notice whole, however long, beside the records' line: it ends on its row and takes as
// many rows above it as it needs, up to the headings, for as long as it stands.
void draw_notice(Painter& paint, const std::string& notice, const RecordsLine& records) {
  const int records_width = records.text.empty() ? 0 : static_cast<int>(records.text.size()) + 2;
  const std::vector<std::string> lines =
      wrapped(notice, static_cast<std::size_t>(screen_columns - 2 - records_width));
  const int rows = std::min(static_cast<int>(lines.size()), notice_row - heading_row + 1);
  for (int i = 0; i < rows; ++i) {
    const int row = notice_row - rows + 1 + i;
    paint.fill(row, plain);
    paint.text(row, 2, lines[static_cast<std::size_t>(i)], note);
  }
  if (records_width > 0) {
    paint.text(notice_row, screen_columns + 1 - static_cast<int>(records.text.size()), records.text,
               records.warning ? warning : dim);
  }
}

// The serial number as it is typed, its end where the row has no room for all of it.
void draw_serial_field(Painter& paint, const std::string& typed) {
  constexpr std::string_view label = " SERIAL NUMBER: ";
  constexpr std::string_view keys = "  Enter records it, Esc leaves it";
  const std::size_t room = screen_columns - label.size() - keys.size() - 1;
  const std::string shown = typed.size() > room ? typed.substr(typed.size() - room) : typed;
  paint.fill(notice_row, plain);
  paint.text(notice_row, 1, label, bright);
  paint.text(notice_row, static_cast<int>(label.size()) + 1, shown + "_", picked);
  paint.text(notice_row, static_cast<int>(label.size() + room) + 2, keys, dim);
}

}  // namespace

MeterTrend& trend_of(BenchView& view, Meter meter) {
  return view.trends[meter == Meter::dam ? 1 : 0];
}

const MeterTrend& trend_of(const BenchView& view, Meter meter) {
  return view.trends[meter == Meter::dam ? 1 : 0];
}

const RoleReading& meter_of(const BenchView& view, Meter meter) {
  return view.meters[meter == Meter::dam ? 1 : 0];
}

void draw_bench_view(const SharedBench& state, const BenchView& view,
                     const std::optional<BenchHolder>& holder, Screen& screen) {
  const BoardTraits& board = traits_of(state.header.board);
  Painter paint;
  const std::optional<ProgramAsks> asks = program_asks(state);
  draw_title(paint, state, board, holder);
  draw_channels(paint, state, board, view.selection, asks);
  draw_lines(paint, state, jig_of(board.board));
  for (const Meter meter : {Meter::dvm, Meter::dam}) {
    draw_meter(paint, state, trend_of(view, meter), meter_of(view, meter), meter,
               meter_columns[meter == Meter::dam ? 1 : 0], view.blocks);
  }
  draw_digital(paint, state, board, view.selection);
  draw_asks(paint, state, asks, view);
  draw_writes(paint, state);
  // A real board's reads go to the board alone: no loopback test is seen there.
  if (!is_real(state)) {
    draw_loopback(paint, state);
  }
  if (view.serial_field) {
    draw_serial_field(paint, *view.serial_field);
  } else {
    draw_notice(paint, view.notice, view.records);
  }
  if (!view.ended) {
    paint.text(help_row, 1, follow_keys[view.selection.following ? 1 : 0],
               view.selection.following ? bright : dim);
    const std::string_view* lines = is_real(state) ? real_help_lines : help_lines;
    paint.text(help_row, 1 + static_cast<int>(follow_keys[0].size()), lines[0], dim);
    paint.text(help_row + 1, 1, lines[1], dim);
  }
  paint.show_on(screen);
}

}  // namespace trimbench

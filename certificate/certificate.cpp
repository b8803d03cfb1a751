/*
 * Lays a session record out as a PDF and writes it to a file. session_blocks turns the record into
 * a list of blocks, each with a measured height and a function that draws it, and flow_blocks then
 * gives them their pages and heights. Drawing starts only after that, so that every page's frame
 * can state the number of pages. One PdfPages serves both to measure and to draw.
 * write_certificate builds the whole PDF in memory before it opens the file, and reports a failure
 * of the file as a RecordsError.
 */
#include "certificate/certificate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "certificate/deviation_plot.h"
#include "certificate/page_flow.h"
#include "certificate/pdf_pages.h"
#include "certificate/session_plots.h"
#include "records/records_error.h"
#include "text/write_all.h"

namespace trimbench {

namespace {

constexpr double content_width = PdfPages::width - 2 * PdfPages::margin;
constexpr double header_height = 40;
constexpr double footer_room = 30;
constexpr double block_gap = 12;

// A piece of the certificate that stays on one page: its height, and how to draw it at a
// height of the page.
struct Block {
  double height;
  // Runs long after the function that made the block has returned, so it has to hold copies of
  // what it draws, never references to locals.
  std::function<void(PdfPages&, double)> draw;
  bool keep_with_next = false;  // a heading stays with what it heads
};

std::string with_unit(const Decimal& number, const std::string& unit) {
  return number.text() + " " + unit;
}

// A reading that was not taken shows as a dash, so the table keeps its column filled.
std::string reading_cell(const std::optional<Observation>& observation, const std::string& unit) {
  return observation ? with_unit(observation->reading, unit) : "\u2014";
}

// Whatever is not in tolerance gets the alarm colour, so an outcome of a further kind would stand
// out too.
Colour outcome_colour(Outcome outcome) {
  return outcome == Outcome::in_tolerance ? ink : alarm;
}

// The states' names in the order the session first has them.
std::vector<std::string> state_names(const SessionRecord& session) {
  std::vector<std::string> names;
  for (const StateResult& state : session.states) {
    if (std::find(names.begin(), names.end(), state.plan.state) == names.end()) {
      names.push_back(state.plan.state);
    }
  }
  return names;
}

// Changes a first letter from a to z only. A name that begins with a UTF-8 sequence, a digit or a
// brace stays as it is, since altering one byte of a longer character would spoil it.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

Block heading_block(PdfPages& pages, const std::string& text) {
  const TextStyle style{11, true};
  // The extra 4 leaves some air under the heading, on top of the gap between blocks.
  return {pages.text_height(content_width, text, style) + 4,
          [text, style](PdfPages& on, double y) {
            on.text(PdfPages::margin, y, content_width, text, style);
          },
          true};
}

Block paragraph_block(PdfPages& pages, const std::string& text, TextStyle style = {}) {
  return {pages.text_height(content_width, text, style), [text, style](PdfPages& on, double y) {
            on.text(PdfPages::margin, y, content_width, text, style);
          }};
}

Block table_block(PdfPages& pages, std::vector<double> shares, std::vector<std::string> headings,
                  std::vector<std::vector<TableCell>> rows) {
  // Measured with the same width, shares and rows that the drawing uses; if the two differed, the
  // table would run into the block below or leave a hole.
  const double height = table_height(pages, content_width, shares, headings, rows);
  return {height, [shares, headings, rows](PdfPages& on, double y) {
            draw_table(on, PdfPages::margin, y, content_width, shares, headings, rows);
          }};
}

Block plot_block(const Plot& plot) {
  return {plot_height, [plot](PdfPages& on, double y) {
            draw_plot(on, PdfPages::margin, y, content_width, plot);
          }};
}

// Two plots side by side.
Block plot_pair_block(const Plot& first, const std::optional<Plot>& second) {
  // Each half is the content width less one gap, halved, so the second plot ends at the right
  // margin. Without a second plot the first keeps its half and the right side stays empty.
  return {plot_height, [first, second](PdfPages& on, double y) {
            const double half = (content_width - block_gap) / 2;
            draw_plot(on, PdfPages::margin, y, half, first);
            if (second) {
              draw_plot(on, PdfPages::margin + half + block_gap, y, half, *second);
            }
          }};
}

// Builds the blocks in reading order: board, standards, result, a section per state and the sweep.
// It draws nothing; pages serves here to measure. The list is never empty, as the board's table
// always comes first, and certificate_pdf relies on that.
std::vector<Block> session_blocks(PdfPages& pages, const SessionRecord& session) {
  std::vector<Block> blocks;
  blocks.push_back(table_block(
      pages, {1, 3}, {"Board under test", ""},
      {
          {{"Board"}, {printable_line(session.board), ink, true}},
          {{"Serial number"}, {printable_line(session.serial), ink, true}},
          {{"Operator"}, {printable_line(session.operator_name)}},
          {{"Bench"}, {printable_line(session.bench)}},
          {{"Started"}, {utc_minute_text(session.started_at)}},
          {{"Ended"}, {session.ended_at ? utc_minute_text(*session.ended_at) : "not ended", ink}},
          {{"Session"}, {std::to_string(session.id) + " (" + session.key + ")"}},
      }));

  blocks.push_back(heading_block(pages, "Standards used"));
  std::vector<std::vector<TableCell>> meters;
  for (const MeterIdentity& meter : session.meters) {
    // Judged at the start of the session and not today, so that a certificate printed again later
    // carries the same marks.
    const bool passed = due_passed(meter, session.started_at);
    meters.push_back(
        {{printable_line(meter.role), ink, true},
         {printable_line(meter.maker)},
         {printable_line(meter.model)},
         {printable_line(meter.serial)},
         {printable_line(meter.firmware)},
         {meter.due ? date_text(*meter.due) + (passed ? " (passed)" : "") : "not given",
          passed ? alarm : ink, passed},
         {meter.uncertainty.empty() ? "not given" : printable_line(meter.uncertainty)}});
  }
  if (meters.empty()) {
    blocks.push_back(paragraph_block(pages, "No meter is recorded."));
  } else {
    blocks.push_back(table_block(
        pages, {0.7, 1.1, 1.1, 1, 0.9, 2.2, 1.6},
        {"Meter", "Maker", "Model", "Serial", "Firmware", "Calibration due", "Uncertainty"},
        meters));
  }

  blocks.push_back(heading_block(pages, "Decision rule and result"));
  blocks.push_back(paragraph_block(pages, printable_line(session.rule_text)));
  const OutcomeCounts left = as_left_counts(session);
  const OutcomeCounts found = as_found_counts(session);
  // As left, a state not done raises the alarm as much as one out of tolerance; as found, only the
  // states out of tolerance do.
  blocks.push_back(table_block(
      pages, {1, 3}, {"Result", ""},
      {{{"As left"}, {left.text(), left.out_of_tolerance + left.not_done > 0 ? alarm : ink, true}},
       {{"As found"}, {found.text(), found.out_of_tolerance > 0 ? alarm : ink}},
       {{"States"}, {std::to_string(left.states)}}}));

  // One section per state name, holding that state's channels in the session's order. The plan's
  // own name selects the rows; the printable, capitalised form serves the heading alone.
  for (const std::string& name : state_names(session)) {
    blocks.push_back(heading_block(pages, capitalised(printable_line(name))));
    std::vector<std::vector<TableCell>> rows;
    for (const StateResult& state : session.states) {
      if (state.plan.state != name) {
        continue;
      }
      const std::string& unit = state.plan.unit;
      rows.push_back(
          {{std::to_string(state.plan.channel)},
           {with_unit(state.plan.target, unit)},
           {"\u00b1 " + with_unit(state.tolerance, unit)},
           {reading_cell(state.as_found, unit), outcome_colour(state.as_found_outcome())},
           {reading_cell(state.as_left, unit)},
           {std::string(outcome_text(state.outcome())), outcome_colour(state.outcome()),
            state.outcome() != Outcome::in_tolerance}});
    }
    blocks.push_back(
        table_block(pages, {0.8, 1.3, 1.3, 1.3, 1.3, 1.5},
                    {"Channel", "Target", "Tolerance", "As found", "As left", "Outcome"}, rows));
    blocks.push_back(plot_block(state_plot(session, name)));
  }

  if (!session.sweep.empty()) {
    blocks.push_back(heading_block(pages, "Voltage sweep"));
    blocks.push_back(paragraph_block(
        pages, "Each channel's reading less the ideal line's value at each code written.",
        {9, false, grey}));
    const std::vector<Plot> plots = sweep_plots(session);
    // Steps by two: three plots give the rows 0 with 1, and 2 alone.
    for (std::size_t i = 0; i < plots.size(); i += 2) {
      blocks.push_back(plot_pair_block(
          plots[i], i + 1 < plots.size() ? std::optional<Plot>(plots[i + 1]) : std::nullopt));
    }
  }
  return blocks;
}

// Draws what repeats on every page. It lies outside the range from top to bottom that
// certificate_pdf gives the blocks, so a change of these heights has to be matched there.
void draw_page_frame(PdfPages& pages, const SessionRecord& session, int page, int pages_count,
                     const std::optional<std::string>& incomplete) {
  const double left = PdfPages::margin;
  pages.text(left, 28, content_width, "Calibration certificate", {15, true});
  pages.text(left, 32, content_width,
             printable_line(session.board) + " \u00b7 " + printable_line(session.serial),
             {9, false, grey, Align::right});
  pages.line(left, 28 + header_height - 10, left + content_width, 28 + header_height - 10, ink,
             0.8);
  if (incomplete) {
    pages.text(left, 28 + header_height - 4, content_width, *incomplete,
               {10, true, alarm, Align::centre});
  }
  pages.text(left, PdfPages::height - footer_room, content_width,
             "Session " + std::to_string(session.id) + " \u00b7 page " + std::to_string(page) +
                 " of " + std::to_string(pages_count),
             {7, false, grey, Align::right});
}

}  // namespace

std::string certificate_pdf(const SessionRecord& session) {
  PdfPages pages;
  const std::vector<Block> blocks = session_blocks(pages, session);
  std::optional<std::string> incomplete;
  if (!session.complete()) {
    const int missing = as_left_counts(session).not_done;
    incomplete = "INCOMPLETE: " + std::to_string(missing) +
                 (missing == 1 ? " state has" : " states have") + " no as-left reading";
  }
  // The header takes 28 + 40 = 68. The incomplete notice is drawn at 64, so the blocks then start
  // at 86, and without it at 72.
  const double top = 28 + header_height + (incomplete ? 18 : 4);
  const double bottom = PdfPages::height - footer_room - 10;
  std::vector<FlowBlock> sizes;
  for (const Block& block : blocks) {
    sizes.push_back({block.height, block.keep_with_next});
  }
  const std::vector<BlockPlace> places = flow_blocks(sizes, top, bottom, block_gap);
  // Pages count from 1, so the page of the last block is also the number of pages.
  const int pages_count = places.back().page;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // A new page starts where a block's page differs from the one before. The first block needs no
    // next_page, as the document already has a page to draw on, but it does need the frame.
    if (i == 0 || places[i].page != places[i - 1].page) {
      if (i > 0) {
        pages.next_page();
      }
      draw_page_frame(pages, session, places[i].page, pages_count, incomplete);
    }
    blocks[i].draw(pages, places[i].y);
  }
  return pages.finish();
}

void write_certificate(const SessionRecord& session, const std::string& path) {
  // Made before the file is opened, since opening truncates it: if the PDF cannot be built, a
  // certificate already at the path is left alone.
  const std::string pdf = certificate_pdf(session);
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    throw RecordsError("cannot write the certificate " + path + ": " + std::strerror(errno));
  }
  int error = write_all(file, pdf);
  // Closing can report a write that failed late, so its result counts too; an earlier error is
  // kept, being the cause.
  if (::close(file) != 0 && error == 0) {
    error = errno;
  }
  // The error was saved in a variable because the unlink may set errno anew. Removing the file
  // keeps a truncated PDF from being taken for a certificate.
  if (error != 0) {
    ::unlink(path.c_str());
    throw RecordsError("cannot write the certificate " + path + ": " + std::strerror(error));
  }
}

}  // namespace trimbench

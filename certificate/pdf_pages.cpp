/*
 * Draws text, lines and tables through cairo and Pango into a PDF held in memory. The constructor
 * opens a surface whose output goes through append into bytes_; drawing calls then share one cairo
 * context, and finish closes the surface and hands the bytes over. Text is laid out by one helper
 * for both measuring and drawing, so text_height foretells what text will take up. Tables rest on
 * the same idea: lay_table either measures or draws by the same steps.
 */
#include "certificate/pdf_pages.h"

#include <cairo-pdf.h>

#include <new>
#include <numeric>

#include "records/records_error.h"

namespace trimbench {

namespace {

constexpr double cell_padding = 3;

// Called from within cairo, which no exception may cross: memory that runs out is told as
// cairo's own status, which finish() reads.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) noexcept {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Turns a cairo status into an exception; cairo keeps the first error in the object, so one check
// after many calls is enough.
void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw RecordsError(std::string("cannot draw the certificate: ") +
                       cairo_status_to_string(status));
  }
}

// Shares are relative and need not add up to 1: a width of 100 with shares 1 and 3 gives 25 and
// 75. Their sum must not be zero.
std::vector<double> column_widths(double width, const std::vector<double>& shares) {
  const double total = std::accumulate(shares.begin(), shares.end(), 0.0);
  std::vector<double> widths;
  for (const double share : shares) {
    widths.push_back(width * share / total);
  }
  return widths;
}

// The rows' heights and, when drawing, the rows themselves.
double lay_table(PdfPages& pages, double x, double y, double width,
                 const std::vector<double>& shares, const std::vector<std::string>& headings,
                 const std::vector<std::vector<TableCell>>& rows, bool draw) {
  const std::vector<double> widths = column_widths(width, shares);
  double top = y;
  // Lays one row at `top` and moves `top` below it. Cells beyond the last column are dropped, and
  // a short row leaves its last columns blank.
  const auto lay_row = [&](const std::vector<TableCell>& cells, bool heading) {
    double row_height = 0;
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
      const TextStyle style{heading ? 8.0 : 9.0, heading || cells[i].bold,
                            heading ? grey : cells[i].colour, Align::left};
      // The tallest cell sets the height of the whole row, so all cells are measured before any is
      // drawn.
      row_height = std::max(row_height,
                            pages.text_height(widths[i] - 2 * cell_padding, cells[i].text, style));
    }
    // Padding counts above and below the text, so even a row without cells is 6 high.
    row_height += 2 * cell_padding;
    if (draw) {
      double left = x;
      for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
        // Must match the style measured above, or the text could wrap otherwise than the row's
        // height allows.
        const TextStyle style{heading ? 8.0 : 9.0, heading || cells[i].bold,
                              heading ? grey : cells[i].colour, Align::left};
        pages.text(left + cell_padding, top + cell_padding, widths[i] - 2 * cell_padding,
                   cells[i].text, style);
        left += widths[i];
      }
      // The rule lies on the row's bottom edge, which is also the top of the next row.
      pages.line(x, top + row_height, x + width, top + row_height, heading ? ink : grey,
                 heading ? 0.8 : 0.3);
    }
    top += row_height;
  };
  std::vector<TableCell> heading_cells;
  for (const std::string& heading : headings) {
    heading_cells.push_back({heading});
  }
  lay_row(heading_cells, true);
  // No page is turned here: the whole table goes on the current page, so a caller has to make sure
  // beforehand that it fits.
  for (const auto& row : rows) {
    lay_row(row, false);
  }
  return top - y;
}

}  // namespace

PdfPages::PdfPages()
    : surface_(cairo_pdf_surface_create_for_stream(append, &bytes_, width, height)),
      cairo_(cairo_create(surface_.get())) {
  // A context made on a failed surface takes over the surface's error, so this one check covers
  // both.
  check(cairo_status(cairo_.get()));
  cairo_pdf_surface_set_metadata(surface_.get(), CAIRO_PDF_METADATA_CREATOR, "trimbench");
}

// Builds the wrapped paragraph that text_height measures and text draws. It draws nothing itself.
PdfPages::Layout PdfPages::layout(double box_width, std::string_view text, const TextStyle& style) {
  Layout layout(pango_cairo_create_layout(cairo_.get()));
  const std::unique_ptr<PangoFontDescription, void (*)(PangoFontDescription*)> font(
      pango_font_description_from_string("DejaVu Sans"), pango_font_description_free);
  // An absolute size is in the surface's own units, here points, and is not scaled by a font
  // resolution.
  pango_font_description_set_absolute_size(font.get(), style.size * PANGO_SCALE);
  pango_font_description_set_weight(font.get(),
                                    style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), font.get());
  // Pango counts in units of 1 / PANGO_SCALE, so widths are multiplied on the way in and heights
  // divided on the way out.
  pango_layout_set_width(layout.get(), static_cast<int>(box_width * PANGO_SCALE));
  // Breaks between words, and inside a word only when it is too long for a line.
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(layout.get(), style.align == Align::left    ? PANGO_ALIGN_LEFT
                                           : style.align == Align::right ? PANGO_ALIGN_RIGHT
                                                                         : PANGO_ALIGN_CENTER);
  // The length is passed along because a string_view need not end in a null.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

double PdfPages::text_height(double box_width, std::string_view text, const TextStyle& style) {
  int layout_width = 0;
  int layout_height = 0;
  pango_layout_get_size(layout(box_width, text, style).get(), &layout_width, &layout_height);
  return static_cast<double>(layout_height) / PANGO_SCALE;
}

// (x, y) is the top left of the box, not the baseline. The colour and the current point stay
// changed in the shared context, so a caller that draws with cairo directly has to set its own.
double PdfPages::text(double x, double y, double box_width, std::string_view text,
                      const TextStyle& style) {
  const Layout laid = layout(box_width, text, style);
  cairo_set_source_rgb(cairo_.get(), style.colour.red, style.colour.green, style.colour.blue);
  cairo_move_to(cairo_.get(), x, y);
  pango_cairo_show_layout(cairo_.get(), laid.get());
  int layout_width = 0;
  int layout_height = 0;
  pango_layout_get_size(laid.get(), &layout_width, &layout_height);
  return static_cast<double>(layout_height) / PANGO_SCALE;
}

// Leaves its colour and width set in the context, for later strokes to inherit.
void PdfPages::line(double x0, double y0, double x1, double y1, Colour colour, double line_width) {
  cairo_set_source_rgb(cairo_.get(), colour.red, colour.green, colour.blue);
  cairo_set_line_width(cairo_.get(), line_width);
  cairo_move_to(cairo_.get(), x0, y0);
  cairo_line_to(cairo_.get(), x1, y1);
  cairo_stroke(cairo_.get());
}

void PdfPages::next_page() {
  cairo_show_page(cairo_.get());
}

std::string PdfPages::finish() {
  // Finishing writes out what cairo still holds, through append, so the status is read only
  // afterwards and the bytes are taken last.
  cairo_surface_finish(surface_.get());
  check(cairo_surface_status(surface_.get()));
  // Moves the document out, so finish() is to be called once, after all drawing.
  return std::move(bytes_);
}

double table_height(PdfPages& pages, double width, const std::vector<double>& shares,
                    const std::vector<std::string>& headings,
                    const std::vector<std::vector<TableCell>>& rows) {
  // The position does not affect the height, so the origin will do.
  return lay_table(pages, 0, 0, width, shares, headings, rows, false);
}

double draw_table(PdfPages& pages, double x, double y, double width,
                  const std::vector<double>& shares, const std::vector<std::string>& headings,
                  const std::vector<std::vector<TableCell>>& rows) {
  return lay_table(pages, x, y, width, shares, headings, rows, true);
}

}  // namespace trimbench

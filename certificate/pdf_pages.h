#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trimbench {

// Text and tables laid out on A4 pages of a PDF made in memory, in points from the page's top
// left. What is written is only ever plain text, never Pango markup, whatever it holds.
struct Colour {
  double red, green, blue;
  friend bool operator==(const Colour&, const Colour&) = default;
};
inline constexpr Colour ink{0.1, 0.1, 0.1};
inline constexpr Colour grey{0.45, 0.45, 0.45};
inline constexpr Colour alarm{0.75, 0.05, 0.05};
inline constexpr Colour found_colour{0.85, 0.45, 0.0};
inline constexpr Colour left_colour{0.05, 0.35, 0.7};

enum class Align { left, right, centre };

struct TextStyle {
  double size = 9;
  bool bold = false;
  Colour colour = ink;
  Align align = Align::left;
};

class PdfPages {
 public:
  static constexpr double width = 595.276;  // A4, in points
  static constexpr double height = 841.89;
  static constexpr double margin = 48;

  PdfPages();
  // The surface writes into bytes_: the pages stay where they were made.
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  cairo_t* cairo() { return cairo_.get(); }
  // Lays out text in a box `box_width` wide at (x, y); returns the height it takes.
  double text(double x, double y, double box_width, std::string_view text, const TextStyle& style);
  double text_height(double box_width, std::string_view text, const TextStyle& style);
  void line(double x0, double y0, double x1, double y1, Colour colour, double line_width);
  void next_page();
  // The whole PDF; no drawing after it.
  std::string finish();

 private:
  struct Unref {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
  };
  using Layout = std::unique_ptr<PangoLayout, Unref>;
  Layout layout(double box_width, std::string_view text, const TextStyle& style);

  std::string bytes_;
  std::unique_ptr<cairo_surface_t, Unref> surface_;
  std::unique_ptr<cairo_t, Unref> cairo_;
};

// A table: a row of headings, then rows of cells, each column a share of the width.
struct TableCell {
  std::string text;
  Colour colour = ink;
  bool bold = false;
};
double table_height(PdfPages& pages, double width, const std::vector<double>& shares,
                    const std::vector<std::string>& headings,
                    const std::vector<std::vector<TableCell>>& rows);
double draw_table(PdfPages& pages, double x, double y, double width,
                  const std::vector<double>& shares, const std::vector<std::string>& headings,
                  const std::vector<std::vector<TableCell>>& rows);

}  // namespace trimbench

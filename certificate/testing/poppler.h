#pragma once

#include <string>
#include <vector>

#include "certificate/pdf_pages.h"

namespace trimbench::testing {

// A certificate as poppler's own programs read it, for tests: what a reader of the PDF sees.

// The text of each page as pdftotext lays it out.
std::vector<std::string> pdf_page_texts(const std::string& pdf_path);

// A run of text as pdftohtml finds it, page after page: its characters, weight and colour, and
// where it lies, in pdftohtml's whole pixels of two thirds of a point.
struct PdfText {
  std::string text;
  bool bold;
  Colour colour;
  int page, top, left, size;
};
std::vector<PdfText> pdf_texts(const std::string& pdf_path);
// One line a text: "page top left size [bold] text".
std::string layout_lines(const std::vector<PdfText>& texts);

// A part of a page as pdftoppm draws it, in colours of 0 to 1.
class PageRendering {
 public:
  // The region from (x, y), `width` by `height`, in points, at `scale` pixels a point.
  PageRendering(const std::string& pdf_path, int page, double x, double y, double width,
                double height, int scale);
  // The colour of the pixel at a place of the page, in points.
  Colour at(double x, double y) const;

 private:
  double x_, y_;
  int scale_;
  int width_ = 0, height_ = 0;
  std::string pixels_;  // rows of red, green, blue bytes
};

// Whether two colours are the same to within what antialiasing blends into a pixel.
bool near(const Colour& a, const Colour& b, double within = 0.12);

}  // namespace trimbench::testing

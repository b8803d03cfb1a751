/*
 * Runs poppler's command line programs on a PDF and turns their output into values that tests can
 * compare. Text is captured from a program's standard output, then split into pages or matched
 * line by line. A picture goes through a temporary file instead, is read whole when the rendering
 * is constructed, and is only indexed afterwards. The paths of the programs come from macros set
 * outside this code.
 */
#include "certificate/testing/poppler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "ports/testing/temp_dir.h"

namespace trimbench::testing {

namespace {

// Single quotes keep the shell that popen starts from splitting a path at its spaces or expanding
// a $ in it.
std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

// The exit status is dropped when the pipe closes, so a command that fails gives just what it
// printed, and callers have to judge by that. Only a pipe that cannot be opened throws here.
std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    throw std::runtime_error("cannot run " + command);
  }
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    output.append(buffer, got);
  }
  return output;
}

// The ampersand comes last so that nothing is unescaped twice: "&amp;lt;" must end as "&lt;", not
// as "<".
std::string unescaped_xml(std::string text) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&apos;", "'"},
                                                          {"&#39;", "'"},   {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    text = std::regex_replace(text, std::regex(entity), character);
  }
  return text;
}

Colour colour_of(const std::string& hex) {
  const auto channel = [&](std::size_t at) {
    return std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
  };
  return {channel(1), channel(3), channel(5)};
}

}  // namespace

std::vector<std::string> pdf_page_texts(const std::string& pdf_path) {
  // The lone dash sends the text to standard output, and error messages are merged into it, so a
  // failed run shows up as page text in a test's output.
  const std::string text =
      output_of(std::string(PDFTOTEXT_PATH) + " -layout " + quoted(pdf_path) + " - 2>&1");
  std::vector<std::string> pages;
  std::stringstream split(text);
  std::string page;
  // A form feed ends each page. Pages with no text at all are left out, so an index into the
  // result can be lower than the page's place in the PDF.
  while (std::getline(split, page, '\f')) {
    if (!page.empty()) {
      pages.push_back(page);
    }
  }
  return pages;
}

std::vector<PdfText> pdf_texts(const std::string& pdf_path) {
  const std::string xml =
      output_of(std::string(PDFTOHTML_PATH) + " -xml -i -q -stdout " + quoted(pdf_path));
  // The delimiter "re" is needed because the pattern itself holds a parenthesis followed by a
  // quote, which would end a plain raw string.
  const std::regex page_line(R"re(<page number="(\d+)")re");
  const std::regex font_line(
      R"re(<fontspec id="(\d+)" size="(\d+)"[^>]* color="(#[0-9a-fA-F]{6})")re");
  const std::regex text_line(
      R"re(<text top="(-?\d+)" left="(-?\d+)"[^>]*font="(\d+)"[^>]*>(.*)</text>)re");
  struct Font {
    int size;
    Colour colour;
  };
  std::vector<Font> fonts;
  std::vector<PdfText> texts;
  int page = 0;
  std::stringstream lines(xml);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, page_line)) {
      page = std::stoi(match[1]);
    } else if (std::regex_search(line, match, font_line)) {
      const std::size_t id = std::stoul(match[1]);
      // Ids may skip or come out of order: the list grows to hold the id but never shrinks, and
      // the gaps get size 0 and ink.
      fonts.resize(std::max(fonts.size(), id + 1), {0, ink});
      fonts[id] = {std::stoi(match[2]), colour_of(match[3])};
    } else if (std::regex_search(line, match, text_line)) {
      std::string body = match[4];
      // Looked up before the tags are stripped; a run that is bold only in part counts as bold.
      const bool bold = body.find("<b>") != std::string::npos;
      // Tags go before entities are unescaped, or a literal "&lt;b&gt;" in the text would become a
      // tag and vanish.
      body = std::regex_replace(body, std::regex("</?[a-z]+>"), "");
      const std::size_t id = std::stoul(match[3]);
      const Font font = id < fonts.size() ? fonts[id] : Font{0, ink};
      texts.push_back({unescaped_xml(body), bold, font.colour, page, std::stoi(match[1]),
                       std::stoi(match[2]), font.size});
    }
  }
  return texts;
}

std::string layout_lines(const std::vector<PdfText>& texts) {
  std::string lines;
  for (const PdfText& text : texts) {
    lines += std::to_string(text.page) + " " + std::to_string(text.top) + " " +
             std::to_string(text.left) + " " + std::to_string(text.size) +
             (text.bold ? " bold " : " ") + text.text + "\n";
  }
  return lines;
}

PageRendering::PageRendering(const std::string& pdf_path, int page, double x, double y,
                             double width, double height, int scale)
    : x_(x), y_(y), scale_(scale) {
  TempDir folder;
  const std::string root = folder.file("page");
  // A point is 1/72 inch, so 72 * scale dots an inch gives scale pixels a point: 10.5 points at
  // scale 4 is pixel 42.
  const auto pixels = [&](double points) { return std::to_string(std::lround(points * scale)); };
  output_of(std::string(PDFTOPPM_PATH) + " -r " + std::to_string(72 * scale) + " -f " +
            std::to_string(page) + " -l " + std::to_string(page) + " -x " + pixels(x) + " -y " +
            pixels(y) + " -W " + pixels(width) + " -H " + pixels(height) + " -singlefile " +
            quoted(pdf_path) + " " + quoted(root));
  // With -singlefile, pdftoppm adds only ".ppm" to the root, without a page number.
  const std::string ppm = file_text(root + ".ppm");
  std::istringstream header(ppm);
  std::string magic;
  int most = 0;
  header >> magic >> width_ >> height_ >> most;
  if (magic != "P6" || most != 255 || width_ <= 0 || height_ <= 0) {
    throw std::runtime_error("pdftoppm drew no picture of " + pdf_path);
  }
  // One whitespace byte parts the header from the pixels. Exactly one is skipped, since a pixel
  // byte may itself look like whitespace.
  pixels_ = ppm.substr(static_cast<std::size_t>(header.tellg()) + 1);
  // Three bytes a pixel; at() relies on this size when it indexes without a check of its own.
  if (pixels_.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3) {
    throw std::runtime_error("pdftoppm drew a picture of the wrong size");
  }
}

Colour PageRendering::at(double x, double y) const {
  // floor, not a plain cast, which would round -0.25 to column 0 and accept a place just left of
  // the region.
  const auto column = static_cast<int>(std::floor((x - x_) * scale_));
  const auto row = static_cast<int>(std::floor((y - y_) * scale_));
  if (column < 0 || row < 0 || column >= width_ || row >= height_) {
    throw std::out_of_range("a place outside the picture");
  }
  const std::size_t at = (static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(column)) *
                         3;
  const auto channel = [&](std::size_t k) {
    // char may be signed, and then a full 255 would read as -1.
    return static_cast<unsigned char>(pixels_[at + k]) / 255.0;
  };
  return {channel(0), channel(1), channel(2)};
}

// Each channel must be within the limit by itself: ink and grey differ by 0.35 in each, well
// beyond the default.
bool near(const Colour& a, const Colour& b, double within) {
  return std::abs(a.red - b.red) <= within && std::abs(a.green - b.green) <= within &&
         std::abs(a.blue - b.blue) <= within;
}

}  // namespace trimbench::testing

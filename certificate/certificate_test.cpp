/*
 * Writes certificates from sample sessions and reads them back with the helpers of poppler.h: as
 * plain text for the numbers and wording, as placed texts for weight, colour and layout, and as a
 * rendered picture for the header's rule. The sessions pass through a RecordStore first, so the
 * certificate is made from what the store gives back. The last tests turn to the file itself: its
 * permissions, its removal after a failed write, and a descriptor of 0.
 */
#include "certificate/certificate.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <tuple>

#include "certificate/testing/poppler.h"
#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/records_error.h"
#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

// Records the sample session in a store of its own and returns it as read back. Without
// every_state, channel 1's current loop stays without readings, which makes the session
// incomplete. The store is declared after the folder, so it is closed before the folder goes.
SessionRecord recorded(const SessionStart& start, bool every_state) {
  testing::TempDir folder;
  RecordStore store = RecordStore::open(folder.file("records.sqlite"));
  const SessionId id = store.begin_session(start, "0123456789abcdef");
  std::vector<testing::SampleChange> changes = testing::sample_changes();
  if (every_state) {
    const Milliseconds t = testing::sample_time;
    changes.push_back({1, "current loop", {{40001, 4}, t + 26000, 3}, {{40000, 4}, t + 27000, 2}});
  }
  for (const testing::SampleChange& change : changes) {
    store.record_as_found(id, change.channel, change.state, change.found);
    store.record_as_left(id, change.channel, change.state, change.left);
  }
  store.record_sweep(id, testing::sample_sweep());
  // An hour in milliseconds after the sample's time, hence the 14:05 start and the 15:05 end that
  // the certificate shows.
  store.end_session(id, testing::sample_time + 3'600'000);
  return *store.session(id);
}

// The words of the text, each run of white space as one space.
std::string flowing(const std::string& text) {
  // Table columns and wrapped lines come out of the PDF with varying spaces and line breaks;
  // folding them lets a test look for a label and its value as one plain string.
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class CertificateTest : public ::testing::Test {
 protected:
  testing::TempDir folder;
  std::string path = folder.file("certificate.pdf");
};

TEST_F(CertificateTest, EveryNumberOfTheTablesIsTheRecords) {
  const SessionRecord session = recorded(testing::sample_start(), true);
  write_certificate(session, path);
  // KEEP_CERTIFICATE=FILE keeps a copy to look at, as the folder is the fixture's own and
  // temporary.
  if (const char* keep = std::getenv("KEEP_CERTIFICATE")) {
    std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::string all;
  for (const std::string& page : testing::pdf_page_texts(path)) {
    all += page;
  }
  for (const StateResult& state : session.states) {
    SCOPED_TRACE(state.plan.state + " " + std::to_string(state.plan.channel));
    const std::string& unit = state.plan.unit;
    // One whole line of the table, from line break to line break with the columns in order, so
    // that a right number in the wrong column or row does not pass. The readings are taken without
    // a check for their presence, which holds because every state was recorded.
    const std::regex row("\\n *" + std::to_string(state.plan.channel) + " +" +
                         escaped(state.plan.target.text() + " " + unit) + " +\u00b1 " +
                         escaped(state.tolerance.text() + " " + unit) + " +" +
                         escaped(state.as_found->reading.text() + " " + unit) + " +" +
                         escaped(state.as_left->reading.text() + " " + unit) + " +" +
                         std::string(outcome_text(state.outcome())) + " *\\n");
    EXPECT_TRUE(std::regex_search(all, row)) << all;
  }
  const std::string words = flowing(all);
  // The due dates are judged against the session's start on 2026-01-31: the DAM's, 2026-01-15, has
  // passed, and the DVM's, 2026-06-30, has not, which the last check of this test confirms from
  // the other side.
  for (const std::string expected : {"Calibration certificate",
                                     "Board M-517",
                                     "Serial number 517-0042",
                                     "Operator ann",
                                     "Bench bench-1",
                                     "Started 2026-01-31 14:05 UTC",
                                     "Ended 2026-01-31 15:05 UTC",
                                     "DAM simulated DAM sim-2 1.0 2026-01-15 (passed) not given",
                                     "DVM simulated DVM sim-1 1.0 2026-06-30 0.002 % + 1 digit",
                                     "As left 1 out of tolerance",
                                     "As found 4 out of tolerance",
                                     "Unipolar voltage",
                                     "Bipolar voltage",
                                     "Current loop",
                                     "Deviation from target: current loop",
                                     "deviation, in 0.0001 V",
                                     "channel",
                                     "Voltage sweep",
                                     "Channel 0",
                                     "deviation, in mV",
                                     "ideal, in V"}) {
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  }
  // The rule's text is folded too, since the paragraph may wrap anywhere on the page.
  EXPECT_NE(words.find(flowing(DecisionRule{2}.text())), std::string::npos) << words;
  EXPECT_EQ(words.find("INCOMPLETE"), std::string::npos);
  EXPECT_EQ(words.find("2026-06-30 (passed)"), std::string::npos);
}

// Weight and colour as pdftohtml finds them in the PDF.
TEST_F(CertificateTest, MarksWhatIsOutOfToleranceOrPastItsDueInRed) {
  write_certificate(recorded(testing::sample_start(), true), path);
  const std::vector<testing::PdfText> texts = testing::pdf_texts(path);
  struct Case {
    const char* text;
    bool bold;
    Colour colour;
  };
  const Case cases[] = {
      {"M-517", true, ink},
      {"M-517 \u00b7 517-0042", false, grey},
      {"ann", false, ink},
      {"DAM", true, ink},
      {"simulated", false, ink},
      {"2026-01-15 (passed)", true, alarm},
      {"2026-06-30", false, ink},
      {"1 out of tolerance", true, alarm},
      {"4 out of tolerance", false, alarm},
      {"4.9951 V", false, alarm},
      {"4.9988 V", false, ink},
      {"in tolerance", false, ink},
      {"out of tolerance", true, alarm},
  };
  // Takes the first text that equals the case exactly, so "out of tolerance" finds a cell of the
  // outcome column and not the count "1 out of tolerance" in the result table. A text that occurs
  // several times is checked at its first place only.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.text);
    const auto found = std::find_if(texts.begin(), texts.end(), [&](const testing::PdfText& text) {
      return text.text == each.text;
    });
    ASSERT_NE(found, texts.end());
    EXPECT_EQ(found->bold, each.bold);
    EXPECT_TRUE(testing::near(found->colour, each.colour, 0.02));
  }
}

// Where each text lies and how large, as approved by looking at the pages; any change to the
// look shows here. KEEP_LAYOUT=FILE writes the layout found, to look at and approve.
TEST_F(CertificateTest, LaysTheSampleOutAsApproved) {
  write_certificate(recorded(testing::sample_start(), true), path);
  const std::string layout = testing::layout_lines(testing::pdf_texts(path));
  // Saved before the comparison, so that a run that fails still leaves the new layout to approve.
  if (const char* keep = std::getenv("KEEP_LAYOUT")) {
    std::ofstream(keep) << layout;
  }
  EXPECT_EQ(layout, testing::file_text(SAMPLE_LAYOUT_PATH));
}

// Two sweep plots a row, the odd one out on the left under them, each channel once.
TEST_F(CertificateTest, SetsTheSweepsPlotsTwoARow) {
  SessionRecord session = recorded(testing::sample_start(), true);
  // Copies the sample's sweep to channels 1 and 2, in the record in memory only. With channel 0
  // that makes three plots, the smallest number that fills one row and leaves an odd one.
  for (int channel = 1; channel < 3; ++channel) {
    for (SweepReading reading : testing::sample_sweep()) {
      reading.channel = channel;
      session.sweep.push_back(reading);
    }
  }
  write_certificate(session, path);
  std::vector<testing::PdfText> titles;
  for (const testing::PdfText& text : testing::pdf_texts(path)) {
    // "Channel " has eight characters, so a size of nine lets through the plot titles with a
    // one-digit channel and leaves out longer texts with the same beginning.
    if (text.text.starts_with("Channel ") && text.text.size() == 9) {
      titles.push_back(text);
    }
  }
  ASSERT_EQ(titles.size(), 3u);
  // Reading order: by page, then from the top, then from the left. The titles are sorted by it
  // because the order in which texts are listed need not be the order on the page.
  const auto place = [](const testing::PdfText& text) {
    return std::tuple(text.page, text.top, text.left);
  };
  std::sort(titles.begin(), titles.end(),
            [&](const auto& a, const auto& b) { return place(a) < place(b); });
  EXPECT_EQ(titles[0].text, "Channel 0");
  EXPECT_EQ(titles[1].text, "Channel 1");
  EXPECT_EQ(titles[2].text, "Channel 2");
  // The first two share a row; the third is back at the left edge, and its place in the sorted
  // order puts it below them or on a later page.
  EXPECT_EQ(std::tuple(titles[1].page, titles[1].top), std::tuple(titles[0].page, titles[0].top));
  EXPECT_GT(titles[1].left, titles[0].left);
  EXPECT_EQ(titles[2].left, titles[0].left);
}

TEST_F(CertificateTest, ASessionWithoutAnAsLeftIsIncompleteOnEveryPage) {
  SessionStart start = testing::sample_start();
  // Enough states to need more than one page.
  for (int channel = 2; channel < 8; ++channel) {
    // Six states planned for channels 2 to 7 and never recorded. With the current loop that
    // recorded leaves out, 6 + 1 = 7 states lack a reading, the number in the notice.
    start.states.push_back({channel, "unipolar voltage", {49988, 4}, "V"});
  }
  write_certificate(recorded(start, false), path);
  const std::vector<std::string> pages = testing::pdf_page_texts(path);
  ASSERT_GT(pages.size(), 1u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_NE(pages[i].find("INCOMPLETE: 7 states have no as-left reading"), std::string::npos)
        << pages[i];
    EXPECT_NE(
        pages[i].find("page " + std::to_string(i + 1) + " of " + std::to_string(pages.size())),
        std::string::npos);
  }
  EXPECT_NE(flowing(pages[0]).find("As left incomplete, 1 out of tolerance"), std::string::npos);
  bool marked = false;
  // The notice's weight and colour are checked wherever it occurs; the flag makes the test fail if
  // the loop met none, as it would otherwise pass without checking anything.
  for (const testing::PdfText& text : testing::pdf_texts(path)) {
    if (text.text.starts_with("INCOMPLETE")) {
      marked = true;
      EXPECT_TRUE(text.bold);
      EXPECT_TRUE(testing::near(text.colour, alarm, 0.02));
    }
  }
  EXPECT_TRUE(marked);
  // The plain sample lacks just the current loop, which brings out the singular wording.
  write_certificate(recorded(testing::sample_start(), false), path);
  EXPECT_NE(testing::pdf_page_texts(path)[0].find("INCOMPLETE: 1 state has no as-left reading"),
            std::string::npos);
}

TEST_F(CertificateTest, PrintsAnyTextAsItIsAndRendersAsAPicture) {
  // Markup characters, quotes and a line break in one serial number: the markup has to appear as
  // typed, and the line break as a backslash and an n, so that the value stays on one line.
  const std::string serial = "<b>5&17</b> \"x\"\n2";
  SessionStart start = testing::sample_start(serial);
  start.operator_name = "Zo\u00eb O'Neil";
  // A state's name heads its table with a capital, where it has one.
  for (const char* name : {"amplifier gain", "zero offset", "\u00e9cart", "{brace}"}) {
    start.states.push_back({0, name, {0, 4}, "V"});
  }
  write_certificate(recorded(start, true), path);
  const std::vector<std::string> pages = testing::pdf_page_texts(path);
  const std::string words = flowing(pages[0]);
  EXPECT_NE(words.find("Serial number <b>5&17</b> \"x\"\\n2"), std::string::npos) << words;
  EXPECT_NE(words.find("Operator Zo\u00eb O'Neil"), std::string::npos) << words;
  std::string all;
  for (const std::string& each : pages) {
    all += each;
  }
  // The line breaks around each name require it to stand alone on its line, as a heading does.
  for (const char* heading :
       {"\nAmplifier gain\n", "\nZero offset\n", "\n\u00e9cart\n", "\n{brace}\n"}) {
    EXPECT_NE(all.find(heading), std::string::npos) << heading;
  }

  // The header's rule, drawn across the page under the title.
  const testing::PageRendering page(path, 1, 0, 0, PdfPages::width, 100, 2);
  // The rule lies at 28 + 40 - 10 = 58 and is 0.8 thick, so 58.2 falls on it. At 62 the page is
  // blank again, above the incomplete notice at 64, which this session has because the added
  // states were not recorded.
  EXPECT_TRUE(testing::near(page.at(PdfPages::width / 2, 58.2), ink));
  EXPECT_TRUE(testing::near(page.at(PdfPages::width / 2, 62), {1, 1, 1}));
}

// No file may grow past `most` bytes while it lives, as a quota or a full disk would have it.
class FileSizeLimit {
 public:
  // Lowers the soft limit only. The hard limit stays as it was, because a process without
  // privileges could not raise it again and the destructor would fail to restore the old state.
  explicit FileSizeLimit(rlim_t most) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before_), 0);
    const rlimit limit{most, before_.rlim_max};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The write then fails with EFBIG instead of the signal ending the process.
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  // Puts back both the limit and the signal's handling. They belong to the whole process, so the
  // object should live no longer than the one write it is meant for.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  // A copy would restore the process's settings a second time, perhaps while another limit is in
  // force.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

TEST_F(CertificateTest, TellsAFileThatCannotBeWrittenInOneLineAndLeavesNoPartOfIt) {
  const SessionRecord session = recorded(testing::sample_start(), true);
  // The folder is missing, so opening fails and there is no file to remove.
  const std::string nowhere = folder.file("no/such/certificate.pdf");
  try {
    write_certificate(session, nowhere);
    FAIL() << "written";
  } catch (const RecordsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write the certificate " + nowhere + ": No such file or directory");
  }
  try {
    // The certificate is larger than 4096 bytes, so the file is created and the write fails part
    // way. Leaving the try block lifts the limit before the handler runs.
    const FileSizeLimit limit(4096);
    write_certificate(session, path);
    FAIL() << "written";
  } catch (const RecordsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write the certificate " + path + ": File too large");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // The same path can be written once the limit is gone, so the failure before left nothing in the
  // way.
  write_certificate(session, path);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask can only be read by setting another, so it is set to 0 for a moment and put back at
  // once. The expected mode then holds under whatever mask the tests run with.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A document to give away: anyone may read it, and nobody runs it.
  EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);
  const std::string pdf = testing::file_text(path);
  // The first and last marks of a PDF, which together show that the file was written through to
  // its end.
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
}

// Started with its standard input closed (from cron, say), the certificate's file is the first
// free descriptor, 0.
TEST_F(CertificateTest, IsWrittenWhenTheStandardInputIsClosed) {
  // Recorded before the standard input is closed; otherwise the store's own files could take
  // descriptor 0 and the certificate would get another.
  const SessionRecord session = recorded(testing::sample_start(), true);
  // Where it is closed already, as it is left.
  const int input = ::dup(0);
  // A negative result means that descriptor 0 was closed from the start, so there is nothing to
  // close here or to restore later.
  if (input >= 0) {
    ASSERT_EQ(::close(0), 0);
  }
  // The failure is kept as text and checked only once the standard input is back, so that a failed
  // check does not leave the tests that follow without it.
  std::string failure;
  try {
    write_certificate(session, path);
  } catch (const RecordsError& error) {
    failure = error.what();
  }
  if (input >= 0) {
    ASSERT_EQ(::dup2(input, 0), 0);
    ::close(input);
  }
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(testing::file_text(path).starts_with("%PDF-"));
}

}  // namespace
}  // namespace trimbench

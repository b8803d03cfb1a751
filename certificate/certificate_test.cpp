#include "certificate/certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "ports/testing/temp_dir.h"
#include "records/record_store.h"
#include "records/records_error.h"
#include "records/testing/sample_session.h"

namespace trimbench {
namespace {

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
  store.end_session(id, testing::sample_time + 3'600'000);
  return *store.session(id);
}

std::string output_of(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    output.append(buffer, got);
  }
  return output;
}

// The certificate's pages as pdftotext reads them, laid out as printed.
std::vector<std::string> pages_of(const std::string& pdf_path) {
  const std::string text =
      output_of(std::string(PDFTOTEXT_PATH) + " -layout '" + pdf_path + "' - 2>&1");
  std::vector<std::string> pages;
  std::stringstream split(text);
  std::string page;
  while (std::getline(split, page, '\f')) {
    if (!page.empty()) {
      pages.push_back(page);
    }
  }
  return pages;
}

// The words of the text, each run of white space as one space.
std::string flowing(const std::string& text) {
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
  if (const char* keep = std::getenv("KEEP_CERTIFICATE")) {
    std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
  }
  std::string all;
  for (const std::string& page : pages_of(path)) {
    all += page;
  }
  for (const StateResult& state : session.states) {
    SCOPED_TRACE(state.plan.state + " " + std::to_string(state.plan.channel));
    const std::string& unit = state.plan.unit;
    const std::regex row("\\n *" + std::to_string(state.plan.channel) + " +" +
                         escaped(state.plan.target.text() + " " + unit) + " +\u00b1 " +
                         escaped(state.tolerance.text() + " " + unit) + " +" +
                         escaped(state.as_found->reading.text() + " " + unit) + " +" +
                         escaped(state.as_left->reading.text() + " " + unit) + " +" +
                         std::string(outcome_text(state.outcome())) + " *\\n");
    EXPECT_TRUE(std::regex_search(all, row)) << all;
  }
  const std::string words = flowing(all);
  for (const std::string expected :
       {"Calibration certificate", "Board M-517", "Serial number 517-0042", "Operator ann",
        "Bench bench-1", "Started 2026-01-31 14:05 UTC", "Ended 2026-01-31 15:05 UTC",
        "DAM simulated DAM sim-2 1.0 2026-01-15 (passed) not given",
        "DVM simulated DVM sim-1 1.0 2026-06-30 0.002 % + 1 digit", "As left 1 out of tolerance",
        "As found 4 out of tolerance", "Unipolar voltage", "Bipolar voltage", "Current loop",
        "Deviation from target: current loop", "Voltage sweep", "Channel 0"}) {
    EXPECT_NE(words.find(expected), std::string::npos) << expected << "\n" << words;
  }
  EXPECT_NE(words.find(flowing(DecisionRule{2}.text())), std::string::npos) << words;
  EXPECT_EQ(words.find("INCOMPLETE"), std::string::npos);
  EXPECT_EQ(words.find("2026-06-30 (passed)"), std::string::npos);
}

TEST_F(CertificateTest, ASessionWithoutAnAsLeftIsIncompleteOnEveryPage) {
  SessionStart start = testing::sample_start();
  // Enough states to need more than one page.
  for (int channel = 2; channel < 8; ++channel) {
    start.states.push_back({channel, "unipolar voltage", {49988, 4}, "V"});
  }
  write_certificate(recorded(start, false), path);
  const std::vector<std::string> pages = pages_of(path);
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
  write_certificate(recorded(testing::sample_start(), false), path);
  EXPECT_NE(pages_of(path)[0].find("INCOMPLETE: 1 state has no as-left reading"),
            std::string::npos);
}

TEST_F(CertificateTest, PrintsAnyTextAsItIsAndRendersAsAPicture) {
  const std::string serial = "<b>5&17</b> \"x\"\n2";
  SessionStart start = testing::sample_start(serial);
  start.operator_name = "Zo\u00eb O'Neil";
  write_certificate(recorded(start, true), path);
  const std::string words = flowing(pages_of(path)[0]);
  EXPECT_NE(words.find("Serial number <b>5&17</b> \"x\"\\n2"), std::string::npos) << words;
  EXPECT_NE(words.find("Operator Zo\u00eb O'Neil"), std::string::npos) << words;

  const std::string picture = folder.file("page");
  output_of(std::string(PDFTOPPM_PATH) + " -png -r 50 -f 1 -l 1 -singlefile '" + path + "' '" +
            picture + "'");
  const std::string png = testing::file_text(picture + ".png");
  ASSERT_GT(png.size(), 10'000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(CertificateTest, TellsAFileThatCannotBeWrittenInOneLine) {
  const std::string nowhere = folder.file("no/such/certificate.pdf");
  try {
    write_certificate(recorded(testing::sample_start(), true), nowhere);
    FAIL() << "written";
  } catch (const RecordsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot write the certificate " + nowhere + ": No such file or directory");
  }
  EXPECT_EQ(certificate_pdf(recorded(testing::sample_start(), true)).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace trimbench

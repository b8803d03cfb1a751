/*
 * Plays short histories of samples into the counter and checks whether the next sample would be
 * news. Histories are strings in which each letter becomes a sample and '!' a fresh count, so a
 * case reads as what the reader took, what comes next and the answer.
 */
#include "meters/sample_news.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace trimbench {
namespace {

MeterSample reading(double value) {
  MeterSample sample;
  sample.kind = MeterSample::Kind::reading;
  sample.value = value;
  sample.identity = ScpiIdentity{"HP", "34401A", "0", "11-5-2"};
  return sample;
}

// The samples of a history, one letter each: A and B two readings, F a fault, I the reading A
// from a meter of another serial; '!' where the reader counts afresh.
MeterSample sample_of(char letter) {
  switch (letter) {
    case 'A':
      return reading(4.9977);
    case 'B':
      return reading(4.9978);
    case 'I': {
      MeterSample other = reading(4.9977);
      // Only the serial differs from A, so the case that uses it shows that a change of meter
      // alone makes news.
      other.identity->serial = "1";
      return other;
    }
    default: {
      MeterSample fault;
      fault.fault = "tcp-raw/10.0.0.5/5025: the meter closed the connection";
      return fault;
    }
  }
}

TEST(SampleNews, ARepeatIsNewsUntilTheReaderHasTakenItAsOftenAsAskedInARow) {
  const struct {
    std::string taken;
    char next;
    bool news;
  } cases[] = {
      {"", 'A', true},       {"A", 'A', true},        {"AA", 'A', true},   {"AAA", 'A', false},
      {"AAAA", 'A', false},  {"AAA", 'B', true},      {"AAAB", 'A', true}, {"AAA!", 'A', true},
      {"AAA!AA", 'A', true}, {"AAA!AAA", 'A', false}, {"AA!A", 'A', true}, {"AAA", 'I', true},
      {"FFF", 'F', false},   {"FFF", 'A', true},      {"AAF", 'A', true},  {"ABA", 'A', true},
  };
  for (const auto& tried : cases) {
    // With a bound of three, "AAA!AA" counts to 3, drops to 0 and ends at 2, so another A is still
    // news; in "AAAB" the B starts a new run and the earlier three count no more.
    SampleNews news(3);
    for (const char letter : tried.taken) {
      if (letter == '!') {
        news.count_again();
      } else {
        news.taken(sample_of(letter));
      }
    }
    EXPECT_EQ(news.is_news(sample_of(tried.next)), tried.news)
        << "after " << tried.taken << ", " << tried.next;
  }
}

TEST(SampleNews, WithNoCountEverySampleIsNews) {
  // A thousand repeats stay far below the largest count.
  SampleNews news(std::numeric_limits<std::size_t>::max());
  for (int i = 0; i < 1000; ++i) {
    news.taken(sample_of('A'));
  }
  EXPECT_TRUE(news.is_news(sample_of('A')));
}

}  // namespace
}  // namespace trimbench

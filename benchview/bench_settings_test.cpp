/*
 * Checks the settings parser from text to effect: the values read, the exact refusals, the number
 * grammar, and what a setting does once applied to a simulated bench. Most tests only parse and
 * look at the returned variant or the message. Two of them build a SimulatedBench and pass each
 * parsed setting to apply_setting, where the order of the settings matters because the state
 * carries over. The last test goes the other way, building texts from the naming functions and
 * parsing them again.
 */
#include "benchview/bench_settings.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "bench/simulated_bench.h"
#include "text/failure.h"
#include "text/setting_text.h"

namespace trimbench {
namespace {

// The two boards differ in channels, six here and eight on the m539, so a name such as VR7-1 is
// refused on one and read on the other.
const BoardTraits& m517 = traits_of(Board::m517);
const BoardTraits& m539 = traits_of(Board::m539);

// Returns the refusal's message, or a fixed phrase when the text was accepted, so that a missing
// refusal shows up as a plain mismatch of strings. Any other exception passes through and fails
// the test.
std::string refusal(const BoardTraits& board, const std::string& text) {
  try {
    parse_setting(board, text);
  } catch (const StartRefusal& error) {
    return error.what();
  }
  return "no refusal";
}

TEST(BenchSettingsTest, ReadsEachKindOfSetting) {
  // std::get throws when the variant holds another kind, so each of these lines also checks which
  // kind of setting was read. VR6-3 is the last trimmer of this board, and -5000 the low end of
  // its travel.
  const auto trimmer = std::get<TrimmerSetting>(parse_setting(m517, "VR6-3=-5000"));
  EXPECT_EQ(trimmer.channel, 5);
  EXPECT_EQ(trimmer.trimmer, Trimmer::current_loop_zero);
  EXPECT_EQ(trimmer.position, -5000);
  // VR8 exists on the eight-channel board only; the plus sign is allowed in a position.
  EXPECT_EQ(std::get<TrimmerSetting>(parse_setting(m539, "vr8-1=+17")).position, 17);

  const auto jumper = std::get<JumperSetting>(parse_setting(m539, "ch7.jumper=bipolar"));
  EXPECT_EQ(jumper.channel, 7);
  EXPECT_EQ(jumper.jumper, Jumper::bipolar);

  // Volts are stored as the number itself, not as an index into a list of references.
  EXPECT_EQ(std::get<ReferenceSetting>(parse_setting(m517, "reference=10")).volts, 10);

  const auto fault = std::get<FaultSetting>(parse_setting(m517, "input2.bit7=stuck0"));
  // Input 2 in the name is input 1 in the setting, while bit 7 stays 7.
  EXPECT_EQ(fault.input, 1);
  EXPECT_EQ(fault.bit, 7);
  EXPECT_EQ(fault.fault, LineFault::stuck_at_0);
}

TEST(BenchSettingsTest, RefusesBadNamesAndValuesInOneLine) {
  struct Case {
    // A reference is enough, since the boards it is bound to are namespace constants that outlive
    // the table.
    const BoardTraits& board;
    std::string text;
    std::string refusal;
  };
  // Messages are compared whole, so any change of wording in the parser must be made here too.
  // VR100 and VR1000 mark the limit of a number in a name: up to 999 it is read and refused as a
  // trimmer, above that the name is no setting at all. The control byte and the 0xff byte must
  // come back escaped, and a name in capitals must come back in capitals.
  const Case cases[] = {
      {m517, "VR1-2", "VR1-2: expected NAME=VALUE"},
      {m517, "VR7-1=0", "VR7-1=0: no such trimmer: VR1-1 to VR6-3 on the M-517"},
      {m539, "VR1-4=0", "VR1-4=0: no such trimmer: VR1-1 to VR8-3 on the M-539"},
      {m517, "VR0-1=0", "VR0-1=0: no such trimmer: VR1-1 to VR6-3 on the M-517"},
      {m517, "VR100-1=0", "VR100-1=0: no such trimmer: VR1-1 to VR6-3 on the M-517"},
      {m517, "VR1-100=0", "VR1-100=0: no such trimmer: VR1-1 to VR6-3 on the M-517"},
      {m517, "VR1000-1=0",
       "VR1000-1=0: no setting VR1000-1 (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "VR+1-1=0",
       "VR+1-1=0: no setting VR+1-1 (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "VR1-+1=0", "VR1-+1=0: no such trimmer: VR1-1 to VR6-3 on the M-517"},
      {m517, "VR1-2=5001",
       "VR1-2=5001: a trimmer takes a whole number of fine steps from -5000 to 5000"},
      {m517, "VR1-2=1.5",
       "VR1-2=1.5: a trimmer takes a whole number of fine steps from -5000 to 5000"},
      {m517, "VR1-2=", "VR1-2=: a trimmer takes a whole number of fine steps from -5000 to 5000"},
      {m517, "ch6.jumper=bipolar",
       "ch6.jumper=bipolar: no such channel: channels 0 to 5 on the M-517"},
      {m517, "ch100.jumper=bipolar",
       "ch100.jumper=bipolar: no such channel: channels 0 to 5 on the M-517"},
      {m517, "ch0.jumper=2-3", "ch0.jumper=2-3: a jumper is unipolar or bipolar"},
      {m539, "ch0.jumper=current_loop",
       "ch0.jumper=current_loop: the current loop needs no jumper, it is always driven; a jumper "
       "is unipolar or bipolar, for the voltage output"},
      {m517, "reference=7", "reference=7: the reference is 5 or 10 (volts)"},
      {m517, "input0.bit1=ok", "input0.bit1=ok: no such input bit: input1.bit0 to input2.bit7"},
      {m517, "input1.bit8=ok", "input1.bit8=ok: no such input bit: input1.bit0 to input2.bit7"},
      {m517, "input1.bit2=1", "input1.bit2=1: a digital input bit is ok, stuck0 or stuck1"},
      {m517, "volume=11",
       "volume=11: no setting volume (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "ch0.gain=1",
       "ch0.gain=1: no setting ch0.gain (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "x\x1b[2J=1",
       "x\\x1b[2J=1: no setting x\\x1b[2J (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "VR\xff-1=0",
       "VR\\xff-1=0: no setting VR\\xff-1 (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "=5", "=5: no name before \"=\" (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "Volume=11",
       "Volume=11: no setting Volume (VRn-1 to VRn-3, chN.jumper, reference, inputN.bitB)"},
      {m517, "CH0.JUMPER=2-3", "CH0.JUMPER=2-3: a jumper is unipolar or bipolar"},
  };
  for (const Case& c : cases) {
    // Names the text in a failure's output, as all cases share the one assertion below.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(refusal(c.board, c.text), c.refusal);
  }
}

// One rule of case for every name and value: either case reads alike.
TEST(BenchSettingsTest, NamesAndValuesReadAlikeInEitherCase) {
  for (const char* text : {"VR2-3=7", "vr2-3=7", "Vr2-3=7"}) {
    const auto trimmer = std::get<TrimmerSetting>(parse_setting(m517, text));
    EXPECT_EQ(trimmer.channel, 1) << text;
    EXPECT_EQ(trimmer.position, 7) << text;
  }
  // Mixed case in a turn, whose name is recognised by its last character and then read by the same
  // prefix as a trimmer.
  EXPECT_EQ(std::get<TrimmerTurn>(parse_setting(m517, "vR1-1+=3")).steps, 3);
  for (const char* text : {"ch3.jumper=bipolar", "CH3.JUMPER=BIPOLAR", "Ch3.Jumper=Bipolar"}) {
    const auto jumper = std::get<JumperSetting>(parse_setting(m517, text));
    EXPECT_EQ(jumper.channel, 3) << text;
    EXPECT_EQ(jumper.jumper, Jumper::bipolar) << text;
  }
  EXPECT_EQ(std::get<ReferenceSetting>(parse_setting(m517, "REFERENCE=10")).volts, 10);
  const auto fault = std::get<FaultSetting>(parse_setting(m539, "INPUT2.BIT6=STUCK1"));
  EXPECT_EQ(fault.input, 1);
  EXPECT_EQ(fault.bit, 6);
  EXPECT_EQ(fault.fault, LineFault::stuck_at_1);
  EXPECT_EQ(std::get<FaultSetting>(parse_setting(m539, "input1.bit0=OK")).fault, LineFault::sound);
  // The first 55 characters end within "jumper": enough to show that the special message was
  // chosen and that the text is repeated in its own capitals.
  EXPECT_EQ(refusal(m539, "CH0.JUMPER=CURRENT_LOOP").substr(0, 55),
            "CH0.JUMPER=CURRENT_LOOP: the current loop needs no jump");
}

// Every number a setting takes is an optional sign and digits: nothing before, between or after.
TEST(BenchSettingsTest, OneNumberGrammarHoldsForEverySetting) {
  const std::string trimmer_refusal =
      ": a trimmer takes a whole number of fine steps from -5000 to 5000";
  // Doubled signs, spaces, a sign alone, trailing letters, hex and exponent forms, bytes outside
  // ASCII, and a number too long for a long long. Every one must fail as a number, whatever the
  // setting.
  for (const char* value : {"+-5", "-+5", "++5", "--5", " 5", "5 ", "+", "-", "+-5000", "5x",
                            "0x10", "1e3", "\xd9\xa5", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    // The refusal shows the value through printable, so the expected text must pass through it as
    // well, or the bytes outside ASCII would not match.
    EXPECT_EQ(refusal(m517, std::string("VR1-2=") + value),
              std::string("VR1-2=") + printable(value) + trimmer_refusal);
    EXPECT_EQ(refusal(m517, std::string("reference=") + value),
              std::string("reference=") + printable(value) + ": the reference is 5 or 10 (volts)");
  }
  // Leading zeros do not count, either sign of zero is 0, and the end of the travel itself is
  // allowed.
  const std::pair<const char*, std::int32_t> taken[] = {
      {"5", 5}, {"+5", 5}, {"-5", -5}, {"-0", 0}, {"+0", 0}, {"0005", 5}, {"-5000", -5000},
  };
  for (const auto& [value, position] : taken) {
    EXPECT_EQ(std::get<TrimmerSetting>(parse_setting(m517, std::string("VR1-2=") + value)).position,
              position)
        << value;
  }
  EXPECT_EQ(std::get<ReferenceSetting>(parse_setting(m517, "reference=+10")).volts, 10);
}

// VR1-2+=5 and VR1-2-=5 turn from where the trimmer stands, and stop at the end of its travel.
TEST(BenchSettingsTest, ATurnIsRelativeToWhereTheTrimmerStands) {
  const auto up = std::get<TrimmerTurn>(parse_setting(m539, "VR8-3+=5"));
  EXPECT_EQ(up.channel, 7);
  EXPECT_EQ(up.trimmer, Trimmer::current_loop_zero);
  EXPECT_EQ(up.steps, 5);
  // The minus belongs to the name and the digits to the value: "0010" reads as 10, and the
  // direction makes it -10.
  EXPECT_EQ(std::get<TrimmerTurn>(parse_setting(m517, "vr1-2-=0010")).steps, -10);

  SimulatedBench bench(Board::m517);
  SharedBench& state = bench.state();
  // Each line starts from where the one before left the trimmer, so the order is part of the test.
  // 100 + 5 is 105, and 105 - 205 is -100. Going down 10000 from there would give -10100 and stops
  // at -5000; up 10000 from -5000 lands exactly on 5000.
  for (const auto& [text, position] :
       std::initializer_list<std::pair<const char*, std::int32_t>>{{"VR1-2=100", 100},
                                                                   {"VR1-2+=5", 105},
                                                                   {"VR1-2-=205", -100},
                                                                   {"VR1-2-=10000", -5000},
                                                                   {"VR1-2+=0", -5000},
                                                                   {"VR1-2+=10000", 5000}}) {
    apply_setting(state, parse_setting(m517, text));
    // VR1-2 is channel 0, position 1, both counted from zero.
    EXPECT_EQ(state.channels[0].trimmer_positions[1], position) << text;
  }

  const std::string turn_refusal =
      ": a turn takes a number of fine steps from 0 to 10000, without a sign: VRn-t+=STEPS turns "
      "up, VRn-t-=STEPS down";
  // A sign against the direction, a sign in an upward-counting value, one step past the limit, no
  // value, and a trailing letter.
  for (const char* text : {"VR1-2+=-5", "VR1-2-=+5", "VR1-2+=10001", "VR1-2+=", "VR1-2+=5x"}) {
    EXPECT_EQ(refusal(m517, text), text + turn_refusal);
  }
  // The trimmer is checked before the steps, so a good number does not hide a bad name.
  EXPECT_EQ(refusal(m517, "VR7-2+=5"), "VR7-2+=5: no such trimmer: VR1-1 to VR6-3 on the M-517");
  // Only a plus or minus before the "=" makes a turn. With "*" the name is read as a plain
  // trimmer, whose group "2*" is not a number.
  EXPECT_EQ(refusal(m517, "VR1-2*=5"), "VR1-2*=5: no such trimmer: VR1-1 to VR6-3 on the M-517");
  EXPECT_EQ(refusal(m517, "reference+=5"),
            "reference+=5: no setting reference+ (VRn-1 to VRn-3, chN.jumper, reference, "
            "inputN.bitB)");
}

TEST(BenchSettingsTest, AppliedSettingsReachTheBenchAndItsViews) {
  SimulatedBench bench(Board::m539);
  SharedBench& state = bench.state();
  // Taken before anything is applied, for the comparison at the end.
  const std::uint64_t changes = state.changes;
  // input1.bit0 is set twice, so that the later "ok" is seen to lift the earlier fault.
  for (const char* text : {"VR3-2=-250", "ch2.jumper=bipolar", "reference=10", "input1.bit0=stuck1",
                           "input2.bit6=stuck0", "input1.bit0=ok"}) {
    apply_setting(state, parse_setting(m539, text));
  }
  EXPECT_EQ(state.channels[2].trimmer_positions[1], -250);
  EXPECT_EQ(state.channels[2].jumper, Jumper::bipolar);
  EXPECT_EQ(reference_of(state), 10);
  EXPECT_EQ(line_fault(state, m539, 0, 0), LineFault::sound);
  EXPECT_EQ(line_fault(state, m539, 1, 6), LineFault::stuck_at_0);
  // All eight bits are written as ones, and bit 6, stuck at 0, takes 0x40 away: 0xff becomes 0xbf.
  // The fault shows in what is read, not just in the stored settings.
  bench.write(721, 0xff);
  EXPECT_EQ(bench.read(721), 0xbf);
  // Asks only that the counter moved on, not by how much.
  EXPECT_GT(state.changes, changes);
}

TEST(BenchSettingsTest, NamesAreTheOnesTheSettingsRead) {
  // Trimmer names count channels from one, while the jumper names below count them from zero.
  EXPECT_EQ(trimmer_name(0, Trimmer::unipolar_full_scale), "VR1-2");
  EXPECT_EQ(jumper_setting_name(3), "ch3.jumper");
  EXPECT_EQ(fault_setting_name(1, 4), "input2.bit4");
  EXPECT_EQ(jumper_name(Jumper::bipolar), "bipolar");
  // A record's stray byte is named as the bench reads it, never looked up past the table.
  EXPECT_EQ(jumper_name(static_cast<Jumper>(jumper_count)), "unipolar");
  EXPECT_EQ(fault_name(LineFault::stuck_at_1), "stuck1");
  // Each name is read back as the setting it names.
  const auto trimmer =
      std::get<TrimmerSetting>(parse_setting(m517, trimmer_name(5, Trimmer::bipolar_zero) + "=1"));
  EXPECT_EQ(trimmer.channel, 5);
  EXPECT_EQ(trimmer.trimmer, Trimmer::bipolar_zero);
  // The name is copied into a std::string because a string_view cannot be joined to a string with
  // +.
  const auto jumper = std::get<JumperSetting>(parse_setting(
      m517, jumper_setting_name(5) + "=" + std::string(jumper_name(Jumper::bipolar))));
  EXPECT_EQ(jumper.channel, 5);
  EXPECT_EQ(jumper.jumper, Jumper::bipolar);
  // Input 1, bit 7 is written as "input2.bit7", so the step up in naming and the step down in
  // reading must cancel out.
  const auto fault = std::get<FaultSetting>(parse_setting(
      m517, fault_setting_name(1, 7) + "=" + std::string(fault_name(LineFault::stuck_at_1))));
  EXPECT_EQ(fault.input, 1);
  EXPECT_EQ(fault.bit, 7);
  EXPECT_EQ(fault.fault, LineFault::stuck_at_1);
}

}  // namespace
}  // namespace trimbench

/*
 * Checks the pictures that say how a value is shown in a fixed number of columns and how typed
 * text is read back. FormatPicture and FormatLong turn values into text, and DeformatNumber turns
 * text into a value or an error hint. Most tests run a table of cases through one direction; the
 * round-trip tests join both, so that whatever fits is read back unchanged. A value that does not
 * fit shows as a row of '#', and that row must not be readable as a number or date.
 */
#include "platform/text/picture.h"

#include <gtest/gtest.h>

#include "platform/text/date.h"
#include "print.h"

namespace gw {
namespace {

Number cents(std::int64_t c) {
  return Number::FromUnits(c, 2);
}

TEST(Picture, Widths) {
  // Width 0 stands for a picture that is not understood. For a P picture the width counts the
  // characters between the two P's, so P(###)PB has 5 and the closing B takes no column.
  struct Case {
    std::string_view picture;
    int width;
    bool date;
  };
  const Case cases[] = {
      {"s2", 2, false},
      {"s80", 80, false},
      {"S45", 45, false},
      {"n3", 3, false},
      {"n_6", 6, false},
      {"n05", 5, false},
      {"N05", 5, false},
      {"N2", 2, false},
      {"n6.2", 6, false},
      {"n12.2", 12, false},
      {"n$7.2", 7, false},
      {"n$12.2", 12, false},
      {"d1", 8, true},
      {"D4", 21, true},
      {"P(###)PB", 5, false},
      {"P###-####P", 8, false},
      {"P#####P", 5, false},
      // Unknown pictures have no width: the caller shows nothing rather than a guess.
      {"", 0, false},
      {"x5", 0, false},
      {"n", 0, false},
      {"n0", 0, false},
      {"n5.", 0, false},
      {"n5x", 0, false},
      {"s0", 0, false},
      {"s1000", 0, false},
      {"d2", 0, false},
      {"P##", 0, false},
      {"PP", 0, false},
      {"P--P", 0, false},
      {"P#1#P", 0, false},
      {"n6.10", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureWidth(c.picture), c.width) << c.picture;
    EXPECT_EQ(IsDatePicture(c.picture), c.date) << c.picture;
    // Shown text must fill the picture exactly, whatever the value looks like in it; with an
    // unknown picture that means an empty string.
    EXPECT_EQ(FormatPicture(Number(1), c.picture).size(), static_cast<std::size_t>(c.width))
        << c.picture;
  }
}

struct FormatCase {
  std::string_view picture;
  Number value;
  std::string_view shown;
};

TEST(FormatPicture, ShowsEachPictureAsWritten) {
  const std::int32_t dec22 = MakeDate(12, 22, 2026);
  // The width covers sign, dollar sign and decimal point as well as digits: -12.50 under n$7.2
  // takes all seven columns as -$12.50. Zero filling goes between sign and digits, so -12 under
  // N05 is -0012. Zero turns into blanks with the underscore option, with the closing B and under
  // d1, but P###-####P shows it as 000-0000. What does not fit is never cut short, since a
  // shortened number would pass for a real one.
  const FormatCase cases[] = {
      {"n3", Number(0), "  0"},
      {"n3", Number(-99), "-99"},
      {"n3", Number(1000), "###"},
      {"n6", Number(123456), "123456"},
      {"n3", Number::FromUnits(25, 1), "  3"},  // rounds half away from zero
      {"n3", Number::FromUnits(-25, 1), " -3"},
      {"n_3", Number(0), "   "},  // the underscore option shows zero as blanks
      {"n_4", Number(42), "  42"},
      {"n_4", Number(-42), " -42"},
      {"n05", Number(501), "00501"},
      {"N05", Number(-12), "-0012"},
      {"n05", Number(0), "00000"},
      {"N2", Number(7), " 7"},
      {"n6.2", Number(0), "  0.00"},
      {"n6.2", cents(-1250), "-12.50"},
      {"n6.2", Number::FromUnits(5, 3), "  0.01"},
      {"n6.2", Number::FromUnits(-5, 3), " -0.01"},
      {"n6.2", Number::FromUnits(12344, 3), " 12.34"},
      {"n6.2", Number(1000), "######"},
      {"n12.2", cents(999999999), "  9999999.99"},
      {"n$7.2", cents(1250), " $12.50"},
      {"n$7.2", cents(-1250), "-$12.50"},
      {"n$7.2", Number(0), "  $0.00"},
      {"n$7.2", cents(999999), "#######"},  // $9999.99 needs 8 columns
      {"n$10.2", cents(123450), "  $1234.50"},
      {"d1", Number(dec22), "12/22/26"},
      {"d1", Number(MakeDate(1, 5, 2001)), "01/05/01"},
      {"d1", Number(0), "        "},
      {"d1", Number(-1), "########"},
      {"D4", Number(dec22), "December 22, 2026    "},
      {"D4", Number(MakeDate(9, 30, 2026)), "September 30, 2026   "},
      {"D4", Number(kLastDay + 1), std::string_view("#####################")},
      {"P(###)PB", Number(555), "(555)"},
      {"P(###)PB", Number(5), "(005)"},
      {"P(###)PB", Number(0), "     "},
      {"P(###)PB", Number(1000), "#####"},
      {"P(###)PB", Number(-5), "#####"},
      {"P###-####P", Number(5551234), "555-1234"},
      {"P###-####P", Number(0), "000-0000"},
      {"P#####P", Number(501), "00501"},
      {"s5", cents(1250), "12.50"},
      {"s5", Number(123456), "#####"},
      {"n$12.2", Number::Saturated(false), "############"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatPicture(c.value, c.picture), c.shown) << c.picture << " " << c.value.ToText();
  }
  // FormatLong must give the same text as FormatPicture does for a Number holding the same day.
  EXPECT_EQ(FormatLong(dec22, "D4"), "December 22, 2026    ");
  EXPECT_EQ(FormatPicture(Number(5), "zz"), "");
}

// Text that is too long loses its end without any mark, unlike a number, which becomes a row of
// '#'.
TEST(FormatText, CutsOrPadsToThePicture) {
  EXPECT_EQ(FormatText("Smith", "s8"), "Smith   ");
  EXPECT_EQ(FormatText("Smithers", "S5"), "Smith");
  EXPECT_EQ(FormatText("x", "bad"), "");
}

// One row shape serves accepted and refused text. A refused row gives its value as {}, which is
// zero, the value a refusal must carry.
struct ReadCase {
  std::string_view picture;
  std::string_view typed;
  Number value;            // when accepted
  std::string_view error;  // empty when accepted
};

TEST(DeformatNumber, AcceptsWhatAPersonTypes) {
  // Dollar sign, commas, leading zeros and surrounding blanks are optional, and the minus may
  // stand on either side of the dollar sign. Empty or blank text is accepted as zero, which the
  // blank-when-zero pictures need to read back their own output. In P pictures the pattern's own
  // characters may be typed or left out, as both 555-1234 and 5551234 give 5551234.
  const ReadCase cases[] = {
      {"n$10.2", "12.5", cents(1250), ""},
      {"n$10.2", "$12.50", cents(1250), ""},
      {"n$10.2", "1,234.50", cents(123450), ""},
      {"n$12.2", "$1,234,567.00", cents(123456700), ""},
      {"n$10.2", "-3", cents(-300), ""},
      {"n$10.2", "-$12.50", cents(-1250), ""},
      {"n$10.2", "$-12.50", cents(-1250), ""},
      {"n$10.2", "+7", cents(700), ""},
      {"n$10.2", ".5", cents(50), ""},
      {"n$10.2", "5.", cents(500), ""},
      {"n$10.2", "0012.50", cents(1250), ""},
      {"n$10.2", "   12.50  ", cents(1250), ""},
      {"n$10.2", "", Number(), ""},
      {"n$10.2", "      ", Number(), ""},
      {"n6.2", "-99.99", cents(-9999), ""},
      {"n_5", "42", Number(42), ""},
      {"n_5", "", Number(), ""},
      {"n05", "00501", Number(501), ""},
      {"N2", " 7", Number(7), ""},
      {"P(###)PB", "(555)", Number(555), ""},
      {"P(###)PB", "555", Number(555), ""},
      {"P(###)PB", "( 55)", Number(55), ""},
      {"P(###)PB", "", Number(), ""},
      {"P###-####P", "555-1234", Number(5551234), ""},
      {"P###-####P", "5551234", Number(5551234), ""},
      {"P#####P", "02134", Number(2134), ""},
      {"P-###P", "-555", Number(555), ""},  // the pattern's own hyphen, not a minus
      {"P  --#P", "--7", Number(7), ""},
      {"s8", "-12.125", Number::FromUnits(-12125, 3), ""},
      // Eighteen digits and nine decimals: more than 64 bits of units, yet shown exactly.
      {"n30.9", "333333933393333233.000000000", Number(333333933393333233), ""},
      {"n30.9", "0.000000001", Number::FromUnits(1, 9), ""},
  };
  for (const ReadCase& c : cases) {
    Deformatted r = DeformatNumber(c.typed, c.picture);
    // An accepted blank and a refused text both carry zero, so only the flag tells them apart.
    EXPECT_TRUE(r.ok) << c.picture << " '" << c.typed << "': " << r.error;
    EXPECT_EQ(r.value, c.value) << c.picture << " '" << c.typed << "'";
  }
}

TEST(DeformatNumber, RefusesWithAHint) {
  // Decimals are counted as typed, not by value: 12.500 is refused under two decimals although it
  // equals 12.50, and 12.0 is refused by a whole-number picture. Size is judged by the text the
  // value would be shown as, so -100 is too large for n6.2 because -100.00 needs seven columns. A
  // comma must have groups of exactly three digits after it, up to the decimal point.
  const ReadCase cases[] = {
      {"n$10.2", "12a", {}, "Not a number"},
      {"n$10.2", "abc", {}, "Not a number"},
      {"n$10.2", "1e5", {}, "Not a number"},
      {"n$10.2", "12 50", {}, "Not a number"},
      {"n$10.2", "--5", {}, "Not a number"},
      {"n$10.2", "$$5", {}, "Not a number"},
      {"n$10.2", "5-", {}, "Not a number"},
      {"n$10.2", "$", {}, "Not a number"},
      {"n$10.2", "-", {}, "Not a number"},
      {"n$10.2", ".", {}, "Not a number"},
      {"n$10.2", "1.2.3", {}, "Only one decimal point"},
      {"n$10.2", "12.345", {}, "At most 2 decimals"},
      {"n$10.2", "12.500", {}, "At most 2 decimals"},
      {"n$10.2", "0.0000000000000000000001", {}, "At most 2 decimals"},
      {"n$10.2", "1,23", {}, "Misplaced comma"},
      {"n$10.2", "1234,567", {}, "Misplaced comma"},
      {"n$10.2", "1,234,5", {}, "Misplaced comma"},
      {"n$10.2", ",123", {}, "Misplaced comma"},
      {"n$10.2", "1,234.5,0", {}, "Misplaced comma"},
      {"n$10.2", "1000000", {}, "Too large for this field"},  // $1000000.00 is 11 columns
      {"n$10.2", "-100000", {}, "Too large for this field"},
      {"n$10.2", "1234567890123456789", {}, "Too large for this field"},
      {"n6.2", "-100", {}, "Too large for this field"},
      {"n_5", "12.5", {}, "Whole numbers only"},
      {"n_5", "12.0", {}, "Whole numbers only"},
      {"n_5", "100000", {}, "Too large for this field"},
      {"n05", "-10000", {}, "Too large for this field"},
      {"N2", "100", {}, "Too large for this field"},
      {"P(###)PB", "(5555)", {}, "Too large for this field"},
      {"P(###)PB", "-5", {}, "No negative numbers here"},
      {"P(###)PB", "(55a)", {}, "Not a number"},
      {"P#####P", "12-34", {}, "No negative numbers here"},
      {"P#####P", "1.5", {}, "Not a number"},
      {"bad", "1", {}, "Unknown picture"},
  };
  for (const ReadCase& c : cases) {
    Deformatted r = DeformatNumber(c.typed, c.picture);
    EXPECT_FALSE(r.ok) << c.picture << " '" << c.typed << "' read as " << r.value.ToText();
    EXPECT_EQ(r.error, c.error) << c.picture << " '" << c.typed << "'";
    EXPECT_TRUE(r.value.IsZero()) << "a refused text leaves no guessed value";
  }
}

TEST(DeformatNumber, ReadsDates) {
  const std::int32_t dec22 = MakeDate(12, 22, 2026);
  // Three kinds of mistake get different hints: text that is not shaped like a date, a day that is
  // not in the calendar, and a real date outside the years held. 02/29 is valid in 2000 but not in
  // 1900, which was no leap year. The same separator must be used twice, so 12/22-26 is refused. A
  // month name may be shortened to three letters, as in dec, but Ma is refused, and so is a name
  // with letters added.
  const ReadCase cases[] = {
      {"d1", "12/22/26", Number(dec22), ""},
      {"d1", "12/22/2026", Number(dec22), ""},
      {"d1", " 12-22-26 ", Number(dec22), ""},
      {"d1", "12.22.26", Number(dec22), ""},
      {"d1", "2/3/26", Number(MakeDate(2, 3, 2026)), ""},
      {"d1", "1/1/49", Number(MakeDate(1, 1, 2049)), ""},  // the two-digit window: 1950-2049
      {"d1", "1/1/50", Number(MakeDate(1, 1, 1950)), ""},
      {"d1", "02/29/2000", Number(MakeDate(2, 29, 2000)), ""},
      {"d1", "1/1/1801", Number(4), ""},
      {"d1", "01/01/1801", Number(4), ""},
      {"d1", "12/31/2099", Number(MakeDate(12, 31, 2099)), ""},
      {"d1", "", Number(), ""},
      {"D4", "December 22, 2026", Number(dec22), ""},
      {"D4", "dec 22 26", Number(dec22), ""},
      {"D4", "Dec. 22, 2026", Number(dec22), ""},
      {"D4", "12/22/26", Number(dec22), ""},
      {"d1", "02/30/2026", {}, "Not a valid date"},
      {"d1", "02/29/1900", {}, "Not a valid date"},
      {"d1", "13/01/26", {}, "Not a valid date"},
      {"d1", "00/10/26", {}, "Not a valid date"},
      {"d1", "12/00/26", {}, "Not a valid date"},
      {"d1", "12/31/1800", {}, "Dates run from 1801 to 2099"},
      {"d1", "1/1/2100", {}, "Dates run from 1801 to 2099"},
      {"d1", "1/1/9999", {}, "Dates run from 1801 to 2099"},
      {"D4", "January 1, 2100", {}, "Dates run from 1801 to 2099"},
      {"d1", "12/22", {}, "Type the date as MM/DD/YY"},
      {"d1", "12/22/226", {}, "Type the date as MM/DD/YY"},
      {"d1", "1/1/10000", {}, "Type the date as MM/DD/YY"},
      {"d1", "12/22-26", {}, "Type the date as MM/DD/YY"},
      {"d1", "122226", {}, "Type the date as MM/DD/YY"},
      {"d1", "12/22/26x", {}, "Type the date as MM/DD/YY"},
      {"d1", "123/1/26", {}, "Type the date as MM/DD/YY"},
      {"D4", "Ma 22, 2026", {}, "Type the date as MM/DD/YY"},
      {"D4", "Decembers 22, 2026", {}, "Type the date as MM/DD/YY"},
      {"D4", "February 30, 2026", {}, "Not a valid date"},
  };
  for (const ReadCase& c : cases) {
    Deformatted r = DeformatNumber(c.typed, c.picture);
    EXPECT_EQ(r.ok, c.error.empty()) << c.picture << " '" << c.typed << "': " << r.error;
    EXPECT_EQ(r.error, c.error) << c.picture << " '" << c.typed << "'";
    // Refused rows are compared too, so a bad date must leave zero and not a half-read day.
    EXPECT_EQ(r.value, c.value) << c.picture << " '" << c.typed << "'";
  }
}

// Each picture with the largest and the most negative value it can show.
struct Range {
  std::string_view picture;
  Number largest;
  // The minus takes a column of its own, so there is one digit less than in the largest: n3 goes
  // from -99 to 999. The P pictures take no negative numbers and end at 0.
  Number lowest;
};

TEST(Picture, RoundTripsAndEdgesOfEveryPicture) {
  const Range ranges[] = {
      {"n3", Number(999), Number(-99)},
      {"n6", Number(999999), Number(-99999)},
      {"n_3", Number(999), Number(-99)},
      {"n_4", Number(9999), Number(-999)},
      {"n_5", Number(99999), Number(-9999)},
      {"n_6", Number(999999), Number(-99999)},
      {"n05", Number(99999), Number(-9999)},
      {"N05", Number(99999), Number(-9999)},
      {"N2", Number(99), Number(-9)},
      {"n6.2", cents(99999), cents(-9999)},
      {"n7.2", cents(999999), cents(-99999)},
      {"n8.2", cents(9999999), cents(-999999)},
      {"n10.2", cents(999999999), cents(-99999999)},
      {"n12.2", cents(99999999999), cents(-9999999999)},
      {"n$7.2", cents(99999), cents(-9999)},
      {"n$9.2", cents(9999999), cents(-999999)},
      {"n$10.2", cents(99999999), cents(-9999999)},
      {"n$12.2", cents(9999999999), cents(-999999999)},
      {"P(###)PB", Number(999), Number(0)},
      {"P###-####P", Number(9999999), Number(0)},
      {"P#####P", Number(99999), Number(0)},
      {"s5", Number(99999), Number(-9999)},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.picture);
    // The smallest step the picture can show, one cent with two decimals and otherwise one whole;
    // it is used to step just inside and just outside the limits.
    const Number unit = r.picture.find(".2") != std::string_view::npos ? cents(1) : Number(1);
    const Number fits[] = {Number(), unit, r.largest, r.lowest, r.largest - unit};
    for (const Number& v : fits) {
      const std::string shown = FormatPicture(v, r.picture);
      // Must hold before the text is read back, because a row of '#' would be refused there and
      // hide the real cause, a value that should have fitted.
      ASSERT_EQ(shown.find('#'), std::string::npos) << v.ToText() << " shown as " << shown;
      Deformatted back = DeformatNumber(shown, r.picture);
      ASSERT_TRUE(back.ok) << "'" << shown << "': " << back.error;
      EXPECT_EQ(back.value, v) << "'" << shown << "'";
      // Formatting the value just read must give the same text again, so repeated showing and
      // reading does not drift.
      EXPECT_EQ(FormatPicture(back.value, r.picture), shown);
    }
    // One past either end shows as a row of '#', which never reads back as a number.
    const Number beyond[] = {r.largest + unit, r.lowest - unit};
    for (const Number& v : beyond) {
      const std::string shown = FormatPicture(v, r.picture);
      EXPECT_EQ(shown, std::string(static_cast<std::size_t>(PictureWidth(r.picture)), '#'))
          << v.ToText();
      EXPECT_FALSE(DeformatNumber(shown, r.picture).ok);
      // The same value written out plainly must be refused as well; otherwise a person could enter
      // a number that the field could then show only as '#'.
      EXPECT_FALSE(DeformatNumber(v.ToText(), r.picture).ok) << v.ToText() << " was accepted";
    }
  }
}

TEST(DeformatNumber, ATwoDigitYearIsReadNearTheDateHeld) {
  struct Case {
    int heldYear;  // 0: no date held
    const char* typed;
    int year;
  };
  // With a date held, the two digits mean the matching year nearest to it: 05 beside 1999 is 2005,
  // six years away and not 94. A tie goes to the earlier year, as 50 beside 2000 gives 1950. A
  // year past 2099 is no candidate, so 00 beside 2099 is 2000 although 2100 is closer. Four typed
  // digits are taken as they stand.
  const Case cases[] = {
      {0, "1/2/49", 2049},    {0, "1/2/50", 1950},      {2050, "1/2/50", 2050},
      {1949, "1/2/49", 1949}, {2099, "1/2/99", 2099},   {1850, "1/2/50", 1850},
      {1999, "1/2/05", 2005}, {2026, "1/2/80", 1980},   {2099, "1/2/00", 2000},
      {2000, "1/2/50", 1950}, {2050, "1/2/1950", 1950},
  };
  for (const Case& c : cases) {
    // 0 is passed on as no date held, which brings back the fixed window: 49 is 2049 and 50 is
    // 1950.
    const std::int32_t held = c.heldYear ? MakeDate(1, 1, c.heldYear) : 0;
    const Deformatted r = DeformatNumber(c.typed, "d1", held);
    EXPECT_EQ(r.value, Number(MakeDate(1, 2, c.year))) << c.heldYear << " '" << c.typed << "'";
  }
}

TEST(Picture, DatesRoundTripAcrossTheirRange) {
  // d1 shows two digits of the year, so it reads back exactly within its window (and near the
  // date held, anywhere); D4 always.
  const std::int32_t shortDays[] = {MakeDate(1, 1, 1950), MakeDate(2, 29, 2000),
                                    MakeDate(12, 22, 2026), MakeDate(12, 31, 2049)};
  for (std::int32_t day : shortDays) {
    const std::string shown = FormatLong(day, "d1");
    EXPECT_EQ(DeformatNumber(shown, "d1").value, Number(day)) << shown;
  }
  // Day 4 is January 1, 1801, the first date accepted. Steps of 211 days touch every year up to
  // 2099, and passing the day itself as the date held lets its two-digit year find the right
  // century.
  for (std::int32_t day = 4; day <= MakeDate(12, 31, 2099); day += 211) {
    const std::string shown = FormatLong(day, "d1");
    // ASSERT ends the test at the first wrong day, where EXPECT could repeat the same failure for
    // hundreds of them.
    ASSERT_EQ(DeformatNumber(shown, "d1", day).value, Number(day)) << shown;
  }
  // D4 writes the year in full, so no held date is needed here, even far outside the two-digit
  // window.
  for (std::int32_t day = 4; day <= MakeDate(12, 31, 2099); day += 997) {
    const std::string shown = FormatLong(day, "D4");
    Deformatted back = DeformatNumber(shown, "D4");
    ASSERT_TRUE(back.ok) << shown << ": " << back.error;
    ASSERT_EQ(back.value, Number(day)) << shown;
  }
  // Outside the day numbers there is no date to show.
  EXPECT_EQ(FormatLong(kLastDay + 1, "D4"), std::string(21, '#'));
  EXPECT_EQ(FormatLong(-1, "d1"), "########");
  // The overflow mark of a date must not be read back as a date either.
  EXPECT_FALSE(DeformatNumber("########", "d1").ok);
}

}  // namespace
}  // namespace gw

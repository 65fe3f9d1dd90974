// The benchmarks' ratio reporter: one figure per repetition, the median of them as the
// benchmark's time, and never an aggregate read as a run.
#include "support/ratio_reporter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace gw::bench {
namespace {

using BenchRun = benchmark::BenchmarkReporter::Run;

BenchRun RunOf(const std::string& function, const std::string& args, double secondsEach,
          int repetitions) {
  BenchRun r;
  r.run_name.function_name = function;
  r.run_name.args = args;
  if (repetitions > 1) r.run_name.repetitions = "repeats:" + std::to_string(repetitions);
  r.run_name.time_type = "manual_time";
  r.iterations = 10;
  r.repetitions = repetitions;
  r.real_accumulated_time = secondsEach * 10;
  r.cpu_accumulated_time = r.real_accumulated_time;
  return r;
}

BenchRun AggregateOf(BenchRun r, const std::string& name, double value) {
  r.run_type = BenchRun::RT_Aggregate;
  r.aggregate_name = name;
  r.iterations = 5;
  r.real_accumulated_time = value * 5;
  return r;
}

class RatioReporterTest : public ::testing::Test {
 protected:
  RatioReporterTest() {
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
  }
  std::ostringstream out;
  RatioReporter reporter;
};

TEST_F(RatioReporterTest, RepetitionsGiveMinMedianAndMaxAndTheAggregatesAreNotRead) {
  std::vector<BenchRun> runs;
  for (double s : {0.004, 0.001, 0.003, 0.005, 0.002})
    runs.push_back(RunOf("InvoicesList", "1000", s, 5));
  // What Google Benchmark reports after the repetitions, under the same name.
  runs.push_back(AggregateOf(runs.back(), "mean", 9.0));
  runs.push_back(AggregateOf(runs.back(), "median", 9.0));
  runs.push_back(AggregateOf(runs.back(), "stddev", 9.0));
  reporter.ReportRuns(runs);

  struct Case {
    const char* name;
    double median, min, max;
  };
  const std::vector<Case> cases = {
      {"InvoicesList/1000", 0.003, 0.001, 0.005},
      {"InvoicesList/1000/manual_time", 0.003, 0.001, 0.005},
      {"InvoicesList/100", 0, 0, 0},  // another benchmark's start is no match
      {"RawQuery/1000", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(reporter.Seconds(c.name), c.median);
    EXPECT_DOUBLE_EQ(reporter.Min(c.name), c.min);
    EXPECT_DOUBLE_EQ(reporter.Max(c.name), c.max);
  }
}

TEST_F(RatioReporterTest, AFailedRunCountsForNothingAndItsRatioIsZero) {
  BenchRun failed = RunOf("DriverGet", "", 0.5, 1);
  failed.error_occurred = true;
  reporter.ReportRuns({failed, RunOf("RawGet", "", 0.25, 1)});
  EXPECT_EQ(reporter.Seconds("DriverGet"), 0);
  EXPECT_DOUBLE_EQ(reporter.Seconds("RawGet"), 0.25);
  EXPECT_EQ(RatioReporter::Ratio(reporter.Seconds("DriverGet"), reporter.Seconds("RawGet")), 0);
  EXPECT_DOUBLE_EQ(RatioReporter::Median({4, 1, 3, 2}), 2.5);
}

}  // namespace
}  // namespace gw::bench

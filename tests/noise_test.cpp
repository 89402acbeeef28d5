// The op-amps by name and the stage's noise: the table's figures as their
// data sheets give them, and the noise against closed forms of small circuits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/opamps.hpp"

namespace {

TEST(OpAmps, FoundByNameInAnyCaseWithTheirDataSheetFigures) {
  struct Case {
    const char* asked;
    const char* name;
    double gbw;
    double noise;  // nV/√Hz
    int perPackage;
  };
  for (const Case& c : {Case{"tl072", "TL072", 3e6, 18, 2}, Case{"TL074", "TL074", 3e6, 18, 4},
                        Case{"Ne5532", "NE5532", 10e6, 5, 2}, Case{"opa2134", "OPA2134", 8e6, 8, 2},
                        Case{"LM4562", "LM4562", 55e6, 2.7, 2}, Case{"GENERIC", "generic", 1e6, 20, 1}}) {
    const design::OpAmpModel* m = design::findOpAmp(c.asked);
    ASSERT_NE(m, nullptr) << c.asked;
    EXPECT_EQ(m->name, c.name);
    EXPECT_EQ(m->gbw, c.gbw);
    EXPECT_NEAR(m->voltageNoise * 1e9, c.noise, 1e-9);
    EXPECT_EQ(m->amplifiersPerPackage, c.perPackage);
    EXPECT_FALSE(m->source.empty());
    EXPECT_LT(m->minSupply, m->maxSupply);
    const design::OpAmp response = design::opAmpOf(*m);
    EXPECT_EQ(response.gbw, m->gbw);
    EXPECT_EQ(response.dcGain, m->dcGain);
  }
  for (const char* unknown : {"", "TL07", "TL0722", "NE 5532"})
    EXPECT_EQ(design::findOpAmp(unknown), nullptr) << unknown;
}

TEST(OpAmps, TheCornerGivesBackTheDataSheetsLowFrequencySpotFigures) {
  // NE5532: 8 nV/√Hz and 2.7 pA/√Hz at 30 Hz; LM4562: 6.4 nV/√Hz and 3.1 pA/√Hz at 10 Hz.
  const design::OpAmpModel& ne = *design::findOpAmp("NE5532");
  EXPECT_NEAR(design::voltageNoiseAt(ne, 30) * 1e9, 8, 0.01);
  EXPECT_NEAR(design::currentNoiseAt(ne, 30) * 1e12, 2.7, 0.01);
  EXPECT_NEAR(design::voltageNoiseAt(ne, 1e5) * 1e9, 5, 0.01);
  const design::OpAmpModel& lm = *design::findOpAmp("LM4562");
  EXPECT_NEAR(design::voltageNoiseAt(lm, 10) * 1e9, 6.4, 0.01);
  EXPECT_NEAR(design::currentNoiseAt(lm, 10) * 1e12, 3.1, 0.01);
  const design::OpAmpModel& tl = *design::findOpAmp("TL072");
  EXPECT_EQ(design::voltageNoiseAt(tl, 1), tl.voltageNoise);
}

}  // namespace

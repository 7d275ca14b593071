// The band loops built for AVX2 and FMA (compiled with those flags when the build has them);
// only ever called after the processor said it has both.
#include "dsp/BandKernels.h"

namespace kelvo::kernels {

#if defined(KELVO_WIDE_BAND_MATH)
namespace {
void WideSectionDb(const GridTables& t, const Coefficients& c, double* db) { SectionDb(t, c, db); }
void WideAddSectionDb(const GridTables& t, const Coefficients& c, double* db) { AddSectionDb(t, c, db); }
void WidePowerToDb(const double* power, double* db) { PowerToDb(power, db); }
constexpr Table kWide{WideSectionDb, WideAddSectionDb, WidePowerToDb};
} // namespace

const Table* WideTable() { return &kWide; }
#else
const Table* WideTable() { return nullptr; }
#endif

} // namespace kelvo::kernels

// The partial bank's inner loop on 16 lanes. Built with AVX-512 enabled and
// called only when the CPU reports it (see PartialBank.cpp). Comparisons give
// all-ones lanes as on the narrower paths.

#include "processor/dsp/PartialBankKernel.h"
#include "processor/dsp/simd/Lanes16.h"

namespace ko
{
void detail::runPartialBankAvx512(const BankKernelArgs& args, bool fm)
{
  runBank<simd::Lanes16>(args, fm);
}

}  // namespace ko

// The partial bank's inner loop on 8 lanes. Built with AVX2 enabled and
// called only when the CPU reports AVX2 (see PartialBank.cpp).

#include "processor/dsp/PartialBankKernel.h"
#include "processor/dsp/simd/Lanes8.h"

namespace ko
{
void detail::runPartialBankAvx2(const BankKernelArgs& args, bool fm)
{
  runBank<simd::Lanes8>(args, fm);
}

}  // namespace ko

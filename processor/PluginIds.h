#pragma once
// Class identifiers of the instrument's two VST 3 classes. The factory
// registers them; the processor names the controller class as its partner.
// Constants: any thread.

#include "pluginterfaces/base/funknown.h"

namespace Steinberg
{
namespace Vst
{
namespace ziru
{

static const FUID kProcessorUID(0x5AC60F06, 0xE63E4B8C, 0x829DAD05, 0x2C5F8513);
static const FUID kControllerUID(0x35D1489C, 0xE4324CC1, 0xB5707B05, 0x2E215893);

}  // namespace ziru
}  // namespace Vst
}  // namespace Steinberg
